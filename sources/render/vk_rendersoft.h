// The software 3D back end: the scene engine's eight render hooks drawn into the 16-bit draw
// buffer with a depth buffer, the triangle setup and edge walkers, the depth-visible runs and the
// span kernels, on the floating-point path (perspective-correct, dithered) and on the fixed-point
// path (16.16 integers, linear). The textured span kernels and the texture records' upload live in
// units of their own and meet this one through the records and tables declared here.
#pragma once

#include "core/vk_types.h"
#include "render/vk_renderhook.h"

struct vk_txarray;
struct vk_tbitmap;

// ---------------------------------------------------------------------------------------------
// Records

// One value of the scanline table: a float on the floating-point path, a 16.16 integer on the
// fixed-point path.
union vk_trenderscanvalue {
  float f;
  int32_t i;
};
static_assert(sizeof(vk_trenderscanvalue) == 4, "a scanline value is one word");

// The eight quantities of a scanline row, each with its side A and side B.
enum {
  vk_render_scanx = 0,
  vk_render_scandepth,
  vk_render_scana,
  vk_render_scanr,
  vk_render_scang,
  vk_render_scanb,
  vk_render_scanu,
  vk_render_scanv,
  vk_render_scannbvalue,
};
enum { vk_render_sidea = 0, vk_render_sideb = 1 };

// One row of the scanline table (indexed by the absolute screen row): pairs x, depth, a, r, g, b,
// u, v, side A then side B.
//   floating-point path: x in pixels, w, and a', r', g', b', u', v' (premultiplied by 65536 w);
//   fixed-point path: x << 16, the depth << 16, and the attributes << 16 (divided by w).
struct vk_trenderscanline {
  vk_trenderscanvalue value[vk_render_scannbvalue][2];
};
static_assert(sizeof(vk_trenderscanline) == 64, "a scanline row is 16 words");

// One run of depth-visible pixels of a span, both ends inclusive.
struct vk_trenderrun {
  int32_t first;
  int32_t last;
};
static_assert(sizeof(vk_trenderrun) == 8, "a run is two words");

// One mip level of a software texture: seven words.
struct vk_trendertexturelevel {
  int32_t size;    // edge in texels, a power of two 1..1024
  int32_t ushift;  // 24 - log2(size)
  int32_t umask;   // size - 1
  int32_t vshift;  // 24 - 2 log2(size)
  int32_t vmask;   // (size - 1) * size
  vk_ref<int32_t> offsets;      // texel offset table: 4 rows of 4
  vk_ref<vk_tbitmap> bitmap;    // picture: size x size texels; ptrpalette for the paletted formats
};
static_assert(sizeof(vk_trendertexturelevel) == 28, "a texture level is seven words");

// The software texture record of an uploaded material (held in its handle3d).
struct vk_trendertexture {
  int32_t format;                              // texel format of every level (0, 1, 4, 5, 6)
  vk_ref<vk_txarray> levels;                   // owns the level records (cells of seven words)
  int32_t nblevel;                             // at least 1
  vk_ref<vk_trendertexturelevel> firstlevel;   // contiguous, the largest first
};
static_assert(sizeof(vk_trendertexture) == 16, "a texture record is four words");

// Texel formats 0 to 6 (vk_material3d_texturetype*; the renderer draws 0, 1, 4, 5 and 6).
enum { vk_render_softnbformat = 7 };

// ---------------------------------------------------------------------------------------------
// Module state

// The two paths, chosen per triangle by the engine's fixed-point flag.
enum { vk_render_softpathfloat = 0, vk_render_softpathfixed = 1, vk_render_softnbpath = 2 };

// A fan vertex as the vertex hook receives it.
enum {
  vk_render_vertexx = 0,
  vk_render_vertexy,
  vk_render_vertexw,
  vk_render_vertexa,
  vk_render_vertexr,
  vk_render_vertexg,
  vk_render_vertexb,
  vk_render_vertexu,
  vk_render_vertexv,
  vk_render_vertexnbvalue,
};

struct vk_trendersoft {
  vk_ref<vk_tmaterial3d> material;  // of the last shader call
  int32_t render;                   // current render mode, after folding
  int32_t nbvertex;                 // fan vertex counter
  float first[vk_render_vertexnbvalue];
  float previous[vk_render_vertexnbvalue];
  int32_t ymin, ymax;  // row range of the current triangle (ymax excluded)
  int32_t level;       // current texture level
  int32_t flagsnapshot;  // engine flags at the last software upload
  vk_ref<vk_trenderscanline> scanline;
  int32_t nbscanline;
  vk_ref<vk_trenderrun> run;
  int32_t nbrun;
  vk_ref<uint32_t> zbuffer;
  int32_t memoryestimate;  // bytes of texture memory
  // The screen the buffers were made for.
  int32_t screenx, screeny;
  // Per triangle: the draw buffer, its row length in pixels, and the window runs may cover (the
  // clipping window inside the buffers).
  vk_ref<uint16_t> buffer;
  int32_t pitch;
  int32_t wxmin, wymin, wxmax, wymax;
};
static_assert(sizeof(vk_trendersoft) == 156, "the software renderer's state is 39 words");

extern vk_trendersoft vk_render_soft;

// Ordered colour dither of the floating-point path, [y & 3][column]: red and blue, and green.
extern const int32_t vk_render_colordither[2][4][4];

// ---------------------------------------------------------------------------------------------
// Span kernels and dispatch

// A span kernel fills the current triangle (rows ymin .. ymax - 1 of the scanline table) from the
// module state; it reads the run list through a run splitter for every span.
typedef void (*vk_trenderspan)();

// The untextured kernels (render modes 2 to 11), by path and mode; other entries are null.
extern const vk_trenderspan vk_render_softspankernels[vk_render_softnbpath][vk_render_nbtype];

// The textured kernels, by path, render mode - vk_render_map (modes 12 to 25) and texel format
// (defined with them). The dispatch itself draws modes 17, 18, 24 and 25 of format 4 with the
// kernels of modes 12, 13, 19 and 20.
enum { vk_render_softnbtextured = vk_render_nbtype - vk_render_map };
extern const vk_trenderspan vk_render_softtexturedkernels[vk_render_softnbpath][vk_render_softnbtextured]
                                                         [vk_render_softnbformat];

// The kernel the vertex hook runs for a triangle in the given path, mode and texel format (the
// format is read only for modes 12 to 25); null: nothing is drawn.
vk_trenderspan vk_render_softgetkernel(int path, int render, int format);

// Run splitters: (xs, start depth, xe, depth at xe + 1, y) -> number of runs in the run list.
// Only pixels inside the window of the module state can pass.
int vk_render_softspanzwrite(int xs, float ws, int xe, float we, int y);
int vk_render_softspanztest(int xs, float ws, int xe, float we, int y);
int vk_render_softspanzwritelinear(int xs, int ds, int xe, int de, int y);
void vk_render_softclearzbuffer();

// ---------------------------------------------------------------------------------------------
// Hooks and operations

void vk_render_softrender3dstart();
void vk_render_softrender3dstop();
// The hooks (slots of vk_teng3drenderhooks). The shader's mode, the begin's count are not read.
void vk_render_softrender3dshader(vk_tmaterial3d *material, int render, int mode);
void vk_render_softrender3dbegin(int nbvertex);
void vk_render_softrender3dvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v);
void vk_render_softrender3dend();
// The squares entry: a run of squares of one material and render type, each drawn as the shader,
// begin, four vertex and end calls would draw it, with the state those calls leave.
void vk_render_softrender3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare);
void vk_render_softscreenflush3d();
void vk_render_softrender3dclearscreen();

// The buffers' install and uninstall (the bodies of vk_render_install and vk_render_uninstall).
// The install returns 0 when an allocation failed (reported; the hooks then draw nothing).
int vk_render_softinstall();
void vk_render_softuninstall();
int vk_render_softallocbuffers();
void vk_render_softfreebuffers();
// Re-makes the buffers when the screen mode changed since they were made and takes the draw
// buffer and the window for the next triangle; 0 when there is nothing to draw into.
int vk_render_softprepare();

void vk_render_softline3d(float x1, float y1, float w1, float x2, float y2, float w2, int r, int g, int b);
void vk_render_softscreencapture(uint16_t *buffer, int sizex, int sizey);
int vk_render_softgetmemoryestimate();

// The untextured mode a textured one draws as (the no-texture flag, a material without a texture
// record); other modes unchanged.
int vk_render_softfold(int render);
// A wire-mode edge from vertex p to vertex q in the colour of vertex c (nothing outside wire mode).
void vk_render_softwireedge(const float *p, const float *q, const float *c);

// Edge walkers: ends (x, row, depth, a, r, g, b, u, v) in scanline form, side 0 (A) or 1 (B).
void vk_render_softedgefloat(const float *start, int y0, const float *end, int y1, int side);
void vk_render_softedgefixed(const int32_t *start, int y0, const int32_t *end, int y1, int side);

// ---------------------------------------------------------------------------------------------
// Helpers shared by the kernels

inline uint16_t vk_render_softpack(int r, int g, int b) {
  return static_cast<uint16_t>(((r & 0xf8) << 8) | ((g & 0xfc) << 3) | ((b & 0xff) >> 3));
}

inline int vk_render_softclamp(int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

// Float to int toward zero, saturating (not-a-number gives 0).
inline int32_t vk_render_softint(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// The side swap and the span ends of a row shared by every kernel: start side s (0 or 1, the side
// with the smaller x; side A on a tie), the first pixel xs and xmax (the span covers xs .. xmax - 1).
// Returns 0 when the row is empty.
// Ends of float rows are held within +-(2^30 - 1): every length and offset along a span then fits an
// int (a face its caller did not clip can reach any x; no window comes near the limit).
inline int vk_render_softspanend(float x) {
  const int limit = (1 << 30) - 1;
  int v = vk_render_softint(x);
  return v < -limit ? -limit : (v > limit ? limit : v);
}

inline int vk_render_softspanfloat(const vk_trenderscanline &row, int *s, int *xs, int *xmax) {
  int xa = vk_render_softspanend(row.value[vk_render_scanx][0].f);
  int xb = vk_render_softspanend(row.value[vk_render_scanx][1].f);
  *s = xa > xb ? 1 : 0;
  *xs = xa > xb ? xb : xa;
  *xmax = xa > xb ? xa : xb;
  return *xs < *xmax;
}

inline int vk_render_softspanfixed(const vk_trenderscanline &row, int *s, int *xs, int *xmax) {
  int xa = row.value[vk_render_scanx][0].i >> 16;
  int xb = row.value[vk_render_scanx][1].i >> 16;
  *s = xa > xb ? 1 : 0;
  *xs = xa > xb ? xb : xa;
  *xmax = xa > xb ? xa : xb;
  return *xs < *xmax;
}
