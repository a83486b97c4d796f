// Path-finding graphs: the nearest-node searches, through the octree when the graph has one and
// linearly otherwise, each node tested for the line of sight through the world when one is given.
#include <cmath>

#include "game/vk_pathfind.h"
#include "world/vk_octree.h"
#include "eng3d/vk_octreewalk.h"

namespace {

vk_tpathfindsight g_sight = nullptr;

struct search {
  vk_tpathfind *graph;
  void *world;
  float q[3];
  int id;
  bool flat;  // rank by dx² + dz² + 4 dy² in place of the squared distance
  vk_tpathfindnode *best = nullptr;
  float bestrank = 0;
  float bestroot = 0;  // the root of the best rank
  float bestdistance = 0;
  float boundroot = -1;  // when not negative, no node ranks above its square in the end

  float rank(const vk_tpathfindnode *n) const {
    float dx = n->pos[0] - q[0], dy = n->pos[1] - q[1], dz = n->pos[2] - q[2];
    return flat ? dx * dx + dz * dz + 4 * dy * dy : dx * dx + dy * dy + dz * dz;
  }
  float distance(const vk_tpathfindnode *n) const {
    float dx = n->pos[0] - q[0], dy = n->pos[1] - q[1], dz = n->pos[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // The point sees the node: a sweep of radius 0 a quarter of the node's radius above both.
  bool insight(const vk_tpathfindnode *n) const {
    if (world == nullptr || g_sight == nullptr) return true;
    float up = n->radius / 4;
    return g_sight(world, id, q[0], q[1] - up, q[2], n->pos[0], n->pos[1] - up, n->pos[2]) == 0;
  }
  // Takes the node when it ranks better than the best so far and is in sight.
  bool offer(vk_tpathfindnode *n) {
    float r = rank(n);
    if (best && !(r < bestrank)) return false;
    if (!insight(n)) return false;
    best = n;
    bestrank = r;
    bestroot = std::sqrt(r);
    bestdistance = distance(n);
    return true;
  }
};

// The walk's callback: nodes offered as items, octree nodes skipped when none of their points can
// rank better than the best. Every point p of an octree node lies at least |q - centre| - sphere
// from q, and its rank is at least the square of that distance (the flat rank weighs the height
// more, never less), so the root of the best rank bounds both searches.
int visit(float posx, float posy, float posz, float, float, float, float sphere, void *element, void *user) {
  search &s = *static_cast<search *>(user);
  if (element) {
    s.offer(static_cast<vk_tpathfindnode *>(element));
    return 0;
  }
  if (s.best == nullptr && s.boundroot < 0) return 0;
  // Skipped when the root of the best rank (or the bound, when lower) is below
  // |q - centre| - sphere, compared squared.
  float dx = posx - s.q[0], dy = posy - s.q[1], dz = posz - s.q[2];
  float root = s.best == nullptr || (s.boundroot >= 0 && s.boundroot < s.bestroot) ? s.boundroot : s.bestroot;
  float limit = root + sphere;
  return limit < 0 || limit * limit < dx * dx + dy * dy + dz * dz ? 2 : 0;
}

// A first, short walk down the octree nodes around the point (those whose sphere holds it): the
// lowest rank of the nodes it meets bounds the best rank from above. It is used only when every
// node is in sight, so that the node giving it is one the search may take.
struct bound {
  const search *s;
  float rank = -1;  // -1 until a node was met
};
int around(float posx, float posy, float posz, float, float, float, float sphere, void *element, void *user) {
  bound &b = *static_cast<bound *>(user);
  if (element) {
    const float r = b.s->rank(static_cast<vk_tpathfindnode *>(element));
    if (b.rank < 0 || r < b.rank) b.rank = r;
    return 0;
  }
  const float dx = posx - b.s->q[0], dy = posy - b.s->q[1], dz = posz - b.s->q[2];
  return sphere < 0 || sphere * sphere < dx * dx + dy * dy + dz * dz ? 2 : 0;
}

// vk_octree_test's walk with the test inlined.
template <int (*test)(float, float, float, float, float, float, float, void *, void *), class User>
void walk(const vk_toctree *octree, User *user) {
  auto inlined = [user](float posx, float posy, float posz, float sizex, float sizey, float sizez, float sphere,
                        void *element) { return test(posx, posy, posz, sizex, sizey, sizez, sphere, element, user); };
  vk_octreewalk::walk(octree, inlined);
}

int find(vk_tpathfind *graph, void *world, float posx, float posy, float posz, int id, float *radius,
         float *distance, bool flat) {
  search s{graph, world, {posx, posy, posz}, id, flat};
  if (graph && graph->nbnode > 0) {
    if (graph->octree.nbnode > 0) {
      if (world == nullptr || g_sight == nullptr) {
        bound b{&s};
        walk<around>(&graph->octree, &b);
        // Loosened a little, so that no octree node holding a node of that very rank is skipped
        // for a rounding: the walk then skips only nodes it would never take.
        if (b.rank >= 0) s.boundroot = std::sqrt(b.rank) * 1.0001f + 0.001f;
      }
      walk<visit>(&graph->octree, &s);
    }
    if (s.best == nullptr) {
      for (int i = 0; i < graph->nbnode; i++) {
        vk_tpathfindnode *n = graph->nodes.get() + i;
        if (s.offer(n) && s.bestdistance < n->radius) break;
      }
    }
  }
  if (radius) *radius = s.best ? s.best->radius : 0.0f;
  if (distance) *distance = s.best ? s.bestdistance : 0.0f;
  return s.best ? static_cast<int>(s.best - graph->nodes.get()) : -1;
}

}  // namespace

void vk_pathfind_setsight(vk_tpathfindsight sight) { g_sight = sight; }
vk_tpathfindsight vk_pathfind_getsight() { return g_sight; }

int vk_pathfind_findnode3d(vk_tpathfind *graph, void *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance) {
  return find(graph, world, posx, posy, posz, id, radius, distance, false);
}

int vk_pathfind_findnode2d(vk_tpathfind *graph, void *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance) {
  return find(graph, world, posx, posy, posz, id, radius, distance, true);
}
