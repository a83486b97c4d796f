// The texture cache's paletted, ARGB4444 and ARGB1555 forms of a material's texture.
#include "eng3d/vk_material3d.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"

namespace {

uint32_t texelof(const vk_tmaterial3dtexture *texture, int x, int y, int size) {
  int64_t edge = texture->pictureedge;
  return texture->picture.get()[(y * edge / size) * edge + x * edge / size];
}

int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int c = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    d += c * c;
  }
  return d;
}

// The palette index of colour c: a new entry while there is room, else the nearest one.
int paletteindex(uint32_t *palette, int *count, int capacity, uint32_t c) {
  int best = 0, bestdistance = -1;
  for (int i = 0; i < *count; i++) {
    int d = distance(palette[i], c);
    if (d == 0) return i;
    if (bestdistance < 0 || d < bestdistance) best = i, bestdistance = d;
  }
  if (*count < capacity) {
    palette[*count] = c;
    return (*count)++;
  }
  return best;
}

}  // namespace

int vk_material3d_issofttexturetype(int type) {
  return type == vk_material3d_texturetypepaletted4 || type == vk_material3d_texturetypepaletted8 ||
         type == vk_material3d_texturetype12bit || type == vk_material3d_texturetype15bit;
}

vk_tbitmap *vk_material3d_getcachedsofttexture(vk_tmaterial3d *material, int type, int size) {
  vk_tmaterial3dtexture *texture = material ? material->bitmap.get() : nullptr;
  if (texture == nullptr || texture->picture.get() == nullptr || texture->pictureedge < 1 || size < 1 ||
      !vk_material3d_issofttexturetype(type))
    return nullptr;
  bool paletted = type == vk_material3d_texturetypepaletted4 || type == vk_material3d_texturetypepaletted8;
  int depth = paletted ? 8 : type == vk_material3d_texturetype12bit ? 12 : 15;
  vk_tbitmap *bitmap = vk_bitmap_create("texture", size, size, depth);
  if (bitmap == nullptr) return nullptr;
  uint8_t *out = bitmap->picture.get();
  uint32_t palette[256] = {};
  int count = 0, capacity = type == vk_material3d_texturetypepaletted4 ? 16 : 256;
  if (type == vk_material3d_texturetypepaletted4) memset(out, 0, static_cast<size_t>(bitmap->size));
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      uint32_t c = texelof(texture, x, y, size);
      uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      int t = y * size + x;
      if (paletted) {
        int index = paletteindex(palette, &count, capacity, c);
        if (type == vk_material3d_texturetypepaletted8)
          out[t] = static_cast<uint8_t>(index);
        else
          out[t >> 1] = static_cast<uint8_t>(out[t >> 1] | (t & 1 ? index << 4 : index));
        continue;
      }
      uint16_t v;
      if (type == vk_material3d_texturetype12bit)
        v = static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
      else
        v = static_cast<uint16_t>((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
      memcpy(out + 2 * t, &v, 2);
    }
  if (paletted)
    for (int i = 0; i < count; i++)
      vk_bitmap_setpalette(bitmap, i, palette[i] >> 24, (palette[i] >> 16) & 255, (palette[i] >> 8) & 255,
                           palette[i] & 255);
  return bitmap;
}

void vk_material3d_setpicture(vk_tmaterial3d *material, vk_tmaterial3dtexture *texture, uint32_t *picture, int edge,
                              int size, int flags) {
  *texture = {};
  texture->size = size;
  for (int &q : texture->quality) q = 100;
  texture->pictureedge = edge;
  texture->picture = picture;
  *material = {};
  material->flags = flags;
  material->bitmap = texture;
}

void vk_material3d_releasebitmap(vk_tmaterial3d *material) {
  vk_tmaterial3dtexture *texture = material ? material->bitmap.get() : nullptr;
  if (texture && texture->pictureedge > 1) texture->pictureedge = 1;
}
