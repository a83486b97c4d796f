// Game menus and scrolling texts on a 320 x 240 console screen with the software renderer: a frame
// of a 100-entry menu (6 lines shown, the highlight, the twelve bands, the gradient background)
// beside the same glyph and polygon calls made directly (the menu's overhead), and a 10,000-line
// scrolling text beside printing its visible lines alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "render/vk_rendersoft.h"
#include "screen/vk_screen.h"
#include "ui/vk_menu.h"
#include "ui/vk_scrolltext.h"

namespace {

// Times a whole menu frame and a scrolling text frame, each beside a loop that issues drawing
// calls by itself. The engine fixture brings up the console screen, renderer and font; bigmenu()
// builds the menu that both menu loops use, and credits extends the fixture with the long text.
// directframe() reads positions, colours and depths from the menu itself, so it follows changes to
// those settings. Every timed frame is enclosed by vk_eng3d_begin3d and vk_eng3d_end3d.
const int kentries = 100, klines = 10000;

// The platform, the software renderer and an 8-unit font whose glyphs are all ink.
struct engine {
  vk_texternplugin *table;
  vk_tfont *font;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 32 << 20, nullptr);
    vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(320, 240, 16, -1, "console");
    vk_scratchbuffer_install();
    vk_eng3d_install(0, 90);
    vk_render_softinstall();
    vk_bitmap_install();
    vk_font_install();
    // The sheet is 128 x 48, room for 16 * 6 = 96 cells of 8 x 8, which agrees with the 96, 8, 8
    // and 16 passed to vk_font_new. Change them together.
    vk_tbitmap *sheet = vk_bitmap_create("f", 8 * 16, 8 * 6, 32);
    for (int i = 0; i < sheet->size; i++) sheet->picture.get()[i] = 255;
    font = vk_font_new("m", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
    // Fixes the timer step at 16, the same amount by which the direct loop advances its own
    // animation counters; the destructor sets it back to 0.
    vk_sys_forcetimer(16);
  }
  ~engine() {
    vk_sys_forcetimer(0);
    vk_font_free(font);
    vk_font_uninstall();
    vk_render_softuninstall();
    vk_eng3d_uninstall();
    vk_scratchbuffer_uninstall();
    vk_driver_stop(table);
  }
};

std::vector<uint16_t> wide(const std::string &s) { return std::vector<uint16_t>(s.begin(), s.end() + 1); }

// A menu of 100 entries with bands, the highlight on its third line.
vk_tmenu *bigmenu(vk_tfont *font) {
  vk_menu_install();
  vk_tmenu *m = vk_menu_new();
  for (int i = 0; i < kentries; i++) {
    vk_menu_insertentry(m);
    // The converted name is a temporary that lives only until the end of this statement.
    vk_menu_setentryname(m, i, wide("Entry number " + std::to_string(i)).data());
  }
  vk_menu_setfont(m, nullptr, font, font, 0);
  vk_menu_setbackground(m, -1, vk_render_gourtrans, 160, 20, 40, 80, vk_driver_getznearlimit());
  vk_menu_setanim(m, 128, vk_render_gouradd, 255, 40, 80, 160, vk_driver_getznearlimit());
  // The index counts from 0, so 2 is the third line. directframe compares its line number with
  // this value directly, which works because it draws from entry 0 on.
  m->currententry = 2;
  vk_menu_setcurrentmenu(m);
  return m;
}

// Sends four corners at one depth z. The third value of a corner is not a coordinate but its
// brightness, used as the colour factor when scale is null; otherwise scale[k] takes its place.
void quad(const float (*v)[3], float z, float r, float g, float b, const float *scale) {
  vk_render_begin(vk_render_polygon2d);
  for (int k = 0; k < 4; k++) {
    const float f = scale ? scale[k] : v[k][2];
    vk_render_vertex(v[k][0], v[k][1], z, 255, r * f, g * f, b * f);
  }
  vk_render_end();
}

// The calls a frame of the menu makes, on the menu's own values.
void directframe(const vk_tmenu *m, const std::vector<std::vector<uint16_t>> &names, int pulse, int animtime) {
  const float z = vk_driver_getznearlimit();
  static const uint16_t empty[1] = {0};
  vk_font_unicodeprintwrap(m->bigfont.get(), empty, m->nameposx, m->nameposy, 255, 255, 255, 255, m->namenbmaxchar,
                           m->namealign);
  float ly = m->entryposy;
  // names needs at least entrynbscrollline texts; the caller builds exactly that many.
  for (int i = 0; i < m->entrynbscrollline; i++) {
    const bool current = i == m->currententry;
    const int grey = current ? 255 : 128;
    vk_font_unicodeprintwrap(m->mediumfont.get(), names[i].data(), m->entryposx, ly, 255, grey, grey, grey,
                             m->entrynbmaxchar, m->entryalign);
    if (current) {
      const int half = pulse / 2;
      // Turns pulse, 0 to 1023, into a brightness that climbs to 255 and falls back: pulse 400
      // gives 200, 512 gives 255 and 600 gives 511 - 300 = 211.
      const float l = static_cast<float>(half <= 255 ? half : 511 - half), cx = 128, w = m->cursorhalfwidth;
      const float top = ly + m->cursoroffsety, mid = top + m->cursorhalfheight, bottom = top + 2 * m->cursorhalfheight;
      vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_gouradd);
      // Four quads meet at the middle of the line. Brightness is 0 at the left and right ends, l /
      // 2 at the top and bottom centre and l in the middle, so l = 200 gives 0, 100 and 200.
      const float polys[4][4][3] = {
          {{cx - w, top, 0}, {cx, top, l / 2}, {cx, mid, l}, {cx - w, mid, 0}},
          {{cx + w, top, 0}, {cx, top, l / 2}, {cx, mid, l}, {cx + w, mid, 0}},
          {{cx - w, mid, 0}, {cx, mid, l}, {cx, bottom, l / 2}, {cx - w, bottom, 0}},
          {{cx + w, mid, 0}, {cx, mid, l}, {cx, bottom, l / 2}, {cx + w, bottom, 0}},
      };
      for (const auto &p : polys) quad(p, z, 1, 1, 1, nullptr);
    }
    ly += m->entrylinespacing;
  }
  vk_render_shader(0, 0, m->animalpha, m->animred, m->animgreen, m->animblue, m->animrender);
  // Factors for the corners in order, the first two on the upper edge. Rising above y and falling
  // below it make each band, 8 units high, brightest along its middle.
  static const float rising[4] = {0, 0, 1, 1}, falling[4] = {1, 1, 0, 0}, one[4] = {1, 1, 1, 1};
  for (int n = 11; n >= 0; n--) {
    // Neighbouring bands are 128 angle units apart, and animtime moves them all on. With n = 11
    // and animtime = 16, a is 1424, so the sine takes 712 and the cosine 2848; the product keeps y
    // within 32 units of animoffset.
    const int a = 128 * n + animtime;
    const float y = m->animoffset + 32.0f * vk_math_getfsin(a >> 1) * vk_math_getfcos(2 * a);
    const float upper[4][3] = {{0, y - 4, 0}, {256, y - 4, 0}, {256, y, 0}, {0, y, 0}};
    const float lower[4][3] = {{0, y, 0}, {256, y, 0}, {256, y + 4, 0}, {0, y + 4, 0}};
    quad(upper, m->animdepth, m->animred, m->animgreen, m->animblue, rising);
    quad(lower, m->animdepth, m->animred, m->animgreen, m->animblue, falling);
  }
  vk_render_shader(0, 0, m->bgalpha, 255, 255, 255, vk_render_flattrans);
  // Two lines one unit high across the full width of 256, at the background's depth but drawn
  // before the gradient.
  const float line1[4][3] = {{0, 31, 0}, {256, 31, 0}, {256, 32, 0}, {0, 32, 0}};
  const float line2[4][3] = {{0, 224, 0}, {256, 224, 0}, {256, 225, 0}, {0, 225, 0}};
  quad(line1, m->bgdepth, 255, 255, 255, one);
  quad(line2, m->bgdepth, 255, 255, 255, one);
  vk_render_shader(0, 0, m->bgalpha, 255, 255, 255, m->bgrender);
  const float r = static_cast<float>(m->bgred), g = static_cast<float>(m->bggreen), b = static_cast<float>(m->bgblue);
  // The gradient is darkest at the outer edges and full at y = 128, where the two halves meet: a
  // component of 80 runs 40, 80, 40 down the screen.
  const float half[4] = {0.5f, 0.5f, 1, 1}, full[4] = {1, 1, 0.5f, 0.5f};
  const float top[4][3] = {{0, 0, 0}, {256, 0, 0}, {256, 128, 0}, {0, 128, 0}};
  const float low[4][3] = {{0, 128, 0}, {256, 128, 0}, {256, 256, 0}, {0, 256, 0}};
  quad(top, m->bgdepth, r, g, b, half);
  quad(low, m->bgdepth, r, g, b, full);
}

void BM_menu_frame(benchmark::State &state) {
  engine e;
  bigmenu(e.font);
  for (auto _ : state) {
    vk_eng3d_begin3d();
    vk_menu_display();
    vk_eng3d_end3d();
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
  // Has to run before the function ends, because the fixture's destructor then frees the font that
  // the menu was given.
  vk_menu_uninstall();
}

void BM_menu_directcalls(benchmark::State &state) {
  engine e;
  vk_tmenu *m = bigmenu(e.font);
  std::vector<std::vector<uint16_t>> names;
  // The texts are converted once, outside the timing, so the direct loop pays only for drawing.
  for (int i = 0; i < m->entrynbscrollline; i++) names.push_back(wide("Entry number " + std::to_string(i)));
  int pulse = 0, animtime = 0;
  for (auto _ : state) {
    // The mask keeps pulse within 0 to 1023, the range directframe expects; at 16 a frame one
    // pulse takes 64 frames.
    pulse = (pulse + 16) & 1023;
    animtime += 16;
    vk_eng3d_begin3d();
    directframe(m, names, pulse, animtime);
    vk_eng3d_end3d();
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
  vk_menu_uninstall();
}

// A scrolling text of 10,000 lines held where lines 5,000 on are shown.
struct credits : engine {
  float step = 0;
  int elapsed = 0;
  std::vector<std::vector<uint16_t>> text;
  credits() {
    vk_scrolltext_install();
    vk_scrolltext_setfont(font, font);
    vk_scrolltext_setviewport(0, 0, 256, 256);
    for (int i = 0; i < klines; i++) {
      // The texts stay here for the direct loop too. When the outer vector grows, the inner ones
      // are moved and their character buffers keep their addresses.
      text.push_back(wide("Credit line " + std::to_string(i)));
      vk_scrolltext_inserttextunicode(text.back().data());
    }
    vk_scrolltext_enable();
    step = 2.0f * vk_font_getscreensizey(font);
    elapsed = static_cast<int>(64.0f * (256.0f + 5000.0f * step));
  }
  ~credits() { vk_scrolltext_uninstall(); }
};

void BM_scrolltext_display(benchmark::State &state) {
  credits c;
  for (auto _ : state) {
    // Written back before each frame, so every pass draws the same position even if displaying
    // moves the text on.
    vk_scrolltext_getmodule()->elapsed = c.elapsed;
    vk_eng3d_begin3d();
    vk_scrolltext_display();
    vk_eng3d_end3d();
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
}

void BM_scrolltext_visiblelines(benchmark::State &state) {
  credits c;
  // The factor is 1 / 64, undoing the scale of elapsed: with a step of 16, y0 is 256 - 80,256 =
  // -80,000.
  const float y0 = 256.0f - static_cast<float>(c.elapsed) * 0.015625f;
  for (auto _ : state) {
    vk_eng3d_begin3d();
    vk_font_setdepth(vk_driver_getznearlimit());
    for (int i = 0; i < klines; i++) {
      const float y = y0 + static_cast<float>(i) * c.step;
      if (y > 256.0f) break;
      if (y >= -c.step) vk_font_unicodeprintwrap(c.font, c.text[i].data(), 128, y, 255, 255, 255, 255, 0, 1);
    }
    vk_eng3d_end3d();
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
}

BENCHMARK(BM_menu_frame)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_menu_directcalls)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_scrolltext_display)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_scrolltext_visiblelines)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace

int main(int argc, char **argv) {
  // Here the engine's time is the one divided, so a figure above 1 is the overhead of the menu or
  // scrolling text over the direct calls.
  return vk_bench_ratiopairsmain(argc, argv,
                                 {{"menu frame / direct calls (time ratio, engine over direct)", "BM_menu_frame",
                                   "BM_menu_directcalls"},
                                  {"scrolling text / visible lines alone (time ratio)", "BM_scrolltext_display",
                                   "BM_scrolltext_visiblelines"}});
}
