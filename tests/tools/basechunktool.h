// Writers of game levels for tests, the fuzz seeds and the mklevel tool: the BASE chunk (or GAME)
// in the layout a version selects, inside a world file's USER chunk. The run-time only reads
// them; these writers lay them out byte by byte as the loader expects. Like chunk3dtool.h they
// run between vk_driver_start and vk_driver_stop, where they pack names.
#pragma once

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "chunk3dtool.h"
#include "gamechunktool.h"

namespace basechunktool {

using bytes = std::vector<uint8_t>;
using chunk3dtool::putfloat;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

// A text in the form a version selects: fixed 512 bytes below 6227, the older packed form below
// 8530, the packed form from 8530.
inline bytes text(const std::string &t, int version) { return chunk3dtool::lightname(t, version); }
inline bytes fixed(const std::string &t) { return text(t, 0); }
inline bytes oldpacked(const std::string &t) { return text(t, 6227); }

inline void append(bytes &d, const bytes &b) { d.insert(d.end(), b.begin(), b.end()); }

// A model of the flat layout (files up to 5974).
struct model {
  std::string name = "model";
  bool writename = true;
  bool writeflag = true;
  int flag = 0;
  bool writecyld = true;
  float radius = 10, size = 40;
  bool writegani = true;
  int ganicount = INT_MIN;  // the count written; INT_MIN: the number of groups
  std::vector<std::pair<std::string, std::vector<int>>> groups;
  bytes field;  // a FIEL chunk, none when empty
};

struct actor {
  std::string name = "actor";
  std::string classname = "";
  bool writemodel = true;
  int model = 0;
  float pos[3] = {0, 0, 0};
  int ang[3] = {0, 0, 0};
  bool writebsiz = true;
  float bsiz[4] = {1, 2, 3, 4};
  bytes field;
};

// A light of the flat layout (files up to 6481).
struct light {
  std::string name = "light";
  bool writeflag = true;
  int flag = 0;
  float pos[3] = {0, 0, 0};
  float radius = 100;
  int color[3] = {255, 255, 255};
};

struct shadow {
  std::string sector = "sector", object = "", material = "";
  bool writerender = true;
  int render = 1;
  float pos[3] = {0, 0, 0};
  int ang[3] = {0, 0, 0};
  int color[4] = {255, 0, 0, 0};
  bool writedistance = true;
  float distance = 500;
};

struct bundle {
  std::string name = "bundle", type = "data";
  int size = -1;  // -1: the data's size
  int crunch = 0;
  bytes data;
  bytes field;
};

struct level {
  int version = 13312;
  bool writeversion = true;
  std::string tag = "BASE";
  bool writename = true;
  std::string name = "level";
  bytes field;  // FIEL chunk of the level
  // Models: flat (up to 5974) or, above, whole MDEL chunks as given.
  bool writemodels = true;
  int modelcount = INT_MIN;
  std::vector<model> models;
  std::vector<bytes> nestedmodels;
  std::string actortag = "ACTR";
  int actorcount = INT_MIN;
  std::vector<actor> actors;
  bool writeitems = false;
  int itemcount = INT_MIN;
  std::vector<actor> items;
  int lightcount = INT_MIN;
  std::vector<light> lights;                      // flat (up to 6481)
  std::vector<chunk3dtool::light> nestedlights;   // whole LIGH chunks (above 6481)
  int shadowcount = INT_MIN;
  std::vector<shadow> shadows;
  bool writebundles = false;
  int bundlecount = INT_MIN;
  std::vector<bundle> bundles;
  std::vector<gamechunktool::pt3d> paths;
  std::vector<gamechunktool::eventbox> eventboxes;
  int eventboxcount = INT_MIN;
  bool writeprogram = false;
  int programsize = INT_MIN;  // the size written; INT_MIN: the program's
  bytes program;
};

inline int countof(int given, size_t n) { return given != INT_MIN ? given : static_cast<int>(n); }

inline bytes basechunk(const level &l) {
  const int v = l.writeversion ? l.version : 256;
  bytes in;
  if (l.writeversion) putintchunk(in, "VERS", l.version);
  if (l.writename) putchunk(in, "NAME", text(l.name, v));
  append(in, l.field);
  if (l.writemodels) {
    bytes b;
    if (v > 5974) {
      putint(b, countof(l.modelcount, l.nestedmodels.size()));
      for (const bytes &m : l.nestedmodels) append(b, m);
    } else {
      putint(b, countof(l.modelcount, l.models.size()));
      for (const model &m : l.models) {
        if (m.writename) putchunk(b, "NAME", fixed(m.name));
        if (m.writeflag) putintchunk(b, "FLAG", m.flag);
        if (m.writecyld) {
          bytes c;
          putfloat(c, m.radius);
          putfloat(c, m.size);
          putchunk(b, "CYLD", c);
        }
        if (m.writegani) {
          bytes g;
          putint(g, countof(m.ganicount, m.groups.size()));
          for (const auto &group : m.groups) {
            if (v < 2052) {
              bytes n(256, 0);
              std::memcpy(n.data(), group.first.data(), std::min<size_t>(group.first.size(), 255));
              append(g, n);
            } else {
              append(g, text(group.first, v));
            }
            putint(g, static_cast<int>(group.second.size()));
            for (int a : group.second) putint(g, a);
          }
          putchunk(b, "GANI", g);
        }
        append(b, m.field);
      }
    }
    putchunk(in, "MDEL", b);
  }
  auto actors = [&](const char *tag, const std::vector<actor> &list, int given, bool item) {
    bytes b;
    putint(b, countof(given, list.size()));
    for (const actor &a : list) {
      putchunk(b, "NAME", item ? fixed(a.name) : text(a.name, v));
      putchunk(b, "CLAS", item ? fixed(a.classname) : text(a.classname, v));
      if (a.writemodel) putintchunk(b, "MDEL", a.model);
      bytes p, q, s;
      for (float f : a.pos) putfloat(p, f);
      putchunk(b, "POS_", p);
      for (int x : a.ang) putint(q, x);
      putchunk(b, "ANG_", q);
      if (!item && a.writebsiz) {
        for (float f : a.bsiz) putfloat(s, f);
        putchunk(b, "BSIZ", s);
      }
      append(b, a.field);
    }
    putchunk(in, tag, b);
  };
  if (!l.actors.empty() || l.actorcount != INT_MIN) actors(l.actortag.c_str(), l.actors, l.actorcount, false);
  if (l.writeitems) actors("ITEM", l.items, l.itemcount, true);
  if (!l.lights.empty() || !l.nestedlights.empty() || l.lightcount != INT_MIN) {
    bytes b;
    if (v > 6481) {
      putint(b, countof(l.lightcount, l.nestedlights.size()));
      for (const chunk3dtool::light &x : l.nestedlights) append(b, chunk3dtool::ligh(x));
    } else {
      putint(b, countof(l.lightcount, l.lights.size()));
      for (const light &x : l.lights) {
        putchunk(b, "NAME", text(x.name, v));
        if (x.writeflag) putintchunk(b, "FLAG", x.flag);
        bytes p, r, c;
        for (float f : x.pos) putfloat(p, f);
        putchunk(b, "POS_", p);
        putfloat(r, x.radius);
        putchunk(b, "RADS", r);
        for (int k : x.color) putint(c, k);
        putchunk(b, "COLO", c);
      }
    }
    putchunk(in, "LIGH", b);
  }
  if (!l.shadows.empty() || l.shadowcount != INT_MIN) {
    bytes b;
    putint(b, countof(l.shadowcount, l.shadows.size()));
    for (const shadow &s : l.shadows) {
      putchunk(b, "SECT", v <= 6226 ? fixed(s.sector) : oldpacked(s.sector));
      putchunk(b, "SOBJ", text(s.object, v));
      putchunk(b, "MATE", text(s.material, v));
      if (s.writerender) putintchunk(b, "REND", s.render);
      bytes p, a, c, d;
      for (float f : s.pos) putfloat(p, f);
      putchunk(b, "SPOS", p);
      for (int x : s.ang) putint(a, x);
      putchunk(b, "SANG", a);
      for (int x : s.color) putint(c, x);
      putchunk(b, "COLO", c);
      if (s.writedistance) {
        putfloat(d, s.distance);
        putchunk(b, v < 6227 ? "ZLIM" : "DLOD", d);
      }
    }
    putchunk(in, "SHAD", b);
  }
  if (l.writebundles) {
    bytes b;
    putint(b, countof(l.bundlecount, l.bundles.size()));
    for (const bundle &x : l.bundles) {
      bytes n = v < 8530 ? oldpacked(x.name) : text(x.name, v);
      append(n, v < 8530 ? oldpacked(x.type) : text(x.type, v));
      putchunk(b, "NAME", n);
      putintchunk(b, "SIZE", x.size >= 0 ? x.size : static_cast<int>(x.data.size()));
      bytes c;
      putint(c, x.crunch);
      putint(c, static_cast<int>(x.data.size()));
      putchunk(b, "CRUN", c);
      putchunk(b, "DATA", x.data);
      append(b, x.field);
    }
    putchunk(in, "BUND", b);
  }
  if (!l.paths.empty()) {
    bytes b;
    putint(b, static_cast<int>(l.paths.size()));
    for (const auto &p : l.paths) append(b, gamechunktool::pt3dchunk(p));
    putchunk(in, "PT3D", b);
  }
  if (!l.eventboxes.empty() || l.eventboxcount != INT_MIN) {
    bytes b;
    putint(b, countof(l.eventboxcount, l.eventboxes.size()));
    for (const auto &e : l.eventboxes) append(b, gamechunktool::evtb(e));
    putchunk(in, "EVTB", b);
  }
  if (l.writeprogram) {
    bytes b;
    putint(b, countof(l.programsize, l.program.size()));
    append(b, l.program);
    putchunk(in, "PIMX", b);
  }
  bytes out;
  putchunk(out, l.tag.c_str(), in);
  return out;
}

// A world file of one sector whose USER chunk holds the level (or the bytes given).
inline bytes levelfile(const bytes &user, const std::string &sector = "sector") {
  chunk3dtool::world w;
  chunk3dtool::worldsector s;
  s.scn.name = sector;
  s.scn.objects.push_back(chunk3dtool::quadobject("floor", 0, 0, 0, 100));
  w.sectors.push_back(s);
  w.writeuser = true;
  w.user = user;
  return chunk3dtool::wrld(w);
}
inline bytes levelfile(const level &l) { return levelfile(basechunk(l)); }

}  // namespace basechunktool
