// Pixel reads, writes and format steps shared by the dsp module's conversions and resizes.
#pragma once

#include <cstring>

#include "core/vk_types.h"

// The screen's channels of an RGB565 pixel as 8-bit values with their low bits 0, and back (low
// bits dropped).
inline int vk_screen_pixelred(unsigned p) { return (p >> 8) & 0xF8; }
inline int vk_screen_pixelgreen(unsigned p) { return (p >> 3) & 0xFC; }
inline int vk_screen_pixelblue(unsigned p) { return (p << 3) & 0xFF; }
inline uint16_t vk_screen_pixelpack(int r, int g, int b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

namespace vk_dsppixel {

// Buffers of scripts may start at any address: 16- and 32-bit values are read and written whole,
// without an alignment of their own.
inline unsigned load16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8_t *p, unsigned v) {
  uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, 2);
}
inline uint32_t load32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

inline const uint8_t *bytes(const void *p) { return static_cast<const uint8_t *>(p); }
inline uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }

inline unsigned swap16(unsigned v) { return ((v >> 8) | (v << 8)) & 0xFFFF; }

// RGB565 to 1-5-5-5 with the alpha flag set.
inline unsigned to15(unsigned p) { return 0x8000 | ((p & 0xFFC0) >> 1) | (p & 0x1F); }

// RGB565 to the bytes red, green, blue: through the word 0x00RRGGBB of a 32-bit table, or with
// each channel at the top of its byte.
inline void to24(const uint8_t *table, unsigned p, uint8_t *d) {
  if (table) {
    uint32_t v = load32(table + p * 4);
    d[0] = static_cast<uint8_t>(v >> 16);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v);
  } else {
    d[0] = static_cast<uint8_t>(vk_screen_pixelred(p));
    d[1] = static_cast<uint8_t>(vk_screen_pixelgreen(p));
    d[2] = static_cast<uint8_t>(vk_screen_pixelblue(p));
  }
}

// RGB565 to 32 bits: the table's word as it is, or the bytes alpha 255, red, green, blue.
inline void to32(const uint8_t *table, unsigned p, uint8_t *d) {
  if (table) {
    memcpy(d, table + p * 4, 4);
  } else {
    store32(d, 0xFFu | static_cast<uint32_t>(vk_screen_pixelred(p)) << 8 |
                   static_cast<uint32_t>(vk_screen_pixelgreen(p)) << 16 |
                   static_cast<uint32_t>(vk_screen_pixelblue(p)) << 24);
  }
}

}  // namespace vk_dsppixel
