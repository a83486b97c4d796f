// Writers of the 3D engine's chunks for tests and the mkmat3d tool: materials (MATE), texture
// caches (TXCH), render geometry (GEOM, with its mesh stream) and lights (LIGH). The run-time only
// reads them; these writers lay them out byte by byte as the readers expect (integers and floats
// little-endian, the mesh stream big-endian). Like mtrdtool.h, they run between vk_driver_start
// and vk_driver_stop where they pack strings.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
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
  bytes mtrdchunk;  // a whole MTRD chunk (a bitmap file) written in place of the picture when set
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
    bytes b = m.mtrdchunk.empty() ? mtrdtool::mtrd(m.picture) : m.mtrdchunk;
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
// SCEN: a scene of any version from 4096: VERS, NAME (three forms), PACK, FLAG, NANI, CAMS, QUTS,
// MPHS, MATE {count, MTRD, PMAT...}, OBJE {count, MODL...}, HIER, CANI, GEOM. Each MODL holds NAME,
// FLAG, HIER, COLL, ZLIM, BARI, CENT, SPHE, VERT, NPTS, FACE, PFCS, QUAT, MRPH, MPHN and OTRE. The
// values are written as stored (render types, flags and colours as the version keeps them); the
// records take the layout of the version.

struct scenface {
  uint32_t flag = 0;
  int nbpoint = 3;
  int nbchannel = 1;
  int effectchannel = 3;
  int smoothinggroup = 1;
  uint8_t render[4] = {2, 0, 0, 0};
  uint8_t color[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  int firstpointface = 0;
  int material[4] = {-1, -1, -1, -1};
};

struct scenpointface {
  int pointindex = 0;
  uint8_t colorsrc[4] = {255, 255, 255, 255};
  uint8_t colordst[4] = {0, 0, 0, 0};
  float coordx[4] = {0, 0, 0, 0};
  float coordy[4] = {0, 0, 0, 0};
};

struct scenpoint {
  float x = 0, y = 0, z = 0;
};

struct scenkey {
  float w[7] = {0, 0, 0, 0, 0, 0, 1};  // position x, y, z, then the rotation (x, y, z, w) or angles
};

struct scenobject {
  std::string name = "object";
  bool writename = true;
  uint32_t flag = 0;
  bool writeflag = true;
  bool writehier = true;
  int parent = -1;
  std::vector<int> children;
  bool writecoll = true;
  int collisionid = 0;
  bool writezlim = false;
  int zlimitmin = 0, zlimitmax = 0;
  float pos[3] = {0, 0, 0};
  bool writebari = true;
  float spherepos[3] = {0, 0, 0};
  bool writecent = true;
  float sphere = 1, size[3] = {1, 1, 1};
  bool writesphe = true;
  std::vector<scenpoint> points, normals;
  std::vector<scenface> faces;
  bool writeface = true;
  std::vector<scenpointface> pointfaces;
  bool writepfcs = true;
  std::vector<scenkey> keys;
  std::vector<std::vector<scenpoint>> morphs, morphnormals;  // frames of nbpoint points
  bytes otre;                                                // an OTRE chunk as it is
  // Counts written in place of the real ones where not -1 (damaged files).
  int facecount = -1, pointfacecount = -1, pointcount = -1, morphcount = -1;
};

struct scenmaterial {
  mtrdtool::picture picture;
  bool writepmat = true;
  int pmat[5] = {0, 0, 0, 0, 0};
  int pmatlead = 0;  // the leading int below 4870
};

struct scene {
  int version = 13312;
  bool writeversion = true;
  std::string name = "scene";
  bool writename = true;
  bool writepack = true;
  int pack = 0;
  bool writeflag = true;
  uint32_t flag = 0;
  bool writespeeds = true;
  int nbmaxanim = 0, cameraspeed = 0, quaternspeed = 0, morphspeed = 0;
  bool writemate = true;
  std::vector<scenmaterial> materials;
  int materialcount = -1;
  bool writeobje = true;
  std::vector<scenobject> objects;
  int objectcount = -1;
  bool writeroots = true;
  std::vector<int> roots;
  std::vector<scenkey> camera;
  bytes geom;  // a GEOM chunk as it is
};

// An array chunk: the count (unless nocount), then the records packed with the scene's method.
inline bytes scenarray(const char *tag, int count, const bytes &records, int pack, bool nocount = false) {
  bytes c, out;
  if (!nocount) putint(c, count);
  const bytes block = pack == 0 || records.empty() ? records : mtrdtool::packed(records, pack);
  c.resize(c.size() + block.size());
  if (!block.empty()) std::memcpy(c.data() + c.size() - block.size(), block.data(), block.size());
  putchunk(out, tag, c);
  return out;
}

inline void putscenpoint(bytes &d, const scenpoint &p, int version) {
  putfloat(d, p.x);
  putfloat(d, p.y);
  putfloat(d, p.z);
  if (version < 4945) putint(d, 0);
}

inline void putsenkey(bytes &d, const scenkey &k, int version) {
  for (int i = 0; i < 7; i++) {
    if (i == 3 && version < 6246) putint(d, 0x5a5a5a5a);
    putfloat(d, k.w[i]);
  }
}

inline void putscenface(bytes &d, const scenface &f, int version) {
  size_t at = d.size();
  auto put32 = [&](size_t off, int32_t v) {
    for (int k = 0; k < 4; k++) d[at + off + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  auto put16 = [&](size_t off, int v) {
    d[at + off] = static_cast<uint8_t>(v);
    d[at + off + 1] = static_cast<uint8_t>(v >> 8);
  };
  if (version >= 6146) {
    d.resize(at + 52, 0);
    put32(0, static_cast<int32_t>(f.flag));
    put16(4, f.nbpoint);
    d[at + 6] = static_cast<uint8_t>(f.nbchannel);
    d[at + 7] = static_cast<uint8_t>(f.effectchannel);
    put16(8, f.smoothinggroup);
    std::memcpy(&d[at + 10], f.render, 4);
    std::memcpy(&d[at + 14], f.color, 16);
    put32(32, f.firstpointface);
    for (int c = 0; c < 4; c++) put32(36 + 4 * c, f.material[c]);
  } else if (version >= 4948) {
    d.resize(at + 48, 0);
    put32(0, static_cast<int32_t>(f.flag));
    put16(4, f.nbchannel);
    put16(6, f.nbpoint);
    std::memcpy(&d[at + 8], f.render, 4);
    std::memcpy(&d[at + 12], f.color, 16);
    put32(28, f.firstpointface);
    for (int c = 0; c < 4; c++) put32(32 + 4 * c, f.material[c]);
  } else if (version >= 4097) {
    d.resize(at + 68, 0);
    put32(0, static_cast<int32_t>(f.flag));
    put32(8, f.nbchannel);
    for (int c = 0; c < 4; c++) put32(12 + 4 * c, f.render[c]);
    std::memcpy(&d[at + 28], f.color, 16);
    put32(44, f.nbpoint);
    put32(48, f.firstpointface);
    for (int c = 0; c < 4; c++) put32(52 + 4 * c, f.material[c]);
  } else {
    d.resize(at + 44, 0);
    put32(0, static_cast<int32_t>(f.flag));
    put32(8, f.nbchannel);
    put32(12, f.render[0]);
    put32(16, f.render[1]);
    std::memcpy(&d[at + 20], f.color, 8);
    put32(28, f.nbpoint);
    put32(32, f.firstpointface);
    put32(36, f.material[0]);
    put32(40, f.material[1]);
  }
}

inline void putscenpointface(bytes &d, const scenpointface &p, int version) {
  size_t at = d.size();
  auto put32 = [&](size_t off, int32_t v) {
    for (int k = 0; k < 4; k++) d[at + off + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  auto putf = [&](size_t off, float v) {
    int32_t w;
    std::memcpy(&w, &v, 4);
    put32(off, w);
  };
  auto fixed = [](float v) { return static_cast<int32_t>(v * 65536.0f); };
  bool wide = version >= 5977 || (version >= 4097 && version < 4948);
  d.resize(at + (wide ? 44 : 28), 0);
  put32(0, p.pointindex);
  std::memcpy(&d[at + 4], p.colorsrc, 4);
  if (version >= 5977) {
    std::memcpy(&d[at + 8], p.colordst, 4);
    for (int c = 0; c < 4; c++) {
      putf(12 + 4 * c, p.coordx[c]);
      putf(28 + 4 * c, p.coordy[c]);
    }
  } else if (version >= 4948) {
    for (int c = 0; c < 2; c++) {
      int x = static_cast<int16_t>(p.coordx[c]), y = static_cast<int16_t>(p.coordy[c]);
      d[at + 12 + 2 * c] = static_cast<uint8_t>(x);
      d[at + 13 + 2 * c] = static_cast<uint8_t>(x >> 8);
      d[at + 20 + 2 * c] = static_cast<uint8_t>(y);
      d[at + 21 + 2 * c] = static_cast<uint8_t>(y >> 8);
    }
  } else if (version >= 4097) {
    put32(12, fixed(p.coordx[0]));
    put32(16, fixed(p.coordx[1]));
    put32(28, fixed(p.coordy[0]));
    put32(32, fixed(p.coordy[1]));
  } else {
    put32(12, fixed(p.coordx[0]));
    put32(16, fixed(p.coordx[1]));
    put32(20, fixed(p.coordy[0]));
    put32(24, fixed(p.coordy[1]));
  }
}

inline bytes modl(const scenobject &o, int version, int pack) {
  bytes in;
  if (o.writename) putchunk(in, "NAME", lightname(o.name, version));
  if (o.writeflag) putintchunk(in, "FLAG", static_cast<int32_t>(o.flag));
  if (o.writehier) {
    bytes h;
    putint(h, o.parent);
    putint(h, static_cast<int32_t>(o.children.size()));
    for (int c : o.children) putint(h, c);
    putchunk(in, "HIER", h);
  }
  if (o.writecoll) putintchunk(in, "COLL", o.collisionid);
  if (o.writezlim) {
    bytes z;
    if (version >= 8275) putint(z, o.zlimitmin);
    putint(z, o.zlimitmax);
    putchunk(in, "ZLIM", z);
  }
  auto floats = [&](const char *tag, std::initializer_list<float> v, bool write) {
    if (!write) return;
    bytes c;
    for (float f : v) putfloat(c, f);
    putchunk(in, tag, c);
  };
  floats("BARI", {o.pos[0], o.pos[1], o.pos[2]}, o.writebari);
  floats("CENT", {o.spherepos[0], o.spherepos[1], o.spherepos[2]}, o.writecent);
  if (version >= 6231)
    floats("SPHE", {o.sphere, o.size[0], o.size[1], o.size[2]}, o.writesphe);
  else
    floats("SPHE", {o.sphere}, o.writesphe);
  bytes r;
  if (!o.points.empty() || o.pointcount != -1) {
    for (const scenpoint &p : o.points) putscenpoint(r, p, version);
    bytes a = scenarray("VERT", o.pointcount != -1 ? o.pointcount : static_cast<int>(o.points.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  if (!o.normals.empty()) {
    r.clear();
    for (const scenpoint &p : o.normals) putscenpoint(r, p, version);
    bytes a = scenarray("NPTS", static_cast<int>(o.normals.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  if (o.writeface) {
    r.clear();
    for (const scenface &f : o.faces) putscenface(r, f, version);
    bytes a = scenarray("FACE", o.facecount != -1 ? o.facecount : static_cast<int>(o.faces.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  if (o.writepfcs) {
    r.clear();
    for (const scenpointface &p : o.pointfaces) putscenpointface(r, p, version);
    bytes a = scenarray("PFCS", o.pointfacecount != -1 ? o.pointfacecount : static_cast<int>(o.pointfaces.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  if (!o.keys.empty()) {
    r.clear();
    for (const scenkey &k : o.keys) putsenkey(r, k, version);
    bytes a = scenarray("QUAT", static_cast<int>(o.keys.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  if (!o.morphs.empty() || o.morphcount != -1) {
    r.clear();
    for (const auto &frame : o.morphs)
      for (const scenpoint &p : frame) putscenpoint(r, p, version);
    bytes a = scenarray("MRPH", o.morphcount != -1 ? o.morphcount : static_cast<int>(o.morphs.size()), r, pack);
    in.insert(in.end(), a.begin(), a.end());
    if (!o.morphnormals.empty()) {
      r.clear();
      for (const auto &frame : o.morphnormals)
        for (const scenpoint &p : frame) putscenpoint(r, p, version);
      bytes m = scenarray("MPHN", 0, r, pack, true);
      in.insert(in.end(), m.begin(), m.end());
    }
  }
  in.insert(in.end(), o.otre.begin(), o.otre.end());
  bytes out;
  putchunk(out, "MODL", in);
  return out;
}

inline bytes scen(const scene &s) {
  bytes in;
  int v = s.version;
  if (s.writeversion) putintchunk(in, "VERS", v);
  if (s.writename) putchunk(in, "NAME", lightname(s.name, v));
  if (s.writepack) putintchunk(in, "PACK", s.pack);
  if (s.writeflag) putintchunk(in, "FLAG", static_cast<int32_t>(s.flag));
  if (s.writespeeds) {
    putintchunk(in, "NANI", s.nbmaxanim);
    putintchunk(in, "CAMS", s.cameraspeed);
    putintchunk(in, "QUTS", s.quaternspeed);
    putintchunk(in, "MPHS", s.morphspeed);
  }
  if (s.writemate && (!s.materials.empty() || s.materialcount >= 0)) {
    bytes m;
    putint(m, s.materialcount >= 0 ? s.materialcount : static_cast<int>(s.materials.size()));
    for (const scenmaterial &mat : s.materials) {
      bytes b = mtrdtool::mtrd(mat.picture);
      m.insert(m.end(), b.begin(), b.end());
      if (!mat.writepmat) continue;
      bytes p;
      if (v < 4870) putint(p, mat.pmatlead);
      for (int x : mat.pmat) putint(p, x);
      putchunk(m, "PMAT", p);
    }
    putchunk(in, "MATE", m);
  }
  if (s.writeobje) {
    bytes o;
    putint(o, s.objectcount >= 0 ? s.objectcount : static_cast<int>(s.objects.size()));
    for (const scenobject &obj : s.objects) {
      bytes b = modl(obj, v, s.pack);
      o.insert(o.end(), b.begin(), b.end());
    }
    putchunk(in, "OBJE", o);
  }
  if (s.writeroots) {
    bytes h;
    putint(h, static_cast<int32_t>(s.roots.size()));
    for (int r : s.roots) putint(h, r);
    putchunk(in, "HIER", h);
  }
  if (!s.camera.empty()) {
    bytes r;
    for (const scenkey &k : s.camera) putsenkey(r, k, v);
    bytes a = scenarray("CANI", static_cast<int>(s.camera.size()), r, s.pack);
    in.insert(in.end(), a.begin(), a.end());
  }
  in.insert(in.end(), s.geom.begin(), s.geom.end());
  bytes out;
  putchunk(out, "SCEN", in);
  return out;
}

// A square object of two triangles (or one quad) at pos, on points 0-3, face points in order.
inline scenobject quadobject(const std::string &name, float x, float y, float z, float half, bool quad = false) {
  scenobject o;
  o.name = name;
  o.pos[0] = x;
  o.pos[1] = y;
  o.pos[2] = z;
  o.sphere = half * 1.5f;
  o.size[0] = o.size[1] = half;
  o.size[2] = 0.5f;
  o.points = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
  std::vector<std::vector<int>> corners = quad ? std::vector<std::vector<int>>{{0, 1, 2, 3}}
                                               : std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 3}};
  for (const auto &c : corners) {
    scenface f;
    f.nbpoint = static_cast<int>(c.size());
    f.firstpointface = static_cast<int>(o.pointfaces.size());
    o.faces.push_back(f);
    for (int i : c) {
      scenpointface p;
      p.pointindex = i;
      p.coordx[0] = i == 1 || i == 2 ? 255.0f : 0.0f;
      p.coordy[0] = i >= 2 ? 255.0f : 0.0f;
      o.pointfaces.push_back(p);
    }
  }
  return o;
}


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

// An octree over element boxes (a mesh's triangles, a scene's objects), written as OTRE takes it:
// a node's box is the union of the boxes below it; a node holding more than leafsize elements,
// above the last of depth levels, hands each element to one of its eight octants by the centre
// of its box (an octant left empty makes no child). Boxes are (min x, y, z, max x, y, z).
// With `spread`, a node is only cut across the axes on which its elements' centres lie further
// apart than twice their mean extent (all three when none does): the halves of a terrain's noisy
// heights overlap too much for a cut across y to rule either out, so its tree is cut in x and z.
inline octree buildoctree(const std::vector<std::array<float, 6>> &boxes, int depth, int leafsize, bool spread = false) {
  octree o;
  o.levels = depth;
  if (boxes.empty()) return o;
  struct builder {
    octree &o;
    const std::vector<std::array<float, 6>> &boxes;
    int depth, leafsize;
    bool spread;
    int make(const std::vector<int> &items, int level) {
      std::array<float, 6> box = boxes[items[0]];
      for (int i : items)
        for (int k = 0; k < 3; k++)
          box[k] = std::min(box[k], boxes[i][k]), box[k + 3] = std::max(box[k + 3], boxes[i][k + 3]);
      int index = static_cast<int>(o.nodes.size());
      o.nodes.emplace_back();
      octreenode n;
      n.level = level;
      float sphere = 0;
      for (int k = 0; k < 3; k++) {
        n.pos[k] = (box[k] + box[k + 3]) / 2;
        n.size[k] = (box[k + 3] - box[k]) / 2;
        sphere += n.size[k] * n.size[k];
      }
      n.sphere = std::sqrt(sphere);
      bool cut[3] = {true, true, true};
      if (spread) {
        bool any = false;
        for (int k = 0; k < 3; k++) {
          float low = boxes[items[0]][k] + boxes[items[0]][k + 3], high = low;
          double extent = 0;
          for (int i : items) {
            float centre = boxes[i][k] + boxes[i][k + 3];  // twice the centre
            low = std::min(low, centre), high = std::max(high, centre);
            extent += boxes[i][k + 3] - boxes[i][k];
          }
          cut[k] = (high - low) / 2 > 2 * extent / static_cast<double>(items.size());
          any = any || cut[k];
        }
        if (!any) cut[0] = cut[1] = cut[2] = true;
      }
      std::vector<int> octant[8];
      for (int i : items) {
        int c = 0;
        for (int k = 0; k < 3; k++)
          if (cut[k] && (boxes[i][k] + boxes[i][k + 3]) / 2 > n.pos[k]) c |= 1 << k;
        octant[c].push_back(i);
      }
      int used = 0;
      for (const auto &list : octant) used += list.empty() ? 0 : 1;
      if (level + 1 >= depth || static_cast<int>(items.size()) <= leafsize || used < 2) {
        n.include = items;
      } else {
        for (const auto &list : octant)
          if (!list.empty()) n.child.push_back(make(list, level + 1));
      }
      o.nodes[index] = n;
      return index;
    }
  };
  std::vector<int> items(boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) items[i] = static_cast<int>(i);
  builder{o, boxes, depth, leafsize, spread}.make(items, 0);
  return o;
}

// A terrain of n x n cells of two triangles each, 10 units a cell, heights 0 to 40 from a seeded
// sequence: its triangles (three corners each) and their boxes, in the order buildoctree takes.
struct terrain {
  std::vector<std::array<float, 9>> triangles;
  std::vector<std::array<float, 6>> boxes;
};
inline terrain maketerrain(int n, unsigned seed) {
  terrain t;
  std::vector<float> height((n + 1) * (n + 1));
  uint32_t state = seed;
  for (float &h : height) {
    state = state * 1664525u + 1013904223u;
    h = static_cast<float>((state >> 8) % 4000) / 100.0f;
  }
  auto corner = [&](int x, int z, float *p) {
    p[0] = 10.0f * x;
    p[1] = height[z * (n + 1) + x];
    p[2] = 10.0f * z;
  };
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++)
      for (int k = 0; k < 2; k++) {
        // (x, z), (x + 1, z), (x, z + 1), then (x + 1, z), (x + 1, z + 1), (x, z + 1).
        std::array<float, 9> tri;
        corner(x + k, z, &tri[0]);
        corner(x + 1, z + k, &tri[3]);
        corner(x, z + 1, &tri[6]);
        std::array<float, 6> b = {tri[0], tri[1], tri[2], tri[0], tri[1], tri[2]};
        for (int v = 1; v < 3; v++)
          for (int c = 0; c < 3; c++) b[c] = std::min(b[c], tri[3 * v + c]), b[c + 3] = std::max(b[c + 3], tri[3 * v + c]);
        t.triangles.push_back(tri);
        t.boxes.push_back(b);
      }
  return t;
}

// ---------------------------------------------------------------------------------------------
// WRLD (worlds): VERS, NAME (three forms by version), SECT {count, then per sector SCEN, OTRE
// (from version 5968), PORT, OCDR (sphere records below 6228, typed boxes from 6228)}, FCOL as
// given, USER.

struct worldoccluder {
  int type = 0;
  float pos[3] = {0, 0, 0};
  float radius = 1;
  float size[3] = {1, 1, 1};
};

struct worldsector {
  scene scn;
  bool writescene = true;
  octree tree;
  bool writeoctree = true;
  std::vector<std::pair<int, int>> portals;  // (sector, object)
  bool writeportals = true;
  std::vector<worldoccluder> occluders;
  bool writeoccluders = true;
};

struct world {
  int version = 13312;
  bool writeversion = true;
  std::string name = "world";
  bool writename = true;
  bool writesectors = true;
  std::vector<worldsector> sectors;
  int sectorcount = -1;  // written in place of the real count where set
  bool writeuser = false;
  bytes user;  // the data of USER
  bytes fcol;  // an FCOL chunk as it is
};

inline bytes wrld(const world &w) {
  const int v = w.version;
  bytes in;
  if (w.writeversion) putintchunk(in, "VERS", v);
  if (w.writename) putchunk(in, "NAME", lightname(w.name, w.writeversion ? v : 0));
  if (w.writesectors) {
    bytes sect;
    putint(sect, w.sectorcount >= 0 ? w.sectorcount : static_cast<int>(w.sectors.size()));
    for (const worldsector &s : w.sectors) {
      if (s.writescene) {
        bytes b = scen(s.scn);
        sect.insert(sect.end(), b.begin(), b.end());
      }
      if (s.writeoctree && v >= 5968) {
        octree t = s.tree;
        t.version = v < 256 ? 13312 : v;
        bytes b = otre(t);
        sect.insert(sect.end(), b.begin(), b.end());
      }
      if (s.writeportals) {
        bytes p;
        putint(p, static_cast<int>(s.portals.size()));
        for (const auto &link : s.portals) {
          putint(p, link.first);
          putint(p, link.second);
        }
        putchunk(sect, "PORT", p);
      }
      if (s.writeoccluders) {
        bytes o;
        putint(o, static_cast<int>(s.occluders.size()));
        for (const worldoccluder &c : s.occluders) {
          if (v >= 6228) putint(o, c.type);
          for (float f : c.pos) putfloat(o, f);
          putfloat(o, c.radius);
          if (v >= 6228)
            for (float f : c.size) putfloat(o, f);
        }
        putchunk(sect, "OCDR", o);
      }
    }
    putchunk(in, "SECT", sect);
  }
  in.insert(in.end(), w.fcol.begin(), w.fcol.end());
  if (w.writeuser) putchunk(in, "USER", w.user);
  bytes out;
  putchunk(out, "WRLD", in);
  return out;
}

// Interchange meshes: the objects of a Wavefront OBJ text ("o NAME", "v X Y Z", "vt U V", "f" with
// 1-based or negative "P", "P/T" or "P/T/N" corners, "usemtl NAME") and the diffuse colours ("Kd R G
// B", 0 to 1) of the materials its "mtllib" file names. objmesh converts object name (every face of
// the file when name is "*") into a scene object: its points relative to the centre of their box
// (the object's position), two-sided faces of collision id 1 coloured by their material, texture
// coordinates scaled to 0..255. False with a line in error when the file, the object or a corner
// is missing or wrong. With materials, a material whose "map_Kd" names a picture (a PPM file, "P3"
// text or "P6" bytes, of 8-bit channels and a power-of-two size from 4 to 256) gives its faces
// that picture as a texture: the picture joins materials (once per file) as a 16-bit material,
// and the faces draw it lit (gouraud-mapped render type).
inline bool readppm(const std::string &path, mtrdtool::picture *out, std::string *error) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return *error = "cannot read " + path, false;
  std::vector<uint8_t> data;
  uint8_t buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) data.insert(data.end(), buffer, buffer + n);
  fclose(file);
  size_t at = 0;
  // The next header or P3 number: digits after blanks and '#' comments; -1 when there is none.
  auto number = [&]() -> long {
    for (;;) {
      while (at < data.size() && isspace(data[at])) at++;
      if (at < data.size() && data[at] == '#') {
        while (at < data.size() && data[at] != '\n') at++;
        continue;
      }
      break;
    }
    if (at >= data.size() || !isdigit(data[at])) return -1;
    long v = 0;
    while (at < data.size() && isdigit(data[at]) && v < 100000) v = v * 10 + (data[at++] - '0');
    return v;
  };
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '3' && data[1] != '6'))
    return *error = path + ": not a PPM picture (P3 or P6)", false;
  const bool text = data[1] == '3';
  at = 2;
  long w = number(), h = number(), max = number();
  auto pow2 = [](long v) { return v >= 4 && v <= 256 && (v & (v - 1)) == 0; };
  if (!pow2(w) || !pow2(h) || max != 255)
    return *error = path + ": a PPM picture must be 4 to 256 pixels a side, a power of two, with 255 as maximum", false;
  if (!text) at++;  // the one blank after the maximum
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (!text && data.size() - std::min(at, data.size()) < count * 3) return *error = path + ": the PPM picture is cut short", false;
  mtrdtool::picture &p = *out;
  p = mtrdtool::picture();
  p.name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  p.sizex = static_cast<int>(w);
  p.sizey = static_cast<int>(h);
  p.bitpixel = 16;
  p.pict.resize(count * 2);
  for (size_t i = 0; i < count; i++) {
    long c[3];
    for (long &v : c) {
      v = text ? number() : data[at++];
      if (v < 0 || v > 255) return *error = path + ": a PPM pixel is missing or beyond 255", false;
    }
    const unsigned pixel = static_cast<unsigned>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
    p.pict[i * 2] = static_cast<uint8_t>(pixel & 0xff);
    p.pict[i * 2 + 1] = static_cast<uint8_t>(pixel >> 8);
  }
  return true;
}

inline bool readobjtext(const std::string &path, std::vector<std::vector<std::string>> *lines) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  fclose(file);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines->push_back(w);
  }
  return true;
}

inline bool objmesh(const std::string &path, const std::string &name, scenobject *out, std::string *error,
                    std::vector<scenmaterial> *materials = nullptr) {
  std::vector<std::vector<std::string>> lines;
  if (!readobjtext(path, &lines)) return *error = "cannot read " + path, false;
  const std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
  std::map<std::string, std::array<uint8_t, 3>> colours;
  std::map<std::string, std::string> maps;  // material -> its picture file
  std::vector<std::array<float, 3>> v;
  std::vector<std::array<float, 2>> vt;
  std::vector<int> used(1, 0);  // OBJ point index + 1 -> object point index + 1
  scenobject &o = *out;
  o = scenobject();
  o.name = name;
  o.collisionid = 1;
  std::array<uint8_t, 3> colour = {255, 255, 255};
  int texture = -1;    // the index in materials of the current material's picture
  std::string picture;  // its file, read at the object's first face that uses it
  std::string current;
  auto tofloat = [](const std::string &t) { return static_cast<float>(atof(t.c_str())); };
  for (const auto &w : lines) {
    if (w[0] == "mtllib" && w.size() == 2) {
      std::vector<std::vector<std::string>> mtl;
      if (!readobjtext(dir + w[1], &mtl)) return *error = "cannot read " + dir + w[1], false;
      std::string m;
      for (const auto &x : mtl) {
        if (x[0] == "newmtl" && x.size() == 2) m = x[1];
        if (x[0] == "Kd" && x.size() == 4)
          for (int c = 0; c < 3; c++)
            colours[m][c] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, tofloat(x[1 + c]) * 255.0f)));
        if (x[0] == "map_Kd" && x.size() == 2) maps[m] = x[1][0] == '/' ? x[1] : dir + x[1];
      }
    } else if (w[0] == "o" && w.size() == 2) {
      current = w[1];
    } else if (w[0] == "usemtl" && w.size() == 2) {
      colour = colours.count(w[1]) ? colours[w[1]] : std::array<uint8_t, 3>{255, 255, 255};
      texture = -1;
      picture = materials && maps.count(w[1]) ? maps[w[1]] : "";
    } else if (w[0] == "v" && w.size() >= 4) {
      v.push_back({tofloat(w[1]), tofloat(w[2]), tofloat(w[3])});
      used.push_back(0);
    } else if (w[0] == "vt" && w.size() >= 3) {
      vt.push_back({tofloat(w[1]), tofloat(w[2])});
    } else if (w[0] == "f" && w.size() >= 4 && w.size() <= 5 && (name == "*" || current == name)) {
      if (texture < 0 && !picture.empty()) {
        mtrdtool::picture p;
        if (!readppm(picture, &p, error)) return false;
        for (size_t i = 0; i < materials->size() && texture < 0; i++)
          if ((*materials)[i].picture.name == p.name) texture = static_cast<int>(i);
        if (texture < 0) {
          texture = static_cast<int>(materials->size());
          materials->emplace_back();
          materials->back().picture = p;
        }
      }
      scenface f;
      f.nbpoint = static_cast<int>(w.size()) - 1;
      f.flag = 0x1;  // two-sided
      f.firstpointface = static_cast<int>(o.pointfaces.size());
      f.color[0][0] = 255;
      for (int c = 0; c < 3; c++) f.color[0][1 + c] = colour[c];
      if (texture >= 0) {
        f.material[0] = texture;
        f.render[0] = 19;  // the picture, lit
      }
      for (size_t i = 1; i < w.size(); i++) {
        int p = atoi(w[i].c_str()), t = 0;
        size_t slash = w[i].find('/');
        if (slash != std::string::npos && slash + 1 < w[i].size() && w[i][slash + 1] != '/') t = atoi(w[i].c_str() + slash + 1);
        if (p < 0) p += static_cast<int>(v.size()) + 1;
        if (t < 0) t += static_cast<int>(vt.size()) + 1;
        if (p < 1 || p > static_cast<int>(v.size()) || t < 0 || t > static_cast<int>(vt.size()))
          return *error = path + ": a face corner out of range: " + w[i], false;
        if (used[p] == 0) {
          o.points.push_back({v[p - 1][0], v[p - 1][1], v[p - 1][2]});
          used[p] = static_cast<int>(o.points.size());
        }
        scenpointface pf;
        pf.pointindex = used[p] - 1;
        // the material's colour lit in full until the engine's lights light the face
        pf.colordst[0] = 255;
        for (int c = 0; c < 3; c++) pf.colorsrc[1 + c] = pf.colordst[1 + c] = colour[c];
        if (t > 0) {
          pf.coordx[0] = vt[t - 1][0] * 255.0f;
          pf.coordy[0] = (1.0f - vt[t - 1][1]) * 255.0f;
        }
        o.pointfaces.push_back(pf);
      }
      o.faces.push_back(f);
    }
  }
  if (o.faces.empty()) return *error = path + ": no faces of object " + name, false;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const scenpoint &p : o.points) {
    const float q[3] = {p.x, p.y, p.z};
    for (int c = 0; c < 3; c++) lo[c] = std::min(lo[c], q[c]), hi[c] = std::max(hi[c], q[c]);
  }
  for (int c = 0; c < 3; c++) {
    o.pos[c] = (lo[c] + hi[c]) * 0.5f;
    o.size[c] = std::max(0.5f, (hi[c] - lo[c]) * 0.5f);
  }
  for (scenpoint &p : o.points) p.x -= o.pos[0], p.y -= o.pos[1], p.z -= o.pos[2];
  o.sphere = std::sqrt(o.size[0] * o.size[0] + o.size[1] * o.size[1] + o.size[2] * o.size[2]);
  return true;
}

// A world from a text source, one statement a line ('#' starts a comment):
//   version N                      the WRLD version (default 13312; the scenes stay at 13312)
//   name TEXT                      the world's name
//   sector NAME                    starts a sector whose scene has that name
//   object NAME X Y Z HALF         a square object of the sector (a root of its scene)
//   mesh FILE.obj OBJECT [portal]  an object of an OBJ file converted by objmesh (a root of the
//                                  sector's scene; FILE relative to dir; its materials'
//                                  pictures become the scene's textures); "portal": a doorway's
//                                  opening, hidden and without collision
//   portal SECTOR OBJECT           a portal of the sector
//   occluder TYPE X Y Z RADIUS SX SY SZ
//   nooctree                       the sector has no OTRE (else one over its objects' boxes)
//   user BYTE ...                  bytes appended to USER
// w is made anew. False with the line's number and text in error for a statement it does not know.
inline bool parseworld(const std::string &text, world *w, std::string *error, const std::string &dir = "") {
  *w = world();
  std::vector<bool> octrees;
  std::vector<std::vector<std::array<float, 6>>> boxes;
  size_t at = 0;
  for (int number = 1; at <= text.size(); number++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) i++;
      size_t j = i;
      while (j < line.size() && !isspace(static_cast<unsigned char>(line[j]))) j++;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    const std::string &k = words[0];
    auto f = [&](size_t i) { return static_cast<float>(atof(words[i].c_str())); };
    auto n = [&](size_t i) { return atoi(words[i].c_str()); };
    const bool insector = !w->sectors.empty();
    bool ok = true;
    if (k == "version" && words.size() == 2) w->version = n(1);
    else if (k == "name" && words.size() >= 2) w->name = line.substr(line.find(words[1]));
    else if (k == "sector" && words.size() == 2) {
      w->sectors.emplace_back();
      w->sectors.back().scn.name = words[1];
      octrees.push_back(true);
      boxes.emplace_back();
    } else if (k == "object" && words.size() == 6 && insector) {
      worldsector &s = w->sectors.back();
      s.scn.roots.push_back(static_cast<int>(s.scn.objects.size()));
      s.scn.objects.push_back(quadobject(words[1], f(2), f(3), f(4), f(5)));
      boxes.back().push_back({f(2) - f(5), f(3) - f(5), f(4) - 0.5f, f(2) + f(5), f(3) + f(5), f(4) + 0.5f});
    } else if (k == "mesh" && (words.size() == 3 || (words.size() == 4 && words[3] == "portal")) && insector) {
      worldsector &s = w->sectors.back();
      scenobject o;
      std::string why;
      if (!objmesh(words[1][0] == '/' ? words[1] : dir + words[1], words[2], &o, &why, &s.scn.materials)) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
      }
      if (words.size() == 4) {
        o.flag |= 0x2;  // a portal's opening: hidden, no collision
        o.collisionid = 0;
      }
      s.scn.roots.push_back(static_cast<int>(s.scn.objects.size()));
      s.scn.objects.push_back(o);
      boxes.back().push_back({o.pos[0] - o.size[0], o.pos[1] - o.size[1], o.pos[2] - o.size[2], o.pos[0] + o.size[0],
                              o.pos[1] + o.size[1], o.pos[2] + o.size[2]});
    } else if (k == "portal" && words.size() == 3 && insector) {
      w->sectors.back().portals.push_back({n(1), n(2)});
    } else if (k == "occluder" && words.size() == 9 && insector) {
      worldoccluder o;
      o.type = n(1);
      for (int i = 0; i < 3; i++) o.pos[i] = f(2 + i), o.size[i] = f(6 + i);
      o.radius = f(5);
      w->sectors.back().occluders.push_back(o);
    } else if (k == "nooctree" && words.size() == 1 && insector) {
      octrees.back() = false;
    } else if (k == "user") {
      w->writeuser = true;
      for (size_t i = 1; i < words.size(); i++) w->user.push_back(static_cast<uint8_t>(n(i)));
    } else {
      ok = false;
    }
    if (!ok) {
      if (error) *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  for (size_t i = 0; i < w->sectors.size(); i++) {
    w->sectors[i].writeoctree = octrees[i];
    if (octrees[i]) w->sectors[i].tree = buildoctree(boxes[i], 6, 2);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// FCOL: VERS, POIN and FACE, each one STRM whose bytes are a packed block ([0] then the bytes, or
// [method][size][packed]) of big-endian values: the point count and x, y, z; the face count and
// point0..2, link0..2, sector, flag, userid.

struct fcolface {
  int point[3] = {0, 0, 0};
  int link[3] = {-1, -1, -1};
  int sector = 0, flag = 0, userid = 0;
};

struct fcolmesh {
  int version = 13312;
  bool writeversion = true, writepoints = true, writefaces = true;
  std::vector<std::array<float, 3>> points;
  std::vector<fcolface> faces;
  int pointcount = -1, facecount = -1;  // written in place of the real counts where set
  bytes packedpoints, packedfaces;      // a STRM's whole content in place of the tables where set
};

// Links every face edge to the other face that shares its two corners (either way round).
inline void linkfaces(fcolmesh &m) {
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;
  for (size_t f = 0; f < m.faces.size(); f++)
    for (int k = 0; k < 3; k++) {
      int a = m.faces[f].point[k], b = m.faces[f].point[(k + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back({static_cast<int>(f), k});
    }
  for (auto &e : edges)
    if (e.second.size() == 2) {
      m.faces[e.second[0].first].link[e.second[0].second] = e.second[1].first;
      m.faces[e.second[1].first].link[e.second[1].second] = e.second[0].first;
    }
}

// A square grid of n x n cells of the given side from (x0, z0), two faces a cell, heights from
// height(x, z), linked along shared edges. Faces wind so that their normal points up.
template <typename H>
inline fcolmesh gridmesh(int n, float side, float x0, float z0, H height) {
  fcolmesh m;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      float x = x0 + side * i, z = z0 + side * j;
      m.points.push_back({x, height(x, z), z});
    }
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      fcolface a, b;
      a.point[0] = at(i, j), a.point[1] = at(i, j + 1), a.point[2] = at(i + 1, j);
      b.point[0] = at(i + 1, j), b.point[1] = at(i, j + 1), b.point[2] = at(i + 1, j + 1);
      m.faces.push_back(a);
      m.faces.push_back(b);
    }
  linkfaces(m);
  return m;
}

inline bytes fcol(const fcolmesh &m) {
  bytes in;
  if (m.writeversion) putintchunk(in, "VERS", m.version);
  if (m.writepoints) {
    bytes s;
    if (m.packedpoints.empty()) {
      s.push_back(0);
      putbig(s, m.pointcount >= 0 ? m.pointcount : static_cast<int>(m.points.size()));
      for (const auto &p : m.points)
        for (float f : p) putbigfloat(s, f);
    } else {
      s = m.packedpoints;
    }
    putchunk(in, "POIN", strm(s));
  }
  if (m.writefaces) {
    bytes s;
    if (m.packedfaces.empty()) {
      s.push_back(0);
      putbig(s, m.facecount >= 0 ? m.facecount : static_cast<int>(m.faces.size()));
      for (const fcolface &f : m.faces) {
        for (int k = 0; k < 3; k++) putbig(s, f.point[k]);
        for (int k = 0; k < 3; k++) putbig(s, f.link[k]);
        for (int v : {f.sector, f.flag, f.userid}) putbig(s, v);
      }
    } else {
      s = m.packedfaces;
    }
    putchunk(in, "FACE", strm(s));
  }
  bytes out;
  putchunk(out, "FCOL", in);
  return out;
}
inline bytes mkfcol(const fcolmesh &m) { return fcol(m); }

// A scene of squares (half side 1) with the given names, 4 apart along x, each with n keys that
// slide it along x at 256 per frame: the bodies and clips of skins.
inline scene keyedsquares(const std::vector<std::string> &names, int keys = 0) {
  scene d;
  d.name = names.empty() ? "empty" : names[0];
  for (size_t i = 0; i < names.size(); i++) {
    scenobject o = quadobject(names[i], static_cast<float>(i) * 4.0f, 0, 0, 1.0f);
    for (int k = 0; k < keys; k++) {
      scenkey key;
      key.w[0] = static_cast<float>(i) * 4.0f + static_cast<float>(k) * 0.25f;
      o.keys.push_back(key);
    }
    d.objects.push_back(o);
    d.roots.push_back(static_cast<int>(i));
  }
  d.nbmaxanim = keys;
  d.quaternspeed = keys ? 256 : 0;
  return d;
}

// ---------------------------------------------------------------------------------------------
// SKIN (or WMDL): VERS, PACK, up to three SCEN, up to three WELD (three head layouts by version),
// ANIM (clips: a 256-byte name and three words below 2052, else the name in the version's form,
// blend from 5640, blendanim from 5641, start, size, event).

struct skinweld {
  int src = 0, dst = 1;
  std::vector<std::pair<int, int>> links;
  int ignored = 0;
};

struct skinclip {
  std::string name;
  int blend = 0, blendanim = -1, start = 0, size = 2, event = 1;
};

struct skinchunk {
  std::string tag = "SKIN";
  int version = 13312;
  bool writeversion = true, writepack = true, empty = false;
  std::vector<scene> scenes;
  std::vector<bytes> scenchunks;             // whole SCEN chunks (a converter's file) after the scenes
  std::vector<std::vector<skinweld>> welds;  // one WELD chunk each
  std::vector<int> weldcounts;               // written in place of the real counts where set (>= 0)
  bool writeanim = true;
  std::vector<skinclip> clips;
  int clipcount = -1;
};

inline bytes skin(const skinchunk &k) {
  bytes in;
  const int v = k.version;
  if (!k.empty) {
    if (k.writeversion) putintchunk(in, "VERS", v);
    if (k.writepack) putintchunk(in, "PACK", 0);
    for (const scene &sc : k.scenes) {
      bytes b = scen(sc);
      in.insert(in.end(), b.begin(), b.end());
    }
    for (const bytes &b : k.scenchunks) in.insert(in.end(), b.begin(), b.end());
    for (size_t l = 0; l < k.welds.size(); l++) {
      bytes w;
      int count = l < k.weldcounts.size() && k.weldcounts[l] >= 0 ? k.weldcounts[l] : static_cast<int>(k.welds[l].size());
      putint(w, count);
      for (const skinweld &d : k.welds[l]) {
        const int n = static_cast<int>(d.links.size());
        if (v < 6240) {
          for (int x : {d.ignored, d.src, n, d.dst}) putint(w, x);
        } else if (v <= 6243) {
          for (int x : {n, d.src, d.dst, d.ignored}) putint(w, x);
        } else {
          for (int x : {n, d.src, d.dst}) putint(w, x);
        }
        for (const auto &link : d.links) {
          putint(w, link.first);
          putint(w, link.second);
        }
      }
      putchunk(in, "WELD", w);
    }
    if (k.writeanim) {
      bytes a;
      putint(a, k.clipcount >= 0 ? k.clipcount : static_cast<int>(k.clips.size()));
      for (const skinclip &c : k.clips) {
        if (v < 2052) {
          bytes name(256, 0);
          std::memcpy(name.data(), c.name.data(), c.name.size() < 255 ? c.name.size() : 255);
          a.insert(a.end(), name.begin(), name.end());
        } else {
          bytes name = lightname(c.name, v);
          a.insert(a.end(), name.begin(), name.end());
          if (v >= 5640) putint(a, c.blend);
          if (v >= 5641) putint(a, c.blendanim);
        }
        for (int x : {c.start, c.size, c.event}) putint(a, x);
      }
      putchunk(in, "ANIM", a);
    }
  }
  bytes out;
  putchunk(out, k.tag.c_str(), in);
  return out;
}
inline bytes mkskin(const skinchunk &k) { return skin(k); }

// ---------------------------------------------------------------------------------------------
// MDEL: VERS, NAME, FLAG, DYNL, CYLD (radius, size, and the mass above 6231), SKIN, GANI (groups:
// name, clip count, clips), FIEL (a field chunk as it is).

struct modelgroup {
  std::string name;
  std::vector<int> clips;
};

struct modelchunk {
  int version = 13312;
  std::string name = "model";
  bool writename = true, writegani = true, writeskin = true;
  int flag = 0, dynl = 0, mass = 0;
  float radius = 1, size = 2;
  skinchunk skinpart;
  std::vector<modelgroup> groups;
  bytes fiel;
};

inline bytes mdel(const modelchunk &m) {
  bytes in;
  const int v = m.version;
  putintchunk(in, "VERS", v);
  if (m.writename) putchunk(in, "NAME", lightname(m.name, v));
  putintchunk(in, "FLAG", m.flag);
  putintchunk(in, "DYNL", m.dynl);
  bytes c;
  putfloat(c, m.radius);
  putfloat(c, m.size);
  if (v > 6231) putint(c, m.mass);
  putchunk(in, "CYLD", c);
  if (m.writeskin) {
    bytes b = skin(m.skinpart);
    in.insert(in.end(), b.begin(), b.end());
  }
  if (m.writegani) {
    bytes g;
    putint(g, static_cast<int>(m.groups.size()));
    for (const modelgroup &gr : m.groups) {
      bytes name = lightname(gr.name, v);
      g.insert(g.end(), name.begin(), name.end());
      putint(g, static_cast<int>(gr.clips.size()));
      for (int x : gr.clips) putint(g, x);
    }
    putchunk(in, "GANI", g);
  }
  in.insert(in.end(), m.fiel.begin(), m.fiel.end());
  bytes out;
  putchunk(out, "MDEL", in);
  return out;
}
inline bytes mkmodel(const modelchunk &m) { return mdel(m); }

// ---------------------------------------------------------------------------------------------
// PEMI (particle emitters): VERS, EMIT with the stored sequence: from version 8530 one STRM of
// big-endian values (texts as a count, length + 1, then the text and its terminator); below it the
// values little-endian and the texts as 512-byte fields, the actor name only from 8289. The older
// tags PTCL and TRAN stand for PEMI and EMIT.

struct emitterfields {
  int locktocamera = 0;
  float cameraheight = 0;
  int flags[11] = {0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 600};  // the ten flags, then lifecount
  float maxspeed = 10;
  std::string actorname, modelname, materialname;
  int render = 25;
  float map[4] = {0, 0, 255, 50};  // mapx, mapy, sizemap, size
  int period = 100;
  float box[3] = {10, 10, 10};
  int life = 0, pause = 0;
  float vectorrotation[6] = {0, 0, 0, 0, 0, 0};
  int colors[13] = {255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
  float scalegravity[5] = {1, 1, 0.1f, -0.0001f, 0};
  int nbparticle = 10;
  float distancepos[4] = {4096, 0, 0, 0};
  int sector = 0;
  float ang[3] = {0, 0, 0};
};

struct pemi {
  int version = 13312;
  bool writeversion = true;
  bool ptcl = false;       // PTCL in place of PEMI
  bool tran = false;       // TRAN in place of EMIT
  bool writeemit = true;
  emitterfields fields;
  int textcount = -1;      // where set, the count written for the first text of the stream form
  int cut = 0;             // bytes cut from the end of the values
};

// The stored sequence in the form the version selects.
inline bytes pemivalues(const pemi &p) {
  const emitterfields &f = p.fields;
  const bool big = p.version >= 8530;
  bytes d;
  auto i = [&](int v) { putword(d, v, big); };
  auto fl = [&](float v) { putwordfloat(d, v, big); };
  bool first = true;
  auto t = [&](const std::string &text) {
    if (big) {
      putbig(d, first && p.textcount >= 0 ? p.textcount : static_cast<int>(text.size() + 1));
      d.insert(d.end(), text.begin(), text.end());
      d.push_back(0);
    } else {
      bytes field(512, 0);
      std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), 511));
      d.insert(d.end(), field.begin(), field.end());
    }
    first = false;
  };
  i(f.locktocamera);
  fl(f.cameraheight);
  for (int v : f.flags) i(v);
  fl(f.maxspeed);
  if (p.version >= 8289) t(f.actorname);
  t(f.modelname);
  t(f.materialname);
  i(f.render);
  for (float v : f.map) fl(v);
  i(f.period);
  for (float v : f.box) fl(v);
  i(f.life);
  i(f.pause);
  for (float v : f.vectorrotation) fl(v);
  for (int v : f.colors) i(v);
  for (float v : f.scalegravity) fl(v);
  i(f.nbparticle);
  for (float v : f.distancepos) fl(v);
  i(f.sector);
  for (float v : f.ang) fl(v);
  d.resize(d.size() - std::min<size_t>(d.size(), static_cast<size_t>(std::max(p.cut, 0))));
  return d;
}

inline bytes mkpemi(const pemi &p) {
  bytes inside;
  if (p.writeversion) putintchunk(inside, "VERS", p.version);
  if (p.writeemit) {
    bytes values = pemivalues(p);
    putchunk(inside, p.tran ? "TRAN" : "EMIT", p.version >= 8530 ? strm(values) : values);
  }
  bytes out;
  putchunk(out, p.ptcl ? "PTCL" : "PEMI", inside);
  return out;
}

}  // namespace chunk3dtool
