// A test-only encoder of DCT-macroblock pictures (crunch state 17, RGB565 without alpha): every
// 16x16 macroblock becomes four luminance blocks and one block of each colour difference at half
// resolution, each a count and that many signed coefficients in zig-zag order, then the smoothing
// threshold byte; the whole is stored as the packed form (its length, then packed with the
// multiple method). Colours are turned into studio-range luminance and colour differences (the
// inverse of the decoder's conversion); the coefficients are those of the orthonormal 8x8 DCT
// divided by the decoder's quantization steps (eighths of its dequantization table) and by the
// scale factors its inverse transform applies.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/vk_bitmapcodec.h"
#include "mtrdtool.h"

namespace dctencoder {

// The coefficient bytes of one 8x8 block of samples (rows of 8, 0..255) without trailing zeros,
// after their count.
inline void block(const double *samples, std::vector<uint8_t> &out) {
  static double basis[8][8];
  static double aan[8];
  static bool ready = false;
  const double pi = 3.14159265358979323846;
  if (!ready) {
    for (int u = 0; u < 8; u++) {
      aan[u] = u == 0 ? 1.0 : std::cos(u * pi / 16) * std::sqrt(2.0);
      for (int x = 0; x < 8; x++) basis[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * pi / 16) / 2;
    }
    ready = true;
  }
  int8_t q[64];
  int count = 0;
  for (int i = 0; i < 64; i++) {
    int at = vk_bitmap_dctorder[i], u = at & 7, v = at >> 3;
    double f = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) f += samples[8 * y + x] * basis[u][x] * basis[v][y];
    double step = vk_bitmap_dctdequant[at] / 8.0;
    long c = std::lround(f * aan[u] * aan[v] / step);
    q[i] = static_cast<int8_t>(c < -128 ? -128 : c > 127 ? 127 : c);
    if (q[i] != 0) count = i + 1;
  }
  out.push_back(static_cast<uint8_t>(count));
  for (int i = 0; i < count; i++) out.push_back(static_cast<uint8_t>(q[i]));
}

// The stored picture of a frame of RGB24 pixels (width and height multiples of 16).
inline std::vector<uint8_t> encode(const uint8_t *rgb, int width, int height) {
  std::vector<uint8_t> stream;
  std::vector<double> luma(static_cast<size_t>(width) * height), cb(luma.size()), cr(luma.size());
  for (size_t i = 0; i < luma.size(); i++) {
    double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    luma[i] = 16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256;
    cb[i] = 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256;
    cr[i] = 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256;
  }
  double samples[64];
  for (int y0 = 0; y0 + 16 <= height; y0 += 16)
    for (int x0 = 0; x0 + 16 <= width; x0 += 16) {
      for (int q = 0; q < 4; q++) {
        int bx = x0 + 8 * (q & 1), by = y0 + 8 * (q >> 1);
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) samples[8 * y + x] = luma[static_cast<size_t>(by + y) * width + bx + x];
        block(samples, stream);
      }
      for (const std::vector<double> *plane : {&cb, &cr}) {
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) {
            size_t at = static_cast<size_t>(y0 + 2 * y) * width + x0 + 2 * x;
            samples[8 * y + x] = ((*plane)[at] + (*plane)[at + 1] + (*plane)[at + width] + (*plane)[at + width + 1]) / 4;
          }
        block(samples, stream);
      }
    }
  stream.push_back(0);  // no smoothing
  return mtrdtool::blockpicture(stream, 17);
}

}  // namespace dctencoder
