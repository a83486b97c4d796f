// Writers of the 3D engine's chunks for tests and the mkmat3d tool: materials (MATE), texture
// caches (TXCH), render geometry (GEOM, with its mesh stream) and lights (LIGH). The run-time only
// reads them; these writers lay them out byte by byte as the readers expect (integers and floats
// little-endian, the mesh stream big-endian). Like mtrdtool.h, they run between vk_driver_start
// and vk_driver_stop where they pack strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mtrdtool.h"

namespace chunk3dtool {

using bytes = std::vector<uint8_t>;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

inline void putfloat(bytes &d, float v) {
  int32_t w;
  std::memcpy(&w, &v, 4);
  putint(d, w);
}

// ---------------------------------------------------------------------------------------------
// MATE: VERS, the bitmap, PMAT (animation type, flags, speed, size x, size y).

struct material {
  int version = 13312;
  bool writeversion = true;
  mtrdtool::picture picture;
  bool writepicture = true;
  bool writepmat = true;
  bool pmatfirst = false;  // PMAT before MTRD (a reader looks for it after the MTRD only)
  int pmat[5] = {0, 0, 0, 0, 0};
};

inline bytes mate(const material &m) {
  bytes inside, pmat;
  for (int v : m.pmat) putint(pmat, v);
  if (m.writeversion) putintchunk(inside, "VERS", m.version);
  if (m.writepmat && m.pmatfirst) putchunk(inside, "PMAT", pmat);
  if (m.writepicture) {
    bytes b = mtrdtool::mtrd(m.picture);
    inside.insert(inside.end(), b.begin(), b.end());
  }
  if (m.writepmat && !m.pmatfirst) putchunk(inside, "PMAT", pmat);
  bytes out;
  putchunk(out, "MATE", inside);
  return out;
}

// ---------------------------------------------------------------------------------------------
// TXCH: VERS, ALPH, QUAL (as many figures as the version stores), BTCH {TYPE, SIZE, MTRD}.

struct cachedtexture {
  int type = 4;
  int size = 16;
  bool writepicture = true;
  mtrdtool::picture picture;
};

struct texturecache {
  int version = 13312;
  bool writeversion = true;
  bool writealpha = true;
  int alpha = 0;
  bool writequality = true;
  int quality[11] = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                     0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  std::vector<cachedtexture> textures;
};

// The figures a version stores: types 0 to 6, then 7 and 8, 9, 10.
inline int storedfigures(int version) { return version > 13136 ? 11 : version > 12881 ? 10 : version > 8279 ? 9 : 7; }

inline bytes txch(const texturecache &t) {
  bytes inside;
  if (t.writeversion) putintchunk(inside, "VERS", t.version);
  if (t.writealpha) putintchunk(inside, "ALPH", t.alpha);
  if (t.writequality) {
    bytes q;
    for (int i = 0; i < storedfigures(t.version); i++) putint(q, t.quality[i]);
    putchunk(inside, "QUAL", q);
  }
  for (const cachedtexture &c : t.textures) {
    bytes block;
    putintchunk(block, "TYPE", c.type);
    putintchunk(block, "SIZE", c.size);
    if (c.writepicture) {
      bytes b = mtrdtool::mtrd(c.picture);
      block.insert(block.end(), b.begin(), b.end());
    }
    putchunk(inside, "BTCH", block);
  }
  bytes out;
  putchunk(out, "TXCH", inside);
  return out;
}

// ---------------------------------------------------------------------------------------------
// GEOM: VERS, PACK, TYPE, MESH {STRM {VERS, PACK, NAME, SIZE, DATA}} with the mesh stream.

struct vertex {
  int flag = 0, face = 0, pointface = 0, point = 0, buffer = 0, channel = 0;
  float x = 0, y = 0, z = 0, a = 255, r = 255, g = 255, b = 255, u = 0, v = 0;
};

struct facelist {
  int render = 0, material = 0;
  std::vector<vertex> triangles, fans, strips;
  int triangleid = 0, fanid = 0, stripid = 0;
};

struct mesh {
  int obj = 0, nbface = 0, nbtriangle = 0;
  std::vector<facelist> lists;
};

struct geometry {
  int version = 13312;
  bool writeversion = true;
  bool writepack = true;
  bool writetype = true;
  int type = 1;
  bool writemesh = true;
  std::vector<mesh> meshes;
  // Counts written in place of the real ones where set (a stream that claims more than it holds).
  int meshcount = -1;
  // The mesh stream as given, in place of the one the meshes make (a damaged stream).
  std::vector<uint8_t> rawstream;
};

inline void putbig(bytes &d, int32_t v) {
  for (int k = 3; k >= 0; k--) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
inline void putbigfloat(bytes &d, float v) {
  int32_t w;
  std::memcpy(&w, &v, 4);
  putbig(d, w);
}

// The mesh stream of a geometry (big-endian values); buffer indices from version 13138.
inline bytes meshstream(const geometry &g) {
  bytes s;
  putbig(s, g.meshcount >= 0 ? g.meshcount : static_cast<int>(g.meshes.size()));
  auto putvertices = [&](const std::vector<vertex> &list) {
    putbig(s, static_cast<int>(list.size()));
    for (const vertex &v : list) {
      for (int w : {v.flag, v.face, v.pointface, v.point}) putbig(s, w);
      if (g.version >= 13138) putbig(s, v.buffer);
      putbig(s, v.channel);
      for (float f : {v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v}) putbigfloat(s, f);
    }
  };
  for (const mesh &m : g.meshes) {
    for (int w : {m.obj, m.nbface, m.nbtriangle, static_cast<int>(m.lists.size())}) putbig(s, w);
    for (const facelist &l : m.lists) {
      putbig(s, l.render);
      putbig(s, l.material);
      putvertices(l.triangles);
      putvertices(l.fans);
      putvertices(l.strips);
      for (int w : {l.triangleid, l.fanid, l.stripid}) putbig(s, w);
    }
  }
  return s;
}

// A STRM chunk holding the bytes unpacked (DATA: their length, then the bytes).
inline bytes strm(const bytes &data) {
  bytes inside;
  putintchunk(inside, "VERS", 13312);
  putintchunk(inside, "PACK", 0);
  // The packed empty name, made once (packing it is most of a small stream's cost).
  static const bytes name = [] {
    mtrdtool::picture p;
    p.version = 13312;
    return mtrdtool::namecontent(p);
  }();
  putchunk(inside, "NAME", name);
  putintchunk(inside, "SIZE", static_cast<int>(data.size()));
  bytes block;  // the stored length, then the bytes
  putint(block, static_cast<int>(data.size()));
  block.insert(block.end(), data.begin(), data.end());
  putchunk(inside, "DATA", block);
  bytes out;
  putchunk(out, "STRM", inside);
  return out;
}

inline bytes geom(const geometry &g) {
  bytes inside;
  if (g.writeversion) putintchunk(inside, "VERS", g.version);
  if (g.writepack) putintchunk(inside, "PACK", 0);
  if (g.writetype) putintchunk(inside, "TYPE", g.type);
  if (g.writemesh) putchunk(inside, "MESH", strm(g.rawstream.empty() ? meshstream(g) : g.rawstream));
  bytes out;
  putchunk(out, "GEOM", inside);
  return out;
}

// ---------------------------------------------------------------------------------------------
// LIGH: VERS, NAME (three forms by version), FLAG, POS_, RADS, COLO, ANIM, HALO, FLAR.

struct light {
  int version = 13312;
  bool writeversion = true;
  std::string name = "light";
  bool writename = true;
  bool writevalues = true;  // FLAG, POS_, RADS, COLO, ANIM, HALO, FLAR
  int flags = 0;
  float pos[3] = {0, 0, 0};
  float radius = 100;
  int color[3] = {255, 255, 255};
  int anim[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::string halo, flare;
  float haloradius = 0, halodistance = 0, flareradius = 0;
  int flareang[2] = {0, 0};
};

// A name in the form of the version: a 512-byte field below 6227, the older packed form below
// 8530, the packed form from 8530.
inline bytes lightname(const std::string &text, int version) {
  if (version < 6227) {
    bytes c(512, 0);
    std::memcpy(c.data(), text.data(), text.size() < 511 ? text.size() : 511);
    return c;
  }
  mtrdtool::picture p;
  p.name = text;
  p.version = version < 8530 ? 8529 : version;
  return mtrdtool::namecontent(p);
}

inline bytes ligh(const light &l) {
  bytes inside;
  if (l.writeversion) putintchunk(inside, "VERS", l.version);
  int version = l.writeversion ? l.version : 0;
  if (l.writename) putchunk(inside, "NAME", lightname(l.name, version));
  if (l.writevalues) {
    putintchunk(inside, "FLAG", l.flags);
    bytes pos, rads, colo, anim, halo, flar;
    for (float f : l.pos) putfloat(pos, f);
    putchunk(inside, "POS_", pos);
    putfloat(rads, l.radius);
    putchunk(inside, "RADS", rads);
    for (int c : l.color) putint(colo, c);
    putchunk(inside, "COLO", colo);
    for (int a : l.anim) putint(anim, a);
    putchunk(inside, "ANIM", anim);
    halo = lightname(l.halo, version < 8530 ? 8529 : version);
    putfloat(halo, l.haloradius);
    putfloat(halo, l.halodistance);
    putchunk(inside, "HALO", halo);
    flar = lightname(l.flare, version < 8530 ? 8529 : version);
    putfloat(flar, l.flareradius);
    putint(flar, l.flareang[0]);
    putint(flar, l.flareang[1]);
    putchunk(inside, "FLAR", flar);
  }
  bytes out;
  putchunk(out, "LIGH", inside);
  return out;
}

// ---------------------------------------------------------------------------------------------
// OTRE (octrees): VERS, PACK, LEVL, NODE, EXCL. From version 8529 NODE and EXCL each hold a STRM
// of big-endian values; before, the values stand in the chunk little-endian, with one size per
// node up to version 6223 and three after.

struct octreenode {
  int level = 0;
  float pos[3] = {0, 0, 0};
  float size[3] = {1, 1, 1};
  float sphere = 1;
  std::vector<int> child, include;
};

struct octree {
  int version = 13312;
  bool writeversion = true, writelevels = true, writenodes = true, writeexcludes = true;
  bool writestreams = true;  // NODE and EXCL of the stream forms hold their STRM
  int levels = 1;
  std::vector<octreenode> nodes;
  std::vector<int> exclude;
  int nodecount = -1;     // written in place of the real count where set
  int excludecount = -1;  // the same for the excludes
};

inline void putword(bytes &d, int32_t v, bool big) {
  if (big) putbig(d, v);
  else putint(d, v);
}
inline void putwordfloat(bytes &d, float v, bool big) {
  int32_t w;
  std::memcpy(&w, &v, 4);
  putword(d, w, big);
}

inline bytes otre(const octree &o) {
  const bool big = o.version >= 8529;
  bytes nodes, excludes;
  putword(nodes, o.nodecount >= 0 ? o.nodecount : static_cast<int>(o.nodes.size()), big);
  for (const octreenode &n : o.nodes) {
    putword(nodes, n.level, big);
    for (float f : n.pos) putwordfloat(nodes, f, big);
    for (int k = 0; k < (o.version > 6223 ? 3 : 1); k++) putwordfloat(nodes, n.size[k], big);
    putwordfloat(nodes, n.sphere, big);
    putword(nodes, static_cast<int>(n.child.size()), big);
    putword(nodes, static_cast<int>(n.include.size()), big);
    for (int c : n.child) putword(nodes, c, big);
    for (int i : n.include) putword(nodes, i, big);
  }
  putword(excludes, o.excludecount >= 0 ? o.excludecount : static_cast<int>(o.exclude.size()), big);
  for (int e : o.exclude) putword(excludes, e, big);
  bytes inside;
  if (o.writeversion) putintchunk(inside, "VERS", o.version);
  putintchunk(inside, "PACK", 0);
  if (o.writelevels) putintchunk(inside, "LEVL", o.levels);
  if (o.writenodes) putchunk(inside, "NODE", big ? (o.writestreams ? strm(nodes) : bytes()) : nodes);
  if (o.writeexcludes) putchunk(inside, "EXCL", big ? (o.writestreams ? strm(excludes) : bytes()) : excludes);
  bytes out;
  putchunk(out, "OTRE", inside);
  return out;
}

}  // namespace chunk3dtool
