// Application shell: the start-up splash.
#include "shell/vk_morvelansplash.h"

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "file/vk_packfile.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"

namespace {

// Unpacks the archive into a memory file under a temporary name, so the bitmap loader can read it
// like any file. That file is removed once the picture is loaded; the picture itself passes to the
// caller, who frees it.
vk_tbitmap *packedpicture() {
  if (vk_file_getsize("splashscreen.pak") <= 0) return nullptr;
  vk_tstring name;
  vk_sys_getfiletmp(name);
  vk_filememory_directcreate(name);
  vk_packfile_decrunchfile(name, "splashscreen.pak", vk_packfile_programkey);
  vk_tbitmap *picture = vk_bitmap_load(name);
  vk_filememory_uninstall(name);
  if (picture == nullptr) vk_driver_printconsol("vk_morvelan_install() warning, splashscreen.pak is corrupt.");
  return picture;
}

vk_tbitmap *builtinpicture() {
  if (!vk_morvelan_mountbuiltin()) return nullptr;
  vk_tbitmap *picture = vk_bitmap_load("splashscreen.mtd");
  vk_morvelan_unmountbuiltin();
  return picture;
}

// One phase: frames until the summed half frame times pass the limit. A frame counts at least 1,
// so that frames shorter than 2 ms cannot hold the phase forever.
template <typename Frame>
void phase(int limit, Frame frame) {
  // With 16 ms frames each step is 8: for a limit of 511, t runs 0, 8 ... 504, which is 64 frames
  // or about one second. The frame call gets no t above the limit.
  for (int t = 0; t <= limit;) {
    frame(t);
    const int step = vk_sys_gettimer() >> 1;
    t += step > 0 ? step : 1;
  }
}

// Text in white with a one-pixel black outline, in font 0.
void outlined(const char *text, int x, int y) {
  const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // The four black copies go first, so that the white one lands on top of them.
  for (const auto &d : around) vk_winbox_printfont(text, x + d[0], y + d[1], vk_winboxfont_mini0, 0);
  vk_winbox_printfont(text, x, y, vk_winboxfont_mini0, 0xffff);
}

}  // namespace

void vk_morvelan_splash() {
  vk_tbitmap *picture = packedpicture();
  if (picture == nullptr) picture = builtinpicture();
  if (picture == nullptr) return;
  vk_bitmap_changesize(picture, vk_screen_getsizex(), vk_screen_getsizey());
  vk_screen_clear();
  vk_screen_flush();
  phase(511, [picture](int t) {
    vk_screen_clear();
    // t stays within 0 to 511, so t / 2 stays within 0 to 255.
    vk_screen_drawbitmap(0, 0, picture, 10, t / 2, 255, 255, 255);
    vk_screen_flush();
  });
  // Drawn once: the hold phase below just flushes, without clearing or redrawing.
  vk_screen_drawbitmap(0, 0, picture, 0, 255, 255, 255, 255);
  outlined(vk_morvelan_getname(), 4, 4);
  outlined(vk_morvelan_splashaddress, 4, 12);
  phase(1023, [](int) { vk_screen_flush(); });
  phase(511, [picture](int t) {
    vk_screen_clear();
    vk_screen_drawbitmap(0, 0, picture, 10, (511 - t) / 2, 255, 255, 255);
    vk_screen_flush();
  });
  // The last fade step may stop short of 0 (t = 504 gives 3), hence this final clear.
  vk_screen_clear();
  vk_screen_flush();
  vk_bitmap_free(picture);
}
