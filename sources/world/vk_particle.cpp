// Particles: the launch parameters, the list, launch, manage and display, the particle getters.
#include "world/vk_particle.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "bitmap/vk_bitmap.h"
#include "world/vk_world3d.h"

namespace {

// ---- hooks and their stand-ins --------------------------------------------------------------

void nocamerapos(vk_tbase *, float *x, float *y, float *z) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (z) *z = 0;
}
void nocameraang(vk_tbase *, int *x, int *y, int *z) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (z) *z = 0;
}
vk_tworld3d *noworld(vk_tbase *) { return nullptr; }
vk_tparticleemitter *nobundle(vk_tbase *, int) { return nullptr; }
// The hint when it names a sector, else sector 0 (-1 for a world without sectors).
int hintsector(vk_tworld3d *world, int hint, float, float, float) {
  if (world == nullptr || world->nbsector <= 0) return -1;
  return hint >= 0 && hint < world->nbsector ? hint : 0;
}
// The rendered flag the world display leaves on the sectors it drew.
int flaggedsector(vk_tworld3d *world, int sector) {
  if (world == nullptr || sector < 0 || sector >= world->nbsector) return 0;
  return (world->sector.get()[sector].flag & vk_world3dsector_flagrendered) != 0;
}
int allvisible(vk_tworld3d *, int, float, float, float, float, float, float, float) { return 2; }
const vk_tmatrix *worldmatrix(vk_tworld3d *world) {
  static const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  return world ? &world->matrix : &identity;
}
void *nocustomskin(vk_tmodel *) { return nullptr; }
void nomodeldisplay(vk_tmodel *, vk_tbase *, float, float, float, int, int, int) {}

const vk_tparticlehooks standins = {nocamerapos, nocameraang,  noworld,     nobundle,     hintsector,
                                    flaggedsector, allvisible, worldmatrix, nocustomskin, nomodeldisplay};
vk_tparticlehooks g_hooks = standins;

// ---- module state ---------------------------------------------------------------------------

// The launch parameters: a particle's own fields where they are copied whole, and the rest.
struct launchparams {
  vk_tparticle p;  // flag, lifecount, maxspeed, instance, sector, fades, colours and deltas, deltascale,
                   // ground, gravity speed and factor (as speedgravity and gravity)
  float posx, posy, posz;
  float angx, angy, angz;
  float sizex, sizey, sizez;
  float vectx, vecty, vectz;
  float rotx, roty, rotz;
  float startscale;
  float zmin, zmax;
};

struct module {
  vk_txarray *list = nullptr;
  vk_tmatrix *matrix = nullptr;
  vk_tmatrix *matrix2 = nullptr;
  launchparams param{};
};
module g;

float frand(uint32_t bits) { return static_cast<float>(bits); }

// The list's live cell holding data, else null: its block must be one of the list's and the
// address the data of one of its cells in use.
bool livecell(const void *data) {
  if (g.list == nullptr || data == nullptr) return false;
  const int stride = static_cast<int>(sizeof(vk_txarraycell)) + g.list->size;
  const uintptr_t d = reinterpret_cast<uintptr_t>(data);
  for (vk_tlist *n = g.list->usedblocks; n; n = n->next) {
    const vk_txarrayblock *b = static_cast<const vk_txarrayblock *>(n->pointer.get());
    const uintptr_t first = reinterpret_cast<uintptr_t>(b->cells.get());
    const uintptr_t end = first + static_cast<uintptr_t>(stride) * g.list->nbcellperblock;
    if (d < first + sizeof(vk_txarraycell) || d >= end) continue;
    const uintptr_t at = d - first - sizeof(vk_txarraycell);
    if (at % stride != 0) return false;
    return vk_xarray_cellheader(const_cast<void *>(data))->ref >= 0;
  }
  return false;
}

// Four floats side by side (one per corner of a square).
typedef float lanes __attribute__((vector_size(16)));
lanes splat(float f) { return lanes{f, f, f, f}; }

static_assert(offsetof(vk_tparticle, coordy) == offsetof(vk_tparticle, coordx) + 4 &&
                  offsetof(vk_tparticle, sizemap) == offsetof(vk_tparticle, coordx) + 8 &&
                  offsetof(vk_teng3dquad, blue) == offsetof(vk_teng3dquad, alpha) + 12,
              "the map square and a quad's colour are side by side");
static_assert(offsetof(vk_teng3dquad, render) == offsetof(vk_teng3dquad, shaderred) + 12 &&
                  offsetof(vk_tparticle, globalblue) == offsetof(vk_tparticle, globalred) + 8 &&
                  offsetof(vk_tparticle, colorfade) == offsetof(vk_tparticle, globalred) + 12,
              "a quad's shader colour is followed by its render type, a particle's global colour by a word");
static_assert(offsetof(vk_tparticle, blue) == offsetof(vk_tparticle, alpha) + 12 &&
                  offsetof(vk_tparticle, deltablue) == offsetof(vk_tparticle, deltaalpha) + 12,
              "the colour and its deltas are four floats each, alpha first");

int drawtypes[26] = {0, 0, 0, 10, 2, 4, 6, 1, 11, 3, 5, 7, 0, 10, 2, 4, 6, 8, 10, 1, 11, 3, 5, 7, 9, 11};

}  // namespace

void vk_particle_sethooks(const vk_tparticlehooks *hooks) {
  if (hooks == nullptr) {
    g_hooks = standins;
    return;
  }
#define KEEP(name) \
  if (hooks->name) g_hooks.name = hooks->name;
  KEEP(getcamerapos)
  KEEP(getcameraang)
  KEEP(getworld3d)
  KEEP(createemitterfrombundle)
  KEEP(testsector)
  KEEP(issectorrendered)
  KEEP(issphereboxvisible)
  KEEP(getmatrix)
  KEEP(getcustomskin)
  KEEP(modeldisplay)
#undef KEEP
}

const vk_tparticlehooks &vk_particle_gethooks() { return g_hooks; }

// ---- install and launch parameters ------------------------------------------------------------

void vk_particle_install() {
  if (g.list) return;
  g.list = vk_xarray_newfreelist(sizeof(vk_tparticle), VK_HERE);
  g.matrix = vk_math_matrixnew();
  g.matrix2 = vk_math_matrixnew();
}

void vk_particle_uninstall() {
  if (g.list == nullptr) return;
  vk_xarray_free(g.list, VK_HERE);
  vk_math_matrixfree(g.matrix);
  vk_math_matrixfree(g.matrix2);
  g.list = nullptr;
  g.matrix = g.matrix2 = nullptr;
}

int vk_particle_isinstalled() { return g.list != nullptr; }

void vk_particle_setdefaultparam() {
  vk_particle_setflag(vk_particle_flagrandomdirection | vk_particle_flagrandomang | vk_particle_flaglockangx |
                          vk_particle_flaglockangy,
                      2000, 0.01f);
  vk_particle_setpos(0, 0, 0, -1);
  vk_particle_setang(0, 0, 0);
  vk_particle_setemittersize(50, 50, 50);
  vk_particle_setvector(0, 0, 0);
  vk_particle_setrotation(0, 0, 0);
  vk_particle_setglobalcolor(255, 255, 255);
  vk_particle_setstartcolor(0, 0);
  vk_particle_setcolor(255, 255, 255, 255, 0, 255, 255, 255);
  vk_particle_setscale(255, 255);
  vk_particle_setgravity(0, 0.0001f, 0);
  vk_particle_setinstance(nullptr, 0, nullptr, 25, 0, 0, 255, 100);
}

void vk_particle_setflag(int flag, int lifecount, float maxspeed) {
  g.param.p.flag = flag;
  g.param.p.lifecount = lifecount > 0 ? lifecount : 0;
  g.param.p.maxspeed = maxspeed;
}

void vk_particle_setinstance(vk_tmodel *model, int nummaterial, vk_tbitmap *bitmap, int render, float coordx,
                             float coordy, float sizemap, float size) {
  if (render < 0 || render > vk_particle_lastrender) return;
  vk_tparticle &p = g.param.p;
  p.model = model;
  p.material = nummaterial;
  p.bitmap = bitmap;
  p.render = render;
  p.coordx = coordx;
  p.coordy = coordy;
  p.sizemap = sizemap;
  p.size = size;
}

void vk_particle_setpos(float posx, float posy, float posz, int sector) {
  g.param.posx = posx;
  g.param.posy = posy;
  g.param.posz = posz;
  g.param.p.sector = sector;
}
void vk_particle_setang(float angx, float angy, float angz) {
  g.param.angx = angx;
  g.param.angy = angy;
  g.param.angz = angz;
}
void vk_particle_setemittersize(float sizex, float sizey, float sizez) {
  g.param.sizex = sizex;
  g.param.sizey = sizey;
  g.param.sizez = sizez;
}
void vk_particle_setvector(float vectx, float vecty, float vectz) {
  g.param.vectx = vectx;
  g.param.vecty = vecty;
  g.param.vectz = vectz;
}
void vk_particle_setrotation(float rotx, float roty, float rotz) {
  g.param.rotx = rotx;
  g.param.roty = roty;
  g.param.rotz = rotz;
}
void vk_particle_setglobalcolor(int red, int green, int blue) {
  g.param.p.globalred = red;
  g.param.p.globalgreen = green;
  g.param.p.globalblue = blue;
}
void vk_particle_setstartcolor(int alphatime, int colortime) {
  vk_tparticle &p = g.param.p;
  p.alphafade = alphatime ? 0.0f : 1.0f;
  p.alphafadestep = alphatime ? 1.0f / static_cast<float>(alphatime) : 0.0f;
  p.colorfade = colortime ? 0.0f : 1.0f;
  p.colorfadestep = colortime ? 1.0f / static_cast<float>(colortime) : 0.0f;
}
void vk_particle_setcolor(float startalpha, float startred, float startgreen, float startblue, float endalpha,
                          float endred, float endgreen, float endblue) {
  vk_tparticle &p = g.param.p;
  p.alpha = startalpha;
  p.red = startred;
  p.green = startgreen;
  p.blue = startblue;
  const float life = static_cast<float>(p.lifecount);
  p.deltaalpha = p.lifecount ? (endalpha - startalpha) / life : 0.0f;
  p.deltared = p.lifecount ? (endred - startred) / life : 0.0f;
  p.deltagreen = p.lifecount ? (endgreen - startgreen) / life : 0.0f;
  p.deltablue = p.lifecount ? (endblue - startblue) / life : 0.0f;
}
void vk_particle_setscale(float startscale, float endscale) {
  g.param.startscale = startscale;
  g.param.p.deltascale = g.param.p.lifecount ? (endscale - startscale) / static_cast<float>(g.param.p.lifecount) : 0.0f;
}
void vk_particle_setgravity(float speed, float gravity, float ground) {
  g.param.p.speedgravity = speed;
  g.param.p.gravity = gravity;
  g.param.p.ground = ground;
}
void vk_particle_setzlimit(float zmin, float zmax) {
  g.param.zmin = zmin > 0 ? zmin : 0;
  g.param.zmax = zmax > g.param.zmin ? zmax : g.param.zmin;
}
void vk_particle_getzlimit(float *zmin, float *zmax) {
  if (zmin) *zmin = g.param.zmin;
  if (zmax) *zmax = g.param.zmax;
}

// ---- launch, manage, display ----------------------------------------------------------------

int vk_particle_launch(vk_tbase *, int nbparticle) {
  if (nbparticle < 0) return -1;
  if (nbparticle > 0 && g.list == nullptr) {
    vk_consolsink_print("vk_particle_launch() error: vk_particle_install() missing.", 0x8000);
    return 0;
  }
  const launchparams &q = g.param;
  for (int k = 0; k < nbparticle; k++) {
    if (vk_xarray_getnbcell(g.list) >= vk_particle_maxparticle) {
      vk_consolsink_print("vk_particle_launch() error: the particle list is full (262144 particles).", 0x8000);
      break;
    }
    vk_tparticle *p = static_cast<vk_tparticle *>(vk_xarray_insertcellfirst(g.list, VK_HERE));
    if (p == nullptr) break;
    const int flag = q.p.flag;
    p->flag = flag;
    p->lifecount = q.p.lifecount;
    auto box = [](float pos, float size) {
      const int r = vk_sys_getrandom();
      return pos + size * (static_cast<float>((r & 0x1ffff) - 65536) / 65536.0f);
    };
    p->posx = box(q.posx, q.sizex);
    p->posy = box(q.posy, q.sizey);
    p->posz = box(q.posz, q.sizez);
    p->sector = q.p.sector;
    p->model = q.p.model;
    p->material = q.p.material;
    p->bitmap = q.p.bitmap;
    p->render = q.p.render;
    p->coordx = q.p.coordx;
    p->coordy = q.p.coordy;
    p->sizemap = q.p.sizemap;
    p->size = q.p.size;
    if (flag & vk_particle_flagrandomdirection) {
      auto dir = [](float v) {
        const int r = (vk_sys_getrandom() & 0x1ff) - 256;
        return (v + static_cast<float>(r) / 255.0f) / 256.0f;
      };
      p->vectx = dir(q.vectx);
      p->vecty = dir(q.vecty);
      p->vectz = dir(q.vectz);
      if (flag & vk_particle_flaggravity) p->vecty = 0;
    } else {
      p->vectx = q.vectx;
      p->vecty = q.vecty;
      p->vectz = q.vectz;
    }
    if (flag & vk_particle_flaggravity) {
      p->starty = p->posy;
      const float f = static_cast<float>(vk_sys_getrandom() & 0xffff) / 65535.0f;
      p->gravitycount = 0;
      p->speedgravity = q.p.speedgravity * f;
      p->gravity = q.p.gravity * (f + 1.0f);
    }
    if (flag & vk_particle_flagrandomang) {
      p->angx = frand(vk_sys_getrandom() & 0x1fff);
      p->angy = frand(vk_sys_getrandom() & 0x1fff);
      p->angz = frand(vk_sys_getrandom() & 0x1fff);
    } else {
      p->angx = q.angx;
      p->angy = q.angy;
      p->angz = q.angz;
    }
    p->maxspeed = q.p.maxspeed;
    p->vectx *= p->maxspeed;
    p->vecty *= p->maxspeed;
    p->vectz *= p->maxspeed;
    if (flag & vk_particle_flagrandomrotation) {
      p->rotx = static_cast<float>((vk_sys_getrandom() & 7) - 4);
      p->roty = static_cast<float>((vk_sys_getrandom() & 7) - 4);
      p->rotz = static_cast<float>((vk_sys_getrandom() & 7) - 4);
    } else {
      p->rotx = q.rotx;
      p->roty = q.roty;
      p->rotz = q.rotz;
    }
    p->colorfade = q.p.colorfade;
    p->colorfadestep = q.p.colorfadestep;
    p->alphafade = q.p.alphafade;
    p->alphafadestep = q.p.alphafadestep;
    p->globalred = q.p.globalred;
    p->globalgreen = q.p.globalgreen;
    p->globalblue = q.p.globalblue;
    p->alpha = q.p.alpha;
    p->red = q.p.red;
    p->green = q.p.green;
    p->blue = q.p.blue;
    p->deltaalpha = q.p.deltaalpha;
    p->deltared = q.p.deltared;
    p->deltagreen = q.p.deltagreen;
    p->deltablue = q.p.deltablue;
    if (flag & vk_particle_flagrandomscale)
      p->scale = q.startscale * static_cast<float>(vk_sys_getrandom() & 0xff) / 255.0f;
    else
      p->scale = q.startscale;
    p->deltascale = q.p.deltascale;
    p->ground = q.p.ground;
    p->count = 0;
  }
  return 0;
}

namespace {

// Without a base, z limits above 1 select the particles that are moved and drawn.
bool outsidezlimit(vk_tbase *base, const vk_tparticle *p) {
  if (base || !(g.param.zmin > 1 || g.param.zmax > 1)) return false;
  return p->posz < g.param.zmin || p->posz > g.param.zmax;
}

// The cells follow one another in the list, not in memory: the next one is asked for while the
// current one is worked on (a cell is its header, whose node the list links, and 208 bytes: four
// or five cache lines). Past the last cell (a null node) the addresses, reckoned as numbers, wrap
// to the top of the address space: a prefetch never faults, so the node is not tested.
inline void prefetchcell(const vk_tlist *node) {
  const uintptr_t cell = reinterpret_cast<uintptr_t>(node) - offsetof(vk_txarraycell, node);
  const uintptr_t last = sizeof(vk_txarraycell) + sizeof(vk_tparticle) - 1;
  __builtin_prefetch(reinterpret_cast<const void *>(cell), 1);
  __builtin_prefetch(reinterpret_cast<const void *>(cell + 64), 1);
  __builtin_prefetch(reinterpret_cast<const void *>(cell + 128), 1);
  __builtin_prefetch(reinterpret_cast<const void *>(cell + 192), 1);
  __builtin_prefetch(reinterpret_cast<const void *>(cell + last), 1);
}

// Lane masks of the locked angles, by the three lock bits (x, y, z) of a particle's flag, and of
// the angles that are turned (the first three lanes less the locked ones).
struct lockmasks {
  __m128 lane[8], turned[8];
  lockmasks() {
    for (int k = 0; k < 8; k++) {
      const int bits[4] = {k & 1 ? -1 : 0, k & 2 ? -1 : 0, k & 4 ? -1 : 0, 0};
      const int others[4] = {k & 1 ? 0 : -1, k & 2 ? 0 : -1, k & 4 ? 0 : -1, 0};
      lane[k] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bits)));
      turned[k] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(others)));
    }
  }
};
const lockmasks locks;
enum { lockshift = 7 };
static_assert(vk_particle_flaglockangx == 1 << lockshift && vk_particle_flaglockangy == 2 << lockshift &&
                  vk_particle_flaglockangz == 4 << lockshift,
              "the lock bits follow one another");
static_assert(offsetof(vk_tparticle, angy) == offsetof(vk_tparticle, angx) + 4 &&
                  offsetof(vk_tparticle, angz) == offsetof(vk_tparticle, angx) + 8 &&
                  offsetof(vk_tparticle, globalred) == offsetof(vk_tparticle, angx) + 12 &&
                  offsetof(vk_tparticle, roty) == offsetof(vk_tparticle, rotx) + 4 &&
                  offsetof(vk_tparticle, rotz) == offsetof(vk_tparticle, rotx) + 8 &&
                  offsetof(vk_tparticle, alphafade) == offsetof(vk_tparticle, colorfade) + 8 &&
                  offsetof(vk_tparticle, alphafadestep) == offsetof(vk_tparticle, colorfade) + 12,
              "the angles, the rotations and the fades are side by side");

// What a frame's step is the same for every particle with.
struct stepframe {
  int timer;
  float dt;
  __m128 dtlanes;
  // The camera's angles (locked angles) x, y, z in the lanes of each lock mask, 0 elsewhere (the
  // fourth lane always): by a particle's lock bits.
  __m128 locked[8];
  // The lock bits that hold an angle: all three with a base, none without.
  uint32_t lockbits;
  // The colour fade, its step, the alpha fade and its step of fades that are over.
  __m128i fadesover;
  // Values of every particle's step kept at hand: the first three lanes' mask, 255 and 0 (the
  // colour's and scale's limits) and the angles' low 13 bits.
  __m128 first3, most, zero;
  __m128i low13;
};

// A particle's angles turned by its rotation over the frame, each held to 0-8191 as a whole
// number (an angle outside the int range, or not a number, gives 0), those its flag locks to the
// camera's taken from it with a base: the four words from angx on to store back, the word after the
// angles as it was read.
inline __m128 turnedangles(const vk_tparticle *p, int flag, const stepframe &f) {
  const __m128 first3 = f.first3;
  const __m128 held = _mm_loadu_ps(&p->angx);
  // The fourth lane is not an angle: zero in the sums (its bits could be any number's).
  const __m128 ang = _mm_and_ps(held, first3), rot = _mm_and_ps(_mm_loadu_ps(&p->rotx), first3);
  const __m128 a = _mm_add_ps(ang, _mm_mul_ps(f.dtlanes, rot));
  // Out of the int range the conversion gives 0x80000000, whose low 13 bits are 0: as the
  // particle's whole-number rule, which gives 0 there.
  const __m128 turned = _mm_cvtepi32_ps(_mm_and_si128(_mm_cvttps_epi32(a), f.low13));
  // The camera's angles in the locked lanes, the turned ones in the others of the first three, the
  // word after the angles in the fourth.
  const uint32_t k = (static_cast<uint32_t>(flag) >> lockshift) & f.lockbits;
  return _mm_or_ps(_mm_or_ps(f.locked[k], _mm_and_ps(locks.turned[k], turned)), _mm_andnot_ps(first3, held));
}

static_assert(offsetof(vk_tparticle, posy) == offsetof(vk_tparticle, posx) + 4 &&
                  offsetof(vk_tparticle, posz) == offsetof(vk_tparticle, posx) + 8 &&
                  offsetof(vk_tparticle, angx) == offsetof(vk_tparticle, posx) + 12 &&
                  offsetof(vk_tparticle, vecty) == offsetof(vk_tparticle, vectx) + 4 &&
                  offsetof(vk_tparticle, vectz) == offsetof(vk_tparticle, vectx) + 8 &&
                  offsetof(vk_tparticle, rotx) == offsetof(vk_tparticle, vectx) + 12,
              "the place and the angles, the vector and the rotations follow one another");

// One particle's step over the frame: 1 when its life is over.
inline bool stepparticle(vk_tparticle *p, const stepframe &f) {
  const int flag = p->flag;
  const float dt = f.dt;
  // The vector, and the rotation's x beside it (or 0: that lane's sum is not kept).
  __m128 vector;
  if (flag & vk_particle_flagrandomvector) {
    const float vx = p->vectx + static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
    p->vectx = vx;
    const float vy = p->vecty + static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
    p->vecty = vy;
    const float vz = p->vectz + static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
    p->vectz = vz;
    vector = _mm_setr_ps(vx, vy, vz, 0.0f);
  } else {
    vector = _mm_loadu_ps(&p->vectx);
  }
  // x, y and z each moved by dt times its vector side by side (the fourth lane, the x angle, is
  // stored over by the angles below).
  const __m128 moved = _mm_add_ps(_mm_loadu_ps(&p->posx), _mm_mul_ps(f.dtlanes, vector));
  const __m128 angles = turnedangles(p, flag, f);
  _mm_storeu_ps(&p->posx, moved);
  if (flag & vk_particle_flaggravity) {
    // vk_math_getgravity: start + (gravity c - speed) c at the count before the frame's.
    const float c = static_cast<float>(p->gravitycount);
    p->gravitycount = static_cast<int32_t>(static_cast<uint32_t>(p->gravitycount) + static_cast<uint32_t>(f.timer));
    p->posy = (p->starty + (p->gravity * c - p->speedgravity) * c) + static_cast<float>(p->count) * p->vecty;
  }
  _mm_storeu_ps(&p->angx, angles);
  // Alpha, red, green and blue side by side, each grown by its delta and held to 0-255 (a value
  // that is not a number stays one, as the comparisons of clamp leave it).
  {
    __m128 colour = _mm_loadu_ps(&p->alpha);
    colour = _mm_add_ps(colour, _mm_mul_ps(f.dtlanes, _mm_loadu_ps(&p->deltaalpha)));
    colour = _mm_min_ps(f.most, _mm_max_ps(f.zero, colour));
    _mm_storeu_ps(&p->alpha, colour);
  }
  // Fades that are over (1 with a step of +0, word for word) stay so: the words are left as they are.
  const __m128i fades = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&p->colorfade));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(fades, f.fadesover)) != 0xffff) {
    if (p->colorfade < 1.0f) {
      p->colorfade += dt * p->colorfadestep;
    } else {
      p->colorfade = 1.0f;
      p->colorfadestep = 0;
    }
    if (p->alphafade < 1.0f) {
      p->alphafade += dt * p->alphafadestep;
    } else {
      p->alphafade = 1.0f;
      p->alphafadestep = 0;
    }
  }
  // Held to 0-255 as the colour is (the order of the operands keeps a value that is not a number).
  const __m128 scale = _mm_add_ss(_mm_load_ss(&p->scale), _mm_mul_ss(f.dtlanes, _mm_load_ss(&p->deltascale)));
  p->scale = _mm_cvtss_f32(_mm_min_ss(f.most, _mm_max_ss(f.zero, scale)));
  if ((flag & vk_particle_flagcollision) && p->posy > p->ground) {
    p->posy = p->ground;
    p->gravitycount = 0;
    p->starty = p->ground;
    p->speedgravity = std::fabs(p->speedgravity) / 1.2f;
    p->vectx /= 1.2f;
    p->vectz /= 1.2f;
  }
  p->count = static_cast<int32_t>(static_cast<uint32_t>(p->count) + static_cast<uint32_t>(f.timer));  // wraps
  return p->lifecount != 0 && p->count > p->lifecount;
}

VK_SQUARESBODY void manage(vk_tbase *base) {
  stepframe f;
  f.timer = vk_sys_gettimer();
  f.dt = static_cast<float>(f.timer);
  f.dtlanes = _mm_set1_ps(f.dt);
  int camx = 0, camy = 0, camz = 0;
  if (base) g_hooks.getcameraang(base, &camx, &camy, &camz);
  const __m128 camera = _mm_setr_ps(static_cast<float>(camx), static_cast<float>(camy), static_cast<float>(camz), 0.0f);
  for (int k = 0; k < 8; k++) f.locked[k] = _mm_and_ps(locks.lane[k], camera);
  f.lockbits = base ? 7 : 0;
  f.fadesover = _mm_castps_si128(_mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f));
  f.first3 = locks.lane[7];
  f.most = _mm_set1_ps(255.0f);
  f.zero = _mm_setzero_ps();
  f.low13 = _mm_set1_epi32(0x1fff);
  const bool zlimited = base == nullptr && (g.param.zmin > 1 || g.param.zmax > 1);
  const float zmin = g.param.zmin, zmax = g.param.zmax;
  vk_tlist *node = g.list->cells;
  while (node) {
    vk_txarraycell *c = static_cast<vk_txarraycell *>(node->pointer.get());
    node = node->next;
    prefetchcell(node);
    vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(c));
    if (zlimited && (p->posz < zmin || p->posz > zmax)) continue;
    if (stepparticle(p, f)) vk_xarray_deletecurrentcell(g.list, p, VK_HERE);
  }
}

void manageplain(vk_tbase *base) { manage(base); }
VK_SQUARESWIDE void managewide(vk_tbase *base) { manage(base); }

}  // namespace

void vk_particle_manage(vk_tbase *base) {
  if (g.list == nullptr) return;
  if (vk_eng3d_widesquares())
    managewide(base);
  else
    manageplain(base);
}

namespace {
void displayplain(vk_tbase *base);
void displaywide(vk_tbase *base);
}  // namespace

int vk_particle_getdrawtype(int render) {
  return render >= 0 && render <= vk_particle_lastrender ? drawtypes[render] : -1;
}

void vk_particle_display(vk_tbase *base) {
  if (g.list == nullptr) return;
  if (base == nullptr) {
    for (vk_tlist *n = g.list->cells; n; n = n->next) {
      vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())));
      if (outsidezlimit(base, p) || p->bitmap == nullptr) continue;
      const int type = vk_particle_getdrawtype(p->render);
      if (type < 0) continue;
      const float s = p->size * p->scale;
      vk_tbitmap *b = p->bitmap;
      if (!vk_bitmap_isbitmap(b)) continue;
      vk_screen_drawbitmaprotozoom(vk_particle_toint(p->posx - s / 2), vk_particle_toint(p->posy - s / 2),
                                   vk_particle_toint(s), vk_particle_toint(s), 0, 0, b->sizex, b->sizey,
                                   vk_particle_toint(p->angz), b, type, vk_particle_toint(p->alpha * p->alphafade),
                                   vk_particle_toint(static_cast<float>(p->globalred) * p->red * p->colorfade) >> 8,
                                   vk_particle_toint(static_cast<float>(p->globalgreen) * p->green * p->colorfade) >> 8,
                                   vk_particle_toint(static_cast<float>(p->globalblue) * p->blue * p->colorfade) >> 8);
    }
    return;
  }
  if (g.list->cells == nullptr) return;
  if (!vk_eng3d_isdisplaying()) {
    vk_consolsink_print("vk_particle_display() error: outside vk_eng3d_begin3d().", 0x8000);
    return;
  }
  if (vk_eng3d_widesquares())
    displaywide(base);
  else
    displayplain(base);
}

namespace {

// The particles seen from the base's camera: squares through the engine's batches, models through
// their hook.
VK_SQUARESBODY void display(vk_tbase *base) {
  float cx, cy, cz;
  g_hooks.getcamerapos(base, &cx, &cy, &cz);
  vk_tworld3d *world = g_hooks.getworld3d(base);
  vk_render_camera(cx, cy, cz, g_hooks.getmatrix(world));
  // The matrix of the last angles made: particles launched together keep the same angles.
  int made[3] = {0, 0, 0};
  bool havematrix = false;
  // Its nine terms, each in four lanes: kept here, they are not read again for every square. The
  // corners lie in the square's plane: the third column's terms times their zero offset are the
  // same for every square of the matrix.
  lanes m[9] = {}, zeroterm[3] = {};
  // The bits of the last angles read (three lanes of four, the fourth left out of the test): equal
  // bits are equal whole angles, not converted again. The bytes' equality mask of the three lanes
  // is tested against same: a value it never takes until the first square's angles are read.
  __m128i seen = _mm_setzero_si128();
  int same = 0x1000;
  // The corners' offsets along the square's sides: -h, h, h, -h and -h, -h, h, h, the sign bits
  // set on the lanes that are negated.
  const __m128 negatex = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, 0, INT32_MIN));
  const __m128 negatey = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, INT32_MIN, 0, 0));
  // The corners' offsets from the centre turned by the matrix, for the last half side: particles
  // launched together keep one size and scale, and the same bits give the same offsets. Made again
  // when the half side's bits change; a new matrix sets other bits than its first square's.
  lanes turned[3] = {};
  uint32_t turnedhalf = 0;
  // A square's half side, as bits.
  auto halfof = [](const vk_tparticle *p) {
    const float half = p->size * p->scale / 2;
    uint32_t bits;
    memcpy(&bits, &half, sizeof bits);
    return bits;
  };
  // Squares go to the engine in batches, each with its shader row; a model is drawn in its turn.
  enum { batchsize = 128 };
  static vk_teng3dquad batch[batchsize];
  vk_teng3dquad *q = batch;
  for (vk_tlist *n = g.list->cells; n; n = n->next) {
    prefetchcell(n->next);
    vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())));
    if (p->model) {
      vk_eng3d_quad3dbatch(batch, static_cast<int>(q - batch));
      q = batch;
      if (g_hooks.getcustomskin(p->model) == nullptr && g_hooks.issectorrendered(world, p->sector))
        g_hooks.modeldisplay(p->model, base, p->posx, p->posy, p->posz, vk_particle_toint(p->angx),
                             vk_particle_toint(p->angy), vk_particle_toint(p->angz));
      continue;
    }
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&p->angx));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi32(bits, seen)) & 0xfff) != same) {
      seen = bits;
      same = 0xfff;
      const int ang[3] = {vk_particle_toint(p->angx), vk_particle_toint(p->angy), vk_particle_toint(p->angz)};
      if (!havematrix || ang[0] != made[0] || ang[1] != made[1] || ang[2] != made[2]) {
        vk_math_angletomatrixzxy(g.matrix, ang[0], ang[1], ang[2]);
        made[0] = ang[0], made[1] = ang[1], made[2] = ang[2];
        havematrix = true;
        for (int i = 0; i < 9; i++) m[i] = splat(g.matrix->m[i]);
        for (int i = 0; i < 3; i++) zeroterm[i] = m[3 * i + 2] * splat(0.0f);
        // The offsets are turned again for this square, whatever its half side.
        turnedhalf = ~halfof(p);
      }
    }
    q->nummaterial3d = p->material;
    q->shaderalpha = vk_particle_toint(p->alpha * p->alphafade);
    // The global red, green and blue copied with the word after them, which the render type then
    // takes the place of.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&q->shaderred), _mm_loadu_si128(reinterpret_cast<const __m128i *>(&p->globalred)));
    q->render = p->render;
    // The corners turned by the particle's matrix (as vk_math_matrixtransform3d turns them), side by
    // side.
    const uint32_t halfbits = halfof(p);
    if (halfbits != turnedhalf) {
      float half;
      memcpy(&half, &halfbits, sizeof half);
      const __m128 h = _mm_set1_ps(half);
      const lanes ox = (lanes)_mm_xor_ps(h, negatex), oy = (lanes)_mm_xor_ps(h, negatey);
      turned[0] = m[0] * ox + m[1] * oy + zeroterm[0];
      turned[1] = m[3] * ox + m[4] * oy + zeroterm[1];
      turned[2] = m[6] * ox + m[7] * oy + zeroterm[2];
      turnedhalf = halfbits;
    }
    const lanes x = (lanes)_mm_load1_ps(&p->posx) + turned[0];
    const lanes y = (lanes)_mm_load1_ps(&p->posy) + turned[1];
    const lanes z = (lanes)_mm_load1_ps(&p->posz) + turned[2];
    memcpy(q->x, &x, sizeof q->x);
    memcpy(q->y, &y, sizeof q->y);
    memcpy(q->z, &z, sizeof q->z);
    // u, v and u + sizemap, v + sizemap side by side, then u, u2, u2, u and v, v, v2, v2.
    const __m128 map = _mm_loadu_ps(&p->coordx);
    const __m128 uv = _mm_unpacklo_ps(map, _mm_add_ps(map, _mm_shuffle_ps(map, map, _MM_SHUFFLE(2, 2, 2, 2))));
    _mm_storeu_ps(q->u, _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(0, 1, 1, 0)));
    _mm_storeu_ps(q->v, _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 3, 2, 2)));
    // 255, then red, green and blue times the colour fade.
    const __m128 colour = _mm_mul_ps(_mm_loadu_ps(&p->alpha), _mm_set1_ps(p->colorfade));
    _mm_storeu_ps(&q->alpha, _mm_move_ss(colour, _mm_set_ss(255.0f)));
    if (++q == batch + batchsize) {
      vk_eng3d_quad3dbatch(batch, batchsize);
      q = batch;
    }
  }
  vk_eng3d_quad3dbatch(batch, static_cast<int>(q - batch));
}

void displayplain(vk_tbase *base) { display(base); }
VK_SQUARESWIDE void displaywide(vk_tbase *base) { display(base); }

}  // namespace

// ---- the list and the particles -------------------------------------------------------------

int vk_particle_islive(const void *particle) { return livecell(particle); }

void vk_particle_delete(vk_tparticle *particle) {
  if (livecell(particle)) vk_xarray_deletecurrentcell(g.list, particle, VK_HERE);
}
void vk_particle_deleteall() {
  if (g.list) vk_xarray_deleteall(g.list, VK_HERE);
}
vk_txarray *vk_particle_getxarray(void *) { return g.list; }
int vk_particle_getnbparticle() { return g.list ? vk_xarray_getnbcell(g.list) : 0; }

int vk_particle_getflag(vk_tparticle *p) { return p ? p->flag : 0; }
vk_tmodel *vk_particle_getmodel(vk_tparticle *p) { return p ? p->model.get() : nullptr; }
int vk_particle_getmaterial(vk_tparticle *p) { return p ? p->material : 0; }
int vk_particle_getrender(vk_tparticle *p) { return p ? p->render : 0; }
int vk_particle_getlifecount(vk_tparticle *p) { return p ? p->lifecount : 0; }
int vk_particle_getcount(vk_tparticle *p) { return p ? p->count : 0; }
void *vk_particle_getuserpointer(vk_tparticle *p) { return p ? p->userpointer.get() : nullptr; }
float vk_particle_getground(vk_tparticle *p) { return p ? p->ground : 0.0f; }
float vk_particle_getmaxspeed(vk_tparticle *p) { return p ? p->maxspeed : 0.0f; }
float vk_particle_getstarty(vk_tparticle *p) { return p ? p->starty : 0.0f; }

namespace {
void out3(bool ok, float a, float b, float c, float *x, float *y, float *z) {
  if (x) *x = ok ? a : 0;
  if (y) *y = ok ? b : 0;
  if (z) *z = ok ? c : 0;
}
}  // namespace

void vk_particle_getcoordmap(vk_tparticle *p, float *coordx, float *coordy, float *sizemap) {
  out3(p, p ? p->coordx : 0, p ? p->coordy : 0, p ? p->sizemap : 0, coordx, coordy, sizemap);
}
void vk_particle_getpos(vk_tparticle *p, float *x, float *y, float *z) {
  out3(p, p ? p->posx : 0, p ? p->posy : 0, p ? p->posz : 0, x, y, z);
}
void vk_particle_getang(vk_tparticle *p, float *x, float *y, float *z) {
  out3(p, p ? p->angx : 0, p ? p->angy : 0, p ? p->angz : 0, x, y, z);
}
void vk_particle_getvector(vk_tparticle *p, float *x, float *y, float *z) {
  out3(p, p ? p->vectx : 0, p ? p->vecty : 0, p ? p->vectz : 0, x, y, z);
}
void vk_particle_getscale(vk_tparticle *p, float *scale, float *scalerandom, float *deltascale) {
  out3(p, p ? p->scale : 0, p ? p->scalerandom : 0, p ? p->deltascale : 0, scale, scalerandom, deltascale);
}
void vk_particle_getrotation(vk_tparticle *p, float *rotx, float *roty, float *rotz, float *rotxrandom,
                             float *rotyrandom, float *rotzrandom) {
  out3(p, p ? p->rotx : 0, p ? p->roty : 0, p ? p->rotz : 0, rotx, roty, rotz);
  out3(p, p ? p->rotxrandom : 0, p ? p->rotyrandom : 0, p ? p->rotzrandom : 0, rotxrandom, rotyrandom, rotzrandom);
}
void vk_particle_getgravity(vk_tparticle *p, float *speedgravity, float *gravity, int *gravitycount) {
  if (speedgravity) *speedgravity = p ? p->speedgravity : 0;
  if (gravity) *gravity = p ? p->gravity : 0;
  if (gravitycount) *gravitycount = p ? p->gravitycount : 0;
}
void vk_particle_getglobalcolor(vk_tparticle *p, int *red, int *green, int *blue) {
  if (red) *red = p ? p->globalred : 0;
  if (green) *green = p ? p->globalgreen : 0;
  if (blue) *blue = p ? p->globalblue : 0;
}
void vk_particle_getcolor(vk_tparticle *p, float *alpha, float *red, float *green, float *blue, float *deltaalpha,
                          float *deltared, float *deltagreen, float *deltablue) {
  if (alpha) *alpha = p ? p->alpha * p->alphafade : 0;
  out3(p, p ? p->red * p->colorfade : 0, p ? p->green * p->colorfade : 0, p ? p->blue * p->colorfade : 0, red, green,
       blue);
  if (deltaalpha) *deltaalpha = p ? p->deltaalpha : 0;
  out3(p, p ? p->deltared : 0, p ? p->deltagreen : 0, p ? p->deltablue : 0, deltared, deltagreen, deltablue);
}
void vk_particle_changepos(vk_tparticle *p, float x, float y, float z) {
  if (p == nullptr) return;
  p->posx = x;
  p->posy = y;
  p->posz = z;
}
void vk_particle_changeang(vk_tparticle *p, float x, float y, float z) {
  if (p == nullptr) return;
  p->angx = x;
  p->angy = y;
  p->angz = z;
}
void vk_particle_changescale(vk_tparticle *p, float scale) {
  if (p) p->scale = scale;
}
void vk_particle_setuserpointer(vk_tparticle *p, void *userpointer) {
  if (p) p->userpointer = userpointer;
}
