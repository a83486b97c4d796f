// The OpenGL kinds in this process, on the display of the test run (Mesa's software renderer):
// the 2D frame read back from the window, the render types of the 3D hooks worked out by hand,
// and scene geometry drawn as the hooks draw the same faces. The Windows build runs the same cases
// through WGL, reading the window back from the screen.
#include <gtest/gtest.h>
// After the test framework: the system's window headers define short names as macros.
#ifdef _WIN32
#include <windows.h>
#else
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "common/vk_testnomesa.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_rendertest.h"
#ifdef _WIN32
#include "driver/windows/vk_driver_windows.h"
#else
#include "driver/linux/vk_driver_linux.h"
#endif
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"
#ifdef VK_TEST_SQUISH
#include <squish.h>
#endif

namespace {

using namespace vk_rendertest;

// setmode uses each name both as the mode's kind and to pick the screen type. Tests that compare
// the two kinds index this array with 0 and 1 and keep one frame list per entry, so a third name
// would also need larger frames arrays there.
const char *const kkinds[] = {"opengl1", "opengl4"};

#ifdef _WIN32
// The screen Wine draws on; nothing to open.
struct Display;
// The pointer value 1 only says that a screen exists. It is tested against null and passed back to
// the functions below, which ignore it, so it must not be dereferenced.
Display *opendisplay() { return GetSystemMetrics(SM_CXSCREEN) > 0 ? reinterpret_cast<Display *>(1) : nullptr; }
void closedisplay(Display *) {}
std::vector<uint32_t> readwindow(Display *, int w, int h) { return vk_rendertest_readwindow(w, h); }
void dismissboxes() { vk_rendertest_dismissboxes(); }
#else
// The caller owns the connection and ends it with closedisplay. Null, for an unset DISPLAY or a
// server that does not answer, makes SetUp skip the test.
Display *opendisplay() { return getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr; }
void closedisplay(Display *x) { XCloseDisplay(x); }
void dismissboxes() {}

// The window's pixels as 0x00RRGGBB, row by row.
std::vector<uint32_t> readwindow(Display *x, int w, int h) {
  // Stays empty when the window or its image cannot be had, so callers check the size before they
  // index the result.
  std::vector<uint32_t> out;
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the structure, so it has to be set
  // before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info)) return out;
  // Sends what this connection has queued and waits until the server has handled it, before the
  // image is asked for.
  XSync(x, False);
  XImage *image = XGetImage(x, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  // The cast comes before the product, so the size is computed as size_t. Pixel (i, y) is stored
  // at y * w + i, and the mask in the loop drops whatever the visual keeps above the 24 colour
  // bits.
  out.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int i = 0; i < w; i++) out[y * w + i] = static_cast<uint32_t>(XGetPixel(image, i, y)) & 0xffffff;
  XDestroyImage(image);
  return out;
}
#endif

// Fixture for the tests that need a real OpenGL window. The suite starts the engine once, the
// first test that gets past the Mesa check opens the display connection, and later tests share it
// until the suite ends. A test picks its kind with setmode and reads the result through window;
// TearDown returns to the console mode, so no test inherits the window of the one before.
class GlTest : public VkEngineSuite<> {
 protected:
  static void SetUpTestSuite() {
    // Mesa reads this variable when its driver is loaded, so it has to be set before the first
    // context is made.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Textures up to 2048 texels take some megabytes.
    table = vk_test_start("", 24 << 20);
    vk_screen_setmode(320, 200, 16, -1, "console");
  }
  static void TearDownTestSuite() {
    if (x) closedisplay(x);
    x = nullptr;
    VkEngineSuite<>::TearDownTestSuite();
  }
  void SetUp() override {
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    // The assignment runs only while x is null: one successful open serves the whole suite, and a
    // failed one is tried again by the next test.
    if (x == nullptr && (x = opendisplay()) == nullptr)
      GTEST_SKIP() << "no X display to open OpenGL windows on";
    VkEngineSuite<>::SetUp();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped. Without a display the base SetUp was not
    // reached, so its TearDown must not run either.
    if (x == nullptr) return;
    vk_screen_setmode(320, 200, 16, -1, "console");
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }

  // Sets an OpenGL mode (put in the table first); false when this machine gives no window of it.
  static bool setmode(const char *kind, int w, int h) {
    // The kind is also the name the mode is looked up by, so the entry inserted here and the
    // vk_screen_setmode call below have to use the same string.
    vk_screen_insertmode(w, h, 32, vk_str_cmp(kind, "opengl4") == 0 ? vk_driver_screentypeopengl4 : vk_driver_screentypeopengl1,
                         nullptr, nullptr, kind);
    vk_screen_setmode(w, h, 32, -1, kind);
    // The result of the switch is judged by its effect: the size has to be the requested one and
    // OpenGL has to be installed. Either one alone could still hold from an earlier mode.
    return vk_screen_getsizex() == w && vk_screen_getsizey() == h && vk_driver_openglisinstalled();
  }

  static std::vector<uint32_t> window(int w, int h) { return readwindow(x, w, h); }

  static inline Display *x = nullptr;
};

// Expands an RGB565 pixel to 0x00RRGGBB with the low bits of each channel left at zero, not filled
// by repeating the high ones. 0xffff becomes 0xf8fcf8 and 0x8000 becomes 0x800000. The masks also
// remove the bits of neighbouring channels that the shifts carry along.
uint32_t widened(uint16_t p) { return ((p << 8) & 0xf80000) | ((p << 5) & 0xfc00) | ((p << 3) & 0xff); }

// ---------------------------------------------------------------------------------------------
// 2D presentation and capture

TEST_F(GlTest, FrameShowsEveryPixelThroughTheConversionRuleAndCapturesBack) {
  // The sizes below include 333 x 217 on purpose of its row length: 666 bytes is no multiple of 4,
  // so an upload or read that pads rows to 4 bytes would slant the picture.
  struct size {
    int w, h;
  };
  for (const char *kind : kkinds)
    for (size s : {size{640, 480}, size{256, 256}, size{333, 217}}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
      ASSERT_TRUE(setmode(kind, s.w, s.h));
      int cw = 0, ch = 0;
      // The client area has to match the mode exactly, otherwise the comparison below, one window
      // pixel for one frame pixel, would not hold.
      vk_driver_openglgetclientsize(&cw, &ch);
      ASSERT_EQ(cw, s.w);
      ASSERT_EQ(ch, s.h);
      EXPECT_EQ(vk_driver_screengetsizex(), s.w);
      uint16_t *frame = static_cast<uint16_t *>(vk_screen_getbuffer());
      ASSERT_NE(frame, nullptr);
      // Every 16-bit value appears (the largest frame holds them all); the corner is white.
      for (int i = 0; i < s.w * s.h; i++) frame[i] = static_cast<uint16_t>(i * 40503u >> 3);
      frame[0] = 0xffff;
      vk_driver_screenflush2d();
      std::vector<uint32_t> shown = window(s.w, s.h);
      ASSERT_EQ(shown.size(), static_cast<size_t>(s.w * s.h));
      // A literal value, independent of widened, so an error in that helper cannot hide the same
      // error in the driver.
      EXPECT_EQ(shown[0], 0xf8fcf8u);
      // Each mismatch raises the count, because wrong++ is evaluated whenever the pixels differ,
      // but only the first five are printed. The final check therefore still sees the full number.
      int wrong = 0;
      for (int i = 0; i < s.w * s.h; i++)
        if (shown[i] != widened(frame[i]) && wrong++ < 5)
          ADD_FAILURE() << "pixel " << i % s.w << "," << i / s.w << ": " << std::hex << shown[i] << " for "
                        << frame[i];
      EXPECT_EQ(wrong, 0);
      // Read back from the drawn frame (now the front buffer: draw it again into the back one).
      vk_driver_openglflush2d();
      // Two bytes per pixel: 333 x 217 needs 144522 bytes. The checks up to the release below are
      // EXPECTs, which do not leave the function, so the buffer is freed even when the comparison
      // fails.
      uint16_t *captured = static_cast<uint16_t *>(vk_mem_alloc(s.w * s.h * 2, VK_HERE));
      vk_driver_render3dscreencapture(captured, s.w, s.h);
      // The picture has gone from 16 bits to the window's channels and back, and has to return bit
      // for bit, first row first.
      EXPECT_EQ(memcmp(captured, frame, static_cast<size_t>(s.w) * s.h * 2), 0);
      vk_mem_dealloc(captured, VK_HERE);
    }
}

// A full screen stretches the mode over the desktop (twice the mode's size and more on the test
// display): every pixel of the draw buffer shows within one client pixel of its place scaled.
TEST_F(GlTest, AFullScreenShowsEveryPixelNearItsScaledPlace) {
  int dw = 0, dh = 0;
  vk_driver_getdesktopsize(&dw, &dh);
  const int w = 640, h = 480;
  // With at least two client pixels per mode pixel in both directions, each source pixel has room
  // to appear. On a smaller desktop some could vanish in the scaling and the test would say
  // nothing.
  if (dw < 2 * w || dh < 2 * h) GTEST_SKIP() << "no desktop twice the mode's size";
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, w, h));
    // The switch sets the mode again, in a window over the whole desktop.
    vk_driver_extsetint(vk_driver_extfullscreenmode, 1);
    ASSERT_TRUE(vk_driver_openglisinstalled());
    ASSERT_EQ(vk_screen_getsizex(), w);
    int cw = 0, ch = 0;
    vk_driver_openglgetclientsize(&cw, &ch);
    // The window now has the desktop's size while the screen still reports 640 x 480, so the draw
    // buffer below keeps the mode's dimensions.
    ASSERT_EQ(cw, dw);
    ASSERT_EQ(ch, dh);
    uint16_t *frame = static_cast<uint16_t *>(vk_screen_getbuffer());
    // The product wraps at 32 bits and its upper half is kept, so neighbours differ strongly:
    // pixel 1 is 0x9e37 and pixel 2 is 0x3c6e. A pixel shown in the wrong place is then unlikely
    // to match by chance.
    for (int i = 0; i < w * h; i++) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    // The first frame may come before the new window is on the screen.
    vk_driver_screenflush2d();
    vk_driver_screenflush2d();
    std::vector<uint32_t> shown = window(dw, dh);
    ASSERT_EQ(shown.size(), static_cast<size_t>(dw * dh));
    int missing = 0;
    for (int y = 0; y < h; y++)
      for (int i = 0; i < w; i++) {
        // The centre of the source pixel, scaled to the client. With dw = 1280 and w = 640, pixel
        // 0 gives 1 * 1280 / 1280 = 1 and pixel 639 gives 1279, the last column.
        int cx = (2 * i + 1) * dw / (2 * w), cy = (2 * y + 1) * dh / (2 * h);
        bool found = false;
        // Searches the 3 x 3 client pixels around that centre and stops at the first match, which
        // allows for either way of rounding when the scale is not a whole number.
        for (int dy = -1; dy <= 1 && !found; dy++)
          for (int dx = -1; dx <= 1 && !found; dx++) {
            int px = cx + dx, py = cy + dy;
            // The bounds are tested before shown is indexed; at the borders of the client the
            // neighbourhood reaches outside the picture.
            found = px >= 0 && py >= 0 && px < dw && py < dh && shown[py * dw + px] == widened(frame[y * w + i]);
          }
        if (!found) missing++;
      }
    EXPECT_EQ(missing, 0);
    // Back to a window of the mode's own size, which the next kind and the tests after this one
    // expect from setmode.
    vk_driver_extsetint(vk_driver_extfullscreenmode, 0);
  }
}

TEST_F(GlTest, Opengl4IsACompatibilityContextAndExtensionsAreFoundByWholeName) {
  ASSERT_TRUE(setmode("opengl4", 160, 120));
  GLint major = 0, profile = 0;
  vk_gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  vk_gl.glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_GE(major, 3);
  EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << profile;
  // The whole list in one string is available in a compatibility context; a core profile returns
  // null for this query, from which no std::string could be built. Trailing spaces are then cut so
  // that the last name is not empty.
  std::string list = reinterpret_cast<const char *>(vk_gl.glGetString(GL_EXTENSIONS));
  while (!list.empty() && list.back() == ' ') list.pop_back();
  // When the list holds a single name, rfind returns npos, and adding 1 wraps to 0, which takes
  // the whole string.
  std::string last = list.substr(list.rfind(' ') + 1);
  // The last name has no separator to rely on after it, so a search that looks for the name plus a
  // space would miss it.
  EXPECT_EQ(vk_driver_openglgetextension(last.c_str(), nullptr), 1) << last;
  // A name in lower case still matches, and an empty function name asks for no function.
  EXPECT_EQ(vk_driver_openglgetextension("gl_arb_texture_compression", ""), 1);
  // This is only the beginning of longer names such as GL_ARB_texture_compression, so a plain
  // substring search would wrongly find it.
  EXPECT_EQ(vk_driver_openglgetextension("GL_ARB_texture", nullptr), 0);
  // With an empty extension name the answer depends on the function alone; the next check needs
  // both the extension and its function.
  EXPECT_NE(vk_driver_openglgetextension("", "glCreateProgram"), 0);
  EXPECT_NE(vk_driver_openglgetextension("GL_ARB_texture_compression", "glCompressedTexImage2DARB"), 0);
}

TEST_F(GlTest, AProgramThatDoesNotCompileEndsTheProcessWithTheFatalCode) {
  // A child of its own: a forked one would share this process's connection to the display. The
  // child starts this program again, which under an emulator is the emulator's own executable.
  if (vk_test_underqemu()) GTEST_SKIP() << "the death test's child starts the emulator, not this program, under qemu";
  // The style is a flag of the whole process, so it is saved here and put back at the end for the
  // other death tests.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches its pattern against standard error only, so dup2 sends the child's
  // standard output there too. The exit(0) is reached only if the program was accepted, and then
  // the exit code differs from the fatal one and the check fails.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        dismissboxes();
        setmode("opengl4", 160, 120);
        vk_driver_openglshaderinstall(0, "void main() { nonsense }", "void main() {}");
        exit(0);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode), "OpenGL vertex program glCompileShader\\(0\\) error:");
  GTEST_FLAG_SET(death_test_style, style);
}

// ---------------------------------------------------------------------------------------------
// 3D hooks

TEST_F(GlTest, RenderTypesBlendAsTheirTableSaysInBothKinds) {
  const int w = 160, h = 120;
  std::vector<uint32_t> frames[2];
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(kkinds[k]);
    ASSERT_TRUE(setmode(kkinds[k], w, h));
    vk_driver_render3dinstall();
    // Relies on the render types being consecutive values from vk_render_null to
    // vk_render_gourmul; a type added between them is drawn here too and needs its expected result
    // in expectsquareframe.
    for (int render = vk_render_null; render <= vk_render_gourmul; render++) {
      SCOPED_TRACE(render);
      startframe();
      drawsquare(render);
      vk_driver_render3dstop();
      vk_driver_screenflush3d();
      std::vector<uint32_t> shown = window(w, h);
      // A fatal failure inside a helper only leaves the helper. This wrapper ends the test as
      // well, so a frame that failed is not added to the comparison.
      ASSERT_NO_FATAL_FAILURE(expectsquareframe(shown, w, h, render));
      // Frames are appended in the order of the render types, 160 x 120 = 19200 pixels each, so
      // equal vectors mean the two kinds agree for each type.
      frames[k].insert(frames[k].end(), shown.begin(), shown.end());
    }
    // The hooks are removed while their context still exists, because the next setmode replaces
    // the window.
    vk_driver_render3duninstall();
  }
  EXPECT_TRUE(frames[0] == frames[1]) << "the two kinds give different frames";
}

TEST_F(GlTest, LongPolygonsGoOnInTheNextBatch) {
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 160, 120));
    vk_driver_render3dinstall();
    for (int render : {vk_render_flat, vk_render_wire}) {
      startframe();
      // Nearly full first, then a fan of 500 vertices (1,494 batch vertices filled, 1,000 wire).
      vk_driver_render3dshader(nullptr, render, 0);
      // Filled, 2640 triangles of three vertices come to 7920. The fan's further 1494 would make
      // 9414, so the long polygon has to cross into a new batch for the limit below to hold.
      for (int f = 0; f < 2640; f++) {
        vk_driver_render3dbegin(3);
        // The three corners share one position far outside the 160 x 120 window, so they fill the
        // batch without marking the frame.
        for (int i = 0; i < 3; i++) vk_driver_render3dvertex(1000, 1000, 100 + i, 255, 0, 0, 0, 0, 0);
        vk_driver_render3dend();
      }
      // Guards the setup: with an emptier batch the polygon would fit and its split would go
      // untested.
      EXPECT_GT(vk_driver_openglgetnbbatched(), 7000);
      drawsquare(render, 500);
      EXPECT_LE(vk_driver_openglgetnbbatched(), vk_driver_openglbatchsize);
      vk_driver_render3dstop();
      vk_driver_screenflush3d();
      std::vector<uint32_t> shown = window(160, 120);
      ASSERT_FALSE(shown.empty());
      // Only the filled square covers the middle of the window; the wire one draws its edges, so
      // its frame is only checked to be readable.
      if (render == vk_render_flat) {
        EXPECT_EQ(shown[60 * 160 + 80], (200u << 16) | (100u << 8) | 50u);
      }
    }
    vk_driver_render3duninstall();
  }
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(GlConversionTest, FansBecomeTrianglesAndStripsJoin) {
  // A flag of 0 starts a new polygon and 1 continues it. Vertices 0 to 2 give one triangle, and 3
  // to 6 give two that share vertex 3: 3,4,5 and 3,5,6.
  const int fanflags[] = {0, 1, 1, 0, 1, 1, 1};
  int out[32];
  int n = vk_driver_openglfantotriangles(fanflags, 7, out);
  EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  // Two strips of three become one by repeating vertices, which makes triangles without area
  // between them. The first strip has an odd length, so 3 is repeated once more: the second strip
  // then starts at position 6. At position 5, an odd place, its triangle would face the other way.
  const int stripflags[] = {0, 1, 1, 0, 1, 1};
  n = vk_driver_opengljoinstrips(stripflags, 6, out);
  EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{0, 1, 2, 2, 3, 3, 3, 4, 5}));
}

// A scene of one object whose mesh holds the square in one face list of the given type.
struct scene {
  // The scene owns nine separate blocks that point to one another, and freescene releases them
  // all. Copying the struct copies only the pointers, so just one copy may be freed.
  vk_tscn3d *scn;
  vk_tobj3d *obj;
  vk_tgeom *geom;
  vk_tgeommesh *mesh;
  vk_tgeomfacelist *list;
  vk_tgeomvertex *vertex;
  vk_tobj3dface *face;
  // Lit colours of the points in the order alpha, red, green, blue, reached through a vertex's
  // pointfaceindex.
  vk_tobj3dpointface *pointface;
  float *points;
};

// The square as a list (two triangles), as fans with the flags 0,1,1,0,1,1,1 (the square's two
// triangles and one facing away) or as two strips joined; buffer indices are the corners (indexed
// types).
scene makescene(int primitive, int type, int objflag, int render) {
  // The blocks are used as zeroed gives them, so counts and pointers not set below are zero; the
  // two primitive lists that are not chosen therefore stay empty.
  scene s;
  s.scn = zeroed<vk_tscn3d>(1);
  s.obj = zeroed<vk_tobj3d>(1);
  s.geom = zeroed<vk_tgeom>(1);
  s.mesh = zeroed<vk_tgeommesh>(1);
  s.list = zeroed<vk_tgeomfacelist>(1);
  s.face = zeroed<vk_tobj3dface>(1);
  s.pointface = zeroed<vk_tobj3dpointface>(4);
  s.points = zeroed<float>(12);
  s.scn->obj3d = s.obj;
  s.scn->nbobj3d = 1;
  s.scn->geom = s.geom;
  s.obj->flag = objflag | vk_obj3d_flagdisplay;
  // With the identity matrix the object's points are already final positions, and the live points
  // and the buffer vertices land on the same pixels.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  memcpy(s.obj->matrix.m, identity, sizeof identity);
  s.obj->nbpoint = 4;
  // Twelve floats are read as four vectors of three, so vk_tvector3 has to be exactly three packed
  // floats.
  s.obj->pointdst3d = reinterpret_cast<vk_tvector3 *>(s.points);
  s.obj->nbface = 1;
  s.obj->face = s.face;
  s.obj->nbpointface = 4;
  s.obj->pointface = s.pointface;
  // The third component is half of the others. It scales green, so a dynamic draw that left out
  // the face colour would show green 100 where 50 is expected.
  for (int c = 0; c < 4; c++) {
    s.face->color[c][0] = 255;
    s.face->color[c][1] = 255;
    s.face->color[c][2] = 128;
    s.face->color[c][3] = 255;
  }
  for (int i = 0; i < 4; i++) {
    s.points[3 * i] = ksquare[i][0];
    s.points[3 * i + 1] = ksquare[i][1];
    s.points[3 * i + 2] = 100;
    s.pointface[i].colordst[0] = kalpha;
    s.pointface[i].colordst[1] = kface.r;
    s.pointface[i].colordst[2] = kface.g;
    s.pointface[i].colordst[3] = kface.b;
  }
  s.geom->type = type;
  s.geom->nbmesh = 1;
  s.geom->mesh = s.mesh;
  s.mesh->nbfacelist = 1;
  s.mesh->facelist = s.list;
  s.mesh->nbface = 1;
  s.mesh->nbtriangle = 2;
  s.list->render = render;
  // No material: the list is drawn untextured. The full-screen test changes this to 0, the first
  // material of its scene.
  s.list->nummaterial3d = -1;
  // Corner order of each primitive kind, and its flags.
  std::vector<int> corners, flags;
  if (primitive == 0) {
    corners = {0, 1, 2, 0, 2, 3};
    flags = {0, 1, 1, 0, 1, 1};
  } else if (primitive == 1) {
    corners = {0, 1, 2, 0, 2, 3, 1};
    flags = {0, 1, 1, 0, 1, 1, 1};
  } else {
    // 1,2,0 is the triangle 0,1,2 started one corner later, so its facing is kept. It also ends on
    // corner 0, where the second strip begins.
    corners = {1, 2, 0, 0, 2, 3};
    flags = {0, 1, 1, 0, 1, 1};
  }
  int n = static_cast<int>(corners.size());
  s.vertex = zeroed<vk_tgeomvertex>(n);
  // The same corner number serves as point, lit colour and buffer index. The six vertices of the
  // triangle list thus use only the indices 0 to 3, without a gap, which the refusal test later
  // breaks on purpose.
  for (int i = 0; i < n; i++) {
    vk_tgeomvertex &v = s.vertex[i];
    int c = corners[i];
    v.flag = flags[i];
    v.pointindex = c;
    v.pointfaceindex = c;
    v.bufferindex = c;
    v.x = ksquare[c][0];
    v.y = ksquare[c][1];
    v.z = 100;
    v.a = kalpha;
    v.r = kface.r;
    v.g = kface.g;
    v.b = kface.b;
  }
  if (primitive == 0) {
    s.list->nbtriangle = n;
    s.list->triangle = s.vertex;
  } else if (primitive == 1) {
    s.list->nbfan = n;
    s.list->fan = s.vertex;
  } else {
    s.list->nbstrip = n;
    s.list->strip = s.vertex;
  }
  return s;
}

// Call this only after the geometry is unloaded: the driver keeps the scene's address while it is
// loaded and vk_driver_openglgetstaticscene hands it out.
void freescene(scene &s) {
  for (void *p : {static_cast<void *>(s.scn), static_cast<void *>(s.obj), static_cast<void *>(s.geom),
                  static_cast<void *>(s.mesh), static_cast<void *>(s.list), static_cast<void *>(s.vertex),
                  static_cast<void *>(s.face), static_cast<void *>(s.pointface), static_cast<void *>(s.points)})
    vk_mem_dealloc(p, VK_HERE);
}

TEST_F(GlTest, StaticAndDynamicGeometryDrawAsTheHooksDo) {
  const int w = 160, h = 120;
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, w, h));
    vk_driver_render3dinstall();
    // The reference frame of this kind, drawn vertex by vertex through the hooks; the static
    // variants below are compared with it in full.
    startframe();
    drawsquare(vk_render_gour);
    vk_driver_render3dstop();
    vk_driver_screenflush3d();
    std::vector<uint32_t> hooks = window(w, h);
    ASSERT_FALSE(hooks.empty());
    // Three primitives, two types and static or dynamic give twelve scenes per kind. Each is
    // built, loaded, drawn, read back, unloaded and freed before the next.
    for (int primitive = 0; primitive < 3; primitive++)
      for (int type : {vk_geom_typetrianglelist, vk_geom_typetrianglelistindexed})
        for (int dynamic = 0; dynamic < 2; dynamic++) {
          SCOPED_TRACE("primitive " + std::to_string(primitive) + " type " + std::to_string(type) + " dynamic " +
                       std::to_string(dynamic));
          scene s = makescene(primitive, type, dynamic ? vk_obj3d_flagdynamicgeom : vk_obj3d_flagstaticgeom,
                              vk_render_gour);
          vk_tgeom *handle = dynamic ? vk_driver_render3dloaddynamicgeom(s.scn) : vk_driver_render3dloadstaticgeom(s.scn);
          ASSERT_EQ(handle, s.geom);
          startframe();
          if (dynamic) {
            // The object's live values: lit colour = vertex x face / 256.
            s.obj->flag |= vk_obj3d_flagdynamiclightset;
            vk_driver_render3ddrawdynamicgeom(handle);
          } else {
            vk_driver_render3ddrawstaticgeom(handle);
          }
          vk_driver_render3dstop();
          vk_driver_screenflush3d();
          std::vector<uint32_t> shown = window(w, h);
          ASSERT_EQ(shown.size(), hooks.size());
          if (dynamic) {
            // Integer arithmetic gives 200 * 255 / 256 = 199, 100 * 128 / 256 = 50 and 50 * 255 /
            // 256 = 49. The comparison allows 1 per channel, since the GL may round where this
            // truncates.
            uint32_t want = (200u * 255 / 256) << 16 | (100u * 128 / 256) << 8 | (50u * 255 / 256);
            uint32_t centre = shown[(h / 2) * w + w / 2];
            for (int c = 0; c < 3; c++) EXPECT_NEAR(static_cast<int>(centre >> (8 * c) & 255), static_cast<int>(want >> (8 * c) & 255), 1);
          } else {
            // Static geometry keeps the vertex colours without the face factor, so each pixel of
            // the frame has to equal the hooks' one.
            EXPECT_TRUE(shown == hooks);
          }
          if (dynamic)
            vk_driver_render3dunloaddynamicgeom(handle);
          else
            vk_driver_render3dunloadstaticgeom(handle);
          freescene(s);
        }
    vk_driver_render3duninstall();
  }
}

TEST_F(GlTest, ScenesAreRememberedOnceAndForgottenOneByOne) {
  ASSERT_TRUE(setmode("opengl4", 160, 120));
  vk_driver_render3dinstall();
  scene a = makescene(0, vk_geom_typetrianglelist, vk_obj3d_flagstaticgeom, vk_render_flat);
  scene b = makescene(0, vk_geom_typetrianglelist, vk_obj3d_flagstaticgeom, vk_render_flat);
  // The counts are taken relative to this, so the test does not depend on the list being empty at
  // the start.
  int before = vk_driver_openglgetnbstaticscene();
  vk_driver_render3dloadstaticgeom(a.scn);
  vk_driver_render3dunloadstaticgeom(a.geom);
  // Loaded a second time after being unloaded, the first scene must count once: with the second
  // scene the list grows by 2, not 3.
  vk_driver_render3dloadstaticgeom(a.scn);
  vk_driver_render3dloadstaticgeom(b.scn);
  EXPECT_EQ(vk_driver_openglgetnbstaticscene(), before + 2);
  vk_driver_render3dunloadstaticgeom(a.geom);
  // Fatal, because the next line reads the entry at index before, which exists only if exactly one
  // scene is left. Removing the first scene has to move the second down into its place.
  ASSERT_EQ(vk_driver_openglgetnbstaticscene(), before + 1);
  EXPECT_EQ(vk_driver_openglgetstaticscene(before), b.scn);
  vk_driver_render3dunloadstaticgeom(b.geom);
  EXPECT_EQ(vk_driver_openglgetnbstaticscene(), before);
  freescene(a);
  freescene(b);
  vk_driver_render3duninstall();
}

TEST_F(GlTest, IndexedMeshWithAGapInItsIndicesIsRefused) {
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 160, 120));
    vk_driver_render3dinstall();
    for (int dynamic = 0; dynamic < 2; dynamic++) {
      scene s = makescene(0, vk_geom_typetrianglelistindexed, dynamic ? vk_obj3d_flagdynamicgeom : vk_obj3d_flagstaticgeom,
                          vk_render_flat);
      // Only the last of the six vertices uses corner 3, so the indices become 0,1,2,0,2,9: four
      // distinct vertices, but a highest index far past the fourth.
      for (int i = 0; i < 6; i++) s.vertex[i].bufferindex = s.vertex[i].bufferindex == 3 ? 9 : s.vertex[i].bufferindex;
      vk_tgeom *handle = dynamic ? vk_driver_render3dloaddynamicgeom(s.scn) : vk_driver_render3dloadstaticgeom(s.scn);
      // Null pointers show that no buffers were made for the mesh. Static geometry under opengl1
      // is left out of this check, and is only loaded, drawn and unloaded.
      if (std::string(kind) == "opengl4" || dynamic) {
        EXPECT_EQ(dynamic ? vk_geom_meshgetdynamicpointer(s.mesh) : vk_geom_meshgetstaticpointer(s.mesh), nullptr);
        EXPECT_EQ(vk_geom_facelistgettrianglepointer(s.list), nullptr);
      }
      // Nothing is read back here. The draw and the unload only have to get through with a mesh
      // that was refused.
      startframe();
      if (dynamic)
        vk_driver_render3ddrawdynamicgeom(handle);
      else
        vk_driver_render3ddrawstaticgeom(handle);
      vk_driver_render3dstop();
      if (dynamic)
        vk_driver_render3dunloaddynamicgeom(handle);
      else
        vk_driver_render3dunloadstaticgeom(handle);
      freescene(s);
    }
    vk_driver_render3duninstall();
  }
}

// ---------------------------------------------------------------------------------------------
// Textures

// A material with a prepared texture of the given edge, drawn from a picture of one colour (or of
// four quarters when two colours are given), with every quality acceptable unless told.
template <typename F>
F glfunction(const char *name) {
  // F has to be the function's exact type, since the cast cannot check it. A pointer belongs to
  // the current context's kind, so the tests fetch it again after each setmode and check it before
  // use.
  return reinterpret_cast<F>(vk_driver_openglgetprocaddress(name));
}

TEST(GlTextureChoiceTest, KindByAlphaFormatsCompressionAndQuality) {
  const int all = 0x1f0, limit = vk_bitmap_qualitylimit;
  // q2, q3, q5 and q6 go into the quality slots of the same number, and kind is the expected
  // answer.
  struct choice {
    int caps, alpha, compressible, q2, q3, q5, q6, kind;
  };
  // The lower figure wins and a figure at the limit rules its kind out. Without compression, 10
  // against 10 in slots 5 and 6 gives the 15-bit kind, 9 against 10 the 12-bit one, and both at
  // the limit leave the 32-bit one.
  const choice cases[] = {
      {all, 0, 1, 10, 10, 10, 10, vk_material3d_texturetypes3t1},
      {all, 0, 0, 10, 10, 10, 10, vk_material3d_texturetype16bit},
      {all, 0, 1, limit, 10, 10, 10, vk_material3d_texturetype16bit},
      {all & ~0x80, 0, 1, 10, 10, 10, 10, vk_material3d_texturetype16bit},
      {0x20 | 0x40, 0, 1, 10, 10, 10, 10, vk_material3d_texturetype24bit},
      {all, 1, 1, 10, 10, 10, 10, vk_material3d_texturetypes3t5},
      {all, 1, 0, 10, 10, 10, 10, vk_material3d_texturetype15bitrgba},  // equal qualities
      {all, 1, 0, 10, 10, 9, 10, vk_material3d_texturetype12bitrgba},
      {all, 1, 1, 10, limit, 10, 9, vk_material3d_texturetype15bitrgba},
      {0x10 | 0x20, 1, 0, 10, 10, 10, 10, vk_material3d_texturetype12bitrgba},
      {all, 1, 0, 10, 10, limit, 10, vk_material3d_texturetype15bitrgba},
      {all, 1, 0, 10, 10, limit, limit, vk_material3d_texturetype32bitrgba},
      {0x10, 1, 1, 10, 10, 10, 10, vk_material3d_texturetype32bitrgba},
  };
  for (const choice &c : cases) {
    int q[vk_material3d_nbqualitytype] = {};
    q[2] = c.q2;
    q[3] = c.q3;
    q[5] = c.q5;
    q[6] = c.q6;
    EXPECT_EQ(vk_driver_openglchoosekind(c.caps, c.alpha, c.compressible, q), c.kind)
        << "caps " << c.caps << " alpha " << c.alpha << " compressible " << c.compressible;
  }
}

TEST_F(GlTest, EachKindReadsBackLevelByLevelAsTheCacheGaveIt) {
  using gettex = void (*)(GLenum, GLint, GLenum, GLenum, void *);
  using getcompressed = void (*)(GLenum, GLint, void *);
  using getlevel = void (*)(GLenum, GLint, GLenum, GLint *);
  const int limit = vk_bitmap_qualitylimit;
  // A format of 0 marks the compressed kinds, which are read back as raw blocks; the others name
  // the layout in which the texels are to be returned.
  struct kindcase {
    int caps, alpha, q2, q3, q5, q6, kind;
    GLenum format, type;
    int bytes;
  };
  // The capabilities and figures of each row leave one kind to be chosen. In the 15-bit row slots
  // 5 and 6 are both 2, so the tie decides, as in the choice test above.
  const kindcase cases[] = {
      {0x1f0, 0, 1, 1, 1, 1, vk_material3d_texturetypes3t1, 0, 0, 0},
      {0x1f0, 1, 1, 1, 1, 1, vk_material3d_texturetypes3t5, 0, 0, 0},
      {0x1f0, 0, limit, 1, 1, 1, vk_material3d_texturetype16bit, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
      {0x1f0 & ~0x10, 0, limit, 1, 1, 1, vk_material3d_texturetype24bit, GL_RGB, GL_UNSIGNED_BYTE, 3},
      {0x1f0, 1, 1, limit, 1, 2, vk_material3d_texturetype12bitrgba, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
      {0x1f0, 1, 1, limit, 2, 2, vk_material3d_texturetype15bitrgba, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},
      {0x1f0, 1, 1, limit, limit, limit, vk_material3d_texturetype32bitrgba, GL_RGBA, GL_UNSIGNED_BYTE, 4},
  };
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 160, 120));
    // Mesa's software renderer takes every format of the probe.
    EXPECT_EQ(vk_driver_openglgetcaps(), 0x1f0);
    GLint max = 0;
    vk_gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // The context itself allows 16384, so the 2048 that the size test expects for a texture of
    // that edge is a bound of the driver.
    EXPECT_EQ(max, 16384);
    auto readtex = glfunction<gettex>("glGetTexImage");
    // The opengl1 kind reaches this function under its extension name.
    auto readcompressed = glfunction<getcompressed>(std::string(kind) == "opengl4" ? "glGetCompressedTexImage" : "glGetCompressedTexImageARB");
    auto level = glfunction<getlevel>("glGetTexLevelParameteriv");
    ASSERT_TRUE(readtex && readcompressed && level);
    vk_driver_render3dinstall();
    for (const kindcase &c : cases) {
      SCOPED_TRACE(c.kind);
      // Capabilities and qualities are read when the material is loaded, so both have to be in
      // place before the load below.
      vk_driver_openglsetcaps(c.caps);
      // Four quarters of two colours, so that a level read from the wrong place shows.
      material t = makematerial(16, c.alpha, 0x80c04020u, 0, 16, 0x30105090u);
      t.setquality(2, c.q2);
      t.setquality(3, c.q3);
      t.setquality(5, c.q5);
      t.setquality(6, c.q6);
      vk_driver_render3dloadmaterial(1, t.m);
      vk_tdrivertexture *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->kind, c.kind);
      EXPECT_EQ(entry->size, 16);
      vk_gl.glBindTexture(GL_TEXTURE_2D, entry->texture);
      // The default alignment of 4 would pad short rows: at 24 bits a level 2 texels wide has 6
      // bytes per row and would be returned as 8, which the packed bitmap does not match.
      vk_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      int levels = 0;
      // The edge halves from 16 to 1, which makes the five levels checked after the loop; size
      // becomes 0 after the last one and ends it.
      for (int size = 16, l = 0; size > 0; size >>= 1, l++, levels++) {
        vk_tbitmap *want = vk_material3d_getcachedtexture(t.m, c.kind, size);
        ASSERT_NE(want, nullptr);
        // Filled with 0xee, so bytes that the GL did not write differ from most pictures, and with
        // 64 bytes to spare beyond the bitmap's size.
        std::vector<uint8_t> got(static_cast<size_t>(vk_bitmap_getsize(want)) + 64, 0xee);
        GLint width = 0;
        level(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, size);
        if (c.format == 0)
          readcompressed(GL_TEXTURE_2D, l, got.data());
        else
          readtex(GL_TEXTURE_2D, l, c.format, c.type, got.data());
        EXPECT_EQ(memcmp(got.data(), vk_bitmap_getpicture(want), static_cast<size_t>(vk_bitmap_getsize(want))), 0)
            << "level " << l;
        vk_bitmap_free(want);
      }
      EXPECT_EQ(levels, 5);
      // Unload comes before freematerial: it clears the handle in the material, which therefore
      // has to exist still.
      vk_driver_render3dunloadmaterial(1, t.m);
      EXPECT_EQ(vk_material3d_gethandle3d(t.m), nullptr);
      freematerial(t);
    }
    vk_driver_render3duninstall();
  }
}

#ifdef VK_TEST_SQUISH
// libsquish's DXT1 and DXT5 blocks of a picture, held by a material's texture cache, go to the GL
// as they are (the material's qualities choose the block kinds) and read back within 1 per channel
// of libsquish's own decompression: Mesa decodes them as libsquish does, but for the rounding of
// the interpolated colours.
TEST_F(GlTest, LibsquishBlocksFromTheCacheReadBackAsLibsquishDecompresses) {
  using gettex = void (*)(GLenum, GLint, GLenum, GLenum, void *);
  const int edge = 64;
  std::vector<uint8_t> source;  // RGBA, libsquish's order: ramps, a checker, noise, an alpha ramp with a hole
  // A fixed seed, and the generator's sequence is set by the C++ standard, so each run compresses
  // the same picture.
  std::mt19937 random(613);
  for (int y = 0; y < edge; y++)
    for (int x = 0; x < edge; x++) {
      const int noise = static_cast<int>(random() % 24);
      const bool hole = x > 20 && x < 30 && y > 20 && y < 30;
      source.insert(source.end(), {uint8_t((x * 4 + noise) & 255), uint8_t(((x + y) * 2) & 255),
                                   uint8_t(((x / 16 + y / 16) & 1) ? 220 : 30 + noise), uint8_t(hole ? 0 : y * 4)});
    }
  const struct {
    int type, flags, alpha;
  } kinds[] = {{vk_material3d_texturetypes3t1, squish::kDxt1, 0}, {vk_material3d_texturetypes3t5, squish::kDxt5, 1}};
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 160, 120));
    auto readtex = glfunction<gettex>("glGetTexImage");
    ASSERT_NE(readtex, nullptr);
    vk_driver_render3dinstall();
    for (const auto &k : kinds) {
      SCOPED_TRACE(k.type);
      std::vector<uint8_t> picture = source;
      // libsquish treats DXT1 pixels with alpha below 128 as transparent. The ramp y * 4 stays
      // under that in the first 32 rows, so the opaque case needs its alpha raised to 255.
      if (!k.alpha)
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
      std::vector<uint8_t> blocks(static_cast<size_t>(squish::GetStorageRequirements(edge, edge, k.flags)));
      // The fit only affects how the compressor searches for colours; decompression below needs
      // the block format alone.
      squish::CompressImage(picture.data(), edge, edge, blocks.data(), k.flags | squish::kColourClusterFit);
      std::vector<uint8_t> reference(static_cast<size_t>(edge) * edge * 4);
      squish::DecompressImage(reference.data(), edge, edge, blocks.data(), k.flags);

      // The cache: the blocks as the texture of the kind, its figure the only good one.
      const std::string name = "glsquish" + std::to_string(k.type);
      chunk3dtool::texturecache cache;
      cache.alpha = k.alpha;
      // With all other figures at the limit, only the slot of this kind is acceptable, so the
      // driver has to take the blocks as they are.
      for (int &q : cache.quality) q = vk_bitmap_qualitylimit;
      cache.quality[k.type] = 1;
      cache.textures.push_back(vk_testmaterial::blocktexture(k.type, edge, name, blocks));
      const std::string path = vk_testmaterial::cachedirectory() + "/" + name + ".txc";
      vk_testmaterial::writecache(path, cache);
      vk_material3d_setcachedtexturedirectory(vk_testmaterial::cachedirectory().c_str());

      // One level: the cache holds no smaller ones.
      vk_tmaterial3d *m = zeroed<vk_tmaterial3d>(1);
      m->flags = vk_material3d_flagnomipmap;
      // The bitmap carries the same name as the cache file written above; that is the link between
      // the material and its blocks.
      m->bitmap = vk_bitmap_create(name.c_str(), edge, edge, 32);
      // The load must print nothing: a cache that was missing or refused could otherwise pass
      // unnoticed until the texels are compared.
      std::string said = vk_test_capture([&] { vk_driver_render3dloadmaterial(1, m); });
      EXPECT_EQ(said, "");
      vk_tdrivertexture *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(m));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->kind, k.type);
      EXPECT_EQ(entry->size, edge);
      vk_gl.glBindTexture(GL_TEXTURE_2D, entry->texture);
      vk_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      std::vector<uint8_t> got(reference.size(), 0xee);
      readtex(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
      // far counts the bytes that are off by more than 1 and first keeps the place of the
      // earliest. far++ runs only for such bytes, so it is 0 just once.
      int far = 0, exact = 0, first = -1;
      for (size_t i = 0; i < got.size(); i++) {
        const int d = std::abs(got[i] - reference[i]);
        exact += d == 0;
        if (d > 1 && far++ == 0) first = static_cast<int>(i);
      }
      EXPECT_EQ(far, 0) << "first at byte " << first << ": " << int(got[static_cast<size_t>(first < 0 ? 0 : first)])
                        << " for " << int(reference[static_cast<size_t>(first < 0 ? 0 : first)]);
      EXPECT_GT(exact, static_cast<int>(got.size()) / 2);  // a picture read from elsewhere would not be
      vk_driver_render3dunloadmaterial(1, m);
      vk_bitmap_free(m->bitmap);
      vk_mem_dealloc(m, VK_HERE);
      std::remove(path.c_str());
      vk_material3d_setcachedtexturedirectory("");
    }
    vk_driver_render3duninstall();
  }
}
#endif

TEST_F(GlTest, TextureSizesFollowReductionMaximumAndMipmapping) {
  using getlevel = void (*)(GLenum, GLint, GLenum, GLint *);
  ASSERT_TRUE(setmode("opengl4", 160, 120));
  auto level = glfunction<getlevel>("glGetTexLevelParameteriv");
  ASSERT_NE(level, nullptr);
  vk_driver_render3dinstall();
  struct sizecase {
    int prepared, reduction, flags, size, levels;
  };
  // A reduction halves the edge that many times: 256 by 2 gives 64, with 7 levels down to 1. By 9
  // it would reach 0 and is held at 1. Dynamic and unmipmapped textures have a single level.
  const sizecase cases[] = {
      {256, 0, 0, 256, 9},
      {256, 2, 0, 64, 7},
      {256, 9, 0, 1, 1},
      {256, 0, vk_material3d_flagdynamic, 256, 1},
      {256, 0, vk_material3d_flagnomipmap, 256, 1},
      {16384, 0, vk_material3d_flagnomipmap, 2048, 1},
  };
  // The option is read from the global field store.
  vk_tfield *saved = vk_sys_getfield();
  vk_tfield *store = vk_field_new();
  vk_field_insertkey(store, "render_texturereduction", "0", "int");
  vk_sys_setfield(store);
  for (const sizecase &c : cases) {
    SCOPED_TRACE(c.prepared);
    SCOPED_TRACE(c.reduction);
    vk_field_setnamedkeyint(store, "render_texturereduction", c.reduction);
    material t = makematerial(c.prepared, 0, 0xff808080u, c.flags);
    vk_driver_render3dloadmaterial(1, t.m);
    vk_tdrivertexture *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, c.size);
    // Only dynamic materials report their texture's size; the others answer 0 even though they
    // have a texture.
    EXPECT_EQ(vk_driver_render3dgettexturesize(t.m), c.flags & vk_material3d_flagdynamic ? c.size : 0);
    vk_gl.glBindTexture(GL_TEXTURE_2D, entry->texture);
    int levels = 0;
    // Counts levels until the GL reports width 0 for one that does not exist. The break skips the
    // increment, so levels is the number found, and 20 bounds the loop should the query keep
    // answering.
    for (GLint width = 1; width > 0 && levels < 20; levels++) {
      width = 0;
      level(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &width);
      if (width == 0) break;
    }
    EXPECT_EQ(levels, c.levels);
    vk_driver_render3dunloadmaterial(1, t.m);
    freematerial(t);
  }
  // The earlier store goes back before this one is freed, so the global pointer does not refer to
  // released memory.
  vk_sys_setfield(saved);
  vk_field_free(store);
  vk_driver_render3duninstall();
}

TEST_F(GlTest, ALargerSetGrowsTheTableAndKeepsTheHandlesOfTheFirst) {
  ASSERT_TRUE(setmode("opengl1", 160, 120));
  vk_driver_render3dinstall();
  vk_tmaterial3d *first = zeroed<vk_tmaterial3d>(2), *second = zeroed<vk_tmaterial3d>(5);
  vk_driver_render3dloadmaterial(2, first);
  vk_driver_render3dloadmaterial(5, second);
  // Both handles are read after the second load, because growing the table may move it; a pointer
  // taken between the two loads could be stale.
  vk_tdrivertexture *a = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(&first[1]));
  vk_tdrivertexture *b = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(&second[4]));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both sets count their entries from the start of the table: second[4] is entry 4 and first[1]
  // is entry 1. Had the second set been appended to the first, the distance would be 5.
  EXPECT_EQ(b - a, 3);  // one table, the handles of the first set moved with it
  vk_driver_render3dunloadmaterial(5, second);
  vk_driver_render3dunloadmaterial(2, first);
  vk_mem_dealloc(first, VK_HERE);
  vk_mem_dealloc(second, VK_HERE);
  vk_driver_render3duninstall();
}

TEST_F(GlTest, TexturedRenderTypesBlendAsTheirTableSaysInBothKinds) {
  const int w = 160, h = 120;
  const colour texel = {40, 160, 220};
  std::vector<uint32_t> frames[2];
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(kkinds[k]);
    ASSERT_TRUE(setmode(kkinds[k], w, h));
    vk_driver_render3dinstall();
    // The two values on either side of one half, for the render types that either keep or drop a
    // texel by its alpha.
    for (int texelalpha : {128, 127}) {
      // Packed as alpha, red, green, blue: with alpha 128 the texel is 0x8028a0dc.
      uint32_t c = static_cast<uint32_t>(texelalpha) << 24 | texel.r << 16 | texel.g << 8 | texel.b;
      // Alpha kept exactly (no quality for the 4- and 5-bit forms), one level, no filtering.
      material t = makematerial(4, 1, c, vk_material3d_flagnomipmap | vk_material3d_flagnofiltering);
      // With these three slots at the limit the 32-bit kind is left. A 4- or 5-bit kind would
      // round 127 and 128 and blur the difference the test depends on.
      for (int q : {3, 5, 6}) t.setquality(q, vk_bitmap_qualitylimit);
      vk_driver_render3dloadmaterial(1, t.m);
      for (int render = vk_render_map; render <= vk_render_gourmapalpha; render++) {
        SCOPED_TRACE(render);
        // The other types were already checked with alpha 128; only the two binary ones have to
        // change their result at 127.
        if (texelalpha == 127 && render != vk_render_mapbinary && render != vk_render_gourmapbinary) continue;
        startframe();
        vk_driver_render3dshader(t.m, render, 0);
        vk_driver_render3dbegin(4);
        // White corners leave the texel unscaled, so the expected centre follows from the texel,
        // its alpha and the render type alone.
        for (int i = 0; i < 4; i++) vk_driver_render3dvertex(ksquare[i][0], ksquare[i][1], 100, 255, 255, 255, 255, 0, 0);
        vk_driver_render3dend();
        vk_driver_render3dstop();
        vk_driver_screenflush3d();
        std::vector<uint32_t> shown = window(w, h);
        ASSERT_EQ(shown.size(), static_cast<size_t>(w * h));
        uint32_t centre = shown[(h / 2) * w + w / 2];
        expectblend(centre, texel, texelalpha, render);
        frames[k].insert(frames[k].end(), shown.begin(), shown.end());
      }
      vk_driver_render3dunloadmaterial(1, t.m);
      freematerial(t);
    }
    vk_driver_render3duninstall();
  }
  EXPECT_TRUE(frames[0] == frames[1]) << "the two kinds give different frames";
}

TEST_F(GlTest, FrameCopiedIntoADynamicMaterialIsUpright) {
  using gettex = void (*)(GLenum, GLint, GLenum, GLenum, void *);
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 256, 256));
    auto readtex = glfunction<gettex>("glGetTexImage");
    ASSERT_NE(readtex, nullptr);
    vk_driver_render3dinstall();
    // Dynamic: never compressed, one level; opaque: RGB565.
    material t = makematerial(64, 0, 0xff000000u, vk_material3d_flagdynamic);
    vk_driver_render3dloadmaterial(1, t.m);
    ASSERT_EQ(vk_driver_render3dgettexturesize(t.m), 64);
    // The top half red, the bottom half blue, at half level: a full level passes through the
    // window's 8-bit channels as 0xf8, which the drivers take back to 5 bits differently
    // (softpipe rounds it to 30), while half of it comes back exact.
    uint16_t *frame = static_cast<uint16_t *>(vk_screen_getbuffer());
    // Rows 0 to 127 are red and the rest blue, each at 16 of 31 steps, which is 0x80 in an 8-bit
    // channel and returns to 16 without loss.
    for (int i = 0; i < 256 * 256; i++) frame[i] = i < 128 * 256 ? 0x8000 : 0x0010;
    vk_driver_openglflush2d();
    // Copies from the frame just drawn, so it has to follow the flush above directly, before
    // anything else is drawn.
    vk_driver_render3dscreentomaterial(t.m);
    static uint16_t texels[64 * 64];
    vk_tdrivertexture *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
    vk_gl.glBindTexture(GL_TEXTURE_2D, entry->texture);
    vk_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    readtex(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels);
    // The whole frame of 256 rows shrinks into 64, so texel rows 0 and 10 come from the red half
    // and rows 50 and 63 from the blue one. OpenGL counts window rows from the bottom, so a copy
    // without a flip would swap the colours.
    EXPECT_EQ(texels[0], 0x8000);
    EXPECT_EQ(texels[10 * 64 + 20], 0x8000);
    EXPECT_EQ(texels[63 * 64 + 63], 0x0010);
    EXPECT_EQ(texels[50 * 64 + 5], 0x0010);
    vk_driver_render3dunloadmaterial(1, t.m);
    freematerial(t);
    vk_driver_render3duninstall();
  }
}

TEST_F(GlTest, AFullScreenSwitchLoadsTexturesAndScenesAgain) {
  int dw = 0, dh = 0;
  vk_driver_getdesktopsize(&dw, &dh);
  if (dw < 320 || dh < 240) GTEST_SKIP() << "no desktop for a full screen";
  for (const char *kind : kkinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(setmode(kind, 320, 240));
    vk_driver_render3dinstall();
    material t = makematerial(8, 0, 0xff20c040u, vk_material3d_flagnomipmap);
    vk_driver_render3dloadmaterial(1, t.m);
    scene sc = makescene(0, vk_geom_typetrianglelist, vk_obj3d_flagstaticgeom, vk_render_map);
    sc.scn->material3d = t.m;
    sc.scn->nbmaterial3d = 1;
    sc.list->nummaterial3d = 0;
    // White vertices with full alpha let the texel's colour through unchanged for the value
    // checked below.
    for (int i = 0; i < 6; i++) sc.vertex[i].r = sc.vertex[i].g = sc.vertex[i].b = sc.vertex[i].a = 255;
    // The handle is stored in the scene because the switch loads the scene again; after it the
    // test takes the handle from there and not from this call.
    vk_scn3d_setstaticgeomhandle(sc.scn, vk_driver_render3dloadstaticgeom(sc.scn));
    vk_driver_extsetint(vk_driver_extfullscreenmode, 1);
    ASSERT_TRUE(vk_driver_openglisinstalled());
    // New context, the same set and scene in it.
    EXPECT_NE(vk_material3d_gethandle3d(t.m), nullptr);
    EXPECT_EQ(vk_scn3d_getstaticgeomhandle(sc.scn), sc.geom);
    EXPECT_EQ(vk_driver_openglgetnbstaticscene(), 1);
    startframe();
    vk_driver_render3ddrawstaticgeom(static_cast<vk_tgeom *>(vk_scn3d_getstaticgeomhandle(sc.scn)));
    vk_driver_render3dstop();
    // The textured square in the middle of the client, read back as RGB565.
    int cw = 0, ch = 0;
    // The client now has the desktop's size, so the capture buffer is measured by it and not by
    // the 320 x 240 mode.
    vk_driver_openglgetclientsize(&cw, &ch);
    uint16_t *captured = static_cast<uint16_t *>(vk_mem_alloc(cw * ch * 2, VK_HERE));
    // Taken before any screen flush, which would move the finished frame from the back buffer to
    // the front.
    vk_driver_render3dscreencapture(captured, cw, ch);
    // The texel 0x20c040 in RGB565: red 4, green 48 and blue 8 combine to 0x2608.
    EXPECT_EQ(captured[(ch / 2) * cw + cw / 2], ((0x20 >> 3) << 11) | ((0xc0 >> 2) << 5) | (0x40 >> 3));
    vk_mem_dealloc(captured, VK_HERE);
    // Leaving the full screen switches the window again while set and scene are still loaded, so
    // both are unloaded only afterwards, and their memory is freed last.
    vk_driver_extsetint(vk_driver_extfullscreenmode, 0);
    vk_driver_render3dunloadstaticgeom(sc.geom);
    vk_driver_render3dunloadmaterial(1, t.m);
    freescene(sc);
    freematerial(t);
    vk_driver_render3duninstall();
  }
}

}  // namespace
