// Test support of the video tests: a VKVD writer (header chunks, then one VIDE and one SOUN chunk
// per frame, payloads given ready-made), frames made by ffmpeg and a lock-step model of the
// reader's two pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "sound/vk_soundtest.h"

namespace videotest {

using namespace soundtest;

// The fields of a VKVD fixture; absent leaves a header chunk out.
struct vkvd {
  int version = 8530;
  std::string name = "clip";
  int sizex = 32, sizey = 16, pack = 0, nbframe = absent, fps = 10;
  int freq = 0, samp = 0, stereo = 0, scru = 0;
  bool hasname = true;
  std::vector<std::vector<uint8_t>> vide;  // the VIDE payloads
  std::vector<std::vector<uint8_t>> soun;  // the SOUN data (unpacked size and packed bytes)
};

// SOUN data: the unpacked size, then the bytes packed with method 6 (its method byte first).
inline std::vector<uint8_t> soundata(const std::vector<uint8_t> &codes, int unpacked = absent) {
  std::vector<uint8_t> d;
  putint(d, unpacked == absent ? static_cast<int>(codes.size()) : unpacked);
  std::vector<uint8_t> p = packed(codes, 6);
  d.insert(d.end(), p.begin(), p.end());
  return d;
}

inline std::vector<uint8_t> vkvdbytes(const vkvd &f) {
  std::vector<uint8_t> body;
  auto add = [&](const std::vector<uint8_t> &c) { body.insert(body.end(), c.begin(), c.end()); };
  if (f.version != absent) add(intchunk("VERS", f.version));
  if (f.hasname) add(chunk("NAME", namedata(f.version, f.name)));
  const std::pair<const char *, int> fields[] = {
      {"SIZX", f.sizex}, {"SIZY", f.sizey}, {"PACK", f.pack},
      {"NBFR", f.nbframe == absent ? static_cast<int>(f.vide.size()) : f.nbframe},
      {"FSEC", f.fps},   {"SFRE", f.freq},  {"SAMP", f.samp}, {"STER", f.stereo}, {"SCRU", f.scru}};
  for (const auto &field : fields)
    if (field.second != absent) add(intchunk(field.first, field.second));
  size_t n = std::max(f.vide.size(), f.soun.size());
  for (size_t i = 0; i < n; i++) {
    if (i < f.vide.size()) add(chunk("VIDE", f.vide[i]));
    if (i < f.soun.size()) add(chunk("SOUN", f.soun[i]));
  }
  return chunk("VKVD", body);
}

// Packs bytes with a lossless method as the VIDE payload of methods 0 to 6.
inline std::vector<uint8_t> packedframe(const std::vector<uint8_t> &picture, int method) {
  return packed(picture, method);
}

// Frames of ffmpeg's test pattern in RGB565 (nearest neighbour, no dither), one vector each.
inline std::vector<std::vector<uint8_t>> testsrcframes(int w, int h, int n) {
  std::string raw = tmppath("testsrc.raw");
  std::string cmd = "ffmpeg -nostdin -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
                    ":rate=10 -frames:v " + std::to_string(n) +
                    " -sws_flags neighbor -sws_dither none -pix_fmt rgb565le -f rawvideo " + raw;
  std::vector<std::vector<uint8_t>> frames;
  if (run(cmd) != 0) return frames;
  std::vector<uint8_t> all = readfile(raw);
  unlink(raw.c_str());
  size_t bytes = static_cast<size_t>(w) * h * 2;
  for (size_t at = 0; at + bytes <= all.size(); at += bytes)
    frames.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + bytes));
  return frames;
}

inline std::vector<uint8_t> picturebytes(vk_tbitmap *bitmap) {
  const uint8_t *p = bitmap->picture.get();
  return std::vector<uint8_t>(p, p + bitmap->size);
}

}  // namespace videotest
