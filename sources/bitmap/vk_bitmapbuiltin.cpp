// Bitmap module: the built-in textures, computed rather than loaded: the dummy texture, the
// environment, multiply and subtract maps (a cosine falloff from the centre) and the light map.
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaploadext.h"
#include "math/vk_math.h"

namespace {

enum { kside = 512, kcentre = 256 };

int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A 512 x 512 grey picture of 24 bits whose pixel at (x, y) is value(distance from the centre).
template <typename F>
vk_tbitmap *radial(const char *name, F value) {
  vk_tbitmap *b = vk_bitmap_create(name, kside, kside, 24);
  for (int y = 0; y < kside; y++)
    for (int x = 0; x < kside; x++) {
      int v = value(vk_math_getvectorsize(static_cast<float>(kcentre - x), static_cast<float>(kcentre - y), 0.0f));
      vk_bitmap_setpixel(b, x, y, 255, v, v, v);
    }
  return b;
}

// The cosine falloff: a quarter turn over 256 pixels, scaled by 320 and limited to 0..255.
int falloff(float d) {
  float e = d > 256.0f ? 256.0f : d;
  int angle = static_cast<int>(e * 8.0f);
  return limit(static_cast<int>(vk_math_getfcos(angle) * 320.0f));
}

}  // namespace

vk_tbitmap *vk_bitmap_createdummytexture() {
  vk_tbitmap *b = vk_bitmap_create("dummy", 8, 8, 8);
  for (int i = 0; i < vk_bitmap_nbpalette; i++) vk_bitmap_setpalette(b, i, 255, 0, (i >> 1) + 128, 0);
  uint8_t *p = b->picture;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) p[y * 8 + x] = static_cast<uint8_t>(4 * x * y);
  return b;
}

vk_tbitmap *vk_bitmap_createenvmaptexture() {
  return radial("envmap", [](float d) { return falloff(d); });
}

vk_tbitmap *vk_bitmap_createmulmaptexture() {
  return radial("envmap", [](float d) { return falloff(d) >> 1; });
}

vk_tbitmap *vk_bitmap_createsubmaptexture() {
  return radial("envmap", [](float d) { return 255 - falloff(d); });
}

vk_tbitmap *vk_bitmap_createlightmaptexture() {
  return radial("lightmap", [](float d) {
    if (d > 256.0f) return 0;
    float t = (256.0f - d) / 127.0f;
    float t2 = t * t, t4 = t2 * t2;
    return limit(static_cast<int>(t4 * t4 + (256.0f - d) * 0.25f));
  });
}
