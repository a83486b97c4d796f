// The 640 x 480 frames of the block-decoder benchmarks: one decoder call per iteration over a
// stream (the previous frame in, the output frame out), and memcpy of a frame as the reference.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vk_benchblock {

const int width = 640, height = 480, framebytes = 2 * width * height;

typedef int (*decoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);

inline void decode(benchmark::State &state, const std::vector<uint8_t> &stream, decoder decodeframe,
                   const uint16_t *previous, uint16_t *output) {
  for (auto _ : state) {
    const uint8_t *cursor = stream.data();
    uint16_t *out = output;
    decodeframe(&cursor, static_cast<int>(stream.size()), previous, &out, width, height, framebytes);
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * framebytes);
}

inline void copy(benchmark::State &state, const uint16_t *previous, uint16_t *output) {
  for (auto _ : state) {
    memcpy(output, previous, framebytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * framebytes);
}

}  // namespace vk_benchblock
