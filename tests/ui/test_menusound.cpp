// The sounds of the game menus, heard on the driver's voices (SDL's disk audio driver): how many
// one-shots each frame starts, with the ok or the cancel name left empty to tell them apart. The
// activate key sounds once a frame.
#include <gtest/gtest.h>

#include <memory>

#include "../sound/vk_soundtest.h"
#include "core/vk_sys.h"
#include "driver/vk_driversound.h"
#include "driver/vk_input.h"
#include "sound/vk_soundprivate.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"

namespace {

using namespace soundtest;

class MenuSoundTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    disk = tmppath("menu.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    vk_sound_clearmodule();
    vk_sound_init();
    ASSERT_EQ(vk_driver_issoundenabled(), 1);
    // Ten seconds of samples: a started one-shot is still playing when the frame is checked.
    soun f;
    f.version = 8530;
    f.freq = 44100;
    f.samp = bytesof(std::vector<int16_t>(441000, 1000));
    file = std::make_unique<memoryfile>("s.snd", sounbytes(f));
    vk_input_install();
    vk_cursor_install();
    vk_menu_install();
  }
  void TearDown() override {
    vk_menu_uninstall();
    vk_cursor_uninstall();
    vk_input_uninstall();
    vk_sound_reset();
    file.reset();
    unlink(disk.c_str());
    VkEngineTest::TearDown();
  }
  static int playing() {
    int n = 0;
    for (int v = 0; v < vk_sound_nbvoice; v++) n += vk_sound_getstate(v) == vk_soundstate_playing;
    return n;
  }
  std::string disk;
  std::unique_ptr<memoryfile> file;
};

TEST_F(MenuSoundTest, OneSoundPerActionAndTheCancelAtTheEnds) {
  // (ok name, cancel name, entry type, enabled, keys down: up 1, down 2, left 4, right 8,
  // activate 16, current entry before, sounds started)
  const struct {
    const char *ok, *cancel;
    int type, enabled, keys, current, sounds;
  } table[] = {
      {"s.snd", "", vk_menu_entrytypeempty, 1, 2, 0, 1},      // down: ok
      {"", "s.snd", vk_menu_entrytypeempty, 1, 2, 2, 1},      // down on the last: cancel
      {"", "s.snd", vk_menu_entrytypeempty, 1, 1, 0, 1},      // up on the first: cancel
      {"s.snd", "", vk_menu_entrytypeboolean, 1, 16, 0, 1},   // activate: once, not twice
      {"s.snd", "", vk_menu_entrytypeboolean, 1, 24, 0, 2},   // right and activate: one each
      {"s.snd", "", vk_menu_entrytypespinner, 1, 4, 0, 1},    // left
      {"s.snd", "s.snd", vk_menu_entrytypelist, 0, 28, 0, 0}, // disabled: silent
      {"", "", vk_menu_entrytypeempty, 1, 2, 0, 0},           // no names: nothing
  };
  for (const auto &c : table) {
    SCOPED_TRACE(testing::Message() << c.ok << "/" << c.cancel << " keys " << c.keys);
    vk_tmenu *m = vk_menu_new();
    for (int i = 0; i < 3; i++) vk_menu_setentrytype(m, vk_menu_insertentry(m), c.type);
    if (!c.enabled) vk_menu_disableentry(m, c.current);
    m->currententry = c.current;
    vk_menu_setinputmode(vk_menu_inputmodedown);
    vk_menu_setcurrentmenu(m);
    vk_sound_stopall();
    vk_menu_setsound(m, c.ok, c.cancel);
    for (int k = 0; k < 5; k++) vk_input_setkeyvalue(m->keys[k], (c.keys >> k) & 1);
    vk_menu_manage();
    EXPECT_EQ(playing(), c.sounds);
    for (int k = 0; k < 5; k++) vk_input_setkeyvalue(m->keys[k], 0);
    vk_menu_manage();
    vk_menu_setcurrentmenu(nullptr);
    vk_menu_free(m);
  }
  // Making a menu current plays its ok sound, again when it already is; none plays nothing.
  vk_tmenu *m = vk_menu_new();
  vk_menu_setsound(m, "s.snd", "");
  vk_sound_stopall();
  vk_menu_setcurrentmenu(m);
  vk_menu_setcurrentmenu(m);
  vk_menu_setcurrentmenu(nullptr);
  EXPECT_EQ(playing(), 2);
}

}  // namespace
