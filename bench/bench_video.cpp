// A 640 x 480 video of 25 frames a second with a 44,100 Hz stereo soundtrack, read frame by frame:
// the engine's VKVD stream in method 17 (DCT macroblocks, written by the tests' encoder) beside
// libavcodec, through its C API on one thread, decoding an MJPEG AVI (4:2:0, PCM sound) of the
// same frames and samples (target within 2x). One iteration is one frame: for the engine a
// stream read (the picture decoded to RGB565, the frame's samples unpacked); for libavcodec the
// packets up to the next picture demuxed and decoded (its picture stays in YUV planes).
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "sound/vk_sound.h"
#include "sound/vk_videostream.h"
#include "tools/dctencoder.h"
#include "tools/mtrdtool.h"

namespace {

const int width = 640, height = 480, fps = 25, nbframe = 25, rate = 44100, perframe = rate / fps;

std::vector<uint8_t> readall(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool quiet(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The files of both sides, made once in a folder of this process: ffmpeg's second test pattern,
// a soundtrack of sox's, the VKVD written from them and ffmpeg's MJPEG AVI of the same.
struct media {
  std::string dir, vkvd, avi;
  bool ready = false;
  media() {
    dir = "/tmp/bench_video_" + std::to_string(getpid());
    vkvd = dir + "/clip.vid";
    avi = dir + "/clip.avi";
    std::string rgb = dir + "/frames.rgb", pcm = dir + "/sound.raw";
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!quiet("mkdir -p " + dir) ||
        !quiet("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(fps) + " -frames:v " +
               std::to_string(nbframe) + " -pix_fmt rgb24 -f rawvideo " + rgb) ||
        !quiet("sox -R -D -n -r " + std::to_string(rate) + " -c 2 -b 16 -e signed-integer -t raw " + pcm +
               " synth 1 sine 300-2000 sine 440 gain -6") ||
        !quiet("ffmpeg -nostdin -y -f rawvideo -pix_fmt rgb24 -s " + size + " -r " + std::to_string(fps) + " -i " + rgb +
               " -f s16le -ar " + std::to_string(rate) + " -ac 2 -i " + pcm +
               " -c:v mjpeg -pix_fmt yuvj420p -q:v 5 -c:a pcm_s16le -shortest " + avi)) {
      fprintf(stderr, "bench_video: ffmpeg or sox failed\n");
      return;
    }
    std::vector<uint8_t> pictures = readall(rgb), samples = readall(pcm);
    const size_t framebytes = static_cast<size_t>(width) * height * 3, soundbytes = static_cast<size_t>(perframe) * 4;
    if (pictures.size() < framebytes * nbframe || samples.size() < soundbytes * nbframe) return;
    std::vector<uint8_t> body;
    mtrdtool::putvideoheader(body, width, height, 17, nbframe, fps, rate, perframe, 1);
    for (int i = 0; i < nbframe; i++) {
      mtrdtool::putchunk(body, "VIDE", dctencoder::encode(pictures.data() + i * framebytes, width, height));
      std::vector<uint8_t> soun, frame(samples.begin() + static_cast<long>(i * soundbytes),
                                       samples.begin() + static_cast<long>((i + 1) * soundbytes));
      mtrdtool::putint(soun, static_cast<int32_t>(soundbytes));
      std::vector<uint8_t> packed = mtrdtool::packed(frame, 6);
      soun.insert(soun.end(), packed.begin(), packed.end());
      mtrdtool::putchunk(body, "SOUN", soun);
    }
    std::vector<uint8_t> file;
    mtrdtool::putchunk(file, "VKVD", body);
    std::ofstream(vkvd, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    unlink(rgb.c_str());
    unlink(pcm.c_str());
    ready = true;
  }
  ~media() {
    unlink(vkvd.c_str());
    unlink(avi.c_str());
    rmdir(dir.c_str());
  }
};

// The engine for the length of the program (the encoder packs with it).
struct engine {
  vk_texternplugin *table;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_bitmap_install();
  }
  ~engine() {
    vk_scratchbuffer_purge();
    vk_filechunck_uninstall();
    vk_driver_stop(table);
  }
};

media &files() {
  static engine e;
  static media m;
  return m;
}

void BM_EngineVkvdMethod17(benchmark::State &state) {
  media &m = files();
  vk_tvideostream *s = vk_videostream_new();
  if (!m.ready || !vk_videostream_open(s, m.vkvd.c_str(), "", 1) || !s->sound) {
    state.SkipWithError("the VKVD stream does not open");
    vk_videostream_free(s);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(vk_videostream_read(s));
  state.SetItemsProcessed(state.iterations());
  vk_videostream_close(s);
  vk_videostream_free(s);
}

// A decoder of one stream of the file on one thread.
AVCodecContext *opendecoder(AVStream *stream) {
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext *c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (c == nullptr) return nullptr;
  avcodec_parameters_to_context(c, stream->codecpar);
  c->thread_count = 1;
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

void BM_LibavcodecMjpegAvi(benchmark::State &state) {
  media &m = files();
  AVFormatContext *format = nullptr;
  if (!m.ready || avformat_open_input(&format, m.avi.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    state.SkipWithError("the AVI does not open");
    if (format) avformat_close_input(&format);
    return;
  }
  int videoindex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioindex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext *video = videoindex >= 0 ? opendecoder(format->streams[videoindex]) : nullptr;
  AVCodecContext *audio = audioindex >= 0 ? opendecoder(format->streams[audioindex]) : nullptr;
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  if (video == nullptr || audio == nullptr) state.SkipWithError("no MJPEG or PCM decoder");
  int64_t samples = 0;
  for (auto _ : state) {
    if (video == nullptr || audio == nullptr) break;
    bool shown = false;
    while (!shown) {
      if (av_read_frame(format, packet) < 0) {
        // The end: back to the start, as the engine's stream wraps.
        av_seek_frame(format, videoindex, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(video);
        avcodec_flush_buffers(audio);
        continue;
      }
      AVCodecContext *c = packet->stream_index == videoindex ? video : packet->stream_index == audioindex ? audio : nullptr;
      if (c && avcodec_send_packet(c, packet) >= 0)
        while (avcodec_receive_frame(c, frame) >= 0) {
          if (c == video) shown = true;
          else samples += frame->nb_samples;
          av_frame_unref(frame);
        }
      av_packet_unref(packet);
    }
  }
  benchmark::DoNotOptimize(samples);
  state.SetItemsProcessed(state.iterations());
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  avformat_close_input(&format);
}

BENCHMARK(BM_EngineVkvdMethod17);
BENCHMARK(BM_LibavcodecMjpegAvi);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = reporter.ratio("BM_EngineVkvdMethod17", "BM_LibavcodecMjpegAvi");
  if (ratio > 0) std::printf("VKVD method 17 / libavcodec MJPEG AVI time per frame ratio: %.2f (target 2)\n", ratio);
  benchmark::Shutdown();
  return 0;
}
