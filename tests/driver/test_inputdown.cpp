// The input mapping's down test: a key let go in the last poll still gives its "released" state as
// the value, and is not down.
#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"

namespace {

class InputDownTest : public VkEngineTest {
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

// The input mapping's value of a key let go in this poll is the button's "released" state; the key
// counts as down only while some input mapped to it is: the keyboard, a joystick button or the
// mouse's button. Values that scripts feed count as they are.
TEST_F(InputDownTest, AKeyIsDownWhileAnInputMappedToItIs) {
  const struct {
    const char *what;
    int keyboard, joystick, mouse;  // states put into the three inputs of the action key
    int value, down;
  } rows[] = {
      {"Enter pressed", 1, 0, 0, 1, 1},
      {"Enter held", 2, 0, 0, 2, 1},
      {"Enter let go", 3, 0, 0, 3, 0},
      {"Enter let go, joystick button 4 held", 3, 2, 0, 3, 1},
      {"Enter let go, the left button pressed", 3, 0, 1, 3, 1},
      {"Enter and the left button let go", 3, 0, 3, 3, 0},
      {"joystick button 4 let go", 0, 3, 0, 3, 0},
      {"the left button let go", 0, 0, 3, 3, 0},
      {"nothing", 0, 0, 0, 0, 0},
  };
  for (const auto &r : rows) {
    vk_keyboard_setkey(vk_keyboard_virtualkeyenter, r.keyboard);
    vk_joystick_setbutton(0, 4, r.joystick);
    vk_mouse_setleftbutton(0, r.mouse);
    vk_input_manage();
    EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyaction), r.value) << r.what;
    EXPECT_EQ(vk_input_iskeydown(vk_input_keyaction), r.down) << r.what;
  }
  // A stick's move reads how far it went: 3 is a small push, not a released button.
  vk_input_configkey(20, -1, vk_joystick_buttondeltaup0, -1, vk_input_typecontinuous);
  vk_joystick_getdevice(0)->axis[0].y = -3;
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(20), 3);
  EXPECT_EQ(vk_input_iskeydown(20), 1);
  vk_joystick_getdevice(0)->axis[0].y = 0;
  // A value set by a script, 3 included, is down; a switch key is down while it is on.
  vk_input_setkeyvalue(vk_input_keyaction, 3);
  EXPECT_EQ(vk_input_iskeydown(vk_input_keyaction), 1);
  vk_input_setkeyvalue(vk_input_keyaction, 0);
  EXPECT_EQ(vk_input_iskeydown(vk_input_keyaction), 0);
  vk_keyboard_setkey(vk_keyboard_virtualkeyrightshift, 1);
  vk_input_manage();
  vk_keyboard_setkey(vk_keyboard_virtualkeyrightshift, 3);
  vk_input_manage();
  EXPECT_EQ(vk_input_getkeyvalue(vk_input_keyrun), 255);
  EXPECT_EQ(vk_input_iskeydown(vk_input_keyrun), 1);
  vk_keyboard_setkey(vk_keyboard_virtualkeyrightshift, 0);
  vk_input_manage();
  EXPECT_EQ(vk_input_iskeydown(vk_input_keyrun), 1);
  EXPECT_EQ(vk_input_iskeydown(-1), 0);
  EXPECT_EQ(vk_input_iskeydown(vk_input_nbkey), 0);
}

}  // namespace
