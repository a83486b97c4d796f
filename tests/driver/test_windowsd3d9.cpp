// The "d3d9" kind under Wine on the virtual display (Windows build only): the render types of the
// 3D hooks against the blend worked out by hand, on the shader and the fixed-function path, read
// back from the render target; the 2D frame shown in the window at 15, 16 and 32 bits; the
// capture; long polygons.
#ifdef _WIN32
#include <gtest/gtest.h>
// After the test framework: the system's window headers define short names as macros.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "driver/d3d9/vk_driverd3d9private.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_driverext.h"
#include "driver/vk_rendertest.h"
#include "driver/windows/vk_driver_windows.h"
#include "screen/vk_screen.h"

namespace {

using namespace vk_rendertest;

class D3d9Test : public VkEngineSuite<> {
 protected:
  static void SetUpTestSuite() {
    table = vk_test_start("", 16 << 20);
    vk_scratchbuffer_install();
    vk_screen_setmode(640, 480, 16, -1, "console");
  }
  static void TearDownTestSuite() {
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_driver_d3d9useshaders(1);
    vk_scratchbuffer_uninstall();
    VkEngineSuite<>::TearDownTestSuite();
  }
  void SetUp() override {
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
    VkEngineSuite<>::SetUp();
  }
  void TearDown() override {
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }

  // Sets a "d3d9" mode of this size (put in the table first, on the adapter's first mode of the
  // depth: a window's back buffer takes any size); false when the device refuses it.
  static bool setmode(int w, int h, int bits) {
    vk_screen_insertmode(w, h, bits, vk_driver_screentyped3d9, nullptr, nullptr, "d3d9");
    vk_screen_setmode(w, h, bits, -1, "d3d9");
    return vk_screen_getdriverid() == vk_driver_screentyped3d9 && vk_screen_getsizex() == w &&
           vk_screen_getsizey() == h && vk_screen_getbitpixel() == bits && vk_driver_d3d9hasdevice();
  }

  // Whether the adapter lists a mode of the depth (Wine lists 16 and 32 bits only).
  static bool listed(int bits) {
    HMODULE library = LoadLibraryA("d3d9.dll");
    typedef IDirect3D9 *(WINAPI * createfunction)(UINT);
    auto create = reinterpret_cast<createfunction>(reinterpret_cast<void *>(GetProcAddress(library, "Direct3DCreate9")));
    IDirect3D9 *d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    UINT count = 0;
    if (d3d) {
      count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, bits == 15 ? D3DFMT_X1R5G5B5 : bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
      d3d->Release();
    }
    FreeLibrary(library);
    return count > 0;
  }

  // The render target copied into a system-memory surface, as 0x00RRGGBB.
  static std::vector<uint32_t> target() {
    std::vector<uint32_t> out;
    IDirect3DDevice9 *d = vk_d3d9.device;
    IDirect3DSurface9 *rt = nullptr, *copy = nullptr;
    D3DSURFACE_DESC desc;
    if (d->GetRenderTarget(0, &rt) != D3D_OK) return out;
    rt->GetDesc(&desc);
    if (desc.Format == D3DFMT_X8R8G8B8 &&
        d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) == D3D_OK &&
        d->GetRenderTargetData(rt, copy) == D3D_OK) {
      D3DLOCKED_RECT locked;
      if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (UINT y = 0; y < desc.Height; y++) {
          const uint32_t *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(locked.pBits) + y * locked.Pitch);
          for (UINT x = 0; x < desc.Width; x++) out.push_back(row[x] & 0xffffff);
        }
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
    rt->Release();
    return out;
  }
};

// Every render type over the cleared background: the centre pixel is the blend worked out by hand
// on both paths; wire draws edges only; the alpha test keeps 0x80 and drops 0x7f.
TEST_F(D3d9Test, RenderTypesBlendAsTheirTableSaysOnBothPaths) {
  const int w = 640, h = 480;
  for (int shaders : {1, 0}) {
    SCOPED_TRACE(shaders ? "shaders" : "fixed function");
    vk_driver_d3d9useshaders(shaders);
    ASSERT_TRUE(setmode(w, h, 32));
    if (shaders && !vk_driver_d3d9hasshaders()) {
      ADD_FAILURE() << "the device runs no shader model 2.0";
      continue;
    }
    EXPECT_EQ(vk_driver_d3d9hasshaders(), shaders);
    vk_driver_render3dinstall();
    for (int render = vk_render_null; render <= vk_render_gourmul; render++) {
      SCOPED_TRACE(render);
      startframe();
      drawsquare(render);
      vk_driver_render3dstop();
      std::vector<uint32_t> shown = target();
      ASSERT_NO_FATAL_FAILURE(expectsquareframe(shown, w, h, render));
      vk_driver_screenflush3d();
    }
    // The alpha test's reference: 0x7f is dropped.
    startframe();
    vk_driver_render3dshader(nullptr, vk_render_mapbinary, 0);
    vk_driver_render3dbegin(4);
    for (int i = 0; i < 4; i++) vk_driver_render3dvertex(ksquare[i][0], ksquare[i][1], 100, 127, 255, 255, 255, 0, 0);
    vk_driver_render3dend();
    vk_driver_render3dstop();
    std::vector<uint32_t> shown = target();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[(h / 2) * w + w / 2], (64u << 16) | (128u << 8) | 192u);
    vk_driver_render3duninstall();
  }
  vk_driver_d3d9useshaders(1);
}

// A polygon that does not fit in what is left of the vertex buffer goes on in the next batch.
TEST_F(D3d9Test, LongPolygonsGoOnInTheNextBatch) {
  ASSERT_TRUE(setmode(640, 480, 32));
  vk_driver_render3dinstall();
  for (int render : {vk_render_flat, vk_render_wire}) {
    SCOPED_TRACE(render);
    startframe();
    vk_driver_render3dshader(nullptr, render, 0);
    // 15,600 primitives waiting (a triangle each, or the closing line of a one-vertex polygon),
    // then a polygon of 2,000 vertices (1,998 triangles or 2,000 lines).
    for (int f = 0; f < 15600; f++) {
      vk_driver_render3dbegin(3);
      for (int i = 0; i < (render == vk_render_wire ? 1 : 3); i++) vk_driver_render3dvertex(1000, 1000, 100 + i, 255, 0, 0, 0, 0, 0);
      vk_driver_render3dend();
    }
    EXPECT_EQ(vk_driver_d3d9getnbprimitive(), 15600);
    drawsquare(render, 2000);
    EXPECT_LE(vk_driver_d3d9getnbprimitive(), vk_driver_d3d9batchvertices / (render == vk_render_wire ? 2 : 3));
    vk_driver_render3dstop();
    std::vector<uint32_t> shown = target();
    ASSERT_FALSE(shown.empty());
    if (render == vk_render_flat) {
      EXPECT_EQ(shown[240 * 640 + 320], (200u << 16) | (100u << 8) | 50u);
    }
    vk_driver_screenflush3d();
  }
  vk_driver_render3duninstall();
}

uint32_t widened(uint32_t p) { return ((p << 8) & 0xf80000) | ((p << 5) & 0xfc00) | ((p << 3) & 0xff); }
// The top bits of each channel of an XRGB pixel, as RGB565 and RGB555.
uint32_t top565(uint32_t rgb) { return (((rgb >> 19) & 31) << 11) | (((rgb >> 10) & 63) << 5) | ((rgb >> 3) & 31); }
uint32_t top555(uint32_t rgb) { return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31); }

// The draw buffer reaches the window through the back buffer at each depth the adapter lists; a
// capture at the mode's size gives every pixel back, at half size every second one.
TEST_F(D3d9Test, FrameShowsAtEveryDepthAndCapturesBack) {
  const int w = 320, h = 240;
  int tried = 0;
  for (int bits : {15, 16, 32}) {
    SCOPED_TRACE(bits);
    if (!listed(bits)) {
      printf("the adapter lists no %d-bit mode: not tried\n", bits);
      continue;
    }
    ASSERT_TRUE(setmode(w, h, bits));
    tried++;
    auto *frame = static_cast<uint16_t *>(vk_screen_getbuffer());
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < w * h; i++) frame[i] = static_cast<uint16_t>(i * 40503u >> 3);
    vk_driver_screenflush2d();
    // The device presents on a thread of its own: the window is read until the frame is there.
    auto matches = [&](uint32_t p, uint32_t got) {
      return bits == 32 ? got == widened(p) : bits == 16 ? top565(got) == p : top555(got) == (((p >> 1) & 0x7fe0) | (p & 0x1f));
    };
    std::vector<uint32_t> shown;
    for (int tries = 0; tries < 100; tries++) {
      shown = vk_rendertest_readwindow(w, h);
      if (shown.size() == static_cast<size_t>(w * h) && matches(frame[w * h - 1], shown[w * h - 1]) &&
          matches(frame[1], shown[1]))
        break;
      Sleep(20);
    }
    ASSERT_EQ(shown.size(), static_cast<size_t>(w * h));
    int wrong = 0;
    for (int i = 0; i < w * h; i++)
      if (!matches(frame[i], shown[i]) && wrong++ < 5)
        ADD_FAILURE() << "pixel " << i % w << "," << i / w << ": " << std::hex << shown[i] << " for " << frame[i];
    EXPECT_EQ(wrong, 0);
    // The presented frame stays in the back buffer: the capture after the flush gives it back at
    // the mode's size and at half of it (green's lowest bit lost at 15 bits).
    for (int half : {1, 2}) {
      int cw = w / half, ch = h / half;
      std::vector<uint16_t> captured(static_cast<size_t>(cw) * ch, 0x1234);
      vk_driver_render3dscreencapture(captured.data(), cw, ch);
      int differ = 0;
      for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++) {
          uint16_t want = static_cast<uint16_t>(frame[(y * half) * w + x * half] & (bits == 15 ? ~0x20 : ~0));
          if (captured[y * cw + x] != want && differ++ < 3)
            ADD_FAILURE() << "capture 1/" << half << " at " << x << "," << y << ": " << captured[y * cw + x] << " for " << want;
        }
      EXPECT_EQ(differ, 0);
    }
  }
  EXPECT_GE(tried, 2) << "the adapter lists neither 16 nor 32 bits";
}

// The x87 unit's control word (precision, rounding, exception masks).
unsigned short x87control() {
  unsigned short word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Sums the engine's maths makes through the C library and in extended precision, the inputs
// hidden from the compiler so that they are worked out when called.
std::vector<double> floatingsums() {
  volatile double angle = 0.7, base = 1.3, exponent = 2.7;
  volatile long double third = 1.0L;
  std::vector<double> out = {std::sin(angle), std::cos(angle), std::tan(angle), std::atan2(angle, base),
                             std::exp(exponent), std::log(base), std::pow(base, exponent), std::sqrt(base)};
  third = third / 3.0L;
  long double widened = third * 3.0L - 1.0L;
  out.push_back(static_cast<double>(third - static_cast<double>(third)));
  out.push_back(static_cast<double>(widened));
  return out;
}

// A "d3d9" device leaves the process's floating-point settings as they were: a program's sums
// are the same in a "d3d9" window as in console mode, and after the device is gone.
TEST_F(D3d9Test, DeviceKeepsTheFloatingPointSettings) {
  const unsigned short before = x87control();
  const std::vector<double> expected = floatingsums();
  int tried = 0;
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    if (!listed(bits)) continue;
    ASSERT_TRUE(setmode(320, 240, bits));
    tried++;
    EXPECT_EQ(x87control(), before);
    EXPECT_EQ(floatingsums(), expected);
  }
  vk_screen_setmode(640, 480, 16, -1, "console");
  EXPECT_EQ(x87control(), before);
  EXPECT_EQ(floatingsums(), expected);
  EXPECT_GE(tried, 1) << "the adapter lists neither 16 nor 32 bits";
}

// The textured types over the cleared background with a 4444 texture (the cache's texel expanded
// by replication, as the device reads it): the blend worked out by hand on both paths, and the
// alpha test of the binary types at the texel's alpha.
TEST_F(D3d9Test, TexturedRenderTypesBlendAsTheirTableSaysOnBothPaths) {
  const int w = 320, h = 240;
  for (int shaders : {1, 0}) {
    SCOPED_TRACE(shaders ? "shaders" : "fixed function");
    vk_driver_d3d9useshaders(shaders);
    ASSERT_TRUE(setmode(w, h, 32));
    vk_driver_render3dinstall();
    for (int texelalpha : {128, 127}) {
      uint32_t c = static_cast<uint32_t>(texelalpha) << 24 | 40u << 16 | 160u << 8 | 220u;
      material t = makematerial(4, 1, c, vk_material3d_flagnomipmap | vk_material3d_flagnofiltering);
      for (int q : {3, 5, 6}) t.setquality(q, vk_bitmap_qualitylimit);
      vk_driver_render3dloadmaterial(1, t.m);
      auto *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
      ASSERT_NE(entry, nullptr);
      ASSERT_EQ(entry->kind, vk_material3d_texturetype12bit);
      vk_tbitmap *cached = vk_material3d_getcachedtexture(t.m, vk_material3d_texturetype12bit, 4);
      ASSERT_NE(cached, nullptr);
      uint16_t p = static_cast<const uint16_t *>(vk_bitmap_getpicture(cached))[0];
      vk_bitmap_free(cached);
      int ta = (p >> 12) * 17;
      colour texel = {(p >> 8 & 15) * 17, (p >> 4 & 15) * 17, (p & 15) * 17};
      for (int render = vk_render_map; render <= vk_render_gourmapalpha; render++) {
        SCOPED_TRACE(render);
        if (texelalpha == 127 && render != vk_render_mapbinary && render != vk_render_gourmapbinary) continue;
        startframe();
        vk_driver_render3dshader(t.m, render, 0);
        vk_driver_render3dbegin(4);
        for (int i = 0; i < 4; i++) vk_driver_render3dvertex(ksquare[i][0], ksquare[i][1], 100, 255, 255, 255, 255, 0, 0);
        vk_driver_render3dend();
        vk_driver_render3dstop();
        std::vector<uint32_t> shown = target();
        ASSERT_EQ(shown.size(), static_cast<size_t>(w * h));
        uint32_t centre = shown[(h / 2) * w + w / 2];
        // The fixed-function stage of the two "maptrans" types takes its alpha from the vertex
        // alone (opaque here); the shader multiplies the texel's in.
        int a = !shaders && (render == vk_render_maptrans || render == vk_render_gourmaptrans) ? 255 : ta;
        expectblend(centre, texel, a, render);
        vk_driver_screenflush3d();
      }
      vk_driver_render3dunloadmaterial(1, t.m);
      freematerial(t);
    }
    vk_driver_render3duninstall();
  }
  vk_driver_d3d9useshaders(1);
}

// Each kind the table chooses, read back with LockRect level by level as the cache gave it.
TEST_F(D3d9Test, EachKindReadsBackLevelByLevelAsTheCacheGaveIt) {
  const int limit = vk_bitmap_qualitylimit;
  struct kindcase {
    int alpha, q2, q3, q6, kind, bytes;  // bytes per texel; 0 for blocks
    D3DFORMAT format;
  };
  const kindcase cases[] = {
      {0, 1, 1, 1, vk_material3d_texturetypes3t1, 0, D3DFMT_DXT1},
      {1, 1, 1, 1, vk_material3d_texturetypes3t5, 0, D3DFMT_DXT5},
      {0, limit, 1, 1, vk_material3d_texturetype16bit, 2, D3DFMT_R5G6B5},
      {1, 1, limit, 2, vk_material3d_texturetype15bit, 2, D3DFMT_A1R5G5B5},
      {1, 1, limit, limit, vk_material3d_texturetype12bit, 2, D3DFMT_A4R4G4B4},
  };
  ASSERT_TRUE(setmode(320, 240, 32));
  vk_driver_render3dinstall();
  for (const kindcase &c : cases) {
    SCOPED_TRACE(c.kind);
    material t = makematerial(16, c.alpha, 0x80c04020u, 0, 16, 0x30105090u);
    t.setquality(2, c.q2);
    t.setquality(3, c.q3);
    t.setquality(6, c.q6);
    int before = vk_driver_extgetint(vk_driver_extgetvramusage);
    vk_driver_render3dloadmaterial(1, t.m);
    auto *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->size, 16);
    IDirect3DTexture9 *texture = vk_driver_d3d9texture(entry);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    int bytes = 0;
    for (int size = 16, l = 0; size > 0; size >>= 1, l++) {
      D3DSURFACE_DESC desc;
      texture->GetLevelDesc(static_cast<UINT>(l), &desc);
      EXPECT_EQ(desc.Format, c.format);
      EXPECT_EQ(desc.Width, static_cast<UINT>(size));
      vk_tbitmap *want = vk_material3d_getcachedtexture(t.m, c.kind, size);
      ASSERT_NE(want, nullptr);
      const auto *picture = static_cast<const uint8_t *>(vk_bitmap_getpicture(want));
      int rowbytes = c.bytes ? size * c.bytes : ((size + 3) / 4) * (c.kind == vk_material3d_texturetypes3t1 ? 8 : 16);
      int rows = c.bytes ? size : (size + 3) / 4;
      bytes += c.bytes ? size * size * 2 : c.kind == vk_material3d_texturetypes3t1 ? size * size / 2 : size * size;
      D3DLOCKED_RECT locked;
      ASSERT_EQ(texture->LockRect(static_cast<UINT>(l), &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      int differ = 0;
      for (int r = 0; r < rows; r++)
        if (memcmp(static_cast<const uint8_t *>(locked.pBits) + r * locked.Pitch, picture + r * rowbytes,
                   static_cast<size_t>(rowbytes)) != 0)
          differ++;
      texture->UnlockRect(static_cast<UINT>(l));
      EXPECT_EQ(differ, 0) << "level " << l;
      vk_bitmap_free(want);
    }
    EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), before + bytes);
    vk_driver_render3dunloadmaterial(1, t.m);
    EXPECT_EQ(vk_material3d_gethandle3d(t.m), nullptr);
    EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), before);
    freematerial(t);
  }
  vk_driver_render3duninstall();
}

// With 2048 and 1024 refused, every texture of the set ends at 512 at most and the estimate
// counts the last attempt only; a larger set than the table grows it with the first set's handles
// kept; a release while the window is inactive keeps the table for the upload after focus returns.
TEST_F(D3d9Test, RefusedSizesRetryAndTheTableGrowsAndStays) {
  ASSERT_TRUE(setmode(320, 240, 32));
  vk_driver_render3dinstall();
  const int frame = vk_driver_extgetint(vk_driver_extgetvramusage);
  EXPECT_EQ(frame, 12 * 320 * 240);
  const int sizes[3] = {64, 2048, 1024};
  material set[3];
  VkLowBytes array(std::vector<uint8_t>(3 * sizeof(vk_tmaterial3d)));
  auto *materials = static_cast<vk_tmaterial3d *>(static_cast<void *>(array.data()));
  for (int i = 0; i < 3; i++) {
    set[i] = makematerial(sizes[i], 0, 0xff808080u, vk_material3d_flagnomipmap, 4);
    set[i].setquality(2, vk_bitmap_qualitylimit);
    materials[i] = *set[i].m;
  }
  vk_driver_d3d9refusetexturesabove(512);
  vk_driver_render3dloadmaterial(3, materials);
  vk_driver_d3d9refusetexturesabove(0);
  const int want[3] = {64, 512, 512};
  int bytes = 0;
  for (int i = 0; i < 3; i++) {
    auto *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(materials + i));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, want[i]);
    bytes += want[i] * want[i] * 2;
  }
  EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), frame + bytes);
  // Released while inactive: the table and the remembered set stay, the handles go.
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
  ASSERT_EQ(vk_driver_windowsisactive(), 0);
  vk_driver_render3dunloadmaterial(3, materials);
  EXPECT_EQ(vk_material3d_gethandle3d(materials), nullptr);
  EXPECT_EQ(vk_driver_d3d9holdstextures(), 1);
  EXPECT_EQ(vk_driver_d3d9getmaterialcount(), 3);
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  vk_driver_render3dloadmaterial(3, materials);
  vk_tdrivertexture *first = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(materials));
  ASSERT_NE(first, nullptr);
  // A larger set than the table: the table grows, every handle points into the new one.
  VkLowBytes larger(std::vector<uint8_t>(5 * sizeof(vk_tmaterial3d)));
  auto *five = static_cast<vk_tmaterial3d *>(static_cast<void *>(larger.data()));
  material extra[2] = {makematerial(8, 0, 0xff102030u, vk_material3d_flagnomipmap, 4),
                       makematerial(8, 0, 0xff302010u, vk_material3d_flagnomipmap, 4)};
  for (int i = 0; i < 3; i++) five[i] = materials[i];
  five[3] = *extra[0].m;
  five[4] = *extra[1].m;
  vk_driver_render3dloadmaterial(5, five);
  for (int i = 0; i < 5; i++) {
    auto *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(five + i));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(vk_driver_d3d9texture(entry), nullptr);
    EXPECT_EQ(entry - static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(five)), i);
  }
  vk_driver_render3dunloadmaterial(5, five);
  EXPECT_EQ(vk_driver_d3d9holdstextures(), 0);
  for (material &m : set) freematerial(m);
  for (material &m : extra) freematerial(m);
  vk_driver_render3duninstall();
}

// A full-screen "d3d9" mode that loses the focus: the device goes with the set's textures while
// the set and its table stay; when the focus returns, the same set is uploaded into the same table
// on a new device and a textured square draws again.
TEST_F(D3d9Test, FocusLossInAFullScreenReleasesTheDeviceAndKeepsTheSet) {
  int dw = 0, dh = 0;
  vk_driver_getdesktopsize(&dw, &dh);
  if (!listed(32)) GTEST_SKIP() << "no 32-bit mode";
  vk_screen_setmode(dw, dh, 32, -1, "d3d9");
  ASSERT_EQ(vk_screen_getdriverid(), vk_driver_screentyped3d9);
  int w = vk_screen_getsizex(), h = vk_screen_getsizey();
  vk_driver_render3dinstall();
  material t = makematerial(8, 0, 0xff20c040u, vk_material3d_flagnomipmap | vk_material3d_flagnofiltering);
  t.setquality(2, vk_bitmap_qualitylimit);
  vk_driver_render3dloadmaterial(1, t.m);
  vk_driver_extsetint(vk_driver_extfullscreenmode, 1);
  ASSERT_TRUE(vk_driver_d3d9hasdevice());
  ASSERT_EQ(vk_driver_windowsisfullscreen(), 1);
  auto *entry = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(t.m));
  ASSERT_NE(entry, nullptr);
  auto draw = [&]() {
    startframe();
    vk_driver_render3dshader(t.m, vk_render_map, 0);
    vk_driver_render3dbegin(4);
    for (int i = 0; i < 4; i++) vk_driver_render3dvertex(ksquare[i][0], ksquare[i][1], 100, 255, 255, 255, 255, 0, 0);
    vk_driver_render3dend();
    vk_driver_render3dstop();
    std::vector<uint32_t> shown = target();
    return shown.size() == static_cast<size_t>(w * h) ? shown[(h / 2) * w + w / 2] : 0xffffffffu;
  };
  // 0x20c040 through RGB565, widened by the device with its top bits repeated below.
  const uint32_t texel = (0x21u << 16) | (0xc3u << 8) | 0x42u;
  EXPECT_EQ(draw(), texel);
  vk_driver_screenflush3d();
  // The focus goes: the next poll releases the display and waits until it comes back.
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
  std::thread back([window] {
    Sleep(300);
    PostMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  });
  vk_driver_readinput();
  back.join();
  ASSERT_TRUE(vk_driver_d3d9hasdevice());
  EXPECT_EQ(vk_driver_d3d9getmaterialcount(), 1);
  EXPECT_EQ(vk_material3d_gethandle3d(t.m), entry) << "the same entry of the same table";
  EXPECT_NE(vk_driver_d3d9texture(entry), nullptr);
  EXPECT_EQ(draw(), texel);
  vk_driver_screenflush3d();
  vk_driver_extsetint(vk_driver_extfullscreenmode, 0);
  vk_driver_render3dunloadmaterial(1, t.m);
  freematerial(t);
  vk_driver_render3duninstall();
}

}  // namespace
#endif
