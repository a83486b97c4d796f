// Reading a 64 MiB file through file handles (with the 8,192-byte read cache) against stdio's
// fread, with the same call sizes: 1 byte, 64 bytes and 64 KiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/vk_driver.h"
#include "file/vk_file.h"

namespace {

// The count fits an int (67,108,864) and divides evenly by the 1 MiB block and by each registered
// call size, so the read loops end exactly at the end of the file: 1,024 calls at 65,536 bytes.
const int kfilesize = 64 * 1048576;

// The file, made once per run in the temporary folder and removed at exit.
const std::string &testfile() {
  // An empty name means the file is not made yet; later calls skip the block and return the same
  // string.
  static std::string name;
  if (name.empty()) {
    const char *tmp = getenv("TMPDIR");
    name = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vkbench_file_" + std::to_string(getpid()) + ".bin";
    FILE *f = fopen(name.c_str(), "wb");
    std::vector<uint8_t> block(1048576);
    uint32_t s = 1;
    for (int i = 0; i < kfilesize / static_cast<int>(block.size()); i++) {
      // The unsigned state wraps modulo 2^32 and runs on from block to block. The top byte is
      // taken because the low bits of such a generator repeat after short periods.
      for (uint8_t &b : block) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
      fwrite(block.data(), 1, block.size(), f);
    }
    fclose(f);
    // This calls testfile() again, which by then only returns the name. The string was constructed
    // before this registration, so it is destroyed after the handler has run.
    atexit([] { remove(testfile().c_str()); });
  }
  return name;
}

void BM_vk_file_read(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  // Fetched before the timed loop, so making the file is not measured.
  const std::string &name = testfile();
  vk_texternplugin *table = vk_driver_start("", 4194304, nullptr);
  vk_file_setcachesize(8192);
  std::vector<uint8_t> buffer(static_cast<size_t>(n));
  uint32_t sum = 0;
  for (auto _ : state) {
    int h = -1;
    vk_file_open(name.c_str(), &h, 1);
    for (int done = 0; done < kfilesize; done += n) vk_file_read(h, buffer.data(), n);
    sum += buffer[0];
    vk_file_close(h);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kfilesize));
  vk_driver_stop(table);
}

void BM_fread(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string &name = testfile();
  std::vector<uint8_t> buffer(n);
  uint32_t sum = 0;
  for (auto _ : state) {
    FILE *f = fopen(name.c_str(), "rb");
    for (size_t done = 0; done < static_cast<size_t>(kfilesize); done += n) fread(buffer.data(), 1, n, f);
    sum += buffer[0];
    fclose(f);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kfilesize));
}

}  // namespace

BENCHMARK(BM_vk_file_read)->Arg(1)->Arg(64)->Arg(65536)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_fread)->Arg(1)->Arg(64)->Arg(65536)->Unit(benchmark::kMillisecond)->MinTime(0.5);
