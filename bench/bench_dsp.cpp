// The engine's fill and move against memset and memmove on the same buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_dsp.h"

namespace {

// The write starts one byte past the start of the vector, and the 8 spare bytes keep it inside:
// for 64, the buffer holds 72 bytes and bytes 1 to 64 are written.
void BM_dsp_fill(benchmark::State &state) {
  std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)) + 8);
  for (auto _ : state) {
    vk_dsp_fill(buf.data() + 1, 0x5a, static_cast<int>(state.range(0)));
    // Nothing reads buf, so without this barrier the compiler could treat the stores as dead and
    // drop them, above all in the memset twin.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_memset(benchmark::State &state) {
  std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)) + 8);
  for (auto _ : state) {
    memset(buf.data() + 1, 0x5a, static_cast<size_t>(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The arguments run in the opposite order to the memmove call below. The two vectors are separate,
// so the ranges do not overlap in either benchmark.
void BM_dsp_move(benchmark::State &state) {
  std::vector<uint8_t> a(static_cast<size_t>(state.range(0)) + 8), b(a.size());
  for (auto _ : state) {
    vk_dsp_move(a.data() + 1, b.data() + 1, static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_memmove(benchmark::State &state) {
  std::vector<uint8_t> a(static_cast<size_t>(state.range(0)) + 8), b(a.size());
  for (auto _ : state) {
    memmove(b.data() + 1, a.data() + 1, static_cast<size_t>(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The 1 << 20 runs are measured and listed, but no pair in main uses them.
BENCHMARK(BM_dsp_fill)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(5);
BENCHMARK(BM_memset)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(5);
BENCHMARK(BM_dsp_move)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(5);
BENCHMARK(BM_memmove)->Arg(64)->Arg(4096)->Arg(1 << 20)->Repetitions(5);

int main(int argc, char **argv) {
  // Each name must match a registered function and its Arg, as in BM_dsp_fill/64. The engine's
  // name comes first, so a ratio under 1 means the engine took less time.
  return vk_bench_ratiopairsmain(argc, argv,
                                 {{"fill / memset time ratio, 64 bytes", "BM_dsp_fill/64", "BM_memset/64"},
                                  {"fill / memset time ratio, 4096 bytes", "BM_dsp_fill/4096", "BM_memset/4096"},
                                  {"move / memmove time ratio, 64 bytes", "BM_dsp_move/64", "BM_memmove/64"},
                                  {"move / memmove time ratio, 4096 bytes", "BM_dsp_move/4096", "BM_memmove/4096"}});
}
