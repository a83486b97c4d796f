// The 3D scene engine's services to the platform driver: engine state, material flags and
// prepared-texture descriptions, object flags, scenes and the navigation of render geometry.
#include "eng3d/vk_eng3d.h"

#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_field.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

vk_teng3dstate vk_eng3d_state;

const int vk_eng3d_rendersorttable[vk_render_maxrender] = {
    2, 2, 0, 2, 2, 2, 2,     // null, wire, flat, flattrans .. flatmul
    0, 2, 2, 2, 2,           // gour .. gourmul
    0, 2, 2, 2, 2, 0, 2,     // map .. mapmul, mapbinary, mapalpha
    0, 2, 2, 2, 2, 0, 2,     // gourmap .. gourmapmul, gourmapbinary, gourmapalpha
};

namespace {

int inrange(int index, int count) { return index >= 0 && index < count; }

const char *const weldingkey = "importer_weldingsize";

// The name materials are looked up by: that of the picture their textures are made from; a
// material without a picture has none.
const char *materialname(vk_tmaterial3d *material) {
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  return bitmap ? vk_bitmap_getname(bitmap) : nullptr;
}

vk_teng3dstate &engine() { return vk_eng3d_state; }

// The hook table bound at install; setrenderhooks may replace the live one.
vk_teng3drenderhooks g_boundhooks;

// Profile elements counted by the pipeline.
enum { profilefacefan = 4, profiletriangle = 5, profilerender = 7, profileflush = 9, profileprofile = 10, profilevram = 21 };

void hardwarehooks(vk_teng3drenderhooks *hooks) {
  hooks->render3dstart = vk_driver_render3dstart;
  hooks->render3dstop = vk_driver_render3dstop;
  hooks->render3dshader = vk_driver_render3dshader;
  hooks->render3dbegin = vk_driver_render3dbegin;
  hooks->render3dvertex = vk_driver_render3dvertex;
  hooks->render3dend = vk_driver_render3dend;
  hooks->screenflush3d = vk_driver_screenflush3d;
  hooks->render3dclearscreen = vk_driver_render3dclearscreen;
}

// The projection factor of the window height and the half angle.
void setgenericfov(int halfangle) {
  vk_teng3dstate &e = engine();
  float height = e.clippingymaxf - e.clippingyminf;
  e.genericfov = height > 0.0f ? 2.0f * vk_math_getftan(halfangle) / height : 0.0f;
  e.genericfovfix = static_cast<int>(e.genericfov * 4096.0f);
}

// The window over the whole screen, centre at half the screen, far limit 32767.
void setscreenwindow() {
  vk_teng3dstate &e = engine();
  int width = vk_screen_getsizex(), height = vk_screen_getsizey();
  e.clippingxmin = 0;
  e.clippingxminf = 0.0f;
  e.clippingxmax = width - 1;
  e.clippingxmaxf = static_cast<float>(width);
  e.clippingymin = 0;
  e.clippingyminf = 0.0f;
  e.clippingymax = height - 1;
  e.clippingymaxf = static_cast<float>(height);
  e.clippingzmax = 0x7fff;
  e.clippingzmaxf = 32767.0f;
  e.screensizex = width;
  e.screenpitch = 2 * width;
  e.centerx = width >> 1;
  e.centery = height >> 1;
  e.centerxf = static_cast<float>(e.centerx);
  e.centeryf = static_cast<float>(e.centery);
  e.screenbuffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  e.fov = 2048;
  setgenericfov(1024);
}

int clampint(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

void resetbuckets() {
  vk_teng3dstate &e = engine();
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket) {
    bucket[0] = nullptr;
    if (e.depthbucketmax >= e.depthbucketmin)
      for (int b = e.depthbucketmin; b <= e.depthbucketmax; b++) bucket[b] = nullptr;
  }
  e.depthbucketmin = 0x3fffffff;
  e.depthbucketmax = static_cast<int>(0xc0000000u);
}

void freepools() {
  vk_teng3dstate &e = engine();
  vk_memarray_free(e.pointglobal);
  vk_memarray_free(e.faceglobal);
  e.pointglobal = nullptr;
  e.faceglobal = nullptr;
  e.pointoverflow = e.faceoverflow = 0;
}

// Whether faces of a render type wait in the depth buckets (types beyond the table do).
bool issorted(int render) {
  return render >= vk_render_maxrender || (vk_eng3d_rendersorttable[render] & vk_eng3d_rendersorted) != 0;
}

// Gives back the face's points, then the face.
void releaseface(vk_teng3dface *face) {
  vk_teng3dstate &e = engine();
  vk_teng3dpoint *point = face->vertex;
  for (int i = 0; i < face->nbvertex && point; i++) {
    vk_teng3dpoint *next = point->next;
    vk_memarray_dealloc(e.pointglobal, point);
    point = next;
  }
  vk_memarray_dealloc(e.faceglobal, face);
}

// Every channel of the face, then its release.
void drawallchannels(vk_teng3dface *face) {
  for (int c = 0; c < face->nbchannel && c < vk_eng3d_nbchannel; c++) {
    vk_eng3d_drawface(face, c);
    vk_profile_addelementcount(profiletriangle, face->nbvertex - 2);
  }
  vk_profile_addelementcount(profilefacefan, 1);
  releaseface(face);
}

// The sorted faces in drawing order, far buckets first, each bucket's list from its head, read a
// few faces ahead of the drawing: the faces lie anywhere in the pools, so each face's cell and
// points are asked for while the faces before it are drawn. A face's link is read before the face
// is drawn, as the drawing gives its cells back.
class bucketwalk {
 public:
  bucketwalk(vk_ref<vk_teng3dface> *bucket, int first, int last) : bucket_(bucket), b_(first), last_(last) {
    for (int i = 0; i < ahead; i++) ring_[i] = scout();
  }
  vk_teng3dface *next() {
    vk_teng3dface *face = ring_[at_];
    if (face == nullptr) return nullptr;
    ring_[at_] = scout();
    at_ = (at_ + 1) % ahead;
    return face;
  }

 private:
  enum { ahead = 8 };
  vk_teng3dface *scout() {
    while (face_ == nullptr) {
      if (b_ < last_) return nullptr;
      face_ = bucket_[b_--];
      if (face_) __builtin_prefetch(face_);
    }
    vk_teng3dface *face = face_;
    face_ = face->next;
    if (face_) __builtin_prefetch(face_);
    const char *point = reinterpret_cast<const char *>(face->vertex.get());
    if (point)
      for (int i = 0; i < face->nbvertex && i < 4; i++) __builtin_prefetch(point + i * sizeof(vk_teng3dpoint));
    return face;
  }
  vk_ref<vk_teng3dface> *bucket_;
  int b_, last_;
  vk_teng3dface *face_ = nullptr;
  vk_teng3dface *ring_[ahead] = {};
  int at_ = 0;
};

// A pool of n + n / 4 cells after a frame that ran short.
void growpool(vk_ref<vk_tmemarray> &pool, int cellsize) {
  int n = vk_memarray_getnbcell(pool);
  vk_tmemarray *grown = vk_memarray_new(cellsize, n + (n >> 2));
  if (grown == nullptr) return;
  vk_memarray_free(pool);
  pool = grown;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine state

void vk_eng3d_install() {
  vk_teng3dstate &e = engine();
  e.flag = vk_eng3d_flagdisplay;
  setscreenwindow();
  e.depthshift = 0;
  e.backgroundred = e.backgroundgreen = e.backgroundblue = 0;
}

int vk_eng3d_install(int flag, int facebuffer) {
  vk_teng3dstate &e = engine();
  if (e.installed) {
    vk_sys_interrupt("Error, eng3d is allready installed!", VK_HERE);
    return 0;
  }
  e.flag = flag;
  vk_eng3d_col3dinfo = vk_teng3dcol3dinfo{};
  e.installed = 1;
  e.flag |= vk_eng3d_flagdisplay;
  setscreenwindow();
  e.backgroundred = e.backgroundgreen = e.backgroundblue = 0;
  e.brightness = e.contrast = 0;
  int hardware = vk_driver_extgetint(2);
  if (hardware == 0) e.flag &= ~vk_eng3d_flaghardwarerender;
  e.depthbucket = static_cast<vk_ref<vk_teng3dface> *>(
      vk_mem_clearalloc(vk_eng3d_nbdepthbucket * static_cast<int>(sizeof(vk_ref<vk_teng3dface>)), VK_HERE));
  e.depthbucketmin = 0x3fffffff;
  e.depthbucketmax = static_cast<int>(0xc0000000u);
  vk_render_install();
  const int hardwarebits = vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarestaticgeom | vk_eng3d_flaghardwaredynamicgeom;
  if (!(e.flag & vk_eng3d_flaghardwarerender)) e.flag &= ~hardwarebits;
  if (e.flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)) {
    e.flag |= vk_eng3d_flagmonochannel;
    e.flag &= ~(vk_eng3d_flaghardwarestaticgeom | vk_eng3d_flaghardwaredynamicgeom);
  }
  if (e.flag & vk_eng3d_flaghardwarerender) {
    if (vk_driver_extgetint(3))
      e.flag |= vk_eng3d_flaghardwaretransform;
    else
      e.flag &= ~hardwarebits;
    if (vk_driver_extgetint(4) == 0) e.flag &= ~vk_eng3d_flaghardwarestaticgeom;
    if (vk_driver_extgetint(6) == 0) e.flag &= ~vk_eng3d_flaghardwaredynamicgeom;
    hardwarehooks(&g_boundhooks);
  } else {
    vk_eng3d_getsoftwarehooks(&g_boundhooks);
  }
  e.renderhooks = g_boundhooks;
  e.nbface = facebuffer < vk_eng3d_minface ? vk_eng3d_minface : facebuffer;
  e.pointglobal = vk_memarray_new(static_cast<int>(sizeof(vk_teng3dpoint)), 3 * e.nbface);
  e.faceglobal = vk_memarray_new(static_cast<int>(sizeof(vk_teng3dface)), e.nbface);
  e.pointoverflow = e.faceoverflow = 0;
  int buffersize = vk_eng3d_nbpolygonpoint * static_cast<int>(sizeof(vk_teng3dpoint));
  e.clipbuffer1 = static_cast<vk_teng3dpoint *>(vk_mem_clearalloc(buffersize, VK_HERE));
  e.clipbuffer2 = static_cast<vk_teng3dpoint *>(vk_mem_clearalloc(buffersize, VK_HERE));
  e.nbpolygonvertex = 0;
  e.nbqueuedface = 0;
  e.printline = 0;
  // The driver's install reports its own failures; a hardware frame is then ready.
  if (hardware && (e.flag & vk_eng3d_flaghardwarerender)) {
    vk_driver_render3dinstall();
    return 1;
  }
  return hardware;
}

void vk_eng3d_uninstall() {
  vk_teng3dstate &e = engine();
  if (!e.installed) {
    vk_sys_interrupt("Error, eng3d is not installed!", VK_HERE);
    return;
  }
  if (vk_driver_extgetint(2) && (e.flag & vk_eng3d_flaghardwarerender)) vk_driver_render3duninstall();
  vk_mem_dealloc(e.depthbucket, VK_HERE);
  e.depthbucket = nullptr;
  vk_render_uninstall();
  freepools();
  vk_mem_dealloc(e.clipbuffer1, VK_HERE);
  vk_mem_dealloc(e.clipbuffer2, VK_HERE);
  e.clipbuffer1 = e.clipbuffer2 = nullptr;
  e.nbpolygonvertex = 0;
  e.installed = 0;
  e.flag = 0;
  e.displaying = 0;
}

int vk_eng3d_isinstalled() { return engine().installed ? 1 : 0; }
int vk_eng3d_isdisplaying() { return engine().displaying; }

void vk_eng3d_setrenderhooks(const vk_teng3drenderhooks *hooks) { engine().renderhooks = hooks ? *hooks : g_boundhooks; }

void vk_eng3d_getsoftwarehooks(vk_teng3drenderhooks *hooks) {
  hooks->render3dstart = vk_render_softrender3dstart;
  hooks->render3dstop = vk_render_softrender3dstop;
  hooks->render3dshader = vk_render_softrender3dshader;
  hooks->render3dbegin = vk_render_softrender3dbegin;
  hooks->render3dvertex = vk_render_softrender3dvertex;
  hooks->render3dend = vk_render_softrender3dend;
  hooks->screenflush3d = vk_render_softscreenflush3d;
  hooks->render3dclearscreen = vk_render_softrender3dclearscreen;
}

int vk_eng3d_getflag() { return engine().flag; }
void vk_eng3d_setflag(int flag) { engine().flag = flag; }

void vk_eng3d_getbackgroundcolor(int *red, int *green, int *blue) {
  *red = engine().backgroundred;
  *green = engine().backgroundgreen;
  *blue = engine().backgroundblue;
}

void vk_eng3d_setbackgroundcolor(int red, int green, int blue) {
  engine().backgroundred = clampint(red, 0, 255);
  engine().backgroundgreen = clampint(green, 0, 255);
  engine().backgroundblue = clampint(blue, 0, 255);
}

int vk_eng3d_getfov() { return engine().fov; }

void vk_eng3d_setfov(int fov) {
  if (engine().displaying) {
    vk_sys_interrupt("Error, eng3d is allready started!", VK_HERE);
    return;
  }
  fov = clampint(fov, 256, 3000);
  engine().fov = fov;
  setgenericfov((fov + 1) >> 1);
}

float vk_eng3d_getgenericfov() { return engine().genericfov; }
int vk_eng3d_getnbmaterial3d() { return engine().nbmaterial3d; }
int vk_eng3d_getclippingxmin() { return engine().clippingxmin; }
int vk_eng3d_getclippingxmax() { return engine().clippingxmax; }
int vk_eng3d_getclippingymin() { return engine().clippingymin; }
int vk_eng3d_getclippingymax() { return engine().clippingymax; }
int vk_eng3d_getclippingzmax() { return engine().clippingzmax; }

void vk_eng3d_switchtowireframe() {
  vk_teng3dstate &e = engine();
  if (e.installed && !(e.flag & (vk_eng3d_flaghardwarerender | vk_eng3d_flagwireframe))) e.flag |= vk_eng3d_flagwireframe;
}

void vk_eng3d_switchtozbuffer() {
  vk_teng3dstate &e = engine();
  if (e.installed && !(e.flag & vk_eng3d_flaghardwarerender) &&
      (e.flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)))
    e.flag &= ~(vk_eng3d_flagwireframe | vk_eng3d_flagnotexture);
}

void vk_eng3d_setweldingsize(float size) {
  if (!(size >= 0.0f)) size = 0.0f;
  if (size > 256.0f) size = 256.0f;
  engine().weldingsize = size;
  char text[32];
  snprintf(text, sizeof text, "%d", static_cast<int>(size * 256.0f));
  vk_field_setnamedkeyvalue(vk_sys_getfield(), weldingkey, text);
}

float vk_eng3d_getweldingsize() {
  // The key is written back through the setter, clamped.
  vk_eng3d_setweldingsize(static_cast<float>(vk_field_getnamedkeyint(vk_sys_getfield(), weldingkey, -1)) *
                          (1.0f / 256.0f));
  return engine().weldingsize;
}

float vk_eng3d_convertscreentorenderx(float value) { return value * 256.0f / static_cast<float>(vk_screen_getsizex()); }
float vk_eng3d_convertscreentorendery(float value) { return value * 256.0f / static_cast<float>(vk_screen_getsizey()); }
float vk_eng3d_convertrendertoscreenx(float value) { return static_cast<float>(vk_screen_getsizex()) * value / 256.0f; }
float vk_eng3d_convertrendertoscreeny(float value) { return static_cast<float>(vk_screen_getsizey()) * value / 256.0f; }

vk_tmaterial3d *vk_eng3d_getindexedmaterial3d(int index) {
  vk_teng3dstate &e = engine();
  return e.material3d.get() && inrange(index, e.nbmaterial3d) ? e.material3d.get() + index : nullptr;
}

vk_tmaterial3d *vk_eng3d_getnamedmaterial3d(const char *name) {
  vk_teng3dstate &e = engine();
  if (name == nullptr) return nullptr;
  for (int i = 0; i < e.nbmaterial3d && e.material3d.get(); i++) {
    const char *own = materialname(e.material3d.get() + i);
    if (own && vk_str_cmpcase(own, name) == 0) return e.material3d.get() + i;
  }
  return nullptr;
}

int vk_eng3d_getmaterial3dindex(vk_tmaterial3d *material) {
  vk_teng3dstate &e = engine();
  vk_tmaterial3d *first = e.material3d.get();
  if (material == nullptr || first == nullptr) return -1;
  for (int i = 0; i < e.nbmaterial3d; i++)
    if (first + i == material) return i;
  return -1;
}

int vk_eng3d_getvramusage() {
  vk_teng3dstate &e = engine();
  if (!e.installed) return 0;
  if (e.flag & vk_eng3d_flaghardwarerender) return vk_driver_extgetint(12);
  return vk_render_softgetmemoryestimate();
}

void vk_eng3d_screencapture(uint16_t *buffer, int sizex, int sizey) {
  if (buffer == nullptr || sizex < 1 || sizey < 1) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dscreencapture(buffer, sizex, sizey);
  else
    vk_render_softscreencapture(buffer, sizex, sizey);
}

void vk_eng3d_updatematerial(vk_tmaterial3d *material, uint16_t *buffer, int sizex, int sizey) {
  if (material == nullptr || buffer == nullptr || sizex < 1 || sizey < 1) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dupdatematerial(material, buffer, sizex, sizey);
  else if (vk_material3d_isdynamic(material))
    vk_render_softupdatematerial(material, buffer, sizex, sizey);
}

void vk_eng3d_screentomaterial(vk_tmaterial3d *material) {
  if (material == nullptr) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dscreentomaterial(material);
  else if (vk_material3d_isdynamic(material))
    vk_render_softscreentomaterial(material);
}

void vk_eng3d_setclipping(int xmin, int xmax, int ymin, int ymax, int zmax) {
  vk_teng3dstate &e = engine();
  int width = vk_screen_getsizex(), height = vk_screen_getsizey();
  xmin = clampint(xmin, 0, width - 1);
  xmax = clampint(xmax, 0, width - 1);
  ymin = clampint(ymin, 0, height - 1);
  ymax = clampint(ymax, 0, height - 1);
  if (ymin > ymax || xmin > xmax)
    e.flag &= ~vk_eng3d_flagdisplay;
  else
    e.flag |= vk_eng3d_flagdisplay;
  e.clippingxmin = xmin;
  e.clippingxminf = static_cast<float>(xmin);
  e.clippingxmax = xmax;
  e.clippingxmaxf = static_cast<float>(xmax) + 1.0f;
  e.clippingymin = ymin;
  e.clippingyminf = static_cast<float>(ymin);
  e.clippingymax = ymax;
  e.clippingymaxf = static_cast<float>(ymax) + 1.0f;
  e.centerx = (xmin + xmax) >> 1;
  e.centery = (ymin + ymax) >> 1;
  e.centerxf = static_cast<float>(e.centerx);
  e.centeryf = static_cast<float>(e.centery);
  setgenericfov((e.fov + 1) >> 1);
  vk_eng3d_setclippingzmax(zmax);
}

void vk_eng3d_setclipping(int xmin, int ymin, int xmax, int ymax) {
  vk_eng3d_setclipping(xmin, xmax, ymin, ymax, engine().clippingzmax);
}

void vk_eng3d_setclippingzmax(int zmax) {
  vk_teng3dstate &e = engine();
  zmax = clampint(zmax, 1, vk_eng3d_maxclippingzmax);
  int shift = 0;
  while (shift < 8 && zmax > (0x7fff << shift)) shift++;
  e.depthshift = shift;
  e.clippingzmax = zmax;
  e.clippingzmaxf = static_cast<float>(zmax);
}

// ---------------------------------------------------------------------------------------------
// Frame pipeline

void vk_eng3d_begin3d() {
  vk_teng3dstate &e = engine();
  if (e.displaying++ != 0) return;
  vk_profile_beginelementtime(profileflush);
  resetbuckets();
  if (e.pointglobal && vk_memarray_getnbusedcell(e.pointglobal)) {
    vk_memarray_reinit(e.pointglobal);
    vk_sys_interrupt("Error detected, eng3d pointglobal not empty!", VK_HERE);
  }
  if (e.faceglobal && vk_memarray_getnbusedcell(e.faceglobal)) {
    vk_memarray_reinit(e.faceglobal);
    vk_sys_interrupt("Error detected, eng3d faceglobal not empty!", VK_HERE);
  }
  e.nbqueuedface = 0;
  if (e.pointoverflow) {
    growpool(e.pointglobal, static_cast<int>(sizeof(vk_teng3dpoint)));
    e.pointoverflow = 0;
  }
  if (e.faceoverflow) {
    growpool(e.faceglobal, static_cast<int>(sizeof(vk_teng3dface)));
    e.faceoverflow = 0;
  }
  vk_profile_endelementtime(profileflush);
  vk_profile_beginelementtime(profilerender);
  if (e.renderhooks.render3dstart.get()) e.renderhooks.render3dstart();
  // Contrast and brightness: a grey quad over the whole window, multiplied, added or subtracted.
  if (e.contrast < -15 || e.contrast > 15) {
    int v = (e.contrast + 255) >> 1;
    vk_render_shader(0, 0, 255, v, v, v, vk_render_flatmul);
    vk_render_sprite(128.0f, 128.0f, vk_driver_getznearlimit(), 256.0f, 256.0f);
  }
  if (e.brightness < -15 || e.brightness > 15) {
    int v = e.brightness < 0 ? -e.brightness : e.brightness;
    vk_render_shader(0, 0, 255, v, v, v, e.brightness < 0 ? vk_render_flatsub : vk_render_flatadd);
    vk_render_sprite(128.0f, 128.0f, vk_driver_getznearlimit(), 256.0f, 256.0f);
  }
}

void vk_eng3d_setbrightness(int level) { engine().brightness = clampint(level, -255, 255); }
int vk_eng3d_getbrightness() { return engine().brightness; }
void vk_eng3d_setcontrast(int level) { engine().contrast = clampint(level, -255, 255); }
int vk_eng3d_getcontrast() { return engine().contrast; }

void vk_eng3d_end3d() {
  vk_teng3dstate &e = engine();
  e.displaying--;
  if (e.displaying < 0) {
    e.displaying = 0;
    vk_sys_interrupt("Error, vk_eng3d::start3d() was not called!", VK_HERE);
    return;
  }
  if (e.displaying > 0) return;
  // The cells in use now were taken from the top of the pools' stacks: put back in address order
  // once drawn, the next frame's faces and points are neighbours in memory again, which is what
  // the drawing of many small faces waits on.
  const int freepoints = vk_memarray_getnbfreecell(e.pointglobal), freefaces = vk_memarray_getnbfreecell(e.faceglobal);
  vk_eng3d_flushfaces();
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket) {
    bucketwalk walk(bucket, e.depthbucketmax, e.depthbucketmin);
    while (vk_teng3dface *face = walk.next()) drawallchannels(face);
  }
  if (e.renderhooks.render3dstop.get()) e.renderhooks.render3dstop();
  vk_memarray_restack(e.pointglobal, freepoints);
  vk_memarray_restack(e.faceglobal, freefaces);
  vk_profile_endelementtime(profilerender);
}

void vk_eng3d_flush() {
  vk_teng3dstate &e = engine();
  if (e.displaying) vk_sys_interrupt("vk_eng3d::flush() error, vk_eng3d::end3d() was not called!", VK_HERE);
  if (vk_profile_isenabled()) {
    vk_profile_setelementcount(profilevram, vk_eng3d_getvramusage());
    vk_profile_beginelementtime(profileprofile);
    vk_profile_lock();
    if (e.flag & vk_eng3d_flaghardwarerender) {
      vk_eng3d_begin3d();
      vk_profile_display3d();
      vk_eng3d_end3d();
    } else {
      vk_profile_fastdisplay3d();
    }
    vk_profile_unlock();
    vk_profile_endelementtime(profileprofile);
  }
  vk_profile_clear();
  vk_profile_beginelementtime(profileflush);
  vk_profile_lock();
  if (e.renderhooks.screenflush3d.get()) e.renderhooks.screenflush3d();
  vk_profile_unlock();
  vk_profile_endelementtime(profileflush);
  e.printline = 0;
}

void vk_eng3d_clearscreen() {
  vk_teng3dstate &e = engine();
  vk_profile_beginelementtime(profileflush);
  if (!(e.flag & vk_eng3d_flaghardwarerender)) vk_render_softclearzbuffer();
  if (e.renderhooks.render3dclearscreen.get()) e.renderhooks.render3dclearscreen();
  vk_profile_endelementtime(profileflush);
}

void vk_eng3d_insertface(vk_teng3dface *face, int depth) {
  vk_teng3dstate &e = engine();
  if (face == nullptr) return;
  int b = (depth < 1 ? 1 : depth) >> e.depthshift;
  if (b >= vk_eng3d_nbdepthbucket) b = vk_eng3d_nbdepthbucket - 1;
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket && issorted(face->render[0])) {
    // Bucket 0 is the queue of opaque faces, drawn before every bucket: a blended face there
    // would be drawn before the farther blended faces it lies in front of.
    if (b < 1) b = 1;
    if (b > e.depthbucketmax) e.depthbucketmax = b;
    if (b < e.depthbucketmin) e.depthbucketmin = b;
    face->next = bucket[b];
    bucket[b] = face;
    return;
  }
  if (bucket && (e.flag & vk_eng3d_flaghardwaretransform) && face->nbchannel >= 2) {
    face->next = bucket[0];
    bucket[0] = face;
    if (++e.nbqueuedface >= e.nbface) {
      vk_eng3d_flushfaces();
      e.nbqueuedface = 0;
    }
    return;
  }
  if (e.flag & vk_eng3d_flaghardwaretransform) {
    vk_eng3d_drawface(face, 0);
    vk_profile_addelementcount(profiletriangle, face->nbvertex - 2);
    vk_profile_addelementcount(profilefacefan, 1);
    releaseface(face);
    return;
  }
  drawallchannels(face);
}

void vk_eng3d_drawface(vk_teng3dface *face, int channel) {
  vk_teng3dstate &e = engine();
  if (face == nullptr || channel < 0 || channel >= vk_eng3d_nbchannel) return;
  const vk_teng3drenderhooks &hooks = e.renderhooks;
  int render = face->render[channel];
  const uint8_t *color = face->color[channel];
  float a = color[0], r = color[1], g = color[2], b = color[3];
  if (hooks.render3dshader.get()) hooks.render3dshader(face->material3d[channel], render, 0);
  if (hooks.render3dbegin.get()) hooks.render3dbegin(face->nbvertex);
  bool gouraud = (render >= vk_render_gour && render <= vk_render_gourmul) ||
                 (render >= vk_render_gourmap && render <= vk_render_gourmapalpha);
  bool hardware = (e.flag & vk_eng3d_flaghardwaretransform) != 0;
  const float inv255 = 1.0f / 255.0f;
  vk_teng3dpoint *p = face->vertex;
  for (int i = 0; i < face->nbvertex && p; i++, p = p->next) {
    float pa, pr, pg, pb;
    if (gouraud) {
      pa = a * inv255 * p->alpha;
      pr = r * inv255 * p->red;
      pg = g * inv255 * p->green;
      pb = b * inv255 * p->blue;
    } else if (hardware) {
      pa = a, pr = r, pg = g, pb = b;
    } else {
      float scale = 65536.0f * p->z;
      pa = a * scale, pr = r * scale, pg = g * scale, pb = b * scale;
    }
    if (hooks.render3dvertex.get()) hooks.render3dvertex(p->x, p->y, p->z, pa, pr, pg, pb, p->u[channel], p->v[channel]);
  }
  if (hooks.render3dend.get()) hooks.render3dend();
}

void vk_eng3d_flushfaces() {
  vk_teng3dstate &e = engine();
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket == nullptr) return;
  vk_teng3dface *list = bucket[0];
  bucket[0] = nullptr;
  if (!(e.flag & vk_eng3d_flaghardwarerender)) {
    while (list) {
      vk_teng3dface *next = list->next;
      drawallchannels(list);
      list = next;
    }
    return;
  }
  for (int c = 0; c < vk_eng3d_nbchannel && list; c++) {
    vk_teng3dface *nextpass = nullptr;
    while (list) {
      vk_teng3dface *next = list->next;
      vk_eng3d_drawface(list, c);
      vk_profile_addelementcount(profiletriangle, list->nbvertex - 2);
      vk_profile_addelementcount(profilefacefan, 1);
      if (list->nbchannel > c + 1 && c + 1 < vk_eng3d_nbchannel) {
        list->next = nextpass;
        nextpass = list;
      } else {
        releaseface(list);
      }
      list = next;
    }
    list = nextpass;
  }
}

