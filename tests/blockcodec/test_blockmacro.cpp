// The DCT-macroblock decoders: known answers of hand-encoded payloads, random macroblocks against
// libjpeg-turbo's float decoder of the same coefficients, and a fuzz loop under the sanitizers.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "blockcodec/blocktestb.h"

namespace {

using blocktest::lcg;
using blocktest::picture;
using blocktestb::dctdecoders;
using blocktestb::packed;
using blocktestb::run;

class BlockMacro : public blocktestb::suite {};

// A coded macroblock of blocks holding only a DC coefficient each: alpha (formats with alpha),
// the four luminance blocks, then Cb and Cr.
std::vector<int> dconly(int format, int a, int y, int cb, int cr) {
  std::vector<int> m;
  if (format != 0)
    for (int i = 0; i < 4; i++) m.insert(m.end(), {1, a});
  for (int i = 0; i < 4; i++) m.insert(m.end(), {1, y});
  m.insert(m.end(), {1, cb, 1, cr});
  return m;
}

struct macrocase {
  const char *name;
  int format, w, h;
  std::vector<int> payload;
  std::function<int(int x, int y)> expect;  // -1: as the output held it, -3: the previous frame
};

std::vector<int> join(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<macrocase> &cases() {
  static const std::vector<macrocase> c = {
      {"all counts 0: 0x0420", 0, 16, 16, {0, 0, 0, 0, 0, 0, 0}, [](int, int) { return 0x0420; }},
      {"DC 64 everywhere: 0x8410", 0, 16, 16, join(dconly(0, 0, 64, 64, 64), {0}), [](int, int) { return 0x8410; }},
      {"luma 254: white", 0, 16, 16, join(dconly(0, 0, 127, 64, 64), {0}), [](int, int) { return 0xFFFF; }},
      {"luma 16: black", 0, 16, 16, join(dconly(0, 0, 8, 64, 64), {0}), [](int, int) { return 0x0000; }},
      {"ARGB1555 alpha 126 clears the bit", 1, 16, 16, join(dconly(1, 63, 64, 64, 64), {0}),
       [](int, int) { return 0x4210; }},
      {"ARGB1555 alpha 128 sets the bit", 1, 16, 16, join(dconly(1, 64, 64, 64, 64), {0}),
       [](int, int) { return 0xC210; }},
      {"ARGB4444 keeps the top bits of alpha", 2, 16, 16, join(dconly(2, 127, 64, 64, 64), {0}),
       [](int, int) { return 0xF888; }},
      {"ARGB4444 alpha 128", 2, 16, 16, join(dconly(2, 64, 8, 64, 64), {0}), [](int, int) { return 0x8000; }},
      {"a negative DC 0xFF clamps to 0", 2, 16, 16, join(dconly(2, 0xFF, 64, 64, 64), {0}),
       [](int, int) { return 0x0888; }},
      {"40 x 20: two macroblocks, margins untouched", 0, 40, 20, join(dconly(0, 0, 64, 64, 64), {65, 0}),
       [](int x, int y) { return y >= 16 || x >= 32 ? -1
                                 : x < 16           ? 0x8410
                                                    : -3; }},
      {"counts above 64 are read past", 0, 16, 16,
       [] {
         std::vector<int> m = {66, 64};
         m.insert(m.end(), 65, 0);  // 66 coefficients, DC 64, the last two dropped
         return join(m, {0, 0, 0, 1, 64, 1, 64, 0});
       }(),
       [](int x, int y) { return x < 8 && y < 8 ? 0x8410 : 0x0000; }},
  };
  return c;
}

TEST_F(BlockMacro, PayloadsGiveTheirPixels) {
  for (const macrocase &k : cases()) {
    SCOPED_TRACE(k.name);
    picture prev = blocktestb::randompicture(k.w, k.h, 31), out = blocktestb::randompicture(k.w, k.h, 32);
    picture before = out;
    std::vector<uint8_t> payload(k.payload.begin(), k.payload.end());
    std::vector<uint8_t> bytes = packed(payload);
    EXPECT_EQ(run(dctdecoders[k.format], bytes, prev, out), static_cast<long>(bytes.size()));
    blocktestb::expectpixels(out, before, prev, k.expect);
  }
}

TEST_F(BlockMacro, ShortPayloadKeepsTheRestAndSkipsThePass) {
  // The second macroblock's record ends early; the threshold would smooth everything.
  std::vector<int> p = join(dconly(0, 0, 64, 64, 64), {1, 5, 1});
  std::vector<uint8_t> payload(p.begin(), p.end());
  picture prev(32, 16, 0x1111), out(32, 16, 0x2222);
  run(dctdecoders[0], packed(payload), prev, out);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(out.at(x, y), x < 16 ? 0x8410 : 0x2222) << x << ", " << y;
}

// ---- against libjpeg-turbo

// JPEG's zigzag order (the natural index of the k-th coefficient) and Table K.1 in natural order.
const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
const unsigned int k1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                             14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                             18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                             49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Quantized coefficients of one block in zigzag order (count, then values).
struct coefblock {
  int n;
  int8_t c[64];
};

// Writes the blocks into a 4:2:0 JPEG (Y blocks by position, then Cb and Cr at half resolution),
// every DC lowered by 64, and decodes it with the float IDCT and plain replication into Y, Cb, Cr.
std::vector<uint8_t> libjpegsamples(int w, int h, const std::vector<coefblock> &yb, const std::vector<coefblock> &cbb,
                                    const std::vector<coefblock> &crb) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCbCr);
  jpeg_add_quant_table(&c, 0, k1, 100, TRUE);
  for (int i = 0; i < 3; i++) {
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = i == 0 ? 2 : 1;
    c.comp_info[i].quant_tbl_no = 0;
  }
  // The writer reads as many block rows at a time as a component's vertical sampling factor.
  jvirt_barray_ptr arrays[3];
  const std::vector<coefblock> *src[3] = {&yb, &cbb, &crb};
  for (int i = 0; i < 3; i++) {
    int bw = i == 0 ? w / 8 : w / 16, bh = i == 0 ? h / 8 : h / 16;
    arrays[i] = (*c.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                              static_cast<JDIMENSION>(bw), static_cast<JDIMENSION>(bh),
                                              static_cast<JDIMENSION>(i == 0 ? 2 : 1));
  }
  jpeg_write_coefficients(&c, arrays);
  for (int i = 0; i < 3; i++) {
    int bw = i == 0 ? w / 8 : w / 16, bh = i == 0 ? h / 8 : h / 16;
    for (int by = 0; by < bh; by++) {
      JBLOCKARRAY row = (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c), arrays[i],
                                                     static_cast<JDIMENSION>(by), 1, TRUE);
      for (int bx = 0; bx < bw; bx++) {
        const coefblock &b = (*src[i])[static_cast<size_t>(by * bw + bx)];
        JCOEF *out = row[0][bx];
        for (int k = 0; k < 64; k++) out[zigzag[k]] = static_cast<JCOEF>(k < b.n ? b.c[k] : 0);
        out[0] = static_cast<JCOEF>(out[0] - 64);
      }
    }
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, mem, size);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_YCbCr;
  d.dct_method = JDCT_FLOAT;
  d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> samples(static_cast<size_t>(w * h * 3));
  while (d.output_scanline < d.output_height) {
    JSAMPROW line = samples.data() + static_cast<size_t>(d.output_scanline) * static_cast<size_t>(w) * 3;
    jpeg_read_scanlines(&d, &line, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(mem);
  return samples;
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

TEST_F(BlockMacro, RandomMacroblocksMatchLibjpegFloatDecoding) {
  const int w = 64, h = 48, mbw = w / 16, mbh = h / 16;
  lcg r(4040);
  for (int format = 0; format < 3; format++)
    for (int round = 0; round < 4; round++) {
      SCOPED_TRACE(testing::Message() << "format " << format << " round " << round);
      // The bitmap module's inverse DCT runs the factorised flow graph without its per-frequency
      // prescaling, so it equals a true inverse DCT only for the frequencies whose prescale factor is
      // 1: 0 and 4 in each direction (zigzag positions 0, 10, 14 and 39). Moderate values keep
      // libjpeg's samples inside its range-limit table.
      auto randomblock = [&r]() {
        coefblock b;
        b.n = r.below(41);
        for (int k = 0; k < 64; k++) {
          bool neutral = k == 10 || k == 14 || k == 39;
          b.c[k] = static_cast<int8_t>(k == 0 ? r.below(128) : neutral ? r.below(9) - 4 : 0);
        }
        return b;
      };
      std::vector<coefblock> yb(static_cast<size_t>(mbw * mbh * 4)), cbb(static_cast<size_t>(mbw * mbh)),
          crb(static_cast<size_t>(mbw * mbh));
      std::vector<uint8_t> payload;
      auto put = [&payload](const coefblock &b) {
        payload.push_back(static_cast<uint8_t>(b.n));
        for (int k = 0; k < b.n; k++) payload.push_back(static_cast<uint8_t>(b.c[k]));
      };
      for (int my = 0; my < mbh; my++)
        for (int mx = 0; mx < mbw; mx++) {
          coefblock q[4];
          for (int i = 0; i < 4; i++) {
            q[i] = randomblock();
            yb[static_cast<size_t>((2 * my + i / 2) * (w / 8) + 2 * mx + i % 2)] = q[i];
          }
          coefblock cb = randomblock(), cr = randomblock();
          cbb[static_cast<size_t>(my * mbw + mx)] = cb;
          crb[static_cast<size_t>(my * mbw + mx)] = cr;
          // The alpha blocks repeat the luminance ones, so alpha follows libjpeg's Y samples.
          if (format != 0)
            for (const coefblock &b : q) put(b);
          for (const coefblock &b : q) put(b);
          put(cb);
          put(cr);
        }
      payload.push_back(0);
      picture prev(w, h, 0), out(w, h, 0);
      run(dctdecoders[format], packed(payload), prev, out);
      std::vector<uint8_t> s = libjpegsamples(w, h, yb, cbb, crb);
      // Field layouts: shift and width of alpha, red, green, blue.
      const int layout[3][4][2] = {
          {{0, 0}, {11, 5}, {5, 6}, {0, 5}}, {{15, 1}, {10, 5}, {5, 5}, {0, 5}}, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}};
      int wrong = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint8_t *p = &s[static_cast<size_t>((y * w + x) * 3)];
          int l = 298 * (p[0] - 16), u = p[1] - 128, v = p[2] - 128;
          int want[4] = {p[0], clamp255((l + 409 * v + 128) >> 8), clamp255((l - 100 * u - 208 * v + 128) >> 8),
                         clamp255((l + 516 * u + 128) >> 8)};
          for (int ch = format == 0 ? 1 : 0; ch < 4; ch++) {
            int shift = layout[format][ch][0], bits = layout[format][ch][1];
            int got = (out.at(x, y) >> shift) & ((1 << bits) - 1), expect = want[ch] >> (8 - bits);
            if (std::abs(got - expect) > 1 && wrong++ < 4)
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": " << got << ", libjpeg "
                            << expect;
          }
        }
    }
}

TEST_F(BlockMacro, FuzzStaysInsideItsBuffers) {
  lcg r(40204);
  int rounds = vk_test_fuzzrounds(100000);
  // Refusals print their console lines: one capture around the whole loop.
  vk_test_capture([&] {
    for (int format = 0; format < 3; format++)
      for (int round = 0; round < rounds; round++) {
        bool large = r.below(64) == 0;
        int w = large ? r.below(101) : r.below(33), h = large ? r.below(101) : r.below(33);
        std::vector<uint8_t> payload;
        for (int m = (w / 16) * (h / 16) + r.below(2); m > 0; m--) {
          if (r.below(3) == 0) {
            payload.push_back(65);
            continue;
          }
          for (int b = format == 0 ? 6 : 10; b > 0; b--) {
            int n = r.below(16) == 0 ? r.below(256) : r.below(8);
            payload.push_back(static_cast<uint8_t>(n));
            for (int i = 0; i < n; i++) payload.push_back(static_cast<uint8_t>(r.next()));
          }
        }
        payload.push_back(static_cast<uint8_t>(r.below(2) ? r.next() : 0));
        ASSERT_TRUE(blocktestb::fuzzrun(dctdecoders[format], blocktestb::mangled(r, payload), w, h)) << round;
      }
  });
}

}  // namespace
