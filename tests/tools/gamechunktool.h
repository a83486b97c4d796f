// Writers of the game world's chunks for tests and the mkgamechunk tool. The run-time only reads
// them; these writers lay them out byte by byte as the readers expect (integers and floats
// little-endian). Like mtrdtool.h, they run between vk_driver_start and vk_driver_stop where they
// pack strings or data.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chunk3dtool.h"

namespace gamechunktool {

using bytes = std::vector<uint8_t>;
using chunk3dtool::putfloat;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

// ---------------------------------------------------------------------------------------------
// Paths and path-finding graphs.
//
// PT3D: VERS, PACK, NAME (three forms by version), CLID, SPED, NQUT, QUAT (the keys packed with
// the PACK method: seven floats a key above 6245; up to 6245, 32 bytes a key with a spare float
// after the position).

struct pathkey {
  float pos[3] = {0, 0, 0};
  float ang[3] = {0, 0, 0};  // angle units held as floats
  float spare = 0;
};

struct pt3d {
  int version = 13312;
  bool writeversion = true;
  bool writepack = true;
  int pack = 0;
  std::string name = "path";
  bool writename = true;
  int collisionid = 0;
  int speed = 0;
  std::vector<pathkey> keys;
  bool writecount = true;
  int count = INT_MIN;  // the NQUT written; INT_MIN: the number of keys
  bool writekeys = true;
};

inline bytes pt3dchunk(const pt3d &p) {
  bytes inside, quat;
  if (p.writeversion) putintchunk(inside, "VERS", p.version);
  int version = p.writeversion ? p.version : 0;
  if (p.writepack) putintchunk(inside, "PACK", p.pack);
  if (p.writename) putchunk(inside, "NAME", chunk3dtool::lightname(p.name, version));
  putintchunk(inside, "CLID", p.collisionid);
  putintchunk(inside, "SPED", p.speed);
  if (p.writecount) putintchunk(inside, "NQUT", p.count != INT_MIN ? p.count : static_cast<int>(p.keys.size()));
  if (p.writekeys) {
    for (const pathkey &k : p.keys) {
      for (float f : k.pos) putfloat(quat, f);
      if (version <= 6245) putfloat(quat, 0);
      for (float f : k.ang) putfloat(quat, f);
      putfloat(quat, k.spare);
    }
    putchunk(inside, "QUAT", p.pack == 0 ? quat : mtrdtool::packed(quat, p.pack));
  }
  bytes out;
  putchunk(out, "PT3D", inside);
  return out;
}

// PATH: VERS, NAME, FLAG, NODE (count, then per node its name in the version's form, the index
// above 257, id, position, radius, sector, the links and the ways), and an OTRE chunk as given.

struct graphnode {
  std::string name = "node";
  int index = -1;  // -1: the node's position
  int id = 1;
  float pos[3] = {0, 0, 0};
  float radius = 256;
  int sector = 0;
  std::vector<std::pair<int, float>> links;  // target, radius
  struct way {
    int nextnode;
    float radius, distance;
  };
  std::vector<way> ways;
};

struct graph {
  int version = 13312;
  bool writeversion = true;
  std::string name = "graph";
  bool writename = true;
  int flags = 0;
  std::vector<graphnode> nodes;
  bool writenodes = true;
  int count = INT_MIN;  // the node count written; INT_MIN: the number of nodes
  bytes otre;      // a whole OTRE chunk, written after NODE when not empty
};

// A node's name: 256 bytes below 2052, a 512-byte field below 6227, then the packed forms.
inline bytes nodename(const std::string &text, int version) {
  if (version < 2052) {
    bytes c(256, 0);
    std::memcpy(c.data(), text.data(), text.size() < 255 ? text.size() : 255);
    return c;
  }
  return chunk3dtool::lightname(text, version);
}

inline bytes pathchunk(const graph &g) {
  bytes inside, node;
  if (g.writeversion) putintchunk(inside, "VERS", g.version);
  if (g.writename) putchunk(inside, "NAME", chunk3dtool::lightname(g.name, g.version));
  putintchunk(inside, "FLAG", g.flags);
  if (g.writenodes) {
    putint(node, g.count != INT_MIN ? g.count : static_cast<int>(g.nodes.size()));
    for (size_t i = 0; i < g.nodes.size(); i++) {
      const graphnode &n = g.nodes[i];
      bytes name = nodename(n.name, g.version);
      node.insert(node.end(), name.begin(), name.end());
      if (g.version > 257) putint(node, n.index >= 0 ? n.index : static_cast<int>(i));
      putint(node, n.id);
      for (float f : n.pos) putfloat(node, f);
      putfloat(node, n.radius);
      putint(node, n.sector);
      putint(node, static_cast<int>(n.links.size()));
      for (const auto &l : n.links) {
        putint(node, l.first);
        putfloat(node, l.second);
      }
      putint(node, static_cast<int>(n.ways.size()));
      for (const auto &w : n.ways) {
        putint(node, w.nextnode);
        putfloat(node, w.radius);
        putfloat(node, w.distance);
      }
    }
    putchunk(inside, "NODE", node);
  }
  inside.insert(inside.end(), g.otre.begin(), g.otre.end());
  bytes out;
  putchunk(out, "PATH", inside);
  return out;
}

}  // namespace gamechunktool
