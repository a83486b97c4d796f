// Bitmap module: the other ways pictures enter the engine besides the MTRD chunk. Texture-cache
// files (".txc") read through the 3D material module's readers, loading by file extension with
// the engine's own formats and the plugin loaders registered under the named callback
// "vk_bitmap_extensionload", and the five built-in textures, computed rather than loaded.
//
// A plugin loader is run with vk_plugin_callbackrunvoidfunction in two ways: with pointer slot 0
// null and slot 1 a 512-byte text buffer it writes the extension it loads (without the dot); with
// slot 0 a file name and slot 1 null it returns a new bitmap owned by the caller, or null.
#pragma once

struct vk_tbitmap;
struct vk_tpimbinding;

// The best type of a texture-cache file, decoded to raw pixels when it is texture-compressed;
// null when the file gives none.
vk_tbitmap *vk_bitmap_loadtxc(const char *filename);
// By the file's extension, then by the other known extensions on its base name; null when nothing
// loads. A ".bmp" (or another foreign format's) name is never read itself.
vk_tbitmap *vk_bitmap_loadall(const char *filename);

// The built-in textures (raw, reference count 0, owned by the caller).
vk_tbitmap *vk_bitmap_createdummytexture();
vk_tbitmap *vk_bitmap_createenvmaptexture();
vk_tbitmap *vk_bitmap_createmulmaptexture();
vk_tbitmap *vk_bitmap_createsubmaptexture();
vk_tbitmap *vk_bitmap_createlightmaptexture();

// The script operations of these loaders and textures, for the module's import callback.
extern const vk_tpimbinding vk_bitmaploadext_bindings[];
extern const int vk_bitmaploadext_nbbinding;
