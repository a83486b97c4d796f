// Native callbacks named by scripts.
#include "world/vk_worldcallback.h"

#include "script/vk_pim.h"
#include "script/vk_plugin.h"

// Walks the registry from its first entry and compares function words, so the pointer handed back
// is rebuilt only from a word that an entry holds; a zero word never matches.
vk_tanyfunction vk_worldcallback_get(void *word, const char *operation, const char *file, int line) {
  if (word == nullptr) return nullptr;
  if (!vk_plugin_checknativecode(operation)) return nullptr;
  const uint32_t wanted = vk_ptrtoword(word);
  for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, nullptr, nullptr); e;
       e = vk_plugin_callbackgetnextfunction(e, nullptr, nullptr)) {
    if (e->function.word() == wanted && e->function.word() != 0) return vk_wordtofn(wanted);
  }
  vk_pim_executionerror(file, line);
  return nullptr;
}
