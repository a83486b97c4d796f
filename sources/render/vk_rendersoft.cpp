// The software back end's state, its buffers and their lifecycle, every render hook but the
// vertex hook, the z-buffered 3D line, the screen capture and the span kernel dispatch.
#include "render/vk_rendersoft.h"

#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "script/vk_pimscript.h"

// Static storage starts out zeroed, so every count and size is 0 until vk_render_softinstall()
// runs.
vk_trendersoft vk_render_soft;

namespace {

// Returns the masked flag bit, not 0 or 1, so use it only as a truth value.
int hardware() { return vk_eng3d_state.flag & vk_eng3d_flaghardwarerender; }

// A flag counts when it is set now or was set at the last upload. Clearing wireframe in the engine
// state therefore has no effect here while the snapshot still carries it.
int flags() { return vk_render_soft.flagsnapshot | vk_eng3d_state.flag; }

// The count is cleared along with the pointer because vk_render_softprepare() limits the drawable
// rows by it.
void freescanline() {
  vk_mem_dealloc(vk_render_soft.scanline.get(), VK_HERE);
  vk_render_soft.scanline = nullptr;
  vk_render_soft.nbscanline = 0;
}

// The scanline table covers every row and every column of the screen, so that it covers any
// clipping window inside it.
int allocscanline() {
  freescanline();
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  // The longer side sets the row count: a 640 x 480 screen gets 640 rows of 64 bytes, 40960 bytes
  // in all.
  int rows = sx > sy ? sx : sy;
  // An empty screen is not an error: the table stays null and the install still succeeds.
  if (rows <= 0) return 1;
  void *table = vk_mem_clearalloc(rows * static_cast<int>(sizeof(vk_trenderscanline)), VK_HERE);
  if (table == nullptr) return 0;
  vk_render_soft.scanline = static_cast<vk_trenderscanline *>(table);
  vk_render_soft.nbscanline = rows;
  return 1;
}

// Frees whatever part was allocated. The null z-buffer this leaves makes vk_render_softprepare()
// return 0 at once, so the message is not repeated for every primitive.
void refused() {
  vk_winbox_printmessage("vk_render_install() error: not enough memory for the software renderer's buffers", 0x8000);
  vk_render_softfreebuffers();
  freescanline();
}

// Textured modes onto the untextured ones, for the no-texture flag and for materials without a
// texture record.
int fold(int render) {
  // Indexed by the distance from vk_render_map. The binary and alpha modes fold like the plain and
  // translucent ones: offsets 0 and 5 both give flat, 1 and 6 both give flattrans. No entry is
  // itself textured, so folding twice changes nothing.
  static const int8_t folded[vk_render_nbtype - vk_render_map] = {
      vk_render_flat,     vk_render_flattrans, vk_render_flatadd,    vk_render_flatsub,  vk_render_flatmul,
      vk_render_flat,     vk_render_flattrans, vk_render_gour,       vk_render_gourtrans, vk_render_gouradd,
      vk_render_goursub,  vk_render_gourmul,   vk_render_gour,       vk_render_gourtrans,
  };
  return render >= vk_render_map && render < vk_render_nbtype ? folded[render - vk_render_map] : render;
}

}  // namespace

int vk_render_softfold(int render) { return fold(render); }

// ---------------------------------------------------------------------------------------------
// Buffers

void vk_render_softfreebuffers() {
  vk_trendersoft &s = vk_render_soft;
  vk_mem_dealloc(s.run.get(), VK_HERE);
  vk_mem_dealloc(s.zbuffer.get(), VK_HERE);
  s.run = nullptr;
  s.zbuffer = nullptr;
  s.nbrun = 0;
  // A null z-buffer marks the back end as having nothing to draw into; the zero sizes go with it.
  s.screenx = s.screeny = 0;
}

int vk_render_softallocbuffers() {
  vk_render_softfreebuffers();
  // Hardware rendering succeeds without buffers, so a return of 1 does not prove that the z-buffer
  // exists.
  if (hardware()) return 1;
  vk_trendersoft &s = vk_render_soft;
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  if (sx <= 0 || sy <= 0) return 1;
  // Computed in 64 bits because the allocator takes an int: 32768 x 16384 pixels need 2147483648
  // bytes, one more than fits, and are refused.
  int64_t zbytes = static_cast<int64_t>(sx) * sy * 4;
  if (zbytes > 0x7fffffff) return 0;
  s.run = static_cast<vk_trenderrun *>(vk_mem_alloc(sx * static_cast<int>(sizeof(vk_trenderrun)), VK_HERE));
  s.zbuffer = static_cast<uint32_t *>(vk_mem_alloc(static_cast<int>(zbytes), VK_HERE));
  if (s.run.get() == nullptr || s.zbuffer.get() == nullptr) {
    vk_render_softfreebuffers();
    return 0;
  }
  // The sizes are recorded only once both allocations have succeeded; later calls compare them
  // with the screen to notice a mode change.
  s.nbrun = sx;
  s.screenx = sx;
  s.screeny = sy;
  // Bytes of 0xff make every depth 0xffffffff, the farthest value, so the first pixel drawn
  // anywhere passes the depth test.
  vk_dsp_fill(s.zbuffer.get(), 0xff, static_cast<int>(zbytes));
  return 1;
}

int vk_render_softinstall() {
  int ok = 1;
  // The scanline table comes first, and if it fails the buffers are not tried. In hardware mode
  // neither is allocated and the install reports success.
  if (!hardware()) ok = allocscanline() && vk_render_softallocbuffers();
  if (!ok) refused();
  vk_render_soft.memoryestimate = vk_screen_getsizex() * vk_screen_getsizey() * 8;
  return ok;
}

void vk_render_softuninstall() {
  vk_render_softfreebuffers();
  vk_render_soft.memoryestimate = vk_screen_getsizex() * vk_screen_getsizey() * 8;
  if (!hardware()) freescanline();
}

int vk_render_softprepare() {
  vk_trendersoft &s = vk_render_soft;
  if (s.zbuffer.get() == nullptr) return 0;
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  // A changed screen mode remakes the table and both buffers, which also resets all depths to the
  // farthest value.
  if (sx != s.screenx || sy != s.screeny) {
    if (!allocscanline() || !vk_render_softallocbuffers()) {
      refused();
      return 0;
    }
    // The allocation can succeed without making buffers, in hardware mode or on an empty screen,
    // so the pointer is tested again.
    if (s.zbuffer.get() == nullptr) return 0;
  }
  s.buffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  s.pitch = sx;
  // Rows are also limited by the scanline table, which is indexed by absolute screen row.
  int rows = sy < s.nbscanline ? sy : s.nbscanline;
  // Clamps the clipping window to the buffers: -10 to 700 on a 640-pixel row becomes 0 to 639. A
  // window wholly outside ends with its minimum above its maximum, and the return below then gives
  // 0.
  s.wxmin = vk_eng3d_state.clippingxmin < 0 ? 0 : vk_eng3d_state.clippingxmin;
  s.wymin = vk_eng3d_state.clippingymin < 0 ? 0 : vk_eng3d_state.clippingymin;
  s.wxmax = vk_eng3d_state.clippingxmax >= sx ? sx - 1 : vk_eng3d_state.clippingxmax;
  s.wymax = vk_eng3d_state.clippingymax >= rows ? rows - 1 : vk_eng3d_state.clippingymax;
  return s.buffer.get() != nullptr && s.wxmin <= s.wxmax && s.wymin <= s.wymax;
}

int vk_render_softgetmemoryestimate() { return vk_render_soft.memoryestimate; }

// ---------------------------------------------------------------------------------------------
// Hooks

void vk_render_softrender3dstart() {
  vk_trendersoft &s = vk_render_soft;
  // The result is ignored because a failed remake leaves a null z-buffer, which the next
  // vk_render_softprepare() call tests itself.
  if (s.zbuffer.get() && (vk_screen_getsizex() != s.screenx || vk_screen_getsizey() != s.screeny)) {
    vk_render_softprepare();
  }
}

void vk_render_softrender3dstop() {}

void vk_render_softrender3dshader(vk_tmaterial3d *material, int render, int mode) {
  (void)mode;
  vk_render_soft.material = material;
  int f = flags();
  // Wireframe outranks the no-texture flag; with both set the mode becomes wire and nothing is
  // folded.
  if (f & vk_eng3d_flagwireframe) {
    render = vk_render_wire;
  } else if (f & vk_eng3d_flagnotexture) {
    render = fold(render);
  }
  vk_render_soft.render = render;
}

void vk_render_softrender3dbegin(int nbvertex) {
  (void)nbvertex;
  vk_render_soft.nbvertex = 0;
}

void vk_render_softwireedge(const float *p, const float *q, const float *colour) {
  if (vk_render_soft.render != vk_render_wire) return;
  // Wire mode has two sources. Forced by the flag, edges are plain 2D lines in 0xffff without a
  // depth test; requested as the render mode, they are depth-tested lines in the given vertex's
  // colour.
  if (flags() & vk_eng3d_flagwireframe) {
    int xmin = vk_eng3d_state.clippingxmin, ymin = vk_eng3d_state.clippingymin;
    if (vk_render_soft.flagsnapshot & vk_eng3d_flagfixedpoint) {
      auto window = [](float v, int origin) {
        // Truncates first, then subtracts the origin in double, so a saturated coordinate cannot
        // overflow an int: 150.7 with origin 100 gives 50.
        return vk_render_softint(static_cast<double>(vk_render_softint(v)) - origin);
      };
      vk_render_xfastline2d(window(p[vk_render_vertexx], xmin), window(p[vk_render_vertexy], ymin),
                            window(q[vk_render_vertexx], xmin), window(q[vk_render_vertexy], ymin), 0xffff);
    } else {
      vk_render_fastline2d(p[vk_render_vertexx] - xmin, p[vk_render_vertexy] - ymin, q[vk_render_vertexx] - xmin,
                           q[vk_render_vertexy] - ymin, 0xffff);
    }
    return;
  }
  // Undoes the premultiplication by 65536 w: with w = 0.5, a red of 200 is stored as 6553600, and
  // dividing by 32768 gives 200 again.
  double s = 1.0 / (65536.0 * colour[vk_render_vertexw]);
  vk_render_softline3d(p[vk_render_vertexx], p[vk_render_vertexy], p[vk_render_vertexw], q[vk_render_vertexx],
                       q[vk_render_vertexy], q[vk_render_vertexw], vk_render_softint(s * colour[vk_render_vertexr]),
                       vk_render_softint(s * colour[vk_render_vertexg]), vk_render_softint(s * colour[vk_render_vertexb]));
}

void vk_render_softrender3dend() {
  vk_trendersoft &s = vk_render_soft;
  // A single vertex has no closing edge. From two on, the last vertex is joined to the first in
  // the first one's colour.
  if (s.nbvertex < 2) return;
  vk_render_softwireedge(s.previous, s.first, s.first);
}

// The 3D lines are written into the screen's own buffer, so the 2D flush shows them too.
void vk_render_softscreenflush3d() { vk_driver_screenflush2d(); }

void vk_render_softrender3dclearscreen() {
  if (!(vk_eng3d_state.flag & vk_eng3d_flagdisplay)) return;
  uint16_t *buffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  if (buffer == nullptr) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  uint16_t colour = vk_render_softpack(e.backgroundred, e.backgroundgreen, e.backgroundblue);
  // The window is clamped here and not taken from vk_render_softprepare(), so clearing works
  // without a z-buffer. Depths are left untouched.
  int xmin = e.clippingxmin < 0 ? 0 : e.clippingxmin;
  int ymin = e.clippingymin < 0 ? 0 : e.clippingymin;
  int xmax = e.clippingxmax >= sx ? sx - 1 : e.clippingxmax;
  int ymax = e.clippingymax >= sy ? sy - 1 : e.clippingymax;
  if (xmin > xmax) return;
  for (int y = ymin; y <= ymax; y++) {
    uint16_t *row = buffer + static_cast<int64_t>(y) * sx;
    // Black and white have two equal bytes per pixel, so a byte fill can write them; other colours
    // go pixel by pixel.
    if (colour == 0 || colour == 0xffff) {
      vk_dsp_fill(row + xmin, colour & 0xff, (xmax - xmin + 1) * 2);
    } else {
      for (int x = xmin; x <= xmax; x++) row[x] = colour;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 3D line and capture

void vk_render_softline3d(float x1, float y1, float w1, float x2, float y2, float w2, int r, int g, int b) {
  if (!vk_render_softprepare()) return;
  vk_trendersoft &s = vk_render_soft;
  uint16_t colour = vk_render_softpack(r, g, b);
  // Depth grows as w shrinks: w = 1 gives 131072 and w = 0.5 gives 262144. The smaller depth wins
  // the test below.
  double d1 = 131072.0 / w1, d2 = 131072.0 / w2;
  float right = static_cast<float>(vk_eng3d_state.clippingxmax), bottom = static_cast<float>(vk_eng3d_state.clippingymax);
  // An end at least one pixel past the right or bottom edge is moved onto the last column or row,
  // its other coordinate unchanged. Left and top have no such step; pixels there are skipped in
  // the loop.
  if (x1 >= right + 1) x1 = right;
  if (x2 >= right + 1) x2 = right;
  if (y1 >= bottom + 1) y1 = bottom;
  if (y2 >= bottom + 1) y2 = bottom;
  // Orders the ends top to bottom so that y2 - y1 is not negative; the depths must swap along with
  // them.
  if (y2 < y1) {
    float t;
    t = x1, x1 = x2, x2 = t;
    t = y1, y1 = y2, y2 = t;
    double dt = d1;
    d1 = d2, d2 = dt;
  }
  double ax = x2 > x1 ? x2 - x1 : x1 - x2, ay = y2 - y1;
  int64_t n = static_cast<int64_t>(vk_render_softint(ax > ay ? ax : ay));
  // Points beyond the window are never drawn; a line longer than the screen's diagonal is not
  // walked past it.
  int64_t count = n + 1;
  if (!(count > 0)) return;
  // Dividing by n + 1 makes the walk stop one step before the second end: from x = 10 to 13 it
  // takes four steps of 0.75, the last at 12.25.
  float dx = static_cast<float>((x2 - x1) / static_cast<double>(count));
  float dy = static_cast<float>((y2 - y1) / static_cast<double>(count));
  float dd = static_cast<float>((d2 - d1) / static_cast<double>(count));
  double x = x1, y = y1, d = d1;
  int64_t limit = static_cast<int64_t>(s.screenx) + s.screeny + 2;
  // Bounds the loop for very distant ends: 4488 steps at most on a 640 x 480 screen.
  if (count > limit * 4) count = limit * 4;
  for (int64_t i = 0; i < count; i++, x += dx, y += dy, d += dd) {
    int col = vk_render_softint(x), row = vk_render_softint(y);
    if (col < s.wxmin || col > s.wxmax || row < s.wymin || row > s.wymax) continue;
    int64_t index = static_cast<int64_t>(row) * s.screenx + col;
    // Converting an out-of-range double to an unsigned integer is undefined, so it is clamped
    // first. The negated comparison also catches not-a-number, which becomes the farthest depth.
    uint32_t depth = !(d < 4294967295.0) ? 0xffffffffu : (d <= 0 ? 0 : static_cast<uint32_t>(d));
    // On equal depth the later line wins.
    if (depth <= s.zbuffer.get()[index]) {
      s.zbuffer.get()[index] = depth;
      s.buffer.get()[index] = colour;
    }
  }
}

void vk_render_softscreencapture(uint16_t *buffer, int sizex, int sizey) {
  void *screen = vk_screen_getbuffer();
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  if (screen == nullptr || buffer == nullptr || sizex <= 0 || sizey <= 0 || sx <= 0 || sy <= 0) return;
  // Capturing the screen onto itself at its own size needs no copy. Any other target must hold
  // sizex * sizey 16-bit pixels: 320 x 200 needs 128000 bytes.
  if (buffer == screen && sizex == sx && sizey == sy) return;
  if (!vk_pimscript::holds(buffer, static_cast<int64_t>(sizex) * sizey * 2)) {
    vk_winbox_printmessage("vk_render_softscreencapture() error: the buffer is smaller than the picture", 0x8000);
    return;
  }
  vk_dsp_bilinearzoom16(screen, sx, sy, buffer, sizex, sizey);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

vk_trenderspan vk_render_softgetkernel(int path, int render, int format) {
  // Modes below vk_render_flat, wire among them, have no span kernel and yield null.
  if (path < 0 || path >= vk_render_softnbpath || render < vk_render_flat || render >= vk_render_nbtype) return nullptr;
  if (render < vk_render_map) return vk_render_softspankernels[path][render];
  // For this format the binary and alpha modes move down by five, 17 to 12 and 25 to 20, and so
  // share the plain modes' kernels.
  if (format == vk_material3d_texturetype16bit &&
      (render == vk_render_mapbinary || render == vk_render_mapalpha || render == vk_render_gourmapbinary ||
       render == vk_render_gourmapalpha))
    render -= vk_render_mapbinary - vk_render_map;
  // The format is checked only here, since untextured modes have already returned without reading
  // it.
  if (format < 0 || format >= vk_render_softnbformat) return nullptr;
  return vk_render_softtexturedkernels[path][render - vk_render_map][format];
}
