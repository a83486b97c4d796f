// What the tests of the hardware render kinds share: a square over a cleared background and its
// blend worked out by hand for every render type, and on Windows the read-back of the engine
// window from the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "common/vk_testmaterial.h"
#include "eng3d/vk_eng3d.h"
#ifdef _WIN32
#include <windows.h>

#include "driver/windows/vk_driver_windows.h"
#endif

namespace vk_rendertest {

#ifdef _WIN32

// The fatal report's boxes of a death-test child closed as they come up (a box on the display
// waits for a click).
inline void vk_rendertest_dismissboxes() {
  std::thread([] {
    for (;;) {
      if (HWND box = FindWindowA("#32770", vk_driver_windowsclassname)) PostMessageA(box, WM_COMMAND, IDOK, 0);
      Sleep(20);
    }
  }).detach();
}

// The w x h pixels at (x, y) of a device context as 0x00RRGGBB, row by row, copied into a
// top-down 32-bit DIB section.
inline std::vector<uint32_t> vk_rendertest_readback(HDC source, int x, int y, int w, int h) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(source);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, w, h, source, x, y, SRCCOPY);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t *>(bits),
                               static_cast<const uint32_t *>(bits) + static_cast<size_t>(w) * h);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  for (uint32_t &p : pixels) p &= 0xffffff;
  return pixels;
}

// The client area's pixels, read from the screen under the window.
inline std::vector<uint32_t> vk_rendertest_readwindow(int w, int h) {
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  POINT corner = {0, 0};
  if (window == nullptr || !ClientToScreen(window, &corner)) return {};
  HDC screen = GetDC(nullptr);
  std::vector<uint32_t> pixels = vk_rendertest_readback(screen, corner.x, corner.y, w, h);
  ReleaseDC(nullptr, screen);
  return pixels;
}
#endif

struct colour {
  int r, g, b;
};

const colour kbackground = {64, 128, 192};
const colour kface = {200, 100, 50};
const int kalpha = 128;

// A square facing the camera around the centre at depth 100, corners in the order that faces the
// viewer (counter-clockwise on the screen).
const float ksquare[4][2] = {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}};

inline void drawsquare(int render, int nbcorner = 4, vk_tmaterial3d *material = nullptr) {
  vk_driver_render3dshader(material, render, 0);
  vk_driver_render3dbegin(nbcorner);
  for (int i = 0; i < nbcorner; i++)
    vk_driver_render3dvertex(ksquare[i % 4][0], ksquare[i % 4][1], 100, kalpha, kface.r, kface.g, kface.b, 0, 0);
  vk_driver_render3dend();
}

inline void startframe() {
  vk_eng3d_install();
  vk_eng3d_setbackgroundcolor(kbackground.r, kbackground.g, kbackground.b);
  vk_driver_render3dclearscreen();
  vk_driver_render3dstart();
}

// One channel of a face of colour c and alpha a over the background bg, worked out by hand. A
// textured face (white vertices) blends its texel as its untextured twin blends its colour; the
// binary types keep an alpha of 128 and above and drop the rest.
inline int blended(int bg, int c, int a, int render) {
  static const int untextured[vk_render_nbtype] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, -1, 3, 7, 8, 9, 10, 11, -1, 8};
  int v = bg;
  switch (untextured[render]) {
    case -1:
      v = a >= 128 ? c : bg;
      break;
    case vk_render_flat:
    case vk_render_gour:
      v = c;
      break;
    case vk_render_flattrans:
    case vk_render_gourtrans:
      v = (c * a + bg * (255 - a) + 127) / 255;
      break;
    case vk_render_flatadd:
    case vk_render_gouradd:
      v = c + bg;
      break;
    case vk_render_flatsub:
    case vk_render_goursub:
      v = (bg * (255 - c) + 127) / 255;
      break;
    case vk_render_flatmul:
    case vk_render_gourmul:
      v = (2 * c * bg + 127) / 255;
      break;
    default:
      break;
  }
  return v > 255 ? 255 : v;
}

// The centre pixel (0x00RRGGBB) within 1 of the blend of a face of colour c and alpha a over the
// background, channel by channel.
inline void expectblend(uint32_t centre, const colour &c, int a, int render) {
  const int want[3] = {blended(kbackground.r, c.r, a, render), blended(kbackground.g, c.g, a, render),
                       blended(kbackground.b, c.b, a, render)};
  const int got[3] = {static_cast<int>(centre >> 16), static_cast<int>(centre >> 8 & 255), static_cast<int>(centre & 255)};
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[ch], want[ch], 1) << "channel " << ch;
}

// A w x h frame (0x00RRGGBB) of the square drawn in one render type: its centre pixel is the blend
// worked out by hand, and wire draws edges only, so the square's left edge shows on the rows
// through the centre.
inline void expectsquareframe(const std::vector<uint32_t> &shown, int w, int h, int render) {
  ASSERT_EQ(shown.size(), static_cast<size_t>(w * h));
  expectblend(shown[(h / 2) * w + w / 2], kface, kalpha, render);
  if (render != vk_render_wire) return;
  const uint32_t face = static_cast<uint32_t>(kface.r << 16 | kface.g << 8 | kface.b);
  int edge = 0;
  for (int y = h / 2 - 3; y <= h / 2 + 3; y++)
    for (int i = 0; i < w / 2; i++)
      if (shown[y * w + i] == face) edge++;
  EXPECT_GT(edge, 0);
}

template <typename T>
T *zeroed(int n) {
  return static_cast<T *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(T)), VK_HERE));
}

// A material of one picture (edge x edge texels of colour, with quarters of other when it is not 0)
// whose texture is size texels and its alpha flag alpha; no quality figures (no compressed type is
// taken: generated without a cache file, their pictures would be blank) unless a test sets them.
struct material : vk_testmaterial::material {};

inline material makematerial(int size, int alpha, uint32_t colour, int flags = 0, int edge = 8, uint32_t other = 0) {
  std::vector<uint32_t> picture(static_cast<size_t>(edge) * edge);
  for (int y = 0; y < edge; y++)
    for (int x = 0; x < edge; x++) picture[y * edge + x] = other && ((x < edge / 2) != (y < edge / 2)) ? other : colour;
  material t;
  static_cast<vk_testmaterial::material &>(t) =
      vk_testmaterial::makepicturematerial(zeroed<vk_tmaterial3d>(1), picture.data(), edge, size, alpha, flags);
  return t;
}

inline void freematerial(material &t) {
  vk_tmaterial3d *m = t.m;
  vk_testmaterial::releasematerial(t);
  vk_mem_dealloc(m, VK_HERE);
}

}  // namespace vk_rendertest
