// The OpenGL back end's 3D frame: projection and viewport from the engine's state, the mapping of
// the 26 render types onto blending, depth writes, texturing, alpha test and programs, and the
// vertex batch that turns the faces of the render hooks into triangle (or line) lists drawn with
// one call per render state. Also the render hooks of every display kind (the "d3d9" kind of the
// Windows build has its own back end).
#include <cstring>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"
#include "math/vk_math.h"

namespace {

// kbatchbytes sizes both the client array and the "opengl4" buffer object, so a full batch fits
// the upload in vk_driver_openglflushbatch without growing the buffer.
enum {
  kbatchbytes = vk_driver_openglbatchsize * static_cast<int>(sizeof(vk_topenglvertex)),
  // Above this count a new polygon flushes the batch first.
  kbeginlimit = 7930,
};

// All batched vertices share one render type and one material, because a batch is drawn with a
// single call. Code that changes either must therefore flush first, as
// vk_driver_openglrender3dshader does.
struct renderstate {
  // Owned here: allocated at install and freed at uninstall. While it is null, begin, vertex, end
  // and flush return without doing anything.
  vk_topenglvertex *batch;
  GLuint batchbuffer;
  int nbatched;
  int rendertype;  // -1: none set
  int anymaterial; // 0: no material is current (matches none)
  // Used for comparison with the next face's material. Null can be compared like any other
  // pointer, which is why anymaterial is kept apart from it.
  vk_tmaterial3d *material;
  // The fixed corner of a filled polygon's triangle fan, or the point that the last line of a wire
  // polygon returns to.
  vk_topenglvertex first;
  vk_topenglvertex previous;
  int nbvertex;  // vertices of the polygon since begin
  // Column by column, as glLoadMatrixf expects: m[8] and m[9] multiply z, and m[11] feeds w.
  float projection[16];
  GLuint framebuffer;
};

renderstate g_3d;

// One row per render type: depth writes, blending and its factors, texture, alpha test and
// program of "opengl4".
struct typerow {
  // Governs depth writes only. The depth test is switched on at install for all types, so a
  // blended face is still hidden by nearer solid ones but does not hide what is drawn after it.
  GLboolean depth;
  bool blend;
  // Rows without blending hold 0 here, and applytype does not pass those values to glBlendFunc.
  GLenum source, destination;
  bool texture, alphatest;
  // Read only for "opengl4". The other kind uses the texture and alphatest columns instead.
  int program;
};

// The pair kdst, ksrc adds source * destination twice, so a source of 0.5 leaves the picture
// unchanged: 0.5 * 0.8 + 0.8 * 0.5 = 0.8. The pair kzero, kinvcolor darkens: a source of 0.25 over
// 0.8 gives 0.8 * 0.75 = 0.6.
constexpr GLenum kalpha = GL_SRC_ALPHA, kinvalpha = GL_ONE_MINUS_SRC_ALPHA, kone = GL_ONE, kzero = GL_ZERO,
                 kinvcolor = GL_ONE_MINUS_SRC_COLOR, kdst = GL_DST_COLOR, ksrc = GL_SRC_COLOR;

// Indexed directly by render type, so the rows must stay in the order of the type values. The flat
// and gour rows are equal because their state is the same; any shading difference has to come from
// the vertex colours.
const typerow ktypes[vk_render_nbtype] = {
    {GL_TRUE, false, 0, 0, false, false, 0},             // null (not applied)
    {GL_TRUE, false, 0, 0, false, false, 0},             // wire
    {GL_TRUE, false, 0, 0, false, false, 0},             // flat
    {GL_FALSE, true, kalpha, kinvalpha, false, false, 0},  // flattrans
    {GL_FALSE, true, kone, kone, false, false, 0},      // flatadd
    {GL_FALSE, true, kzero, kinvcolor, false, false, 0},   // flatsub
    {GL_FALSE, true, kdst, ksrc, false, false, 0},      // flatmul
    {GL_TRUE, false, 0, 0, false, false, 0},             // gour
    {GL_FALSE, true, kalpha, kinvalpha, false, false, 0},  // gourtrans
    {GL_FALSE, true, kone, kone, false, false, 0},      // gouradd
    {GL_FALSE, true, kzero, kinvcolor, false, false, 0},   // goursub
    {GL_FALSE, true, kdst, ksrc, false, false, 0},      // gourmul
    {GL_TRUE, false, 0, 0, true, false, 1},              // map
    {GL_FALSE, true, kalpha, kinvalpha, true, false, 1},   // maptrans
    {GL_FALSE, true, kone, kone, true, false, 1},       // mapadd
    {GL_FALSE, true, kzero, kinvcolor, true, false, 1},    // mapsub
    {GL_FALSE, true, kdst, ksrc, true, false, 1},       // mapmul
    {GL_TRUE, false, 0, 0, true, true, 2},               // mapbinary
    {GL_FALSE, true, kalpha, kinvalpha, true, false, 1},   // mapalpha
    {GL_TRUE, false, 0, 0, true, false, 1},              // gourmap
    {GL_FALSE, true, kalpha, kinvalpha, true, false, 1},   // gourmaptrans
    {GL_FALSE, true, kone, kone, true, false, 1},       // gourmapadd
    {GL_FALSE, true, kzero, kinvcolor, true, false, 1},    // gourmapsub
    {GL_FALSE, true, kdst, ksrc, true, false, 1},       // gourmapmul
    {GL_TRUE, false, 0, 0, true, true, 2},               // gourmapbinary
    {GL_FALSE, true, kalpha, kinvalpha, true, false, 1},   // gourmapalpha
};

// Textured types without textures: 12 and 17 to 2, 13 and 18 to 3, ..., 24 to 7, 25 to 8.
const int knotexture[vk_render_nbtype] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 2, 3, 7, 8, 9, 10, 11, 7, 8};

// Gate of the render hooks: the kind alone is not enough, the driver must also be installed, so a
// hook called too early or too late makes no GL call.
bool isopengl() {
  int kind = vk_screen_getdriverid();
  return (kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4) && vk_driver_openglisinstalled();
}

// Tests the kind only. Code that may run without an installed driver needs its own check, as in
// vk_driver_openglrender3dreattach.
bool isopengl4() { return vk_screen_getdriverid() == vk_driver_screentypeopengl4; }

// Sets the GL state of one row. The type is used as an index unchecked, so the caller tests its
// range, and vertices batched under the old type must already be drawn.
void applytype(int type) {
  const typerow &row = ktypes[type];
  vk_gl.glDepthMask(row.depth);
  if (row.blend) {
    vk_gl.glEnable(GL_BLEND);
    vk_gl.glBlendFunc(row.source, row.destination);
  } else {
    vk_gl.glDisable(GL_BLEND);
  }
  if (isopengl4()) {
    vk_driver_opengluseprogram(row.program);
  } else {
    // Without programs, texturing and alpha test are switches of the fixed pipeline, and both have
    // to be set each time because the previous type may have left them on.
    if (row.texture)
      vk_gl.glEnable(GL_TEXTURE_2D);
    else
      vk_gl.glDisable(GL_TEXTURE_2D);
    if (row.alphatest)
      vk_gl.glEnable(GL_ALPHA_TEST);
    else
      vk_gl.glDisable(GL_ALPHA_TEST);
  }
}

// Does no bounds check; makeroom must have been called for the vertices about to be added.
void append(const vk_topenglvertex &v) { g_3d.batch[g_3d.nbatched++] = v; }

// Room for n more vertices: what is batched is drawn first when they would not fit.
void makeroom(int n) {
  if (g_3d.nbatched + n > vk_driver_openglbatchsize) vk_driver_openglflushbatch();
}

// Truncates and then clamps: 127.9 gives 127, -3 gives 0 and 300 gives 255. Without the clamp, 300
// would wrap to 44.
uint8_t colourbyte(float value) {
  int v = static_cast<int>(value);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Install and uninstall

void vk_driver_openglrender3dinstall() {
  vk_driver_openglsetmemory(vk_driver_openglframememory());
  // A batch left from an earlier install is kept rather than allocated again.
  if (g_3d.batch == nullptr) g_3d.batch = static_cast<vk_topenglvertex *>(vk_mem_clearalloc(kbatchbytes, VK_HERE));
  g_3d.nbatched = 0;
  g_3d.framebuffer = 0;
  // Has to follow the allocation, since it returns without making a buffer object while the batch
  // is null.
  vk_driver_openglrender3dreattach();
  vk_driver_opengladdmemory(kbatchbytes);
  vk_gl.glEnable(GL_DEPTH_TEST);
  // With "less or equal", a face drawn again at exactly the same depth still passes the test.
  vk_gl.glDepthFunc(GL_LEQUAL);
  vk_gl.glDisable(GL_SCISSOR_TEST);
  vk_gl.glDisable(GL_STENCIL_TEST);
  vk_gl.glEnable(GL_DITHER);
  // These settings belong to the fixed pipeline, so they are left out for "opengl4".
  if (!isopengl4()) {
    vk_gl.glShadeModel(GL_SMOOTH);
    vk_gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    vk_gl.glDisable(GL_LIGHTING);
    vk_gl.glEnable(GL_COLOR_MATERIAL);
    vk_gl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
    vk_gl.glDisable(GL_FOG);
    vk_gl.glDisable(GL_ALPHA_TEST);
    // The threshold is set once here; applytype only switches the test on and off. An alpha byte
    // of 128 (0.502) passes and 127 (0.498) does not.
    vk_gl.glAlphaFunc(GL_GEQUAL, 0.5f);
  }
}

// Makes the buffer object for the current context. The old names are forgotten, not deleted, which
// suits a new context where they mean nothing. For "opengl1" both names simply stay 0.
void vk_driver_openglrender3dreattach() {
  g_3d.batchbuffer = 0;
  g_3d.framebuffer = 0;
  if (g_3d.batch == nullptr || !isopengl4() || !vk_driver_openglisinstalled()) return;
  void *zeros = vk_mem_clearalloc(kbatchbytes, VK_HERE);
  vk_gl.glGenBuffers(1, &g_3d.batchbuffer);
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, g_3d.batchbuffer);
  // The full size is reserved now because flushing uses glBufferSubData, which cannot enlarge a
  // buffer. GL copies the zeros during the call, so they can be freed right after it.
  vk_gl.glBufferData(GL_ARRAY_BUFFER, kbatchbytes, zeros, GL_DYNAMIC_DRAW);
  vk_mem_dealloc(zeros, VK_HERE);
}

void vk_driver_openglrender3duninstall() {
  vk_mem_dealloc(g_3d.batch, VK_HERE);
  g_3d.batch = nullptr;
  g_3d.nbatched = 0;
  vk_driver_openglsetmemory(vk_driver_openglframememory());
  // GL names can only be deleted while a context exists; otherwise they are just set to 0 below.
  if (isopengl4() && vk_driver_linuxglhascontext()) {
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (g_3d.batchbuffer) vk_gl.glDeleteBuffers(1, &g_3d.batchbuffer);
    if (g_3d.framebuffer) vk_gl.glDeleteFramebuffers(1, &g_3d.framebuffer);
  }
  g_3d.batchbuffer = 0;
  g_3d.framebuffer = 0;
}

// Gives out the address so that the name can be stored from outside. Whatever is stored there is
// deleted by vk_driver_openglrender3duninstall.
uint32_t *vk_driver_openglframebuffer() { return &g_3d.framebuffer; }

// Points the fixed pipeline straight at the client array, so "opengl1" needs no upload:
// glDrawArrays reads the batch in place. The pointers hold only as long as the batch is not
// reallocated and no other drawing code changes them, so each frame start sets them again.
void vk_driver_openglrender3dpointarrays() {
  if (g_3d.batch == nullptr || isopengl4()) return;
  vk_gl.glEnableClientState(GL_VERTEX_ARRAY);
  vk_gl.glEnableClientState(GL_COLOR_ARRAY);
  vk_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  vk_gl.glVertexPointer(3, GL_FLOAT, sizeof(vk_topenglvertex), &g_3d.batch[0].x);
  vk_gl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vk_topenglvertex), &g_3d.batch[0].r);
  vk_gl.glTexCoordPointer(2, GL_FLOAT, sizeof(vk_topenglvertex), &g_3d.batch[0].u);
}

// ---------------------------------------------------------------------------------------------
// Frame

void vk_driver_openglrender3dstart() {
  // Half the field of view, because the tangent relates half the window's height to the distance.
  float t = vk_math_getftan(vk_eng3d_getfov() >> 1);
  int xmin = vk_eng3d_getclippingxmin(), xmax = vk_eng3d_getclippingxmax();
  int ymin = vk_eng3d_getclippingymin(), ymax = vk_eng3d_getclippingymax();
  float zmax = static_cast<float>(vk_eng3d_getclippingzmax());
  float nearz = vk_driver_getznearlimit();
  float *m = g_3d.projection;
  memset(m, 0, sizeof g_3d.projection);
  // The clipping bounds are inclusive, hence the + 1. For a window of 640 by 480 and t = 1, m[0]
  // is 480 / 640 = 0.75 and m[5] is -1. The minus sign turns the engine's downward y into GL's
  // upward y.
  m[0] = (static_cast<float>(ymax - ymin + 1) / t) / static_cast<float>(xmax - xmin + 1);
  m[5] = -1.0f / t;
  // Together with m[14], and after the division by w, this maps z = nearz to depth 0 and z = zmax
  // to depth 1.
  m[10] = zmax / (zmax - nearz);
  // Copies z into w, so the perspective division is by the distance itself and points in front
  // have positive z.
  m[11] = 1.0f;
  m[14] = -nearz * m[10];
  // The frame is moved onto the software renderer's pixels: the engine projects about its centre,
  // which a clipping window puts at (xmin + xmax) >> 1, half a pixel or one left of the viewport's
  // middle and as far above it (the install's whole-screen window at half the screen size, the
  // middle itself); both sample a pixel at its middle. Drawn about the viewport's middle, every
  // picture lay a pixel right of and below the software one.
  float dx = vk_eng3d_state.centerxf - 0.5f * static_cast<float>(xmin + xmax + 1);
  float dy = vk_eng3d_state.centeryf - 0.5f * static_cast<float>(ymin + ymax + 1);
  // The shift is multiplied by z and then divided by w = z, so it is the same number of pixels at
  // every distance. With xmin 0, xmax 639 and a centre of 319, dx is 319 - 320 = -1 and m[8] is -2
  // / 640. m[9] has the opposite sign because y is flipped.
  m[8] = 2.0f * dx / static_cast<float>(xmax - xmin + 1);
  m[9] = -2.0f * dy / static_cast<float>(ymax - ymin + 1);
  if (isopengl4()) {
    vk_driver_openglsetmatrix(m);
  } else {
    vk_gl.glMatrixMode(GL_PROJECTION);
    vk_gl.glLoadMatrixf(m);
    vk_gl.glMatrixMode(GL_TEXTURE);
    vk_gl.glLoadIdentity();
    vk_gl.glMatrixMode(GL_MODELVIEW);
    vk_gl.glLoadIdentity();
  }
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  // The window is given in engine screen pixels and scaled to the client area, with y counted from
  // the bottom as GL does. For a 640 by 480 screen in a 1280 by 960 client, rows 0 to 239 give y =
  // (480 - 239 - 1) * 960 / 480 = 480 and height 480, the upper half. The test avoids a division
  // by zero.
  int sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
  if (sw > 0 && sh > 0)
    vk_gl.glViewport(xmin * cw / sw, (sh - ymax - 1) * ch / sh, (xmax - xmin + 1) * cw / sw,
                     (ymax - ymin + 1) * ch / sh);
  vk_gl.glScissor(0, 0, cw, ch);
  // Other drawing may have changed the GL state since the last frame, so the tracked state is
  // forgotten and the first face sets everything again.
  vk_driver_openglresetrenderstate();
  // Faces are drawn whichever way their corners wind.
  vk_gl.glDisable(GL_CULL_FACE);
  vk_driver_openglrender3dpointarrays();
  // Vertices still batched from before the frame are dropped, not drawn.
  g_3d.nbatched = 0;
}

// Makes the next vk_driver_openglrender3dshader call apply its type and bind its material even if
// they equal the last ones. It does not flush: vertices still batched lose their render type, so
// wire lines would be drawn as triangles.
void vk_driver_openglresetrenderstate() {
  g_3d.rendertype = -1;
  g_3d.anymaterial = 0;
  g_3d.material = nullptr;
}

const float *vk_driver_openglgetprojection() { return g_3d.projection; }
int vk_driver_openglgetrendertype() { return g_3d.rendertype; }
int vk_driver_openglgetnbbatched() { return g_3d.nbatched; }

// Draws with whatever type, program and texture are current, so it must run before any of them
// changes. Type and material stay current afterwards, and batching can go on in the middle of a
// polygon.
void vk_driver_openglflushbatch() {
  int n = g_3d.nbatched;
  if (n == 0 || g_3d.batch == nullptr) return;
  if (isopengl4()) {
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, g_3d.batchbuffer);
    // The numbers are byte offsets inside vk_topenglvertex. Textured types start at 12, so types
    // up to 11 pass -1 in place of the texture coordinate offset.
    vk_driver_openglsetattributes(sizeof(vk_topenglvertex), 0, 12, g_3d.rendertype > 11 ? 16 : -1);
    vk_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, n * static_cast<int>(sizeof(vk_topenglvertex)), g_3d.batch);
  }
  vk_gl.glDrawArrays(g_3d.rendertype == vk_render_wire ? GL_LINES : GL_TRIANGLES, 0, n);
  g_3d.nbatched = 0;
}

// Does not flush, so a caller with vertices batched under another material has to do that first. A
// material without a texture handle binds texture 0.
void vk_driver_openglbindmaterial(vk_tmaterial3d *material) {
  vk_tdrivertexture *texture = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(material));
  vk_gl.glBindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
  int filtering = vk_material3d_getfiltering(material);
  GLint minification = GL_NEAREST;
  // Mipmapping takes precedence over the filtering setting for minification: a material with
  // mipmaps but no filtering shrinks smoothly and still enlarges with hard texels.
  if (vk_material3d_getmipmap(material) && !(vk_eng3d_getflag() & vk_eng3d_flagtexturenomipmap))
    minification = GL_LINEAR_MIPMAP_LINEAR;
  else if (filtering)
    minification = GL_LINEAR;
  // These parameters are stored in the bound texture object, so they must come after
  // glBindTexture.
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtering ? GL_LINEAR : GL_NEAREST);
  g_3d.material = material;
  g_3d.anymaterial = 1;
}

int vk_driver_openglismaterialcurrent(vk_tmaterial3d *material) { return g_3d.anymaterial && g_3d.material == material; }

// Called before each face. It turns the engine's flags into the type really drawn, then flushes
// and changes state only if the type or material differs from the current one.
void vk_driver_openglrender3dshader(vk_tmaterial3d *material, int render) {
  int flag = vk_eng3d_getflag();
  // Wireframe wins over the no-texture flag when both are set.
  if (flag & vk_eng3d_flagwireframe)
    render = vk_render_wire;
  else if ((flag & vk_eng3d_flagnotexture) && render >= 0 && render < vk_render_nbtype)
    render = knotexture[render];
  bool samematerial = g_3d.anymaterial && g_3d.material == material;
  // This early return is what lets successive faces gather in one draw call.
  if (render == g_3d.rendertype && samematerial) return;
  vk_driver_openglflushbatch();
  // An out-of-range type leaves the current one in place. The null type is recorded without
  // touching GL, which makes begin and vertex ignore the face; the next real type differs from it
  // and so is applied again.
  if (render != g_3d.rendertype && render >= 0 && render < vk_render_nbtype) {
    if (render != vk_render_null) applytype(render);
    g_3d.rendertype = render;
  }
  // With either flag set, the material is neither bound nor recorded, so tracking still describes
  // the texture bound last and stays right once the flag is cleared.
  if (!samematerial && !(flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture))) vk_driver_openglbindmaterial(material);
}

// Starts a polygon. Flushing a nearly full batch here keeps most polygons from being split between
// two draws; makeroom handles longer ones.
void vk_driver_openglrender3dbegin() {
  if (g_3d.rendertype == vk_render_null || g_3d.batch == nullptr) return;
  if (g_3d.nbatched > kbeginlimit) vk_driver_openglflushbatch();
  g_3d.nbvertex = 0;
}

// Turns a polygon given corner by corner into separate primitives as it arrives. Corners A, B, C,
// D become the triangles ABC and ACD when filled, which is right for convex polygons, or the lines
// AB, BC and CD in wire, with DA added by vk_driver_openglrender3dend.
void vk_driver_openglrender3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v) {
  if (g_3d.rendertype == vk_render_null || g_3d.batch == nullptr) return;
  vk_topenglvertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.z = z;
  vertex.r = colourbyte(r);
  vertex.g = colourbyte(g);
  vertex.b = colourbyte(b);
  vertex.a = colourbyte(a);
  // The factor is 1 / 256: a coordinate of 256 becomes 1.0, the far edge of the texture, and 128
  // becomes 0.5.
  vertex.u = u * 0.00390625f;
  vertex.v = v * 0.00390625f;
  if (g_3d.rendertype == vk_render_wire) {
    if (g_3d.nbvertex == 0) {
      g_3d.first = vertex;
    } else {
      makeroom(2);
      append(g_3d.previous);
      append(vertex);
    }
    g_3d.previous = vertex;
  } else if (g_3d.nbvertex == 0) {
    g_3d.first = vertex;
  } else if (g_3d.nbvertex == 1) {
    g_3d.previous = vertex;
  } else {
    // A polygon longer than the batch has room for goes on in the next one.
    makeroom(3);
    // The first and previous corners are kept outside the batch, so a flush in makeroom between
    // two triangles loses nothing.
    append(g_3d.first);
    append(g_3d.previous);
    append(vertex);
    g_3d.previous = vertex;
  }
  g_3d.nbvertex++;
}

// Closes a wire outline with a line from the last corner to the first; filled polygons are already
// complete. Nothing is drawn yet: the vertices wait for the next flush. A single corner gives no
// line.
void vk_driver_openglrender3dend() {
  if (g_3d.rendertype != vk_render_wire || g_3d.batch == nullptr || g_3d.nbvertex < 2) return;
  makeroom(2);
  append(g_3d.previous);
  append(g_3d.first);
}

// Expects four consecutive corners per square, so square k starts at corners + 4 * k. Repeating
// the shader call is cheap when type and material are already current, as it returns at once.
void vk_driver_openglrender3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare) {
  for (int k = 0; k < nbsquare; k++) {
    const vk_teng3dcorner *c = corners + 4 * k;
    vk_driver_openglrender3dshader(material, render);
    vk_driver_openglrender3dbegin();
    for (int i = 0; i < 4; i++)
      vk_driver_openglrender3dvertex(c[i].x, c[i].y, c[i].z, c[i].alpha, c[i].red, c[i].green, c[i].blue, c[i].u, c[i].v);
    vk_driver_openglrender3dend();
  }
}

// Ends the frame: the last batch has no later state change to flush it. Depth writes are turned
// back on because glClear obeys the depth mask, and a blended last type would otherwise stop the
// next depth clear.
void vk_driver_openglrender3dstop() {
  vk_driver_openglflushbatch();
  vk_gl.glDepthMask(GL_TRUE);
}

// Clears colour and depth together, or neither when the display flag is off. glClear ignores the
// viewport, so the clear is not limited to the clipping window.
void vk_driver_openglrender3dclearscreen() {
  if (!(vk_eng3d_getflag() & vk_eng3d_flagdisplay)) return;
  int r = 0, g = 0, b = 0;
  vk_eng3d_getbackgroundcolor(&r, &g, &b);
  vk_gl.glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  vk_gl.glClearDepth(1.0);
  vk_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// ---------------------------------------------------------------------------------------------
// Render hooks of every display kind

void vk_driver_render3dinstall() {
  if (isopengl()) vk_driver_openglrender3dinstall();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dinstall());
}
void vk_driver_render3duninstall() {
  if (isopengl()) vk_driver_openglrender3duninstall();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dinstall());
}
void vk_driver_render3dstart() {
  if (isopengl()) vk_driver_openglrender3dstart();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dstart());
}
void vk_driver_render3dstop() {
  if (isopengl()) vk_driver_openglrender3dstop();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dstop());
}
// The mode is not used by either back end.
void vk_driver_render3dshader(vk_tmaterial3d *material, int render, int mode) {
  (void)mode;
  if (isopengl()) vk_driver_openglrender3dshader(material, render);
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dshader(material, render));
}
// The corner count is not needed, since room in the batch is made as the vertices arrive.
void vk_driver_render3dbegin(int nbvertex) {
  (void)nbvertex;
  if (isopengl()) vk_driver_openglrender3dbegin();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dbegin());
}
void vk_driver_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v) {
  if (isopengl()) vk_driver_openglrender3dvertex(x, y, z, a, r, g, b, u, v);
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dvertex(x, y, z, a, r, g, b, u, v));
}
void vk_driver_render3dend() {
  if (isopengl()) vk_driver_openglrender3dend();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dend());
}
// Takes 4 * nbsquare corners; a null array or a count of zero or less draws nothing. OpenGL is
// checked once for the whole list instead of at each corner.
void vk_driver_render3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare) {
  if (corners == nullptr || nbsquare <= 0) return;
  if (isopengl()) {
    vk_driver_openglrender3dsquares(material, render, corners, nbsquare);
    return;
  }
  // The other kinds: the calls themselves.
  for (int k = 0; k < nbsquare; k++) {
    const vk_teng3dcorner *c = corners + 4 * k;
    vk_driver_render3dshader(material, render, 0);
    vk_driver_render3dbegin(4);
    for (int i = 0; i < 4; i++)
      vk_driver_render3dvertex(c[i].x, c[i].y, c[i].z, c[i].alpha, c[i].red, c[i].green, c[i].blue, c[i].u, c[i].v);
    vk_driver_render3dend();
  }
}
void vk_driver_render3dclearscreen() {
  if (isopengl()) vk_driver_openglrender3dclearscreen();
  VK_D3D9_DISPATCH(vk_driver_d3d9render3dclearscreen());
}
void vk_driver_render3dsetstaticcamera(float, float, float, int, int, int) {}

// Kinds other than OpenGL get null, so a null handle has to be accepted as "no static geometry".
vk_tgeom *vk_driver_render3dloadstaticgeom(vk_tscn3d *scene) {
  return isopengl() ? vk_driver_openglloadstaticgeom(scene) : nullptr;
}
void vk_driver_render3dunloadstaticgeom(vk_tgeom *handle) {
  if (isopengl()) vk_driver_openglunloadstaticgeom(handle);
}
void vk_driver_render3ddrawstaticgeom(vk_tgeom *handle) {
  if (isopengl()) vk_driver_opengldrawstaticgeom(handle);
}
vk_tgeom *vk_driver_render3dloaddynamicgeom(vk_tscn3d *scene) {
  return isopengl() ? vk_driver_openglloaddynamicgeom(scene) : nullptr;
}
void vk_driver_render3dunloaddynamicgeom(vk_tgeom *handle) {
  if (isopengl()) vk_driver_openglunloaddynamicgeom(handle);
}
void vk_driver_render3ddrawdynamicgeom(vk_tgeom *handle) {
  if (isopengl()) vk_driver_opengldrawdynamicgeom(handle);
}
void vk_driver_render3dloadmaterial(int count, vk_tmaterial3d *materials) {
  if (isopengl()) vk_driver_openglloadmaterial(count, materials);
  VK_D3D9_DISPATCH(vk_driver_d3d9loadmaterial(count, materials));
}
void vk_driver_render3dunloadmaterial(int count, vk_tmaterial3d *materials) {
  if (isopengl()) vk_driver_openglunloadmaterial(count, materials);
  VK_D3D9_DISPATCH(vk_driver_d3d9unloadmaterial(count, materials));
}
// Returns 0 when neither back end supplies a size.
int vk_driver_render3dgettexturesize(vk_tmaterial3d *material) {
  if (isopengl()) return vk_driver_openglgettexturesize(material);
  VK_D3D9_DISPATCH(return vk_driver_d3d9gettexturesize(material));
  return 0;
}
void vk_driver_render3dscreencapture(uint16_t *buffer, int sizex, int sizey) {
  if (isopengl()) vk_driver_openglscreencapture(buffer, sizex, sizey);
  VK_D3D9_DISPATCH(vk_driver_d3d9screencapture(buffer, sizex, sizey));
}
void vk_driver_render3dupdatematerial(vk_tmaterial3d *material, const uint16_t *buffer, int sizex, int sizey) {
  if (isopengl()) vk_driver_openglupdatematerial(material, buffer, sizex, sizey);
  VK_D3D9_DISPATCH(vk_driver_d3d9updatematerial(material, buffer, sizex, sizey));
}
void vk_driver_render3dscreentomaterial(vk_tmaterial3d *material) {
  if (isopengl()) vk_driver_openglscreentomaterial(material);
  VK_D3D9_DISPATCH(vk_driver_d3d9screentomaterial(material));
}

// ---------------------------------------------------------------------------------------------
// Full-screen release and restore

void vk_driver_openglreleaseresources() {
  // Unloads the GL objects of the listed materials and scenes while keeping the lists themselves,
  // which vk_driver_openglrestoreresources walks to load everything again.
  if (!isopengl()) return;
  if (vk_driver_openglgetmaterialcount() > 0)
    vk_driver_render3dunloadmaterial(vk_driver_openglgetmaterialcount(), vk_driver_openglgetmaterials());
  // The index moves forward while the count is read anew each time, so unloading must not take the
  // scene off the list or the next one would be skipped.
  for (int i = 0; i < vk_driver_openglgetnbstaticscene(); i++) {
    vk_tscn3d *scene = vk_driver_openglgetstaticscene(i);
    vk_driver_render3dunloadstaticgeom(static_cast<vk_tgeom *>(vk_scn3d_getstaticgeomhandle(scene)));
    // The handle is cleared because the geometry behind it has just been unloaded.
    vk_scn3d_setstaticgeomhandle(scene, nullptr);
  }
  for (int i = 0; i < vk_driver_openglgetnbdynamicscene(); i++) {
    vk_tscn3d *scene = vk_driver_openglgetdynamicscene(i);
    vk_driver_render3dunloaddynamicgeom(static_cast<vk_tgeom *>(vk_scn3d_getdynamicgeomhandle(scene)));
    vk_scn3d_setdynamicgeomhandle(scene, nullptr);
  }
}

// Counterpart of vk_driver_openglreleaseresources, to be called once the driver is installed
// again; before that it returns at once. Loading gives new handles, which must be stored back in
// the scenes.
void vk_driver_openglrestoreresources() {
  if (!isopengl()) return;
  for (int i = 0; i < vk_driver_openglgetnbstaticscene(); i++) {
    vk_tscn3d *scene = vk_driver_openglgetstaticscene(i);
    vk_scn3d_setstaticgeomhandle(scene, vk_driver_render3dloadstaticgeom(scene));
  }
  for (int i = 0; i < vk_driver_openglgetnbdynamicscene(); i++) {
    vk_tscn3d *scene = vk_driver_openglgetdynamicscene(i);
    vk_scn3d_setdynamicgeomhandle(scene, vk_driver_render3dloaddynamicgeom(scene));
  }
  if (vk_driver_openglgetmaterialcount() > 0)
    vk_driver_render3dloadmaterial(vk_driver_openglgetmaterialcount(), vk_driver_openglgetmaterials());
}

// Nearest distance of the projection, used in vk_driver_openglrender3dstart. The kinds with a
// depth buffer start at 16 rather than 1, since depth precision is spent mostly close to the near
// plane. Only the kind is tested, so the answer is the same before install.
float vk_driver_getznearlimit() {
  int kind = vk_screen_getdriverid();
  return kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4 || kind == vk_driver_screentyped3d9
             ? 16.0f
             : 1.0f;
}

// Not used for the OpenGL projection here, which takes its far distance from
// vk_eng3d_getclippingzmax.
float vk_driver_getzfarlimit() { return 8388607.0f; }
