// A writer of graph documents (GRPH chunks) for tests, the fuzzer's seeds and the mkgrph tool. The
// run-time reads GRPH and writes it again; this lays it out byte by byte as the reader expects:
// every sub-chunk of every element in order, texts in the form of the version, bitmaps as MTRD
// (mtrdtool.h) and paths as PT3D (gamechunktool.h). Like those writers it runs between
// vk_driver_start and vk_driver_stop where it packs texts.
#pragma once

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "gamechunktool.h"

namespace mkgrph {

using bytes = std::vector<uint8_t>;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

struct color {
  int a = 0, r = 0, g = 0, b = 0;
};

struct ref {
  std::string type;
  color c;
  int bitmap = -1;
  bytes field;  // a whole FIEL chunk, or nothing
};
struct link {
  std::string name, type;
  color c{255, 0, 128, 0};
  bytes field;
  int target = 0;
};
struct node {
  std::string name, type;
  int x = 0, y = 0;
  color c;
  int bitmap = -1;
  bytes field;
  std::vector<link> links;
  int linkcount = INT_MIN;  // the LINK count written; INT_MIN: the number of links
};
struct event {
  std::string name;
  int x = 0, y = 0, sx = 8, sy = 8;
  color c{255, 0, 128, 0};
  int bitmap = -1;
  bytes field;
};

struct grph {
  int version = 13312;
  bool writeversion = true;
  std::string name = "graph";
  int flags = 0;
  bytes field;
  bool writeback = true;
  color back{255, 255, 255, 255};
  int backbitmap = -1;
  std::vector<ref> refs;
  std::vector<node> nodes;
  std::vector<mtrdtool::picture> bitmaps;
  std::vector<gamechunktool::pt3d> paths;
  std::vector<event> events;
  // Counts written (INT_MIN: the number of elements) and whether each list chunk is written.
  int refcount = INT_MIN, nodecount = INT_MIN, bitmapcount = INT_MIN, eventcount = INT_MIN, pathcount = INT_MIN;
  bool writepaths = true;
};

// Texts are packed once for each form (large documents repeat them).
inline bytes text(const std::string &t, int version) {
  static std::map<std::pair<std::string, int>, bytes> packed;
  auto key = std::make_pair(t, version < 6227 ? 0 : version < 8530 ? 1 : 2);
  auto found = packed.find(key);
  if (found != packed.end()) return found->second;
  return packed[key] = chunk3dtool::lightname(t, version);
}
inline void putcolor(bytes &d, const color &c) {
  for (int v : {c.a, c.r, c.g, c.b}) putint(d, v);
}
inline void putints(bytes &d, const char *tag, std::initializer_list<int> values) {
  bytes c;
  for (int v : values) putint(c, v);
  putchunk(d, tag, c);
}
// A FIEL chunk as given, or an empty one (an element without a field).
inline void putfield(bytes &d, const bytes &field) {
  if (field.empty())
    putchunk(d, "FIEL", {});
  else
    d.insert(d.end(), field.begin(), field.end());
}
inline int count(int given, size_t n) { return given != INT_MIN ? given : static_cast<int>(n); }

inline bytes grphchunk(const grph &g) {
  const int v = g.version;
  bytes in;
  if (g.writeversion) putintchunk(in, "VERS", v);
  putchunk(in, "NAME", text(g.name, v));
  putintchunk(in, "FLAG", g.flags);
  putfield(in, g.field);
  if (g.writeback) putints(in, "BACK", {g.back.a, g.back.r, g.back.g, g.back.b, g.backbitmap});
  bytes list;
  putint(list, count(g.refcount, g.refs.size()));
  for (const ref &r : g.refs) {
    putchunk(list, "TYPE", text(r.type, v));
    bytes c;
    putcolor(c, r.c);
    putchunk(list, "COLO", c);
    putintchunk(list, "BITM", r.bitmap);
    putfield(list, r.field);
  }
  putchunk(in, "REFR", list);
  list.clear();
  putint(list, count(g.nodecount, g.nodes.size()));
  for (const node &n : g.nodes) {
    putchunk(list, "NAME", text(n.name, v));
    putchunk(list, "TYPE", text(n.type, v));
    putints(list, "POSI", {n.x, n.y});
    bytes c;
    putcolor(c, n.c);
    putchunk(list, "COLO", c);
    putintchunk(list, "BITM", n.bitmap);
    putfield(list, n.field);
    bytes links;
    putint(links, count(n.linkcount, n.links.size()));
    for (const link &l : n.links) {
      putchunk(links, "NAME", text(l.name, v));
      putchunk(links, "TYPE", text(l.type, v));
      bytes lc;
      putcolor(lc, l.c);
      putchunk(links, "COLO", lc);
      putfield(links, l.field);
      putintchunk(links, "TARG", l.target);
    }
    putchunk(list, "LINK", links);
  }
  putchunk(in, "NODE", list);
  list.clear();
  putint(list, count(g.bitmapcount, g.bitmaps.size()));
  for (const mtrdtool::picture &p : g.bitmaps) {
    bytes m = mtrdtool::mtrd(p);
    list.insert(list.end(), m.begin(), m.end());
  }
  putchunk(in, "BITM", list);
  list.clear();
  putint(list, count(g.eventcount, g.events.size()));
  for (const event &e : g.events) {
    putchunk(list, "NAME", text(e.name, v < 6227 ? 6227 : v));  // never the fixed field
    putints(list, "PSIZ", {e.x, e.y, e.sx, e.sy});
    putints(list, "SHAD", {e.c.a, e.c.r, e.c.g, e.c.b, e.bitmap});
    putfield(list, e.field);
  }
  putchunk(in, "EVEN", list);
  if (g.writepaths && (!g.paths.empty() || g.pathcount != INT_MIN)) {
    list.clear();
    putint(list, count(g.pathcount, g.paths.size()));
    for (const auto &p : g.paths) {
      bytes c = gamechunktool::pt3dchunk(p);
      list.insert(list.end(), c.begin(), c.end());
    }
    putchunk(in, "PATH", list);
  }
  bytes out;
  putchunk(out, "GRPH", in);
  return out;
}

}  // namespace mkgrph
