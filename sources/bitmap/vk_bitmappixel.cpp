// Bitmap module: single colour values converted between the pixel formats and two small YUV
// formats. Components are script integers: only the masks written are applied, and right shifts
// of the packing and unpacking rules are logical shifts of the 32-bit value.
#include "bitmap/vk_bitmap.h"

namespace {

inline int word(uint32_t v) { return static_cast<int>(v); }
// Shifting is done on the unsigned value, so zeros come in from the left, and a product that
// overflows wraps instead of being undefined.
inline uint32_t u(int v) { return static_cast<uint32_t>(v); }
// A null output is skipped, so a caller may ask for only some of the components.
inline void put(int *p, uint32_t v) {
  if (p) *p = static_cast<int>(v);
}
inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

// Red keeps three bits, green three and blue two, from high to low. For 200, 100, 255 the parts
// are 0xC0, 0x0C and 0x03, so the byte is 0xCF.
int vk_bitmap_pixelconvert24to8(int r, int g, int b) {
  return word((u(r) & 0xE0) | (u(g) & 0xE0) >> 3 | (u(b) & 0xC0) >> 6);
}
// The dropped low bits come back as zeros: 0xCF gives 192, 96, 192, and white (0xFF) gives 224,
// 224, 192.
void vk_bitmap_pixelconvert8to24(int c, int *r, int *g, int *b) {
  put(r, u(c) & 0xE0);
  put(g, (u(c) & 0x1C) << 3);
  put(b, (u(c) << 6) & 0xFF);
}
// Blue is shifted without a mask, so it must lie in 0..255: 256 would become 32, which is the
// lowest green bit.
int vk_bitmap_pixelconvert24to16(int red, int green, int blue) {
  return word((u(red) & 0xF8) << 8 | (u(green) & 0xFC) << 3 | u(blue) >> 3);
}
void vk_bitmap_pixelconvert16to24(int color, int *red, int *green, int *blue) {
  put(red, (u(color) >> 8) & 0xF8);
  put(green, (u(color) >> 3) & 0xFC);
  put(blue, (u(color) << 3) & 0xFF);
}
// Bit 15 is set whatever the colour, so black is 0x8000 and vk_bitmap_pixelconvert15to32 reads the
// result back with alpha 255.
int vk_bitmap_pixelconvert24to15(int red, int green, int blue) {
  return word(0x8000 | (u(red) & 0xF8) << 7 | (u(green) & 0xF8) << 2 | u(blue) >> 3);
}
void vk_bitmap_pixelconvert15to24(int color, int *red, int *green, int *blue) {
  put(red, (u(color) >> 7) & 0xF8);
  put(green, (u(color) >> 2) & 0xF8);
  put(blue, (u(color) << 3) & 0xFF);
}
// Green goes from six bits to five by losing bit 5: 0x07E0 becomes 0x83E0, and
// vk_bitmap_pixelconvert15to16 turns that into 0x07C0, as the lost bit returns as 0.
int vk_bitmap_pixelconvert16to15(int color) { return word(0x8000 | (u(color) & 0xFFC0) >> 1 | (u(color) & 0x1F)); }
int vk_bitmap_pixelconvert15to16(int color) { return word((u(color) & 0x7FE0) << 1 | (u(color) & 0x1F)); }
int vk_bitmap_pixelconvert32to12(int alpha, int red, int green, int blue) {
  return word((u(alpha) & 0xF0) << 8 | (u(red) & 0xF0) << 4 | (u(green) & 0xF0) | u(blue) >> 4);
}
void vk_bitmap_pixelconvert12to32(int color, int *alpha, int *red, int *green, int *blue) {
  uint32_t a = (u(color) >> 8) & 0xF0;
  // Above 0x80 the low four bits are filled, so that the top alpha reaches 255 and not 240; 0x80
  // itself stays 128. The colours are not filled.
  put(alpha, a > 0x80 ? a | 0x0F : a);
  put(red, (u(color) >> 4) & 0xF0);
  put(green, u(color) & 0xF0);
  put(blue, (u(color) << 4) & 0xFF);
}
// Alpha is cut to its bit 7: 127 unpacks as 0 and 128 as 255.
int vk_bitmap_pixelconvert32to15(int alpha, int red, int green, int blue) {
  return word((u(alpha) & 0x80) << 8 | (u(red) & 0xF8) << 7 | (u(green) & 0xF8) << 2 | u(blue) >> 3);
}
void vk_bitmap_pixelconvert15to32(int color, int *alpha, int *red, int *green, int *blue) {
  put(alpha, (u(color) & 0x8000) ? 255 : 0);
  vk_bitmap_pixelconvert15to24(color, red, green, blue);
}

// The RGB-YUV formulas wrap as 32-bit script arithmetic does, and shift keeping the sign.
void vk_bitmap_pixelconvertrgbtoyuv(int r, int g, int b, int *y, int *u, int *v) {
  // The parameter u hides the helper of that name, hence ::u. White sums to 56228, which shifts to
  // 219 and gives 235; black gives 16.
  if (y) *y = (word(66 * ::u(r) + 129 * ::u(g) + 25 * ::u(b) + 128) >> 8) + 16;
  // The sum becomes signed before the shift, so a negative one stays negative: pure red gives
  // -9562, then -38, and the result is 90.
  if (u) *u = (word(112 * ::u(b) - 74 * ::u(g) - 38 * ::u(r) + 128) >> 8) + 128;
  if (v) *v = (word(112 * ::u(r) - 94 * ::u(g) - 18 * ::u(b) + 128) >> 8) + 128;
}
void vk_bitmap_pixelconvertyuvtorgb(int y, int u, int v, int *r, int *g, int *b) {
  // Offsets are taken out first, and the results may leave 0..255, so they are clamped: y 255 with
  // neutral u and v (128) reaches 278 and gives 255.
  uint32_t c = 298 * (::u(y) - 16), d = ::u(u) - 128, e = ::u(v) - 128;
  if (r) *r = clamp255(word(c + 409 * e + 128) >> 8);
  if (g) *g = clamp255(word(c - 100 * d - 208 * e + 128) >> 8);
  if (b) *b = clamp255(word(c + 516 * d + 128) >> 8);
}
int vk_bitmap_pixelconvertyuv24to8(int y, int u, int v) {
  return word((::u(y) & 0xF0) | (::u(u) & 0xC0) >> 4 | (::u(v) & 0xC0) >> 6);
}
void vk_bitmap_pixelconvertyuv8to24(int c, int *y, int *u, int *v) {
  put(y, ::u(c) & 0xF0);
  put(u, (::u(c) & 0x0C) << 4);
  put(v, (::u(c) << 6) & 0xFF);
}
// The top four bits of u and v share the low byte, below y: 16, 128, 128 gives 0x1088.
int vk_bitmap_pixelconvertyuv24to16(int y, int u, int v) {
  return word(::u(y) << 8 | (::u(u) & 0xF0) | (::u(v) & 0xF0) >> 4);
}
void vk_bitmap_pixelconvertyuv16to24(int c, int *y, int *u, int *v) {
  put(y, (::u(c) & 0xF000) >> 8);
  put(u, ::u(c) & 0xF0);
  put(v, (::u(c) << 4) & 0xFF);
}

// The cpu forms: the same rules.
int vk_bitmap_pixelconvert24to16cpu(int red, int green, int blue) { return vk_bitmap_pixelconvert24to16(red, green, blue); }
void vk_bitmap_pixelconvert16to24cpu(int color, int *red, int *green, int *blue) {
  vk_bitmap_pixelconvert16to24(color, red, green, blue);
}
int vk_bitmap_pixelconvert24to15cpu(int red, int green, int blue) { return vk_bitmap_pixelconvert24to15(red, green, blue); }
void vk_bitmap_pixelconvert15to24cpu(int color, int *red, int *green, int *blue) {
  vk_bitmap_pixelconvert15to24(color, red, green, blue);
}
int vk_bitmap_pixelconvert32to12cpu(int alpha, int red, int green, int blue) {
  return vk_bitmap_pixelconvert32to12(alpha, red, green, blue);
}
void vk_bitmap_pixelconvert12to32cpu(int color, int *alpha, int *red, int *green, int *blue) {
  vk_bitmap_pixelconvert12to32(color, alpha, red, green, blue);
}
int vk_bitmap_pixelconvert32to15cpu(int alpha, int red, int green, int blue) {
  return vk_bitmap_pixelconvert32to15(alpha, red, green, blue);
}
void vk_bitmap_pixelconvert15to32cpu(int color, int *alpha, int *red, int *green, int *blue) {
  vk_bitmap_pixelconvert15to32(color, alpha, red, green, blue);
}
int vk_bitmap_pixelconvertyuv24to16cpu(int y, int u, int v) { return vk_bitmap_pixelconvertyuv24to16(y, u, v); }
void vk_bitmap_pixelconvertyuv16to24cpu(int c, int *y, int *u, int *v) { vk_bitmap_pixelconvertyuv16to24(c, y, u, v); }
