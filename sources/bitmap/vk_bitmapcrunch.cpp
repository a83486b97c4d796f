// Bitmap module: the crunch states (the uncrunch step every pixel operation runs first, lossless
// packing), the depth converters and the alpha tests.
#include <emmintrin.h>

#include <cstring>
#include <initializer_list>

#include "bitmap/vk_bitmapfilter.h"
#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "file/vk_crunch.h"

namespace {

// kvktcheader covers the two int32 values, kind and length, that stand before the packed bytes of
// a state 7 picture.
enum { kcolour = 0x8000, kvktcheader = 8 };

// Copying through memcpy lets the value sit at any byte offset, with no alignment demanded of the
// picture; load16 and store16 do the same for pixels.
int32_t readint(const uint8_t *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

uint16_t load16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
// Only the low 16 bits are kept, so a conversion rule may return a plain int.
void store16(uint8_t *p, int v) {
  uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, 2);
}

// States 1 to 6: the picture packed with that lossless method.
int unpacklossless(vk_tbitmap *bitmap) {
  int raw = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
  // The dimensions and depth still describe the raw picture while it is packed, so the expected
  // length is checked against the packed size before anything is allocated.
  if (raw <= 0 || !vk_bitmapprivate_unpackable(bitmap->size, raw)) {
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: packed picture does not match its size!");
    return 0;
  }
  uint8_t *out = static_cast<uint8_t *>(vk_mem_alloc(raw, VK_HERE));
  // The unpacker takes both cursors by address, so it gets copies; out must keep the start of the
  // block for the dealloc or setpicture below.
  const uint8_t *src = bitmap->picture;
  uint8_t *dst = out;
  if (!vk_crunch_unpackchecked(&src, bitmap->size, &dst, raw, 0, bitmap->crunch)) {
    vk_mem_dealloc(out, VK_HERE);
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: damaged packed picture!");
    return 0;
  }
  // The picture is replaced only after the unpack has succeeded, so a failure leaves the packed
  // bytes and their state in place. Picture and state must change together, or the next uncrunch
  // would try to unpack raw pixels.
  vk_bitmapprivate_setpicture(bitmap, out, raw);
  bitmap->crunch = vk_crunch_typestore;
  return 1;
}

// State 7: an int32 kind, an int32 length n, then n bytes of texture-compressed data packed with
// method 6.
int unpackvktc(vk_tbitmap *bitmap) {
  // This comes first because the two header values can be read only when their eight bytes are
  // there, and at least one packed byte must follow them.
  if (bitmap->size <= kvktcheader) {
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: packed picture does not match its size!");
    return 0;
  }
  int kind = readint(bitmap->picture), n = readint(bitmap->picture + 4);
  int raw = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
  // A negative result means the kind has no fixed length, and then n is not compared with it; for
  // the other kinds n must match exactly.
  int fixed = vk_bitmapprivate_kindsize(bitmap, kind);
  if (kind < 0 || kind >= vk_bitmaptc_nbformat || raw <= 0 || (fixed >= 0 && n != fixed) ||
      !vk_bitmapprivate_unpackable(bitmap->size - kvktcheader, n)) {
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: texture-compressed picture does not match its size!");
    return 0;
  }
  if (!vk_bitmapprivate_hasvktc(kind)) {
    vk_bitmapprivate_refusecodec("vk_bitmap_uncrunch()", vk_crunch_typevktc);
    return 0;
  }
  uint8_t *data = static_cast<uint8_t *>(vk_mem_alloc(n, VK_HERE));
  const uint8_t *src = bitmap->picture + kvktcheader;
  uint8_t *dst = data;
  if (!vk_crunch_unpackchecked(&src, bitmap->size - kvktcheader, &dst, n, 0, vk_crunch_typemultiple)) {
    vk_mem_dealloc(data, VK_HERE);
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: damaged packed picture!");
    return 0;
  }
  // The compressed data now has its own buffer, so replacing the packed picture does not take away
  // the decoder's input. The bitmap is marked raw and given a zero-filled picture before the
  // decoder is called on it.
  bitmap->crunch = vk_crunch_typestore;
  vk_bitmapprivate_setpicture(bitmap, static_cast<uint8_t *>(vk_mem_clearalloc(raw, VK_HERE)), raw);
  vk_bitmap_decodevktc(bitmap, data, n, kind);
  vk_mem_dealloc(data, VK_HERE);
  return 1;
}

// The raw picture a converter works on: false when the bitmap is null, already at the target, of
// a depth the converter does not take (each untouched), or not decodable to raw pixels.
bool prepare(vk_tbitmap *bitmap, int target, std::initializer_list<int> from) {
  if (bitmap == nullptr || bitmap->bitpixel == target) return false;
  // The depth is tested before the uncrunch, so a bitmap the converter does not take stays packed.
  bool known = false;
  for (int f : from) known |= f == bitmap->bitpixel;
  if (!known || !vk_bitmap_uncrunch(bitmap)) return false;
  if (bitmap->bitpixel == 8 && bitmap->ptrpalette == nullptr) return false;
  // The converters loop over sizex * sizey pixels without looking at the picture's length again,
  // so this equality keeps their reads inside it. A bitmap turned down here has already been
  // uncrunched.
  return bitmap->size == vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
}

// Converts every pixel into a new picture of the target depth: op(source pixel, target pixel).
template <typename F>
void convertpixels(vk_tbitmap *bitmap, int target, F op) {
  int size = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, target);
  if (size <= 0) return;
  int n = bitmap->sizex * bitmap->sizey, in = vk_bitmap_getbytepixel(bitmap->bitpixel);
  int out = vk_bitmap_getbytepixel(target);
  uint8_t *picture = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
  const uint8_t *s = bitmap->picture;
  // op may look at the bitmap's depth and palette through readargb, so bitpixel must keep the
  // source depth until the loop has ended.
  for (int i = 0; i < n; i++) op(s + i * in, picture + i * out);
  vk_bitmapprivate_setpicture(bitmap, picture, size);
  bitmap->bitpixel = target;
}

// Rewrites the 16-bit pixels in place.
template <typename F>
void convertinplace(vk_tbitmap *bitmap, int target, F op) {
  uint8_t *p = bitmap->picture;
  // Depths 12, 15 and 16 all take two bytes per pixel, so the buffer and its size stay as they are
  // and only the bits and the depth change.
  for (int i = 0; i < bitmap->size; i += 2) store16(p + i, op(load16(p + i)));
  bitmap->bitpixel = target;
}

// The alpha, red, green and blue of a pixel of any depth but 32 and 8, as convertto32 gives them.
void unpack16(int bitpixel, int c, uint8_t *argb) {
  // Alpha starts opaque because the 16-bit branch has no alpha to deliver and leaves it untouched.
  int a = 255, r, g, b;
  if (bitpixel == 12) {
    vk_bitmap_pixelconvert12to32(c, &a, &r, &g, &b);
  } else if (bitpixel == 15) {
    vk_bitmap_pixelconvert15to32(c, &a, &r, &g, &b);
  } else {
    vk_bitmap_pixelconvert16to24(c, &r, &g, &b);
  }
  argb[0] = static_cast<uint8_t>(a);
  argb[1] = static_cast<uint8_t>(r);
  argb[2] = static_cast<uint8_t>(g);
  argb[3] = static_cast<uint8_t>(b);
}

// The four bytes alpha, red, green, blue of a pixel of the bitmap's depth.
void readargb(const vk_tbitmap *bitmap, const uint8_t *s, uint8_t *argb) {
  switch (bitmap->bitpixel) {
    case 8:
      // A palette entry is already stored as alpha, red, green, blue, so it is copied whole;
      // prepare has turned away 8-bit bitmaps without a palette.
      memcpy(argb, bitmap->ptrpalette + s[0] * 4, 4);
      break;
    case 24:
      argb[0] = 255;
      memcpy(argb + 1, s, 3);
      break;
    case 32:
      memcpy(argb, s, 4);
      break;
    default:
      unpack16(bitmap->bitpixel, load16(s), argb);
      break;
  }
}

// Four 24-bit pixels from 16 bytes (12 used), each in a 32-bit lane, packed to RGB565 values
// held sign-extended in their lanes.
inline __m128i pack4(__m128i x) {
  // Pixel k starts at byte 3k and its lane at byte 4k, so shifting the register left by k bytes
  // lines it up: pixel 2 moves from bytes 6..8 to 8..10. Each mask keeps one lane's three bytes
  // and clears its neighbours' bytes.
  __m128i t = _mm_or_si128(_mm_or_si128(_mm_and_si128(x, _mm_setr_epi32(0x00FFFFFF, 0, 0, 0)),
                                        _mm_and_si128(_mm_slli_si128(x, 1), _mm_setr_epi32(0, 0x00FFFFFF, 0, 0))),
                           _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 2), _mm_setr_epi32(0, 0, 0x00FFFFFF, 0)),
                                        _mm_and_si128(_mm_slli_si128(x, 3), _mm_setr_epi32(0, 0, 0, 0x00FFFFFF))));
  // In a lane red is the low byte, then green, then blue. Red 255, green 128, blue 8 gives 0xF800,
  // 0x0400 and 0x0001, together 0xFC01.
  __m128i r = _mm_slli_epi32(_mm_and_si128(t, _mm_set1_epi32(0xF8)), 8);
  __m128i g = _mm_srli_epi32(_mm_and_si128(t, _mm_set1_epi32(0xFC00)), 5);
  __m128i b = _mm_srli_epi32(t, 19);
  __m128i v = _mm_or_si128(_mm_or_si128(r, g), b);
  // _mm_packs_epi32 saturates as signed: 0xFC01 held as 64513 would be clamped to 0x7FFF, while
  // sign-extended to -1023 it keeps its 16 bits.
  return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// 24-bit pixels to RGB565, eight at a time (each step reads 28 bytes).
void flush24to16(const uint8_t *s, uint8_t *d, int n) {
  int i = 0;
  // The second load starts at byte 12 and reads 16, four bytes beyond the 24 consumed, so those
  // four must still belong to the source. With n = 8 no step runs (28 > 24); with n = 10 one does
  // (28 <= 30) and two pixels are left over. The products are 64-bit so that large pictures do not
  // overflow them.
  for (; static_cast<int64_t>(i + 8) * 3 + 4 <= static_cast<int64_t>(n) * 3; i += 8, s += 24, d += 16) {
    __m128i a = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
    __m128i b = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_packs_epi32(a, b));
  }
  // At most nine pixels reach this loop. Its packing must agree with pack4, or the end of the
  // picture would differ in colour from the rest.
  for (; i < n; i++, s += 3, d += 2) store16(d, vk_bitmap_color16(s[0], s[1], s[2]));
}

// Palette indices to RGB565 through the palette's cache, four pixels at a time.
void flush8to16(const uint8_t *s, uint8_t *d, const uint8_t *cache, int n) {
  // The cache is addressed as bytes; the local copy gives properly typed and aligned 16-bit
  // entries for the lookups.
  uint16_t table[vk_bitmap_nbpalette];
  memcpy(table, cache, sizeof table);
  int i = 0;
  for (; i + 4 <= n; i += 4, s += 4, d += 8) {
    // The first pixel goes into the lowest bits because the little-endian store writes those
    // first. The casts come before the shifts, since shifting an int by 32 or 48 is undefined.
    uint64_t out = table[s[0]] | static_cast<uint64_t>(table[s[1]]) << 16 | static_cast<uint64_t>(table[s[2]]) << 32 |
                   static_cast<uint64_t>(table[s[3]]) << 48;
    memcpy(d, &out, 8);
  }
  for (; i < n; i++, s++, d += 2) store16(d, table[s[0]]);
}

}  // namespace

void vk_bitmapprivate_printerror(const char *text) { vk_winbox_printmessage(text, kcolour); }

// ---------------------------------------------------------------------------------------------
// Uncrunch and crunch

int vk_bitmap_uncrunch(vk_tbitmap *bitmap) {
  // Returns 1 only when the picture ends up raw, and at once if it already is, so callers can run
  // it before every pixel access.
  if (bitmap == nullptr) return 0;
  int state = bitmap->crunch;
  if (state == vk_crunch_typestore) return 1;
  if (state < 0 || state >= vk_crunch_nbtype) return 0;
  // The chain relies on the numeric order of the states: raw is already handled, so what lies up
  // to typemultiple is lossless, and whatever is left after typevktc is a block format.
  if (state <= vk_crunch_typemultiple) return unpacklossless(bitmap);
  if (state == vk_crunch_typevktc) return unpackvktc(bitmap);
  if (!vk_bitmapprivate_hasblocks(state)) {
    vk_bitmapprivate_refusecodec("vk_bitmap_uncrunch()", state);
    return 0;
  }
  return vk_bitmapprivate_decodeblocks(bitmap);
}

void vk_bitmap_crunch(vk_tbitmap *bitmap, int crunchnumber) {
  if (bitmap == nullptr || crunchnumber < vk_crunch_typestore || crunchnumber > vk_crunch_typemultiple) return;
  // A picture already packed with the requested method skips the uncrunch and leaves at the next
  // test. Any other state goes through raw pixels first, so changing from one method to another
  // unpacks and repacks.
  if (crunchnumber == vk_crunch_typestore || bitmap->crunch != crunchnumber) {
    if (!vk_bitmap_uncrunch(bitmap)) return;
  }
  if (crunchnumber == vk_crunch_typestore || bitmap->crunch == crunchnumber) return;
  int n = bitmap->size;
  // The limit, 1073709055 bytes, leaves room below INT32_MAX for a packing buffer larger than the
  // input.
  if (n <= 0 || n > (INT32_MAX - 65536) / 2) return;
  uint8_t *buffer = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(n), VK_HERE));
  // n goes in as the raw length and comes back as the packed length. If packing fails the bitmap
  // stays raw, even if it was packed with another method before the call.
  if (!vk_crunch_pack(bitmap->picture, buffer, 0, &n, crunchnumber)) {
    vk_mem_dealloc(buffer, VK_HERE);
    return;
  }
  // The buffer was allocated for vk_crunch_getsize(n) bytes; the unused end is given back before
  // the bitmap takes it.
  buffer = static_cast<uint8_t *>(vk_mem_realloc(buffer, n, VK_HERE));
  vk_bitmapprivate_setpicture(bitmap, buffer, n);
  bitmap->crunch = crunchnumber;
}

// ---------------------------------------------------------------------------------------------
// Depth converters

void vk_bitmap_convertto32(vk_tbitmap *bitmap) {
  if (!prepare(bitmap, 32, {8, 12, 15, 16, 24})) return;
  // Depth 16 is converted by one call over the whole picture instead of pixel by pixel through
  // readargb.
  if (bitmap->bitpixel == 16) {
    int size = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, 32);
    if (size <= 0) return;
    uint8_t *picture = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
    vk_dsp_flush16to32(bitmap->picture, picture, nullptr, bitmap->sizex * bitmap->sizey);
    vk_bitmapprivate_setpicture(bitmap, picture, size);
    bitmap->bitpixel = 32;
    return;
  }
  convertpixels(bitmap, 32, [bitmap](const uint8_t *s, uint8_t *d) { readargb(bitmap, s, d); });
}

void vk_bitmap_convertto24(vk_tbitmap *bitmap) {
  if (!prepare(bitmap, 24, {8, 12, 15, 16, 32})) return;
  convertpixels(bitmap, 24, [bitmap](const uint8_t *s, uint8_t *d) {
    uint8_t argb[4];
    readargb(bitmap, s, argb);
    // Skipping the first byte drops alpha without blending, so a fully transparent pixel keeps its
    // stored colour.
    memcpy(d, argb + 1, 3);
  });
}

void vk_bitmap_convertto16(vk_tbitmap *bitmap) {
  if (!prepare(bitmap, 16, {8, 12, 15, 24, 32})) return;
  int n = bitmap->sizex * bitmap->sizey;
  switch (bitmap->bitpixel) {
    case 12:
      // Each 4-bit channel moves to the top of its wider field and the low bits it does not fill
      // are zero, so white 0xFFFF becomes 0xF79E. Alpha is dropped.
      convertinplace(bitmap, 16, [](int c) { return (((c >> 4) & 0xF0) << 8) | ((c & 0xF0) << 3) | ((c << 1) & 0x1E); });
      return;
    case 15:
      // Red and blue keep their five bits, green gains a zero low bit and alpha is dropped: 0x7FFF
      // becomes 0xFFDF.
      convertinplace(bitmap, 16, [](int c) { return (((c >> 7) & 0xF8) << 8) | (((c >> 2) & 0xF8) << 3) | (c & 0x1F); });
      return;
    default:
      break;
  }
  // The remaining depths have another pixel size, so they need a new buffer instead of a rewrite
  // in place.
  int size = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, 16);
  uint8_t *picture = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
  if (bitmap->bitpixel == 8) {
    // The 16-bit cache lies directly behind the palette entries. It must be up to date with them,
    // because this path reads only the cache while the other converters read the entries through
    // readargb.
    flush8to16(bitmap->picture, picture, bitmap->ptrpalette + vk_bitmap_palettesize, n);
  } else if (bitmap->bitpixel == 24) {
    flush24to16(bitmap->picture, picture, n);
  } else {
    const uint8_t *s = bitmap->picture;
    for (int i = 0; i < n; i++) store16(picture + i * 2, vk_bitmap_color16(s[i * 4 + 1], s[i * 4 + 2], s[i * 4 + 3]));
  }
  vk_bitmapprivate_setpicture(bitmap, picture, size);
  bitmap->bitpixel = 16;
}

namespace {

// The conversion to a 16-bit format with alpha: in place from the two other 16-bit formats by
// their rules, else each pixel's alpha, red, green and blue packed.
template <typename A, typename B>
void convertto16alpha(vk_tbitmap *bitmap, int target, int froma, A rulea, int fromb, B ruleb,
                      int (*pack)(int, int, int, int)) {
  if (bitmap->bitpixel == froma) return convertinplace(bitmap, target, rulea);
  if (bitmap->bitpixel == fromb) return convertinplace(bitmap, target, ruleb);
  convertpixels(bitmap, target, [bitmap, pack](const uint8_t *s, uint8_t *d) {
    uint8_t argb[4];
    readargb(bitmap, s, argb);
    store16(d, pack(argb[0], argb[1], argb[2], argb[3]));
  });
}

}  // namespace

void vk_bitmap_convertto15(vk_tbitmap *bitmap) {
  if (!prepare(bitmap, 15, {8, 12, 16, 24, 32})) return;
  // From 12 bits only the top alpha bit survives, so alpha 8..15 becomes opaque and 0..7
  // transparent; 0x8F00 gives 0xF800. From 16 bits every pixel becomes opaque and green loses its
  // lowest bit.
  convertto16alpha(
      bitmap, 15, 12, [](int c) { return (c & 0x8000) | (((c >> 4) & 0xF0) << 7) | ((c & 0xF0) << 2) | ((c << 1) & 0x1E); },
      16, [](int c) { return 0x8000 | (((c >> 8) & 0xF8) << 7) | (((c >> 3) & 0xF8) << 2) | (c & 0x1F); },
      vk_bitmap_pixelconvert32to15);
}

void vk_bitmap_convertto12(vk_tbitmap *bitmap) {
  if (!prepare(bitmap, 12, {8, 15, 16, 24, 32})) return;
  // The single alpha bit is spread over four, so opaque stays 15 and not 8: opaque red 0xFC00
  // becomes 0xFF00. Colours are cut to their top four bits without rounding.
  convertto16alpha(
      bitmap, 12, 15,
      [](int c) { return ((c & 0x8000) ? 0xF000 : 0) | (((c >> 7) & 0xF0) << 4) | ((c >> 2) & 0xF0) | ((c >> 1) & 0xF); },
      16, [](int c) { return 0xF000 | (((c >> 8) & 0xF0) << 4) | ((c >> 3) & 0xF0) | ((c >> 1) & 0xF); },
      vk_bitmap_pixelconvert32to12);
}

// No result is returned, and an unlisted depth or a failed conversion leaves the depth unchanged.
// Callers that depend on the outcome, such as each32, compare bitpixel afterwards.
void vk_bitmap_convert(vk_tbitmap *bitmap, int bitpixel) {
  switch (bitpixel) {
    case 32:
      vk_bitmap_convertto32(bitmap);
      break;
    case 24:
      vk_bitmap_convertto24(bitmap);
      break;
    case 16:
      vk_bitmap_convertto16(bitmap);
      break;
    case 15:
      vk_bitmap_convertto15(bitmap);
      break;
    case 12:
      vk_bitmap_convertto12(bitmap);
      break;
    case 8:
      vk_bitmap_convertto8(bitmap);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Alpha tests

namespace {

// Scans alpha values: 1 as soon as one lies strictly between transparent and opaque, or both
// have been seen.
template <typename F>
int scanalpha(int count, int opaque, F alphaof) {
  // A uniform picture gives 0 whether it is all opaque or all transparent, as does a count of
  // zero. With opaque = 1 nothing lies in between, so both values must occur.
  bool transparent = false, solid = false;
  for (int i = 0; i < count; i++) {
    int a = alphaof(i);
    if (a == 0) transparent = true;
    else if (a == opaque) solid = true;
    else return 1;
    if (transparent && solid) return 1;
  }
  return 0;
}

// The entries are tested, not the pixels, so a transparent entry that no pixel uses still counts.
int palettealpha(const vk_tbitmap *bitmap) {
  const uint8_t *p = bitmap->ptrpalette;
  if (p == nullptr) return 0;
  return scanalpha(vk_bitmap_nbpalette, 255, [p](int i) { return p[i * 4]; });
}

}  // namespace

int vk_bitmap_isalphapresent(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return 0;
  // Texture-compressed pictures are answered from the depth alone, which avoids decoding them.
  if (bitmap->crunch == vk_crunch_typevktc) return bitmap->bitpixel == 32 ? 1 : 0;
  if (bitmap->bitpixel == 8) return palettealpha(bitmap);
  if (bitmap->bitpixel != 12 && bitmap->bitpixel != 15 && bitmap->bitpixel != 32) return 0;
  // Asking has a side effect: a packed picture of these depths stays uncrunched afterwards. The
  // 8-bit case above needs only the palette and leaves the picture packed.
  if (!vk_bitmap_uncrunch(bitmap)) return 0;
  int n = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
  if (n != bitmap->size) return 0;
  const uint8_t *p = bitmap->picture;
  int count = bitmap->sizex * bitmap->sizey;
  switch (bitmap->bitpixel) {
    case 12:
      // The top four bits hold alpha here, so 15 is opaque; the 15-bit case below has one bit, and
      // 32-bit pixels start with their alpha byte.
      return scanalpha(count, 15, [p](int i) { return load16(p + i * 2) >> 12; });
    case 15:
      return scanalpha(count, 1, [p](int i) { return load16(p + i * 2) >> 15; });
    default:
      return scanalpha(count, 255, [p](int i) { return p[i * 4]; });
  }
}

// Neither unpacks nor reads pixels, so for depths 12, 15 and 32 the answer 1 means only that the
// format can hold alpha; an entirely opaque 32-bit picture gives 1 here and, unless it is in state
// 7, 0 from vk_bitmap_isalphapresent.
int vk_bitmap_isalphapresentfast(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return 0;
  if (bitmap->crunch == vk_crunch_typevktc) return bitmap->bitpixel == 32 ? 1 : 0;
  switch (bitmap->bitpixel) {
    case 8:
      return palettealpha(bitmap);
    case 12:
    case 15:
    case 32:
      return 1;
    default:
      return 0;
  }
}
