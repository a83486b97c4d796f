// A packaged application's check before its launch window, on a 64 MiB archive made by mkarchive
// (signed): the mount and the 256-bit checksum and signature read through the mounted handle,
// beside sha256sum of the same file. One run each, repeated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_crypt.h"
#include "file/vk_filevirtual.h"

namespace {

const std::string kdir = "/tmp/bench_mvk", karchive = kdir + "/app.mvk";

// The archive, made once: a 64 MiB member of pseudo-random bytes and a small one.
bool makearchive() {
  static int made = -1;
  if (made >= 0) return made == 1;
  const std::string folder = kdir + "/app";
  made = system(("mkdir -p " + folder).c_str()) == 0 ? 1 : 0;
  std::vector<uint32_t> block(1 << 20);
  uint32_t x = 12345;
  std::ofstream data(folder + "/data.bin", std::ios::binary);
  for (int k = 0; k < 16 && made; k++) {
    for (uint32_t &w : block) w = x = x * 1664525u + 1013904223u;
    data.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 4));
  }
  data.close();
  std::ofstream(folder + "/readme.txt") << "A packaged application of the benchmark.\n";
  made = made && system((std::string(VK_BENCH_MKARCHIVE) + " " + folder + " " + karchive + " >/dev/null").c_str()) == 0;
  return made == 1;
}

void BM_mvk_mountandcheck(benchmark::State &state) {
  if (!makearchive()) {
    state.SkipWithError("mkarchive failed");
    return;
  }
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 16 << 20, nullptr);
  vk_filevirtual_install();
  int signedcount = 0;
  for (auto _ : state) {
    vk_tfilevirtual *a = vk_filevirtual_insert(karchive.c_str(), 0, "", 0);
    int crc[8], sign[8];
    bool ok = a != nullptr && vk_filevirtual_readmountedsign256(a, crc, sign);
    for (int i = 0; ok && i < 8; i++) ok = vk_crypt_decodesignword(sign[i], i) == crc[i];
    signedcount += ok;
    vk_filevirtual_delete(a);
  }
  if (signedcount == 0) state.SkipWithError("the archive was not found signed");
  vk_filevirtual_uninstall();
  vk_driver_stop(table);
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}

void BM_mvk_sha256sum(benchmark::State &state) {
  if (!makearchive()) {
    state.SkipWithError("mkarchive failed");
    return;
  }
  for (auto _ : state)
    if (system(("sha256sum " + karchive + " >/dev/null").c_str()) != 0) state.SkipWithError("sha256sum failed");
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}

// sha256sum runs in a child process: both are timed on the wall clock.
BENCHMARK(BM_mvk_mountandcheck)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_mvk_sha256sum)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double r = reporter.ratio("BM_mvk_mountandcheck/iterations:1/real_time", "BM_mvk_sha256sum/iterations:1/real_time");
  if (r > 0) std::printf("archive check / sha256sum (time ratio) = %.2f\n", r);
  benchmark::Shutdown();
  system(("rm -rf " + kdir).c_str());
  return 0;
}
