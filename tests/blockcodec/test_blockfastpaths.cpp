// The block decoder's shortcuts against plain models: its own 4x4 inverse wavelet (the chroma
// planes) against the bitmap module's inverse for a size shift of 2, and runs of kept blocks from
// a separate previous picture, copied a row at a time, against block-by-block copies, on streams
// that end anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/blocktest.h"
#include "blockcodec/vk_blockdecodertemplate.h"

namespace {

using blocktest::lcg;
using blocktest::picture;

TEST(BlockFastPaths, WaveletSquareSameAsTheBitmapModule) {
  lcg random(39);
  for (int round = 0; round < 20000; round++) {
    uint8_t coefficients[16], packed[16], work[16], samples[16];
    for (int i = 0; i < 16; i++) {
      int kind = round % 4;  // any byte, the extremes only, near the bias, or one detail set
      int v = static_cast<int>(random.next() & 255);
      coefficients[i] = static_cast<uint8_t>(kind == 0   ? v
                                             : kind == 1 ? (v & 1 ? 255 : 0)
                                             : kind == 2 ? 120 + v % 17
                                                         : (i == round % 16 ? v : 128));
    }
    memcpy(packed, coefficients, sizeof packed);
    const uint8_t *expected = vk_bitmap_waveletinverse(packed, work, 2);
    vk_blockdecoding::inverse4x4(coefficients, samples);
    ASSERT_EQ(0, memcmp(expected, samples, 16)) << "round " << round;
  }
}

TEST(BlockFastPaths, RunsOfKeptBlocksAsBlockByBlock) {
  lcg random(3939);
  for (int round = 0; round < 300; round++) {
    int format = round & 1, w = 8 * (1 + random.below(6)) + random.below(8), h = 8 * (1 + random.below(3));
    picture previous(w, h), start(w, h);
    for (uint16_t &p : previous.pixels) p = static_cast<uint16_t>(random.next());
    for (uint16_t &p : start.pixels) p = static_cast<uint16_t>(random.next());
    // Mostly kept blocks, now and then a fill, the threshold byte 0 (no smoothing), then cut.
    std::vector<uint8_t> stream;
    int blocks = (w / 8) * (h / 8);
    for (int b = 0; b < blocks; b++) {
      if (random.below(5) == 0)
        stream.insert(stream.end(), {1, static_cast<uint8_t>(random.next()), static_cast<uint8_t>(random.next())});
      else
        stream.push_back(0);
    }
    stream.push_back(0);
    stream.resize(static_cast<size_t>(random.below(static_cast<int>(stream.size()) + 1)));
    // The model: block by block while whole records remain.
    picture expected = start;
    size_t at = 0;
    bool whole = true;
    for (int b = 0; b < blocks && whole; b++) {
      int x0 = 8 * (b % (w / 8)), y0 = 8 * (b / (w / 8));
      int need = at < stream.size() && stream[at] == 1 ? 3 : 1;
      if (stream.size() - at < static_cast<size_t>(need)) {
        whole = false;
        break;
      }
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
          expected.at(x0 + c, y0 + r) = need == 1 ? previous.at(x0 + c, y0 + r)
                                                  : static_cast<uint16_t>(stream[at + 1] << 8 | stream[at + 2]);
      at += static_cast<size_t>(need);
    }
    if (whole && at < stream.size()) at++;
    picture out = start;
    const uint8_t *cursor = stream.data();
    uint16_t *o = out.pixels.data();
    blocktest::decode(format, &cursor, static_cast<int>(stream.size()), previous.pixels.data(), &o, w, h, 2 * w * h);
    ASSERT_EQ(static_cast<size_t>(cursor - stream.data()), at) << "round " << round;
    ASSERT_EQ(expected.pixels, out.pixels) << "round " << round;
  }
}

}  // namespace
