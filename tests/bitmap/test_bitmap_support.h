// Shared support of the bitmap tests: a suite that starts the driver once and checks every test
// gives back its blocks, MTRD bytes loaded through a memory file inside a wrapping chunk (so that
// a load must leave the open-chunk stack as it found it), and pictures compared pixel by pixel.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "tools/mtrdtool.h"

class BitmapTest : public VkEngineSuite<> {
 protected:
  static void SetUpTestSuite() {
    VkEngineSuite<>::SetUpTestSuite();
    vk_bitmap_install();
  }
  void TearDown() override {
    vk_filechunck_uninstall();
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

// What a load gave: the bitmap (the caller frees it) and the lines it printed.
struct loaded {
  vk_tbitmap *bitmap = nullptr;
  std::string printed;
};

// Loads the first MTRD of the bytes with vk_bitmap_loadchunck, the bytes wrapped in an outer
// chunk that is open during the load: afterwards that chunk must still be the innermost open one.
inline loaded vk_test_loadmtrd(const std::vector<uint8_t> &mtrd) {
  std::vector<uint8_t> file;
  mtrdtool::putchunk(file, "WRAP", mtrd);
  const char *name = "bitmaptest.mtd";
  vk_filememory_directinstall(name, file.data(), static_cast<int>(file.size()), vk_filememory_typecopy);
  loaded l;
  int h = -1;
  vk_file_open(name, &h, 1);
  EXPECT_GE(h, 0);
  int start = vk_filechunck_openread(h, static_cast<int>(file.size()), "WRAP", 0);
  EXPECT_EQ(start, 0);
  l.printed = vk_test_capture([&] { l.bitmap = vk_bitmap_loadchunck(h, static_cast<int>(file.size()), 0); });
  EXPECT_EQ(vk_filechunck_getcurrentstart(h), start) << "the load changed the open-chunk stack";
  EXPECT_EQ(vk_filechunck_getcurrentend(h), static_cast<int>(file.size()));
  vk_filechunck_close(h);
  EXPECT_EQ(vk_filechunck_getsize(h), 0);
  vk_file_close(h);
  vk_filememory_uninstall(name);
  return l;
}

inline std::vector<uint8_t> vk_test_picture(const vk_tbitmap *b) {
  const uint8_t *p = b->picture;
  return std::vector<uint8_t>(p, p + b->size);
}

inline std::vector<uint8_t> vk_test_palette(const vk_tbitmap *b, int bytes = vk_bitmap_palettesize) {
  const uint8_t *p = b->ptrpalette;
  return std::vector<uint8_t>(p, p + bytes);
}

// A raw bitmap of the depth holding the bytes.
inline vk_tbitmap *vk_test_bitmap(int sizex, int sizey, int bitpixel, const std::vector<uint8_t> &raw) {
  vk_tbitmap *b = vk_bitmap_create("test", sizex, sizey, bitpixel);
  EXPECT_EQ(static_cast<size_t>(b->size), raw.size());
  memcpy(b->picture, raw.data(), raw.size());
  return b;
}

// Standard output sent to /dev/null while it lives: the lines of refused fuzz cases are not
// looked at.
struct VkTestSilence {
  int saved;
  VkTestSilence() {
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~VkTestSilence() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};
