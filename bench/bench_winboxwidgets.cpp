// Event passes over a window of widgets: a fresh left click at a random point of a window holding
// check boxes, toggle buttons and spinners (kinds whose interaction does not wait), one
// vk_winbox_windowtestdynamic pass per click, beside Irrlicht's GUI environment receiving a press
// and a release at the same points over the same layout of check boxes, buttons and spin boxes
// (null device: no drawing on either side). The counters give Irrlicht's time per click and the
// ratio (above 1 the engine is the faster).
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxwidget.h"

namespace {

struct place {
  int x, y, kind;  // kind 0 check box, 1 toggle button, 2 spinner
};

// 40 widgets (or n) in a grid of 8 columns over a 600 by 440 client area, in layout units.
std::vector<place> layout(int n) {
  std::vector<place> p;
  for (int i = 0; i < n; i++) p.push_back({4 + (i % 8) * 36, 4 + (i / 8) * (200 / ((n + 7) / 8 + 1)), i % 3});
  return p;
}

struct engine {
  vk_texternplugin *table;
  vk_twbwindow *window;
  int *values;
  explicit engine(int n) {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 16 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_bitmap_install();
    vk_mouse_install();
    vk_winbox_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_mouse_setclipping(0, 639, 0, 479, 0, 0);
    window = vk_winbox_windowcreate("bench", vk_winbox_windowcreatebitmap("bench", 299, 219, nullptr), nullptr, 0, 10,
                                    10);
    values = static_cast<int *>(vk_mem_clearalloc(n * 4, VK_HERE));
    int k = 0;
    for (const place &p : layout(n)) {
      int *v = &values[k++];
      if (p.kind == 0) vk_winbox_windowcreatecheckboxressource(window, "c", "Check", p.x, p.y, 0, 1, v, 0);
      else if (p.kind == 1) vk_winbox_windowcreatetogglebuttonressource(window, "t", "On", p.x, p.y, 0, 1, v, 0);
      else vk_winbox_windowcreatespinnerressource(window, "s", "Spin", p.x, p.y, 0, 9, v, 0);
    }
  }
  ~engine() {
    vk_winbox_windowkill(window);
    vk_mem_dealloc(values, VK_HERE);
    vk_winbox_uninstall();
    vk_mouse_uninstall();
    vk_driver_stop(table);
  }
  void click(int x, int y) {
    vk_mouse_setposx(0, vk_winbox_windowgetuserposx(window) + x);
    vk_mouse_setposy(0, vk_winbox_windowgetuserposy(window) + y);
    vk_mouse_setleftbutton(0, 1);
    int px, py;
    vk_winbox_windowtestdynamic(window, &px, &py);
    benchmark::DoNotOptimize(px);
  }
};

struct reference {
  irr::IrrlichtDevice *device;
  irr::gui::IGUIEnvironment *gui;
  explicit reference(int n) {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.WindowSize = irr::core::dimension2d<irr::u32>(640, 480);
    p.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(p);
    gui = device->getGUIEnvironment();
    for (const place &q : layout(n)) {
      const irr::core::rect<irr::s32> r(2 * q.x + 14, 2 * q.y + 34, 2 * q.x + 14 + 40, 2 * q.y + 34 + 20);
      if (q.kind == 0) gui->addCheckBox(false, r, nullptr, -1, L"Check");
      else if (q.kind == 1) gui->addButton(r, nullptr, -1, L"On")->setIsPushButton(true);
      else gui->addSpinBox(L"0", r);
    }
  }
  ~reference() { device->drop(); }
  void click(int x, int y) {
    irr::SEvent e;
    e.EventType = irr::EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x + 14;
    e.MouseInput.Y = y + 34;
    e.MouseInput.Wheel = 0;
    e.MouseInput.Shift = e.MouseInput.Control = false;
    e.MouseInput.ButtonStates = irr::EMBSM_LEFT;
    e.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    gui->postEventFromUser(e);
    e.MouseInput.ButtonStates = 0;
    e.MouseInput.Event = irr::EMIE_LMOUSE_LEFT_UP;
    gui->postEventFromUser(e);
  }
};

void BM_ClickPass(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  engine e(n);
  reference r(n);
  std::mt19937 rng(40);
  std::uniform_int_distribution<int> px(0, 599), py(0, 439);
  int x = 0, y = 0;
  versus(
      state,
      [&] {
        x = px(rng);
        y = py(rng);
        e.click(x, y);
      },
      [&] { r.click(x, y); }, 0);
  state.counters["widgets"] = n;
}
BENCHMARK(BM_ClickPass)->Arg(40)->Arg(400)->UseManualTime()->Iterations(20000);

}  // namespace
