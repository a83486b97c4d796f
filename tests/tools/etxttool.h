// Writer of text documents (ETXT chunks) in the layout of every file version, for tests, fuzz
// seeds and the mketxt tool. It lays the chunks out byte by byte as the reader expects them and
// packs with the engine's own compressor, so it runs between vk_driver_start and vk_driver_stop.
//
// Layouts by version:
//   NAME   2052-6226 char[512]; 6227-8529 uint16 length, uint16 packed length, method 3;
//          8530 and up uint16 length, int32 packed length, method 6 (lengths count the terminator)
//   TEXT   int32 nbline, then the 512-byte cells: from 4437 plain when PACK is 0, else packed with
//          PACK; before 4437 always packed with PACK (plain when 0)
//   XLIN   5457 and up int32 size, int32 count, then the records plain (PACK 0) or packed;
//          before 5457 int32 count and the plain records
//   BITM   int32 count, then one MTRD chunk per slot
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mtrdtool.h"

namespace etxttool {

using mtrdtool::packed;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putint16;
using mtrdtool::putintchunk;

struct document {
  int version = 13312;
  int pack = 0;
  std::string name;
  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> xlin;       // per line (colour, bitmap); missing ones (-1, -1)
  std::vector<std::vector<uint8_t>> bitmaps;  // one MTRD chunk per slot (empty: no chunk)
  // Overrides for damaged files (unset: the true value).
  static constexpr int unset = INT32_MIN;
  int nbline = unset;
  int nbxlin = unset;
  int nbbitmap = unset;
  std::string omit;  // tags left out, e.g. "XLIN"
  // Garbage written after each line's terminator in its cell (writers leave what the cell held).
  bool dirtycells = false;
};

inline std::vector<uint8_t> cells(const document &d) {
  std::vector<uint8_t> out(d.lines.size() * 512, 0);
  for (size_t l = 0; l < d.lines.size(); l++) {
    uint8_t *c = out.data() + l * 512;
    if (d.dirtycells)
      for (int k = 0; k < 512; k++) c[k] = static_cast<uint8_t>('A' + (k + l) % 26);
    size_t n = d.lines[l].size() < 511 ? d.lines[l].size() : 511;
    std::memcpy(c, d.lines[l].data(), n);
    c[n] = 0;
  }
  return out;
}

inline std::vector<uint8_t> records(const document &d) {
  std::vector<uint8_t> out;
  for (size_t l = 0; l < d.lines.size(); l++) {
    std::pair<int, int> r = l < d.xlin.size() ? d.xlin[l] : std::make_pair(-1, -1);
    putint(out, r.first);
    putint(out, r.second);
  }
  return out;
}

inline std::vector<uint8_t> namecontent(const document &d) {
  mtrdtool::picture p;
  p.version = d.version < 6227 ? 6224 : d.version;  // 6225 and 6226 differ in pictures only
  p.name = d.name;
  return mtrdtool::namecontent(p);
}

// The ETXT chunk of the document.
inline std::vector<uint8_t> etxt(const document &d) {
  auto keep = [&](const char *tag) { return d.omit.find(tag) == std::string::npos; };
  int nbline = d.nbline != document::unset ? d.nbline : static_cast<int>(d.lines.size());
  int nbxlin = d.nbxlin != document::unset ? d.nbxlin : static_cast<int>(d.lines.size());
  std::vector<uint8_t> inside;
  if (keep("VERS")) putintchunk(inside, "VERS", d.version);
  if (keep("PACK")) putintchunk(inside, "PACK", d.pack);
  if (keep("NAME")) putchunk(inside, "NAME", namecontent(d));
  if (keep("TEXT")) {
    std::vector<uint8_t> t;
    putint(t, nbline);
    std::vector<uint8_t> c = cells(d);
    if (d.pack != 0 && !c.empty()) c = packed(c, d.pack);
    t.insert(t.end(), c.begin(), c.end());
    putchunk(inside, "TEXT", t);
  }
  if (keep("XLIN")) {
    std::vector<uint8_t> x, r = records(d);
    if (d.version >= 5457) {
      if (d.pack != 0 && !r.empty()) r = packed(r, d.pack);
      putint(x, static_cast<int32_t>(r.size()));
    }
    putint(x, nbxlin);
    x.insert(x.end(), r.begin(), r.end());
    putchunk(inside, "XLIN", x);
  }
  if (keep("BITM")) {
    std::vector<uint8_t> b;
    putint(b, d.nbbitmap != document::unset ? d.nbbitmap : static_cast<int>(d.bitmaps.size()));
    for (const auto &m : d.bitmaps) b.insert(b.end(), m.begin(), m.end());
    putchunk(inside, "BITM", b);
  }
  std::vector<uint8_t> out;
  putchunk(out, "ETXT", inside);
  return out;
}

// A small 16-bit picture for a BITM slot.
inline std::vector<uint8_t> picture(const std::string &name, int sizex = 4, int sizey = 3) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = 16;
  p.pict = mtrdtool::pattern(sizex, sizey, 16);
  return mtrdtool::mtrd(p);
}

}  // namespace etxttool
