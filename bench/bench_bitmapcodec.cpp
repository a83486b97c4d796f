// Picture decoders of 1024 x 1024 pictures beside their references: DXT1, DXT5 and ETC1 beside
// Mesa's upload and read-back of the same data (under a display), and the DCT picture decoder
// beside libjpeg-turbo decoding a JPEG of that size with its float inverse DCT.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "bench_support.h"
#include "bitmap/vk_bitmapcodec.h"
#include "core/vk_mem.h"
#include "bitmap/vk_testmesa.h"

namespace {

const int kw = 1024, kh = 1024;

std::vector<uint8_t> noise(size_t bytes, uint32_t x) {
  std::vector<uint8_t> b(bytes);
  for (auto &v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

VkTestMesa *mesa() {
  static VkTestMesa *m = [] {
    VkTestMesa *t = new VkTestMesa;
    if (!t->open()) {
      std::fprintf(stderr, "no GL reference: %s\n", t->error().c_str());
      std::exit(1);
    }
    return t;
  }();
  return m;
}

void texture(benchmark::State &state, int kind, int depth, GLenum format, std::vector<uint8_t> data) {
  heaps h;
  vk_tbitmap *b = vk_bitmap_create("bench", kw, kh, depth);
  uint8_t *low = static_cast<uint8_t *>(vk_mem_alloc(static_cast<int>(data.size()), VK_HERE));
  std::copy(data.begin(), data.end(), low);
  std::vector<uint8_t> out(static_cast<size_t>(kw) * kh * 4);
  VkTestMesa *m = mesa();
  versus(
      state, [&] { vk_bitmap_convertfromvktc(b, low, kind); },
      [&] {
        m->upload(format, kw, kh, data.data(), static_cast<int>(data.size()));
        m->readback(kw, kh, out.data());
      },
      static_cast<int64_t>(kw) * kh);
  vk_mem_dealloc(low, VK_HERE);
  vk_bitmap_free(b);
}

void BM_dxt1_vs_mesa(benchmark::State &state) {
  texture(state, vk_bitmaptc_s3t1, 24, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, noise(kw * kh / 2, 1));
}
void BM_dxt5_vs_mesa(benchmark::State &state) {
  texture(state, vk_bitmaptc_s3t5, 32, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, noise(kw * kh, 2));
}
void BM_etc1_vs_mesa(benchmark::State &state) {
  std::vector<uint8_t> data = noise(kw * kh / 2, 3);
  for (size_t i = 0; i < data.size(); i += 8) data[i + 3] &= ~2;  // individual blocks: ETC1 everywhere
  texture(state, vk_bitmaptc_etc1, 32, GL_COMPRESSED_RGB8_ETC2, data);
}

// A smooth picture with some texture: the content of the DCT stream and of the JPEG.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> p(static_cast<size_t>(kw) * kh * 3);
  std::vector<uint8_t> grain = noise(p.size(), 4);
  for (int y = 0; y < kh; y++)
    for (int x = 0; x < kw; x++)
      for (int c = 0; c < 3; c++) {
        double v = 128 + 90 * std::sin((x * (c + 1)) / 70.0) * std::cos(y / (50.0 + 20 * c)) + (grain[(y * kw + x) * 3 + c] & 15);
        p[(y * kw + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
  return p;
}

// A DCT stream of the engine's first kind whose blocks carry as many coefficients as the JPEG's
// blocks do on average (given), with magnitudes falling along the zig-zag.
std::vector<uint8_t> dctstream(int coefficients) {
  std::vector<uint8_t> s, r = noise(static_cast<size_t>(kw) * kh, 5);
  size_t k = 0;
  int blocks = (kw / 16) * (kh / 16) * 6;
  for (int i = 0; i < blocks; i++) {
    int n = coefficients / 2 + r[k++ % r.size()] % (coefficients + 1);
    if (n > 64) n = 64;
    s.push_back(static_cast<uint8_t>(n));
    for (int j = 0; j < n; j++) {
      int m = j == 0 ? 60 : 1 + (24 >> (j / 8));
      s.push_back(static_cast<uint8_t>(static_cast<int>(r[k++ % r.size()] % (2 * m + 1)) - (j == 0 ? 0 : m)));
    }
  }
  return s;
}

std::vector<uint8_t> jpeg(const std::vector<uint8_t> &rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = kw;
  c.image_height = kh;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t *>(&rgb[c.next_scanline * kw * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

void decodejpeg(const std::vector<uint8_t> &file, std::vector<uint8_t> &out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.dct_method = JDCT_FLOAT;
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[d.output_scanline * kw * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void BM_dctpicture_vs_libjpegfloat(benchmark::State &state) {
  heaps h;
  std::vector<uint8_t> file = jpeg(picture()), out(static_cast<size_t>(kw) * kh * 3);
  // About as many coefficients per block as the JPEG's entropy-coded data suggests (a byte and a
  // half per non-zero coefficient).
  int coefficients = static_cast<int>(file.size() * 2 / 3 / ((kw / 16) * (kh / 16) * 6));
  std::vector<uint8_t> s = dctstream(coefficients < 1 ? 1 : coefficients);
  vk_tbitmap *b = vk_bitmap_create("bench", kw, kh, 24);
  uint8_t *low = static_cast<uint8_t *>(vk_mem_alloc(static_cast<int>(s.size()), VK_HERE));
  std::copy(s.begin(), s.end(), low);
  versus(
      state, [&] { vk_bitmap_convertfromdct(b, low, vk_bitmaptc_dct1); }, [&] { decodejpeg(file, out); },
      static_cast<int64_t>(kw) * kh);
  state.counters["coefficients_per_block"] = coefficients;
  vk_mem_dealloc(low, VK_HERE);
  vk_bitmap_free(b);
}

BENCHMARK(BM_dxt1_vs_mesa)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dxt5_vs_mesa)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_etc1_vs_mesa)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dctpicture_vs_libjpegfloat)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
