// Text documents on 1 MB of text (17,383 random lines): loading a text file and making a buffer
// beside std::string line splitting and joining, inserting and deleting lines at random places
// beside a memmove of the cells behind (and a vector of strings, reported), the CRC beside
// zlib's CRC-32 of every line.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "ui/vk_winboxtexteditor.h"

namespace {

enum { nbline = 17383, nbedit = 64 };

// The text and its file, shared by the benchmarks. The fixed seed gives the same text on each run,
// and the process id in the file name keeps two runs at once from overwriting each other's file.
struct fixture {
  std::string text;
  std::string file;
  fixture() {
    vk_sys_setdebugmode(0);
    vk_driver_start("", 256 << 20, nullptr);
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int l = 0; l < nbline; l++) {
      int length = static_cast<int>(next() >> 20) % 120;
      // Characters run from space to '~' (32 + 94 = 126), never a line feed, so the text has
      // exactly nbline lines.
      for (int k = 0; k < length; k++) text += static_cast<char>(' ' + (next() >> 24) % 95);
      text += '\n';
    }
    file = "/tmp/bench_textdocument" + std::to_string(getpid()) + ".txt";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // benchmark opens it.
    std::ofstream(file, std::ios::binary) << text;
  }
  ~fixture() { std::remove(file.c_str()); }
};

fixture &data() {
  // Built on the first call, which the benchmarks make ahead of their timed loops, and destroyed
  // at normal exit, when the file is removed.
  static fixture f;
  return f;
}

// Random line positions, the same for every contender.
std::vector<int> positions() {
  std::vector<int> p;
  uint32_t seed = 11;
  // The shift leaves 24 bits, so the cast cannot go negative. A position may come twice; each is
  // below nbline, so it stays valid while the text holds at least nbline lines.
  for (int k = 0; k < nbedit; k++) p.push_back(static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 8) % nbline);
  return p;
}

void BM_engine_loadtxt(benchmark::State &state) {
  fixture &f = data();
  for (auto _ : state) {
    vk_twbtexteditor *d = vk_winbox_texteditorloadtxt(f.file.c_str());
    benchmark::DoNotOptimize(d);
    vk_winbox_texteditorfree(d);
  }
}

void BM_string_split(benchmark::State &state) {
  fixture &f = data();
  for (auto _ : state) {
    std::ifstream in(f.file, std::ios::binary);
    std::vector<std::string> lines;
    // l can be moved from because getline clears it before reading on. The final line feed yields
    // no extra empty line.
    for (std::string l; std::getline(in, l);) lines.push_back(std::move(l));
    benchmark::DoNotOptimize(lines.data());
  }
}

void BM_engine_converttobuffer(benchmark::State &state) {
  fixture &f = data();
  vk_twbtexteditor *d = vk_winbox_texteditorcreatefrombuffer(f.text.data(), static_cast<int>(f.text.size()));
  for (auto _ : state) {
    void *buffer = nullptr;
    int size = 0;
    vk_winbox_texteditorconverttobuffer(d, &buffer, &size);
    benchmark::DoNotOptimize(buffer);
    // The caller has to release the buffer, and doing so is timed; BM_string_join likewise frees
    // its string on each pass.
    vk_mem_dealloc(buffer, VK_HERE);
  }
  vk_winbox_texteditorfree(d);
}

void BM_string_join(benchmark::State &state) {
  std::vector<std::string> lines;
  std::istringstream in(data().text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (auto _ : state) {
    std::string out;
    for (const std::string &l : lines) out.append(l).push_back('\n');
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_engine_insertdelete(benchmark::State &state) {
  fixture &f = data();
  vk_twbtexteditor *d = vk_winbox_texteditorcreatefrombuffer(f.text.data(), static_cast<int>(f.text.size()));
  std::vector<int> at = positions();
  for (auto _ : state) {
    for (int p : at) vk_winbox_texteditorinsertline(d, "a new line", -1, -1, p);
    for (int p : at) vk_winbox_texteditordeleteline(d, p);
  }
  vk_winbox_texteditorfree(d);
  state.SetItemsProcessed(state.iterations() * 2 * nbedit);
}

// The same cells in a plain array: the tail moved by memmove (room kept at the end).
void BM_cells_memmove(benchmark::State &state) {
  // One 512-byte cell and one pair of 32-bit values per line, with room for the nbedit insertions,
  // so nothing is reallocated while timing.
  std::vector<char> cells(static_cast<size_t>(nbline + nbedit + 1) * 512);
  std::vector<int32_t> records(static_cast<size_t>(nbline + nbedit + 1) * 2);
  std::vector<int> at = positions();
  for (auto _ : state) {
    int n = nbline;
    for (int p : at) {
      // The n - p lines from p on move down by one; the ranges can overlap, hence memmove. With n
      // = 17383, p = 0 moves 8,900,096 bytes and p = 17382 a single cell of 512.
      memmove(&cells[(p + 1) * 512ull], &cells[p * 512ull], (n - p) * 512ull);
      memmove(&records[(p + 1) * 2ull], &records[p * 2ull], (n - p) * 8ull);
      memset(&cells[p * 512ull], 0, 512);
      strcpy(&cells[p * 512ull], "a new line");
      n++;
    }
    for (int p : at) {
      memmove(&cells[p * 512ull], &cells[(p + 1) * 512ull], (n - p - 1) * 512ull);
      memmove(&records[p * 2ull], &records[(p + 1) * 2ull], (n - p - 1) * 8ull);
      n--;
    }
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * nbedit);
}

void BM_strings_insertdelete(benchmark::State &state) {
  std::vector<std::string> lines;
  std::istringstream in(data().text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<int> at = positions();
  for (auto _ : state) {
    for (int p : at) lines.insert(lines.begin() + p, "a new line");
    // The count comes back to nbline, but the text may not: after inserting at 10 and then at 5,
    // the first new line sits at 11, so deleting at 10 takes an old line and the first new one
    // stays.
    for (int p : at) lines.erase(lines.begin() + p);
  }
  state.SetItemsProcessed(state.iterations() * 2 * nbedit);
}

void BM_engine_getcrc(benchmark::State &state) {
  fixture &f = data();
  vk_twbtexteditor *d = vk_winbox_texteditorcreatefrombuffer(f.text.data(), static_cast<int>(f.text.size()));
  for (auto _ : state) benchmark::DoNotOptimize(vk_winbox_texteditorgetcrc(d));
  vk_winbox_texteditorfree(d);
}

void BM_zlib_crc(benchmark::State &state) {
  std::vector<std::string> lines;
  std::istringstream in(data().text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (auto _ : state) {
    uint32_t crc = 0;
    // zlib inverts the register on entry and on return, so starting from 0xFFFFFFFF and inverting
    // the result gives a CRC from a zero register with no final inversion. An empty line gives 0
    // and leaves the XOR unchanged.
    for (const std::string &l : lines)
      crc ^= ~static_cast<uint32_t>(crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef *>(l.data()), static_cast<uInt>(l.size())));
    benchmark::DoNotOptimize(crc);
  }
}

BENCHMARK(BM_engine_loadtxt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_string_split)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_converttobuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_string_join)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_insertdelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cells_memmove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_strings_insertdelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_engine_getcrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zlib_crc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The ratios are looked up by the registered function names, so renaming a benchmark means
  // changing its string below. The reporter is handed to the run, and ratio() has to come after
  // it. A value below 1 means the engine took less time.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("1 MB of text, %d lines, time engine / reference: loadtxt / split %.2f, converttobuffer / join %.2f, "
              "insert and delete / memmove of the cells %.2f (/ vector of strings %.2f), getcrc / zlib crc32 %.2f\n",
              nbline, reporter.ratio("BM_engine_loadtxt", "BM_string_split"),
              reporter.ratio("BM_engine_converttobuffer", "BM_string_join"),
              reporter.ratio("BM_engine_insertdelete", "BM_cells_memmove"),
              reporter.ratio("BM_engine_insertdelete", "BM_strings_insertdelete"),
              reporter.ratio("BM_engine_getcrc", "BM_zlib_crc"));
  benchmark::Shutdown();
  return 0;
}
