// Game menus run from the keyboard of the engine's "gdi" window: the manage table's sequences sent
// as the window system's key events (the arrows and Enter) through the driver's pump and the input
// mapping choose the same entries as the same keys given as logical key values. On the frame a key
// is let go the keyboard reads "released", which the input mapping passes on as the key's value;
// the menu must see the key up there, as the logical table does.
#include "../driver/vk_inputtest.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "driver/vk_input.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "vk_menumanagecases.h"

namespace {

class MenuKeysTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    if (table == nullptr) return;
    vk_sys_forcetimer(16);
    vk_bitmap_install();
    vk_font_install();
    vk_input_install();
    vk_cursor_install();
    vk_menu_install();
  }
  void TearDown() override {
    if (table) {
      vk_menu_uninstall();
      vk_cursor_uninstall();
      vk_input_uninstall();
      vk_font_uninstall();
    }
    VkInputWindowTest::TearDown();
  }
  // One frame of input: the keys whose bit changed go down or up as key events, then the pump
  // and the input mapping run.
  void keys(int bits) {
    static const SDL_Scancode scancodes[5] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                              SDL_SCANCODE_RETURN};
    for (int k = 0; k < 5; k++)
      if (((bits ^ down) >> k) & 1) key(scancodes[k], (bits >> k) & 1);
    down = bits;
    vk_driver_readinput();
    vk_input_manage();
  }
  int down = 0;
};

TEST_F(MenuKeysTest, KeyEventsChooseWhatLogicalKeysChoose) {
  for (const vk_menucases::Sequence &s : vk_menucases::sequences()) {
    vk_menucases::run(s, [this](int bits) { keys(bits); });
    keys(0);  // the release frame's "released" becomes "unpressed"
  }
}

}  // namespace
