// The block decoder on 640 x 480 frames beside memcpy of the same frame: a frame of opcode 0
// blocks, a mix of fills, palettes, copies and YUV blocks with the post-filter off and on, the same
// mix without its YUV blocks, and the packed form of the mix. Throughput is the output picture's bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_blockframe.h"
#include "bench_ratio.h"
#include "bench_support.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"

namespace {

using vk_benchblock::framebytes;
using vk_benchblock::height;
using vk_benchblock::width;

struct frames {
  std::vector<uint16_t> previous, output;
  std::vector<uint8_t> zeros, mix, plainmix, filtered, packed;
  frames() : previous(width * height), output(width * height) {
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (uint16_t &p : previous) p = static_cast<uint16_t>(next());
    int blocks = (width / 8) * (height / 8);
    zeros.assign(static_cast<size_t>(blocks) + 1, 0);
    // A mix as a video frame might hold it: a quarter kept, the rest fills, palettes, plain and
    // tinted copies and YUV blocks.
    for (int b = 0; b < blocks; b++) {
      size_t last = mix.size();
      int kind = static_cast<int>(next() % 8);
      switch (kind) {
        case 0:
        case 1:
          mix.push_back(0);
          break;
        case 2:
          mix.insert(mix.end(), {1, static_cast<uint8_t>(next()), static_cast<uint8_t>(next())});
          break;
        case 3:
          mix.insert(mix.end(), {15, 0xF8, 0x00, 0x00, 0x1F});
          for (int i = 0; i < 16; i++) mix.push_back(static_cast<uint8_t>(next()));
          break;
        case 4:
          mix.insert(mix.end(), {9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
          break;
        case 5:
          mix.insert(mix.end(), {static_cast<uint8_t>(17 + next() % 112), static_cast<uint8_t>(next())});
          break;
        case 6:
          mix.insert(mix.end(), {static_cast<uint8_t>(129 + next() % 112), static_cast<uint8_t>(next()), 0x84, 0x10});
          break;
        default:
          // Luma as 6 DCT coefficients, chroma as 4 wavelet bytes each; the mix without YUV blocks
          // has a copy there.
          mix.insert(mix.end(), {255, 134, 40, 3, 0xFD, 2, 1, 0xFF, 4, 130, 126, 129, 128, 4, 127, 130, 128, 128});
          plainmix.insert(plainmix.end(), {45, static_cast<uint8_t>(next())});
          continue;
      }
      plainmix.insert(plainmix.end(), mix.begin() + static_cast<long>(last), mix.end());
    }
    plainmix.push_back(0);
    filtered = mix;
    mix.push_back(0);
    filtered.push_back(8);
    std::vector<uint8_t> room(static_cast<size_t>(vk_crunch_getsize(static_cast<int>(mix.size()))));
    int size = static_cast<int>(mix.size());
    vk_crunch_packbest(mix.data(), room.data(), 0, &size);
    uint32_t n = static_cast<uint32_t>(mix.size());
    packed = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 24)};
    packed.insert(packed.end(), room.begin(), room.begin() + size);
  }
};

frames &data() {
  static heaps h;
  static frames f;
  return f;
}

void run(benchmark::State &state, const std::vector<uint8_t> &stream, vk_benchblock::decoder decode) {
  frames &f = data();
  vk_benchblock::decode(state, stream, decode, f.previous.data(), f.output.data());
}

void BM_Memcpy(benchmark::State &state) {
  frames &f = data();
  vk_benchblock::copy(state, f.previous.data(), f.output.data());
}
void BM_Opcode0(benchmark::State &state) { run(state, data().zeros, vk_crunch_decodeblocksrgb565); }
void BM_Mix(benchmark::State &state) { run(state, data().mix, vk_crunch_decodeblocksrgb565); }
void BM_MixWithoutYuv(benchmark::State &state) { run(state, data().plainmix, vk_crunch_decodeblocksrgb565); }
void BM_MixArgb1555(benchmark::State &state) { run(state, data().mix, vk_crunch_decodeblocksargb1555); }
void BM_MixFiltered(benchmark::State &state) { run(state, data().filtered, vk_crunch_decodeblocksrgb565); }
void BM_MixPacked(benchmark::State &state) { run(state, data().packed, vk_crunch_unpackblocksrgb565); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Opcode0);
BENCHMARK(BM_Mix);
BENCHMARK(BM_MixWithoutYuv);
BENCHMARK(BM_MixArgb1555);
BENCHMARK(BM_MixFiltered);
BENCHMARK(BM_MixPacked);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The targets: the opcode-0 frame within 4x of memcpy, the mixes within 20x (the post-filter
  // pass has none).
  const struct {
    const char *name;
    int target;
  } runs[] = {{"BM_Opcode0", 4},     {"BM_Mix", 20},         {"BM_MixWithoutYuv", 20},
              {"BM_MixArgb1555", 20}, {"BM_MixFiltered", 0}, {"BM_MixPacked", 20}};
  for (const auto &r : runs) {
    double ratio = reporter.ratio(r.name, "BM_Memcpy");
    if (ratio <= 0) continue;
    if (r.target > 0)
      std::printf("%-16s decoder / memcpy time ratio: %.2f (target %d)\n", r.name, ratio, r.target);
    else
      std::printf("%-16s decoder / memcpy time ratio: %.2f\n", r.name, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
