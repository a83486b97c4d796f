// The mouse module: clipping, positions, buttons as keys, the built-in arrow, and the mouse poll
// of the pump in a window (the cursor placed on the X server, buttons and wheel pushed as events).
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_inputtest.h"
#include "driver/vk_joystick.h"
#include "driver/vk_mouse.h"
#include "driver/vk_mousetest.h"
#include "screen/vk_screen.h"

namespace {

class MouseTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_mouse_install();
    vk_screen_setmode(320, 200, 16, -1, "console");
  }
  void TearDown() override {
    vk_mouse_uninstall();
    VkEngineTest::TearDown();
  }
};

TEST_F(MouseTest, ClippingIsOrderedAndHeldToTheScreen) {
  EXPECT_EQ(vk_mouse_getclippingxmax(), 319) << "set-mode resets the clipping";
  EXPECT_EQ(vk_mouse_getclippingymax(), 199);
  struct {
    int in[6];
    int out[6];
  } cases[] = {
      {{500, 100, -5, 50, 40000, 10}, {100, 319, 0, 50, 10, 32767}},
      {{0, 319, 0, 199, 0, 32767}, {0, 319, 0, 199, 0, 32767}},
      {{-10, -20, 300, 250, -1, -2}, {0, 0, 199, 199, 0, 0}},
      {{10, 10, 20, 20, 30, 30}, {10, 10, 20, 20, 30, 30}},
  };
  for (const auto &c : cases) {
    vk_mouse_setclipping(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
    int got[6] = {vk_mouse_getclippingxmin(), vk_mouse_getclippingxmax(), vk_mouse_getclippingymin(),
                  vk_mouse_getclippingymax(), vk_mouse_getclippingzmin(), vk_mouse_getclippingzmax()};
    for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], c.out[i]) << "case " << c.in[0] << ", bound " << i;
  }
  vk_mouse_resetclipping();
  vk_mouse_setposx(0, 1000);
  EXPECT_EQ(vk_mouse_getposx(0), 319);
  vk_mouse_setposy(0, -4);
  EXPECT_EQ(vk_mouse_getposy(0), 0);
  vk_mouse_setposx(4, 10);
  EXPECT_EQ(vk_mouse_getposx(4), 0);
}

TEST_F(MouseTest, ButtonsAsKeysAndTheIdleCount) {
  struct {
    int deltax, deltay, deltaz, key, value;
  } cases[] = {{0, -300, 0, 0, 255}, {0, 5, 0, 0, 0},  {0, 5, 0, 1, 5},   {-7, 0, 0, 2, 7},  {-7, 0, 0, 3, 0},
               {400, 0, 0, 3, 255},  {0, 0, -2, 4, 2}, {0, 0, -2, 5, 0},  {0, 0, 9, 5, 9},   {0, 0, 0, 9, 0}};
  for (const auto &c : cases) {
    vk_mouse_setdeltax(1, c.deltax);
    vk_mouse_setdeltay(1, c.deltay);
    vk_mouse_setdeltaz(1, c.deltaz);
    EXPECT_EQ(vk_mouse_getbutton(1, c.key), c.value) << "key " << c.key;
  }
  vk_mouse_setleftbutton(0, 3);
  vk_mouse_setbutton(0, 6, 0);
  EXPECT_EQ(vk_mouse_getleftbutton(0), 2);
  vk_mouse_setleftbutton(0, 0);
  vk_mouse_setbutton(0, 6, 99);
  EXPECT_EQ(vk_mouse_getbutton(0, 6), 1);
  vk_mouse_setbutton(0, 0, 12);
  EXPECT_EQ(vk_mouse_getdeltay(0), -12);
  vk_mouse_setbutton(0, 5, 3);
  EXPECT_EQ(vk_mouse_getdeltaz(0), 3);
  // Reading input resets the idle count; reading nothing does not.
  vk_mouse_setdeltax(0, 0);
  vk_mouse_displaydynamic();
  EXPECT_GT(vk_mouse_getpower(), 0);
  vk_mouse_getdeltax(0);
  EXPECT_GT(vk_mouse_getpower(), 0);
  vk_mouse_setdeltay(0, 1);
  vk_mouse_getdeltay(0);
  EXPECT_EQ(vk_mouse_getpower(), 0);
}

TEST_F(MouseTest, TheArrowIsCutAtTheScreenEdgeAndRestoredExactly) {
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 320 * 200; i++) screen[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  std::vector<uint16_t> before(screen, screen + 320 * 200);
  struct {
    int x, y, columns, rows;
  } cases[] = {{316, 10, 4, 12}, {100, 195, 8, 5}, {0, 0, 8, 12}, {319, 199, 1, 1}};
  for (const auto &c : cases) {
    vk_mouse_drawcursor(c.x, c.y);
    int changed = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        uint16_t v = screen[y * 320 + x];
        bool inside = x >= c.x && x < c.x + c.columns && y >= c.y && y < c.y + c.rows;
        if (v != before[y * 320 + x]) {
          changed++;
          EXPECT_TRUE(inside) << "(" << x << ", " << y << ") drawn for the arrow at " << c.x << ", " << c.y;
          EXPECT_TRUE(v == 0x0001 || v == 0xffff);
        }
      }
    EXPECT_GT(changed, 0);
    vk_mouse_restorecursor(c.x, c.y);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen)) << "arrow at " << c.x << ", " << c.y;
  }
  // The arrow's first column at 316: rows 0 to 10 black.
  vk_mouse_drawcursor(316, 10);
  EXPECT_EQ(screen[10 * 320 + 316], 0x0001);
  EXPECT_EQ(screen[12 * 320 + 317], 0xffff);
  vk_mouse_restorecursor(316, 10);
  // The hot spot is subtracted.
  vk_mouse_setcursoroffset(2, 3);
  vk_mouse_drawcursor(12, 13);
  EXPECT_EQ(screen[10 * 320 + 10], 0x0001);
  vk_mouse_restorecursor(12, 13);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), screen));
}

TEST_F(MouseTest, ACursorBitmapIsDrawnAtItsHotSpotAndTakenAwayAgain) {
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  for (int i = 0; i < 320 * 200; i++) screen[i] = static_cast<uint16_t>(i * 40503u);
  std::vector<uint16_t> before(screen, screen + 320 * 200);
  vk_tbitmap *cursor = vk_bitmap_create("cursor", 3, 2, 16);
  ASSERT_NE(cursor, nullptr);
  uint16_t *pixels = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(cursor->picture));
  for (int i = 0; i < 6; i++) pixels[i] = static_cast<uint16_t>(0x1111 * (i + 1));
  vk_mouse_setcursorbitmap(cursor, 0);
  EXPECT_EQ(vk_mouse_getcursorbitmap(), cursor);
  vk_mouse_setcursorbitmap(cursor, 0);
  vk_mouse_setcursoroffset(1, 1);
  const int places[][2] = {{11, 11}, {319, 199}, {0, 0}};
  for (const auto &p : places) {
    vk_mouse_drawcursor(p[0], p[1]);
    int x0 = p[0] - 1, y0 = p[1] - 1;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++)
        if (x0 + x >= 0 && x0 + x < 320 && y0 + y >= 0 && y0 + y < 200) {
          EXPECT_EQ(screen[(y0 + y) * 320 + x0 + x], pixels[y * 3 + x]) << p[0] << ", " << p[1];
        }
    vk_mouse_restorecursor(p[0], p[1]);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen)) << p[0] << ", " << p[1];
  }
  vk_mouse_setcursorbitmap(nullptr, 0);
  vk_bitmap_free(cursor);
}

TEST_F(MouseTest, WaitingForAClickReturnsAtOnceWithoutAWindow) {
  vk_mouse_display();
  SUCCEED();
}

// A program may install the mouse again once its screen mode is set and a cursor is given: the
// install forgets the cursor (the program's) and gives back the capture made for it; the leak
// check of the fixture's tear-down sees any block left.
TEST_F(MouseTest, InstallingAgainGivesBackTheCursorsCapture) {
  vk_tbitmap *cursor = vk_bitmap_create("cursor", 5, 4, 16);
  ASSERT_NE(cursor, nullptr);
  const int before = vk_lowmem_getnbusedblock();
  vk_mouse_setcursorbitmap(cursor, 0);
  const int withcapture = vk_lowmem_getnbusedblock();
  EXPECT_GT(withcapture, before) << "the capture is the module's own bitmap";
  vk_mouse_install();
  EXPECT_EQ(vk_mouse_getcursorbitmap(), nullptr);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), before);
  // Installed twice over, and a cursor set again after: one capture at a time.
  vk_mouse_install();
  vk_mouse_setcursorbitmap(cursor, 0);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), withcapture);
  vk_mouse_install();
  EXPECT_EQ(vk_lowmem_getnbusedblock(), before);
  vk_bitmap_free(cursor);
}

TEST_F(MouseTest, JoysticksDriveThePointersUnlessTheKeyboardIsInstalled) {
  vk_mouse_setposx(2, 50);
  vk_mouse_setposy(2, 50);
  vk_joystick_setdeltax(2, 0, 200);
  vk_joystick_setdeltay(2, 0, -128);
  vk_joystick_setdeltaz(2, 0, 64);
  vk_joystick_setbutton(2, 0, 2);
  vk_joystick_setbutton(2, 1, 1);
  vk_mouse_deviceemulation();
  EXPECT_EQ(vk_mouse_getposx(2), 51);
  EXPECT_EQ(vk_mouse_getposy(2), 49);
  EXPECT_EQ(vk_mouse_getdeltax(2), 1);
  EXPECT_EQ(vk_mouse_getdeltay(2), -1);
  EXPECT_EQ(vk_mouse_getdeltaz(2), 64);
  EXPECT_EQ(vk_mouse_getleftbutton(2), 2);
  EXPECT_EQ(vk_mouse_getrightbutton(2), 1);
  EXPECT_EQ(vk_mouse_getmiddlebutton(2), 2) << "left and right together give the middle";
  for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
}

using MousePollTest = VkInputWindowTest;

TEST_F(MousePollTest, ACursorLeftOfTheWindowGoesBeyondTheEdgeByAQuarterFrame) {
  vk_test_cursorbeyondtheedges([this](int x, int y) { pointer(x, y); });
}

TEST_F(MousePollTest, ButtonsFollowTheEventsAndTheMiddleButtonNeverReadsHeld) {
  pointer(10, 10);
  const struct {
    int button;
    bool down;
    int left, middle, right;
  } steps[] = {
      {SDL_BUTTON_LEFT, true, 1, 0, 0},  {0, false, 2, 0, 0},    {SDL_BUTTON_LEFT, false, 3, 0, 0},
      {0, false, 0, 0, 0},               {SDL_BUTTON_MIDDLE, true, 0, 1, 0}, {0, false, 0, 1, 0},
      {0, false, 0, 1, 0},               {SDL_BUTTON_MIDDLE, false, 0, 0, 0}, {SDL_BUTTON_RIGHT, true, 0, 0, 1},
      {SDL_BUTTON_RIGHT, false, 0, 0, 3}, {0, false, 0, 0, 0},
  };
  for (const auto &s : steps) {
    if (s.button) button(s.button, s.down);
    vk_driver_readinput();
    EXPECT_EQ(vk_mouse_getleftbutton(0), s.left);
    EXPECT_EQ(vk_mouse_getmiddlebutton(0), s.middle);
    EXPECT_EQ(vk_mouse_getrightbutton(0), s.right);
  }
  wheel(1);
  wheel(3);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), 2);
  wheel(-1);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), -1);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), 0);
}

// A click quicker than a frame (press and release both queued before one read, as a pointer
// program or a slow frame gives) is not lost: pressed at that read, released at the next.
TEST_F(MousePollTest, AClickWithinOneFrameReadsPressedThenReleased) {
  pointer(10, 10);
  for (int which : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
    button(which, true);
    button(which, false);
    int seen[3];
    for (int &v : seen) {
      vk_driver_readinput();
      v = which == SDL_BUTTON_LEFT ? vk_mouse_getleftbutton(0) : vk_mouse_getrightbutton(0);
    }
    EXPECT_EQ(seen[0], 1) << which;
    EXPECT_EQ(seen[1], 3) << which;
    EXPECT_EQ(seen[2], 0) << which;
  }
}

// A second click that comes whole between the read of a first one and the next read (a dialog
// opened by the first click and clicked at once) is a click of its own, not the first one held:
// the next read gives the first one's release, the one after it the button up (a wait for the
// release ends there) and the read after that the second press.
TEST_F(MousePollTest, ASecondClickBeforeTheFirstsReleaseIsReadStaysAClickOfItsOwn) {
  pointer(10, 10);
  const struct {
    const char *name;
    bool firstheld;   // the first click's release comes after its press is read
    bool secondheld;  // the second press is still down at the reads
    int seen[5];
  } rows[] = {
      {"two quick clicks", false, false, {1, 3, 0, 1, 3}},
      {"a held click, then a quick one", true, false, {1, 3, 0, 1, 3}},
      {"a quick click, then one held", false, true, {1, 3, 0, 1, 2}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    button(SDL_BUTTON_LEFT, true);
    if (!r.firstheld) button(SDL_BUTTON_LEFT, false);
    int seen[5];
    vk_driver_readinput();
    seen[0] = vk_mouse_getleftbutton(0);
    if (r.firstheld) button(SDL_BUTTON_LEFT, false);
    button(SDL_BUTTON_LEFT, true);
    if (!r.secondheld) button(SDL_BUTTON_LEFT, false);
    for (int i = 1; i < 5; i++) {
      vk_driver_readinput();
      seen[i] = vk_mouse_getleftbutton(0);
    }
    EXPECT_EQ(std::vector<int>(seen, seen + 5), std::vector<int>(r.seen, r.seen + 5));
    if (r.secondheld) button(SDL_BUTTON_LEFT, false);
    for (int i = 0; i < 2; i++) vk_driver_readinput();
    EXPECT_EQ(vk_mouse_getleftbutton(0), 0);
  }
}

// Clicks made at two places before one read (a pointer program, a slow frame) stay two clicks,
// each read where it was made; a click whose pointer moved on before the read reads at its press.
TEST_F(MousePollTest, EachClickReadsWhereItWasMade) {
  struct read {
    int left, x, y;
  };
  const struct {
    const char *name;
    bool second;  // a second click at (100, 80) follows the first before the reads
    read reads[5];
  } rows[] = {
      {"one click, then a move", false, {{1, 20, 30}, {3, 100, 80}, {0, 100, 80}, {0, 100, 80}, {0, 100, 80}}},
      {"two clicks at two places", true, {{1, 20, 30}, {3, 100, 80}, {0, 100, 80}, {1, 100, 80}, {3, 100, 80}}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    pointer(5, 5);
    for (int i = 0; i < 2; i++) vk_driver_readinput();
    pointer(20, 30);
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_LEFT, false);
    pointer(100, 80);
    if (r.second) {
      button(SDL_BUTTON_LEFT, true);
      button(SDL_BUTTON_LEFT, false);
    }
    for (const read &e : r.reads) {
      vk_driver_readinput();
      EXPECT_EQ(vk_mouse_getleftbutton(0), e.left);
      EXPECT_EQ(vk_mouse_getposx(0), e.x);
      EXPECT_EQ(vk_mouse_getposy(0), e.y);
    }
  }
}

TEST_F(MousePollTest, WithTheKeyboardInstalledTheCursorIsHeldAtTheWindowsCentre) {
  vk_keyboard_install();
  pointer(160, 120);
  vk_driver_readinput();
  vk_mouse_setposx(0, 100);
  vk_mouse_setposy(0, 100);
  pointer(165, 117);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), 5);
  EXPECT_EQ(vk_mouse_getdeltay(0), -3);
  EXPECT_EQ(vk_mouse_getposx(0), 105);
  EXPECT_EQ(vk_mouse_getposy(0), 97);
  int wx = 0, wy = 0, gx = 0, gy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  SDL_GetGlobalMouseState(&gx, &gy);
  EXPECT_EQ(gx - wx, 160);
  EXPECT_EQ(gy - wy, 120);
}

TEST_F(MousePollTest, AFullScreenCountsHalfTheMovementFromTheModesCentre) {
  vk_scratchbuffer_install();
  vk_screen_setmode(320, 240, 32, -1, "opengl1");
  vk_driver_extsetint(vk_driver_extfullscreenmode, 1);
  SDL_Window *w = vk_driver_linuxgetwindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vk_driver_linuxisfullscreen(), 1);
  SDL_SetWindowInputFocus(w);
  vk_driver_readinput();
  vk_driver_readinput();
  vk_mouse_setposx(0, 100);
  vk_mouse_setposy(0, 100);
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  SDL_WarpMouseGlobal(wx + 170, wy + 113);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), 5);
  EXPECT_EQ(vk_mouse_getdeltay(0), -4);
  EXPECT_EQ(vk_mouse_getposx(0), 105);
  EXPECT_EQ(vk_mouse_getposy(0), 96);
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  EXPECT_EQ(gx - wx, 160);
  EXPECT_EQ(gy - wy, 120);
  vk_driver_extsetint(vk_driver_extfullscreenmode, 0);
  vk_screen_setmode(320, 240, 32, -1, "gdi");
  vk_scratchbuffer_uninstall();
}

}  // namespace
