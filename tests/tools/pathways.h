// The way table of a path-finding graph, as a level tool stores it: for every pair of nodes the
// next node on the shortest way (Boost.Graph's Dijkstra over the links, weighed by the distance
// between the nodes), the passage's radius and the remaining distance. A node's own cell names
// itself at distance 0; a node that cannot reach the other gets next node -1.
#pragma once

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Graph includes a header it deprecated itself
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <vector>

#include "gamechunktool.h"

namespace gamechunktool {

inline float nodedistance(const graphnode &a, const graphnode &b) {
  float dx = a.pos[0] - b.pos[0], dy = a.pos[1] - b.pos[1], dz = a.pos[2] - b.pos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Fills every node's ways and sets the graph's way flag.
inline void dijkstraways(graph &g) {
  using namespace boost;
  typedef adjacency_list<vecS, vecS, directedS, no_property, property<edge_weight_t, double>> reversed;
  const int n = static_cast<int>(g.nodes.size());
  reversed r(static_cast<size_t>(n));
  for (int s = 0; s < n; s++)
    for (const auto &l : g.nodes[s].links)
      if (l.first >= 0 && l.first < n && l.first != s)
        add_edge(static_cast<size_t>(l.first), static_cast<size_t>(s), nodedistance(g.nodes[s], g.nodes[l.first]), r);
  for (graphnode &node : g.nodes) node.ways.assign(static_cast<size_t>(n), {-1, 0, 0});
  std::vector<double> distance(static_cast<size_t>(n));
  std::vector<size_t> toward(static_cast<size_t>(n));
  for (int d = 0; d < n; d++) {
    dijkstra_shortest_paths(r, static_cast<size_t>(d),
                            predecessor_map(toward.data()).distance_map(distance.data()));
    for (int s = 0; s < n; s++) {
      graphnode::way &w = g.nodes[s].ways[d];
      if (s == d) {
        w = {d, g.nodes[d].radius, 0};
      } else if (toward[s] != static_cast<size_t>(s)) {
        int next = static_cast<int>(toward[s]);
        float radius = 0;
        for (const auto &l : g.nodes[s].links)
          if (l.first == next) radius = l.second;
        w = {next, radius, static_cast<float>(distance[s])};
      }
    }
  }
  g.flags |= 1;
}

}  // namespace gamechunktool
