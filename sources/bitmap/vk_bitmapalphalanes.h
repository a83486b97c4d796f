// The alpha blit of 32-bit pixels onto 16-bit ones, written once over a vector of 16-bit lanes.
// Each unit that uses it gives a lane type for its own instruction set; the type is local to that
// unit, so every use is compiled there and for that set alone.
#pragma once

#include <cstdint>

// A lane type L gives: vector, the register type; lanes, the pixels a round takes; set(k), k in
// every lane; pixels(s, p0, p1), the next lanes source pixels in two registers, each 128-bit half
// holding four neighbours of the destination's order; load(d) and store(d, v), lanes destination
// words; and the 16-bit operations below, named as their instructions.
//
// Per channel the result is d + (((s - d) * w) >> 8) with w = (a * fa) >> 8 (plus 1 from 193).
// That is the top byte of the sum s * w + d * (256 - w), which stays below 65281, so every
// product and the sum are exact in 16-bit lanes and the 5-6-5 fields are cut straight from the
// sums: red is the sum's top five bits, green bits 10 to 15 moved down by 5, blue the top five
// moved down by 11. A weight of 0 gives d * 256 and writes the pixel back unchanged. Returns the
// pixels done (a multiple of lanes); the caller does the rest.
template <class L>
inline __attribute__((always_inline)) int vk_bitmap_alpha32over16lanes(uint16_t *d, const uint8_t *s, int w, int fa) {
  using vector = typename L::vector;
  const vector low8 = L::set(0xFF), factor = L::set(static_cast<short>(fa << 8));
  const vector step = L::set(192), full = L::set(256);
  const vector mask5 = L::set(0x1F), mask6 = L::set(0xFC);
  const vector red = L::set(static_cast<short>(0xF800)), green = L::set(0x07E0);
  int x = 0;
  for (; x + L::lanes <= w; x += L::lanes) {
    vector p0, p1;
    L::pixels(s + x * 4, p0, p1);
    // The words alpha-red and green-blue of the pixels gathered in two registers (three rounds of
    // word interleaving), then split into their bytes.
    const vector t0 = L::unpacklo(p0, p1), t1 = L::unpackhi(p0, p1);
    const vector u0 = L::unpacklo(t0, t1), u1 = L::unpackhi(t0, t1);
    const vector ar = L::unpacklo(u0, u1), gb = L::unpackhi(u0, u1);
    const vector a = L::band(ar, low8), sr = L::srli(ar, 8);
    const vector sg = L::band(gb, low8), sb = L::srli(gb, 8);
    // (a * fa) >> 8 as the high half of a times fa << 8, then one more from 193.
    vector weight = L::mulhi(a, factor);
    weight = L::sub(weight, L::cmpgt(weight, step));
    // The destination's weight 256 - w, times 8 for the five-bit fields taken unshifted.
    const vector rest = L::sub(full, weight), rest8 = L::slli(rest, 3);
    const vector q = L::load(d + x);
    const vector r = L::add(L::mullo(sr, weight), L::mullo(L::srli(q, 11), rest8));
    const vector g = L::add(L::mullo(sg, weight), L::mullo(L::band(L::srli(q, 3), mask6), rest));
    const vector b = L::add(L::mullo(sb, weight), L::mullo(L::band(q, mask5), rest8));
    const vector out = L::bor(L::bor(L::band(r, red), L::band(L::srli(g, 5), green)), L::srli(b, 11));
    L::store(d + x, out);
  }
  return x;
}

// The same sixteen pixels at a time in 256-bit lanes (vk_bitmapdrawwide.cpp), for processors
// that have them: only to be called when the processor runs AVX2.
int vk_bitmap_alpha32over16wide(uint16_t *d, const uint8_t *s, int w, int fa);
