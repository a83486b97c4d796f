// Pixel-format conversions, the blur of two RGB565 buffers, byte swaps and chunky-to-planar.
#include <emmintrin.h>

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_dsppixel.h"
#include "core/vk_mem.h"

namespace {

using namespace vk_dsppixel;

// The plain loop of a conversion from one pixel size to another.
template <int in, int out, typename F>
void convert(const void *source, void *target, int nbpixel, F pixel) {
  // Every conversion relies on this guard, and a count of 0 is normal here. Pixels go front to
  // back, so source and target may be the same buffer only where out is no larger than in;
  // widening in place would overwrite pixels not yet read.
  if (source == nullptr || target == nullptr || nbpixel <= 0) return;
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  for (int i = 0; i < nbpixel; i++, s += in, d += out) pixel(s, d);
}

}  // namespace

void vk_dsp_flush8to16(const void *source, void *target, const void *table, int nbpixel) {
  if (table == nullptr) return;
  const uint8_t *t = bytes(table);
  // Copied as two bytes because the caller's table and target may lie at odd addresses.
  convert<1, 2>(source, target, nbpixel, [t](const uint8_t *s, uint8_t *d) { memcpy(d, t + s[0] * 2, 2); });
}

void vk_dsp_flush16to8(const void *source, void *target, const void *table, int nbpixel) {
  if (table == nullptr) return;
  const uint8_t *t = bytes(table);
  convert<2, 1>(source, target, nbpixel, [t](const uint8_t *s, uint8_t *d) { d[0] = t[load16(s)]; });
}

void vk_dsp_flush16to15(const void *source, void *target, const void *table, int nbpixel) {
  const uint8_t *t = bytes(table);
  // Table entries are 4 bytes wide although the target takes 2: value 0x1234 reads at byte 0x48D0,
  // and the entry's last two bytes are ignored.
  if (t)
    convert<2, 2>(source, target, nbpixel, [t](const uint8_t *s, uint8_t *d) { memcpy(d, t + load16(s) * 4, 2); });
  else
    convert<2, 2>(source, target, nbpixel, [](const uint8_t *s, uint8_t *d) { store16(d, to15(load16(s))); });
}

void vk_dsp_flush16to24(const void *source, void *target, const void *table, int nbpixel) {
  // The table test is taken once: the fixed form is its own loop.
  const uint8_t *t = bytes(table);
  if (t)
    convert<2, 3>(source, target, nbpixel, [t](const uint8_t *s, uint8_t *d) { to24(t, load16(s), d); });
  else
    convert<2, 3>(source, target, nbpixel, [](const uint8_t *s, uint8_t *d) { to24(nullptr, load16(s), d); });
}

void vk_dsp_flush16to32(const void *source, void *target, const void *table, int nbpixel) {
  const uint8_t *t = bytes(table);
  if (t) {
    convert<2, 4>(source, target, nbpixel, [t](const uint8_t *s, uint8_t *d) { to32(t, load16(s), d); });
    return;
  }
  // Tested here as well because the loop below runs before convert does its own check.
  if (source == nullptr || target == nullptr || nbpixel <= 0) return;
  // Eight pixels at a time: the 16-bit halves (255 | red << 8) and (green | blue << 8)
  // interleaved give the bytes alpha, red, green, blue.
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  int i = 0;
  for (; i + 8 <= nbpixel; i += 8, s += 16, d += 32) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    // Traced for 0xF81F: red is 0xF8, green 0 and blue 0xF8, so low is 0xF8FF and high 0xF800,
    // stored as the bytes FF F8 00 F8. The masks drop the neighbouring channels' bits that the
    // shifts bring along.
    __m128i red = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xF8));
    __m128i green = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC));
    __m128i blue = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xFF));
    __m128i low = _mm_or_si128(_mm_slli_epi16(red, 8), _mm_set1_epi16(0xFF));
    __m128i high = _mm_or_si128(green, _mm_slli_epi16(blue, 8));
    // The low halves hold pixels 0 to 3, the high halves pixels 4 to 7, so the order is kept.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), _mm_unpackhi_epi16(low, high));
  }
  // The 0 to 7 pixels left over, with s and d already moved on: 19 pixels are 16 above and 3 here.
  // Both loops must give identical bytes, or the last pixels of a run would differ in colour.
  convert<2, 4>(s, d, nbpixel - i, [](const uint8_t *s, uint8_t *d) { to32(nullptr, load16(s), d); });
}

void vk_dsp_flush24to16(const void *source, void *target, int nbpixel) {
  convert<3, 2>(source, target, nbpixel,
                [](const uint8_t *s, uint8_t *d) { store16(d, vk_screen_pixelpack(s[0], s[1], s[2])); });
}

void vk_dsp_flush32to15(const void *source, void *target, int nbpixel) {
  convert<4, 2>(source, target, nbpixel, [](const uint8_t *s, uint8_t *d) {
    // Alpha shrinks to its top bit: 0x7F gives a clear flag, 0x80 a set one. The bytes 80 FF 00 08
    // become 0xFC01.
    store16(d, ((s[0] & 0x80) << 8) | ((s[1] & 0xF8) << 7) | ((s[2] & 0xF8) << 2) | (s[3] >> 3));
  });
}

void vk_dsp_flush32to12(const void *source, void *target, int nbpixel) {
  convert<4, 2>(source, target, nbpixel, [](const uint8_t *s, uint8_t *d) {
    // Each channel keeps its high nibble, without rounding: the bytes F0 80 40 2F become 0xF842.
    store16(d, ((s[0] & 0xF0) << 8) | ((s[1] & 0xF0) << 4) | (s[2] & 0xF0) | (s[3] >> 4));
  });
}

void vk_dsp_flushblur16(const void *source, void *target, int nbpixel) {
  // The mask clears the lowest bit of red and of green, which the shift would otherwise push into
  // the top of the channel below. White over black gives 0x7BEF; white over white gives 0xF7DF,
  // slightly darker than white.
  convert<2, 2>(source, target, nbpixel,
                [](const uint8_t *s, uint8_t *d) { store16(d, ((load16(d) & 0xF7DF) + (load16(s) & 0xF7DF)) >> 1); });
}

void vk_dsp_invert16(const void *src, void *dst, int size) {
  // An odd size leaves its last byte unwritten.
  convert<2, 2>(src, dst, size >> 1, [](const uint8_t *s, uint8_t *d) { store16(d, swap16(load16(s))); });
}

void *vk_dsp_createchunkytoplanartable(int nbplane) { return vk_dsp_createchunkytoplanartable(nbplane, VK_HERE); }

void *vk_dsp_createchunkytoplanartable(int nbplane, const char *file, int line) {
  // Out-of-range counts are clamped rather than refused, and the caller isn't told: asking for 12
  // planes yields a table of 8.
  nbplane = nbplane < 1 ? 1 : nbplane > 8 ? 8 : nbplane;
  uint8_t *table = static_cast<uint8_t *>(vk_mem_clearalloc(nbplane * vk_dsp_chunkyplanesize, file, line));
  if (table == nullptr) return nullptr;
  // For plane 1, value 6 and pixel 2, the bit is set and byte 2098 becomes 0x20.
  for (int p = 0; p < nbplane; p++)
    for (int v = 0; v < 256; v++)
      for (int k = 0; k < 8; k++) table[p * vk_dsp_chunkyplanesize + v * 8 + k] = static_cast<uint8_t>(((v >> p) & 1) << (7 - k));
  return table;
}

int vk_dsp_getchunkytableoffset(int plane) {
  return static_cast<int>(static_cast<uint32_t>(plane) * static_cast<uint32_t>(vk_dsp_chunkyplanesize));
}

void vk_dsp_chunky16toplanar(const void *screentable, const void *chunkytable, int chunkytableoffset,
                             const void *source, void *target, int nbbyte) {
  if (screentable == nullptr || chunkytable == nullptr || source == nullptr || target == nullptr || nbbyte <= 0)
    return;
  const uint8_t *index = bytes(screentable);
  // One call produces one plane, so the offset must be the start of a plane the table really
  // holds.
  const uint8_t *plane = bytes(chunkytable) + chunkytableoffset;
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  for (int j = 0; j < nbbyte; j++, s += 16) {
    unsigned b = 0;
    // Each pixel contributes its own bit, the first pixel bit 7, so OR assembles the byte without
    // collisions.
    for (int k = 0; k < 8; k++) b |= plane[index[load16(s + 2 * k)] * 8 + k];
    d[j] = static_cast<uint8_t>(b);
  }
}

void vk_dsp_fastchunky16toplanar(const void *screentable, const void *chunkytable, const void *source, void *target,
                                 int nbbyte, int nbplane, int planeoffset) {
  // Here a plane count outside 1 to 8 does nothing, unlike the clamping at creation; it must also
  // not exceed the planes the table was built with.
  if (screentable == nullptr || chunkytable == nullptr || source == nullptr || target == nullptr || nbbyte <= 0 ||
      nbplane < 1 || nbplane > 8)
    return;
  const uint8_t *index = bytes(screentable);
  const uint8_t *table = bytes(chunkytable);
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  for (int j = 0; j < nbbyte; j++, s += 16) {
    // The colour indexes of the eight pixels, looked up once for every plane.
    unsigned at[8];
    // Adding k here makes the same offset valid within every plane's block.
    for (int k = 0; k < 8; k++) at[k] = index[load16(s + 2 * k)] * 8u + k;
    for (int p = 0; p < nbplane; p++) {
      const uint8_t *plane = table + p * vk_dsp_chunkyplanesize;
      unsigned b = 0;
      for (int k = 0; k < 8; k++) b |= plane[at[k]];
      // planeoffset is the distance in bytes between planes in the target: with 8000, byte 5 of
      // plane 2 lands at 16005. With several planes, a distance shorter than nbbyte makes them
      // overwrite one another.
      d[static_cast<ptrdiff_t>(p) * planeoffset + j] = static_cast<uint8_t>(b);
    }
  }
}
