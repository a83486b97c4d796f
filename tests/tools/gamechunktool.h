// Writers of the game world's chunks for tests and the mkgamechunk tool. The run-time only reads
// them; these writers lay them out byte by byte as the readers expect (integers and floats
// little-endian). Like chunk3dtool.h they run between vk_driver_start and vk_driver_stop, where
// they pack names and save property sets with the engine's own field saver.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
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

// The way table of a graph as the level converter stores it, without any library: for every pair
// of nodes the next node on a shortest way over the links (each weighed by the distance between
// its nodes), the link's radius and the remaining distance; a node's own cell names itself at
// distance 0, a node that cannot reach the other gets next node -1. Sets the graph's way flag.
inline void shortestways(graph &g) {
  const size_t n = g.nodes.size();
  const double none = HUGE_VAL;
  std::vector<double> dist(n * n, none);
  std::vector<int> next(n * n, -1);
  auto length = [&g](size_t a, size_t b) {
    const float *p = g.nodes[a].pos, *q = g.nodes[b].pos;
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
  };
  for (size_t s = 0; s < n; s++) {
    dist[s * n + s] = 0;
    next[s * n + s] = static_cast<int>(s);
    for (const auto &l : g.nodes[s].links) {
      if (l.first < 0 || static_cast<size_t>(l.first) >= n || static_cast<size_t>(l.first) == s) continue;
      const size_t t = static_cast<size_t>(l.first);
      const double w = length(s, t);
      if (w < dist[s * n + t]) dist[s * n + t] = w, next[s * n + t] = l.first;
    }
  }
  for (size_t k = 0; k < n; k++)
    for (size_t s = 0; s < n; s++) {
      if (dist[s * n + k] == none) continue;
      for (size_t d = 0; d < n; d++) {
        const double through = dist[s * n + k] + dist[k * n + d];
        if (through < dist[s * n + d]) dist[s * n + d] = through, next[s * n + d] = next[s * n + k];
      }
    }
  for (size_t s = 0; s < n; s++) {
    graphnode &node = g.nodes[s];
    node.ways.assign(n, {-1, 0, 0});
    for (size_t d = 0; d < n; d++) {
      const int step = next[s * n + d];
      if (step < 0) continue;
      float radius = s == d ? node.radius : 0;
      for (const auto &l : node.links)
        if (s != d && l.first == step) radius = l.second;
      node.ways[d] = {step, radius, static_cast<float>(dist[s * n + d])};
    }
  }
  g.flags |= 1;
}

// An octree over the graph's nodes (its items are node indices), for the OTRE chunk of a graph:
// the nodes' bounding box split in eight down to the given depth, each node an item of the leaf
// holding it; a node's sphere reaches its box's corners.
inline chunk3dtool::octree nodeoctree(const graph &g, int depth) {
  chunk3dtool::octree o;
  o.levels = depth + 1;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const graphnode &n : g.nodes)
    for (int a = 0; a < 3; a++) lo[a] = std::min(lo[a], n.pos[a]), hi[a] = std::max(hi[a], n.pos[a]);
  std::vector<int> all;
  for (size_t i = 0; i < g.nodes.size(); i++) all.push_back(static_cast<int>(i));
  struct builder {
    const graph &g;
    chunk3dtool::octree &o;
    int depth;
    int add(const float *centre, const float *size, int level, const std::vector<int> &items) {
      int index = static_cast<int>(o.nodes.size());
      o.nodes.emplace_back();
      chunk3dtool::octreenode &n = o.nodes.back();
      n.level = level;
      for (int a = 0; a < 3; a++) n.pos[a] = centre[a], n.size[a] = size[a];
      n.sphere = std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) * 1.001f + 0.01f;
      if (level == depth) {
        o.nodes[index].include = items;
        return index;
      }
      std::vector<int> part[8];
      for (int i : items) {
        const float *p = g.nodes[i].pos;
        part[(p[0] >= centre[0]) | (p[1] >= centre[1]) << 1 | (p[2] >= centre[2]) << 2].push_back(i);
      }
      for (int k = 0; k < 8; k++) {
        if (part[k].empty()) continue;
        float c[3], h[3];
        for (int a = 0; a < 3; a++) h[a] = size[a] / 2, c[a] = centre[a] + ((k >> a) & 1 ? h[a] : -h[a]);
        int child = add(c, h, level + 1, part[k]);
        o.nodes[index].child.push_back(child);
      }
      return index;
    }
  } b{g, o, depth};
  float centre[3], size[3];
  for (int a = 0; a < 3; a++) centre[a] = (lo[a] + hi[a]) / 2, size[a] = (hi[a] - lo[a]) / 2 + 1;
  if (!g.nodes.empty()) b.add(centre, size, 0, all);
  return o;
}

}  // namespace gamechunktool
