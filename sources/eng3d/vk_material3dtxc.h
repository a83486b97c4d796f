// 3D materials: the readers of texture-cache files (".txc"). A texture-cache file holds one
// picture prepared ahead of time in several cached texture types (chunk TXCH: VERS, ALPH, QUAL and
// one BTCH block per prepared texture with its TYPE, SIZE and the texture as an MTRD chunk). The
// messages of both readers go to the console in colour 0x8000, most followed by a line with the
// file name.
#pragma once

struct vk_tbitmap;

// Versions of the file: older than the first is obsolete, newer than the last is refused.
enum {
  vk_material3d_txcfirstversion = 8279,
  vk_material3d_txclastversion = 13312,
};

// A new quality record (eleven figures, those the version does not store 0x7fffffff) from the
// QUAL chunk, or null; release it with vk_material3d_closetexturequality.
void *vk_material3d_openqualitytxc(const char *filename);
// 1 when the file holds a TXCH chunk of a readable version with an ALPH value and a first BTCH
// block with a SIZE: alpha and size are then those values; else 0 with both left 0.
int vk_material3d_getinfotxc(const char *filename, int *alpha, int *size);
// A new raw bitmap: the texture of the first BTCH block whose TYPE and SIZE are the given ones (a
// 16-bit texture of type 5 is marked 12 bits, as its pixels are); null on any failure.
vk_tbitmap *vk_material3d_loadtxc(const char *filename, int type, int size);
