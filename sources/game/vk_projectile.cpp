// Projectiles: creation, ending and the frame step (flight, bounces, damage, end of life).
#include "game/vk_projectile.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"
#include "game/vk_actorintern.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_weapon.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"
#include "world/vk_model.h"
#include "world/vk_particle.h"

namespace {

// Until the automatons' damage joins: the life simply drops.
void lowerlife(vk_tautomat *automat, vk_tautomat *, float power, int) {
  if (automat) automat->life -= power;
}

const vk_tprojectilehooks standins = {lowerlife, vk_particle_managerlaunchfrombundle};
vk_tprojectilehooks g_hooks = standins;

const vk_tbaseservices &S() { return vk_base_getservices(); }

// Counts what may have run a script since the pass last read the actors (and so moved one): the
// damage hook, an uninstall label, a particle launch through a hook other than the particles'.
int g_scriptsrun = 0;

void damage(vk_tautomat *automat, vk_tautomat *by, float power, int type) {
  g_scriptsrun++;
  g_hooks.killlife(automat, by, power, type);
}

vk_tactor *shooter(const vk_tweapon *w) { return w->automat ? vk_automat_getptractor(w->automat) : nullptr; }

void sound(vk_tbase *base, vk_tprojectile *p, const char *name, int volume, float distance) {
  if (name[0]) vk_actor_playsound(base, &p->actor, name, volume, 256, distance, 0);
}

void launch(int bundle, float x, float y, float z) {
  if (bundle == -1) return;
  if (g_hooks.launchbundle != standins.launchbundle) g_scriptsrun++;
  vk_tparticleemitter *e = g_hooks.launchbundle(bundle);
  if (e) S().particleemittersetpos(e, x, y, z);
}
void launchat(int bundle, const vk_tprojectile *p) { launch(bundle, p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]); }
// At a hit actor: the middle of its cylinder, or its position when the cylinder is mirrored.
void launchat(int bundle, const vk_tactor *a) {
  float y = a->pos[1];
  if (!(a->model && vk_model_getflagmirrorcolcylinder(a->model))) y -= a->colcylindersize * 0.5f;
  launch(bundle, a->pos[0], y, a->pos[2]);
}

// The three filters of a damaged actor: not the shooter, a living automaton, linked sectors.
bool target(vk_tbase *base, const vk_tprojectile *p, vk_tactor *shot, vk_tactor *a) {
  return a && a != shot && a->automat && a->automat->life > 0 &&
         S().worldissectorlinked(base->world3d, p->actor.currentsector, a->currentsector);
}

// This frame's move of a projectile as a box, for the reach test of every actor.
struct movebox {
  float lo[3], hi[3], span[3];  // span: |lo| + |hi|
  float radius;
  explicit movebox(const vk_tactor *p) : radius(p->colcylinderradius) {
    for (int k = 0; k < 3; k++) {
      lo[k] = p->previouspos[k] < p->pos[k] ? p->previouspos[k] : p->pos[k];
      hi[k] = p->previouspos[k] < p->pos[k] ? p->pos[k] : p->previouspos[k];
      span[k] = std::fabs(lo[k]) + std::fabs(hi[k]);
    }
  }
};

// The level's actors as the pass last read them (where each stood, its reach). Only scripts move
// actors or change the list (damage, a projectile's uninstall, the level's collision callback):
// the pass reads the list again after each of those, so the copy always equals the records.
using vk_actorintern::actorreach;
using vk_actorintern::reachof;

// Whether the move stays further from the actor's cylinder axis, on one axis, than both radii and
// a margin well above rounding: the swept test could not touch it, and the filters and the test
// are skipped. The horizontal axes come first: they part most actors. (A NaN keeps the actor; the
// test then finds nothing.)
bool outofreach(const movebox &m, const reachof &a) {
  const float reach = m.radius + a.radius;
  for (int k : {0, 2}) {
    const float c = a.pos[k], grow = reach + 1e-3f * (1.0f + m.span[k] + 2.0f * std::fabs(c));
    if (c - m.hi[k] > grow || m.lo[k] - c > grow) return true;
  }
  const float size = std::fabs(a.size), alo = a.pos[1] - size, ahi = a.pos[1] + size;
  const float grow = reach + 1e-3f * (1.0f + m.span[1] + std::fabs(alo) + std::fabs(ahi));
  return alo - m.hi[1] > grow || m.lo[1] - ahi > grow;
}

// The horizontal reach test with the largest radius and distance from 0 of the actors: its reach
// is at least every actor's, so an actor it parts is out of reach (a NaN anywhere parts none).
struct loosereach {
  float lo[3], hi[3], grow[3];
  loosereach(const movebox &m, const actorreach &near) {
    for (int k : {0, 2}) {
      lo[k] = m.lo[k], hi[k] = m.hi[k];
      grow[k] = (m.radius + near.radius + 1e-3f * (1.0f + m.span[k] + 2.0f * near.far[k])) * 1.0001f;
    }
  }
  bool apart(float x, float z) const {
    return x - hi[0] > grow[0] || lo[0] - x > grow[0] || z - hi[2] > grow[2] || lo[2] - z > grow[2];
  }
};

// Where the actors of a reading stand, coarsely: a 64 x 64 grid over their x and z, a row's
// cells one word with a bit set where some actor stands. A rectangle of x and z over no set bit
// holds no actor, and the tests of the actors near a move are skipped. A reading with a place
// that is not a finite number has no map: every rectangle may hold one.
struct actormap {
  static constexpr int side = 64;
  std::vector<float> xs, zs;  // the places the map was made of
  bool made = false, valid = false;
  float left = 0, top = 0, across = 0, down = 0;  // the first cell's corner, cells per unit
  // The places' extent as a rectangle's lanes are compared with it: highest x, lowest x, highest
  // z, lowest z.
  __m128 extent = _mm_setzero_ps();
  // spans[l][r]: the rows r up to r + 2^l - 1 (those inside the map) together, so that any run of
  // rows is two words; spans[0] holds the rows.
  uint64_t spans[7][side] = {};
  // Up to 64 places, `indexed`: the places (bit i for the reading's i-th) of each column and of
  // each row, with their runs as for spans, so that the places over a rectangle are two pairs of
  // words.
  bool indexed = false;
  uint64_t columnplaces[7][side] = {}, rowplaces[7][side] = {};

  // v clamped to 0..side - 1 (not a number to 0), without branches.
  static int cell(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < float(side - 1) ? v : float(side - 1);
    return static_cast<int>(v);
  }
  int column(float x) const { return cell((x - left) * across); }
  int row(float z) const { return cell((z - top) * down); }

  // Made again when the reading's places are not those it was made of.
  void follow(const actorreach &near) {
    const size_t n = near.xs.size();
    if (made && xs.size() == n && zs.size() == n &&
        (n == 0 || (std::memcmp(xs.data(), near.xs.data(), n * sizeof(float)) == 0 &&
                    std::memcmp(zs.data(), near.zs.data(), n * sizeof(float)) == 0)))
      return;
    xs = near.xs;
    zs = near.zs;
    made = true;
    valid = indexed = false;
    std::memset(spans[0], 0, sizeof spans[0]);
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    for (size_t i = 0; i < n; i++) {
      if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) return;
      x0 = i ? std::fmin(x0, xs[i]) : xs[i], x1 = i ? std::fmax(x1, xs[i]) : xs[i];
      z0 = i ? std::fmin(z0, zs[i]) : zs[i], z1 = i ? std::fmax(z1, zs[i]) : zs[i];
    }
    if (!std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) return;
    left = x0, top = z0;
    extent = _mm_setr_ps(x1, x0, z1, z0);
    across = x1 > x0 ? float(side) / (x1 - x0) : 0.0f;
    down = z1 > z0 ? float(side) / (z1 - z0) : 0.0f;
    // A cell is where column() and row() put a place: both grow with their argument, so the
    // cells over a rectangle hold every place inside it.
    for (size_t i = 0; i < n; i++) spans[0][row(zs[i])] |= uint64_t{1} << column(xs[i]);
    runs(spans);
    valid = true;
    if (n > 64) return;
    std::memset(columnplaces[0], 0, sizeof columnplaces[0]);
    std::memset(rowplaces[0], 0, sizeof rowplaces[0]);
    for (size_t i = 0; i < n; i++) {
      columnplaces[0][column(xs[i])] |= uint64_t{1} << i;
      rowplaces[0][row(zs[i])] |= uint64_t{1} << i;
    }
    runs(columnplaces);
    runs(rowplaces);
    indexed = true;
  }
  // The runs of 2^l words of a table's first row (those inside it) into its row l.
  static void runs(uint64_t (&table)[7][side]) {
    for (int l = 1; l < 7; l++)
      for (int r = 0; r < side; r++) {
        const int half = r + (1 << (l - 1));
        table[l][r] = table[l - 1][r] | (half < side ? table[l - 1][half] : 0);
      }
  }
  // The words of a table over the run r0 .. r1, as two runs of 2^l.
  static uint64_t over(const uint64_t (&table)[7][side], int r0, int r1) {
    const int l = 31 - __builtin_clz(static_cast<unsigned>(r1 - r0 + 1));
    return table[l][r0] | table[l][r1 + 1 - (1 << l)];
  }
  // Whether some actor may stand in x0..x1, z0..z1 (widened past rounding by the caller).
  bool any(float x0, float x1, float z0, float z1) const { return any(_mm_setr_ps(x0, x1, z0, z1)); }
  // The same for the rectangle as x0, x1, z0, z1. The four cells are worked out side by side, each
  // as column() or row() works it out.
  bool any(__m128 box) const {
    int c0, c1, r0, r1;
    if (!cells(box, &c0, &c1, &r0, &r1)) return true;
    const uint64_t mask = (~uint64_t{0} >> (side - 1 - c1)) & (~uint64_t{0} << c0);
    return (over(spans, r0, r1) & mask) != 0;
  }
  // The columns c0 .. c1 and rows r0 .. r1 over the rectangle x0, x1, z0, z1 (box), worked out
  // side by side, each as column() or row() works it out; false without a map, or for a rectangle
  // with x0 above x1, z0 above z1 or not a number.
  bool cells(__m128 box, int *c0, int *c1, int *r0, int *r1) const {
    const __m128 from = _mm_shuffle_ps(box, box, _MM_SHUFFLE(2, 2, 0, 0)),
                 to = _mm_shuffle_ps(box, box, _MM_SHUFFLE(3, 3, 1, 1));
    if (!valid || _mm_movemask_ps(_mm_cmple_ps(from, to)) != 0xf) return false;
    const __m128 v =
        _mm_mul_ps(_mm_sub_ps(box, _mm_setr_ps(left, left, top, top)), _mm_setr_ps(across, across, down, down));
    // (_mm_max_ps(v, 0) is v > 0 ? v : 0 and _mm_min_ps(v, side - 1) is v < side - 1 ? v : side - 1.)
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(at),
                    _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(float(side - 1)))));
    *c0 = at[0], *c1 = at[1], *r0 = at[2], *r1 = at[3];
    return true;
  }
  // The same over lo..hi grown by `grow` on x and z, widened as the reading's selection widens it.
  bool anyaround(const float lo[3], const float hi[3], const float grow[3]) const { return any(around(lo, hi, grow)); }
  // With `indexed`: the places (as bits) of the cells over the same rectangle, and so every place
  // in it; all of them for a rectangle that is not a number.
  uint64_t placesaround(const float lo[3], const float hi[3], const float grow[3]) const {
    int c0, c1, r0, r1;
    if (!cells(around(lo, hi, grow), &c0, &c1, &r0, &r1)) return all();
    return over(columnplaces, c0, c1) & over(rowplaces, r0, r1);
  }
  // any(box), false for a rectangle beside every place, and, with `indexed` and some place there,
  // the places of the cells over the rectangle (there are some exactly when the cells hold one):
  // all of them for a rectangle that is not a number or turned over. Without `indexed` (more
  // places than bits) `places` is left as it was.
  bool any(__m128 box, uint64_t *places) const {
    if (beside(box)) return false;
    int c0, c1, r0, r1;
    if (!cells(box, &c0, &c1, &r0, &r1)) {
      if (indexed) *places = all();
      return true;
    }
    const uint64_t mask = (~uint64_t{0} >> (side - 1 - c1)) & (~uint64_t{0} << c0);
    if ((over(spans, r0, r1) & mask) == 0) return false;
    if (indexed) *places = over(columnplaces, c0, c1) & over(rowplaces, r0, r1);
    return true;
  }
  uint64_t all() const { return xs.empty() ? 0 : ~uint64_t{0} >> (64 - xs.size()); }
  // Whether the rectangle x0, x1, z0, z1 (box, in order on both axes) lies wholly beside the
  // places of a map, where none of them stands: past the highest x or z, or short of the lowest.
  // (Not a number, a rectangle turned over, no map: not beside.)
  bool beside(__m128 box) const {
    const __m128 from = _mm_shuffle_ps(box, box, _MM_SHUFFLE(2, 2, 0, 0)),
                 to = _mm_shuffle_ps(box, box, _MM_SHUFFLE(3, 3, 1, 1));
    if (!valid || _mm_movemask_ps(_mm_cmple_ps(from, to)) != 0xf) return false;
    return ((_mm_movemask_ps(_mm_cmpgt_ps(box, extent)) & 5) | (_mm_movemask_ps(_mm_cmplt_ps(box, extent)) & 10)) != 0;
  }
  static __m128 around(const float lo[3], const float hi[3], const float grow[3]) {
    float x0 = lo[0] - grow[0], x1 = hi[0] + grow[0], z0 = lo[2] - grow[2], z1 = hi[2] + grow[2];
    vk_actorintern::widen(&x0, &x1);
    vk_actorintern::widen(&z0, &z1);
    return _mm_setr_ps(x0, x1, z0, z1);
  }
};

// The pass's reading of the actors with its map, and what the flights may skip while no script
// runs: whether the level's collision test reduces to the world's test and that of the actors
// the reading holds (no event box, no collision callback, the level's own lists, the installed
// level), and so may be run in two parts.
struct reading {
  actorreach near;
  actormap map;
  bool mapped = false;  // the map holds every actor (each place and radius a number)
  bool direct = false;
  bool callback = false;
  // On x and z, the parts of the level's cylinder test's margin (radius 1) and of the damage
  // test's (without the projectile's radius) that do not depend on the move.
  // (As x, z, x, z.)
  __m128 testmargins = _mm_setzero_ps(), damagemargins = _mm_setzero_ps();
  // The level's list as the reading was made of it (its words) and, in the reading's order, the
  // record behind each place with what the place holds of it, as the record's bytes: the 16 from
  // its position (the last word, the next field's, left out of the comparison) and the 8 from its
  // cylinder's size (size and radius). While the list holds the same words, each place is checked
  // against its record directly.
  struct held {
    __m128i pos;
    uint64_t cylinder;
    const vk_tactor *record;
  };
  std::vector<vk_ref<vk_tactor>> words;
  // The places' entries, then up to three more that always compare equal (a record of zeros held
  // as zeros), so that the comparison goes four entries a turn to the end; `counted`: the places.
  std::vector<held> places;
  size_t counted = 0;
  // The record of zeros the filling entries compare.
  static const vk_tactor *blank() {
    alignas(16) static const unsigned char zeros[sizeof(vk_tactor)] = {};
    return reinterpret_cast<const vk_tactor *>(zeros);
  }

  // The turns of straight flights' moves last worked out, one per place in the level's list (as
  // the pass walks it: `turnat` for the projectile stepping): the angles and the length (its bits)
  // of a move along the flight's axis, and the move turned by them into the level's frame. While
  // the list and a flight's angles and speed stay, its turn is read back in the walk's order rather
  // than worked out again from the sine tables; a slot holds the turn of its key, whichever flight
  // left it.
  struct turned {
    int32_t ang[3];
    uint32_t length;
    float move[3];
    uint32_t held;  // 1 once the slot holds a turn
  };
  mutable std::vector<turned> turns;
  size_t turnat = 0;
  // The move of length z along the actor's axis, turned as the actors turn it.
  void turn(const vk_tactor *a, float z, float move[3]) const {
    uint32_t length;
    std::memcpy(&length, &z, sizeof length);
    if (turnat >= turns.size()) turns.resize(turnat + 1, turned{});
    turned &slot = turns[turnat];
    if (slot.held && slot.length == length && slot.ang[0] == a->ang[0] && slot.ang[1] == a->ang[1] &&
        slot.ang[2] == a->ang[2]) {
      std::memcpy(move, slot.move, sizeof slot.move);
      return;
    }
    float x = 0, y = 0;
    vk_actorintern::turn(a, &x, &y, &z);
    move[0] = x, move[1] = y, move[2] = z;
    std::memcpy(slot.ang, a->ang, sizeof slot.ang);
    slot.length = length;
    std::memcpy(slot.move, move, sizeof slot.move);
    slot.held = 1;
  }

  void read(vk_tbase *base) {
    if (!same(base)) {
      near.read(base);
      map.follow(near);
      mapped = map.valid && !near.nan;
      const float reach = 1.0f + near.radius;
      float test[2], damage[2];
      for (int k : {0, 2}) {
        test[k / 2] = reach + 1e-4f * (near.far[k] + near.far[k] + reach) + 1e-3f;
        damage[k / 2] = near.radius + 1e-3f * (1.0f + 2.0f * near.far[k]);
      }
      testmargins = _mm_setr_ps(test[0], test[1], test[0], test[1]);
      damagemargins = _mm_setr_ps(damage[0], damage[1], damage[0], damage[1]);
      keep(base);
    }
    hooks(base);
  }

  // Whether reading the level's list again would give the places held (the same list words, each
  // record's position and cylinder those of its place): what the reading holds besides the
  // places follows from them and stays. Compared by bits, without a branch per actor.
  bool same(const vk_tbase *base) const {
    if (base == nullptr || near.base != base || base->nbactor != near.nbactor || !base->actor ||
        words.size() != static_cast<size_t>(near.nbactor) || counted != near.list.size() || places.size() % 4 != 0)
      return false;
    if (!words.empty() && std::memcmp(words.data(), base->actor.get(), words.size() * sizeof words[0]) != 0)
      return false;
    // The differences of the positions and of the cylinders gathered apart, four entries a turn.
    __m128i pos0 = _mm_setzero_si128(), pos1 = _mm_setzero_si128();
    uint64_t cylinder0 = 0, cylinder1 = 0;
    auto position = [](const held &place) {
      const char *record = reinterpret_cast<const char *>(place.record);
      return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(record + offsetof(vk_tactor, pos))),
                           place.pos);
    };
    auto cylinder = [](const held &place) {
      uint64_t size;
      std::memcpy(&size, reinterpret_cast<const char *>(place.record) + offsetof(vk_tactor, colcylindersize),
                  sizeof size);
      return size ^ place.cylinder;
    };
    for (const held *at = places.data(), *const end = at + places.size(); at != end; at += 4) {
      pos0 = _mm_or_si128(pos0, _mm_or_si128(position(at[0]), position(at[1])));
      pos1 = _mm_or_si128(pos1, _mm_or_si128(position(at[2]), position(at[3])));
      cylinder0 |= cylinder(at[0]) | cylinder(at[1]);
      cylinder1 |= cylinder(at[2]) | cylinder(at[3]);
    }
    const __m128i diff = _mm_and_si128(_mm_or_si128(pos0, pos1), _mm_set_epi32(0, -1, -1, -1));
    return (cylinder0 | cylinder1) == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xffff;
  }
  static_assert(offsetof(vk_tactor, colcylinderradius) == offsetof(vk_tactor, colcylindersize) + 4 &&
                    offsetof(reachof, radius) == offsetof(reachof, size) + 4 &&
                    offsetof(vk_tactor, pos) + 16 <= sizeof(vk_tactor),
                "a cylinder's size and radius are compared as one pair, a position as the 16 bytes from it");
  // The list's words and the records of the places, after a full reading of this level's list.
  void keep(const vk_tbase *base) {
    words.clear();
    places.clear();
    counted = 0;
    if (base == nullptr || near.base != base || !base->actor || base->nbactor < 0) return;
    const vk_ref<vk_tactor> *list = base->actor.get();
    words.assign(list, list + base->nbactor);
    for (const vk_actorintern::reachof &place : near.list) {
      held h;
      float pos[4] = {place.pos[0], place.pos[1], place.pos[2], 0.0f}, cylinder[2] = {place.size, place.radius};
      std::memcpy(&h.pos, pos, sizeof pos);
      std::memcpy(&h.cylinder, cylinder, sizeof cylinder);
      h.record = list[place.index].get();
      places.push_back(h);
    }
    counted = places.size();
    while (places.size() % 4 != 0) places.push_back(held{_mm_setzero_si128(), 0, blank()});
  }

  // The actors' hooks (their table stays where it is; its entries are read at each use).
  const vk_tactorhooks *actorhooks = vk_actor_gethooks();

  // The level's world as the actors' hooks give it, read with the rest (only a script changes it).
  vk_tworld3d *world = nullptr;

  void hooks(vk_tbase *base) {
    const vk_tactorhooks &h = *actorhooks;
    world = h.getworld3d(base);
    callback = h.getcallback(base, 0) != nullptr;
    direct = !callback && mapped && h.getinstalledbase() == base && h.getnbactor == vk_base_getnbactor &&
             h.getindexedactor == vk_base_getindexedactor && h.getnbeventbox(base) == 0 && near.base == base &&
             near.nbactor == base->nbactor;
  }
};

// The rectangle of x and z around a projectile's move outside which neither the level's cylinder
// test (radius 1) nor the damage test (its own radius) reaches an actor: the box of the move's
// start, its last place and its end, grown by the larger of the two tests' margins (worked out
// with the largest radius and distance from 0 of the actors, and twice the box's largest
// distance from 0 in place of each move's span), then widened past rounding as the selections
// widen theirs (with that distance again in place of the rectangle's). Every term is at least
// its part of those margins and all are positive: with the margin m and the distance f, the
// growth (m + 2e-3 f) x 1.002, widened by 1e-4 of twice (f + growth) and 1e-3, is at most
// m x 1.00221 + f x 0.0022145 + 1e-3, and the factors taken, 1.0023 and 0.002215, leave room
// far above the rounding of their 1.001 and 1.0001. False when no actor stands there. With a map
// of up to 64 places, `places` gets those of its cells over the rectangle (a bit each, in the
// reading's order; none: false) and `listed` is set: every actor either test may reach is among
// them. (`last`: the x and z of the last place as x, z, x, z.)
__attribute__((always_inline)) inline bool actorsnear(const reading &r, const float s[3], __m128 last, const float e[3],
                                                      float radius, uint64_t *places, bool *listed) {
  *listed = false;
  // (A negative radius or a place that is not a number: the margins are not known to hold.)
  if (!r.mapped || !(radius >= 0.0f)) return true;
  // x and z side by side (twice), each lane worked out as alone.
  const __m128 a = _mm_setr_ps(s[0], s[2], s[0], s[2]), b = _mm_setr_ps(e[0], e[2], e[0], e[2]), c = last;
  const __m128 sum = _mm_add_ps(_mm_add_ps(a, b), c);
  if (_mm_movemask_ps(_mm_cmpunord_ps(sum, sum)) != 0) return true;
  // (_mm_min_ps(u, v) is u < v ? u : v, _mm_max_ps(u, v) is u > v ? u : v.)
  const __m128 lo = _mm_min_ps(c, _mm_min_ps(a, b)), hi = _mm_max_ps(c, _mm_max_ps(a, b));
  // lo <= hi: the larger of |lo| and |hi|.
  const __m128 far = _mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), lo), hi);
  // The larger of the two margins: the level's test's grows by 1e-4 of the span, the damage
  // test's by 1e-3 of it.
  const __m128 margin = _mm_max_ps(r.testmargins, _mm_add_ps(r.damagemargins, _mm_set1_ps(radius)));
  const __m128 total =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(margin, _mm_set1_ps(1.0023f)), _mm_mul_ps(far, _mm_set1_ps(0.002215f))),
                 _mm_set1_ps(1e-3f));
  // x0, z0, x1, z1 and then x0, x1, z0, z1.
  const __m128 box = _mm_movelh_ps(_mm_sub_ps(lo, total), _mm_add_ps(hi, total));
  const __m128 rectangle = _mm_shuffle_ps(box, box, _MM_SHUFFLE(3, 1, 2, 0));
  *listed = r.map.indexed;
  return r.map.any(rectangle, places);
}

// What the flight's test tells of the actors near a move.
enum class nearby { unknown, none, some };
// The flight's answer with, for some near, the places actorsnear listed (`listed`) for the move
// ending at `end`: every actor the damage test of that same move may reach is among them.
struct nearness {
  nearby state = nearby::unknown;
  bool listed = false;
  uint64_t places = 0;
  float end[3] = {0, 0, 0};
};

// The x and z of the actor's last place as x, z, x, z, read as its first two words and its third
// alone: the flight has just written the end, which follows them in the record, and the world's
// test writes it again; a read across both (as a 16-byte read of the three words would be) waits
// for those writes to reach the cache.
__m128 lastplace(const vk_tactor *a) {
  const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a->previouspos)));
  const __m128 xz = _mm_unpacklo_ps(xy, _mm_load_ss(&a->previouspos[2]));
  return _mm_movelh_ps(xz, xz);
}

int takeforced(vk_tactor *a) {
  const int forced = (a->flags & vk_actor_flagforcecollision) ? 1 : 0;
  a->flags &= ~uint32_t(vk_actor_flagforcecollision);
  return forced;
}

// The flight's collision test of a projectile (a cylinder of radius 1 from its last tested place
// to where it now stands, the end corrected): the actor test with the pass's reading. Where the
// level's test reduces to the world's and the actors', the world is tested here and the actors
// only when the corrected move comes near one; the outcome is the same. `clear`: whether an actor
// stands near the move (actorsnear; none: none is within the damage test's reach either while
// the reading holds), unknown where the map was not asked (as the caller left it); with some,
// the places actorsnear listed, which the actor test then tries.
__attribute__((always_inline)) inline int flighttest(vk_tbase *base, vk_tactor *a, const reading &r, nearness *clear) {
  const int id = 1;
  const float radius = 1.0f;
  if (!r.direct) return vk_actorintern::testcol3d(a, id, radius, &r.near);
  const vk_tactorhooks &h = *r.actorhooks;
  const int forced = takeforced(a);
  const int32_t savedid = a->colcylinderid;
  a->colcylinderid = 0;
  const float start[3] = {a->colpos[0], a->colpos[1], a->colpos[2]};
  const __m128 last = lastplace(a);
  float n[3] = {0, 0, 0};
  int hit = 0;
  // (The world's normal is used only when the world reports a hit.)
  if (vk_tworld3d *w = r.world)
    hit = h.worldtestcol3dcylinder(w, id, start[0], start[1], start[2], radius, &a->pos[0], &a->pos[1], &a->pos[2],
                                   &n[0], &n[1], &n[2]);
  uint64_t places = 0;
  bool listed = false;
  if (!actorsnear(r, start, last, a->pos, a->colcylinderradius, &places, &listed)) {
    clear->state = nearby::none;
  } else {
    clear->state = nearby::some;
    clear->listed = listed;
    clear->places = places;
    // (The end actorsnear saw: the actor test may move it.)
    std::memcpy(clear->end, a->pos, sizeof clear->end);
    // (The level has no event boxes and the world was tested above: the actors remain.)
    float an[3];
    const int actors = vk_actorintern::actorscylinder(
        base, id, start, radius, a->pos, an, static_cast<int>(vk_base_coltypeall & ~uint32_t(vk_base_coltypestatic)),
        r.near, listed ? &places : nullptr);
    if (actors) {
      hit |= actors;
      std::memcpy(n, an, sizeof n);
    }
  }
  if (hit) std::memcpy(a->col3dnorm, n, sizeof n);
  std::memcpy(a->colpos, a->pos, sizeof a->colpos);
  if (forced || hit)
    a->flags |= vk_actor_flaglastcollision;
  else
    a->flags &= ~uint32_t(vk_actor_flaglastcollision);
  a->colcylinderid = savedid;
  return forced | hit;
}

// Damage falling off with the distance d inside the weapon's damage distance.
void areadamage(vk_tbase *base, vk_tprojectile *p, bool gap) {
  vk_tweapon *w = p->weapon;
  vk_tactor *shot = shooter(w);
  float reach = w->projectiledamagedistance;
  for (int i = 0, n = vk_base_getnbactor(base); i < n; i++) {
    vk_tactor *a = vk_base_getindexedactor(base, i);
    if (!target(base, p, shot, a)) continue;
    float d = vk_actor_getactordistance3d(&p->actor, a);
    if (gap) d = std::fmax(0.0f, d - p->actor.colcylinderradius - a->colcylinderradius);
    if (!(d < reach)) continue;
    damage(a->automat, w->automat, (reach - d) * w->power / reach, 0);
    sound(base, p, w->soundhit, 255, w->sounddistance);
    launchat(w->projectileparticlehit, a);
  }
  sound(base, p, w->soundimpact, 255, w->sounddistance);
  launchat(w->projectileparticleimpact, p);
}

// Speed lost at a bounce: value / divisor, nothing for a divisor of 0.
float lost(float value, float divisor) { return divisor == 0.0f ? 0.0f : value / divisor; }

void rebound(vk_tbase *base, vk_tprojectile *p) {
  float v = p->speed * 3000.0f;
  if (p->weapon->soundrebound[0] && v > 20.0f)
    vk_actor_playsound(base, &p->actor, p->weapon->soundrebound, static_cast<int>(v), 256, 4096.0f, 0);
}

void newspin(vk_tprojectile *p) {
  for (int &s : p->spin) s = vk_sys_getsegmentrandom(-16, 16);
}

void ballistic(vk_tbase *base, vk_tprojectile *p, int t, const reading &r, nearness *clear) {
  vk_tweapon *w = p->weapon;
  vk_tactor *a = &p->actor;
  for (int k = 0; k < 3; k++) a->ang[k] += t * p->spin[k];
  const float step = static_cast<float>(t) * p->speed;
  a->pos[0] += step * p->directionx;
  a->pos[2] += step * p->directionz;
  a->pos[1] = vk_math_getgravity(p->arcstartlevel, p->verticalspeed, &p->arcelapsed, w->projectilegravityfactor, t);
  if (!flighttest(base, a, r, clear)) return;
  float nx, ny, nz;
  vk_actor_getcol3dnorm(a, &nx, &ny, &nz);
  if (std::fabs(ny) > std::fabs(nx) && std::fabs(ny) > std::fabs(nz)) {
    if (ny < 0) {  // a floor
      p->speed -= lost(p->speed, w->projectilespeedenergylost);
      p->verticalspeed -= lost(p->verticalspeed, w->projectilegravityenergylost);
      p->arcstartlevel = a->pos[1] - 0.01f;
    } else {  // a ceiling
      p->verticalspeed = 0;
      p->arcstartlevel = a->pos[1] + 0.01f;
    }
    p->arcelapsed = 0;
  } else {  // a wall
    float dy = 0;
    vk_math_getrebound(&p->directionx, &dy, &p->directionz, nx, ny, nz);
    p->speed -= lost(p->speed, w->projectilespeedenergylost);
    newspin(p);
  }
  rebound(base, p);
}

// Straight flight; true when the world stops it.
bool straight(vk_tbase *base, vk_tprojectile *p, int t, const reading &r, nearness *clear) {
  vk_tactor *a = &p->actor;
  float move[3];
  r.turn(a, static_cast<float>(t) * p->weapon->projectilespeed, move);
  a->pos[0] += move[0];
  a->pos[1] += move[1];
  a->pos[2] += move[2];
  if (!flighttest(base, a, r, clear)) return false;
  launchat(p->weapon->projectileparticleimpact, p);
  return true;
}

// One projectile's step; true when it ended.
bool stepone(vk_tbase *base, vk_tprojectile *p, int t, reading &r) {
  vk_tweapon *w = p->weapon;
  if (w == nullptr || (p->actor.flags & vk_projectile_flagdeleted)) return false;
  const int scripts = g_scriptsrun;
  p->age += t;
  if (p->age > w->projectilelife) {
    if (w->projectiledamagedistance >= 1.0f) areadamage(base, p, true);
    vk_projectile_delete(p);
    return true;
  }
  bool ended = false;
  nearness clear;
  if (w->projectilegravityspeed > 0.01f)
    ballistic(base, p, t, r, &clear);
  else
    ended = straight(base, p, t, r, &clear);
  // The flight may have run a script (the level's collision callback, an impact's particles):
  // the actors are met where they stand now.
  if (g_scriptsrun != scripts || r.callback) {
    r.read(base);
    clear = nearness{};
  }
  // No actor near the move (the flight's test found none and the reading still holds): none is
  // within reach of the damage test.
  if (clear.state == nearby::none) {
    if (ended) vk_projectile_delete(p);
    return ended;
  }
  const actorreach &near = r.near;
  const movebox move(&p->actor);
  vk_tactor *shot = shooter(w);
  auto hurt = [&](const reachof &place) {
    if (outofreach(move, place)) return;
    // The level's list read in place (a hit's callbacks may grow it: read again for each actor).
    const int i = place.index;
    vk_tactor *a = i < base->nbactor && base->actor ? base->actor.get()[i].get() : nullptr;
    if (a == nullptr || !target(base, p, shot, a) || vk_actor_testcol2dactor(&p->actor, a) != 1) return;
    if (w->projectiledamagedistance < 1.0f) {
      damage(a->automat, w->automat, w->power, 0);
      sound(base, p, w->soundhit, 255, w->sounddistance);
      launchat(w->projectileparticlehit, p);
    } else {
      areadamage(base, p, false);
    }
    ended = true;
  };
  if (clear.listed && std::memcmp(clear.end, p->actor.pos, sizeof clear.end) == 0) {
    // The places the flight's test listed for this same move, in the reading's order.
    for (uint64_t bits = clear.places; bits != 0; bits &= bits - 1)
      hurt(near.list[static_cast<size_t>(__builtin_ctzll(bits))]);
  } else if (r.mapped && r.map.indexed) {
    // The places of the map's cells over the move's grown rectangle, in the reading's order.
    const loosereach loose(move, near);
    for (uint64_t bits = r.map.placesaround(loose.lo, loose.hi, loose.grow); bits != 0; bits &= bits - 1)
      hurt(near.list[static_cast<size_t>(__builtin_ctzll(bits))]);
  } else {
    // No actor in the cells over the move's grown rectangle: none is selected. (The flight's test
    // asked the map over a larger one already, which nearly always holds those actors.)
    const loosereach loose(move, near);
    if (clear.state == nearby::unknown && r.mapped && !r.map.anyaround(loose.lo, loose.hi, loose.grow)) {
      if (ended) vk_projectile_delete(p);
      return ended;
    }
    const int n =
        near.selectaround(loose.lo, loose.hi, loose.grow, [&loose](float x, float z) { return !loose.apart(x, z); });
    for (int k = 0; k < n; k++) hurt(near.list[static_cast<size_t>(near.chosen[static_cast<size_t>(k)])]);
  }
  if (ended) vk_projectile_delete(p);
  return ended;
}

// The cell after c in the list, as vk_xarray_getnextcell gives it: for the free-list kinds read
// here from c's header (none after a free cell, else the cell of its link to the next header).
void *nextcell(vk_txarray *list, void *c) {
  if (vk_xarray_isarray(list)) return vk_xarray_getnextcell(list, c);
  const vk_txarraycell *header = vk_xarray_cellheader(c);
  if (header->ref < 0) return nullptr;
  const vk_tlist *node = header->node.next.get();
  return node ? vk_xarray_celldata(static_cast<vk_txarraycell *>(node->pointer.get())) : nullptr;
}

// Asks for the lines of a projectile's record that its step reads while the step before it runs
// (hints: nothing is read or written).
void warm(const vk_tprojectile *p) {
  const vk_tactor *a = &p->actor;
  __builtin_prefetch(&a->flags, 1);
  __builtin_prefetch(&a->colcylindersize, 1);
  __builtin_prefetch(&a->pos, 1);
  __builtin_prefetch(&a->ang, 1);
  __builtin_prefetch(&a->col3dnorm, 1);
  __builtin_prefetch(&p->weapon, 1);
  __builtin_prefetch(&p->arcelapsed, 1);
}

// (warmnext: each record stepping next is asked for while the one before it steps.)
template <bool warmnext = false, class F>
void eachprojectile(vk_tbase *base, F f) {
  vk_txarray *list = base ? base->projectilexarray.get() : nullptr;
  if (list == nullptr) return;
  for (void *c = vk_xarray_getptrcell(list); c;) {
    void *next = nextcell(list, c);
    if (warmnext && next) {
      // The record stepping next, and the header of the cell after it, which the walk reads then
      // to move on (found from next's header, which the walk has just read).
      warm(static_cast<const vk_tprojectile *>(next));
      if (!vk_xarray_isarray(list))
        if (const vk_tlist *after = vk_xarray_cellheader(next)->node.next.get()) __builtin_prefetch(after);
    }
    f(static_cast<vk_tprojectile *>(c));
    c = next;
  }
}

}  // namespace

void vk_projectile_sethooks(const vk_tprojectilehooks *hooks) {
  if (hooks == nullptr) {
    g_hooks = standins;
    return;
  }
  if (hooks->killlife) g_hooks.killlife = hooks->killlife;
  if (hooks->launchbundle) g_hooks.launchbundle = hooks->launchbundle;
}

vk_tprojectile *vk_projectile_create(int nummodel, vk_tweapon *weapon, vk_tpim *pimclass, int labelinstall,
                                     int labeluninstall, int labelmanage, float posx, float posy, float posz,
                                     int angx, int angy, int angz) {
  vk_tbase *base = vk_base_getinstalledbase();
  if (base == nullptr || base->projectilexarray == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return nullptr;
  }
  if (nummodel < 0 || nummodel >= base->nbmodel || weapon == nullptr) return nullptr;
  vk_tprojectile *p = static_cast<vk_tprojectile *>(vk_xarray_insertcell(base->projectilexarray, 0, VK_HERE));
  std::memset(p, 0, sizeof *p);
  vk_tactor *a = &p->actor;
  p->weapon = weapon;
  a->flags = vk_actor_flagdisplay | vk_actor_flagblendanim;
  a->modelindex = nummodel;
  a->model = base->model.get()[nummodel];
  a->pimclass = pimclass;
  a->installlabel = labelinstall;
  a->uninstalllabel = labeluninstall;
  a->managelabel = labelmanage;
  if (a->model) vk_model_getcolcylinder(a->model, &a->colcylindersize, &a->colcylinderradius);
  const float pos[3] = {posx, posy, posz};
  const int32_t ang[3] = {angx, angy, angz};
  for (float *v : {a->firstpos, a->pos, a->previouspos, a->colpos}) std::memcpy(v, pos, sizeof pos);
  std::memcpy(a->firstang, ang, sizeof ang);
  std::memcpy(a->ang, ang, sizeof ang);
  vk_tskin *skin = a->model ? S().modelgetskin(a->model) : nullptr;
  a->lastcount = a->animcount = skin ? S().skininitanim(skin, 0) : 0;
  a->blendanimfactor = 1.0f;
  a->currentsector = -1;
  a->colcylinderid = 1;
  a->timefactor = 256;  // animations run at their own speed, as an actor's
  a->soundvoice = -1;
  a->fastcolhint = -1;
  a->colnorm[1] = -1.0f;
  if (base->clonedvarpool && pimclass) a->clonedvar = vk_xarray_insertcell(base->clonedvarpool, 0, VK_HERE);
  if (pimclass && labelinstall >= 0) {
    vk_pim_pushvoid(p);
    vk_pim_execute(pimclass, labelinstall, 0, 0, nullptr);
    if (a->clonedvar) vk_pim_clonevar(pimclass, a->clonedvar);
  }
  if (weapon->flags & vk_weapon_flagdisplayprojectile)
    vk_actor_setdisplayon(a);
  else
    vk_actor_setdisplayoff(a);
  p->speed = weapon->projectilespeed;
  p->verticalspeed = weapon->projectilegravityspeed * (vk_math_getfsin(angx) + 0.5f);
  p->arcstartlevel = posy;
  float x = 0, y = 0, z = 1;
  vk_actor_transformvector3d(a, &x, &y, &z);
  p->directionx = x;
  p->directionz = z;
  newspin(p);
  p->age = 0;
  p->arcelapsed = 0;
  return p;
}

void vk_projectile_delete(vk_tprojectile *projectile) {
  if (projectile == nullptr) return;
  vk_tactor *a = &projectile->actor;
  if (a->flags & vk_projectile_flagdeleted) return;  // ended already: its uninstall ran
  vk_tpim *c = a->pimclass;
  if (c && a->clonedvar) vk_pim_restoreclonedvar(c, a->clonedvar);
  if (c && a->uninstalllabel >= 0) {
    g_scriptsrun++;
    vk_pim_execute(c, a->uninstalllabel, 0, 0, nullptr);
  }
  a->flags |= vk_projectile_flagdeleted;
}

void vk_projectile_manage() {
  vk_tbase *base = vk_base_getinstalledbase();
  if (base == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return;
  }
  int t = vk_sys_gettimer();
  // The reading is kept from frame to frame: a list read again as it was keeps it whole, its grid
  // and its buffers with it. A pass that a script started inside another takes one of its own.
  // A level with a cylinder callback may move actors in any test: it reads the list every step.
  // (Only a pass inside another makes one: a reading's maps are some ten kilobytes to clear.)
  static reading kept;
  static int depth = 0;
  std::unique_ptr<reading> inner;
  if (depth > 0) inner = std::make_unique<reading>();
  reading &near = depth == 0 ? kept : *inner;
  depth++;
  near.read(base);
  near.turnat = 0;
  eachprojectile<true>(base, [&](vk_tprojectile *p) {
    const int scripts = g_scriptsrun;
    stepone(base, p, t, near);
    near.turnat++;
    if (g_scriptsrun != scripts || near.callback) near.read(base);
  });
  depth--;
}

vk_tactor *vk_projectile_getactor(vk_tprojectile *projectile) { return projectile ? &projectile->actor : nullptr; }
vk_tweapon *vk_projectile_getweapon(vk_tprojectile *projectile) {
  return projectile ? projectile->weapon.get() : nullptr;
}

void vk_projectile_forgetweapon(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  eachprojectile(vk_base_getinstalledbase(), [&](vk_tprojectile *p) {
    if (p->weapon.get() != weapon) return;
    vk_projectile_delete(p);
    p->weapon = nullptr;
  });
}
