// Video streams: formats added by plugins through the named-callback registry, and the picture
// formats of the bitmap loaders' plugins read as image sequences.
#include <cstring>

#include "core/vk_str.h"
#include "script/vk_plugin.h"
#include "sound/vk_videostream.h"

namespace {

const char kvideoentry[] = "vk_videostream_extension";
const char kbitmapentry[] = "vk_bitmap_extensionload";

// Texts handed to the plugins: script-visible, so in the engine's own (low) memory.
vk_tstring g_extension, g_filename;

// The first entry of that name whose extension query (made by ask) names the extension. The
// entry is called through its own type: the bitmap loaders answer pointers, the video sources ints.
template <typename F>
vk_tplugincallback *findentry(const char *entryname, const char *extension, F ask, bool pointers) {
  char name[vk_stringsize];
  vk_tpluginfunction function;
  for (vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(entryname); e;
       e = vk_plugin_callbackgetnextfunction(e, name, &function)) {
    if (strcmp(vk_plugin_callbackgetname(e), entryname) != 0) continue;
    memset(g_extension, 0, sizeof g_extension);
    ask();
    if (pointers)
      vk_plugin_callbackrunvoidfunction(e);
    else
      vk_plugin_callbackrunintfunction(e);
    g_extension[vk_stringmax] = 0;
    if (g_extension[0] && vk_str_cmpcase(g_extension, extension) == 0) return e;
  }
  return nullptr;
}

// A call of the plugin source: slot 0 the stream, 1 the file name, 2 the mode, 4 the call.
int call(vk_tvideostream *stream, const char *filename, int mode, int what) {
  if (filename) vk_str_copy(g_filename, filename);
  vk_plugin_callbacksetvoidparameter(0, stream);
  vk_plugin_callbacksetvoidparameter(1, filename ? g_filename : nullptr);
  vk_plugin_callbacksetintparameter(2, mode);
  vk_plugin_callbacksetvoidparameter(3, nullptr);
  vk_plugin_callbacksetintparameter(4, what);
  return vk_plugin_callbackrunintfunction(static_cast<vk_tplugincallback *>(stream->pluginentry.get()));
}

enum { kopen = 1, kclose = 2, kread = 3 };

}  // namespace

int vk_videostream_isbitmapextension(const char *extension) {
  return findentry(kbitmapentry, extension, [] {
           vk_plugin_callbacksetvoidparameter(0, nullptr);
           vk_plugin_callbacksetvoidparameter(1, g_extension);
         }, true) != nullptr;
}

int vk_videostream_openplugin(vk_tvideostream *stream, const char *filename, const char *extension, int mode) {
  vk_tplugincallback *entry = findentry(kvideoentry, extension, [] {
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, nullptr);
    vk_plugin_callbacksetintparameter(2, 0);
    vk_plugin_callbacksetvoidparameter(3, g_extension);
    vk_plugin_callbacksetintparameter(4, 0);
  }, false);
  if (entry == nullptr) return 0;
  stream->pluginentry = entry;
  if (call(stream, filename, mode, kopen) == 0) {
    stream->pluginentry = nullptr;
    return 0;
  }
  return 1;
}

int vk_videostream_readplugin(vk_tvideostream *stream) {
  if (!stream->pluginentry) return 0;
  return call(stream, nullptr, 0, kread);
}

void vk_videostream_closeplugin(vk_tvideostream *stream) {
  if (stream->pluginentry) call(stream, nullptr, 0, kclose);
  stream->pluginentry = nullptr;
}
