// Input of the Windows platform layer (built and run by the Windows build only, on a virtual
// display): keys, characters, mouse buttons and the wheel sent with SendInput to the engine's
// "gdi" window, the cursor set with SetCursorPos, and pads read through XInput or DirectInput from
// the stand-in libraries of tests/driver (vk_testxinput.c, vk_testdinput8.c). The pad tests run
// only where those libraries are loaded in place of the system's (the driver.pads_* tests).
#ifdef _WIN32
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "driver/vk_mousetest.h"
#include "driver/windows/vk_driver_windows.h"
#include "screen/vk_screen.h"

namespace {

const int knbenginekey = 98;

// The engine's 320x240 "gdi" window with the input focus and the cursor over it.
class WindowsInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
    table = vk_test_start();
    vk_scratchbuffer_install();
    vk_mouse_install();
    vk_screen_setmode(320, 240, 32, -1, "gdi");
    window = static_cast<HWND>(vk_driver_windowsgetwindow());
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    SetFocus(window);
    pointer(160, 120);
    settle();
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_sys_forcetimer(0);
    vk_keyboard_uninstall();
    vk_mouse_uninstall();
    vk_screen_setmode(320, 240, 16, -1, "console");
    vk_scratchbuffer_uninstall();
    vk_test_stopandcheck(table);
  }
  // Two polls, then no key and no character left over.
  void settle() {
    vk_driver_readinput();
    vk_driver_readinput();
    vk_driver_inkey();
  }
  static void send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof input), 1u); }
  // A key by its scan code alone, or with its virtual key as a keyboard sends both.
  static void key(int scan, bool down, bool extended = false, WORD virtualkey = 0) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualkey;
    in.ki.wScan = static_cast<WORD>(scan);
    in.ki.dwFlags = (virtualkey ? 0 : KEYEVENTF_SCANCODE) | (down ? 0 : KEYEVENTF_KEYUP) |
                    (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    send(in);
  }
  static void character(wchar_t c) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = c;
    in.ki.dwFlags = KEYEVENTF_UNICODE;
    send(in);
    in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    send(in);
  }
  static void mouse(DWORD flags, int data = 0) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = static_cast<DWORD>(data);
    send(in);
  }
  // Puts the cursor at (x, y) of the client area (it may lie outside the window).
  void pointer(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
  }

  vk_texternplugin *table = nullptr;
  HWND window = nullptr;
};

// Every engine key that has a platform code goes through its four states when its scan code is
// pressed and released (the platform code is the scan code; keys doubling a keypad key share it).
TEST_F(WindowsInput, EveryEngineKeyGoesThroughItsFourStates) {
  int tested = 0;
  for (int k = 0; k < knbenginekey; k++) {
    int scan = vk_keyboard_gettranslation(k);
    // Alt alone would open the window menu; the Windows keys belong to the system.
    if (scan == 0 || scan == 56 || scan == 91 || scan == 92) continue;
    key(scan, true);
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k), 1) << "key " << k << ", scan code " << scan;
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k), 2) << "key " << k;
    key(scan, false);
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k), 3) << "key " << k;
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k), 0) << "key " << k;
    vk_driver_inkey();
    tested++;
  }
  EXPECT_GT(tested, 80);
  EXPECT_EQ(vk_driver_windowsisfullscreen(), 0) << "F11 switched a gdi window";
}

TEST_F(WindowsInput, TypedCharactersAndKeysWithoutTextGiveTheirCharacters) {
  const struct {
    int scan;  // 0: the character is typed as text
    bool extended;
    WORD virtualkey;
    wchar_t text;
    int expected;
  } typed[] = {
      {0, false, 0, L'a', 'a'},          {0, false, 0, L'0', '0'},          {0, false, 0, 0xe9, 0xe9},
      {1, false, VK_ESCAPE, 0, 27},      {28, false, VK_RETURN, 0, 13},     {15, false, VK_TAB, 0, 9},
      {14, false, VK_BACK, 0, 8},        {77, true, VK_RIGHT, 0, 0x14},     {59, false, VK_F1, 0, 0x80},
      {83, true, VK_DELETE, 0, 4},       {73, true, VK_PRIOR, 0, 0x16},     {71, true, VK_HOME, 0, 0x02},
  };
  for (const auto &t : typed) {
    if (t.scan) {
      key(t.scan, true, t.extended, t.virtualkey);
      key(t.scan, false, t.extended, t.virtualkey);
    } else {
      character(t.text);
    }
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_inkey(), t.expected) << "scan code " << t.scan << ", text " << static_cast<int>(t.text);
    EXPECT_EQ(vk_keyboard_inkey(), 0);
  }
}

TEST_F(WindowsInput, ACursorLeftOfTheWindowGoesBeyondTheEdgeByAQuarterFrame) {
  vk_test_cursorbeyondtheedges([this](int x, int y) { pointer(x, y); });
}

TEST_F(WindowsInput, ButtonsAndTheWheelFollowTheMessages) {
  pointer(10, 10);
  vk_driver_readinput();
  const struct {
    DWORD flags;  // 0: no message
    int left, middle, right;
  } steps[] = {
      {MOUSEEVENTF_LEFTDOWN, 1, 0, 0},  {0, 2, 0, 0},    {MOUSEEVENTF_LEFTUP, 3, 0, 0},     {0, 0, 0, 0},
      {MOUSEEVENTF_MIDDLEDOWN, 0, 1, 0}, {0, 0, 1, 0},   {MOUSEEVENTF_MIDDLEUP, 0, 0, 0},   {MOUSEEVENTF_RIGHTDOWN, 0, 0, 1},
      {MOUSEEVENTF_RIGHTUP, 0, 0, 3},    {0, 0, 0, 0},
  };
  for (const auto &s : steps) {
    if (s.flags) mouse(s.flags);
    vk_driver_readinput();
    EXPECT_EQ(vk_mouse_getleftbutton(0), s.left) << "after " << s.flags;
    EXPECT_EQ(vk_mouse_getmiddlebutton(0), s.middle) << "after " << s.flags;
    EXPECT_EQ(vk_mouse_getrightbutton(0), s.right) << "after " << s.flags;
  }
  mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
  mouse(MOUSEEVENTF_WHEEL, 3 * WHEEL_DELTA);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), 2) << "each turn message counts one";
  mouse(MOUSEEVENTF_WHEEL, -WHEEL_DELTA);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), -1);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltaz(0), 0);
}

// Each click reads pressed, released, then up, however its messages meet the polls: one whose press
// and release both come before a poll (a pointer program, a slow frame) is not lost, and a second one
// that comes whole before the first one's release was read stays a click of its own.
TEST_F(WindowsInput, EveryClickReadsPressedReleasedThenUp) {
  pointer(10, 10);
  const struct {
    const char *name;
    bool second;       // a second click follows
    bool firstheld;    // the first click's release comes after its press is read
    bool secondheld;   // the second press is still down at the reads
    int seen[5];
  } rows[] = {
      {"one quick click", false, false, false, {1, 3, 0, 0, 0}},
      {"two quick clicks", true, false, false, {1, 3, 0, 1, 3}},
      {"a held click, then a quick one", true, true, false, {1, 3, 0, 1, 3}},
      {"a quick click, then one held", true, false, true, {1, 3, 0, 1, 2}},
  };
  const struct {
    DWORD down, up;
    int (*state)(int);
  } buttons[] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, vk_mouse_getleftbutton},
                 {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, vk_mouse_getrightbutton}};
  for (const auto &button : buttons)
    for (const auto &r : rows) {
      SCOPED_TRACE(r.name);
      SCOPED_TRACE(button.down);
      mouse(button.down);
      if (!r.firstheld) mouse(button.up);
      int seen[5];
      vk_driver_readinput();
      seen[0] = button.state(0);
      if (r.firstheld) mouse(button.up);
      if (r.second) {
        mouse(button.down);
        if (!r.secondheld) mouse(button.up);
      }
      for (int i = 1; i < 5; i++) {
        vk_driver_readinput();
        seen[i] = button.state(0);
      }
      EXPECT_EQ(std::vector<int>(seen, seen + 5), std::vector<int>(r.seen, r.seen + 5));
      if (r.secondheld) mouse(button.up);
      for (int i = 0; i < 2; i++) vk_driver_readinput();
      EXPECT_EQ(button.state(0), 0);
    }
}

// A release made outside the window sends it no message: a click after it is still read, pressed
// then released, and the button ends up.
TEST_F(WindowsInput, AClickAfterAReleaseOutsideTheWindowIsRead) {
  pointer(10, 10);
  for (int i = 0; i < 2; i++) vk_driver_readinput();
  mouse(MOUSEEVENTF_LEFTDOWN);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getleftbutton(0), 1);
  pointer(700, 500);
  mouse(MOUSEEVENTF_LEFTUP);
  pointer(10, 10);
  mouse(MOUSEEVENTF_LEFTDOWN);
  mouse(MOUSEEVENTF_LEFTUP);
  std::vector<int> seen;
  for (int i = 0; i < 8; i++) {
    vk_driver_readinput();
    seen.push_back(vk_mouse_getleftbutton(0));
  }
  std::string text;
  for (int v : seen) text += std::to_string(v) + " ";
  EXPECT_NE(std::find(seen.begin() + 1, seen.end(), 1), seen.end()) << text;
  EXPECT_EQ(seen.back(), 0) << text;
}

// A click whose pointer moved on before the poll reads where it was made, and the pointer where it
// went at the next poll.
TEST_F(WindowsInput, AClickReadsWhereItWasMade) {
  pointer(5, 5);
  for (int i = 0; i < 2; i++) vk_driver_readinput();
  pointer(20, 30);
  mouse(MOUSEEVENTF_LEFTDOWN);
  mouse(MOUSEEVENTF_LEFTUP);
  pointer(100, 80);
  const int reads[3][3] = {{1, 20, 30}, {3, 100, 80}, {0, 100, 80}};
  for (const auto &e : reads) {
    vk_driver_readinput();
    EXPECT_EQ(vk_mouse_getleftbutton(0), e[0]);
    EXPECT_EQ(vk_mouse_getposx(0), e[1]);
    EXPECT_EQ(vk_mouse_getposy(0), e[2]);
  }
}

// ---------------------------------------------------------------------------------------------
// Pads

typedef void (*setpadfunction)(int, int, const XINPUT_GAMEPAD *);
typedef int (*callsfunction)();

// The stand-in XInput library when it is the one the process loads, else null.
HMODULE testxinput() {
  HMODULE library = LoadLibraryA("xinput1_3.dll");
  if (library && GetProcAddress(library, "vk_testxinput_setpad")) return library;
  if (library) FreeLibrary(library);
  return nullptr;
}

class WindowsXInput : public ::testing::Test {
 protected:
  void SetUp() override {
    library = testxinput();
    if (library == nullptr) GTEST_SKIP() << "the stand-in xinput1_3.dll is not loaded (run as driver.pads_xinput)";
    setpad = reinterpret_cast<setpadfunction>(reinterpret_cast<void *>(GetProcAddress(library, "vk_testxinput_setpad")));
    calls = reinterpret_cast<callsfunction>(reinterpret_cast<void *>(GetProcAddress(library, "vk_testxinput_calls")));
    for (int p = 0; p < 4; p++) setpad(p, 0, &pad);
    for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
  }
  void TearDown() override {
    if (table) vk_test_stopandcheck(table);
    if (library) FreeLibrary(library);
  }
  void start() { table = vk_test_start(); }
  vk_tjoystick *poll() {
    setpad(slot, 1, &pad);
    vk_driver_joystickpoll();
    return vk_joystick_getdevice(0);
  }

  HMODULE library = nullptr;
  setpadfunction setpad = nullptr;
  callsfunction calls = nullptr;
  vk_texternplugin *table = nullptr;
  XINPUT_GAMEPAD pad = {};
  int slot = 0;
};

TEST_F(WindowsXInput, PadButtonsTriggersAndSticksBecomeJoystickZero) {
  setpad(0, 1, &pad);
  start();
  ASSERT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickxinput);
  const struct {
    WORD mask;
    int joystickbutton;
  } buttons[] = {
      {XINPUT_GAMEPAD_Y, 0},          {XINPUT_GAMEPAD_A, 1},          {XINPUT_GAMEPAD_X, 2},
      {XINPUT_GAMEPAD_B, 3},          {XINPUT_GAMEPAD_LEFT_THUMB, 4}, {XINPUT_GAMEPAD_RIGHT_THUMB, 5},
      {XINPUT_GAMEPAD_BACK, 8},       {XINPUT_GAMEPAD_START, 9},      {XINPUT_GAMEPAD_LEFT_SHOULDER, 10},
      {XINPUT_GAMEPAD_RIGHT_SHOULDER, 11}, {XINPUT_GAMEPAD_DPAD_LEFT, 16}, {XINPUT_GAMEPAD_DPAD_RIGHT, 17},
      {XINPUT_GAMEPAD_DPAD_UP, 18},   {XINPUT_GAMEPAD_DPAD_DOWN, 19},
  };
  for (const auto &b : buttons) {
    const int expected[] = {1, 2, 3, 0};
    for (int step = 0; step < 4; step++) {
      pad.wButtons = step < 2 ? b.mask : 0;
      EXPECT_EQ(poll()->button[b.joystickbutton], expected[step]) << "pad button " << b.mask << ", poll " << step;
    }
  }
  const struct {
    int right;  // 0 left trigger, 1 right
    int value;
    int state;
  } triggers[] = {{0, 127, 0}, {0, 128, 1}, {0, 0, 3}, {1, 255, 1}, {1, 200, 2}, {1, 100, 3}};
  for (const auto &t : triggers) {
    (t.right ? pad.bRightTrigger : pad.bLeftTrigger) = static_cast<BYTE>(t.value);
    EXPECT_EQ(poll()->button[6 + t.right], t.state) << "trigger " << t.right << " at " << t.value;
  }
  // XInput's y points up; the engine's stick 0 y points down.
  const struct {
    SHORT XINPUT_GAMEPAD::*axis;
    int value;
    int deltax, deltay;
    int button;  // the right stick's direction button that is down, -1 for none
  } sticks[] = {{&XINPUT_GAMEPAD::sThumbLX, 20000, 156, 0, -1},   {&XINPUT_GAMEPAD::sThumbLX, 16000, 0, 0, -1},
                {&XINPUT_GAMEPAD::sThumbLX, -32768, -255, 0, -1}, {&XINPUT_GAMEPAD::sThumbLX, 0, 0, 0, -1},
                {&XINPUT_GAMEPAD::sThumbLY, 32767, 0, -255, -1},  {&XINPUT_GAMEPAD::sThumbLY, -20000, 0, 156, -1},
                {&XINPUT_GAMEPAD::sThumbLY, 0, 0, 0, -1},         {&XINPUT_GAMEPAD::sThumbRX, -20000, 0, 0, 12},
                {&XINPUT_GAMEPAD::sThumbRX, 20000, 0, 0, 13},     {&XINPUT_GAMEPAD::sThumbRX, 0, 0, 0, -1},
                {&XINPUT_GAMEPAD::sThumbRY, -20000, 0, 0, 14},    {&XINPUT_GAMEPAD::sThumbRY, 20000, 0, 0, 15},
                {&XINPUT_GAMEPAD::sThumbRY, 0, 0, 0, -1}};
  for (const auto &s : sticks) {
    pad.*s.axis = static_cast<SHORT>(s.value);
    vk_tjoystick *j = poll();
    EXPECT_EQ(j->axis[0].x, s.deltax) << "value " << s.value;
    EXPECT_EQ(j->axis[0].y, s.deltay) << "value " << s.value;
    for (int b = 12; b <= 15; b++) EXPECT_EQ(j->button[b] == 1, b == s.button) << "value " << s.value << " button " << b;
  }
}

TEST_F(WindowsXInput, APadInSlotTwoWithSlotOneEmptyBecomesJoystickOne) {
  setpad(0, 1, &pad);
  start();
  setpad(1, 0, nullptr);
  pad.wButtons = XINPUT_GAMEPAD_A;
  setpad(2, 1, &pad);
  pad.wButtons = 0;
  setpad(0, 1, &pad);
  vk_driver_joystickpoll();
  EXPECT_EQ(vk_joystick_getbutton(1, 1), 1);
  EXPECT_EQ(vk_joystick_getbutton(0, 1), 0);
  EXPECT_EQ(vk_joystick_getbutton(2, 1), 0);
}

TEST_F(WindowsXInput, WithoutAPadAtTheStartXInputIsNeverRead) {
  start();
  EXPECT_NE(vk_driver_joystickgetinterface(), vk_driver_joystickxinput);
  int before = calls();
  pad.wButtons = XINPUT_GAMEPAD_A;
  setpad(0, 1, &pad);
  vk_driver_joystickpoll();
  EXPECT_EQ(calls(), before);
  EXPECT_EQ(vk_joystick_getbutton(0, 1), 0);
}

// What the stand-in DirectInput library records (vk_testdinput8.c).
struct dinputrecord {
  int objects;
  HWND cooperativewindow;
  DWORD cooperativeflags;
  int cooperativecalls;
  DWORD dataformatsize;
  int ranges;
  int deadzones;
  int acquired;
  int inputlost;
};

class WindowsDirectInput : public ::testing::Test {
 protected:
  void SetUp() override {
    library = LoadLibraryA("dinput8.dll");
    auto get = library ? reinterpret_cast<dinputrecord *(*)()>(
                             reinterpret_cast<void *>(GetProcAddress(library, "vk_testdinput_getrecord")))
                       : nullptr;
    if (get == nullptr) GTEST_SKIP() << "the stand-in dinput8.dll is not loaded (run as driver.pads_directinput)";
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
    record = get();
    setstate = reinterpret_cast<void (*)(const DIJOYSTATE *)>(
        reinterpret_cast<void *>(GetProcAddress(library, "vk_testdinput_setstate")));
    for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
    state.rgdwPOV[0] = state.rgdwPOV[1] = state.rgdwPOV[2] = state.rgdwPOV[3] = 0xffffffff;
  }
  void TearDown() override {
    if (table) {
      vk_test_stopandcheck(table);
      EXPECT_EQ(record->objects, 0) << "the object and the device are released at the stop";
    }
    if (library) FreeLibrary(library);
  }
  vk_tjoystick *poll() {
    setstate(&state);
    vk_driver_joystickpoll();
    return vk_joystick_getdevice(0);
  }

  HMODULE library = nullptr;
  dinputrecord *record = nullptr;
  void (*setstate)(const DIJOYSTATE *) = nullptr;
  vk_texternplugin *table = nullptr;
  DIJOYSTATE state = {};
};

TEST_F(WindowsDirectInput, TheCooperativeLevelWaitsForTheWindowAndFollowsIt) {
  table = vk_test_start();
  ASSERT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickdirectinput);
  EXPECT_EQ(record->dataformatsize, sizeof(DIJOYSTATE));
  EXPECT_EQ(record->ranges, 4);
  EXPECT_EQ(record->deadzones, 3);
  state.rgbButtons[0] = 0x80;
  EXPECT_EQ(poll()->button[0], 0) << "read before a window exists";
  EXPECT_EQ(record->cooperativecalls, 0);
  vk_screen_setmode(320, 240, 32, -1, "gdi");
  HWND first = static_cast<HWND>(vk_driver_windowsgetwindow());
  EXPECT_EQ(poll()->button[0], 1);
  EXPECT_EQ(record->cooperativewindow, first);
  EXPECT_EQ(record->cooperativeflags, static_cast<DWORD>(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND));
  EXPECT_EQ(poll()->button[0], 2);
  EXPECT_EQ(record->cooperativecalls, 1) << "set once per window";
  vk_screen_setmode(320, 240, 15, -1, "gdi");
  poll();
  EXPECT_EQ(record->cooperativewindow, static_cast<HWND>(vk_driver_windowsgetwindow()));
  EXPECT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickdirectinput);
}

TEST_F(WindowsDirectInput, AxesButtonsRotationsAndLostInput) {
  table = vk_test_start();
  vk_screen_setmode(320, 240, 32, -1, "gdi");
  ASSERT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickdirectinput);
  // a x 255 / 10000 truncated, kept outside -127..127.
  const struct {
    LONG DIJOYSTATE::*axis;
    int value, stored;
  } axes[] = {{&DIJOYSTATE::lX, 6000, 153},  {&DIJOYSTATE::lX, 4980, 0},    {&DIJOYSTATE::lX, 5020, 128},
              {&DIJOYSTATE::lY, -10000, -255}, {&DIJOYSTATE::lZ, 10000, 255}, {&DIJOYSTATE::lY, 0, 0}};
  for (const auto &a : axes) {
    state.*a.axis = a.value;
    vk_tjoystick *j = poll();
    int got = a.axis == &DIJOYSTATE::lX ? j->axis[0].x : a.axis == &DIJOYSTATE::lY ? j->axis[0].y : j->axis[0].z;
    EXPECT_EQ(got, a.stored) << "value " << a.value;
  }
  for (int b = 0; b < 32; b++) {
    state.rgbButtons[b] = 0x80;
    EXPECT_EQ(poll()->button[b], 1) << b;
    EXPECT_EQ(poll()->button[b], 2) << b;
    state.rgbButtons[b] = 0x7f;
    EXPECT_EQ(poll()->button[b], 3) << b << ": only bit 7 counts";
  }
  LONG DIJOYSTATE::*rotations[] = {&DIJOYSTATE::lRx, &DIJOYSTATE::lRy, &DIJOYSTATE::lRz};
  for (int r = 0; r < 3; r++) {
    state.*rotations[r] = 10000;
    EXPECT_EQ(poll()->button[33 + 2 * r], 1) << r;
    state.*rotations[r] = -10000;
    vk_tjoystick *j = poll();
    EXPECT_EQ(j->button[33 + 2 * r], 3) << r;
    EXPECT_EQ(j->button[34 + 2 * r], 1) << r;
    state.*rotations[r] = 0;
  }
  // Lost input: acquired again and read again.
  state.rgbButtons[5] = 0x80;
  record->inputlost = 1;
  EXPECT_EQ(poll()->button[5], 1);
  // Lost twice: the state is left as it was.
  record->inputlost = 2;
  EXPECT_EQ(poll()->button[5], 1);
}

}  // namespace
#endif
