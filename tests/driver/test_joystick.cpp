// The joystick module, and game controllers and plain joysticks read by the controller poll
// (SDL's virtual joysticks, attached before the driver starts).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_joystick.h"
#include "driver/vk_mouse.h"

namespace {

void clearjoysticks() {
  for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
}

TEST(JoystickTest, AxesButtonsAndDirectionsFollowThePartsRules) {
  clearjoysticks();
  struct {
    int value, stored;
  } axes[] = {{20, 0}, {-300, -255}, {31, 0}, {-31, 0}, {32, 32}, {-32, -32}, {255, 255}, {256, 255}, {-255, -255}};
  for (const auto &a : axes) {
    vk_joystick_setdeltax(0, 0, a.value);
    EXPECT_EQ(vk_joystick_getdeltax(0, 0), a.stored) << a.value;
  }
  vk_joystick_setdeltay(0, 0, -100);
  EXPECT_EQ(vk_joystick_getbutton(0, 64), 100);
  EXPECT_EQ(vk_joystick_getbutton(0, 65), 0);
  struct {
    int value, stored;
  } buttons[] = {{7, 1}, {-2, 0}, {3, 3}, {2, 2}, {0, 0}};
  for (const auto &b : buttons) {
    vk_joystick_setbutton(1, 5, b.value);
    EXPECT_EQ(vk_joystick_getbutton(1, 5), b.stored) << b.value;
  }
  vk_joystick_setbutton(0, 67, 40);
  EXPECT_EQ(vk_joystick_getdeltax(0, 0), 40);
  vk_joystick_setbutton(0, 67, 10);
  EXPECT_EQ(vk_joystick_getdeltax(0, 0), 0);
  vk_joystick_setbutton(0, 64 + 6 * 3 + 5, 1000);  // stick 3 bottom
  EXPECT_EQ(vk_joystick_getdeltaz(0, 3), 255);
  EXPECT_EQ(vk_joystick_getbutton(0, 64 + 6 * 3 + 4), 0);
  EXPECT_EQ(vk_joystick_getbutton(0, 88), 0);
  EXPECT_EQ(vk_joystick_getbutton(4, 0), 0);
  EXPECT_EQ(vk_joystick_getdeltax(0, 4), 0);
  vk_joystick_setdeltax(-1, 0, 100);
  vk_joystick_setbutton(0, 88, 1);
  clearjoysticks();
}

// Virtual devices attached for one test and detached after it.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearjoysticks();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (table) vk_test_stopandcheck(table);
    for (SDL_Joystick *j : opened) SDL_JoystickClose(j);
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    clearjoysticks();
  }
  SDL_Joystick *attach(SDL_JoystickType type, int naxes, int nbuttons) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(naxes);
    desc.nbuttons = static_cast<Uint16>(nbuttons);
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    opened.push_back(j);
    return j;
  }
  void start() { table = vk_test_start(); }
  // One poll with a pad button held (1) or let go (0).
  vk_tjoystick *poll() {
    vk_driver_joystickpoll();
    return vk_joystick_getdevice(0);
  }

  vk_texternplugin *table = nullptr;
  std::vector<SDL_Joystick *> opened;
};

TEST_F(PadTest, GameControllerButtonsTriggersAndSticksBecomeJoystickZero) {
  SDL_Joystick *pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  start();
  ASSERT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickxinput);
  const struct {
    SDL_GameControllerButton button;
    int joystickbutton;
  } buttons[] = {
      {SDL_CONTROLLER_BUTTON_Y, 0},          {SDL_CONTROLLER_BUTTON_A, 1},
      {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_B, 3},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 4},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 5},
      {SDL_CONTROLLER_BUTTON_BACK, 8},       {SDL_CONTROLLER_BUTTON_START, 9},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 10}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 11},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 16}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 17},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 18},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 19},
  };
  for (const auto &b : buttons) {
    const int expected[] = {1, 2, 3, 0};
    for (int step = 0; step < 4; step++) {
      SDL_JoystickSetVirtualButton(pad, b.button, step < 2);
      EXPECT_EQ(poll()->button[b.joystickbutton], expected[step]) << "pad button " << b.button << ", poll " << step;
    }
  }
  // Triggers: t of 0 to 255 on the pad's scale is 128t through the controller API, which reads
  // (raw + 32768) x 32767 / 65535.
  const struct {
    SDL_GameControllerAxis axis;
    int t;
    int joystickbutton;
    int state;
  } triggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 127, 6, 0},  {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 128, 6, 1},
                  {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 6, 3},    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 255, 7, 1},
                  {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 200, 7, 2}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 100, 7, 3}};
  for (const auto &t : triggers) {
    SDL_JoystickSetVirtualAxis(pad, t.axis, static_cast<Sint16>(2 * (t.t << 7) - 32768 + 1));
    EXPECT_EQ(poll()->button[t.joystickbutton], t.state) << "trigger " << t.axis << " at " << t.t;
  }
  // Sticks: SDL's y points down.
  const struct {
    SDL_GameControllerAxis axis;
    int value;
    int deltax, deltay;
    int button;  // the right stick's direction button that is down, -1 for none
  } sticks[] = {{SDL_CONTROLLER_AXIS_LEFTX, 20000, 156, 0, -1},   {SDL_CONTROLLER_AXIS_LEFTX, 16000, 0, 0, -1},
                {SDL_CONTROLLER_AXIS_LEFTX, -32768, -255, 0, -1}, {SDL_CONTROLLER_AXIS_LEFTX, 0, 0, 0, -1},
                {SDL_CONTROLLER_AXIS_LEFTY, -32768, 0, -255, -1}, {SDL_CONTROLLER_AXIS_LEFTY, 20000, 0, 156, -1},
                {SDL_CONTROLLER_AXIS_LEFTY, 0, 0, 0, -1},         {SDL_CONTROLLER_AXIS_RIGHTX, -20000, 0, 0, 12},
                {SDL_CONTROLLER_AXIS_RIGHTX, 20000, 0, 0, 13},    {SDL_CONTROLLER_AXIS_RIGHTX, 0, 0, 0, -1},
                {SDL_CONTROLLER_AXIS_RIGHTY, 20000, 0, 0, 14},    {SDL_CONTROLLER_AXIS_RIGHTY, -20000, 0, 0, 15},
                {SDL_CONTROLLER_AXIS_RIGHTY, 0, 0, 0, -1}};
  for (const auto &s : sticks) {
    SDL_JoystickSetVirtualAxis(pad, s.axis, static_cast<Sint16>(s.value));
    vk_tjoystick *j = poll();
    EXPECT_EQ(j->axis[0].x, s.deltax) << "axis " << s.axis << " at " << s.value;
    EXPECT_EQ(j->axis[0].y, s.deltay) << "axis " << s.axis << " at " << s.value;
    for (int b = 12; b <= 15; b++) EXPECT_EQ(j->button[b] == 1, b == s.button) << "axis " << s.axis << " button " << b;
  }
}

TEST_F(PadTest, ASecondControllerBecomesJoystickOne) {
  attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  SDL_Joystick *second = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  start();
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
  vk_driver_joystickpoll();
  EXPECT_EQ(vk_joystick_getbutton(1, 1), 1);
  EXPECT_EQ(vk_joystick_getbutton(0, 1), 0);
}

TEST_F(PadTest, APlainJoystickGivesThreeAxesThirtyTwoButtonsAndRotationButtons) {
  SDL_Joystick *stick = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 32);
  start();
  ASSERT_EQ(vk_driver_joystickgetinterface(), vk_driver_joystickdirectinput);
  // a x 255 / 32767, kept outside -127..127.
  const struct {
    int axis, value, stored;
  } axes[] = {{0, 20000, 155}, {0, 16384, 0}, {0, 16448, 128}, {1, -32767, -255}, {2, 32767, 255}, {1, 0, 0}};
  for (const auto &a : axes) {
    SDL_JoystickSetVirtualAxis(stick, a.axis, static_cast<Sint16>(a.value));
    vk_tjoystick *j = poll();
    int got = a.axis == 0 ? j->axis[0].x : a.axis == 1 ? j->axis[0].y : j->axis[0].z;
    EXPECT_EQ(got, a.stored) << "axis " << a.axis << " at " << a.value;
  }
  for (int b = 0; b < 32; b++) {
    SDL_JoystickSetVirtualButton(stick, b, 1);
    EXPECT_EQ(poll()->button[b], 1) << b;
    EXPECT_EQ(poll()->button[b], 2) << b;
    SDL_JoystickSetVirtualButton(stick, b, 0);
    EXPECT_EQ(poll()->button[b], 3) << b;
  }
  for (int r = 0; r < 3; r++) {
    SDL_JoystickSetVirtualAxis(stick, 3 + r, 32767);
    EXPECT_EQ(poll()->button[33 + 2 * r], 1) << r;
    SDL_JoystickSetVirtualAxis(stick, 3 + r, -32767);
    vk_tjoystick *j = poll();
    EXPECT_EQ(j->button[33 + 2 * r], 3) << r;
    EXPECT_EQ(j->button[34 + 2 * r], 1) << r;
    SDL_JoystickSetVirtualAxis(stick, 3 + r, 0);
  }
}

TEST_F(PadTest, WithoutDevicesAtTheStartNothingIsRead) {
  start();
  EXPECT_EQ(vk_driver_joystickgetinterface(), vk_driver_joysticknone);
  SDL_Joystick *pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  vk_driver_joystickpoll();
  EXPECT_EQ(vk_joystick_getbutton(0, 1), 0);
}

}  // namespace
