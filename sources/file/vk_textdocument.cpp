// The registered operations of text documents, and their stand-ins.
#include "file/vk_textdocument.h"

#include "file/vk_filechunck.h"

namespace {

// Each helper below tests g_set before it calls through this table, because a cleared table holds
// null pointers.
vk_ttextdocumenthooks g_hooks;
bool g_set = false;

}  // namespace

void vk_textdocument_sethooks(const vk_ttextdocumenthooks *hooks) {
  // Entries are not checked one by one, so a registered table has to fill all seven; a null entry
  // would be called as it stands.
  g_set = hooks != nullptr;
  g_hooks = hooks ? *hooks : vk_ttextdocumenthooks{};
}

const vk_ttextdocumenthooks *vk_textdocument_gethooks() { return g_set ? &g_hooks : nullptr; }

vk_twbtexteditor *vk_textdocument_loadchunck(int filenum, int filelen, int offset) {
  return g_set ? g_hooks.loadchunck(filenum, filelen, offset) : nullptr;
}

int vk_textdocument_savechunck(vk_twbtexteditor *doc, int filenum) {
  if (g_set) return g_hooks.savechunck(doc, filenum);
  vk_filechunck_openwrite(filenum, "ETXT");
  return vk_filechunck_close(filenum);
}

vk_twbtexteditor *vk_textdocument_copy(vk_twbtexteditor *doc) {
  return g_set && doc ? g_hooks.copy(doc) : nullptr;
}

void vk_textdocument_free(vk_twbtexteditor *doc) {
  if (g_set && doc) g_hooks.free(doc);
}

int vk_textdocument_getnbline(vk_twbtexteditor *doc) { return g_set && doc ? g_hooks.getnbline(doc) : 0; }

const char *vk_textdocument_getline(vk_twbtexteditor *doc, int line) {
  if (!g_set || doc == nullptr) return nullptr;
  // Stays null when the operation sets no text; color and numbitmap are received and dropped.
  char *text = nullptr;
  int color = 0, numbitmap = 0;
  g_hooks.getline(doc, &text, &color, &numbitmap, line);
  return text;
}

void vk_textdocument_appendline(vk_twbtexteditor *doc, const char *text) {
  // The three -1 values are color, numbitmap and line, in that order.
  if (g_set && doc) g_hooks.insertline(doc, text, -1, -1, -1);
}
