// Sine and cosine table lookups against the C library's sinf and cosf, and the 4x4 matrix
// product against a plain triple loop, on the same inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/vk_math.h"

namespace {

// Feeds one fixed list of 4096 pseudo-random angles to three sine and cosine loops, and two fixed
// matrices to two product loops. Each result goes to DoNotOptimize, without which the compiler
// could drop the work being timed.
std::vector<int> angles() {
  std::vector<int> a(4096);
  uint32_t seed = 99;
  for (int &v : a) {
    seed = seed * 1664525u + 1013904223u;
    // Keeps the top 20 bits, 0 to 1,048,575, so most angles lie beyond one turn of 8192 units. The
    // first is 287,766.
    v = static_cast<int>(seed >> 12);
  }
  return a;
}

void BM_TableSinCosFloat(benchmark::State &state) {
  std::vector<int> a = angles();
  for (auto _ : state) {
    float sum = 0.0f;
    for (int v : a) sum += vk_math_getfsin(v) + vk_math_getfcos(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_TableSinCosFloat);

void BM_TableSinCosFixed(benchmark::State &state) {
  std::vector<int> a = angles();
  for (auto _ : state) {
    int sum = 0;
    for (int v : a) sum += vk_math_getxsin(v) + vk_math_getxcos(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_TableSinCosFixed);

void BM_LibSinfCosf(benchmark::State &state) {
  std::vector<int> a = angles();
  const float unit = 6.2831855f / 8192.0f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int v : a) {
      // The reduction to one turn is part of the timed work: 287,766 & 8191 is 1046, or about
      // 0.802 radians.
      float r = static_cast<float>(v & 8191) * unit;
      sum += sinf(r) + cosf(r);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_LibSinfCosf);

// Gives quarters from -1.0 to 1.5, which floats hold exactly: with seed 1, element 1 is 8 % 11 =
// 8, so 1.0.
void fill(vk_tmatrix4 &m, int seed) {
  for (int i = 0; i < 16; i++) m.m[i] = static_cast<float>((i * 7 + seed) % 11) * 0.25f - 1.0f;
}

void BM_Matrix4Mul(benchmark::State &state) {
  vk_tmatrix4 a, b, out;
  fill(a, 1);
  fill(b, 5);
  for (auto _ : state) {
    vk_math_matrix4mul(&a, &b, &out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Matrix4Mul);

void BM_PlainLoopMul4(benchmark::State &state) {
  vk_tmatrix4 a, b, out;
  fill(a, 1);
  fill(b, 5);
  for (auto _ : state) {
    for (int r = 0; r < 4; r++) {
      for (int c = 0; c < 4; c++) {
        float s = 0.0f;
        // Row r of b times column c of a, so swapping the operands changes the product: out.m[6]
        // takes b.m[4] to b.m[7] with a.m[2], a.m[6], a.m[10] and a.m[14].
        for (int k = 0; k < 4; k++) s += b.m[r * 4 + k] * a.m[k * 4 + c];
        out.m[r * 4 + c] = s;
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainLoopMul4);

}  // namespace
