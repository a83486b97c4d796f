// What the graph view and a 2D interface with its bitmap cursor draw, read back from the engine's
// "gdi" and "opengl1" windows on the X display: every pixel of the window equals the draw buffer's
// pixel widened from RGB565 (the software renderer's buffer is what both kinds present).
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "common/vk_testenv.h"
#include "common/vk_testnomesa.h"
#include "core/vk_scratchbuffer.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "game/vk_path.h"
#include "screen/vk_screen.h"
#include "ui/vk_cursor.h"
#include "ui/vk_graphviewtest.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "ui/vk_interfacetest.h"
#include "ui/vk_winbox.h"

namespace {

// Each test draws a scene into the engine's 16-bit draw buffer; the fixture then presents it and
// compares it with what the X server returns for the window. The test parameter names the window
// kind, which SetUp opens and TearDown leaves before the engine is checked and stopped. A scene
// must be completely drawn before expectshown, which presents that one frame repeatedly. Widening
// leaves the low bits zero rather than repeating the high ones, so 0xffff becomes 0xf8fcf8.
uint32_t widened(uint16_t p) { return ((p << 8) & 0xf80000) | ((p << 5) & 0xfc00) | ((p << 3) & 0xff); }

class ViewWindowTest : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display to open the window on";
    if (std::string(GetParam()) == "opengl1" && vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    // Mesa reads this when OpenGL is loaded, so it has to be set before the mode opens a window.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    table = vk_test_start("", 16 << 20);
    if (std::string(GetParam()) == "opengl1")
      vk_screen_insertmode(320, 240, 32, vk_driver_screentypeopengl1, nullptr, nullptr, "opengl1");
    vk_screen_setmode(320, 240, 32, -1, GetParam());
    ASSERT_EQ(vk_screen_getsizex(), 320);
    // Without this check, a fallback to another kind could pass the comparison under the wrong
    // name.
    ASSERT_STREQ(vk_screen_getdrivername(), GetParam());
    vk_bitmap_install();
    vk_font_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_grapheditor_install();
    vk_path_installgraph();
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failed assertion in SetUp; a null table means the
    // engine was not started.
    if (table == nullptr) return;
    vk_grapheditor_setpathops(nullptr);
    vk_field_setgraphops(nullptr);
    vk_winbox_uninstall();
    vk_font_uninstall();
    vk_screen_setmode(320, 240, 16, -1, "console");
    vk_scratchbuffer_purge();
    vk_test_stopandcheck(table);
    XCloseDisplay(x);
  }

  // The window's client pixels as 0x00RRGGBB.
  std::vector<uint32_t> window() {
    std::vector<uint32_t> out;
    SDL_SysWMinfo info;
    // SDL fills the structure only when the caller has stored its version first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info)) return out;
    // This waits for requests on the test's own connection only, not for those SDL sent on its
    // connection, hence the retries in expectshown.
    XSync(x, False);
    XImage *image = XGetImage(x, info.info.x11.window, 0, 0, 320, 240, AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.resize(320 * 240);
    // The mask drops the byte above red, which widened leaves zero.
    for (int j = 0; j < 240; j++)
      for (int i = 0; i < 320; i++) out[j * 320 + i] = static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xffffff;
    XDestroyImage(image);
    return out;
  }

  // Presents the draw buffer and compares the window with it; the window is read again (and the
  // frame presented again) until it shows the frame or 100 tries have passed.
  void expectshown(const char *what) {
    const uint16_t *buffer = static_cast<const uint16_t *>(vk_screen_getbuffer());
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint16_t> frame(buffer, buffer + 320 * 240);
    // Counts pixels that differ from the first one, not distinct colours; a blank frame would make
    // the comparison meaningless.
    int distinct = 0;
    for (uint16_t p : frame) distinct += p != frame[0];
    ASSERT_GT(distinct, 1000) << what << ": the frame holds a picture";
    std::vector<uint32_t> shown;
    int wrong = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
      // The pointer is fetched and the pixels restored on each try, so every flush starts from the
      // same frame.
      uint16_t *b = static_cast<uint16_t *>(vk_screen_getbuffer());
      std::copy(frame.begin(), frame.end(), b);
      vk_screen_flush();
      SDL_PumpEvents();
      shown = window();
      wrong = 0;
      for (size_t i = 0; i < frame.size() && i < shown.size(); i++) wrong += shown[i] != widened(frame[i]);
      // The size test is needed because a failed read returns an empty vector, which leaves wrong
      // at 0.
      if (shown.size() == frame.size() && wrong == 0) break;
      // A lasting mismatch is reported after at least two seconds, 100 waits of 20 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(shown.size(), frame.size()) << what;
    EXPECT_EQ(wrong, 0) << what << " in " << GetParam();
  }

  Display *x = nullptr;
  vk_texternplugin *table = nullptr;
};

TEST_P(ViewWindowTest, GraphViewIsShownPixelForPixel) {
  vk_tgrapheditor *g = vk_graphviewtest_document();
  for (int tiny : {0, 1}) {
    vk_grapheditor_settinynode(g, tiny);
    vk_screen_clear();
    vk_grapheditor_draw(g);
    expectshown(tiny ? "tiny nodes" : "the graph");
  }
  vk_grapheditor_free(g);
  vk_grapheditor_releaseview();
}

TEST_P(ViewWindowTest, InterfaceAndBitmapCursorAreShownPixelForPixel) {
  vk_tgrapheditor *g = vk_interfacetest_document("320 240");
  vk_tbitmap *picture = vk_bitmap_create("picture", 8, 8, 32);
  for (int i = 0; i < 8; i++) vk_bitmap_drawbox(picture, i, 0, 1, 8, 255, 30 * i, 255 - 30 * i, 90, 0, 255, 255, 255, 255);
  vk_grapheditor_insertbitmap(g, picture);
  vk_tfield *keys = vk_interfacetest_widget(g, "picture", 10, 10, 120, 90);
  vk_field_insertkey(keys, "bitmap", "picture", "");
  vk_field_insertkey(keys, "render", "m", "");
  for (int i = 0; i < 3; i++) {
    keys = vk_interfacetest_widget(g, "button", 150 + 50 * i, 20, 40, 30);
    vk_field_insertkey(keys, "render", "m", "");
    // The name matches no bitmap, so the button is a plain box in its event's colour; without the
    // key it would take the document's first bitmap.
    vk_field_insertkey(keys, "bitmap", "none", "");
    // Event 0 is the picture, so the buttons are events 1 to 3, with green 0, 80 and 160.
    vk_grapheditor_eventsetcolor(vk_grapheditor_getindexedevent(g, 1 + i), 255, 200, 80 * i, 40);
  }
  vk_tinterface *itf = vk_interfacetest_make(g, vk_interface_inputmodedown);
  vk_interface_setbackground(itf, -1, 0, 255, 20, 40, 60, 1);
  vk_interface_setselectedwidget(itf, 2);
  vk_cursor_install();
  vk_tbitmap *arrow = vk_bitmap_create("arrow", 12, 12, 32);
  vk_bitmap_drawbox(arrow, 0, 0, 12, 12, 255, 250, 250, 250, 0, 255, 255, 255, 255);
  vk_bitmap_drawbox(arrow, 3, 3, 6, 6, 255, 200, 0, 0, 0, 255, 255, 255, 255);
  vk_cursor_insert(arrow, "", 12, 12, 0, 0, 0);
  vk_bitmap_free(arrow);
  vk_cursor_setpos(0, 200, 150);
  vk_screen_clear();
  vk_interface_display(itf);
  // Drawn last, since the interface's background would cover the cursor.
  vk_cursor_display();
  expectshown("the interface and its cursor");
  // TearDown does not uninstall the cursor, so the test does.
  vk_cursor_uninstall();
  vk_interfacetest_release(itf);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ViewWindowTest, ::testing::Values("gdi", "opengl1"));

}  // namespace
