// Pixel conversions of a 640 x 480 frame beside plain loops of the same conversion, and the
// bilinear zoom of 640 x 480 to 1024 x 768 beside libswscale's bilinear scaler.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

#include "bench_support.h"
#include "core/vk_dsp.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"

namespace {

// kn is 307,200 pixels; buffer sizes below are kn times the bytes per pixel of each format.
const int kw = 640, kh = 480, kn = kw * kh;

// The seed is fixed, so each call of the same size gives the same bytes. The product wraps modulo
// 2^32, and the top byte is kept because the low bits of such a generator repeat after short
// periods.
std::vector<uint8_t> frame(size_t bytes) {
  std::vector<uint8_t> b(bytes);
  uint32_t x = 99;
  for (auto &v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// The engine writes to out and the plain loop to ref, both from the same input. The benchmark is
// registered with UseManualTime, so versus has to report the time of each iteration.
void BM_flush16to32_vs_plainloop(benchmark::State &state) {
  std::vector<uint8_t> in = frame(kn * 2), out(kn * 4), ref(kn * 4);
  versus(
      state, [&] { vk_dsp_flush16to32(in.data(), out.data(), nullptr, kn); },
      [&] {
        const uint16_t *s = reinterpret_cast<const uint16_t *>(in.data());
        uint8_t *d = ref.data();
        for (int i = 0; i < kn; i++, d += 4) {
          unsigned p = s[i];
          d[0] = 0xFF;
          // The channels are moved to the top of their bytes with the low bits left zero: 0xFFFF
          // gives F8, FC, F8 after the constant FF. In the last channel the mask drops the green
          // bits that the shift carries above bit 7.
          d[1] = static_cast<uint8_t>((p >> 8) & 0xF8);
          d[2] = static_cast<uint8_t>((p >> 3) & 0xFC);
          d[3] = static_cast<uint8_t>((p << 3) & 0xFF);
        }
      },
      kn * 2);
}

void BM_flush24to16_vs_plainloop(benchmark::State &state) {
  std::vector<uint8_t> in = frame(kn * 3), out(kn * 2), ref(kn * 2);
  versus(
      state, [&] { vk_dsp_flush24to16(in.data(), out.data(), kn); },
      [&] {
        const uint8_t *s = in.data();
        uint16_t *d = reinterpret_cast<uint16_t *>(ref.data());
        // Bytes FF, 80, 08 become F800 | 0400 | 0001 = 0xFC01: five bits, six bits and five bits,
        // with the rest cut off and no rounding.
        for (int i = 0; i < kn; i++, s += 3)
          d[i] = static_cast<uint16_t>(((s[0] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[2] >> 3));
      },
      kn * 3);
}

void BM_bilinear_vs_swscale(benchmark::State &state) {
  const int dw = 1024, dh = 768;
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 16 << 20, nullptr);
  std::vector<uint8_t> in = frame(kn * 2), out(dw * dh * 2), ref(dw * dh * 2);
  // The context is created once, outside versus, so building the scaler's filters is not part of
  // the measured call.
  SwsContext *sws = sws_getContext(kw, kh, AV_PIX_FMT_RGB565LE, dw, dh, AV_PIX_FMT_RGB565LE, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  // sws_scale takes arrays of planes with strides in bytes. RGB565 is packed, so just the first
  // entry is used: 1280 bytes a row in, 2048 out.
  const uint8_t *src[4] = {in.data(), nullptr, nullptr, nullptr};
  uint8_t *dst[4] = {ref.data(), nullptr, nullptr, nullptr};
  const int srcstride[4] = {kw * 2, 0, 0, 0}, dststride[4] = {dw * 2, 0, 0, 0};
  versus(
      state, [&] { vk_dsp_bilinearzoom16(in.data(), kw, kh, out.data(), dw, dh); },
      [&] { sws_scale(sws, src, srcstride, 0, kh, dst, dststride); }, kn * 2);
  sws_freeContext(sws);
  // Purged while the driver is still running; the driver stops last.
  vk_scratchbuffer_purge();
  vk_driver_stop(table);
}

}  // namespace

BENCHMARK(BM_flush16to32_vs_plainloop)->UseManualTime();
BENCHMARK(BM_flush24to16_vs_plainloop)->UseManualTime();
BENCHMARK(BM_bilinear_vs_swscale)->UseManualTime();
