// The script editor's pass on a text of 65,535 lines, the cursor in the middle: Enter and
// Backspace at column 0 (a line made and joined again) and a 1,000-line Paste (removed again)
// beside a memmove of the cells shifted; "Find next F6" over the whole text, the text found on
// its last line only, beside glibc's strcasestr over every line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxtexteditorprivate.h"

namespace {

enum { nbline = 65535, nbpaste = 1000, cell = vk_winbox_texteditor_linesize };

// One document of nbline lines, opened in an editor and shared by the benchmarks, so a pass that
// adds lines has to take them out again or later timings would be of a longer text.
struct fixture {
  vk_twbtexteditor *doc = nullptr;
  std::vector<std::string> lines;
  fixture() {
    vk_sys_setdebugmode(0);
    vk_driver_start("", 512 << 20, nullptr);
    vk_bitmap_install();
    vk_mouse_install();
    vk_winbox_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    doc = vk_winbox_texteditornew();
    for (int l = 0; l < nbline; l++) {
      std::string text;
      int length = static_cast<int>(next() >> 20) % 60;
      for (int k = 0; k < length; k++) text += static_cast<char>('a' + (next() >> 24) % 20);  // no 'z'
      // The letters above stop at 't', so 'zz' stands on this line only and a search from the top
      // has to cross the whole text to reach it.
      if (l == nbline - 1) text += "needle zz";
      lines.push_back(text);
      vk_winbox_texteditorinsertline(doc, text.c_str(), -1, -1, -1);
    }
    vk_winbox_texteditorcreate("bench", &doc, -1, -1, 60, 20, 0, 0);
    std::vector<const char *> clip;
    // The pointers refer into lines, which is complete by now and so no longer moves its strings.
    for (int k = 0; k < nbpaste; k++) clip.push_back(lines[k].c_str());
    vk_winbox_texteditorsetclipboard(clip.data(), nbpaste);
  }
};

fixture &data() {
  static fixture f;
  return f;
}

void place(vk_twbtexteditor *d, int x, int y) {
  // The cursor comes from a call that takes no document, while the inertia values sit in the
  // document; both are set so that they agree.
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  s.cursorx = d->hinertia = x;
  s.cursory = d->vinertia = y;
}

void key(vk_twbtexteditor *&d, int k) {
  // The key goes in first, then one pass of the editor runs, so each key press needs its own call
  // of key().
  vk_keyboard_outkey(k);
  vk_winbox_texteditormanage(&d);
}

void BM_engine_enterbackspace(benchmark::State &state) {
  fixture &f = data();
  for (auto _ : state) {
    place(f.doc, 0, nbline / 2);
    key(f.doc, 0x0d);  // Enter at column 0: a line in the middle
    key(f.doc, 0x08);  // Backspace at column 0: joined again
  }
}

void BM_engine_paste(benchmark::State &state) {
  fixture &f = data();
  for (auto _ : state) {
    place(f.doc, 0, nbline / 2);
    key(f.doc, 0x83);
    // nbpaste - 1 = 999 is also the distance BM_cells_paste shifts by, so the two have to change
    // together. This removal is timed with the paste, as the move back is in the reference.
    vk_winbox_texteditordeleteblock(f.doc, nbline / 2, nbpaste - 1);
  }
}

// The cells behind the middle moved by count lines and back.
void shiftcells(benchmark::State &state, int count) {
  // Room for a shift of up to nbpaste + 64 lines; the fill touches the memory before timing
  // starts. With count = 999 the shifted tail ends at 66534 lines out of 66599.
  size_t room = static_cast<size_t>(nbline + nbpaste + 64) * cell;
  std::vector<char> cells(room, 'x');
  size_t half = static_cast<size_t>(nbline - nbline / 2) * cell, at = static_cast<size_t>(nbline / 2) * cell;
  for (auto _ : state) {
    // The tail of 65535 - 32767 = 32768 lines moves partly over itself, hence memmove; the second
    // move puts it back for the next pass.
    memmove(&cells[at + count * cell], &cells[at], half);
    memmove(&cells[at], &cells[at + count * cell], half);
    benchmark::DoNotOptimize(cells.data());
  }
}
void BM_cells_enterbackspace(benchmark::State &state) { shiftcells(state, 1); }
void BM_cells_paste(benchmark::State &state) { shiftcells(state, nbpaste - 1); }

void BM_engine_findnext(benchmark::State &state) {
  fixture &f = data();
  // Upper case against the 'zz' in the text, so a match needs case folding, as in BM_strcasestr.
  vk_str_copy(f.doc->findstring.get(), "ZZ");
  for (auto _ : state) {
    place(f.doc, 0, 0);
    key(f.doc, 0x85);
    f.doc->nbkey = 0;
  }
}

void BM_strcasestr(benchmark::State &state) {
  fixture &f = data();
  for (auto _ : state) {
    const char *found = nullptr;
    // Lines are fetched through the engine's own call, whose cost counts in the reference's time.
    // The loop ends at the first match.
    for (int l = 0; l < nbline && found == nullptr; l++) {
      char *text = nullptr;
      vk_winbox_texteditorgetline(f.doc, &text, nullptr, nullptr, l);
      found = strcasestr(text, "ZZ");
    }
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_engine_enterbackspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cells_enterbackspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_paste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cells_paste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_findnext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strcasestr)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d lines, time engine / reference: Enter and Backspace / memmove of the cells %.2f, %d-line Paste / "
              "memmove of the cells %.2f, Find next / strcasestr %.2f\n",
              nbline, reporter.ratio("BM_engine_enterbackspace", "BM_cells_enterbackspace"), nbpaste,
              reporter.ratio("BM_engine_paste", "BM_cells_paste"), reporter.ratio("BM_engine_findnext", "BM_strcasestr"));
  benchmark::Shutdown();
  return 0;
}
