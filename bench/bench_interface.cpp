// A 2D interface of 200 zoomed pictures and buttons over a 640 x 480 draw buffer in console mode:
// one manage and one display beside the same 200 zooms called directly (the interface's overhead)
// and beside SDL_BlitScaled of the same pictures into an RGB565 surface.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "driver/vk_input.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "ui/vk_interfacetest.h"

namespace {

const int kw = 640, kh = 480, kcolumns = 20, krows = 10, kcell = 32, kpicture = 16;

struct screen : benchscreen {
  screen() : benchscreen(kw, kh) {
    vk_input_install();
    vk_mouse_install();
  }
  ~screen() {
    vk_mouse_uninstall();
    vk_input_uninstall();
  }
};

vk_tbitmap *picture(int seed) {
  vk_tbitmap *b = vk_bitmap_create(("p" + std::to_string(seed)).c_str(), kpicture, kpicture, 16);
  uint32_t x = 7u + static_cast<uint32_t>(seed);
  for (int i = 0; i < b->size; i++) {
    x = x * 1664525u + 1013904223u;
    b->picture.get()[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// Widgets in a 20 by 10 grid of 32 x 48 cells, pictures and buttons in turn, each with its own
// picture of 16 x 16 zoomed to its cell.
vk_tinterface *grid() {
  vk_tgrapheditor *g = vk_interfacetest_document("640 480");
  for (int i = 0; i < kcolumns * krows; i++) {
    vk_grapheditor_insertbitmap(g, picture(i));
    vk_tfield *k = vk_interfacetest_widget(g, i % 2 ? "button" : "picture", i % kcolumns * kcell, i / kcolumns * 48,
                                           kcell, 48);
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    vk_grapheditor_eventsetcolor(e, 255, 200, 180, 160);
    vk_grapheditor_eventsetbitmap(g, e, i);
    vk_field_insertkey(k, "bitmap", "yes", "");
    vk_field_insertkey(k, "render", "m", "");
  }
  return vk_interfacetest_make(g);
}

void release(vk_tinterface *itf) { vk_interfacetest_release(itf); }

// The zooms the display makes, called directly (flat draws: pictures in their colour, buttons at 3/4).
void directzooms(vk_tgrapheditor *g) {
  for (int i = 0; i < kcolumns * krows; i++) {
    int c = i % 2 ? 3 : 4;
    vk_screen_drawbitmapzoom(i % kcolumns * kcell, i / kcolumns * 48, kcell, 48, 0, 0, kpicture, kpicture,
                             vk_grapheditor_getindexedbitmap(g, i), 0, 255, 200 * c >> 2, 180 * c >> 2, 160 * c >> 2);
  }
}

void frame(vk_tinterface *itf) {
  vk_interface_manage(itf);
  vk_interface_display(itf);
}

void BM_interface_vs_directzooms(benchmark::State &state) {
  screen s;
  vk_tinterface *itf = grid();
  vk_mouse_setposx(0, kw + 10);  // over no widget
  vk_tgrapheditor *g = vk_interface_getgrapheditor(itf);
  versus(state, [itf] { frame(itf); }, [g] { directzooms(g); }, int64_t{kw} * kh * 2);
  release(itf);
}

void BM_interface_vs_sdlblitscaled(benchmark::State &state) {
  screen s;
  vk_tinterface *itf = grid();
  vk_mouse_setposx(0, kw + 10);
  vk_tgrapheditor *g = vk_interface_getgrapheditor(itf);
  std::vector<SDL_Surface *> sources;
  for (int i = 0; i < kcolumns * krows; i++) {
    vk_tbitmap *b = vk_grapheditor_getindexedbitmap(g, i);
    sources.push_back(SDL_CreateRGBSurfaceWithFormatFrom(b->picture.get(), kpicture, kpicture, 16, kpicture * 2,
                                                         SDL_PIXELFORMAT_RGB565));
  }
  SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormat(0, kw, kh, 16, SDL_PIXELFORMAT_RGB565);
  versus(
      state, [itf] { frame(itf); },
      [&] {
        for (int i = 0; i < kcolumns * krows; i++) {
          SDL_Rect r = {i % kcolumns * kcell, i / kcolumns * 48, kcell, 48};
          SDL_BlitScaled(sources[static_cast<size_t>(i)], nullptr, dst, &r);
        }
      },
      int64_t{kw} * kh * 2);
  for (SDL_Surface *src : sources) SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  release(itf);
}

}  // namespace

BENCHMARK(BM_interface_vs_directzooms)->UseManualTime()->Repetitions(5);
BENCHMARK(BM_interface_vs_sdlblitscaled)->UseManualTime()->Repetitions(5);
