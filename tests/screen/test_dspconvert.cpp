// Pixel-format conversions: known answers, the same frames converted by ffmpeg (nearest-neighbour
// scaler, no dither) on its test picture and on random frames, and chunky-to-planar.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"

namespace {

using bytes = std::vector<uint8_t>;

// Lays 16-bit values out in little-endian byte order, so 0x07E0 becomes E0 07; bits above the low
// 16 are dropped. The tests use it to state inputs and expected results as they lie in memory.
bytes le16(std::initializer_list<unsigned> values) {
  bytes b;
  for (unsigned v : values) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  return b;
}

// The platform's 32-bit table: 0x00RRGGBB with each channel at the top of its byte; the 15-bit
// one moves red and green down one place.
std::vector<uint32_t> table32() {
  std::vector<uint32_t> t(65536);
  // For 0xFFFF the three terms are 0xF80000, 0xFC00 and 0xF8, giving 0x00F8FCF8. Stored
  // little-endian that is F8 FC F8 00, the bytes the "16to32 table" row expects.
  for (uint32_t v = 0; v < 65536; v++) t[v] = ((v >> 11) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3);
  return t;
}

// Runs each converter on one or two pixels with hand-worked results. The 16-bit sources are tried
// both with a null table, where the converter computes the pixel itself, and with a caller's
// table; the two may differ in padding or flag bits, as white in 15 bits does: 0xFFFF computed,
// 0x7FFF from the table.
TEST(DspConvert, KnownAnswers) {
  struct row {
    const char *what;
    void (*op)(const void *, void *, const void *, int);
    bool table;
    bytes in, out;
  } tabled[] = {
      {"16to15 white", vk_dsp_flush16to15, false, le16({0xFFFF}), le16({0xFFFF})},
      {"16to15 black", vk_dsp_flush16to15, false, le16({0x0000}), le16({0x8000})},
      {"16to15 green", vk_dsp_flush16to15, false, le16({0x07E0}), le16({0x83E0})},
      {"16to24 red", vk_dsp_flush16to24, false, le16({0xF800}), {248, 0, 0}},
      {"16to24 blue", vk_dsp_flush16to24, false, le16({0x001F}), {0, 0, 248}},
      {"16to24 table", vk_dsp_flush16to24, true, le16({0xFFFF}), {248, 252, 248}},
      {"16to32 white", vk_dsp_flush16to32, false, le16({0xFFFF}), {255, 248, 252, 248}},
      {"16to32 table", vk_dsp_flush16to32, true, le16({0xFFFF}), {0xF8, 0xFC, 0xF8, 0x00}},
      {"16to15 table", vk_dsp_flush16to15, true, le16({0xFFFF, 0x07E0}), le16({0x7FFF, 0x03E0})},
  };
  std::vector<uint32_t> t32 = table32(), t15(65536);
  // The shift by 6 drops green's lowest bit and the shift back by 5 puts red and green in their
  // 15-bit places: 0x07E0 gives 0x1F, then 0x03E0. Bit 15 stays clear, unlike in the rows without
  // a table.
  for (uint32_t v = 0; v < 65536; v++) t15[v] = ((v >> 6) << 5) | (v & 0x1F);
  for (const row &r : tabled) {
    // One byte more than the result needs, preset to 0xEE: a converter that writes past its last
    // pixel changes it and fails the check on out.back().
    bytes out(r.out.size() + 1, 0xEE);
    const void *table = r.table ? (r.op == vk_dsp_flush16to15 ? t15.data() : t32.data()) : nullptr;
    // The count is in pixels, hence the input size halved for these 16-bit sources.
    r.op(r.in.data(), out.data(), table, static_cast<int>(r.in.size() / 2));
    EXPECT_EQ(bytes(out.begin(), out.end() - 1), r.out) << r.what;
    EXPECT_EQ(out.back(), 0xEE) << r.what;
  }
  struct plain {
    const char *what;
    void (*op)(const void *, void *, int);
    bytes in, out;
  } plains[] = {
      {"24to16 white", vk_dsp_flush24to16, {255, 255, 255}, le16({0xFFFF})},
      {"24to16 low bits", vk_dsp_flush24to16, {7, 3, 7}, le16({0x0000})},
      {"32to15 alpha clear", vk_dsp_flush32to15, {0x7F, 255, 255, 255}, le16({0x7FFF})},
      {"32to15 alpha set", vk_dsp_flush32to15, {0x80, 0, 0, 0}, le16({0x8000})},
      {"32to12", vk_dsp_flush32to12, {0xF0, 0x10, 0x20, 0x3F}, le16({0xF123})},
      {"invert16", vk_dsp_invert16, le16({0x1234}), le16({0x3412})},
  };
  for (const plain &r : plains) {
    bytes out(r.out.size() + 1, 0xEE);
    // vk_dsp_invert16 counts bytes, while the other converters here count pixels, and their rows
    // hold a single pixel.
    int n = r.op == vk_dsp_invert16 ? static_cast<int>(r.in.size()) : 1;
    r.op(r.in.data(), out.data(), n);
    EXPECT_EQ(bytes(out.begin(), out.end() - 1), r.out) << r.what;
    EXPECT_EQ(out.back(), 0xEE) << r.what;
  }
  // Blur: 0xFFFF over 0x0000; white over white loses the low bit of red and green.
  bytes blur = le16({0x0000, 0xFFFF}), src = le16({0xFFFF, 0xFFFF});
  // The destination is also an input, mixed half and half with the source. Over black, white's
  // channels 31, 63, 31 become 15, 31, 15, which is 0x7BEF; over white, red and green come to 15 +
  // 15 = 30 and 31 + 31 = 62 while blue stays 31, which is 0xF7DF.
  vk_dsp_flushblur16(src.data(), blur.data(), 2);
  EXPECT_EQ(blur, le16({0x7BEF, 0xF7DF}));
  // invert16 of five bytes swaps two values and leaves the fifth byte.
  bytes five = {1, 2, 3, 4, 5}, swapped(5, 0xEE);
  // The odd last byte is not copied either: the destination keeps its 0xEE there.
  vk_dsp_invert16(five.data(), swapped.data(), 5);
  EXPECT_EQ(swapped, bytes({2, 1, 4, 3, 0xEE}));
  // Through the caller's tables: 8 to 16 and 16 to 8.
  uint16_t palette[256];
  uint8_t index[65536];
  // Multiplying by 257 repeats the index in both bytes, so 1 maps to 0x0101 and 255 to 0xFFFF.
  for (int i = 0; i < 256; i++) palette[i] = static_cast<uint16_t>(i * 257);
  // Each 16-bit value maps to its high byte, so a source read in the wrong byte order would give
  // 0x34 instead of 0x12 for 0x1234.
  for (int i = 0; i < 65536; i++) index[i] = static_cast<uint8_t>(i >> 8);
  bytes eight = {0, 1, 255}, sixteen(6);
  vk_dsp_flush8to16(eight.data(), sixteen.data(), palette, 3);
  EXPECT_EQ(sixteen, le16({0x0000, 0x0101, 0xFFFF}));
  bytes back(3);
  vk_dsp_flush16to8(le16({0x1234, 0xABCD, 0x00FF}).data(), back.data(), index, 3);
  EXPECT_EQ(back, bytes({0x12, 0xAB, 0x00}));
  // Counts of 0 or less, null buffers and a missing required table do nothing.
  bytes untouched(8, 0xEE);
  vk_dsp_flush16to32(src.data(), untouched.data(), nullptr, 0);
  vk_dsp_flush24to16(src.data(), untouched.data(), -4);
  vk_dsp_flush8to16(eight.data(), untouched.data(), nullptr, 3);
  vk_dsp_flush16to8(src.data(), untouched.data(), nullptr, 2);
  vk_dsp_flush32to12(nullptr, untouched.data(), 2);
  // A count of one byte holds no whole pair to swap.
  vk_dsp_invert16(src.data(), untouched.data(), 1);
  EXPECT_EQ(untouched, bytes(8, 0xEE));
}

// Converts through ffmpeg's nearest-neighbour scaler without dither: input pixel format and
// bytes in, output bytes out.
bytes ffmpeg(const std::string &from, const std::string &to, int w, int h, const bytes &in) {
  std::string dir = vk_test_binarydir() + "/dspconvert_";
  std::string source = dir + from + ".raw", target = dir + from + "_" + to + ".raw";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ffmpeg opens it.
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char *>(in.data()), static_cast<std::streamsize>(in.size()));
  std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " + from + " -s " + std::to_string(w) + "x" +
                        std::to_string(h) + " -i " + source +
                        " -sws_flags neighbor -sws_dither none -f rawvideo -pix_fmt " + to + " " + target;
  // A failed run is reported without stopping the test; with no output file the result is empty,
  // so the caller's comparison fails too.
  EXPECT_EQ(system(command.c_str()), 0) << command;
  std::ifstream f(target, std::ios::binary);
  bytes out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(source.c_str());
  std::remove(target.c_str());
  return out;
}

// ffmpeg's test picture as 24-bit bytes.
bytes testpicture(int w, int h) {
  std::string target = vk_test_binarydir() + "/dspconvert_testsrc.raw";
  std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
                        ":rate=1 -frames:v 1 -f rawvideo -pix_fmt rgb24 " + target;
  EXPECT_EQ(system(command.c_str()), 0) << command;
  std::ifstream f(target, std::ios::binary);
  bytes out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(target.c_str());
  return out;
}

// A fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
bytes randombytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  bytes b(n);
  for (auto &x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Each channel's low bits (those the 16-bit source never had) and the given alpha bits cleared.
bytes masked(bytes b, const bytes &mask) {
  // The mask repeats along the buffer, so its length must be the size of one pixel: 3 bytes for
  // rgb24, 4 for argb, 2 for 15-bit values.
  for (size_t i = 0; i < b.size(); i++) b[i] &= mask[i % mask.size()];
  return b;
}

TEST(DspConvert, AgreesWithFfmpeg) {
  const int w = 160, h = 120, n = w * h;
  bytes pictures24[] = {testpicture(w, h), randombytes(n * 3, 1)};
  for (const bytes &p24 : pictures24) {
    // Stops here if ffmpeg gave a short picture, since the conversion below reads n * 3 bytes.
    ASSERT_EQ(p24.size(), static_cast<size_t>(n * 3));
    bytes ours(n * 2);
    vk_dsp_flush24to16(p24.data(), ours.data(), n);
    EXPECT_EQ(ours, ffmpeg("rgb24", "rgb565le", w, h, p24)) << "rgb24 to rgb565le";
    // The 16-bit picture made from it, and a random one, into 24, 32 and 15 bits.
    for (const bytes &p16 : {ours, randombytes(n * 2, 2)}) {
      bytes o24(n * 3), o32(n * 4), o15(n * 2);
      vk_dsp_flush16to24(p16.data(), o24.data(), nullptr, n);
      vk_dsp_flush16to32(p16.data(), o32.data(), nullptr, n);
      vk_dsp_flush16to15(p16.data(), o15.data(), nullptr, n);
      // The masks follow memory order: argb has alpha first and compares it in full, and in the
      // little-endian 15-bit pixel the flag is the top bit of the second byte, cleared by 0x7F.
      const bytes rgb = {0xF8, 0xFC, 0xF8}, argb = {0xFF, 0xF8, 0xFC, 0xF8}, flag = {0xFF, 0x7F};
      EXPECT_EQ(masked(o24, rgb), masked(ffmpeg("rgb565le", "rgb24", w, h, p16), rgb)) << "rgb565le to rgb24";
      EXPECT_EQ(masked(o32, argb), masked(ffmpeg("rgb565le", "argb", w, h, p16), argb)) << "rgb565le to argb";
      EXPECT_EQ(masked(o15, flag), masked(ffmpeg("rgb565le", "rgb555le", w, h, p16), flag)) << "rgb565le to rgb555le";
    }
  }
  bytes p32 = randombytes(n * 4, 3), o15(n * 2);
  vk_dsp_flush32to15(p32.data(), o15.data(), n);
  const bytes flag = {0xFF, 0x7F};
  EXPECT_EQ(masked(o15, flag), masked(ffmpeg("argb", "rgb555le", w, h, p32), flag)) << "argb to rgb555le";
  // The flag masked out above is checked on its own: it must be the top bit of the alpha byte, so
  // 0x7F gives 0 and 0x80 gives 1.
  for (int i = 0; i < n; i++) EXPECT_EQ(o15[2 * i + 1] >> 7, p32[4 * i] >> 7) << "alpha flag " << i;
}

class DspChunkyTest : public VkEngineTest {};

TEST_F(DspChunkyTest, TablesAndPlanes) {
  // Plane counts outside 1 to 8 still give a usable table: 0 yields room for at least one plane
  // and 20 for at least eight. A plane takes 2048 bytes, 8 for each of the 256 colour indices.
  uint8_t *one = static_cast<uint8_t *>(vk_dsp_createchunkytoplanartable(0));
  uint8_t *eight = static_cast<uint8_t *>(vk_dsp_createchunkytoplanartable(20));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(eight, nullptr);
  EXPECT_GE(vk_mem_getsize(one), 2048);
  EXPECT_GE(vk_mem_getsize(eight), 8 * 2048);
  EXPECT_EQ(vk_dsp_getchunkytableoffset(3), 3 * 2048);
  // An entry holds bit p of index v, moved to the place of pixel k in a plane byte, the first
  // pixel at the top. For p = 1 and v = 2, k = 0 gives 0x80 and k = 7 gives 0x01, so eight pixels'
  // entries combine into one byte.
  for (int p = 0; p < 8; p++)
    for (int v = 0; v < 256; v++)
      for (int k = 0; k < 8; k++)
        ASSERT_EQ(eight[p * 2048 + v * 8 + k], ((v >> p) & 1) << (7 - k)) << p << " " << v << " " << k;
  // The screen table: an RGB565 value's colour index is its low byte.
  std::vector<uint8_t> screen(65536);
  for (int i = 0; i < 65536; i++) screen[i] = static_cast<uint8_t>(i);
  bytes pixels = le16({1, 0, 0, 0, 0, 0, 0, 1});
  uint8_t planes[2] = {0xEE, 0xEE};
  // The last argument counts plane bytes, each made from eight pixels. The first and last pixels
  // have index 1, so plane 0 gets 0x80 + 0x01 = 0x81 and plane 1 gets 0.
  vk_dsp_chunky16toplanar(screen.data(), eight, vk_dsp_getchunkytableoffset(0), pixels.data(), planes, 1);
  vk_dsp_chunky16toplanar(screen.data(), eight, vk_dsp_getchunkytableoffset(1), pixels.data(), planes + 1, 1);
  EXPECT_EQ(planes[0], 0x81);
  EXPECT_EQ(planes[1], 0x00);
  // The fast form gives every plane at once, as the plane-by-plane form does.
  const int nbbyte = 97, offset = 101;
  // Each plane byte consumes eight 16-bit pixels, hence 16 source bytes. Planes start 101 bytes
  // apart but are 97 long, leaving four bytes between them.
  bytes source = randombytes(nbbyte * 16, 4);
  for (int nbplane = 1; nbplane <= 8; nbplane++) {
    bytes fast(offset * 8, 0xEE), slow(offset * 8, 0xEE);
    vk_dsp_fastchunky16toplanar(screen.data(), eight, source.data(), fast.data(), nbbyte, nbplane, offset);
    for (int p = 0; p < nbplane; p++)
      vk_dsp_chunky16toplanar(screen.data(), eight, vk_dsp_getchunkytableoffset(p), source.data(),
                              slow.data() + p * offset, nbbyte);
    // The whole buffers are compared, so the gaps and the planes past nbplane must still hold
    // 0xEE.
    EXPECT_EQ(fast, slow) << nbplane << " planes";
  }
  // Sized for nine planes, so that a call that wrongly accepted 9 would write inside the buffer
  // and show up in the comparison. Plane counts of 9 and 0 must write nothing.
  bytes untouched(offset * 9, 0xEE);
  vk_dsp_fastchunky16toplanar(screen.data(), eight, source.data(), untouched.data(), nbbyte, 9, offset);
  vk_dsp_fastchunky16toplanar(screen.data(), eight, source.data(), untouched.data(), nbbyte, 0, offset);
  EXPECT_EQ(untouched, bytes(offset * 9, 0xEE));
  vk_mem_dealloc(one, VK_HERE);
  vk_mem_dealloc(eight, VK_HERE);
}

}  // namespace
