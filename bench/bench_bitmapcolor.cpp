// Palette reduction of a 512 x 512 photo-like picture: fastconvert8 (one pass over 256 YUV bins)
// and the quantising conversion to 8 bits, beside libimagequant on the same picture (256 colours,
// no dithering). Each run reports its time and its mean error (the mean over the pixels of the
// summed absolute differences of red, green and blue against the origin); the program ends with
// the time ratios engine / libimagequant. Target: fastconvert8 faster than libimagequant.
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"

namespace {

// Each benchmark works on the one picture held by origin() as R, G, B, A bytes. The engine side
// gets it through enginepicture, converts a fresh copy per iteration and reads the pixels back;
// the libimagequant side quantises the bytes directly and expands its indices through the palette.
// Both end in the same R, G, B, A layout, so meanerror can judge them alike, and copying,
// read-back and error measurement stay outside the timed part. main then looks the times up by
// benchmark name.
const int kside = 512;

// A picture with the look of a photo: smooth shaded regions, a few edges and some grain.
std::vector<uint8_t> photo() {
  std::vector<uint8_t> rgba(size_t(kside) * kside * 4);
  // The fixed seed gives the same picture on every run, so times and errors stay comparable.
  uint32_t seed = 38;
  for (int y = 0; y < kside; y++)
    for (int x = 0; x < kside; x++) {
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so the grain runs from -4 to 3. One value serves all three
      // channels of a pixel, which varies brightness rather than hue.
      const int grain = static_cast<int>(seed >> 29) - 4;
      const double fx = x / double(kside), fy = y / double(kside);
      double r = 120 + 90 * std::sin(fx * 5.0 + fy * 2.0), g = 110 + 80 * std::cos(fy * 4.0 - fx),
             b = 100 + 70 * std::sin((fx + fy) * 7.0);
      if ((x - 300) * (x - 300) + (y - 200) * (y - 200) < 90 * 90) {  // a bright disc
        r = 230 - 60 * fy;
        g = 200 - 40 * fx;
        b = 60;
      }
      if (y > 400 && x < 250) {  // a dark band
        r *= 0.35;
        g *= 0.4;
        b *= 0.5;
      }
      uint8_t *p = &rgba[(size_t(y) * kside + x) * 4];
      const double c[3] = {r, g, b};
      for (int k = 0; k < 3; k++) {
        const int v = static_cast<int>(c[k]) + grain;
        p[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      p[3] = 255;
    }
  return rgba;
}

const std::vector<uint8_t> &origin() {
  // Built at the first call, which each benchmark makes before its timed loop.
  static const std::vector<uint8_t> rgba = photo();
  return rgba;
}

// Alpha is left out, and the sum is divided by pixels, not channels: a pixel off by 2, 1 and 3
// adds 6. The argument must be at least as long as the origin.
double meanerror(const std::vector<uint8_t> &rgba) {
  const std::vector<uint8_t> &o = origin();
  int64_t total = 0;
  for (size_t i = 0; i < o.size(); i += 4)
    for (int k = 0; k < 3; k++) total += std::abs(int(rgba[i + k]) - int(o[i + k]));
  return double(total) / (double(kside) * kside);
}

// Keeps the driver running for one benchmark; bitmaps are created after it starts and freed before
// its destructor stops it.
struct engine {
  vk_texternplugin *table;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
  }
  ~engine() { vk_driver_stop(table); }
};

vk_tbitmap *enginepicture() {
  vk_tbitmap *b = vk_bitmap_create("photo", kside, kside, 32);
  const std::vector<uint8_t> &o = origin();
  for (size_t i = 0; i < o.size(); i += 4) {
    // The engine's 32-bit pixel is stored alpha first, so origin bytes R, G, B, A go in as A, R,
    // G, B.
    b->picture[i] = o[i + 3];
    b->picture[i + 1] = o[i];
    b->picture[i + 2] = o[i + 1];
    b->picture[i + 3] = o[i + 2];
  }
  return b;
}

void engineconvert(benchmark::State &state, void (*convert)(vk_tbitmap *)) {
  engine e;
  vk_tbitmap *source = enginepicture();
  std::vector<uint8_t> back(origin().size());
  for (auto _ : state) {
    state.PauseTiming();
    // The conversion changes the bitmap in place, so without a new copy the second iteration would
    // start from an already reduced picture.
    vk_tbitmap *b = vk_bitmap_copy(source);
    state.ResumeTiming();
    convert(b);
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (int y = 0, i = 0; y < kside; y++)
      for (int x = 0; x < kside; x++, i += 4) {
        int a, r, g, bl;
        // Gives the pixel's colour whatever the depth, so the 8-bit result needs no palette lookup
        // here.
        vk_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
        back[i] = uint8_t(r);
        back[i + 1] = uint8_t(g);
        back[i + 2] = uint8_t(bl);
        back[i + 3] = uint8_t(a);
      }
    state.counters["mean_error"] = meanerror(back);
    vk_bitmap_free(b);
    state.ResumeTiming();
  }
  vk_bitmap_free(source);
}

void BM_fastconvert8(benchmark::State &state) { engineconvert(state, vk_bitmap_fastconvert8); }
void BM_convertto8(benchmark::State &state) { engineconvert(state, vk_bitmap_convertto8); }

void BM_libimagequant(benchmark::State &state) {
  const std::vector<uint8_t> &o = origin();
  std::vector<uint8_t> indices(size_t(kside) * kside), back(o.size());
  for (auto _ : state) {
    liq_attr *attr = liq_attr_create();
    liq_image *image = liq_image_create_rgba(attr, o.data(), kside, kside, 0);
    liq_result *result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
      state.SkipWithError("libimagequant refused the picture");
      break;
    }
    liq_set_dithering_level(result, 0);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    // Fetched after the remapping, which may still adjust the entries. The palette belongs to the
    // result, so it is read before liq_result_destroy.
    const liq_palette *palette = liq_get_palette(result);
    benchmark::DoNotOptimize(palette);
    state.PauseTiming();
    for (size_t i = 0; i < indices.size(); i++) {
      const liq_color &c = palette->entries[indices[i]];
      back[i * 4] = c.r;
      back[i * 4 + 1] = c.g;
      back[i * 4 + 2] = c.b;
      back[i * 4 + 3] = c.a;
    }
    state.counters["mean_error"] = meanerror(back);
    state.ResumeTiming();
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
}

BENCHMARK(BM_fastconvert8)->Unit(benchmark::kMillisecond);
// A fixed iteration count adds "/iterations:2" to the reported name; the lookup in main must
// change with it.
BENCHMARK(BM_convertto8)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_libimagequant)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A ratio below 1 means the engine is the faster.
  std::printf("512 x 512 to 256 colours, time engine / libimagequant: fastconvert8 %.2f, convert to 8 bits %.2f\n",
              reporter.ratio("BM_fastconvert8", "BM_libimagequant"), reporter.ratio("BM_convertto8/iterations:2", "BM_libimagequant"));
  benchmark::Shutdown();
  return 0;
}
