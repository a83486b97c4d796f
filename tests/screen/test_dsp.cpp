// Fill, move and compare against the C library on random sizes and alignments; overlap rules;
// the buffer checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/vk_dsp.h"

namespace {

TEST(Dsp, FillMoveCompareAgreeWithTheCLibrary) {
  std::mt19937 rng(42);
  std::vector<uint8_t> a(5000), b(5000), ref(5000);
  for (int round = 0; round < 2000; round++) {
    int size = static_cast<int>(rng() % 1200);
    int off1 = static_cast<int>(rng() % 16), off2 = static_cast<int>(rng() % 16);
    for (auto &x : a) x = static_cast<uint8_t>(rng());
    b = a;
    ref = a;
    int value = static_cast<int>(rng());
    vk_dsp_fill(&b[off1], value, size);
    memset(&ref[off1], value & 0xff, static_cast<size_t>(size));
    ASSERT_EQ(b, ref) << "fill " << size;
    b = a;
    ref = a;
    vk_dsp_move(&a[off1 + 2000], &b[off2], size);
    memcpy(&ref[off2], &a[off1 + 2000], static_cast<size_t>(size));
    ASSERT_EQ(b, ref) << "move " << size;
    ASSERT_EQ(vk_dsp_cmp(&a[off1], &b[off1], size), memcmp(&a[off1], &b[off1], size) ? 1 : 0);
  }
}

// Short fills and moves (up to 64 bytes and just past) at every size, and moves between
// overlapping places at every distance in both directions: a destination above its source
// repeats the first bytes as the forward copy does, one below gets the source as it was. Both
// widths of store where the processor has the wider one.
TEST(Dsp, ShortFillsAndOverlappingMovesAtEverySize) {
  const int wide = vk_dsp_setwide(1);
  for (int width : {0, 1}) {
    SCOPED_TRACE(width ? "wide stores" : "16-byte stores");
    vk_dsp_setwide(width);
    std::vector<uint8_t> buf(256), ref(256);
    for (int size = 1; size <= 66; size++) {
      for (int i = 0; i < 256; i++) buf[i] = static_cast<uint8_t>(i * 7 + size);
      ref = buf;
      vk_dsp_fill(&buf[3], 0x100 | size, size);
      memset(&ref[3], size, static_cast<size_t>(size));
      ASSERT_EQ(buf, ref) << "fill " << size;
      for (int shift = -size - 1; shift <= size + 1; shift++) {
        for (int i = 0; i < 256; i++) buf[i] = static_cast<uint8_t>(i * 13 + shift);
        ref = buf;
        const int src = 80, dst = 80 + shift;
        vk_dsp_move(&buf[src], &buf[dst], size);
        for (int i = 0; i < size; i++) ref[dst + i] = ref[src + i];  // the forward copy, byte by byte
        ASSERT_EQ(buf, ref) << "move " << size << " by " << shift;
      }
    }
  }
  vk_dsp_setwide(wide);
}

TEST(Dsp, EdgeCases) {
  uint8_t buf[32];
  memset(buf, 0, sizeof buf);
  vk_dsp_fill(buf, 0x1AB, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(buf[i], 0xAB);
  EXPECT_EQ(buf[5], 0);
  vk_dsp_fill(buf, 0x11, 0);
  vk_dsp_fill(buf, 0x11, -3);
  EXPECT_EQ(buf[0], 0xAB);
  // Destination one byte above the source: the forward copy repeats the first byte.
  for (int i = 0; i < 32; i++) buf[i] = static_cast<uint8_t>(i);
  vk_dsp_move(buf, buf + 1, 8);
  for (int i = 1; i <= 8; i++) EXPECT_EQ(buf[i], 0);
  EXPECT_EQ(buf[9], 9);
  // Destination below the source: a correct move.
  for (int i = 0; i < 32; i++) buf[i] = static_cast<uint8_t>(i);
  vk_dsp_move(buf + 4, buf, 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(buf[i], i + 4);
  // Compare: different alignments, last byte different in either order.
  uint8_t x[16] = {1, 2, 3, 4, 5, 6, 7}, y[16] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(vk_dsp_cmp(x, y + 1, 7), 0);
  y[7] = 8;
  EXPECT_EQ(vk_dsp_cmp(x, y + 1, 7), 1);
  EXPECT_EQ(vk_dsp_cmp(y + 1, x, 7), 1);
  EXPECT_EQ(vk_dsp_cmp(x, y, 0), 0);
}

TEST(Dsp, CrcChainsAndMatchesTheStandardCheckValue) {
  const char digits[] = "123456789";
  EXPECT_EQ(static_cast<uint32_t>(~vk_dsp_getcrc(-1, digits, 9)), 0xCBF43926u);
  EXPECT_EQ(vk_dsp_getcrc(1234, digits, 0), 1234);
  int half = vk_dsp_getcrc(0, digits, 4);
  EXPECT_EQ(vk_dsp_getcrc(half, digits + 4, 5), vk_dsp_getcrc(0, digits, 9));
}

}  // namespace
