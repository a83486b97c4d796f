// The block-level picture codecs: the inverse DCT against a float reference and libjpeg-turbo's
// tables, the inverse wavelet and its state, VQ tables and the generator, and the edge cases of
// every codec as one table.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/test_bitmapcodec.h"

// The zig-zag table of libjpeg (exported, declared in its private headers).
extern "C" const int jpeg_natural_order[];

namespace {

using BitmapCodecTest = BitmapCodecSuite;
using Bitmap = VkTestBitmap;

// Runs the inverse DCT on coefficients in zig-zag order (the rest 0).
std::vector<int> idct(const std::vector<int> &coefficients) {
  int32_t *buffer = vk_bitmap_getdctbuffer();
  // The buffer is shared and converted in place, so it still holds the samples of the last run.
  // Positions past the given coefficients must be set to 0, or old samples would act as
  // coefficients.
  for (int i = 0; i < 64; i++) buffer[i] = i < static_cast<int>(coefficients.size()) ? coefficients[i] : 0;
  vk_bitmap_blockconvertfromdct();
  return std::vector<int>(buffer, buffer + 64);
}

TEST_F(BitmapCodecTest, InverseDctStaysWithinOneOfTheFloatReference) {
  std::ifstream in(vk_test_sourcedir() + "/bitmap/fixtures/dct_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int blocks = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    // A line of the fixture holds a count n, then n coefficients in zig-zag order, then the 64
    // expected samples.
    int n;
    words >> n;
    std::vector<int> c(n), expected(64);
    for (int &v : c) words >> v;
    for (int &v : expected) words >> v;
    std::vector<int> s = idct(c);
    for (int i = 0; i < 64; i++)
      ASSERT_LE(std::abs(s[i] - expected[i]), 1) << "block " << blocks << " sample " << i;
    blocks++;
  }
  // Without this count a shortened or empty fixture would pass, since the loop would simply
  // compare fewer blocks.
  EXPECT_EQ(blocks, 400);
}

TEST_F(BitmapCodecTest, DctTablesAreLibjpegsZigZagAndQualityFiftyLuminance) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // libjpeg wants the error manager set before the object is created, and the input colour space
  // before jpeg_set_defaults, which derives its settings from it.
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  // Quality 50 is libjpeg's scale of 100 percent, so the quantization table holds its unscaled
  // base values.
  jpeg_set_quality(&cinfo, 50, TRUE);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(vk_bitmap_dctorder[i], jpeg_natural_order[i]) << i;
    // The codec's factors are the luminance steps times 8. The first step is 16, so the first
    // factor is 128.
    EXPECT_EQ(vk_bitmap_dctdequant[i], 8.0f * cinfo.quant_tbl_ptrs[0]->quantval[i]) << i;
  }
  jpeg_destroy_compress(&cinfo);
}

// A DCT picture stream of macroblocks all alike: luminance DC y, chroma DC 64 (neutral), alpha DC a.
std::vector<uint8_t> dctstream(int macroblocks, int mode, int y, int a) {
  // A block is a count byte followed by that many coefficients, so a block with DC alone takes two
  // bytes. A macroblock has four luminance and two chroma blocks, 12 bytes, and the mode with
  // alpha adds four more blocks for 20 bytes.
  std::vector<uint8_t> s;
  for (int m = 0; m < macroblocks; m++) {
    for (int k = 0; k < 4; k++) s.insert(s.end(), {1, static_cast<uint8_t>(y)});
    for (int k = 0; k < 2; k++) s.insert(s.end(), {1, 64});
    if (mode == vk_bitmaptc_dct2)
      for (int k = 0; k < 4; k++) s.insert(s.end(), {1, static_cast<uint8_t>(a)});
  }
  return s;
}

// Packed wavelet coefficients through the script state; the samples read back.
std::vector<int> wavelet(int shift, const std::vector<int> &packed) {
  // The order matters: the state must be open before its buffer is filled, and the samples must be
  // read before the reset, because a closed state reads as 0. The packed list may hold up to (1 <<
  // shift) squared values.
  vk_bitmap_initwavelet(shift, 0);
  uint8_t *p = vk_bitmap_getwaveletbuffer();
  for (size_t i = 0; i < packed.size(); i++) p[i] = static_cast<uint8_t>(packed[i]);
  vk_bitmap_blockconvertfromwavelet();
  std::vector<int> out;
  int n = 1 << shift;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) out.push_back(vk_bitmap_readwaveletblock(x, y));
  vk_bitmap_resetwavelet();
  return out;
}

vk_tbitmapvqtable *vqtable(int side, const std::vector<std::vector<int>> &blocks) {
  vk_tbitmapvqtable *t = vk_bitmap_newvqtable(side);
  vk_bitmap_addvqblock(t, static_cast<int>(blocks.size()));
  for (size_t i = 0; i < blocks.size(); i++)
    for (int p = 0; p < side * side; p++) {
      // Shorter lists repeat over the block, so {90} makes a flat grey block. A list must hold at
      // least one value, since its size is the divisor here.
      int v = blocks[i][p % blocks[i].size()];
      vk_bitmap_setvqcolor(t, static_cast<int>(i), p % side, p / side, 255, v, v, v);
    }
  return t;
}

struct EdgeCase {
  const char *name;
  std::function<void()> check;
};

// The cases run in table order and share the codec's DCT buffer and wavelet state. A case that
// opens the wavelet state has to close it again, because later ones expect to start with it
// closed.
TEST_F(BitmapCodecTest, EdgeCasesOfTheCodecs) {
  const EdgeCase cases[] = {
      {"dct count 0 gives samples of 0", [] { EXPECT_EQ(idct({}), std::vector<int>(64, 0)); }},
      {"dct DC 64 gives 128, 127 gives 254, negative gives 0",
       [] {
         // DC is multiplied by 16 and divided by 8, with no offset of 128 added: 64 gives 128 and
         // 127 gives 254. -5 would give -10 and clamps to 0.
         EXPECT_EQ(idct({64}), std::vector<int>(64, 128));
         EXPECT_EQ(idct({127}), std::vector<int>(64, 254));
         EXPECT_EQ(idct({-5}), std::vector<int>(64, 0));
       }},
      {"dct accessors outside 0..7",
       [] {
         vk_bitmap_writedctblock(3, 4, 77);
         EXPECT_EQ(vk_bitmap_readdctblock(3, 4), 77);
         EXPECT_EQ(vk_bitmap_readdctblock(8, 0), 0);
         EXPECT_EQ(vk_bitmap_readdctblock(-1, 3), 0);
         // The whole buffer is compared around the refused writes, because a wrongly computed
         // position could also land on another coefficient inside the square.
         int32_t before[64];
         memcpy(before, vk_bitmap_getdctbuffer(), sizeof(before));
         vk_bitmap_writedctblock(0, 8, 5);
         vk_bitmap_writedctblock(-1, 0, 5);
         EXPECT_EQ(memcmp(before, vk_bitmap_getdctbuffer(), sizeof(before)), 0);
       }},
      {"dct 17x17 takes 2x2 macroblocks and writes only its pixels",
       [] {
         Bitmap b(17, 17, 32);
         // 17 pixels need two macroblocks of 16 each way, four in total. The budget per block is a
         // count byte and 64 coefficients, 65 bytes: 4 * 6 * 65 = 1560, and with four alpha blocks
         // 4 * 10 * 65 = 2600.
         EXPECT_EQ(vk_bitmap_getdctsize(b, 8), 1560);
         EXPECT_EQ(vk_bitmap_getdctsize(b, 9), 2600);
         EXPECT_EQ(vk_bitmap_getdctsize(nullptr, 8), 0);
         EXPECT_EQ(vk_bitmap_getdctsize(b, 10), 0);
         std::vector<uint8_t> s = dctstream(4, 9, 64, 50);
         VkLowBytes data(s);
         vk_bitmap_convertfromdct(b, data.data(), 9);
         // Y 128, neutral chroma: (298 * 112 + 128) >> 8 = 130 in every channel, alpha 100.
         for (int i = 0; i < 17 * 17; i++) {
           ASSERT_EQ(b.pixels()[4 * i], 100);
           ASSERT_EQ(b.pixels()[4 * i + 1], 130);
         }
       }},
      {"dct mode 8 writes alpha 255 at 32 bits and bit 15 at 15 bits",
       [] {
         // The stream of mode 8 carries no alpha blocks, so the decoder has to supply opaque alpha
         // itself, in the form the target depth uses.
         Bitmap b32(16, 16, 32), b15(16, 16, 15);
         std::vector<uint8_t> s = dctstream(1, 8, 0, 0);
         VkLowBytes data(s);
         vk_bitmap_convertfromdct(b32, data.data(), 8);
         vk_bitmap_convertfromdct(b15, data.data(), 8);
         for (int i = 0; i < 256; i++) {
           ASSERT_EQ(b32.pixels()[4 * i], 255);
           ASSERT_TRUE(b15.word(i % 16, i / 16) & 0x8000);
         }
       }},
      {"dct count byte above 64: the extra bytes are read and dropped",
       [] {
         Bitmap b(16, 16, 24);
         std::vector<uint8_t> s = dctstream(1, 8, 64, 0);
         // First block: 70 coefficients, DC 64 and 69 further zeros; the rest of the stream follows.
         std::vector<uint8_t> t = {70, 64};
         t.insert(t.end(), 69, 0);
         // The first two bytes of s, the count and DC of the block being replaced, are skipped.
         // The other five blocks follow unchanged.
         t.insert(t.end(), s.begin() + 2, s.end());
         VkLowBytes data(t);
         vk_bitmap_decodevktcdata(b, data.data(), static_cast<int>(data.size()), vk_bitmaptc_dct1);
         // If the 6 extra bytes were not consumed, the next block would take one of their zeros as
         // its count and the stream would slip. The first pixel checks the long block, the last
         // one a block behind it.
         EXPECT_EQ(b.pixels()[0], 130);
         EXPECT_EQ(b.pixels()[3 * 255], 130);
       }},
      {"wavelet count 0 gives 128 everywhere; the two documented 2x2 blocks",
       [] {
         // The first value is the average and the others are details stored with 128 added. 138
         // means a detail of 10, so an average of 100 splits into 90 on the left and 110 on the
         // right.
         EXPECT_EQ(wavelet(1, {200, 128, 128, 128}), std::vector<int>({200, 200, 200, 200}));
         EXPECT_EQ(wavelet(1, {100, 138, 128, 128}), std::vector<int>({90, 110, 90, 110}));
         EXPECT_EQ(wavelet(0, {77}), std::vector<int>({77}));
       }},
      {"wavelet detail clamps at its level",
       [] {
         // 250 + 20 clamps to 255 at the first level; the next level adds nothing.
         std::vector<int> p(16, 128);
         p[0] = 250;
         p[1] = 148;
         // The detail is 148 - 128 = 20, so the left half is 250 - 20 = 230 and the right half
         // would be 270. The second level has zero details and only spreads these values over the
         // 4x4 square.
         std::vector<int> s = wavelet(2, p);
         EXPECT_EQ(s[0], 230);
         EXPECT_EQ(s[3], 255);
       }},
      {"wavelet nested opens share the buffers; the last close releases them",
       [] {
         vk_bitmap_initwavelet(3, 0);
         uint8_t *p = vk_bitmap_getwaveletbuffer();
         vk_bitmap_initwavelet(3, 10);
         // The same pointer must come back after the second open: a caller may still hold the
         // buffer from the first one. Two opens then need two resets before the buffer is gone.
         EXPECT_EQ(vk_bitmap_getwaveletbuffer(), p);
         vk_bitmap_resetwavelet();
         EXPECT_EQ(vk_bitmap_getwaveletbuffer(), p);
         vk_bitmap_resetwavelet();
         EXPECT_EQ(vk_bitmap_getwaveletbuffer(), nullptr);
       }},
      {"wavelet accessors outside the square or while closed",
       [] {
         // The state is closed at this point, so the read gives 0, and the write and the transform
         // must return without a buffer.
         EXPECT_EQ(vk_bitmap_readwaveletblock(0, 0), 0);
         vk_bitmap_writewaveletblock(0, 0, 9);  // closed: nothing
         vk_bitmap_blockconvertfromwavelet();
         vk_bitmap_initwavelet(2, 0);
         vk_bitmap_writewaveletblock(4, 0, 9);
         vk_bitmap_writewaveletblock(0, -1, 9);
         // A written value keeps its low byte: 0x1FF is stored as 255. A shift of 2 gives a 4x4
         // square, so (3, 3) is its last position.
         vk_bitmap_writewaveletblock(3, 3, 0x1FF);
         EXPECT_EQ(vk_bitmap_readwaveletblock(3, 3), 255);
         EXPECT_EQ(vk_bitmap_readwaveletblock(4, 0), 0);
         EXPECT_EQ(vk_bitmap_readwaveletblock(0, 4), 0);
         vk_bitmap_resetwavelet();
       }},
      {"wavelet shift limited to 0..8",
       [] {
         // 30 is brought down to 8, a square of 256 x 256. That makes (255, 255) the last valid
         // position and column 256 the first one outside.
         vk_bitmap_initwavelet(30, 0);
         vk_bitmap_writewaveletblock(255, 255, 1);
         EXPECT_EQ(vk_bitmap_readwaveletblock(255, 255), 1);
         EXPECT_EQ(vk_bitmap_readwaveletblock(256, 0), 0);
         vk_bitmap_resetwavelet();
       }},
      {"wavelet sizes: 640x480 in mode 10 budgets 300 tiles of 6 * 257",
       [] {
         Bitmap b(640, 480, 16);
         EXPECT_EQ(vk_bitmap_getwavelettileshift(640, 480), 5);
         // Tiles of 32 pixels make 20 * 15 = 300 of them. A sub-block of 16 x 16 needs up to 256
         // samples and a count byte, 257 bytes; a tile has 6 sub-blocks, or 10 in mode 11.
         EXPECT_EQ(vk_bitmap_getwaveletsize(b, 10), 300 * 6 * 257);
         EXPECT_EQ(vk_bitmap_getwaveletsize(b, 11), 300 * 10 * 257);
         EXPECT_EQ(vk_bitmap_getwaveletsize(b, 9), 0);
       }},
      {"wavelet picture decode leaves a script's open state as it was",
       [] {
         // The script's square is 2x2 while the picture below decodes with 8x8 sub-blocks, so a
         // decoder that left its own shift, buffer or open count behind would be noticed.
         vk_bitmap_initwavelet(1, 0);
         uint8_t *p = vk_bitmap_getwaveletbuffer();
         vk_bitmap_writewaveletblock(1, 1, 42);
         Bitmap b(16, 16, 32);  // tiles of 16, sub-blocks of 8 (a shift of 3)
         // One tile of six sub-blocks with a count of 0 each: the samples are all 128, which the
         // colour conversion turns into 130.
         std::vector<uint8_t> s(6, 0);
         VkLowBytes data(s);
         vk_bitmap_convertfromwavelet(b, data.data(), 10);
         EXPECT_EQ(b.pixels()[0], 255);
         EXPECT_EQ(b.pixels()[1], 130);
         EXPECT_EQ(vk_bitmap_getwaveletbuffer(), p);
         EXPECT_EQ(vk_bitmap_readwaveletblock(1, 1), 42);
         // Column 2 is outside the script's 2x2 square but inside an 8x8 one, so 0 here shows that
         // the shift was restored. The single reset that follows must release the buffer, which
         // checks the open count.
         EXPECT_EQ(vk_bitmap_readwaveletblock(2, 0), 0);
         vk_bitmap_resetwavelet();
         EXPECT_EQ(vk_bitmap_getwaveletbuffer(), nullptr);
       }},
      {"wavelet sub-block count above n x n: extra bytes read and dropped",
       [] {
         Bitmap b(16, 16, 24);  // k = 4: sub-blocks of 8, one count byte
         std::vector<uint8_t> s = {70};
         s.insert(s.end(), 70, 200);  // 64 samples kept, 6 dropped
         s.insert(s.end(), 5, 0);     // the other five sub-blocks
         VkLowBytes data(s);
         EXPECT_EQ(vk_bitmap_decodevktcdata(b, data.data(), static_cast<int>(data.size()), vk_bitmaptc_wavelet1), 1);
         // Pixel 9 of the top row lies in the second sub-block. Had the 6 surplus bytes stayed in
         // the stream, that sub-block would have read 200 as its count.
         EXPECT_EQ(b.pixels()[3 * 9], 130);  // the second sub-block: count 0, so 128
       }},
      {"vq table sizes, colours and indices outside",
       [] {
         vk_tbitmapvqtable *t = vk_bitmap_newvqtable(3);
         // A side of 3 is not kept: the table gets blocks of 2x2.
         EXPECT_EQ(t->blocksize, 2);
         vk_bitmap_addvqblock(t, 2);
         vk_bitmap_addvqblock(t, 0);
         EXPECT_EQ(vk_bitmap_getvqnbblock(t), 2);
         // The alpha 0x101 is cut to its low byte, 1. The four channels get different values so
         // that the weighted sum below exposes a swapped pair.
         vk_bitmap_setvqcolor(t, 1, 1, 1, 0x101, 2, 3, 4);
         int a = 9, r = 9, g = 9, b = 9;
         vk_bitmap_getvqcolor(t, 1, 1, 1, &a, &r, &g, &b);
         EXPECT_EQ(a + r * 1000 + g * 100 + b * 10, 1 + 2000 + 300 + 40);
         // Column 2 lies outside a 2x2 block, and block 2 in the call further down lies outside a
         // table of two. In both cases the outputs are set to 0 and do not keep their old values.
         vk_bitmap_getvqcolor(t, 1, 2, 0, &a, &r, &g, &b);
         EXPECT_EQ(a | r | g | b, 0);
         a = 9;
         vk_bitmap_getvqcolor(t, 2, 0, 0, &a, &r, &g, &b);
         EXPECT_EQ(a, 0);
         EXPECT_EQ(vk_bitmap_getvqindex(t, 5), 0);
         EXPECT_EQ(vk_bitmap_getvqnbblock(nullptr), 0);
         vk_bitmap_freevqtable(t);
         vk_bitmap_freevqtable(nullptr);
       }},
      {"vq generator: identical blocks fill every entry with D[0]",
       [] {
         // Four entries are asked for with just one distinct block to fill them, so the generator
         // must cope with entries that have no data block of their own.
         vk_tbitmapvqtable *d = vqtable(2, {{90}, {90}}), *k = vk_bitmap_newvqtable(2);
         vk_bitmap_generatevq(d, k, 4);
         EXPECT_EQ(vk_bitmap_getvqnbblock(k), 4);
         for (int j = 0; j < 4; j++) {
           int a, r, g, b;
           vk_bitmap_getvqcolor(k, j, 1, 1, &a, &r, &g, &b);
           EXPECT_EQ(r, 90);
         }
         // The indices written into the data table are both 0: with equal entries, the first one
         // is chosen.
         EXPECT_EQ(vk_bitmap_getvqindex(d, 0) + vk_bitmap_getvqindex(d, 1), 0);
         vk_bitmap_freevqtable(d);
         vk_bitmap_freevqtable(k);
       }},
      {"vq generator: count 1 makes the integer mean; far blocks get their own entries",
       [] {
         vk_tbitmapvqtable *d = vqtable(2, {{10}, {21}, {200}, {201}}), *k = vk_bitmap_newvqtable(2);
         vk_bitmap_generatevq(d, k, 1);
         int a, r, g, b;
         vk_bitmap_getvqcolor(k, 0, 0, 0, &a, &r, &g, &b);
         // The mean is 432 / 4 = 108, with integer division.
         EXPECT_EQ(r, (10 + 21 + 200 + 201) / 4);
         // Generating again into the same codebook replaces its contents and the indices kept in
         // the data table.
         vk_bitmap_generatevq(d, k, 2);
         EXPECT_EQ(vk_bitmap_getvqindex(d, 0), vk_bitmap_getvqindex(d, 1));
         EXPECT_EQ(vk_bitmap_getvqindex(d, 2), vk_bitmap_getvqindex(d, 3));
         EXPECT_NE(vk_bitmap_getvqindex(d, 0), vk_bitmap_getvqindex(d, 2));
         // The order of the entries is not assumed, so the entry is found through the data block's
         // index. It is the mean of 200 and 201, rounded down to 200.
         vk_bitmap_getvqcolor(k, vk_bitmap_getvqindex(d, 2), 0, 0, &a, &r, &g, &b);
         EXPECT_EQ(r, 200);
         vk_bitmap_freevqtable(d);
         vk_bitmap_freevqtable(k);
       }},
      {"vq generator: an empty data table or a count below 1 leaves the codebook empty",
       [] {
         // The codebook starts with one block, so a count of 0 after the call shows that it was
         // emptied and not just left alone.
         vk_tbitmapvqtable *d = vk_bitmap_newvqtable(2), *k = vqtable(2, {{1}});
         vk_bitmap_generatevq(d, k, 4);
         EXPECT_EQ(vk_bitmap_getvqnbblock(k), 0);
         vk_bitmap_addvqblock(d, 1);
         vk_bitmap_generatevq(d, k, 0);
         EXPECT_EQ(vk_bitmap_getvqnbblock(k), 0);
         vk_bitmap_generatevq(nullptr, k, 4);
         vk_bitmap_freevqtable(d);
         vk_bitmap_freevqtable(k);
       }},
      {"vq pictures: sizes, and encode then decode of a 3x3 picture",
       [] {
         Bitmap b(3, 3, 24), c(3, 3, 16);
         // The codebook takes 256 entries * 4 pixels * 2 bytes = 2048, and a 3x3 picture has 2 * 2
         // blocks with one index byte each. Kind 7 uses 4x4 blocks: 256 * 16 * 2 = 8192 and one
         // index. Without a bitmap, the codebook size remains.
         EXPECT_EQ(vk_bitmap_getvqsize(b, 6), 2052);
         EXPECT_EQ(vk_bitmap_getvqsize(b, 7), 8193);
         EXPECT_EQ(vk_bitmap_getvqsize(b, 5), 0);
         EXPECT_EQ(vk_bitmap_getvqsize(nullptr, 6), 2048);
         // The largest value is 26 * 9 = 234, so no byte wraps and the four blocks stay distinct.
         for (int i = 0; i < 27; i++) b.pixels()[i] = static_cast<uint8_t>(i * 9);
         static uint8_t buffer[2052];
         EXPECT_EQ(vk_bitmap_converttovq(b, buffer, 6), 2052);
         EXPECT_EQ(vk_bitmap_converttovq(b, buffer, 8), 0);
         vk_bitmap_convertfromvq(c, buffer, 6);
         // Four distinct blocks, each its own entry: every pixel comes back through RGB565.
         for (int i = 0; i < 9; i++)
           EXPECT_EQ(c.word(i % 3, i / 3), vk_bitmap_color16(b.pixels()[3 * i], b.pixels()[3 * i + 1], b.pixels()[3 * i + 2]));
       }},
      {"vq decode of a 5x3 picture reads 6 index bytes and writes only inside",
       [] {
         Bitmap b(5, 3, 32);
         // Blocks of 2x2 cover 5x3 pixels as 3 * 2, which gives 6 index bytes behind the codebook.
         // The zero indices all point to entry 0.
         std::vector<uint8_t> s(2048 + 6, 0);
         s[0] = 0xF1;  // entry 0, colour (0, 0): ARGB4444 at 32 bits
         s[1] = 0x23;
         s[2048 + 5] = 0;
         VkLowBytes data(s);
         EXPECT_EQ(vk_bitmap_decodevktcdata(b, data.data(), static_cast<int>(data.size()), vk_bitmaptc_vq2), 1);
         EXPECT_EQ(b.pixels()[0], 0xFF);
         EXPECT_EQ(b.pixels()[1], 0x10);
         EXPECT_EQ(b.pixels()[2], 0x20);
         EXPECT_EQ(b.pixels()[3], 0x30);
         std::string out = vk_test_capture([&] {
           // One byte less than the 2054 needed must be refused before decoding, with a message.
           EXPECT_EQ(vk_bitmap_decodevktcdata(b, data.data(), static_cast<int>(data.size()) - 1, vk_bitmaptc_vq2), 0);
         });
         EXPECT_NE(out.find("too short!"), std::string::npos);
       }},
      {"quality: identical pictures 0, one alpha difference past 2q the limit, null origin the limit",
       [] {
         Bitmap b(8, 8, 32), o(8, 8, 32);
         for (int i = 0; i < 256; i++) b.pixels()[i] = o.pixels()[i] = static_cast<uint8_t>(i);
         EXPECT_EQ(vk_bitmap_getquality(b, o, 0), 0);
         EXPECT_EQ(vk_bitmap_getquality(b, o, 40), 0);
         // The alpha of pixel 9 goes from 36 to 136. The difference of 100 is more than 2 * 40,
         // which alone is enough to give the limit.
         b.pixels()[4 * 9] = static_cast<uint8_t>(o.pixels()[4 * 9] + 100);
         EXPECT_EQ(vk_bitmap_getquality(b, o, 40), vk_bitmap_qualitylimit);
         EXPECT_EQ(vk_bitmap_getquality(b, nullptr, 40), vk_bitmap_qualitylimit);
         EXPECT_EQ(vk_bitmap_getquality(nullptr, o, 40), 0);
       }},
      {"etc sizes: a 5x5 picture has 2x2 blocks",
       [] {
         Bitmap b(5, 5, 32);
         // Five pixels round up to two 4x4 blocks each way: 4 * 8 = 32 bytes. Kind 13 stores a
         // second picture for alpha and doubles that.
         EXPECT_EQ(vk_bitmap_getetcsize(b, 12), 32);
         EXPECT_EQ(vk_bitmap_getetcsize(b, 13), 64);
         EXPECT_EQ(vk_bitmap_getetcsize(b, 11), 0);
         EXPECT_EQ(vk_bitmap_converttoetc(b, nullptr, 12), 0);
       }},
      {"etc differential block with a negative blue offset; 16-bit and 8-bit targets",
       [] {
         // Base 5-bit 16 (128 + 4 = 132) in every channel, offsets 0, 0, -4 (field 4); tables 0;
         // flip 0; every index 0 (+2).
         static const uint8_t block[8] = {0x80, 0x80, 0x84, 0x02, 0, 0, 0, 0};
         uint8_t rgb[48];
         vk_bitmap_decodeetc1block(block, rgb);
         EXPECT_EQ(rgb[0], 134);
         EXPECT_EQ(rgb[2], 134);
         // Flip 0 puts the sub-blocks side by side, so column 2 belongs to the second. Its blue
         // base is 16 - 4 = 12, widened from five bits to 96 + 3 = 99, and the offset of 2 makes
         // 101.
         EXPECT_EQ(rgb[3 * 2 + 2], 96 + (96 >> 5) + 2);  // second sub-block blue: 128 - 32
         EXPECT_EQ(rgb[3 * 2], 134);
         Bitmap b16(4, 4, 16), b8(4, 4, 8);
         vk_bitmap_convertfrometc(b16, const_cast<uint8_t *>(block), 12);
         EXPECT_EQ(b16.word(0, 0), vk_bitmap_color16(134, 134, 134));
         // An 8-bit target gets the index of the nearest palette entry. The decoded (134, 134,
         // 134) is 4 away from this entry in each channel, closer than the default ramp comes.
         vk_bitmap_setpalette(b8, 7, 255, 130, 130, 130);
         vk_bitmap_convertfrometc(b8, const_cast<uint8_t *>(block), 12);
         EXPECT_EQ(b8.pixels()[0], 7);
       }},
      {"etc kind 13: the second picture's red is the alpha; a 5x5 picture writes 25 pixels",
       [] {
         Bitmap b(5, 5, 32);
         std::vector<uint8_t> s(64, 0);
         // The first 32 bytes are the four colour blocks and the next 32 the alpha blocks. The
         // index offset of 2 applies to both: colour 0 + 2 = 2 and alpha 85 + 2 = 87.
         for (int i = 0; i < 4; i++) {
           s[8 * i + 3] = 0x02;              // colour: base 0, differential
           s[32 + 8 * i] = 0x55;             // alpha: individual, red 5 * 17 = 85
           s[32 + 8 * i + 3] = 0x00;
         }
         VkLowBytes data(s);
         vk_bitmap_convertfrometc(b, data.data(), 13);
         for (int i = 0; i < 25; i++) {
           ASSERT_EQ(b.pixels()[4 * i], 87);
           ASSERT_EQ(b.pixels()[4 * i + 1], 2);
         }
       }},
      {"vktc sizes of a 9x9 picture",
       [] {
         Bitmap b(9, 9, 8);
         // 9x9 pixels take 3 * 3 blocks of 4x4, at 8 or 16 bytes. Kind 3 uses 8x8 blocks of 24
         // bytes, 2 * 2 * 24 = 96. Kind 5 packs two pixels in a byte, 5 bytes a row over 9 rows.
         EXPECT_EQ(vk_bitmap_getvktcsize(b, 0), 72);
         EXPECT_EQ(vk_bitmap_getvktcsize(b, 1), 144);
         EXPECT_EQ(vk_bitmap_getvktcsize(b, 3), 96);
         EXPECT_EQ(vk_bitmap_getvktcsize(b, 5), 45);
         EXPECT_EQ(vk_bitmap_getvktcsize(b, 14), 0);
         EXPECT_EQ(vk_bitmap_getvktcsize(nullptr, 5), 0);
         EXPECT_EQ(vk_bitmap_getvktcsize(nullptr, 6), 2048);
       }},
      {"dxt1 c0 = c1: index 2 the endpoint, index 3 black and opaque; 0xFFFF is (248, 252, 248); 8 bits become 24",
       [] {
         Bitmap b(4, 4, 8);
         // 0xE4 is 11 10 01 00 in binary and is read from the low bits up, so each row uses the
         // four indices in order. Equal endpoints select the mode with three colours and black.
         static const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0, 1, 2, 3
         vk_bitmap_convertfromvktc(b, const_cast<uint8_t *>(block), 0);
         // The conversion changes the depth of the bitmap, so the pixel pointer is fetched
         // afterwards and pixels are three bytes apart: p[6] starts pixel 2 and p[9] pixel 3.
         EXPECT_EQ(b.b->bitpixel, 24);
         const uint8_t *p = b.pixels();
         EXPECT_EQ(p[0] * 65536 + p[1] * 256 + p[2], 248 * 65536 + 252 * 256 + 248);
         EXPECT_EQ(p[6] * 65536 + p[7] * 256 + p[8], 248 * 65536 + 252 * 256 + 248);
         EXPECT_EQ(p[9] + p[10] + p[11], 0);
       }},
      {"dxt3 nibble 15 gives 240; dxt5 a0 = 0, a1 = 255 gives index 6 = 0 and 7 = 255",
       [] {
         Bitmap b(4, 4, 32);
         // The two 0xFF bytes hold the alpha nibbles of the top row. A nibble is multiplied by 16,
         // so 15 gives 240; pixel 4 starts the second row, where the nibbles are 0.
         static uint8_t dxt3[16] = {0xFF, 0xFF};
         vk_bitmap_convertfromvktc(b, dxt3, 1);
         EXPECT_EQ(b.pixels()[0], 240);
         EXPECT_EQ(b.pixels()[4 * 4], 0);
         // Indices are three bits wide, lowest first. With a0 not above a1, indices 6 and 7 stand
         // for the fixed values 0 and 255 instead of interpolated ones.
         static uint8_t dxt5[16] = {0, 255, 0x06 | (7 << 3), 0};  // pixel 0 index 6, pixel 1 index 7
         vk_bitmap_convertfromvktc(b, dxt5, 2);
         EXPECT_EQ(b.pixels()[0], 0);
         EXPECT_EQ(b.pixels()[4], 255);
       }},
      {"vktc2 alpha 0x8F gives 0x80, 0x9F gives 0x9F; vktc1 colours",
       [] {
         Bitmap b(8, 8, 32);
         // Four big-endian colour words come first, then two bits per pixel. Here the first pixel
         // sits in the high bits: 0x13 is 00 01 00 11, the reverse of the DXT order.
         static uint8_t block[24] = {0x8F, 0x12, 0x9F, 0x34, 0, 0, 0, 0, 0x13};  // row 0: 0, 1, 0, 3
         vk_bitmap_convertfromvktc(b, block, 4);
         EXPECT_EQ(b.pixels()[0], 0x80);
         EXPECT_EQ(b.pixels()[1], 0xF0);
         EXPECT_EQ(b.pixels()[2], 0x10);
         EXPECT_EQ(b.pixels()[3], 0x20);
         EXPECT_EQ(b.pixels()[4], 0x9F);
         EXPECT_EQ(b.pixels()[12], 0);
         vk_bitmap_convertfromvktc(b, block, 3);
         EXPECT_EQ(b.b->bitpixel, 24);
         // Kind 3 reads the same word as 5-6-5, so red is the top five bits: 0x8F & 0xF8 = 0x88.
         EXPECT_EQ(b.pixels()[0], (0x8F12 >> 8) & 0xF8);
       }},
      {"paletted4: a 3x2 picture takes 2 bytes a row, the high nibble of the second ignored",
       [] {
         Bitmap b(3, 2, 32);
         // The low nibble is the left pixel: 0x21 gives 1, 2. With three pixels in a row the high
         // nibble of 0xF3 is padding, and the next row starts on a new byte.
         static uint8_t data[4] = {0x21, 0xF3, 0x54, 0xE6};
         vk_bitmap_convertfromvktc(b, data, 5);
         EXPECT_EQ(b.b->bitpixel, 8);
         EXPECT_EQ(b.b->size, 6);
         EXPECT_EQ(std::vector<uint8_t>(b.pixels(), b.pixels() + 6), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
       }},
      {"kinds outside 0..13 leave the picture; the bounded decoder refuses them and short data",
       [] {
         Bitmap b(4, 4, 24);
         b.pixels()[0] = 9;
         static uint8_t data[16] = {0};
         vk_bitmap_convertfromvktc(b, data, 14);
         vk_bitmap_convertfromvktc(b, data, -1);
         EXPECT_EQ(b.pixels()[0], 9);
         std::string out = vk_test_capture([&] {
           EXPECT_EQ(vk_bitmap_decodevktcdata(b, data, 16, 14), 0);
           // A DXT1 block needs 8 bytes, so 7 are refused by size. The length of a DCT stream
           // depends on its count bytes: three zeros end after three of the six blocks, which
           // gives the truncated message.
           EXPECT_EQ(vk_bitmap_decodevktcdata(b, data, 7, vk_bitmaptc_s3t1), 0);
           EXPECT_EQ(vk_bitmap_decodevktcdata(b, data, 3, vk_bitmaptc_dct1), 0);
         });
         EXPECT_NE(out.find("vk_bitmap_convertfromvktc() error: unknown texture-compression kind!"), std::string::npos);
         EXPECT_NE(out.find("vk_bitmap_convertfromvktc() error: texture-compressed picture too short!"), std::string::npos);
         EXPECT_NE(out.find("vk_bitmap_convertfromvktc() error: texture-compressed picture truncated!"), std::string::npos);
         EXPECT_EQ(b.b->bitpixel, 24);
         EXPECT_EQ(b.pixels()[0], 9);
       }},
      {"empty encoders write nothing",
       [] {
         Bitmap b(4, 4, 24);
         // With no output buffer the encoders must return 0, the number of bytes written.
         EXPECT_EQ(vk_bitmap_converttodct(b, nullptr, 8), 0);
         EXPECT_EQ(vk_bitmap_converttowavelet(b, nullptr, 10), 0);
         EXPECT_EQ(vk_bitmap_converttovktc(b, nullptr, 0), 0);
       }},
  };
  for (const EdgeCase &c : cases) {
    // The trace adds the case's name to failures inside it. A failed ASSERT leaves just the
    // lambda, so the loop goes on, but the rest of that case is skipped, including a closing reset
    // or free.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(BitmapCodecTest, BindingsNameEveryCodecOperationOnceWithItsBinder) {
  std::set<std::string> names;
  for (int i = 0; i < vk_bitmapcodec_nbbindings; i++) {
    const vk_tpimbinding &b = vk_bitmapcodec_bindings[i];
    // insert reports false for a name already in the set, which is how a duplicate binding is
    // found.
    EXPECT_TRUE(names.insert(b.name).second) << b.name;
    // These three operations return pointers and need the other call type; the remaining ones are
    // bound as returning an int. A new operation that returns a pointer has to be added here, and
    // the count of 36 below raised.
    bool pointer = std::string(b.name) == "vk_bitmap_getdctbuffer" || std::string(b.name) == "vk_bitmap_getwaveletbuffer" ||
                   std::string(b.name) == "vk_bitmap_newvqtable";
    EXPECT_EQ(b.calltype, pointer ? vk_pim_callvoid : vk_pim_callint) << b.name;
  }
  EXPECT_EQ(names.size(), 36u);
}

}  // namespace
