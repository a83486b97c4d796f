// The second family of block decoders on 640 x 480 frames: palette-block frames and ARGB4444
// opcode-0 frames beside memcpy of the frame (target within 4x), DCT-macroblock frames beside
// libjpeg-turbo decoding a 4:2:0 JPEG of the same size with its float inverse DCT (target within
// 2x). Throughput is the output picture's bytes per second.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_blockframe.h"
#include "bench_ratio.h"
#include "bench_support.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "file/vk_crunch.h"

namespace {

using vk_benchblock::framebytes;
using vk_benchblock::height;
using vk_benchblock::width;

// Builds the input streams once, then times each decoder on them. The constructor makes a previous
// frame, an opcode-0 stream, packed palette and DCT streams and a JPEG, with one seeded sequence
// supplying the random bytes, so an added or moved next() call changes the data made after it.
// data() holds the single instance, whose buffers the benchmarks share. run() feeds a stream and
// the previous frame to a decoder, while memcpy and libjpeg give the reference times for the
// ratios in main.
struct frames {
  std::vector<uint16_t> previous, output;
  std::vector<uint8_t> zeros, palette, dct, dctalpha, jpeg, rgb;
  uint32_t seed = 7;
  uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of this generator repeat quickly (bit 0 flips at every step), so the bottom 8
    // are dropped before callers take remainders and low bytes.
    return seed >> 8;
  }
  // The packed form: n, then the packer's best method.
  static std::vector<uint8_t> pack(const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> room(static_cast<size_t>(vk_crunch_getsize(static_cast<int>(payload.size()))));
    // size goes in as the payload's length and comes back as the packed length, so only that much
    // of room is kept.
    int size = static_cast<int>(payload.size());
    vk_crunch_packbest(payload.data(), room.data(), 0, &size);
    uint32_t n = static_cast<uint32_t>(payload.size());
    // The unpacked length is stored lowest byte first: 1000 bytes (0x3E8) begin E8 03 00 00.
    std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 24)};
    out.insert(out.end(), room.begin(), room.begin() + size);
    return out;
  }
  // A block of a smooth picture: a DC and a few small AC coefficients.
  void dctblock(std::vector<uint8_t> &s) {
    // The count includes the DC and runs from 4 to 11, so a block takes n + 1 bytes. The DC lies
    // in 32 to 95, the rest in -3 to 3 as two's complement bytes: -3 is 0xFD.
    int n = 4 + static_cast<int>(next() % 8);
    s.push_back(static_cast<uint8_t>(n));
    s.push_back(static_cast<uint8_t>(32 + next() % 64));
    for (int i = 1; i < n; i++) s.push_back(static_cast<uint8_t>(static_cast<int>(next() % 7) - 3));
  }
  frames() : previous(width * height), output(width * height) {
    for (uint16_t &p : previous) p = static_cast<uint16_t>(next());
    int blocks = (width / 8) * (height / 8), macroblocks = (width / 16) * (height / 16);
    // 80 x 60 blocks give 4800 zero opcodes, and one closing byte makes 4801.
    zeros.assign(static_cast<size_t>(blocks) + 1, 0);
    // Palette frames: a quarter of the blocks kept, the rest four colours and random indices.
    std::vector<uint8_t> p;
    for (int b = 0; b < blocks; b++) {
      if (next() % 4 == 0) {
        p.insert(p.end(), {0, 0});
        continue;
      }
      // Four 16-bit colours take 8 bytes. The top bit set in the first keeps a coded block from
      // starting like the 0, 0 pair of a kept one.
      for (int i = 0; i < 8; i++) p.push_back(static_cast<uint8_t>(next() | (i == 0 ? 0x80 : 0)));
      // 64 pixels at 2 bits each make 16 bytes, so a coded block is 24 bytes long.
      for (int i = 0; i < 16; i++) p.push_back(static_cast<uint8_t>(next()));
    }
    p.push_back(0);
    palette = pack(p);
    // DCT frames: every macroblock coded.
    std::vector<uint8_t> d, da;
    for (int m = 0; m < macroblocks; m++) {
      // The alpha stream has four blocks of its own ahead of the six it shares with the plain
      // stream: 10 against 6 per macroblock, 12000 against 7200 per frame.
      for (int b = 0; b < 4; b++) dctblock(da);
      for (int b = 0; b < 6; b++) {
        // An offset rather than an iterator, since the pushes in dctblock may reallocate d.
        size_t from = d.size();
        dctblock(d);
        da.insert(da.end(), d.begin() + static_cast<long>(from), d.end());
      }
    }
    // The closing bytes go in before packing, so the length that pack writes counts them.
    d.push_back(0);
    da.push_back(0);
    dct = pack(d);
    dctalpha = pack(da);
    // The JPEG: a smooth picture at quality 50, 4:2:0.
    std::vector<uint8_t> picture(static_cast<size_t>(width * height * 3));
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint8_t *q = &picture[static_cast<size_t>((y * width + x) * 3)];
        q[0] = static_cast<uint8_t>(x * 255 / width);
        q[1] = static_cast<uint8_t>(y * 255 / height);
        // The sum can pass 255 and the cast keeps its low 8 bits: an exclusive or of 30 gives 270,
        // stored as 14 when the noise is 0.
        q[2] = static_cast<uint8_t>(((x / 7) ^ (y / 5)) * 9 + next() % 16);
      }
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and sets mem and size for good when compression finishes, so
    // the copy waits until then and free releases it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so they come after it, and the quality after them.
    // For RGB input they sample chroma 2 x 2, which is the 4:2:0.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = &picture[static_cast<size_t>(c.next_scanline) * width * 3];
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    jpeg.assign(mem, mem + size);
    free(mem);
    rgb.resize(picture.size());
  }
};

frames &data() {
  // Local statics are built in order and destroyed in reverse, so h is there before the frames
  // constructor calls the packer, and outlasts f.
  static heaps h;
  static frames f;
  return f;
}

void run(benchmark::State &state, const std::vector<uint8_t> &stream, vk_benchblock::decoder decode) {
  frames &f = data();
  vk_benchblock::decode(state, stream, decode, f.previous.data(), f.output.data());
}

void BM_Memcpy(benchmark::State &state) {
  frames &f = data();
  vk_benchblock::copy(state, f.previous.data(), f.output.data());
}

void BM_LibjpegFloat(benchmark::State &state) {
  frames &f = data();
  // A new decompressor per iteration puts its setup and the header parsing into the measured time.
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, f.jpeg.data(), static_cast<unsigned long>(f.jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header resets the decoding parameters to defaults and jpeg_start_decompress acts
    // on them, so the choice of DCT belongs between the two.
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &f.rgb[static_cast<size_t>(d.output_scanline) * width * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::ClobberMemory();
  }
  // Counts a 16-bit frame (614400 bytes), not the 921600 bytes of RGB written, so the throughput
  // compares frame for frame with the decoders.
  state.SetBytesProcessed(state.iterations() * framebytes);
}

void BM_Opcode0Argb4444(benchmark::State &state) { run(state, data().zeros, vk_crunch_decodeblocksargb4444); }
// The palette and DCT streams are in packed form, so these four times include the unpacking.
void BM_PaletteRgb565(benchmark::State &state) { run(state, data().palette, vk_crunch_decodepaletteblocksrgb565); }
void BM_PaletteArgb4444(benchmark::State &state) { run(state, data().palette, vk_crunch_decodepaletteblocksargb4444); }
void BM_DctRgb565(benchmark::State &state) { run(state, data().dct, vk_crunch_decodedctblocksrgb565); }
void BM_DctArgb4444(benchmark::State &state) { run(state, data().dctalpha, vk_crunch_decodedctblocksargb4444); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_LibjpegFloat);
BENCHMARK(BM_Opcode0Argb4444);
BENCHMARK(BM_PaletteRgb565);
BENCHMARK(BM_PaletteArgb4444);
BENCHMARK(BM_DctRgb565);
BENCHMARK(BM_DctArgb4444);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These strings have to match the registered benchmark names. The targets are only printed: a
  // ratio above its target leaves the exit code at 0.
  const char *copies[] = {"BM_Opcode0Argb4444", "BM_PaletteRgb565", "BM_PaletteArgb4444"};
  for (const char *r : copies) {
    double ratio = reporter.ratio(r, "BM_Memcpy");
    if (ratio > 0) std::printf("%-20s decoder / memcpy time ratio: %.2f (target 4)\n", r, ratio);
  }
  const char *dcts[] = {"BM_DctRgb565", "BM_DctArgb4444"};
  for (const char *r : dcts) {
    double ratio = reporter.ratio(r, "BM_LibjpegFloat");
    if (ratio > 0) std::printf("%-20s decoder / libjpeg-turbo time ratio: %.2f (target 2)\n", r, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
