// The file selector's listing of a directory of 10,200 entries (10,000 files, 200 directories),
// in console mode (argument 0: the dialog lists, draws its progress frames and ends; 1: the lines
// alone), beside a listing made
// with std::filesystem that reads each file's size, sorts with letters folded and formats the
// same lines. One run each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

namespace fs = std::filesystem;

namespace {

// The static's initializer builds the tree on the first call; later calls return the stored path,
// even after main has removed the folder.
const fs::path &folder() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("bench_fileselect_" + std::to_string(getpid()));
    fs::create_directories(p);
    // 7919 shares no factor with 1000, so the 200 numbers differ and come out of order: Dir0,
    // Dir919, Dir838.
    for (int i = 0; i < 200; i++) fs::create_directories(p / ("Dir" + std::to_string(i * 7919 % 1000)));
    for (int i = 0; i < 10000; i++) {
      // 104729 and 100000 share no factor either, so no two files collide. Every third name has a
      // capital F: i = 1 gives file4729.pim, i = 3 gives File14187.pim.
      const std::string name = (i % 3 ? "file" : "File") + std::to_string(i * 104729 % 100000) + ".pim";
      std::ofstream(p / name) << std::string(size_t(i % 5) * 700, 'x');
    }
    return p;
  }();
  return path;
}

// Compares with ASCII capitals folded, then puts the shorter name first, then falls back to the
// raw bytes, so names differing only in case still have a fixed order. File14187.pim comes before
// file4729.pim because '1' is below '4'.
bool folded(const std::string &a, const std::string &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Fills the name to 51 columns, or adds a single space when it is already that long.
std::string pad(const std::string &name) { return name + std::string(name.size() < 51 ? 51 - name.size() : 1, ' '); }

void BM_FilesystemListing(benchmark::State &state) {
  const fs::path &p = folder();
  for (auto _ : state) {
    std::vector<std::string> dirs, files, lines;
    for (const fs::directory_entry &e : fs::directory_iterator(p)) (e.is_directory() ? dirs : files).push_back(e.path().filename().string());
    std::sort(dirs.begin(), dirs.end(), folded);
    std::sort(files.begin(), files.end(), folded);
    for (const std::string &d : dirs) lines.push_back(pad(d) + "Directory");
    // The division truncates: the sizes 0, 700, 1400, 2100 and 2800 show as 0, 0, 1, 2 and 2 Ko.
    for (const std::string &f : files) lines.push_back(pad(f) + std::to_string(fs::file_size(p / f) / 1024) + " Ko");
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_FilesystemListing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FileSelectorListing(benchmark::State &state) {
  const fs::path &p = folder();
  vk_texternplugin *table = vk_driver_start("", 64 << 20, nullptr);
  vk_sys_setdebugmode(0);
  vk_bitmap_install();
  vk_mouse_install();
  vk_winbox_install();
  vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
  vk_screen_setmode(640, 480, 16, -1, "console");
  char saved[512];
  vk_file_getcurrentdirectory(saved);
  // Neither selector call below is given the folder's path, so it is made the current directory
  // here and the saved one is put back after the loop.
  vk_file_setcurrentdirectory(p.c_str());
  for (auto _ : state) {
    if (state.range(0)) {
      vk_winbox_filelines("pim", nullptr, nullptr);
    } else {
      char name[512] = "";
      vk_winbox_fileselect("", "pim", name, -1, -1);
    }
  }
  vk_file_setcurrentdirectory(saved);
  vk_winbox_uninstall();
  vk_mouse_uninstall();
  vk_driver_stop(table);
}
BENCHMARK(BM_FileSelectorListing)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the folder before any benchmark runs, so its creation is in no timing.
  folder();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These strings must match the registered names: /0 and /1 come from Arg, /iterations:1 from
  // Iterations(1). A change to either registration has to be repeated here.
  for (const char *run : {"BM_FileSelectorListing/0/iterations:1", "BM_FileSelectorListing/1/iterations:1"}) {
    const double ratio = reporter.ratio(run, "BM_FilesystemListing/iterations:1");
    if (ratio > 0) std::printf("%s / std::filesystem listing time ratio: %.2f\n", run, ratio);
  }
  fs::remove_all(folder());
  benchmark::Shutdown();
  return 0;
}
