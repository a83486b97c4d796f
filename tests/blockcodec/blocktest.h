// Test support of the block decoders: pictures of 16-bit pixels and the decoders by format.
#pragma once

#include <cstdint>
#include <vector>

#include "blockcodec/vk_crunch_blocks.h"

namespace blocktest {

// Holds a row-major picture of 16-bit pixels, picks a block decoder by format number, for plain
// and for packed input, and gives repeatable random numbers from a seed. The two pickers pass all
// arguments on unchanged, so the read cursor and output pointer a test hands over are the ones the
// decoder moves. Pixel access checks no bounds.
struct picture {
  int w, h;
  std::vector<uint16_t> pixels;
  picture(int width, int height, uint16_t value = 0)
      : w(width), h(height), pixels(static_cast<size_t>(width * height), value) {}
  uint16_t &at(int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; }
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
};

// Format 0: RGB565, 1: ARGB1555.
inline int decode(int format, const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                  int width, int height, int size) {
  return format == 0 ? vk_crunch_decodeblocksrgb565(cursor, length, previous, output, width, height, size)
                     : vk_crunch_decodeblocksargb1555(cursor, length, previous, output, width, height, size);
}

inline int unpack(int format, const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                  int width, int height, int size) {
  return format == 0 ? vk_crunch_unpackblocksrgb565(cursor, length, previous, output, width, height, size)
                     : vk_crunch_unpackblocksargb1555(cursor, length, previous, output, width, height, size);
}

// A reproducible byte source.
struct lcg {
  uint32_t state;
  explicit lcg(uint32_t seed) : state(seed) {}
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits, which repeat soonest in such a generator, leaves values below 2^24.
    return state >> 8;
  }
  // n must be above 0, since it divides.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

}  // namespace blocktest
