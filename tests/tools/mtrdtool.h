// Writer of bitmap chunks (MTRD) in the layout of every file version, for tests and the mkmtrd
// tool. The run-time only reads MTRD; this writer lays the chunks out byte by byte as the reader
// expects them, and packs names, palettes and pictures with the engine's own compressor, so it
// runs between vk_driver_start and vk_driver_stop.
//
// Layouts by version (VERS absent = 0x500):
//   up to 0x501   HEAD: name char[16], an unused int32, sizex, sizey, bitpixel, crunch, size
//   0x502 and up  NAME, SIZX, SIZY, BITP, PACK, SIZE
//   NAME          up to 6224 char[512]; 6225-6226 int32 length and the bytes; 6227-8529 uint16
//                 unpacked length, uint16 packed length, method 3; 8530 and up uint16 unpacked
//                 length, int32 packed length, method 6 (the lengths count the terminator)
//   PALE (8 bits) up to 0x505 256 x {red, green, blue}; 0x506-6224 the 1536-byte palette block;
//                 6225 and up the 1024 entries packed with method 3
//   PICT          the picture as stored
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file/vk_crunch.h"

namespace mtrdtool {

struct picture {
  int version = vk_engineversion;
  bool writeversion = true;  // a VERS chunk (absent: the reader takes 0x500)
  std::string name;
  int sizex = 1;
  int sizey = 1;
  int bitpixel = 16;
  int crunch = 0;
  int size = -1;                 // the SIZE written; -1: the length of pict
  std::vector<uint8_t> palette;  // 1024 bytes {alpha, red, green, blue}; empty: no PALE
  std::vector<uint8_t> cache;    // 512 bytes of RGB565 cache for versions 0x506-6224; empty: computed
  std::vector<uint8_t> pict;     // the picture as stored
  bool pack = true;              // a PACK chunk (versions 0x502 and up)
  int headunused = 0;            // the unused int32 of HEAD
};

inline void putint(std::vector<uint8_t> &d, int32_t v) {
  for (int k = 0; k < 4; k++) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
inline void putint16(std::vector<uint8_t> &d, int v) {
  d.push_back(static_cast<uint8_t>(v));
  d.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putchunk(std::vector<uint8_t> &d, const char *tag, const std::vector<uint8_t> &content) {
  d.insert(d.end(), tag, tag + 4);
  putint(d, static_cast<int32_t>(content.size() + 8));
  d.insert(d.end(), content.begin(), content.end());
}
inline void putintchunk(std::vector<uint8_t> &d, const char *tag, int32_t v) {
  std::vector<uint8_t> c;
  putint(c, v);
  putchunk(d, tag, c);
}

// Writes the bytes as the file path; false when they could not be written whole.
inline bool writefile(const char *path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// Bytes packed with a lossless method (1 to 6) of the engine's compressor.
inline std::vector<uint8_t> packed(const std::vector<uint8_t> &raw, int method) {
  int n = static_cast<int>(raw.size());
  std::vector<uint8_t> out(static_cast<size_t>(vk_crunch_getsize(n)));
  vk_crunch_packchecked(raw.data(), out.data(), static_cast<int>(out.size()), 0, &n, method);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The stored picture of a codec crunch state (7..19) from its stream: as it is for the plain
// opcode streams (8, 10, 12), else its 32-bit little-endian length and the packer's best method;
// in state 7 the stream's first byte is the texture-compression kind, written as a 32-bit word
// before the length of the rest.
inline std::vector<uint8_t> blockpicture(const std::vector<uint8_t> &stream, int state) {
  if (state == 8 || state == 10 || state == 12) return stream;
  std::vector<uint8_t> out, data(stream);
  if (state == 7 && !data.empty()) {
    putint(out, data[0]);
    data.erase(data.begin());
  }
  putint(out, static_cast<int32_t>(data.size()));
  std::vector<uint8_t> z = packed(data, vk_crunch_typemultiple);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

// The RGB565 cache entry of a palette entry {alpha, red, green, blue}.
inline int color16(const uint8_t *e) { return ((e[1] & 0xF8) << 8) | ((e[2] & 0xFC) << 3) | (e[3] >> 3); }

inline std::vector<uint8_t> namecontent(const picture &p) {
  std::vector<uint8_t> c, text(p.name.begin(), p.name.end());
  text.push_back(0);
  if (p.version <= 6224) {
    c.assign(512, 0);
    std::memcpy(c.data(), p.name.data(), p.name.size() < 511 ? p.name.size() : 511);
  } else if (p.version <= 6226) {
    putint(c, static_cast<int32_t>(p.name.size()));
    c.insert(c.end(), p.name.begin(), p.name.end());
  } else {
    std::vector<uint8_t> z = packed(text, p.version <= 8529 ? 3 : 6);
    putint16(c, static_cast<int>(text.size()));
    if (p.version <= 8529) putint16(c, static_cast<int>(z.size()));
    else putint(c, static_cast<int32_t>(z.size()));
    c.insert(c.end(), z.begin(), z.end());
  }
  return c;
}

inline std::vector<uint8_t> palettecontent(const picture &p) {
  std::vector<uint8_t> c;
  if (p.version <= 0x505) {
    for (int i = 0; i < 256; i++) c.insert(c.end(), p.palette.begin() + i * 4 + 1, p.palette.begin() + i * 4 + 4);
  } else if (p.version <= 6224) {
    c = p.palette;
    if (!p.cache.empty()) c.insert(c.end(), p.cache.begin(), p.cache.end());
    else
      for (int i = 0; i < 256; i++) putint16(c, color16(&p.palette[i * 4]));
  } else {
    c = packed(p.palette, 3);
  }
  return c;
}

// The MTRD chunk of the picture.
inline std::vector<uint8_t> mtrd(const picture &p) {
  std::vector<uint8_t> inside;
  int size = p.size >= 0 ? p.size : static_cast<int>(p.pict.size());
  if (p.writeversion) putintchunk(inside, "VERS", p.version);
  int version = p.writeversion ? p.version : 0x500;
  if (version <= 0x501) {
    std::vector<uint8_t> head(16, 0);
    std::memcpy(head.data(), p.name.data(), p.name.size() < 16 ? p.name.size() : 16);
    for (int v : {p.headunused, p.sizex, p.sizey, p.bitpixel, p.crunch, size}) putint(head, v);
    putchunk(inside, "HEAD", head);
  } else {
    picture q = p;
    q.version = version;
    putchunk(inside, "NAME", namecontent(q));
    putintchunk(inside, "SIZX", p.sizex);
    putintchunk(inside, "SIZY", p.sizey);
    putintchunk(inside, "BITP", p.bitpixel);
    if (p.pack) putintchunk(inside, "PACK", p.crunch);
    putintchunk(inside, "SIZE", size);
  }
  if (!p.palette.empty()) {
    picture q = p;
    q.version = version;
    putchunk(inside, "PALE", palettecontent(q));
  }
  putchunk(inside, "PICT", p.pict);
  std::vector<uint8_t> out;
  putchunk(out, "MTRD", inside);
  return out;
}

// The default ramp palette of a created bitmap (bits RRRGGBBB of the index).
inline std::vector<uint8_t> rampPalette() {
  std::vector<uint8_t> pal(1024);
  for (int i = 0; i < 256; i++) {
    int v = i & 0xE0, w = (i & 7) << 5;
    pal[i * 4] = 0;
    pal[i * 4 + 1] = static_cast<uint8_t>(v + v * 31 / 224);
    pal[i * 4 + 2] = static_cast<uint8_t>(((i >> 3) & 3) * 85);
    pal[i * 4 + 3] = static_cast<uint8_t>(w + w * 31 / 224);
  }
  return pal;
}

// A deterministic picture of the depth: byte k of the raw picture is (k * 7 + k / 5) & 0xff.
inline std::vector<uint8_t> pattern(int sizex, int sizey, int bitpixel) {
  int bytes = bitpixel == 8 ? 1 : bitpixel == 24 ? 3 : bitpixel == 32 ? 4 : 2;
  std::vector<uint8_t> raw(static_cast<size_t>(sizex) * sizey * bytes);
  for (size_t k = 0; k < raw.size(); k++) raw[k] = static_cast<uint8_t>(k * 7 + k / 5);
  return raw;
}

// The chunks a VKVD video starts with, before its frames (VIDE, then SOUN when it has sound):
// version 8530, the name "clip", the picture size, the frames' packing method, the frame count
// and rate, the sound's rate, samples a frame and stereo flag, and no sound packing (SCRU 0).
inline void putvideoheader(std::vector<uint8_t> &body, int sizex, int sizey, int pack, int nbframe, int fps,
                           int rate = 0, int perframe = 0, int stereo = 0) {
  picture header;
  header.version = 8530;
  header.name = "clip";
  putintchunk(body, "VERS", header.version);
  putchunk(body, "NAME", namecontent(header));
  const std::pair<const char *, int> fields[] = {{"SIZX", sizex},    {"SIZY", sizey},  {"PACK", pack},
                                                 {"NBFR", nbframe},  {"FSEC", fps},    {"SFRE", rate},
                                                 {"SAMP", perframe}, {"STER", stereo}, {"SCRU", 0}};
  for (const auto &field : fields) putintchunk(body, field.first, field.second);
}

}  // namespace mtrdtool
