// The test encoder of DCT-macroblock frames (the benchmark's method 17) writes frames the VKVD
// reader decodes close to the pictures given: ffmpeg's test pattern, grey, within a PSNR of 30 dB.
// (In colour, the pattern's one-pixel edges between saturated colours lose most of their colour
// to the format's colour differences at half resolution.)
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "sound/vk_videostream.h"
#include "sound/vk_videotest.h"
#include "tools/dctencoder.h"

namespace {

using namespace videotest;

class VideoDctTest : public VkEngineSuite<> {
 protected:
  void TearDown() override {
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

TEST_F(VideoDctTest, EncodedFramesDecodeCloseToTheirPictures) {
  const int w = 320, h = 240, nbframe = 3;
  std::string raw = tmppath("dct.rgb");
  ASSERT_EQ(run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 3 -vf hue=s=0 -pix_fmt rgb24 -f rawvideo " +
                raw),
            0);
  std::vector<uint8_t> rgb = readfile(raw);
  unlink(raw.c_str());
  const size_t framebytes = static_cast<size_t>(w) * h * 3;
  ASSERT_EQ(rgb.size(), framebytes * nbframe);
  vkvd f;
  f.sizex = w;
  f.sizey = h;
  f.pack = 17;
  for (int i = 0; i < nbframe; i++) f.vide.push_back(dctencoder::encode(rgb.data() + i * framebytes, w, h));
  memoryfile file("dct.vid", vkvdbytes(f));
  vk_tvideostream *s = vk_videostream_new();
  ASSERT_EQ(vk_videostream_open(s, "dct.vid", "", 1), 1);
  for (int i = 0; i < nbframe; i++) {
    std::string console = vk_test_capture([&] { EXPECT_EQ(vk_videostream_read(s), i); });
    EXPECT_EQ(console, "");
    ASSERT_EQ(s->bitmap->bitpixel, 16);
    const uint16_t *p = reinterpret_cast<const uint16_t *>(s->bitmap->picture.get());
    const uint8_t *want = rgb.data() + i * framebytes;
    double error = 0;
    for (int k = 0; k < w * h; k++) {
      const int got[3] = {(p[k] >> 11) << 3 | (p[k] >> 13), ((p[k] >> 5) & 63) << 2 | ((p[k] >> 9) & 3),
                          (p[k] & 31) << 3 | ((p[k] >> 2) & 7)};
      for (int c = 0; c < 3; c++) error += std::pow(got[c] - want[3 * k + c], 2);
    }
    double psnr = 10 * std::log10(255.0 * 255.0 / (error / (w * h * 3)));
    EXPECT_GT(psnr, 30.0) << "frame " << i;
  }
  vk_videostream_close(s);
  vk_videostream_free(s);
}

}  // namespace
