// Writers of the game world's chunks for tests and the mkgamechunk tool. The run-time only reads
// them; these writers lay them out byte by byte as the readers expect (integers and floats
// little-endian). Like chunk3dtool.h they run between vk_driver_start and vk_driver_stop, where
// they pack names and save property sets with the engine's own field saver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archivetool.h"
#include "chunk3dtool.h"
#include "file/vk_field.h"

namespace gamechunktool {

using bytes = std::vector<uint8_t>;
using chunk3dtool::putfloat;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

// A property set as the engine's field saver writes it (a FIEL chunk).
inline bytes fieldchunk(vk_tfield *field) {
  return archivetool::inmemory([field](int f) { vk_field_savechunck(field, f); });
}

// ---------------------------------------------------------------------------------------------
// EVTB: VERS, NAME (in the form of the version), FLAG, POS_, TYPE, CLID, SIZE, RADS, ANGL, FIEL.

struct eventbox {
  int version = 13312;
  bool writeversion = true;
  std::string name = "box";
  bool writename = true;
  bool writevalues = true;  // FLAG, POS_, TYPE, CLID, SIZE, RADS
  int flag = 1;
  float pos[3] = {0, 0, 0};
  int type = 0;
  int collisionid = 0;
  float size[3] = {100, 100, 100};
  float radius = 173.20508f;
  bool writeangle = true;
  int ang[3] = {0, 0, 0};
  bytes field;              // a FIEL chunk, none when empty
  bool fieldfirst = false;  // FIEL before the values
};

inline bytes evtb(const eventbox &e) {
  bytes inside;
  if (e.writeversion) putintchunk(inside, "VERS", e.version);
  const int version = e.writeversion ? e.version : 0;
  if (e.writename) putchunk(inside, "NAME", chunk3dtool::lightname(e.name, version));
  if (e.fieldfirst) inside.insert(inside.end(), e.field.begin(), e.field.end());
  if (e.writevalues) {
    bytes pos, size, rads;
    putintchunk(inside, "FLAG", e.flag);
    for (float f : e.pos) putfloat(pos, f);
    putchunk(inside, "POS_", pos);
    putintchunk(inside, "TYPE", e.type);
    putintchunk(inside, "CLID", e.collisionid);
    for (float f : e.size) putfloat(size, f);
    putchunk(inside, "SIZE", size);
    putfloat(rads, e.radius);
    putchunk(inside, "RADS", rads);
  }
  if (e.writeangle) {
    bytes angl;
    for (int a : e.ang) putint(angl, a);
    putchunk(inside, "ANGL", angl);
  }
  if (!e.fieldfirst) inside.insert(inside.end(), e.field.begin(), e.field.end());
  bytes out;
  putchunk(out, "EVTB", inside);
  return out;
}

}  // namespace gamechunktool
