// Presentation of the software frame: the "gdi" 32-bit flush of a 1280x960 draw buffer (colour
// table conversion into the window surface and the window update, without the pacing of the
// pump that follows it) against SDL's own RGB565-to-XRGB8888 conversion and window update of
// the same frame in a window of its own. Needs an X display; prints engine / SDL time at the end.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"

namespace {

const int kwidth = 1280, kheight = 960;

// A frame with every 16-bit value in it.
void fillframe(uint16_t *frame) {
  for (int i = 0; i < kwidth * kheight; i++) frame[i] = static_cast<uint16_t>(i * 7);
}

void BM_EngineGdiFlush32(benchmark::State &state) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 16 << 20, nullptr);
  vk_scratchbuffer_install();
  vk_screen_setmode(kwidth, kheight, 32, -1, "gdi");
  if (vk_screen_getdriverid() != vk_driver_screentypegdi || vk_screen_getsizex() != kwidth) {
    state.SkipWithError("no 1280x960 \"gdi\" mode");
  } else {
    fillframe(static_cast<uint16_t *>(vk_screen_getbuffer()));
    for (auto _ : state) {
      vk_driver_linuxpresent2d();
      SDL_PumpEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kwidth * kheight);
  vk_scratchbuffer_uninstall();
  vk_driver_stop(table);
}

void BM_SdlConvertAndUpdate(benchmark::State &state) {
  SDL_Window *window =
      SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kwidth, kheight, SDL_WINDOW_SHOWN);
  SDL_Surface *surface = window ? SDL_GetWindowSurface(window) : nullptr;
  std::vector<uint16_t> frame(static_cast<size_t>(kwidth) * kheight);
  fillframe(frame.data());
  if (surface == nullptr) {
    state.SkipWithError("no window surface");
  } else {
    for (auto _ : state) {
      SDL_ConvertPixels(kwidth, kheight, SDL_PIXELFORMAT_RGB565, frame.data(), kwidth * 2, surface->format->format,
                        surface->pixels, surface->pitch);
      SDL_UpdateWindowSurface(window);
      SDL_PumpEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kwidth * kheight);
  if (window) SDL_DestroyWindow(window);
}

BENCHMARK(BM_EngineGdiFlush32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlConvertAndUpdate)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.iterations > 0 && !r.error_occurred)
        times[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The engine's video settings (surface without a renderer) hold for the reference too.
  vk_texternplugin *table = vk_driver_start("", 4 << 20, nullptr);
  int video = vk_driver_linuxstartvideo();
  vk_driver_stop(table);
  if (!video) {
    std::printf("bench_present: no X display to present to\n");
    return 0;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto engine = reporter.times.find("BM_EngineGdiFlush32");
  auto sdl = reporter.times.find("BM_SdlConvertAndUpdate");
  if (engine != reporter.times.end() && sdl != reporter.times.end() && sdl->second > 0)
    std::printf("gdi 32-bit flush 1280x960: engine / SDL time ratio: %.2f\n", engine->second / sdl->second);
  benchmark::Shutdown();
  return 0;
}
