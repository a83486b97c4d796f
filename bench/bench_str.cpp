// Fixed-string copy, case-folding comparison and the integer parser against the C library's
// strncpy, strcasecmp and strtol, on the same inputs.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_str.h"

namespace {

// Names of engine objects: mostly short, a few long and some past the 511-character cut.
std::vector<std::string> names() {
  std::vector<std::string> v;
  uint32_t seed = 11;
  for (int i = 0; i < 256; i++) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps, so the lowest eight are dropped.
    // The seed is fixed, so each call of names() returns the same list.
    uint32_t r = seed >> 8;
    // A multiple of 16 gives a long name of 400 to 696 characters, any other value 6 to 45. For
    // example r = 112 gives 400 + 112 = 512, just over the cut, and r = 50 gives 6 + 10 = 16.
    int len = (r % 16 == 0) ? 400 + static_cast<int>(r % 300) : 6 + static_cast<int>(r % 40);
    std::string s;
    for (int k = 0; k < len; k++)
      s.push_back(static_cast<char>("abcdefghijklmnopqrstuvwxyz_0123456789/."[(r + k * 7) % 38]));
    v.push_back(s);
  }
  return v;
}

// Pairs that compare equal but for case, or differ near their end.
std::vector<std::pair<std::string, std::string>> pairs() {
  std::vector<std::pair<std::string, std::string>> v;
  int k = 0;
  for (const std::string &a : names()) {
    std::string b = a;
    // k advances only on lower-case letters and runs on from name to name, so every third
    // lower-case letter of the whole list is raised.
    for (char &c : b)
      if (c >= 'a' && c <= 'z' && (k++ % 3 == 0)) c = static_cast<char>(c - 32);
    // An odd running count spoils the last character. On a name longer than 511 the cut below
    // drops the '#' again, so that pair still matches but for case.
    if (k % 2) b.back() = '#';
    v.emplace_back(a.substr(0, 511), b.substr(0, 511));
  }
  return v;
}

std::vector<std::string> numbers() {
  std::vector<std::string> v;
  uint32_t seed = 5;
  for (int i = 0; i < 256; i++) {
    seed = seed * 1664525u + 1013904223u;
    // The shift of 0 to 23 bits keeps the sign and varies the number of digits. The first seed is
    // 1022226848, with remainder 8 by 24, so n is 3993073, written as 0x3cedf1.
    int n = static_cast<int>(seed) >> (seed % 24);
    char text[32];
    if (i % 4 == 0)
      std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(n) & 0x7fffffff);
    else
      std::snprintf(text, sizeof(text), "%d", n);
    v.push_back(text);
  }
  return v;
}

void BM_vk_str_copy(benchmark::State &state) {
  std::vector<std::string> in = names();
  vk_tstring dst;
  for (auto _ : state)
    for (const std::string &s : in) {
      benchmark::DoNotOptimize(vk_str_copy(dst, s.c_str()));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_strncpy(benchmark::State &state) {
  std::vector<std::string> in = names();
  vk_tstring dst;
  for (auto _ : state)
    for (const std::string &s : in) {
      // strncpy writes no terminator when the name fills all vk_stringmax bytes, hence the zero
      // stored after it. For a shorter name it pads the rest with zeros, and that work is part of
      // the time measured.
      std::strncpy(dst, s.c_str(), vk_stringmax);
      dst[vk_stringmax] = 0;
      benchmark::DoNotOptimize(dst);
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_vk_str_cmpcase(benchmark::State &state) {
  auto in = pairs();
  for (auto _ : state)
    for (const auto &p : in) benchmark::DoNotOptimize(vk_str_cmpcase(p.first.c_str(), p.second.c_str()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_strcasecmp(benchmark::State &state) {
  auto in = pairs();
  for (auto _ : state)
    for (const auto &p : in) benchmark::DoNotOptimize(strcasecmp(p.first.c_str(), p.second.c_str()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_vk_str_dectoint(benchmark::State &state) {
  std::vector<std::string> in = numbers();
  for (auto _ : state)
    for (const std::string &s : in) benchmark::DoNotOptimize(vk_str_dectoint(s.c_str()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_strtol(benchmark::State &state) {
  std::vector<std::string> in = numbers();
  // Base 0 makes strtol read the 0x prefix as hexadecimal, so both forms from numbers() are parsed
  // in full.
  for (auto _ : state)
    for (const std::string &s : in) benchmark::DoNotOptimize(std::strtol(s.c_str(), nullptr, 0));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

}  // namespace

BENCHMARK(BM_vk_str_copy)->Repetitions(5);
BENCHMARK(BM_strncpy)->Repetitions(5);
BENCHMARK(BM_vk_str_cmpcase)->Repetitions(5);
BENCHMARK(BM_strcasecmp)->Repetitions(5);
BENCHMARK(BM_vk_str_dectoint)->Repetitions(5);
BENCHMARK(BM_strtol)->Repetitions(5);

int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(argc, argv,
                                 {{"vk_str_copy / strncpy time ratio", "BM_vk_str_copy", "BM_strncpy"},
                                  {"vk_str_cmpcase / strcasecmp time ratio", "BM_vk_str_cmpcase", "BM_strcasecmp"},
                                  {"vk_str_dectoint / strtol time ratio", "BM_vk_str_dectoint", "BM_strtol"}});
}
