// Bitmap module: colour reduction and conversion. The conversion to 8 bits and limitcolor hand
// every pixel to the vector-quantisation generator (one-pixel blocks); fastconvert8 builds its
// palette in one pass over 256 YUV bins; the dithers diffuse errors Floyd-Steinberg fashion; the
// YUV conversions work in place at 32 bits.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapditherpath.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_mem.h"

namespace {

bool rawpicture(vk_tbitmap *b) { return b != nullptr && vk_bitmap_uncrunch(b) && b->picture != nullptr; }

uint8_t *palette(vk_tbitmap *b) {
  if (b->ptrpalette == nullptr)
    b->ptrpalette = static_cast<uint8_t *>(vk_mem_clearalloc(vk_bitmap_paletteblocksize, VK_HERE));
  return b->ptrpalette;
}

// Replaces the picture by sizex * sizey palette indices.
void setindices(vk_tbitmap *b, uint8_t *indices) {
  vk_bitmapprivate_setpicture(b, indices, b->sizex * b->sizey);
  b->bitpixel = 8;
  b->crunch = 0;
  vk_bitmap_updatepalette(b);
}

// Quantises the raw picture to nbcolor palette entries (0 .. nbcolor - 1) and makes it 8-bit.
void quantize(vk_tbitmap *b, int nbcolor) {
  const int64_t n = int64_t(b->sizex) * b->sizey;
  // One block of the generator per pixel: its table must stay addressable.
  if (n * int64_t(sizeof(vk_tbitmapvqblock)) > INT32_MAX / 2) {
    vk_bitmapprivate_printerror("vk_bitmap_convert() error: picture too large to quantize!");
    return;
  }
  vk_tbitmapvqtable *data = vk_bitmap_newvqtable(1), *codes = vk_bitmap_newvqtable(1);
  vk_bitmap_addvqblock(data, static_cast<int>(n));
  for (int y = 0, j = 0; y < b->sizey; y++)
    for (int x = 0; x < b->sizex; x++, j++) {
      int a, r, g, bl;
      vk_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
      vk_bitmap_setvqcolor(data, j, 0, 0, a, r, g, bl);
    }
  vk_bitmap_generatevq(data, codes, nbcolor);
  uint8_t *p = palette(b);
  for (int i = 0; i < nbcolor; i++) {
    int c[4];
    vk_bitmap_getvqcolor(codes, i, 0, 0, &c[0], &c[1], &c[2], &c[3]);
    for (int k = 0; k < 4; k++) p[i * 4 + k] = static_cast<uint8_t>(c[k]);
  }
  uint8_t *indices = static_cast<uint8_t *>(vk_mem_alloc(static_cast<int>(n), VK_HERE));
  for (int j = 0; j < n; j++) indices[j] = static_cast<uint8_t>(vk_bitmap_getvqindex(data, j));
  vk_bitmap_freevqtable(data);
  vk_bitmap_freevqtable(codes);
  setindices(b, indices);
}

// The 256 bins of fastconvert8: counts, sums and means of alpha, Y, U and V. Beside them, for the
// searches, each bin's means as a key under the match masks (two colours match when their keys
// are equal) and as pairs of 16-bit values (alpha and Y, U and V); an empty bin holds values no
// colour has, so that it neither matches nor is near.
struct bins {
  enum { nb = 256, emptykey = 0x00030000, emptypair = 8000 | 8000 << 16 };
  int32_t count[nb];
  int32_t sum[nb][4];
  int32_t mean[nb][4];
  alignas(16) uint32_t key[nb];
  alignas(16) uint32_t ay[nb];
  alignas(16) uint32_t uv[nb];
  int firstempty;  // the lowest bin of count 0, nb when none

  bins() : count(), sum(), mean(), firstempty(0) {
    for (int i = 0; i < nb; i++) {
      key[i] = emptykey;
      ay[i] = uv[i] = emptypair;
    }
  }
  static uint32_t keyof(const int32_t *m) {
    return (uint32_t(m[0]) & 0xf8) << 24 | (uint32_t(m[1]) & 0xfc) << 16 | (uint32_t(m[2]) & 0xf8) << 8 |
           (uint32_t(m[3]) & 0xf8);
  }
  void setmean(int i) {
    key[i] = keyof(mean[i]);
    ay[i] = uint32_t(mean[i][0]) | uint32_t(mean[i][1]) << 16;
    uv[i] = uint32_t(mean[i][2]) | uint32_t(mean[i][3]) << 16;
  }
  void updatemean(int i) {
    for (int k = 0; k < 4; k++) mean[i][k] = sum[i][k] / count[i];
    setmean(i);
  }
  // The first non-empty bin below limit whose key is the colour's, else -1.
  int match(uint32_t pk, int limit) const {
    const __m128i k = _mm_set1_epi32(static_cast<int>(pk));
    for (int i = 0; i < limit; i += 4) {
      const int m = _mm_movemask_ps(_mm_castsi128_ps(
          _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(key + i)), k)));
      if (m != 0) {
        const int at = i + __builtin_ctz(static_cast<unsigned>(m));
        return at < limit ? at : -1;
      }
    }
    return -1;
  }
  // The nearest non-empty bin by the summed squares of the differences, the first of equals;
  // there must be one.
  int nearest(const int32_t *p) const {
    const __m128i pay = _mm_set1_epi32(p[0] | p[1] << 16), puv = _mm_set1_epi32(p[2] | p[3] << 16);
    __m128i best = _mm_set1_epi32(INT32_MAX), bestindex = _mm_setzero_si128(), index = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    for (int i = 0; i < nb; i += 4) {
      const __m128i a = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(ay + i)), pay);
      const __m128i u = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(uv + i)), puv);
      const __m128i d = _mm_add_epi32(_mm_madd_epi16(a, a), _mm_madd_epi16(u, u));
      const __m128i less = _mm_cmplt_epi32(d, best);
      best = _mm_or_si128(_mm_and_si128(less, d), _mm_andnot_si128(less, best));
      bestindex = _mm_or_si128(_mm_and_si128(less, index), _mm_andnot_si128(less, bestindex));
      index = _mm_add_epi32(index, four);
    }
    alignas(16) int32_t d[4], at[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(d), best);
    _mm_store_si128(reinterpret_cast<__m128i *>(at), bestindex);
    int chosen = 0;
    for (int l = 1; l < 4; l++)
      if (d[l] < d[chosen] || (d[l] == d[chosen] && at[l] < at[chosen])) chosen = l;
    return at[chosen];
  }
  void join(int i, const int32_t *p) {
    count[i]++;
    for (int k = 0; k < 4; k++) sum[i][k] += p[k];
    updatemean(i);
  }
  void take(int i, const int32_t *p) {
    count[i] = 1;
    for (int k = 0; k < 4; k++) sum[i][k] = mean[i][k] = p[k];
    setmean(i);
    while (firstempty < nb && count[firstempty] != 0) firstempty++;
  }
  // Every other non-empty bin that matches bin t's means is added to it and emptied (its means
  // stay, for the palette).
  void merge(int t) {
    for (int i = 0; i < nb; i++) {
      if (i == t || count[i] == 0 || key[i] != key[t]) continue;
      count[t] += count[i];
      for (int k = 0; k < 4; k++) sum[t][k] += sum[i][k];
      updatemean(t);
      count[i] = 0;
      for (int k = 0; k < 4; k++) sum[i][k] = 0;
      key[i] = emptykey;
      ay[i] = uv[i] = emptypair;
      if (i < firstempty) firstempty = i;
    }
  }
  // Adds a sampled colour; k is the row's countdown.
  void add(const int32_t *p, int k) {
    const int m = match(keyof(p), firstempty);
    if (m >= 0) {
      join(m, p);
    } else if (firstempty < nb) {
      take(firstempty, p);
    } else {
      const int t = nearest(p);
      join(t, p);
      if ((k & 15) == 0) merge(t);
    }
  }
  // The bin a colour maps to: the first that matches, else the nearest.
  int find(const int32_t *p) const {
    const int i = match(keyof(p), nb);
    return i >= 0 ? i : nearest(p);
  }
  bool inuse() const {
    for (int i = 0; i < nb; i++)
      if (count[i] != 0) return true;
    return false;
  }
};

void ayuv(const uint8_t *argb, int32_t *p) {
  p[0] = argb[0];
  int y, u, v;
  vk_bitmap_pixelconvertrgbtoyuv(argb[1], argb[2], argb[3], &y, &u, &v);
  p[1] = y;
  p[2] = u;
  p[3] = v;
}

// Floyd-Steinberg diffusion of origin into bitmap; channels 1..3, or 0..3 with alpha.
void diffuse(vk_tbitmap *bitmap, vk_tbitmap *origin, int firstchannel) {
  if (bitmap == nullptr || origin == nullptr || !rawpicture(bitmap)) return;
  vk_tbitmap *e = vk_bitmap_copy(origin);
  if (!rawpicture(e)) {
    vk_bitmap_free(e);
    return;
  }
  if (vk_bitmapditherpath_diffuse(bitmap, e, firstchannel)) {
    vk_bitmap_free(e);
    return;
  }
  static const int share[4][3] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) {
      int p[4], q[4];
      vk_bitmap_getpixel(e, x, y, &p[0], &p[1], &p[2], &p[3]);
      vk_bitmap_setpixel(bitmap, x, y, p[0], p[1], p[2], p[3]);
      vk_bitmap_getpixel(bitmap, x, y, &q[0], &q[1], &q[2], &q[3]);
      vk_bitmap_setpixel(e, x, y, q[0], q[1], q[2], q[3]);
      int err[4] = {0, 0, 0, 0};
      bool any = false;
      for (int k = firstchannel; k < 4; k++) any |= (err[k] = p[k] - q[k]) != 0;
      if (!any) continue;
      for (const auto &s : share) {
        const int nx = x + s[0], ny = y + s[1];
        // An error that would fall outside E is dropped.
        if (nx < 0 || nx >= e->sizex || ny >= e->sizey) continue;
        int c[4];
        vk_bitmap_getpixel(e, nx, ny, &c[0], &c[1], &c[2], &c[3]);
        for (int k = firstchannel; k < 4; k++) {
          c[k] += err[k] * s[2] / 16;
          c[k] = c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k];
        }
        vk_bitmap_setpixel(e, nx, ny, c[0], c[1], c[2], c[3]);
      }
    }
  vk_bitmap_free(e);
}

// The 32-bit picture's pixels (alpha, red, green, blue bytes) after a conversion to 32 bits.
template <typename F>
void each32(vk_tbitmap *bitmap, F f) {
  if (!rawpicture(bitmap)) return;
  vk_bitmap_convert(bitmap, 32);
  if (bitmap->bitpixel != 32 || !rawpicture(bitmap)) return;
  uint8_t *p = bitmap->picture;
  for (int64_t i = 0, n = int64_t(bitmap->sizex) * bitmap->sizey; i < n; i++, p += 4) f(p);
}

}  // namespace

void vk_bitmap_convertto8(vk_tbitmap *bitmap) {
  if (bitmap == nullptr || bitmap->bitpixel == 8 || !rawpicture(bitmap)) return;
  quantize(bitmap, 256);
}

void vk_bitmap_limitcolor(vk_tbitmap *bitmap, int nbcolor) {
  if (nbcolor < 2) nbcolor = 2;
  if (nbcolor > 256) return;
  if (nbcolor == 256) {
    vk_bitmap_convertto8(bitmap);
    return;
  }
  if (!rawpicture(bitmap)) return;
  quantize(bitmap, nbcolor);
  if (bitmap->bitpixel != 8) return;
  uint8_t *p = bitmap->ptrpalette;
  for (int i = nbcolor; i < vk_bitmap_nbpalette; i++) memcpy(p + i * 4, p + (i - nbcolor) * 4, 4);
  vk_bitmap_updatepalette(bitmap);
}

void vk_bitmap_fastconvert8(vk_tbitmap *bitmap) {
  if (bitmap == nullptr || bitmap->bitpixel == 8 || !rawpicture(bitmap)) return;
  vk_bitmap_convert(bitmap, 32);
  if (bitmap->bitpixel != 32 || !rawpicture(bitmap)) return;
  const int sx = bitmap->sizex, sy = bitmap->sizey;
  const int64_t n = int64_t(sx) * sy;
  const bool all = n < 0x800000;
  const int stepx = all ? 1 : (sx >> 11) + 1, stepy = all ? 1 : (sy >> 11) + 1;
  std::unique_ptr<bins> b(new bins());
  const uint8_t *picture = bitmap->picture;
  for (int y = sy - 1; y >= 0; y -= stepy) {
    const uint8_t *row = picture + int64_t(y) * sx * 4;
    for (int x = 0, k = sx - 1; k >= 0; x += stepx, k -= stepx) {
      int32_t p[4];
      ayuv(row + x * 4, p);
      b->add(p, k);
    }
  }
  uint8_t *pal = palette(bitmap);
  for (int i = 0; i < bins::nb; i++) {
    int r, g, bl;
    vk_bitmap_pixelconvertyuvtorgb(b->mean[i][1], b->mean[i][2], b->mean[i][3], &r, &g, &bl);
    pal[i * 4] = static_cast<uint8_t>(b->mean[i][0]);
    pal[i * 4 + 1] = static_cast<uint8_t>(r);
    pal[i * 4 + 2] = static_cast<uint8_t>(g);
    pal[i * 4 + 3] = static_cast<uint8_t>(bl);
  }
  // Mapping (255 when no bin is in use). Pictures repeat their colours: the answers for recent
  // colours are kept.
  const bool used = b->inuse();
  enum { nbcache = 4096 };
  std::vector<uint32_t> cachecolor(nbcache);
  std::vector<int16_t> cacheindex(nbcache, -1);
  uint8_t *indices = static_cast<uint8_t *>(vk_mem_alloc(static_cast<int>(n), VK_HERE));
  for (int64_t j = n - 1; j >= 0; j--) {
    uint32_t color;
    memcpy(&color, picture + j * 4, 4);
    const uint32_t slot = (color * 2654435761u) >> 20;
    if (cacheindex[slot] < 0 || cachecolor[slot] != color) {
      int32_t p[4];
      ayuv(picture + j * 4, p);
      cachecolor[slot] = color;
      cacheindex[slot] = static_cast<int16_t>(used ? b->find(p) : 255);
    }
    indices[j] = static_cast<uint8_t>(cacheindex[slot]);
  }
  setindices(bitmap, indices);
}

void vk_bitmap_dither(vk_tbitmap *bitmap, vk_tbitmap *origin) { diffuse(bitmap, origin, 1); }

void vk_bitmap_ditherwithalpha(vk_tbitmap *bitmap, vk_tbitmap *origin) { diffuse(bitmap, origin, 0); }

void vk_bitmap_convertdither(vk_tbitmap *bitmap, int bitpixel) {
  if (bitmap == nullptr || vk_bitmapditherpath_convert(bitmap, bitpixel)) return;
  vk_tbitmap *kept = vk_bitmap_copy(bitmap);
  vk_bitmap_convert(bitmap, bitpixel);
  vk_bitmap_dither(bitmap, kept);
  vk_bitmap_free(kept);
}

void vk_bitmap_converttoyuv(vk_tbitmap *bitmap) {
  each32(bitmap, [](uint8_t *p) {
    int y, u, v;
    vk_bitmap_pixelconvertrgbtoyuv(p[1], p[2], p[3], &y, &u, &v);
    p[1] = static_cast<uint8_t>(u);
    p[2] = static_cast<uint8_t>(y);
    p[3] = static_cast<uint8_t>(v);
  });
}

void vk_bitmap_convertfromyuv(vk_tbitmap *bitmap) {
  each32(bitmap, [](uint8_t *p) {
    int r, g, b;
    vk_bitmap_pixelconvertyuvtorgb(p[2], p[1], p[3], &r, &g, &b);
    p[1] = static_cast<uint8_t>(r);
    p[2] = static_cast<uint8_t>(g);
    p[3] = static_cast<uint8_t>(b);
  });
}
