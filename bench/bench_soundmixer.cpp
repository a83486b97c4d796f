// The software mixer: sixteen looping stereo voices at the 44,100 Hz output rate, each with its
// own volume and panning, mixed into 1024 frames and fetched as 16-bit stereo, beside SDL's own
// mixer adding the same buffers with a volume (SDL_MixAudioFormat). The ratio printed at the end
// is the engine's time over SDL's.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "sound/vk_soundmixer.h"

namespace {

const int kframes = 1024, kvoices = 16, ksamples = 44100;

// The voices' samples: stereo frames at the output rate, the same for both mixers.
struct voicebuffers {
  std::vector<std::vector<int16_t>> samples;
  voicebuffers() : samples(kvoices, std::vector<int16_t>(ksamples * 2)) {
    for (int v = 0; v < kvoices; v++)
      for (int i = 0; i < ksamples * 2; i++) samples[v][i] = static_cast<int16_t>((i * (v + 3) * 37) & 0x3fff);
  }
};
const voicebuffers kbuffers;

void BM_SoundMixer16Voices(benchmark::State &state) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 32 << 20, nullptr);
  vk_soundmixer_install();
  vk_soundmixer_setvoicebuffersize(kvoices * ksamples * 4 + 65536);
  vk_soundmixer_init(kframes * 8, 44100);
  for (int v = 0; v < kvoices; v++) {
    void *p = vk_soundmixer_allocvoice(v, 1, ksamples * 4);
    if (p == nullptr) {
      state.SkipWithError("no voice memory");
      break;
    }
    memcpy(p, kbuffers.samples[v].data(), ksamples * 4);
    vk_soundmixer_playvoice(v, 0, 44100, 100 + v * 9, v * 30 - 240, vk_soundmixervoice_flagloop);
  }
  static int16_t out[kframes * 2];
  for (auto _ : state) {
    vk_soundmixer_update(kframes);
    vk_soundmixer_getoutput(out, 16, 1);
    benchmark::DoNotOptimize(out);
  }
  vk_soundmixer_reset();
  vk_driver_stop(table);
  state.SetItemsProcessed(state.iterations() * kframes);
}
BENCHMARK(BM_SoundMixer16Voices);

// SDL adds the next 1024 frames of each voice's buffer into the output with a volume, going
// round at the end as the looping voices do.
void BM_SdlMixTheSameBuffers(benchmark::State &state) {
  std::vector<int16_t> out(kframes * 2);
  int cursor = 0;
  for (auto _ : state) {
    memset(out.data(), 0, out.size() * 2);
    if (cursor + kframes > ksamples) cursor = 0;
    for (int v = 0; v < kvoices; v++)
      SDL_MixAudioFormat(reinterpret_cast<Uint8 *>(out.data()),
                         reinterpret_cast<const Uint8 *>(kbuffers.samples[v].data() + cursor * 2), AUDIO_S16LSB,
                         kframes * 4, 100 + v);
    cursor += kframes;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kframes);
}
BENCHMARK(BM_SdlMixTheSameBuffers);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("software mixer, 16 voices into 1024 frames: engine / SDL time ratio: %.2f\n",
              reporter.ratio("BM_SoundMixer16Voices", "BM_SdlMixTheSameBuffers"));
  benchmark::Shutdown();
  return 0;
}
