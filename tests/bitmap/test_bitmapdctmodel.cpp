// The inverse DCT bit for bit against a literal single-precision model of its steps (dequantise,
// column passes, row passes scaled by 1/64, truncate and clamp), on random blocks of every density
// and range, scripts' out-of-range values included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "bitmap/test_bitmapcodec.h"
#include "bitmap/vk_bitmapdctblock.h"

namespace {

using BitmapDctModel = BitmapCodecSuite;

void pass(float *v, int step, float scale) {
  const float k1 = 1.414213562f, k2 = 1.847759065f, k3 = -2.613125930f, k4 = 1.082392200f;
  float in[8];
  for (int k = 0; k < 8; k++) in[k] = v[k * step];
  float tmp10 = in[0] + in[4], tmp11 = in[0] - in[4], tmp13 = in[2] + in[6];
  float tmp12 = (in[2] - in[6]) * k1 - tmp13;
  float tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
  float z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
  float tmp7 = z11 + z13, t11 = (z11 - z13) * k1, z5 = (z10 + z12) * k2;
  float t10 = k4 * z12 - z5, t12 = k3 * z10 + z5;
  float tmp6 = t12 - tmp7, tmp5 = t11 - tmp6, tmp4 = t10 + tmp5;
  const float out[8] = {tmp0 + tmp7, tmp1 + tmp6, tmp2 + tmp5, tmp3 - tmp4,
                        tmp3 + tmp4, tmp2 - tmp5, tmp1 - tmp6, tmp0 - tmp7};
  for (int k = 0; k < 8; k++) v[k * step] = out[k] * scale;
}

void model(int32_t *buffer) {
  float w[64];
  for (int i = 0; i < 64; i++)
    w[vk_bitmap_dctorder[i]] = static_cast<float>(buffer[i]) * vk_bitmap_dctdequant[vk_bitmap_dctorder[i]];
  for (int c = 0; c < 8; c++) pass(w + c, 8, 1.0f);
  for (int r = 0; r < 8; r++) pass(w + 8 * r, 1, 0.015625f);
  for (int i = 0; i < 64; i++) buffer[i] = w[i] <= 0.0f ? 0 : w[i] >= 255.0f ? 255 : static_cast<int>(w[i]);
}

TEST_F(BitmapDctModel, InverseDctEqualsTheStepsBitForBit) {
  std::mt19937 random(37108);
  int32_t *buffer = vk_bitmap_getdctbuffer();
  for (int round = 0; round < 20000; round++) {
    int n = static_cast<int>(random() % 65), range = round % 4;
    int32_t want[64];
    for (int i = 0; i < 64; i++) {
      int32_t v = 0;
      if (i < n && random() % 4 != 0) {
        uint32_t x = static_cast<uint32_t>(random());
        v = range == 0   ? static_cast<int8_t>(x)
            : range == 1 ? static_cast<int32_t>(x % 9) - 4
            : range == 2 ? static_cast<int32_t>(x % 4001) - 2000
                         : static_cast<int32_t>(x);
      }
      buffer[i] = want[i] = v;
    }
    model(want);
    vk_bitmap_blockconvertfromdct();
    for (int i = 0; i < 64; i++) ASSERT_EQ(buffer[i], want[i]) << "round " << round << " sample " << i;
  }
}


// The transform from a block record's coefficient bytes into a plane: the same samples as the
// steps, in the plane's 8 x 8 corner only, and in the module's buffer afterwards. Coefficients are
// drawn inside a random rectangle of natural positions, so that every mix of empty right columns
// and empty lower rows comes up, and counts run past 64 and end in zeros.
TEST_F(BitmapDctModel, CoefficientBytesGiveTheStepsSamplesInAPlane) {
  std::mt19937 random(52981);
  enum { stride = 13, planesize = stride * 9 };
  int32_t *buffer = vk_bitmap_getdctbuffer();
  for (int round = 0; round < 20000; round++) {
    int rows = 1 + static_cast<int>(random() % 8), cols = 1 + static_cast<int>(random() % 8);
    int count = static_cast<int>(random() % 71), density = 1 + static_cast<int>(random() % 4);
    uint8_t bytes[70] = {};
    int32_t want[64] = {};
    for (int i = 0; i < count && i < 64; i++) {
      int at = vk_bitmap_dctorder[i];
      if (at >> 3 >= rows || (at & 7) >= cols || random() % 4 >= static_cast<unsigned>(density)) continue;
      bytes[i] = static_cast<uint8_t>(random());
      want[i] = static_cast<int8_t>(bytes[i]);
    }
    model(want);
    uint8_t plane[planesize];
    memset(plane, 0xEE, sizeof plane);
    for (int i = 0; i < 64; i++) buffer[i] = -1;
    vk_bitmap_dctbytestoplane(bytes, count, plane, stride);
    for (int i = 0; i < planesize; i++) {
      int x = i % stride, y = i / stride;
      int expect = x < 8 && y < 8 ? want[x + 8 * y] : 0xEE;
      ASSERT_EQ(plane[i], expect) << "round " << round << " x " << x << " y " << y;
    }
    for (int i = 0; i < 64; i++) ASSERT_EQ(buffer[i], want[i]) << "round " << round << " sample " << i;
  }
}

}  // namespace
