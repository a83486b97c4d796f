// 3D materials: the readers of texture-cache files (".txc"). A texture-cache file holds one
// picture prepared ahead of time in several cached texture types (chunk TXCH: VERS, ALPH, QUAL and
// one BTCH block per prepared texture with its TYPE, SIZE and the texture as an MTRD chunk). The
// messages of both readers go to the console in colour 0x8000, most followed by a line with the
// file name.
#pragma once

struct vk_tbitmap;

// The cached texture types that eng3d/vk_eng3d.h does not name (it names 2 to 8).
enum {
  vk_material3d_texturetypepaletted4 = 0,
  vk_material3d_texturetypepaletted8 = 1,
  vk_material3d_texturetypeetc1 = 9,
  vk_material3d_texturetypeetc1alpha = 10,
};

// Versions of the file: older than the first is obsolete, newer than the last is refused.
enum {
  vk_material3d_txcfirstversion = 8279,
  vk_material3d_txclastversion = 13312,
};

// 1 when the file holds a TXCH chunk of a readable version with an ALPH value and a first BTCH
// block with a SIZE: alpha and size are then those values; else 0 with both left 0.
int vk_material3d_getinfotxc(const char *filename, int *alpha, int *size);
// A new raw bitmap: the texture of the first BTCH block whose TYPE and SIZE are the given ones (a
// 16-bit texture of type 5 is marked 12 bits, as its pixels are); null on any failure.
vk_tbitmap *vk_material3d_loadtxc(const char *filename, int type, int size);
