// Text on the screen: a console line of 70 characters printed with the toolkit's 8 by 12 font,
// and with a font of the font module, beside a plain loop that writes the opaque pixels of the
// same glyph cells in one colour.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "ui/vk_winbox.h"

namespace {

const char kline[] = "vk_bitmap_load() error: file not found: textures/wall_042.mtd 0123456";

struct engine : benchscreen {
  engine() : benchscreen(640, 480) {
    vk_bitmap_install();
    vk_font_install();
    vk_winbox_install();
  }
  ~engine() {
    vk_winbox_uninstall();
    vk_font_uninstall();
  }
};

// The reference: every opaque pixel of each glyph's cell of an 8-bit sheet, written in one colour.
void plainprint(const uint8_t *sheet, int sheetx, int cellx, int celly, int x0, int y0, uint16_t colour) {
  uint16_t *screen = benchscreen::pixels();
  for (const char *p = kline; *p; p++, x0 += cellx) {
    const int g = *p - 32, sx = g % (sheetx / cellx) * cellx, sy = g / (sheetx / cellx) * celly;
    for (int y = 0; y < celly; y++) {
      const uint8_t *row = sheet + (sy + y) * sheetx + sx;
      uint16_t *out = screen + (y0 + y) * 640 + x0;
      for (int x = 0; x < cellx; x++)
        if (row[x]) out[x] = colour;
    }
  }
}

void BM_font_toolkitline_vs_plainloop(benchmark::State &state) {
  engine e;
  const vk_twinboxfont *f = vk_winbox_getfont(vk_winboxfont_medium0);
  const uint8_t *sheet = static_cast<const uint8_t *>(vk_bitmap_getpicture(f->bitmap));
  const int sheetx = vk_bitmap_getsizex(f->bitmap);
  versus(
      state, [] { vk_winbox_printfont(kline, 8, 100, vk_winboxfont_medium0, 0xffe0); },
      [sheet, sheetx] { plainprint(sheet, sheetx, 8, 12, 8, 100, 0xffe0); }, sizeof kline - 1);
}

void BM_font_fontline_vs_plainloop(benchmark::State &state) {
  engine e;
  const vk_twinboxfont *t = vk_winbox_getfont(vk_winboxfont_medium0);
  // The same sheet as a font of the font module, monospaced, drawn with the binary alpha blit.
  vk_tbitmap *copy = vk_bitmap_copy(t->bitmap);
  vk_tfont *f = vk_font_new("bench", copy, nullptr, "", 32, 224, 8, 12, 0, 0, 16, vk_font_type2dmonospaced);
  const uint8_t *sheet = static_cast<const uint8_t *>(vk_bitmap_getpicture(t->bitmap));
  const int sheetx = vk_bitmap_getsizex(t->bitmap);
  versus(
      state, [f] { vk_font_strprint(f, kline, 8.0f, 200.0f, 255, 255, 255, 0); },
      [sheet, sheetx] { plainprint(sheet, sheetx, 8, 12, 8, 200, 0xffe0); }, sizeof kline - 1);
  vk_font_free(f);
}

}  // namespace

BENCHMARK(BM_font_toolkitline_vs_plainloop)->UseManualTime();
BENCHMARK(BM_font_fontline_vs_plainloop)->UseManualTime();
