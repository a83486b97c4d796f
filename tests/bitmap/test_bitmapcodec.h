// Shared by the tests of the picture codecs: the suite fixture and a bitmap that frees itself.
#pragma once

#include <gtest/gtest.h>

#include "bitmap/vk_bitmapcodec.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"

// One driver start for the suite; every test gives back its scratch buffers (the size-class
// pools keep idle blocks, which are purged before the block count is compared).
class BitmapCodecSuite : public VkEngineSuite<> {
 protected:
  void TearDown() override {
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

struct VkTestBitmap {
  vk_tbitmap *b;
  VkTestBitmap(int sx, int sy, int depth) : b(vk_bitmap_create("codec", sx, sy, depth)) {}
  ~VkTestBitmap() { vk_bitmap_free(b); }
  VkTestBitmap(const VkTestBitmap &) = delete;
  VkTestBitmap &operator=(const VkTestBitmap &) = delete;
  operator vk_tbitmap *() const { return b; }
  uint8_t *pixels() const { return static_cast<uint8_t *>(vk_bitmap_getpicture(b)); }
  uint16_t word(int x, int y) const {
    const uint8_t *p = pixels() + 2 * (y * b->sizex + x);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
};
