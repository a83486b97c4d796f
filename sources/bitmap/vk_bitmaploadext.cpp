// Bitmap module: pictures from texture-cache files and by file extension (the engine's own
// formats, then the plugin loaders registered under "vk_bitmap_extensionload"), and the script
// operations of these loaders and of the built-in textures.
#include "bitmap/vk_bitmaploadext.h"

#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_str.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3dtxc.h"
#include "file/vk_file.h"
#include "script/vk_pimscript.h"
#include "script/vk_plugin.h"

namespace {

// One cached type to try: the type, and for a texture-compressed one the depth and kind it
// decodes to (depth 0: the texture is used as loaded).
struct candidate {
  int type, depth, kind;
};
const candidate kwithalpha[] = {
    {vk_material3d_texturetype32bit, 0, 0},
    {vk_material3d_texturetype15bit, 0, 0},
    {vk_material3d_texturetype12bit, 0, 0},
    {vk_material3d_texturetypes3t5, 32, vk_bitmaptc_s3t5},
    {vk_material3d_texturetypeetc1alpha, 32, vk_bitmaptc_etc1alpha},
    {vk_material3d_texturetypepaletted8, 0, 0},
    {vk_material3d_texturetypepaletted4, 0, 0},
    {vk_material3d_texturetype24bit, 0, 0},
    {vk_material3d_texturetype16bit, 0, 0},
    {vk_material3d_texturetypes3t1, 24, vk_bitmaptc_s3t1},
    {vk_material3d_texturetypeetc1, 24, vk_bitmaptc_etc1},
};
const candidate kwithoutalpha[] = {
    {vk_material3d_texturetype24bit, 0, 0},
    {vk_material3d_texturetype16bit, 0, 0},
    {vk_material3d_texturetypes3t1, 24, vk_bitmaptc_s3t1},
    {vk_material3d_texturetypeetc1, 24, vk_bitmaptc_etc1},
    {vk_material3d_texturetype15bit, 0, 0},
    {vk_material3d_texturetype32bit, 0, 0},
    {vk_material3d_texturetype12bit, 0, 0},
    {vk_material3d_texturetypes3t5, 32, vk_bitmaptc_s3t5},
    {vk_material3d_texturetypeetc1alpha, 24, vk_bitmaptc_etc1alpha},
    {vk_material3d_texturetypepaletted8, 0, 0},
    {vk_material3d_texturetypepaletted4, 0, 0},
};

// The texture of one candidate, or null. A texture-compressed one is decoded into a new bitmap of
// size x size; a packed picture shorter than that needs is refused (reported).
vk_tbitmap *trytype(const char *filename, const candidate &c, int size) {
  vk_tbitmap *loaded = vk_material3d_loadtxc(filename, c.type, size);
  if (loaded == nullptr || c.depth == 0) return loaded;
  vk_tbitmap shape{};
  shape.sizex = shape.sizey = size;
  vk_tbitmap *b = nullptr;
  int need = vk_bitmapprivate_kindsize(&shape, c.kind);
  if (need < 0 || loaded->size < need) {
    vk_bitmapprivate_printerror("vk_bitmap_loadtxc() error: texture-compressed picture too short!");
  } else {
    b = vk_bitmap_create(loaded->name, size, size, c.depth);
    if (!vk_bitmap_decodevktc(b, loaded->picture, need, c.kind)) {
      vk_bitmap_free(b);
      b = nullptr;
    }
  }
  vk_bitmap_free(loaded);
  return b;
}

// The registry's loaders, walked from its first entry: for each one named
// "vk_bitmap_extensionload", the extension it loads, and the bitmap it gives for path (its
// extension replaced by the loader's when withextension is set); the first bitmap, or null.
// The texts live in static buffers, as the parameter slots hold 32-bit addresses.
vk_tbitmap *runplugins(const char *path, bool withextension) {
  static vk_tstring name, extension, wanted, target;
  vk_str_getfileextension(wanted, path);
  vk_tpluginfunction function;
  vk_tplugincallback *entry = nullptr;
  const int n = vk_plugin_callbackgetnbfunction();
  for (int i = 0; i < n; i++) {
    entry = i == 0 ? vk_plugin_callbackgetindexedfunction(0, name, &function)
                   : vk_plugin_callbackgetnextfunction(entry, name, &function);
    if (entry == nullptr) break;
    if (vk_str_cmpcase(name, "vk_bitmap_extensionload") != 0) continue;
    extension[0] = 0;
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, extension);
    vk_plugin_callbackrunvoidfunction(entry);
    extension[vk_stringmax] = 0;
    if (withextension) {
      vk_str_copy(target, path);
      vk_str_append(target, ".");
      vk_str_append(target, extension);
    } else if (vk_str_cmpcase(extension, wanted) != 0) {
      continue;
    } else {
      vk_str_copy(target, path);
    }
    vk_plugin_callbacksetvoidparameter(0, target);
    vk_plugin_callbacksetvoidparameter(1, nullptr);
    void *bitmap = vk_plugin_callbackrunvoidfunction(entry);
    if (vk_bitmap_isbitmap(bitmap)) return static_cast<vk_tbitmap *>(bitmap);
  }
  return nullptr;
}

bool foreign(const char *extension) {
  static const char *const names[] = {"mtr", "iff", "lbm", "pi1", "pi2", "pi3", "neo",
                                      "scr", "pcx", "tga", "gif", "bmp", "dds"};
  for (const char *n : names)
    if (vk_str_cmpcase(extension, n) == 0) return true;
  return false;
}

// A bitmap found under another name takes the file name of the name asked for.
vk_tbitmap *renamed(vk_tbitmap *b, const char *filename) {
  if (b) {
    vk_tstring name;
    vk_str_getfilename(name, filename);
    vk_bitmap_setname(b, name);
  }
  return b;
}

}  // namespace

vk_tbitmap *vk_bitmap_loadtxc(const char *filename) {
  int alpha = 0, size = 0;
  if (filename == nullptr) return nullptr;
  vk_material3d_getinfotxc(filename, &alpha, &size);
  if (size <= 0) return nullptr;
  for (const candidate &c : alpha ? kwithalpha : kwithoutalpha) {
    vk_tbitmap *b = trytype(filename, c, size);
    if (b) return b;
  }
  return nullptr;
}

vk_tbitmap *vk_bitmap_loadall(const char *filename) {
  if (filename == nullptr) return nullptr;
  vk_tstring extension;
  vk_str_getfileextension(extension, filename);
  vk_tbitmap *b = nullptr;
  if (vk_str_cmpcase(extension, "mtd") == 0) b = vk_bitmap_load(filename);
  else if (vk_str_cmpcase(extension, "txc") == 0) b = vk_bitmap_loadtxc(filename);
  else if (!foreign(extension)) b = runplugins(filename, false);
  if (b) return b;
  // The base name (directory and file name without extension) with the other extensions.
  vk_tstring base, name, path;
  vk_str_getfiledirectory(base, filename);
  vk_str_getfilename(name, filename);
  vk_str_append(base, name);
  vk_str_copy(path, base);
  vk_str_append(path, ".mtd");
  if (vk_file_getsize(path) != 0 && (b = vk_bitmap_load(path)) != nullptr) return b;
  vk_str_copy(path, base);
  vk_str_append(path, ".txc");
  if ((b = vk_bitmap_loadtxc(path)) != nullptr) return renamed(b, filename);
  return renamed(runplugins(base, true), filename);
}

namespace {

using namespace vk_pimscript;

template <vk_tbitmap *(*op)(const char *)>
void *loadnamed() {
  S name(0);
  return op(name);
}

template <vk_tbitmap *(*op)()>
void *builtin() {
  return op();
}

}  // namespace

const vk_tpimbinding vk_bitmaploadext_bindings[] = {
    vk_pim_bindvoid("vk_bitmap_loadtxc", loadnamed<vk_bitmap_loadtxc>),
    vk_pim_bindvoid("vk_bitmap_loadall", loadnamed<vk_bitmap_loadall>),
    vk_pim_bindvoid("vk_bitmap_createdummytexture", builtin<vk_bitmap_createdummytexture>),
    vk_pim_bindvoid("vk_bitmap_createenvmaptexture", builtin<vk_bitmap_createenvmaptexture>),
    vk_pim_bindvoid("vk_bitmap_createmulmaptexture", builtin<vk_bitmap_createmulmaptexture>),
    vk_pim_bindvoid("vk_bitmap_createsubmaptexture", builtin<vk_bitmap_createsubmaptexture>),
    vk_pim_bindvoid("vk_bitmap_createlightmaptexture", builtin<vk_bitmap_createlightmaptexture>),
};
const int vk_bitmaploadext_nbbinding = sizeof(vk_bitmaploadext_bindings) / sizeof(vk_bitmaploadext_bindings[0]);
