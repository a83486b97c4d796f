// One frame of a toolkit window: a 600 by 440 window with 40 widgets drawn by the window display
// into the 640 by 480 draw buffer, beside a memcpy of the window's area and beside Irrlicht's
// software renderer drawing 40 like widgets (buttons, check boxes, scroll bars, edit boxes) in a
// window of its GUI (drawAll, EDT_SOFTWARE, 640 x 480 x 16). Irrlicht needs an X display.
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Measures the cost of redrawing one populated window against two yardsticks, a bare copy of the
// same number of pixels and another GUI library's drawing. The engine's constructor brings up
// driver, bitmaps, window system and screen mode in that order, then fills a window whose widgets
// are tied to value cells and a text buffer held here. Only the drawing or copying loops are
// timed, and main turns the collected times into ratios.
struct engine {
  vk_texternplugin *table;
  vk_twbwindow *window = nullptr;
  int32_t *variables = nullptr;
  char *text = nullptr;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 16 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_bitmap_install();
    vk_winbox_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    // Zeroed cells, six per row: the last row starts at 54 and ends at 59, so the 64 allocated
    // suffice. More rows or cells per row need a larger block.
    variables = static_cast<int32_t *>(vk_mem_clearalloc(64 * sizeof(int32_t), VK_HERE));
    text = static_cast<char *>(vk_mem_clearalloc(512, VK_HERE));
    std::strcpy(text, "text");
    window = vk_winbox_windowcreate("Bench", vk_winbox_windowcreatebitmap("Bench", 296, 206, nullptr), nullptr, 0,
                                    -1, -1);
    // Ten rows of four: buttons, check boxes, number fields and text fields; two of the rows
    // with scrollers and toggle buttons in their place.
    for (int row = 0; row < 10; row++) {
      const int y = 4 + row * 20;
      int32_t *v = variables + row * 6;
      v[4] = 100;
      // Picks rows 4 and 9. Either branch makes four widgets, which gives the 40 that the
      // benchmark checks for.
      if (row % 5 == 4) {
        vk_winbox_windowcreatehscrollerressource(window, "s", "", 4, y, 0, &v[3], &v[4], 8, &v[0], &v[1], 0);
        vk_winbox_windowcreatetogglebuttonressource(window, "t", "Toggle", 120, y, 0, 1, &v[2], 0);
        vk_winbox_windowcreatecheckboxressource(window, "c", "Check", 180, y, 0, 1, &v[5], 0);
        vk_winbox_windowcreateintinputressource(window, "n", "", 230, y, 6, -1000, 1000, &v[2], 0);
      } else {
        vk_winbox_windowcreatebuttonressource(window, "b", "Button", nullptr, 4, y, 0, 0, 0);
        vk_winbox_windowcreatecheckboxressource(window, "c", "Check", 70, y, 0, 1, &v[0], 0);
        vk_winbox_windowcreateintinputressource(window, "n", "", 130, y, 8, -1000, 1000, &v[1], 0);
        // The text fields of all eight ordinary rows are given the same buffer.
        vk_winbox_windowcreatecharinputressource(window, "e", "", 200, y, 10, text, 0);
      }
    }
  }
  // The window goes first, since its widgets were given pointers into the two blocks freed next.
  // The driver started first is stopped last.
  ~engine() {
    vk_winbox_windowkill(window);
    vk_mem_dealloc(variables, VK_HERE);
    vk_mem_dealloc(text, VK_HERE);
    vk_winbox_uninstall();
    vk_driver_stop(table);
  }
};

// Each run builds its own engine outside the timed loop, and the destructor also tears it down on
// the early return.
void BM_WindowDisplay(benchmark::State &state) {
  engine e;
  if (e.window == nullptr || e.window->nbresource != 40) {
    state.SkipWithError("the window or its widgets were not made");
    return;
  }
  for (auto _ : state) vk_winbox_windowdisplay(e.window);
}
BENCHMARK(BM_WindowDisplay)->Iterations(300)->Repetitions(5);

void BM_MemcpyArea(benchmark::State &state) {
  std::vector<uint16_t> from(640 * 480, 0x1234), to(640 * 480);
  for (auto _ : state) {
    // The source rows are packed 600 pixels apart while the target keeps the 640 pixel pitch,
    // starting at column 20, row 20. Row 439 lands at 459 * 640 + 20 = 293780 and ends at 294380,
    // inside the 307200 pixels.
    for (int row = 0; row < 440; row++) std::memcpy(&to[(20 + row) * 640 + 20], &from[row * 600], 600 * 2);
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_MemcpyArea)->Iterations(300)->Repetitions(5);

// Builds the matching window once, four widgets in each of ten rows, with coordinates relative to
// the window.
void BM_IrrlichtDrawAll(benchmark::State &state) {
  if (getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display for Irrlicht's window");
    return;
  }
  using namespace irr;
  IrrlichtDevice *device = createDevice(video::EDT_SOFTWARE, core::dimension2d<u32>(640, 480), 16);
  if (device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  video::IVideoDriver *driver = device->getVideoDriver();
  gui::IGUIEnvironment *env = device->getGUIEnvironment();
  gui::IGUIWindow *window = env->addWindow(core::rect<s32>(20, 20, 620, 460), false, L"Bench");
  for (int row = 0; row < 10; row++) {
    const int y = 30 + row * 40;
    if (row % 5 == 4) {
      env->addScrollBar(true, core::rect<s32>(10, y, 178, y + 22), window);
      env->addButton(core::rect<s32>(240, y, 320, y + 22), window, -1, L"Toggle")->setIsPushButton(true);
    } else {
      env->addButton(core::rect<s32>(10, y, 110, y + 22), window, -1, L"Button");
      env->addEditBox(L"text", core::rect<s32>(400, y, 590, y + 22), true, window);
    }
    env->addCheckBox(false, core::rect<s32>(140, y, 230, y + 22), window, -1, L"Check");
    // In rows 4 and 9 the box starts at 340 instead of 260, clearing the toggle button that ends
    // at 320.
    env->addEditBox(L"123", core::rect<s32>(260 + (row % 5 == 4 ? 80 : 0), y, 390, y + 22), true, window);
  }
  // One scene encloses all iterations, so clearing and presenting the buffer stay out of the time
  // per frame.
  driver->beginScene(true, false, video::SColor(255, 0, 0, 0));
  for (auto _ : state) env->drawAll();
  driver->endScene();
  // Dropping the device also releases the driver and GUI objects obtained from it, so they are not
  // dropped separately.
  device->drop();
}
BENCHMARK(BM_IrrlichtDrawAll)->Iterations(300);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Processor time, the median of the repetitions: the machine may be busy.
  RatioReporter reporter;
  reporter.cputime = true;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These keys include the fixed iteration count that the library adds to a benchmark's name, so
  // changing Iterations(300) above means changing them too.
  for (const char *r : {"BM_MemcpyArea/iterations:300", "BM_IrrlichtDrawAll/iterations:300"}) {
    const double ratio = reporter.ratio("BM_WindowDisplay/iterations:300", r);
    if (ratio > 0) std::printf("window display / %s time ratio: %.2f\n", r, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
