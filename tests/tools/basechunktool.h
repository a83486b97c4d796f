// Writers of game levels for tests, the fuzz seeds and the mklevel tool: the BASE chunk (or GAME)
// in the layout a version selects, inside a world file's USER chunk. The run-time only reads
// them; these writers lay them out byte by byte as the loader expects. Like chunk3dtool.h they
// run between vk_driver_start and vk_driver_stop, where they pack names.
#pragma once

#include <array>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chunk3dtool.h"
#include "file/vk_field.h"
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

// An empty property set. Members of a flat block end with their optional FIEL, which the reader
// searches forward: a member without one would take the next member's, so every member gets one.
inline bytes emptyfield() {
  vk_tfield *f = vk_field_new();
  bytes b = gamechunktool::fieldchunk(f);
  vk_field_free(f);
  return b;
}
inline const bytes &orempty(const bytes &field, const bytes &empty) { return field.empty() ? empty : field; }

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
  bool writeskin = false;  // a SKIN chunk between CYLD and GANI
  chunk3dtool::skinchunk skin;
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
  // The tag of the level's and the actors' field chunks (FIEL, or the older KINF); the fields
  // given are written under it, models', lights' and bundles' keep FIEL.
  std::string fieldtag = "FIEL";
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
  std::vector<gamechunktool::graph> graphs;  // path-finding graphs (PATH)
  std::vector<gamechunktool::eventbox> eventboxes;
  int eventboxcount = INT_MIN;
  // Pictures: whole MTRD chunks (bitmap files), nested as they are up to 5639, each in a MATE
  // chunk of its own above.
  std::vector<bytes> bitmaps;
  bool writeprogram = false;
  int programsize = INT_MIN;  // the size written; INT_MIN: the program's
  bytes program;
};

inline int countof(int given, size_t n) { return given != INT_MIN ? given : static_cast<int>(n); }

inline bytes basechunk(const level &l) {
  const int v = l.writeversion ? l.version : 256;
  const bytes empty = emptyfield();
  // A field chunk of the level or an actor under the level's field tag.
  auto retagged = [&](const bytes &f) {
    bytes b = f;
    if (b.size() >= 8 && l.fieldtag.size() == 4) std::memcpy(b.data(), l.fieldtag.data(), 4);
    return b;
  };
  const bytes actorempty = retagged(empty);
  bytes in;
  if (l.writeversion) putintchunk(in, "VERS", l.version);
  if (l.writename) putchunk(in, "NAME", text(l.name, v));
  append(in, retagged(l.field));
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
        if (m.writeskin) append(b, chunk3dtool::skin(m.skin));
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
        append(b, orempty(m.field, empty));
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
      append(b, a.field.empty() ? actorempty : retagged(a.field));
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
  if (!l.bitmaps.empty()) {
    bytes b;
    putint(b, static_cast<int>(l.bitmaps.size()));
    for (const bytes &mtrd : l.bitmaps) {
      if (v > 5639) {
        chunk3dtool::material m;
        m.mtrdchunk = mtrd;
        append(b, chunk3dtool::mate(m));
      } else {
        append(b, mtrd);
      }
    }
    putchunk(in, "BITM", b);
  }
  if (!l.paths.empty()) {
    bytes b;
    putint(b, static_cast<int>(l.paths.size()));
    for (const auto &p : l.paths) append(b, gamechunktool::pt3dchunk(p));
    putchunk(in, "PT3D", b);
  }
  if (!l.graphs.empty()) {
    bytes b;
    putint(b, static_cast<int>(l.graphs.size()));
    for (const auto &g : l.graphs) append(b, gamechunktool::pathchunk(g));
    putchunk(in, "PATH", b);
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


// ---------------------------------------------------------------------------------------------
// A level from a text source, one statement a line ('#' starts a comment):
//   version N | noversion | tag BASE|GAME | name TEXT | actortag ACTR|CHRT|CTUR
//   fieldtag FIEL|KINF                       the tag of the level's and the actors' fields
//   skintag SKIN|WMDL                        the tag of the flat models' skins
//   levelkey NAME VALUE TYPE                 a key of the level's field
//   sector NAME                              the world's sector (default "sector")
//   model NAME FLAG [RADIUS SIZE]            a model: flat up to 5974; above, an MDEL chunk of
//                                            the level's version whose FLAG is FLAG >> 1 and
//                                            DYNL FLAG & 1 (the two halves of the flat word)
//   group NAME ANIM ...                      a group animation of the last model
//   nogani                                   the last model has no GANI chunk
//   skin FILE.obj OBJECT SPEED               the last model's skin: one scene of the OBJ object
//                                            (chunk3dtool::objmesh, its materials' pictures as
//                                            textures), its keys played at SPEED
//                                            (the scene's quaternion speed: 256 is one key in
//                                            256 counts of the actor's clock)
//   skinscene FILE                           a whole SCEN chunk file (a converter's, such as
//                                            scenefromasset's from an OBJ) in the last model's
//                                            skin, after its other scenes
//   skinkey DX DY DZ [QX QY QZ QW]           the next key of the skin's object: its place moved
//                                            from the rest place, and its rotation
//   clip NAME START SIZE EVENT               a clip of the skin's keys: its first key, its
//                                            number of keys and the key that raises its event
//   actor NAME CLASS MODEL X Y Z [AX AY AZ] [lod L]   (lod: a FIEL key "loddistance")
//   item NAME CLASS MODEL X Y Z              an item (read below 5975)
//   key NAME VALUE TYPE                      a key of the last actor's or item's field
//   light NAME FLAG X Y Z RADIUS [R G B]     a flat light (up to 6481), else a LIGH chunk
//   shadow SECTOR OBJECT|- MATERIAL|- RENDER|- DISTANCE|-
//   bundle NAME TYPE BYTE ...
//   eventbox NAME X Y Z SIZE
//   path NAME X Y Z ...                      a path of keys (three numbers each)
//   graph NAME                               a path-finding graph; its nodes and links follow
//   node NAME X Y Z RADIUS                   a node of the last graph (names differ)
//   link NAME NAME RADIUS                    a passage of that width between two of its nodes,
//                                            both ways; once read, each graph gets its way
//                                            table (gamechunktool::shortestways) and an octree
//                                            over its nodes
//   bitmap FILE                              a bitmap file (an MTRD chunk, as mkmtrd writes it)
//                                            in the bitmaps block: as it is up to 5639, inside
//                                            a MATE chunk above
//   program FILE | packedprogram FILE        bytes of a compiled program (PIMX), as they are
//   world FILE                               the level's world from a text of mkworld's
//                                            statements (chunk3dtool::parseworld) in place of
//                                            the one-sector world
// False with the line's number and text in error for a statement it does not know.
struct levelsource {
  level l;
  std::string sector = "sector";
  std::string program;  // the file named by program / packedprogram
  std::string world;    // the file named by world
  bool packed = false;
};

// The bytes of a file that holds one chunk of the tag, whose size is the file's; false with a
// line in why otherwise.
inline bool chunkfile(const std::string &path, const char *tag, bytes *out, std::string *why) {
  std::ifstream in(path, std::ios::binary);
  *out = bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in) return *why = "cannot read " + path, false;
  const size_t n = out->size();
  if (n < 8 || std::memcmp(out->data(), tag, 4) != 0 ||
      (static_cast<size_t>((*out)[4]) | static_cast<size_t>((*out)[5]) << 8 | static_cast<size_t>((*out)[6]) << 16 |
       static_cast<size_t>((*out)[7]) << 24) != n)
    return *why = path + " is not one " + tag + " chunk", false;
  return true;
}

// dir is the folder of the level's text: the skin statements' OBJ files are read from it.
inline bool parselevel(const std::string &source, levelsource *out, std::string *error,
                       const std::string &dir = "") {
  *out = levelsource();
  level &l = out->l;
  std::istringstream in(source);
  std::string line;
  // The keys of the last actor's field so far, and where that actor is.
  std::vector<std::array<std::string, 3>> fieldkeys, levelkeys;
  std::vector<actor> *lastactor = nullptr;
  std::string skintag = "SKIN";
  auto fieldof = [](const std::vector<std::array<std::string, 3>> &keys) {
    vk_tfield *f = vk_field_new();
    for (const auto &k : keys) vk_field_insertkey(f, k[0].c_str(), k[1].c_str(), k[2].c_str());
    bytes b = gamechunktool::fieldchunk(f);
    vk_field_free(f);
    return b;
  };
  for (int number = 1; std::getline(in, line); number++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string w;
    if (!(words >> w)) continue;
    auto fail = [&] {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    };
    auto floats = [&](float *v, int n) {
      for (int i = 0; i < n; i++)
        if (!(words >> v[i])) return false;
      return true;
    };
    if (w == "version") {
      if (!(words >> l.version)) return fail();
    } else if (w == "noversion") {
      l.writeversion = false;
    } else if (w == "tag") {
      if (!(words >> l.tag)) return fail();
    } else if (w == "name") {
      std::getline(words >> std::ws, l.name);
    } else if (w == "actortag") {
      if (!(words >> l.actortag)) return fail();
    } else if (w == "fieldtag") {
      if (!(words >> l.fieldtag) || (l.fieldtag != "FIEL" && l.fieldtag != "KINF")) return fail();
    } else if (w == "skintag") {
      if (!(words >> skintag) || (skintag != "SKIN" && skintag != "WMDL")) return fail();
    } else if (w == "levelkey") {
      std::array<std::string, 3> k;
      if (!(words >> k[0] >> k[1] >> k[2])) return fail();
      levelkeys.push_back(k);
      l.field = fieldof(levelkeys);
    } else if (w == "nogani") {
      if (l.models.empty()) return fail();
      l.models.back().writegani = false;
    } else if (w == "skinscene" || w == "bitmap") {
      std::string file, why;
      bytes chunk;
      if ((w == "skinscene" && l.models.empty()) || !(words >> file)) return fail();
      if (!chunkfile(file[0] == '/' ? file : dir + file, w == "bitmap" ? "MTRD" : "SCEN", &chunk, &why)) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
      }
      if (w == "bitmap") {
        l.bitmaps.push_back(chunk);
      } else {
        model &m = l.models.back();
        if (!m.writeskin) m.skin = chunk3dtool::skinchunk();
        m.writeskin = true;
        m.skin.scenchunks.push_back(chunk);
      }
    } else if (w == "sector") {
      if (!(words >> out->sector)) return fail();
    } else if (w == "model") {
      model m;
      if (!(words >> m.name >> m.flag)) return fail();
      words >> m.radius >> m.size;
      l.models.push_back(m);
    } else if (w == "group") {
      std::pair<std::string, std::vector<int>> g;
      if (l.models.empty() || !(words >> g.first)) return fail();
      for (int a; words >> a;) g.second.push_back(a);
      l.models.back().groups.push_back(g);
    } else if (w == "skin") {
      std::string file, object;
      int speed = 0;
      if (l.models.empty() || !(words >> file >> object >> speed) || speed <= 0) return fail();
      chunk3dtool::scenobject o;
      chunk3dtool::scene sc;
      std::string why;
      if (!chunk3dtool::objmesh(file[0] == '/' ? file : dir + file, object, &o, &why, &sc.materials)) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
      }
      sc.name = object;
      sc.objects.push_back(o);
      sc.roots.push_back(0);
      sc.quaternspeed = speed;
      model &m = l.models.back();
      m.writeskin = true;
      m.skin = chunk3dtool::skinchunk();
      m.skin.scenes.push_back(sc);
    } else if (w == "skinkey") {
      float k[7] = {0, 0, 0, 0, 0, 0, 1};
      if (l.models.empty() || l.models.back().skin.scenes.empty() || !floats(k, 3)) return fail();
      floats(k + 3, 4);
      chunk3dtool::scene &sc = l.models.back().skin.scenes[0];
      chunk3dtool::scenobject &o = sc.objects[0];
      chunk3dtool::scenkey key;
      for (int i = 0; i < 3; i++) key.w[i] = o.pos[i] + k[i];
      for (int i = 3; i < 7; i++) key.w[i] = k[i];
      o.keys.push_back(key);
      sc.nbmaxanim = static_cast<int>(o.keys.size());
    } else if (w == "clip") {
      chunk3dtool::skinclip c;
      if (l.models.empty() || !l.models.back().writeskin || !(words >> c.name >> c.start >> c.size >> c.event))
        return fail();
      l.models.back().skin.clips.push_back(c);
    } else if (w == "actor" || w == "item") {
      actor a;
      if (!(words >> a.name >> a.classname >> a.model) || !floats(a.pos, 3)) return fail();
      if (a.classname == "-") a.classname.clear();
      std::string more;
      for (int i = 0; i < 3 && words >> more && more != "lod"; i++) a.ang[i] = std::stoi(more);
      fieldkeys.clear();
      if (more == "lod" || (words >> more && more == "lod")) {
        std::string value;
        if (!(words >> value)) return fail();
        fieldkeys.push_back({"loddistance", value, "float1"});
        a.field = fieldof(fieldkeys);
      }
      (w == "actor" ? l.actors : l.items).push_back(a);
      lastactor = w == "actor" ? &l.actors : &l.items;
      if (w == "item") l.writeitems = true;
    } else if (w == "key") {
      // A key of the last actor's (or item's) field: name, value, type.
      std::array<std::string, 3> k;
      if (lastactor == nullptr || !(words >> k[0] >> k[1] >> k[2])) return fail();
      fieldkeys.push_back(k);
      lastactor->back().field = fieldof(fieldkeys);
    } else if (w == "light") {
      light x;
      if (!(words >> x.name >> x.flag) || !floats(x.pos, 3) || !(words >> x.radius)) return fail();
      for (int i = 0; i < 3 && words >> x.color[i]; i++) {
      }
      if (l.writeversion && l.version > 6481) {
        chunk3dtool::light c;
        c.name = x.name;
        c.flags = x.flag;
        std::copy(x.pos, x.pos + 3, c.pos);
        c.radius = x.radius;
        std::copy(x.color, x.color + 3, c.color);
        l.nestedlights.push_back(c);
      } else {
        l.lights.push_back(x);
      }
    } else if (w == "shadow") {
      shadow s;
      std::string object, material, render, distance;
      if (!(words >> s.sector >> object >> material >> render >> distance)) return fail();
      s.object = object == "-" ? "" : object;
      s.material = material == "-" ? "" : material;
      s.writerender = render != "-";
      if (s.writerender) s.render = std::stoi(render);
      s.writedistance = distance != "-";
      if (s.writedistance) s.distance = std::stof(distance);
      l.shadows.push_back(s);
    } else if (w == "bundle") {
      bundle b;
      if (!(words >> b.name >> b.type)) return fail();
      for (int v; words >> v;) b.data.push_back(static_cast<uint8_t>(v));
      l.bundles.push_back(b);
      l.writebundles = true;
    } else if (w == "eventbox") {
      gamechunktool::eventbox e;
      float size;
      if (!(words >> e.name) || !floats(e.pos, 3) || !(words >> size)) return fail();
      e.size[0] = e.size[1] = e.size[2] = size;
      e.radius = size * 1.7320508f;
      l.eventboxes.push_back(e);
    } else if (w == "path") {
      gamechunktool::pt3d p;
      if (!(words >> p.name)) return fail();
      for (gamechunktool::pathkey k; floats(k.pos, 3);) p.keys.push_back(k);
      l.paths.push_back(p);
    } else if (w == "graph") {
      gamechunktool::graph g;
      if (!(words >> g.name)) return fail();
      l.graphs.push_back(g);
    } else if (w == "node") {
      gamechunktool::graphnode n;
      if (l.graphs.empty() || !(words >> n.name) || !floats(n.pos, 3) || !(words >> n.radius) || !(n.radius > 0))
        return fail();
      for (const auto &other : l.graphs.back().nodes)
        if (other.name == n.name) return fail();
      l.graphs.back().nodes.push_back(n);
    } else if (w == "link") {
      std::string a, b;
      float radius = 0;
      if (l.graphs.empty() || !(words >> a >> b >> radius) || !(radius > 0) || a == b) return fail();
      auto &nodes = l.graphs.back().nodes;
      int ia = -1, ib = -1;
      for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].name == a) ia = static_cast<int>(i);
        if (nodes[i].name == b) ib = static_cast<int>(i);
      }
      if (ia < 0 || ib < 0) return fail();
      nodes[static_cast<size_t>(ia)].links.push_back({ib, radius});
      nodes[static_cast<size_t>(ib)].links.push_back({ia, radius});
    } else if (w == "world") {
      if (!(words >> out->world)) return fail();
    } else if (w == "program" || w == "packedprogram") {
      if (!(words >> out->program)) return fail();
      out->packed = w == "packedprogram";
      l.writeprogram = true;
    } else {
      return fail();
    }
  }
  for (auto &g : l.graphs) {
    gamechunktool::shortestways(g);
    if (!g.nodes.empty()) g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 2));
  }
  for (model &m : l.models) m.skin.tag = skintag;
  // Newer files hold their models as whole MDEL chunks of the level's version.
  if (l.writeversion && l.version > 5974) {
    for (const model &m : l.models) {
      chunk3dtool::modelchunk c;
      c.version = l.version;
      c.name = m.name;
      c.flag = static_cast<int>(static_cast<unsigned>(m.flag) >> 1);
      c.dynl = m.flag & 1;
      c.radius = m.radius;
      c.size = m.size;
      c.writeskin = m.writeskin;
      c.skinpart = m.skin;
      c.skinpart.tag = "SKIN";
      c.writegani = m.writegani;
      for (const auto &g : m.groups) c.groups.push_back({g.first, g.second});
      l.nestedmodels.push_back(chunk3dtool::mdel(c));
    }
  }
  return true;
}

}  // namespace basechunktool
