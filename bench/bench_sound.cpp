// The voice mixer: sixteen looping mono voices at 22,050 Hz (interpolated up to the 44,100 Hz
// output, each with its own volume and panning) mixed into 1024 stereo frames, beside SDL's own
// mixer adding sixteen streams already in the output format with a volume (SDL_MixAudioFormat).
// The ratio printed at the end is the engine's time over SDL's.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "sound/vk_sound.h"

namespace {

const int kframes = 1024, kvoices = 16, ksamples = 22050;

void BM_EngineMix16Voices(benchmark::State &state) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 16 << 20, nullptr);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (vk_driver_soundinit() != 0) {
    state.SkipWithError("no sound output");
    vk_driver_stop(table);
    return;
  }
  std::vector<vk_tsound *> sounds;
  for (int v = 0; v < kvoices; v++) {
    vk_tsound *s = vk_sound_create("bench", 22050, 0, ksamples);
    auto *p = static_cast<int16_t *>(vk_sound_getbuffer(s));
    for (int i = 0; i < ksamples; i++) p[i] = static_cast<int16_t>((i * (v + 3) * 37) & 0x3fff);
    sounds.push_back(s);
  }
  vk_driver_soundholdmixing(1);
  for (int v = 0; v < kvoices; v++) vk_driver_soundplay(sounds[v], 100 + v * 9, 256, v * 30 - 240, vk_soundvoice_flagloop);
  std::vector<int16_t> out(kframes * 2);
  for (auto _ : state) {
    vk_driver_soundmix(out.data(), kframes);
    benchmark::DoNotOptimize(out.data());
  }
  vk_driver_soundholdmixing(0);
  vk_driver_soundreset();
  for (vk_tsound *s : sounds) vk_sound_free(s);
  vk_driver_stop(table);
  state.SetItemsProcessed(state.iterations() * kframes);
}
BENCHMARK(BM_EngineMix16Voices);

void BM_SdlMix16Streams(benchmark::State &state) {
  std::vector<std::vector<int16_t>> streams(kvoices, std::vector<int16_t>(kframes * 2));
  for (int v = 0; v < kvoices; v++)
    for (int i = 0; i < kframes * 2; i++) streams[v][i] = static_cast<int16_t>((i * (v + 3) * 37) & 0x3fff);
  std::vector<int16_t> out(kframes * 2);
  for (auto _ : state) {
    memset(out.data(), 0, out.size() * 2);
    for (int v = 0; v < kvoices; v++)
      SDL_MixAudioFormat(reinterpret_cast<Uint8 *>(out.data()), reinterpret_cast<const Uint8 *>(streams[v].data()),
                         AUDIO_S16LSB, kframes * 4, 100);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kframes);
}
BENCHMARK(BM_SdlMix16Streams);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("mixing 16 voices into 1024 frames: engine / SDL time ratio: %.2f\n",
              reporter.ratio("BM_EngineMix16Voices", "BM_SdlMix16Streams"));
  benchmark::Shutdown();
  return 0;
}
