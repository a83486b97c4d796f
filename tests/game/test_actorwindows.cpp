// A level's frame drawn by the base in console mode and in windows of every kind this platform has
// ("gdi" and "opengl1" here, "gdi" and "d3d9" in the Windows build under Wine): eight actors, each
// a box of its own colour, stand before the camera; some are marked visible by the frame, the others
// have their display off, stand beyond three lod distances or behind the camera. The frame differs
// from the same level's frame without actors exactly in pixels of the visible actors' colours, each
// visible actor shows, no other does; a kind drawing through the software renderer draws the
// console's frame and its window shows it pixel for pixel, a hardware kind's frame (read back from
// the device) shows the same actors within the bounds of its rasterizer.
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "tools/basechunktool.h"
#include "world/vk_octree.h"
#ifdef _WIN32
#include "driver/vk_rendertest.h"
#else
#include "driver/linux/vk_driver_linux.h"
#endif

namespace {

constexpr int kwidth = 320, kheight = 240;

// The actors: a box of kside across and kheight tall over its place, in its own colour. The
// camera stands at (0, -30, -140) looking toward +z (y is down); the row stands at z = 0.
constexpr float kside = 14.0f, ktall = 30.0f;
constexpr float kcamera[3] = {0.0f, -30.0f, -140.0f};
constexpr int kheading = 4096;

struct actorrow {
  const char *what;
  float x, z;
  bool display;
  float lod;  // the actor's lod distance (below 1: no limit)
  uint8_t rgb[3];
  bool visible;
};
const actorrow kactors[] = {
    {"in view", -105.0f, 0.0f, true, 0.0f, {230, 40, 40}, true},
    {"display off", -75.0f, 0.0f, false, 0.0f, {40, 220, 40}, false},
    {"beyond three lod distances", -45.0f, 0.0f, true, 40.0f, {40, 60, 240}, false},
    {"a lod distance below 1 is no limit", -15.0f, 0.0f, true, 0.5f, {240, 230, 40}, true},
    {"behind the camera", 0.0f, -260.0f, true, 0.0f, {230, 40, 230}, false},
    {"in view, far", 15.0f, 120.0f, true, 0.0f, {40, 230, 230}, true},
    {"display off, far", 45.0f, 120.0f, false, 0.0f, {250, 250, 250}, false},
    {"within three lod distances", 75.0f, 0.0f, true, 60.0f, {250, 140, 20}, true},
};
constexpr int kcount = sizeof kactors / sizeof kactors[0];
const uint8_t kfloor[3] = {90, 90, 100};

// A closed box of side kside and height ktall above its place, every face in the colour.
chunk3dtool::scenobject box(const uint8_t *rgb) {
  chunk3dtool::scenobject o;
  o.name = "box";
  o.sphere = ktall;
  o.size[0] = o.size[2] = kside * 0.5f;
  o.size[1] = ktall * 0.5f;
  const float lo[3] = {-kside * 0.5f, -ktall, -kside * 0.5f}, hi[3] = {kside * 0.5f, 0.0f, kside * 0.5f};
  for (int i = 0; i < 8; i++) o.points.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  // The sides by their corners, each pair of opposite sides wound the other way round.
  const int sides[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const auto &s : sides) {
    chunk3dtool::scenface f;
    f.nbpoint = 4;
    f.flag = vk_obj3dface_flagtwosided;
    f.firstpointface = static_cast<int>(o.pointfaces.size());
    const uint8_t colour[4] = {255, rgb[0], rgb[1], rgb[2]};
    std::memcpy(f.color[0], colour, 4);
    o.faces.push_back(f);
    for (int k : s) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = k;
      o.pointfaces.push_back(pf);
    }
  }
  o.keys.resize(2);
  return o;
}

// The level file: a model of its own colour per actor, each with a skin of one box and a clip of
// its two still keys, over a world of one sector whose floor is a square of half side 300 at y 0.
basechunktool::bytes levelfile() {
  basechunktool::level l;
  l.version = 5000;
  for (int n = 0; n < kcount; n++) {
    basechunktool::model m;
    m.name = "box" + std::to_string(n);
    m.flag = 3;
    m.radius = kside * 0.5f;
    m.size = ktall;
    m.groups.push_back({"still", {0}});
    m.writeskin = true;
    chunk3dtool::scene s;
    s.name = m.name;
    s.nbmaxanim = 2;
    s.quaternspeed = 256;
    s.objects.push_back(box(kactors[n].rgb));
    s.roots.push_back(0);
    m.skin.scenes.push_back(s);
    chunk3dtool::skinclip clip;
    clip.name = "still";
    m.skin.clips.push_back(clip);
    l.models.push_back(m);
    basechunktool::actor a;
    a.name = "a" + std::to_string(n);
    a.model = n;
    a.pos[0] = kactors[n].x;
    a.pos[2] = kactors[n].z;
    l.actors.push_back(a);
  }
  chunk3dtool::world w;
  chunk3dtool::worldsector s;
  s.scn.name = "floor";
  chunk3dtool::scenobject floor;
  floor.name = "floor";
  floor.sphere = 450.0f;
  floor.size[0] = floor.size[2] = 300.0f;
  floor.size[1] = 0.5f;
  floor.points = {{-300, 0, -300}, {300, 0, -300}, {300, 0, 300}, {-300, 0, 300}};
  for (const auto &t : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
    chunk3dtool::scenface f;
    f.flag = vk_obj3dface_flagtwosided;
    f.firstpointface = static_cast<int>(floor.pointfaces.size());
    const uint8_t colour[4] = {255, kfloor[0], kfloor[1], kfloor[2]};
    std::memcpy(f.color[0], colour, 4);
    floor.faces.push_back(f);
    for (int i : t) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = i;
      floor.pointfaces.push_back(pf);
    }
  }
  s.scn.objects.push_back(floor);
  s.scn.roots.push_back(0);
  w.sectors.push_back(s);
  w.writeuser = true;
  w.user = basechunktool::basechunk(l);
  return chunk3dtool::wrld(w);
}

// A kind and how the 3D engine draws in it: through the software renderer into the draw buffer
// (which the window then shows), or through the driver's render hooks.
struct kind {
  const char *name;
  bool hardware;
};
#ifdef _WIN32
const kind kkinds[] = {{"console", false}, {"gdi", false}, {"d3d9", true}};
#else
const kind kkinds[] = {{"console", false}, {"gdi", false}, {"opengl1", false}, {"opengl1", true}};
#endif

// The window's client area as 0x00RRGGBB, row by row; empty when it cannot be read.
#ifdef _WIN32
std::vector<uint32_t> readwindow() { return vk_rendertest::vk_rendertest_readwindow(kwidth, kheight); }
#else
std::vector<uint32_t> readwindow() {
  std::vector<uint32_t> out;
  Display *x = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  if (x == nullptr) return out;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info)) {
    XSync(x, False);
    XImage *image = XGetImage(x, info.info.x11.window, 0, 0, kwidth, kheight, AllPlanes, ZPixmap);
    if (image) {
      out.resize(static_cast<size_t>(kwidth) * kheight);
      for (int y = 0; y < kheight; y++)
        for (int i = 0; i < kwidth; i++)
          out[static_cast<size_t>(y) * kwidth + i] = static_cast<uint32_t>(XGetPixel(image, i, y)) & 0xffffff;
      XDestroyImage(image);
    }
  }
  XCloseDisplay(x);
  return out;
}
#endif

// A window pixel with each channel cut to the bits of a 16-bit pixel.
uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// The channels of an RGB565 pixel on 0..255 (their top bits).
void channels(uint16_t p, int *c) {
  c[0] = (p >> 11) << 3;
  c[1] = ((p >> 5) & 63) << 2;
  c[2] = (p & 31) << 3;
}
int channeldistance(uint16_t a, uint16_t b) {
  int ca[3], cb[3], d = 0;
  channels(a, ca);
  channels(b, cb);
  for (int k = 0; k < 3; k++) d = std::max(d, std::abs(ca[k] - cb[k]));
  return d;
}

// The actor whose colour lies within the tolerance of the pixel, or -1.
int actorofcolour(uint16_t p, int tolerance) {
  int c[3];
  channels(p, c);
  for (int n = 0; n < kcount; n++) {
    int d = 0;
    for (int k = 0; k < 3; k++) d = std::max(d, std::abs(c[k] - kactors[n].rgb[k]));
    if (d <= tolerance) return n;
  }
  return -1;
}

// What one frame of the level gave in a kind.
struct frame {
  std::vector<uint16_t> pixels;   // the draw buffer, or the device's back buffer
  std::vector<uint32_t> shown;    // the window (empty in console mode)
  std::vector<int> visible;       // vk_actor_isvisible of every actor
};

class ActorWindowsTest : public VkEngineTest {
 protected:
  int heapsize() const override { return 64 << 20; }
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_pim_install();
    vk_octree_install();
    vk_automat_install();
    vk_base_installhooks();
    const basechunktool::bytes b = levelfile();
    file = vk_mem_copyalloc(b.data(), static_cast<int>(b.size()), VK_HERE);
    vk_filememory_directinstall("actorwindows.wld", file, static_cast<int>(b.size()), 1);
  }
  void TearDown() override {
    vk_test_setkind("console", kwidth, kheight);
    vk_filememory_uninstall("actorwindows.wld");
    vk_mem_dealloc(file, VK_HERE);
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    vk_pim_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }

  // The frames of the level in the kind: without actors, then with the table's actors; none
  // when the kind cannot be set or the level does not load.
  std::vector<frame> frames(const kind &k) {
    std::vector<frame> out;
    if (!vk_test_setkind(k.name, kwidth, kheight)) return out;
    vk_eng3d_install(k.hardware ? vk_eng3d_flaghardwarerender : 0, 20000);
    vk_eng3d_setclipping(0, kwidth - 1, 0, kheight - 1, 32767);
    vk_eng3d_setbackgroundcolor(10, 10, 20);
    vk_tbase *base = vk_base_load("actorwindows.wld");
    if (base && vk_base_getnbactor(base) == kcount) {
      vk_base_install(base);
      vk_base_setcamerapos(base, kcamera[0], kcamera[1], kcamera[2]);
      vk_base_setcameraang(base, 0, kheading, 0);
      vk_sys_forcetimer(16);
      for (bool actors : {false, true}) {
        for (int n = 0; n < kcount; n++) {
          vk_tactor *a = vk_base_getindexedactor(base, n);
          if (actors && kactors[n].display)
            vk_actor_setdisplayon(a);
          else
            vk_actor_setdisplayoff(a);
          vk_actor_setloddistance(a, kactors[n].lod);
        }
        frame f;
        vk_eng3d_clearscreen();
        vk_base_startmanage(base);
        vk_base_endmanage(base);
        vk_base_multipassdisplay(base);
        vk_eng3d_flush();  // presents the frame
        f.pixels = vk_test_kindframe(k.hardware ? k.name : "console", kwidth, kheight);
        if (std::string(k.name) != "console") f.shown = readwindow();
        for (int n = 0; n < kcount; n++) f.visible.push_back(vk_actor_isvisible(vk_base_getindexedactor(base, n)));
        out.push_back(f);
      }
      vk_sys_forcetimer(0);
      vk_base_uninstall(base);
    }
    if (base) vk_base_free(base);
    vk_eng3d_uninstall();
    return out;
  }

  void *file = nullptr;
};

// Pixels of the window that do not show the frame, the first of them described.
int windowdifferences(const std::vector<uint32_t> &shown, const std::vector<uint16_t> &pixels, std::string *first) {
  int bad = 0;
  for (size_t i = 0; i < pixels.size(); i++) {
    uint16_t got = i < shown.size() ? to565(shown[i]) : 0;
    if (got != pixels[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, the frame 0x%04x", int(i % kwidth), int(i / kwidth), got, pixels[i]);
      *first = text;
    }
  }
  return bad;
}

TEST_F(ActorWindowsTest, WindowsDrawExactlyTheActorsMarkedVisible) {
  std::vector<uint16_t> console;  // the console's frame with actors
  for (const kind &k : kkinds) {
    SCOPED_TRACE(std::string(k.name) + (k.hardware ? " through the render hooks" : ""));
    const std::string name = k.name;
    if (name != "console" && !vk_test_hasdisplay()) GTEST_SKIP() << "no display to open windows on";
    if (name.compare(0, 6, "opengl") == 0 && vk_test_nomesa()) continue;
    std::vector<frame> f = frames(k);
    ASSERT_EQ(f.size(), 2u) << "no \"" << k.name << "\" mode, or the level did not load";
    const frame &empty = f[0], &drawn = f[1];
    // Marked visible: the display flag on, within range, in the view.
    for (int n = 0; n < kcount; n++) {
      EXPECT_EQ(empty.visible[n], 0) << kactors[n].what;
      EXPECT_EQ(drawn.visible[n], kactors[n].visible ? 1 : 0) << kactors[n].what;
    }
    // Where the frame with actors differs from the frame without by more than 24 of 255 (the
    // software renderer dithers the floor's flat colour by a step of the 16-bit pixel, in another
    // pattern where actors cut its spans), an actor's colour (within 24; a device's rasterizer
    // blends at edges: within 40): a visible actor's, and every such actor shows.
    const int differ = 24, tolerance = k.hardware ? 40 : 24;
    std::vector<int> count(kcount, 0);
    int stray = 0, changed = 0;
    std::string first;
    for (size_t i = 0; i < drawn.pixels.size(); i++) {
      if (channeldistance(drawn.pixels[i], empty.pixels[i]) <= differ) continue;
      changed++;
      const int n = actorofcolour(drawn.pixels[i], tolerance);
      if (n >= 0) {
        count[static_cast<size_t>(n)]++;
      } else if (stray++ == 0) {
        char text[96];
        snprintf(text, sizeof text, "(%d, %d): 0x%04x, without actors 0x%04x", int(i % kwidth), int(i / kwidth),
                 drawn.pixels[i], empty.pixels[i]);
        first = text;
      }
    }
    for (int n = 0; n < kcount; n++) {
      if (kactors[n].visible)
        EXPECT_GT(count[static_cast<size_t>(n)], 60) << kactors[n].what;
      else
        EXPECT_EQ(count[static_cast<size_t>(n)], 0) << kactors[n].what;
    }
    // A device may blend an edge pixel of an actor with the floor behind: at most one in a hundred
    // of the changed pixels; the software renderer none.
    EXPECT_LE(stray, k.hardware ? changed / 100 : 0) << "first at " << first;
    // The software renderer draws the same frame in every kind, and the window shows it.
    if (name == "console") console = drawn.pixels;
    if (!k.hardware) {
      EXPECT_TRUE(drawn.pixels == console) << "the draw buffer differs from the console's";
      if (name != "console") {
        ASSERT_EQ(drawn.shown.size(), drawn.pixels.size()) << "the window was not read back";
        EXPECT_EQ(windowdifferences(drawn.shown, drawn.pixels, &first), 0) << "window: " << first;
      }
    }
  }
}

}  // namespace
