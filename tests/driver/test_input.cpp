// The input mapping module: defaults, the key types, the order of the three inputs, and keys
// pushed into the engine window's queue.
#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "driver/vk_input.h"
#include "driver/vk_inputtest.h"
#include "driver/vk_joystick.h"
#include "driver/vk_mouse.h"

namespace {

class InputTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_input_install();
  }
  void TearDown() override {
    vk_input_uninstall();
    VkEngineTest::TearDown();
  }
};

TEST_F(InputTest, InstallWritesTheDefaultsAndASecondInstallFreesTheFirstTable) {
  const int defaults[][5] = {{13, 0, -1, -1, 1}, {0, 8, 64, -1, 0},  {1, 10, 65, -1, 0}, {2, -1, 66, 2, 0},
                             {3, -1, 67, 3, 0},  {4, -1, 70, 0, 0},  {5, -1, 71, 1, 0},  {6, 11, -1, -1, 0},
                             {7, 9, -1, -1, 0},  {9, 28, 1, -1, 3},  {10, 32, 3, 8, 1},  {11, -1, 2, 6, 0},
                             {12, 1, 4, 6, 1},   {8, -1, -1, -1, 0}, {225, -1, -1, -1, 0}};
  for (int round = 0; round < 2; round++) {
    for (const auto &d : defaults) {
      EXPECT_EQ(vk_input_getkeykeyboard(d[0]), d[1]) << "key " << d[0];
      EXPECT_EQ(vk_input_getkeyjoystick(d[0]), d[2]) << "key " << d[0];
      EXPECT_EQ(vk_input_getkeymouse(d[0]), d[3]) << "key " << d[0];
      EXPECT_EQ(vk_input_getkeytype(d[0]), d[4]) << "key " << d[0];
    }
    vk_input_configkey(0, 1, 2, 3, 2);
    vk_input_install();  // the leak check of the driver's stop finds a lost table
  }
  EXPECT_EQ(vk_input_getkeyvalue(226), 0);
  EXPECT_EQ(vk_input_getkeystate(-1), 0);
  vk_input_setkeystate(226, 1, 1, 1);
  vk_input_configkey(226, 1, 1, 1, 1);
}

TEST_F(InputTest, EachTypeTurnsValuesIntoStates) {
  struct {
    int type;
    int values[6];
    int states[6];
    int results[6];  // the value kept (255 or 0 for a switch)
  } cases[] = {
      {vk_input_typecontinuous, {7, 9, 0, 0, 5, 0}, {1, 2, 3, 0, 1, 3}, {7, 9, 0, 0, 5, 0}},
      {vk_input_typepulse, {1, 1, 1, 0, 0, 1}, {1, 2, 2, 3, 0, 1}, {1, 1, 1, 0, 0, 1}},
      {vk_input_typepulseinvert, {0, 0, 4, 4, 0, 4}, {1, 2, 3, 0, 1, 3}, {0, 0, 4, 4, 0, 4}},
      {vk_input_typeswitch, {1, 1, 0, 1, 0, 0}, {1, 2, 2, 3, 0, 0}, {255, 255, 255, 0, 0, 0}},
      {7, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    vk_input_configkey(20, -1, -1, -1, c.type);
    vk_input_setkeystate(20, 0, 0, 0);
    for (int i = 0; i < 6; i++) {
      vk_input_setkeyvalue(20, c.values[i]);
      EXPECT_EQ(vk_input_getkeystate(20), c.states[i]) << "type " << c.type << ", step " << i;
      EXPECT_EQ(vk_input_getkeyvalue(20), c.results[i]) << "type " << c.type << ", step " << i;
    }
  }
  vk_input_setkeystate(20, 9, 2, 0);
  vk_input_usekey(20);
  EXPECT_EQ(vk_input_getkeyvalue(20), 0);
  EXPECT_EQ(vk_input_getkeystate(20), 2);
}

TEST_F(InputTest, ActionTakesTheKeyboardBeforeJoystickFourBeforeTheLeftButton) {
  vk_keyboard_setkey(vk_keyboard_virtualkeyenter, 2);
  vk_joystick_setbutton(0, 4, 3);
  vk_mouse_setleftbutton(0, 1);
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyaction), 2);
  vk_keyboard_setkey(vk_keyboard_virtualkeyenter, 0);
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyaction), 3);
  vk_joystick_setbutton(0, 4, 0);
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyaction), 1);
  vk_mouse_setleftbutton(0, 0);
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyaction), 0);
}

class InputWindowTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    vk_input_install();
  }
  void TearDown() override {
    vk_input_uninstall();
    VkInputWindowTest::TearDown();
  }
  // One frame: the pump, then the mapping.
  void frame() {
    vk_driver_readinput();
    vk_input_manage();
  }
};

TEST_F(InputWindowTest, RightShiftTogglesRunAndEscapeIsAPulse) {
  key(SDL_SCANCODE_RSHIFT, true);
  frame();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyrun), 255);
  EXPECT_EQ(vk_input_getkeystate(vk_input_keyrun), 1);
  EXPECT_EQ(vk_input_getkeyswitch(vk_input_keyrun), 1);
  frame();
  EXPECT_EQ(vk_input_getkeystate(vk_input_keyrun), 2);
  EXPECT_EQ(vk_input_getkeyswitch(vk_input_keyrun), 2);
  key(SDL_SCANCODE_RSHIFT, false);
  frame();
  frame();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyrun), 255);
  EXPECT_EQ(vk_input_getkeyswitch(vk_input_keyrun), 0);
  key(SDL_SCANCODE_RSHIFT, true);
  frame();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyrun), 0);
  EXPECT_EQ(vk_input_getkeystate(vk_input_keyrun), 3);
  frame();
  EXPECT_EQ(vk_input_getkeystate(vk_input_keyrun), 0);
  key(SDL_SCANCODE_RSHIFT, false);

  // Held for three frames: the keyboard reads 1, 2 and, on the frame of the release, 3.
  const int states[] = {1, 2, 2, 3, 0};
  key(SDL_SCANCODE_ESCAPE, true);
  for (int i = 0; i < 5; i++) {
    if (i == 2) key(SDL_SCANCODE_ESCAPE, false);
    frame();
    EXPECT_EQ(vk_input_getkeystate(vk_input_keymenu), states[i]) << "frame " << i;
  }
}

}  // namespace
