// Liquids: the record, the grid, the wave step and the two-channel display.
#include "world/vk_liquid.h"

#include <cmath>
#include <unordered_set>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_eng3d.h"
#include "math/vk_math.h"
#include "render/vk_render.h"

namespace {

// Simulates and draws rectangular water surfaces on a grid of corner cells. A liquid needs its
// subdivision set before it has a grid; until then the wave step and the display do nothing. Each
// frame the manage call finds the sector, decides visibility, and moves the scroll and the waves;
// the display then draws only if that call left the visible bit set. The set of live addresses
// lets the release and the scripts turn away a pointer without reading through it.
std::unordered_set<uint32_t> &liveliquids() {
  static std::unordered_set<uint32_t> live;
  return live;
}

// Corners, not quads: subdivx 2 gives 5 columns, which bound 4 quads.
int columns(const vk_tliquid *l) { return 2 * l->subdivx + 1; }
int rows(const vk_tliquid *l) { return 2 * l->subdivz + 1; }

vk_tliquidcell *cells(vk_tliquid *l) {
  return l->liquidgrid ? static_cast<vk_tliquidcell *>(vk_xarray_getptrcell(l->liquidgrid)) : nullptr;
}

// The wobble angle of a corner (wrapping like the accumulator).
int phase(const vk_tliquid *l, int a, int b) {
  // The sum is unsigned so that it wraps without signed overflow, and the mask keeps it
  // non-negative: 0x7fffffff plus 1 gives 0.
  return static_cast<int>((static_cast<uint32_t>(l->wavephase) + static_cast<uint32_t>(a) + static_cast<uint32_t>(b)) &
                          0x7fffffffu);
}

// acc + speed x dt on 16 bits.
int32_t scroll(int32_t acc, int32_t speed, int dt) {
  // The result stays in 0 to 65535 even for a negative speed: acc 16, speed -1 and dt 32 give
  // 65520.
  return static_cast<int32_t>((static_cast<uint32_t>(acc) + static_cast<uint32_t>(speed) * static_cast<uint32_t>(dt)) &
                              0xffffu);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

vk_tliquid *vk_liquid_new() {
  vk_tliquid *l = static_cast<vk_tliquid *>(vk_mem_clearalloc(sizeof(vk_tliquid), VK_HERE));
  if (l) liveliquids().insert(vk_ptrtoword(l));
  return l;
}

int vk_liquid_islive(const void *liquid) { return liquid && liveliquids().count(vk_ptrtoword(liquid)) != 0; }

void vk_liquid_free(vk_tliquid *l) {
  // Tested before the record is read, so null or an already released liquid is a quiet no-op.
  if (!vk_liquid_islive(l)) return;
  // The count starts at 0 for the first owner. After one addref the first free brings it to 0 and
  // keeps the liquid; the second brings it to -1 and destroys it.
  if (--l->header.ref >= 0) return;
  // Leaves the live set before the parent callback runs, so a free of this same liquid from inside
  // the callback returns at once.
  liveliquids().erase(vk_ptrtoword(l));
  if (l->header.parentclass && l->header.deleteparentclass)
    l->header.deleteparentclass.get()(l->header.parentclass.get());
  if (l->liquidgrid) vk_xarray_free(l->liquidgrid, VK_HERE);
  vk_mem_dealloc(l, VK_HERE);
}

int vk_liquid_addref(vk_tliquid *l) { return l ? ++l->header.ref : 0; }
int vk_liquid_getref(vk_tliquid *l) { return l ? l->header.ref : 0; }
void *vk_liquid_getparentclass(vk_tliquid *l) { return l ? l->header.parentclass.get() : nullptr; }
void vk_liquid_setparentclass(vk_tliquid *l, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (l == nullptr) return;
  l->header.parentclass = parentclass;
  l->header.deleteparentclass = deleteparentclass;
}

int vk_liquid_setsubdiv(vk_tliquid *l, int subdivx, int subdivz) {
  // Refusal happens before anything is changed, so the old grid survives. The largest accepted
  // grid has 513 x 513 corners.
  if (l == nullptr || subdivx < 0 || subdivz < 0 || subdivx > vk_liquid_maxsubdiv || subdivz > vk_liquid_maxsubdiv)
    return 0;
  l->subdivx = subdivx;
  l->subdivz = subdivz;
  // The old cells go away even when the counts are unchanged; pointers from vk_liquid_getcell must
  // not be kept across this call.
  if (l->liquidgrid) vk_xarray_free(l->liquidgrid, VK_HERE);
  l->liquidgrid = vk_xarray_newarray(sizeof(vk_tliquidcell), VK_HERE);
  vk_xarray_setnbcell(l->liquidgrid, columns(l) * rows(l), VK_HERE);
  l->scrolloffsetx = 0;
  l->scrolloffsetz = 0;
  return 1;
}

void vk_liquid_getsubdiv(vk_tliquid *l, int *x, int *z) {
  if (x) *x = l ? l->subdivx : 0;
  if (z) *z = l ? l->subdivz : 0;
}
void vk_liquid_setpos(vk_tliquid *l, float x, float y, float z) {
  if (l == nullptr) return;
  l->posx = x;
  l->posy = y;
  l->posz = z;
}
void vk_liquid_getpos(vk_tliquid *l, float *x, float *y, float *z) {
  if (x) *x = l ? l->posx : 0;
  if (y) *y = l ? l->posy : 0;
  if (z) *z = l ? l->posz : 0;
}
void vk_liquid_setsize(vk_tliquid *l, float x, float z) {
  if (l == nullptr) return;
  l->sizex = x;
  l->sizez = z;
}
void vk_liquid_getsize(vk_tliquid *l, float *x, float *z) {
  if (x) *x = l ? l->sizex : 0;
  if (z) *z = l ? l->sizez : 0;
}
void vk_liquid_setdiffusecolor(vk_tliquid *l, int a, int r, int g, int b) {
  if (l == nullptr) return;
  l->diffusealpha = a;
  l->diffusered = r;
  l->diffusegreen = g;
  l->diffuseblue = b;
}
void vk_liquid_getdiffusecolor(vk_tliquid *l, int *a, int *r, int *g, int *b) {
  if (a) *a = l ? l->diffusealpha : 0;
  if (r) *r = l ? l->diffusered : 0;
  if (g) *g = l ? l->diffusegreen : 0;
  if (b) *b = l ? l->diffuseblue : 0;
}
void vk_liquid_setspecularcolor(vk_tliquid *l, int a, int r, int g, int b) {
  if (l == nullptr) return;
  l->specularalpha = a;
  l->specularred = r;
  l->speculargreen = g;
  l->specularblue = b;
}
void vk_liquid_getspecularcolor(vk_tliquid *l, int *a, int *r, int *g, int *b) {
  if (a) *a = l ? l->specularalpha : 0;
  if (r) *r = l ? l->specularred : 0;
  if (g) *g = l ? l->speculargreen : 0;
  if (b) *b = l ? l->specularblue : 0;
}
void vk_liquid_setdiffusematerial(vk_tliquid *l, int m) {
  if (l) l->diffusematerial = m;
}
int vk_liquid_getdiffusematerial(vk_tliquid *l) { return l ? l->diffusematerial : 0; }
void vk_liquid_setspecularmaterial(vk_tliquid *l, int m) {
  if (l) l->specularmaterial = m;
}
int vk_liquid_getspecularmaterial(vk_tliquid *l) { return l ? l->specularmaterial : 0; }
void vk_liquid_setwavesize(vk_tliquid *l, float size) {
  if (l) l->wavesize = size;
}
float vk_liquid_getwavesize(vk_tliquid *l) { return l ? l->wavesize : 0.0f; }
void vk_liquid_setscroll(vk_tliquid *l, int x, int z) {
  if (l == nullptr) return;
  l->scrollx = x;
  l->scrollz = z;
}
void vk_liquid_getscroll(vk_tliquid *l, int *x, int *z) {
  if (x) *x = l ? l->scrollx : 0;
  if (z) *z = l ? l->scrollz : 0;
}

vk_tliquidcell *vk_liquid_getcell(vk_tliquid *l, int c, int r) {
  vk_tliquidcell *g = l ? cells(l) : nullptr;
  if (g == nullptr || c < 0 || r < 0 || c >= columns(l) || r >= rows(l)) return nullptr;
  // Cells lie row by row: with subdivx 2, column 1 of row 3 is cell 3 x 5 + 1 = 16.
  return g + r * columns(l) + c;
}

void vk_liquid_wavestep(vk_tliquid *l, float t) {
  vk_tliquidcell *g = l ? cells(l) : nullptr;
  if (g == nullptr) return;
  if (t > 0.4f) t = 0.4f;
  const int w = columns(l);
  // The outer ring is skipped because its cells lack a neighbour on some side; reading one would
  // leave the row or the grid. Border heights therefore stay as they are.
  for (int r = 1; r < rows(l) - 1; r++) {
    for (int c = 1; c < w - 1; c++) {
      vk_tliquidcell *x = g + r * w + c;
      // The factor 0.125 takes half the mean of the four neighbours, which pulls the surface back
      // to 0. Four neighbours at 0.4 around a still cell at 0, with t 0.4, give 0.2 x 0.4 = 0.08.
      // The update is in place, so the left and upper neighbours already hold this step's heights.
      float v = ((x[-1].height + x[1].height + x[-w].height + x[w].height) * 0.125f - x->height) * t +
                0.9f * x->velocity;
      // When the low seven bits of the draw are all 0, a kick of at most 0.125 either way is added
      // and spread to the neighbours. The right and lower ones use it later in this step if they
      // are inside the border.
      if ((vk_sys_getrandom() & 0x7f) == 0) {
        v += static_cast<float>(vk_sys_getsegmentrandom(-256, 256)) / 2048.0f;
        x[-1].velocity = v;
        x[1].velocity = v;
        x[-w].velocity = v;
        x[w].velocity = v;
      }
      x->velocity = v;
      x->height = clampf(x->height + v, -1.0f, 1.0f);
    }
  }
}

void vk_liquid_manage(vk_tliquid *l, vk_tbase *base) {
  if (l == nullptr) return;
  // The frame time of the system timer: a forced timer drives the waves too.
  const int dt = vk_sys_gettimer();
  // Cleared first, so each early return below leaves the liquid hidden.
  l->liquidvisible &= ~1;
  // A dt of 20 gives about 0.086; the cap takes effect from a dt of 94.
  float t = static_cast<float>(dt) * 0.03f / 7.0f;
  if (t > 0.4f) t = 0.4f;
  const vk_tparticlehooks &h = vk_particle_gethooks();
  vk_tworld3d *world = base ? h.getworld3d(base) : nullptr;
  if (world == nullptr) return;
  l->liquidsector = h.testsector(world, l->liquidsector, l->posx, l->posy, l->posz);
  if (!h.issectorrendered(world, l->liquidsector)) return;
  // Generous extents: with sizex 10 and subdivx 2, bx is 80 while the farthest corner lies 50 from
  // the position.
  const float bx = static_cast<float>(l->subdivx) * l->sizex * 4, by = l->wavesize * 4,
              bz = static_cast<float>(l->subdivz) * l->sizez * 4;
  const float radius = std::sqrt(bx * bx + by * by + bz * bz);
  if (h.issphereboxvisible(world, l->liquidsector, l->posx, l->posy, l->posz, radius, bx, by, bz) == 0) return;
  l->liquidvisible |= 1;
  // Reached only by a visible liquid: scroll and waves stand still while it is hidden.
  l->scrolloffsetx = scroll(l->scrolloffsetx, l->scrollx, dt);
  l->scrolloffsetz = scroll(l->scrolloffsetz, l->scrollz, dt);
  vk_liquid_wavestep(l, t);
}

void vk_liquid_display(vk_tliquid *l, vk_tbase *base) {
  if (l == nullptr || !(l->liquidvisible & 1) || cells(l) == nullptr || base == nullptr) return;
  if (!vk_eng3d_isdisplaying()) {
    vk_consolsink_print("vk_liquid_display() error: outside vk_eng3d_begin3d().", 0x8000);
    return;
  }
  const vk_tparticlehooks &h = vk_particle_gethooks();
  float cx, cy, cz;
  h.getcamerapos(base, &cx, &cy, &cz);
  vk_render_camera(cx, cy, cz, h.getmatrix(h.getworld3d(base)));
  vk_render_shader(0, l->diffusematerial, l->diffusealpha, l->diffusered, l->diffusegreen, l->diffuseblue, 20);
  vk_render_shader(1, l->specularmaterial, 255, l->specularred, l->speculargreen, l->specularblue, 21);
  struct corner {
    float x, y, z;
    vk_tliquidcell *cell;
  };
  auto corners = [l](int i, int j, corner k[4]) {
    // Quad numbers run from -subdiv to subdiv - 1, so the shift gives columns from 0 and the
    // corner one further is still in the grid; the cell lookup cannot give null here.
    const int c = i + l->subdivx, r = j + l->subdivz;
    const float X = l->posx + 2.0f * static_cast<float>(i) * l->sizex;
    const float Z = l->posz + 2.0f * static_cast<float>(j) * l->sizez;
    const int dc[4] = {0, 1, 1, 0}, dr[4] = {0, 0, 1, 1};
    for (int n = 0; n < 4; n++) {
      k[n].cell = vk_liquid_getcell(l, c + dc[n], r + dr[n]);
      k[n].x = X + (dc[n] ? l->sizex : -l->sizex);
      k[n].z = Z + (dr[n] ? l->sizez : -l->sizez);
      k[n].y = l->posy + l->wavesize * k[n].cell->height;
    }
  };
  corner k[4];
  // Reflection coordinates are filled in for the whole grid before drawing. Neighbouring quads
  // share cells and the last one written wins, so a combined loop would draw a shared corner with
  // differing values.
  for (int j = -l->subdivz; j < l->subdivz; j++) {
    for (int i = -l->subdivx; i < l->subdivx; i++) {
      corners(i, j, k);
      float u[3], v[3], du, dv, skip[4];
      vk_math_facerefmap(cx, cy, cz, k[0].x, k[0].y, k[0].z, k[1].x, k[1].y, k[1].z, k[2].x, k[2].y, k[2].z, &u[0],
                         &v[0], &u[1], &v[1], &u[2], &v[2]);
      // Run for the triangle of corners 0, 1 and 3, only to get corner 3; the other two pairs are
      // dropped.
      vk_math_facerefmap(cx, cy, cz, k[0].x, k[0].y, k[0].z, k[1].x, k[1].y, k[1].z, k[3].x, k[3].y, k[3].z, &skip[0],
                         &skip[1], &skip[2], &skip[3], &du, &dv);
      for (int n = 0; n < 3; n++) {
        k[n].cell->reflectu = u[n];
        k[n].cell->reflectv = v[n];
      }
      k[3].cell->reflectu = du;
      k[3].cell->reflectv = dv;
    }
  }
  const int dt = vk_sys_gettimer();
  // Advances by twice dt once per display, before drawing, so all quads share one phase.
  l->wavephase = phase(l, dt, dt);
  for (int j = -l->subdivz; j < l->subdivz; j++) {
    for (int i = -l->subdivx; i < l->subdivx; i++) {
      corners(i, j, k);
      vk_render_begin(2);
      for (const corner &q : k) {
        // Crests are dark and troughs bright: height 0 gives 128, 0.25 gives 64, and 0.5 or more
        // gives 0.
        const float shade = clampf(128.0f - 256.0f * q.cell->height, 0, 255);
        vk_render_vertex(q.x, q.y, q.z, 255, shade, shade, shade);
        const float ux = (q.x - l->posx) / 4, uz = (q.z - l->posz) / 4;
        // The mask makes negative positions non-negative and keeps the product by 16 within an
        // int.
        const int a = 16 * (vk_particle_toint(ux) & 0x7ffffff), b = 16 * (vk_particle_toint(uz) & 0x7ffffff);
        // One texture unit spans four world units. The wobble scales with the quad size, and the
        // scroll adds the accumulator's high byte, so 0x0180 moves the texture by 1.
        const float du = ux + l->sizex / 4 * vk_math_getfcos(a) * vk_math_getfcos(phase(l, a, b)) +
                         static_cast<float>(l->scrolloffsetx >> 8);
        const float dv = uz + l->sizez / 4 * vk_math_getfcos(b) * vk_math_getfsin(phase(l, a, b)) +
                         static_cast<float>(l->scrolloffsetz >> 8);
        // The diffuse pair goes first, then the reflection pair, matching shaders 0 and 1 above.
        vk_render_mapchannel(du, dv);
        vk_render_mapchannel(q.cell->reflectu, q.cell->reflectv);
      }
      vk_render_end();
    }
  }
}
