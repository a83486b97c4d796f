// Test support of the animated sprites: ASPR chunks laid out byte by byte around frames made
// with the MTRD writer: plain frames, block-coded frames (packed streams of block decoder A) and
// wavelet frames.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_animatedsprite.h"
#include "bitmap/vk_bitmapcodec.h"

namespace spritetool {

enum { allframes = INT32_MIN };  // a BITM count of the number of frames

struct sprite {
  int version = vk_engineversion;  // 0: no VERS
  std::string name = "sprite";     // empty: no NAME
  int flag = -1;                   // -1: no FLAG (likewise CRUN and FREQ)
  int crun = -1;
  int freq = -1;
  bool bitm = true;
  int count = allframes;  // the BITM count
  std::vector<std::vector<uint8_t>> frames;
};

inline std::vector<uint8_t> aspr(const sprite &s) {
  std::vector<uint8_t> inside;
  if (s.version) mtrdtool::putintchunk(inside, "VERS", s.version);
  if (!s.name.empty()) {
    // The layouts of NAME: char[512] up to version 8528, then those of the MTRD writer.
    mtrdtool::picture p;
    p.version = s.version <= 8528 ? 6224 : s.version;
    p.name = s.name;
    mtrdtool::putchunk(inside, "NAME", mtrdtool::namecontent(p));
  }
  if (s.flag >= 0) mtrdtool::putintchunk(inside, "FLAG", s.flag);
  if (s.crun >= 0) mtrdtool::putintchunk(inside, "CRUN", s.crun);
  if (s.freq >= 0) mtrdtool::putintchunk(inside, "FREQ", s.freq);
  if (s.bitm) {
    std::vector<uint8_t> b;
    mtrdtool::putint(b, s.count != allframes ? s.count : static_cast<int>(s.frames.size()));
    for (const auto &f : s.frames) b.insert(b.end(), f.begin(), f.end());
    mtrdtool::putchunk(inside, "BITM", b);
  }
  std::vector<uint8_t> out;
  mtrdtool::putchunk(out, "ASPR", inside);
  return out;
}

// A plain frame: sizex x sizey RGB565 pixels of one colour.
inline std::vector<uint8_t> plainframe(const char *name, int sizex, int sizey, uint16_t colour) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = 16;
  for (int i = 0; i < sizex * sizey; i++) mtrdtool::putint16(p.pict, colour);
  return mtrdtool::mtrd(p);
}

// The packed form of a block stream: its length, then the bytes packed with method 6.
inline std::vector<uint8_t> packedstream(const std::vector<uint8_t> &stream) {
  std::vector<uint8_t> out;
  mtrdtool::putint(out, static_cast<int32_t>(stream.size()));
  std::vector<uint8_t> z = mtrdtool::packed(stream, vk_crunch_typemultiple);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

// A 16 x 8 block-coded frame (crunch state 9) of decoder A: the key frame fills its two blocks
// with a and b; a later frame copies its left block from the key frame and fills the right one.
inline std::vector<uint8_t> blockframe(bool key, uint16_t a, uint16_t b) {
  std::vector<uint8_t> stream;
  if (key) stream = {1, uint8_t(a >> 8), uint8_t(a), 1, uint8_t(b >> 8), uint8_t(b), 0};
  else stream = {0, 1, uint8_t(b >> 8), uint8_t(b), 0};
  mtrdtool::picture p;
  p.name = "block";
  p.sizex = 16;
  p.sizey = 8;
  p.bitpixel = 16;
  p.crunch = vk_crunch_typevideolzsshuffman;
  p.pict = packedstream(stream);
  return mtrdtool::mtrd(p);
}

// A wavelet stream of kind 10 for a picture of the size: every tile grey of luminance y (each
// sub-block one coefficient, the rest zero detail).
inline std::vector<uint8_t> waveletstream(int sizex, int sizey, int y) {
  int k = vk_bitmap_getwavelettileshift(sizex, sizey), T = 1 << k, n = T >> 1;
  int tiles = ((sizex + T - 1) / T) * ((sizey + T - 1) / T);
  std::vector<uint8_t> out;
  for (int t = 0; t < tiles; t++)
    for (int q = 0; q < 6; q++) {
      out.push_back(1);
      if (n >= 16) out.push_back(0);
      out.push_back(static_cast<uint8_t>(q < 4 ? y : 128));
    }
  return out;
}

// A wavelet frame (crunch state 7 layout): an int32, the stream's length n (stated unless given),
// the stream packed with method 6.
inline std::vector<uint8_t> waveletframe(int sizex, int sizey, int y, int statedlength = -1) {
  std::vector<uint8_t> stream = waveletstream(sizex, sizey, y);
  mtrdtool::picture p;
  p.name = "wavelet";
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = 24;
  p.crunch = vk_crunch_typevktc;
  mtrdtool::putint(p.pict, vk_bitmaptc_wavelet1);
  mtrdtool::putint(p.pict, statedlength >= 0 ? statedlength : static_cast<int>(stream.size()));
  std::vector<uint8_t> z = mtrdtool::packed(stream, vk_crunch_typemultiple);
  p.pict.insert(p.pict.end(), z.begin(), z.end());
  return mtrdtool::mtrd(p);
}

// The grey of luminance y with the chroma at 128 (studio-range BT.601).
inline int grey(int y) {
  int v = (298 * (y - 16) + 128) >> 8;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Loads the first ASPR of the bytes through a memory file by name; the lines printed are kept in
// printed when it is given.
inline vk_tanimatedsprite *loadsprite(const std::vector<uint8_t> &bytes, std::string *printed = nullptr) {
  const char *name = "sprite.asp";
  vk_filememory_directinstall(name, const_cast<uint8_t *>(bytes.data()), static_cast<int>(bytes.size()),
                              vk_filememory_typecopy);
  vk_tanimatedsprite *s = nullptr;
  if (printed) *printed = vk_test_capture([&] { s = vk_animatedsprite_load(name); });
  else s = vk_animatedsprite_load(name);
  vk_filememory_uninstall(name);
  return s;
}

}  // namespace spritetool
