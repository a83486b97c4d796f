// Bitmap module: ETC1 pictures (plain, and the engine's pairing of a colour picture with a second
// one that carries the alpha channel as grey).
#include "core/vk_mem.h"
#include "bitmap/vk_bitmapcodecprivate.h"

namespace {

// The intensity modifiers in pixel-index order {+a, +b, -a, -b}.
const int modifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},     {9, 29, -9, -29},     {13, 42, -13, -42},
                             {18, 60, -18, -60},   {24, 80, -24, -80},   {33, 106, -33, -106}, {47, 183, -47, -183}};

// Partial blocks count whole, so 5 x 4 pixels take 2 x 1 blocks: 16 bytes plain, 32 with alpha.
// The product is formed in 64 bits, and a total above INT32_MAX gives 0, as an unknown mode does.
int etcsize(int sizex, int sizey, int mode) {
  int64_t blocks = static_cast<int64_t>((sizex + 3) >> 2) * ((sizey + 3) >> 2);
  int64_t size = mode == vk_bitmaptc_etc1 ? blocks * 8 : (mode == vk_bitmaptc_etc1alpha ? blocks * 16 : 0);
  return size > INT32_MAX ? 0 : static_cast<int>(size);
}

// One kind-12 picture into the target.
void decodepicture(const vk_tbitmapcodectarget &t, const uint8_t *data) {
  int bx = (t.sizex + 3) >> 2, by = (t.sizey + 3) >> 2;
  uint8_t rgb[48];
  for (int v = 0; v < by; v++) {
    for (int u = 0; u < bx; u++, data += 8) {
      vk_bitmap_decodeetc1block(data, rgb);
      // The last blocks can reach past the picture: at width 5, x runs up to 7.
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
          const uint8_t *c = rgb + 3 * (x + 4 * y);
          vk_bitmapcodec_put(t, 4 * u + x, 4 * v + y, 255, c[0], c[1], c[2]);
        }
    }
  }
}

}  // namespace

void vk_bitmap_decodeetc1block(const uint8_t *b, uint8_t *rgb) {
  int base[2][3];
  bool diff = (b[3] & 2) != 0, flip = (b[3] & 1) != 0;
  for (int c = 0; c < 3; c++) {
    if (diff) {
      // The top three bits refill the low ones, so 5-bit 31 becomes 255. The second colour adds
      // the signed 3-bit offset before this expansion: byte 0xFF has offset -1, giving 248 - 8 =
      // 240, then 240 | 7 = 247.
      int first = (b[c] & 0xF8) | (b[c] >> 5);
      int offset = b[c] & 7;
      if (offset >= 4) offset -= 8;
      int s = (b[c] & 0xF8) + 8 * offset;
      base[0][c] = first;
      base[1][c] = s | (s >> 5);
    } else {
      base[0][c] = (b[c] >> 4) * 17;
      base[1][c] = (b[c] & 0x0F) * 17;
    }
  }
  const int *table[2] = {modifiers[b[3] >> 5], modifiers[(b[3] >> 2) & 7]};
  int msb = (b[4] << 8) | b[5], lsb = (b[6] << 8) | b[7];
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      // Indices run down the columns: pixel (1, 2) is bit 6, found in b[5] for the high index bit
      // and b[7] for the low one.
      int bit = x * 4 + y;
      int sub = flip ? (y >= 2) : (x >= 2);
      int m = table[sub][(((msb >> bit) & 1) << 1) | ((lsb >> bit) & 1)];
      uint8_t *out = rgb + 3 * (x + 4 * y);
      // The sum can leave the byte range, as 255 + 183 = 438 does, so it is limited before the
      // cast.
      for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>(vk_bitmapcodec_limit(base[sub][c] + m));
    }
  }
}

int vk_bitmap_getetcsize(vk_tbitmap *bitmap, int mode) {
  return etcsize(bitmap ? bitmap->sizex : 0, bitmap ? bitmap->sizey : 0, mode);
}

void vk_bitmapcodec_decodeetc(vk_tbitmapcodectarget *t, const uint8_t *data, int mode) {
  if (mode != vk_bitmaptc_etc1 && mode != vk_bitmaptc_etc1alpha) return;
  // The colours must be decoded first, because the alpha pass reads them back from the target.
  decodepicture(*t, data);
  if (mode == vk_bitmaptc_etc1) return;
  // The alpha picture goes through a picture of the same depth and palette, whose red channel
  // becomes the alpha of every pixel.
  int size = vk_bitmap_calculatepixelsize(t->sizex, t->sizey, t->bitpixel);
  if (size <= 0) return;
  // Only the pixel block differs from the target's. Decoding the second picture straight into the
  // target would overwrite the colours still needed.
  vk_tbitmapcodectarget grey = *t;
  grey.pixels = static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE));
  decodepicture(grey, data + etcsize(t->sizex, t->sizey, vk_bitmaptc_etc1));
  for (int y = 0; y < t->sizey; y++) {
    for (int x = 0; x < t->sizex; x++) {
      int a = 255, r = 0, g = 0, b = 0, ga = 255, gr = 0, gg = 0, gb = 0;
      vk_bitmapcodec_get(*t, x, y, &a, &r, &g, &b);
      vk_bitmapcodec_get(grey, x, y, &ga, &gr, &gg, &gb);
      vk_bitmapcodec_put(*t, x, y, gr, r, g, b);
    }
  }
  vk_mem_dealloc(grey.pixels, VK_HERE);
}

// No length is passed: buffer must hold the vk_bitmap_getetcsize bytes for this bitmap and mode.
// The mode is tested before vk_bitmapcodec_begin, so an unknown one leaves the bitmap untouched.
void vk_bitmap_convertfrometc(vk_tbitmap *bitmap, void *buffer, int mode) {
  vk_tbitmapcodectarget t;
  if (mode != vk_bitmaptc_etc1 && mode != vk_bitmaptc_etc1alpha) return;
  if (buffer == nullptr || !vk_bitmapcodec_begin(&t, bitmap, bitmap ? bitmap->bitpixel : 0)) return;
  vk_bitmapcodec_decodeetc(&t, static_cast<const uint8_t *>(buffer), mode);
  vk_bitmapcodec_commit(&t);
}
