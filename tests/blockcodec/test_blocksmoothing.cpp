// The smoothing pass of every block decoder against a plain per-component model of its rule, on
// random pictures whose neighbourhood sums are not multiples of eight, in each pixel format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "blockcodec/blocktestb.h"
#include "blockcodec/vk_blocksupport.h"

namespace {

using blocktest::lcg;
using blocktest::picture;

class BlockSmoothing : public blocktestb::suite {};

// Components on the 0..255 scale, alpha first, by format (0 RGB565, 1 ARGB1555, 2 ARGB4444).
void widen(int format, unsigned p, int *c) {
  // The low bits a channel lacks stay zero, so the largest 5-bit value gives 248, not 255. Alpha
  // is only a placeholder here, as model leaves it out for this format.
  if (format == 0) {
    c[0] = 0, c[1] = (p >> 8) & 0xF8, c[2] = (p >> 3) & 0xFC, c[3] = (p << 3) & 0xF8;
  } else if (format == 1) {
    c[0] = p & 0x8000 ? 255 : 0, c[1] = (p >> 7) & 0xF8, c[2] = (p >> 2) & 0xF8, c[3] = (p << 3) & 0xF8;
  } else {
    int a = (p >> 12) & 15;
    // Alpha jumps rather than growing evenly: 8 gives 128, 9 gives 159 and 15 gives 255, while the
    // colours keep a plain 16 per step.
    c[0] = 16 * a + (a >= 9 ? 15 : 0), c[1] = (p >> 4) & 0xF0, c[2] = p & 0xF0, c[3] = (p << 4) & 0xF0;
  }
}

// Works in place, row by row from the left, so the neighbours above and to the left are already
// smoothed when a pixel reads them. Another scan order, or a separate output picture, would give
// other sums.
void model(int format, picture &p, int threshold) {
  const int32_t *dither = vk_crunch_dithertable;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      int centre[4], sum[4] = {0, 0, 0, 0}, n[4];
      widen(format, p.at(x, y), centre);
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int nx = x + dx, ny = y + dy;
          bool inside = nx >= 0 && nx < p.w && ny >= 0 && ny < p.h;
          if (inside)
            widen(format, p.at(nx, ny), n);
          else
            for (int k = 0; k < 4; k++) n[k] = centre[k];
          for (int k = 0; k < 4; k++) {
            // The weights always add up to eight: six from the upper two rows, then either 2 x
            // centre or 1/2 + 1 + 1/2. Each half is cut on its own, so an even alpha of 255 sums
            // to 7 x 255 + 2 x 127 = 2039 and averages 254, but 255 on the last row.
            if (dy == 1 && y == p.h - 1)
              sum[k] += dx == 0 ? 2 * centre[k] : 0;  // the missing last row: twice the centre
            else if (dy == 1 && dx != 0)
              sum[k] += n[k] >> 1;
            else
              sum[k] += n[k];
          }
        }
      int avg[4], diff = 0;
      for (int k = format == 0 ? 1 : 0; k < 4; k++) {
        avg[k] = sum[k] >> 3;
        diff += std::abs(avg[k] - centre[k]);
      }
      // The bound itself counts differently: with threshold 10, a difference of 10 is still
      // smoothed in RGB565 and left alone in the other two formats.
      if (format == 0 ? diff > threshold : diff >= threshold) continue;
      int cell = (y & 3) * 4 + (x & 3), d1, d2;
      if (format == 2) {
        d1 = d2 = vk_crunch_dithertable4444[cell];
      } else {
        d1 = dither[cell];
        // Green has its own matrix only in RGB565, where its step is 4 instead of 8.
        d2 = format == 0 ? dither[16 + cell] : d1;
      }
      int r = std::min(avg[1] + d1, 255), g = std::min(avg[2] + d2, 255), b = std::min(avg[3] + d1, 255);
      // The offset is added before the low bits are cut, so it decides the rounding: a red average
      // of 100 becomes 104 with offset 4, but 96 with offset 3.
      if (format == 0)
        p.at(x, y) = static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
      else if (format == 1)
        p.at(x, y) = static_cast<uint16_t>((avg[0] & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
      else
        p.at(x, y) = static_cast<uint16_t>((avg[0] >> 4) << 12 | (r >> 4) << 8 | (g & 0xF0) | b >> 4);
    }
}

TEST_F(BlockSmoothing, EveryFormatFollowsTheRuleOnRandomPictures) {
  lcg r(9101);
  for (int format = 0; format < 3; format++)
    for (int round = 0; round < 6; round++) {
      SCOPED_TRACE(testing::Message() << "format " << format << " round " << round);
      int w = 1 + r.below(20), h = 1 + r.below(12), threshold = 1 + r.below(round < 3 ? 60 : 255);
      picture got(w, h), want(w, h);
      // Neighbouring pixels close to each other, so that many are replaced.
      for (int i = 0; i < w * h; i++) got.pixels[static_cast<size_t>(i)] = static_cast<uint16_t>(r.next() & 0x9CE7);
      // The copy must be taken before either pass, since both overwrite their picture.
      want = got;
      model(format, want, threshold);
      vk_crunch_smoothpicture(got.pixels.data(), w, h, threshold, format);
      // Stops at the first differing pixel: later ones read it as a neighbour, so their
      // differences may only follow from it.
      for (int i = 0; i < w * h; i++)
        ASSERT_EQ(got.pixels[static_cast<size_t>(i)], want.pixels[static_cast<size_t>(i)])
            << "pixel (" << i % w << ", " << i / w << ") of " << w << " x " << h << ", threshold " << threshold;
    }
}

}  // namespace
