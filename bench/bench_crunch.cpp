// The engine's packer against zlib at level 6 and lz4 on the same files: pack and unpack speed
// (bytes of the unpacked input per second) and the packed size as a share of the input.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"

namespace {

// Compares the engine's six packing methods with zlib and lz4 over a shared set of samples.
// registerall runs during static initialisation and registers a pack and an unpack benchmark for
// each pairing of sample and compressor, passing the sample as an index into corpus(), which loads
// the data on first use. Buffers are allocated, and unpack inputs packed, outside the timed loops.
// After the runs main packs each sample again, once per compressor, to print the sizes, so that
// table does not depend on which benchmarks ran.
typedef std::vector<uint8_t> bytes;

// Allocates the full limit, then shrinks to what fread returned, so a longer file is cut at limit
// bytes. A file that cannot be opened gives an empty vector, which callers take as missing.
bytes readfile(const char *name, size_t limit) {
  bytes b(limit);
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return bytes();
  b.resize(fread(b.data(), 1, limit, f));
  fclose(f);
  return b;
}

struct sample {
  const char *name;
  bytes data;
};

// Real files that do not repeat within a compressor's window: the project's own sources as a
// tar, a large picture and a WAVE file (made by the build, in VK_CRUNCH_CORPUS), a program, a
// run of zeros and random bytes.
const std::vector<sample> &corpus() {
  static std::vector<sample> c;
  // Filled once and left alone afterwards, so references and pointers into it stay valid for the
  // whole run.
  if (!c.empty()) return c;
  bytes random(1 << 20);
  uint32_t seed = 99;
  for (uint8_t &v : random) {
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte of the state, since the low bits of this generator repeat with short
    // periods.
    v = static_cast<uint8_t>(seed >> 24);
  }
  const std::string dir = VK_CRUNCH_CORPUS;
  // The order matters: registerall passes positions in this list, so its files array has to name
  // the samples in the same order.
  c.push_back({"text", readfile((dir + "/sources.tar").c_str(), 4 << 20)});
  c.push_back({"elf", readfile("/usr/bin/ls", 1 << 20)});
  c.push_back({"png", readfile((dir + "/picture.png").c_str(), 4 << 20)});
  c.push_back({"wave", readfile((dir + "/sound.wav").c_str(), 4 << 20)});
  c.push_back({"zeros", bytes(1 << 20, 0)});
  c.push_back({"random", random});
  return c;
}

// Starts the engine's 64 MiB heap on the first call and does nothing on later ones, so each engine
// benchmark and main can call it without knowing who came first.
void engineheaps() {
  static bool done = false;
  if (done) return;
  done = true;
  vk_sys_setdebugmode(0);
  vk_lowmem_init(64 << 20);
}

// in is the unpacked size for packing and unpacking alike, so both speeds are in the same unit.
// The counter is a percentage: 250000 bytes out of 1000000 give 25. An empty input gives 0 instead
// of a division by zero.
void report(benchmark::State &state, size_t in, size_t out) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in));
  state.counters["ratio%"] = in ? 100.0 * static_cast<double>(out) / static_cast<double>(in) : 0;
}

// A corpus entry for the engine's packer, with the heaps started; null (and the benchmark
// skipped) when its file is missing.
const bytes *engineinput(benchmark::State &state, int index) {
  engineheaps();
  const bytes &in = corpus()[index].data;
  if (in.empty()) {
    // After SkipWithError the benchmark must not go on to its timed loop, so callers return on
    // null.
    state.SkipWithError("file missing");
    return nullptr;
  }
  return &in;
}

void BM_crunch_pack(benchmark::State &state, int method, int index) {
  const bytes *input = engineinput(state, index);
  if (input == nullptr) return;
  const bytes &in = *input;
  bytes out(static_cast<size_t>(vk_crunch_getsize(static_cast<int>(in.size()))));
  int size = 0;
  for (auto _ : state) {
    // vk_crunch_pack overwrites size with the packed length, so it is set back each time;
    // otherwise the second iteration would pack only that many bytes of the input.
    size = static_cast<int>(in.size());
    vk_crunch_pack(in.data(), out.data(), 0, &size, method);
  }
  report(state, in.size(), static_cast<size_t>(size));
}

void BM_crunch_unpack(benchmark::State &state, int method, int index) {
  const bytes *input = engineinput(state, index);
  if (input == nullptr) return;
  const bytes &in = *input;
  bytes packed(static_cast<size_t>(vk_crunch_getsize(static_cast<int>(in.size())))), back(in.size());
  int size = static_cast<int>(in.size());
  vk_crunch_pack(in.data(), packed.data(), 0, &size, method);
  for (auto _ : state) {
    // Both pointers are passed by address, so each iteration starts from fresh ones at the front
    // of the buffers.
    const uint8_t *s = packed.data();
    uint8_t *d = back.data();
    vk_crunch_unpackchecked(&s, size, &d, static_cast<int>(in.size()), 0, method);
  }
  // Compared after the loop, so the check costs no measured time; it sees the output of the last
  // iteration.
  if (back != in) state.SkipWithError("round trip differs");
  report(state, in.size(), static_cast<size_t>(size));
}

void BM_zlib6_pack(benchmark::State &state, int index) {
  const bytes &in = corpus()[index].data;
  bytes out(compressBound(in.size()));
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 reads size as the room in out and writes the packed length back, so the full
    // capacity is restored before each call.
    size = out.size();
    compress2(out.data(), &size, in.data(), in.size(), 6);
  }
  report(state, in.size(), size);
}

void BM_zlib6_unpack(benchmark::State &state, int index) {
  const bytes &in = corpus()[index].data;
  bytes packed(compressBound(in.size())), back(in.size());
  uLongf size = packed.size();
  compress2(packed.data(), &size, in.data(), in.size(), 6);
  for (auto _ : state) {
    // n goes in as the room in back and comes out as the unpacked length, hence a fresh one per
    // iteration; size is passed by value and stays the packed length.
    uLongf n = back.size();
    uncompress(back.data(), &n, packed.data(), size);
  }
  if (back != in) state.SkipWithError("round trip differs");
  report(state, in.size(), size);
}

void BM_lz4_pack(benchmark::State &state, int index) {
  const bytes &in = corpus()[index].data;
  bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  int size = 0;
  for (auto _ : state)
    size = LZ4_compress_default(reinterpret_cast<const char *>(in.data()), reinterpret_cast<char *>(out.data()),
                                static_cast<int>(in.size()), static_cast<int>(out.size()));
  report(state, in.size(), static_cast<size_t>(size));
}

void BM_lz4_unpack(benchmark::State &state, int index) {
  const bytes &in = corpus()[index].data;
  bytes packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size())))), back(in.size());
  int size = LZ4_compress_default(reinterpret_cast<const char *>(in.data()), reinterpret_cast<char *>(packed.data()),
                                  static_cast<int>(in.size()), static_cast<int>(packed.size()));
  for (auto _ : state)
    LZ4_decompress_safe(reinterpret_cast<const char *>(packed.data()), reinterpret_cast<char *>(back.data()), size,
                        static_cast<int>(back.size()));
  if (back != in) state.SkipWithError("round trip differs");
  report(state, in.size(), static_cast<size_t>(size));
}

// Side by side per file: the engine's methods, then zlib 6 and lz4.
int registerall() {
  const char *files[] = {"text", "elf", "png", "wave", "zeros", "random"};
  for (int f = 0; f < 6; f++) {
    std::string file = files[f];
    // Names read like pack/text/crunch1, so a benchmark filter can pick a direction, a sample or a
    // compressor. Each file gets 12 engine runs and 4 reference runs, 96 in all.
    for (int m = 1; m <= 6; m++) {
      benchmark::RegisterBenchmark(("pack/" + file + "/crunch" + std::to_string(m)).c_str(), BM_crunch_pack, m, f)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("unpack/" + file + "/crunch" + std::to_string(m)).c_str(), BM_crunch_unpack, m, f)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("pack/" + file + "/zlib6").c_str(), BM_zlib6_pack, f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("unpack/" + file + "/zlib6").c_str(), BM_zlib6_unpack, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("pack/" + file + "/lz4").c_str(), BM_lz4_pack, f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("unpack/" + file + "/lz4").c_str(), BM_lz4_unpack, f)->Unit(benchmark::kMillisecond);
  }
  return 0;
}
// The initialiser exists for its side effect: the benchmarks are registered before main runs them.
const int registered = registerall();

}  // namespace

// After the runs, the packed sizes side by side: each of the engine's methods, zlib 6 and lz4.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("packed size, share of the input:\n");
  for (const sample &f : corpus()) {
    if (f.data.empty()) {
      std::printf("%-7s missing\n", f.name);
      continue;
    }
    // A filter may have left out every engine benchmark, in which case the heap has not been
    // started yet.
    engineheaps();
    const bytes &in = f.data;
    std::printf("%-7s %8zu bytes:", f.name, in.size());
    bytes out(static_cast<size_t>(vk_crunch_getsize(static_cast<int>(in.size()))));
    for (int m = 1; m <= 6; m++) {
      // Reset for each method, as the call leaves the packed length in it; out is reused because
      // its size depends only on the input's length.
      int size = static_cast<int>(in.size());
      vk_crunch_pack(in.data(), out.data(), 0, &size, m);
      std::printf(" crunch%d %5.1f%%", m, 100.0 * size / static_cast<double>(in.size()));
    }
    bytes z(compressBound(in.size()));
    uLongf zsize = z.size();
    compress2(z.data(), &zsize, in.data(), in.size(), 6);
    bytes l(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
    int lsize = LZ4_compress_default(reinterpret_cast<const char *>(in.data()), reinterpret_cast<char *>(l.data()),
                                     static_cast<int>(in.size()), static_cast<int>(l.size()));
    std::printf("  zlib6 %5.1f%%  lz4 %5.1f%%\n", 100.0 * static_cast<double>(zsize) / static_cast<double>(in.size()),
                100.0 * lsize / static_cast<double>(in.size()));
  }
  benchmark::Shutdown();
  return 0;
}
