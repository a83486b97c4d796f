// Two RGB565 frames of one size compared channel by channel, for the hardware display kinds whose
// rasterizer is not the software renderer: how many pixels differ by more than a bound and by how
// much on average, with the first such pixel described; and how many differ by more than the bound
// from the expected pixel and from each of its eight neighbours (a rasterizer whose edges, or whose
// seams between texels, fall a pixel beside the other's passes this; a wrong colour over an area
// does not).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct vk_testframediff {
  int pixels = 0;       // pixels compared
  int over = 0;         // pixels whose largest channel difference is above the bound
  int overnear = 0;     // pixels above the bound beside each of the expected pixel's neighbours too
  int largest = 0;      // the largest channel difference of any pixel
  double mean = 0;      // the mean of each pixel's largest channel difference
  std::string first;    // the first pixel above the bound: "(x, y): got 0x...., expected 0x...."

  // Pixels above the bound, in thousandths of the frame.
  int overpermille() const { return pixels ? static_cast<int>(1000.0 * over / pixels + 0.5) : 0; }
  std::string describe() const {
    char text[192];
    snprintf(text, sizeof text, "%d of %d pixels above the bound (%d per mille), %d beside every neighbour too, largest %d, mean %.2f",
             over, pixels, overpermille(), overnear, largest, mean);
    return text + (first.empty() ? std::string() : ", first " + first);
  }
};

// Channel differences are counted on the 8-bit scale (a step of a 5-bit channel is 8, of the
// 6-bit green 4); frames of different sizes compare as wholly different.
inline vk_testframediff vk_test_comparframes(const std::vector<uint16_t> &got, const std::vector<uint16_t> &expected,
                                             int sizex, int bound) {
  vk_testframediff d;
  d.pixels = static_cast<int>(expected.size());
  if (got.size() != expected.size()) {
    d.over = d.pixels;
    d.largest = 255;
    d.first = "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    return d;
  }
  auto difference = [](int a, int b) {
    const int red = std::abs((a >> 11) - (b >> 11)) * 8, green = std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) * 4,
              blue = std::abs((a & 31) - (b & 31)) * 8;
    const int worst = red > green ? red : green;
    return blue > worst ? blue : worst;
  };
  const int sizey = sizex > 0 ? static_cast<int>(expected.size()) / sizex : 0;
  double sum = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    const int a = got[i], b = expected[i];
    const int worst = difference(a, b);
    sum += worst;
    if (worst > bound) {
      const int x = static_cast<int>(i % sizex), y = static_cast<int>(i / sizex);
      int nearest = worst;
      for (int ny = y - 1; ny <= y + 1; ny++)
        for (int nx = x - 1; nx <= x + 1; nx++)
          if (nx >= 0 && ny >= 0 && nx < sizex && ny < sizey) {
            const int n = difference(a, expected[static_cast<size_t>(ny) * sizex + nx]);
            if (n < nearest) nearest = n;
          }
      d.overnear += nearest > bound;
    }
    if (worst > d.largest) d.largest = worst;
    if (worst > bound && d.over++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): got 0x%04x, expected 0x%04x", static_cast<int>(i % sizex),
               static_cast<int>(i / sizex), a, b);
      d.first = text;
    }
  }
  d.mean = d.pixels ? sum / d.pixels : 0;
  return d;
}
