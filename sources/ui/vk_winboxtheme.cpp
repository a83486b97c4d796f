// Window toolkit: themes, the global progress value, the wait cursor and the icons.
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "math/vk_math.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"

namespace {

// Entry 0 is special: its pictures lie directly in "winbox/", and it has its own title measures.
// The other entries are also the names of their subfolders.
const char *const kthemes[] = {"mvk", "mvk18", "morph", "origin", "osx", "r95", "solar", "wb3", "wb4"};
enum { knbtheme = sizeof kthemes / sizeof kthemes[0], ktitlecap = 23, ktitleoffset = 3, kthemelength = 63 };

// Frees the old picture before loading, so after a failed load the field holds whatever the loader
// returned and the old skin is gone.
void reload(vk_ref<vk_tbitmap> &field, const char *folder, const char *name) {
  vk_bitmap_free(field);
  vk_tstring path;
  vk_str_copy(path, folder);
  vk_str_append(path, name);
  field = vk_bitmap_load(path);
}

// The skin archive's path: the executable's directory (the driver's when the shell has not set
// one) and the archive's name.
void archivepath(char *path) {
  const char *directory = vk_morvelan_getexecutabledirectory();
  if (directory && directory[0]) {
    vk_str_copy(path, directory);
  } else {
    vk_tstring executable;
    vk_driver_getexecutablefilename(executable);
    vk_str_getfiledirectory(path, executable);
  }
  // An empty directory gets no separator, which would turn the relative path into one from the
  // root.
  if (path[0]) vk_str_appenddirseparator(path);
  vk_str_append(path, "morvelan_xresources.dsc");
}

}  // namespace

char *vk_winbox_getcurrenttheme() { return vk_winbox_state.currenttheme; }

void vk_winbox_setcurrenttheme(const char *name) {
  vk_twinbox &s = vk_winbox_state;
  // Before the toolkit is installed the call has no effect.
  if (!s.installed || name == nullptr) return;
  char theme[kthemelength + 1];
  // Cuts a longer name to 63 characters, so the copy cannot overrun.
  snprintf(theme, sizeof theme, "%s", name);
  if (vk_str_cmpcase(theme, "auto") == 0) vk_str_copy(theme, "r95");
  if (vk_str_cmpcase(theme, "random") == 0) {
    int time = 0;
    vk_driver_getdate(nullptr, &time);
    // Picks by the clock: if the masked value is 37, 37 % 9 = 1 selects "mvk18".
    vk_str_copy(theme, kthemes[((time >> 8) & 0xff) % knbtheme]);
  }
  // Tested after "auto" and "random" are resolved, so choosing the theme already in use costs no
  // reload.
  if (vk_str_cmpcase(theme, s.currenttheme) == 0) return;
  vk_tstring path;
  archivepath(path);
  // The archive has to be in place before the pictures are loaded, and it is removed at the end,
  // on the path for an unknown name too.
  vk_filevirtual_insert(path, 0, vk_filevirtual_passwordskin, 1);
  vk_tfilevirtual *archive = vk_filevirtual_getnamedfilevirtual(path);
  if (archive == nullptr) {
    vk_winbox_request("Error, 'morvelan_xresources.dsc' not found!", -1, -1);
    return;
  }
  int known = -1;
  for (int i = 0; i < knbtheme; i++)
    if (vk_str_cmpcase(theme, kthemes[i]) == 0) known = i;
  // A name missing from the table leaves the current theme as it is, without a message.
  if (known >= 0) {
    vk_str_copy(s.currenttheme, kthemes[known]);
    vk_tstring folder = "winbox/";
    if (known > 0) {
      vk_str_append(folder, kthemes[known]);
      vk_str_append(folder, "/");
    }
    reload(s.winbutton, folder, "winbutton.mtd");
    reload(s.winborderleft, folder, "winborderleft.mtd");
    reload(s.winborderright, folder, "winborderright.mtd");
    reload(s.winborderbottom, folder, "winborderbottom.mtd");
    s.titletextoffset = known == 0 ? ktitleoffset : 0;
    // Reads the new winbutton, so it must follow the reloads. A picture 40 pixels wide gives a cap
    // of 20.
    s.titlecapwidth = known == 0 ? ktitlecap : vk_bitmap_getsizex(s.winbutton) >> 1;
  }
  vk_filevirtual_delete(archive);
}

int vk_winbox_getglobalprogress() { return vk_winbox_state.globalprogress; }
// Values outside the range are cut to its ends: 300 is stored as 256 and -5 as 0.
void vk_winbox_setglobalprogress(int value) { vk_winbox_state.globalprogress = vk_math_clamp(value, 0, 256); }

// Draws the wait cursor once and then sets the normal one again without drawing it. The caller
// therefore has nothing to undo: the next mouse display uses the normal cursor.
void vk_winbox_displaywaitcursor() {
  vk_mouse_setcursorbitmap(vk_winbox_state.waitcursor, 10);
  vk_mouse_displaydynamic();
  vk_mouse_resetpower();
  vk_mouse_setcursorbitmap(vk_winbox_state.cursor, 10);
}

// Cuts one icon out of the shared sheet, working on a copy that is freed before the return. The
// new bitmap is not kept here, so it is the caller's to free. Without a sheet the result is null.
vk_tbitmap *vk_winbox_createicon(int id) {
  if (!vk_winbox_state.icons) return nullptr;
  vk_tbitmap *sheet = vk_bitmap_copy(vk_winbox_state.icons);
  if (sheet == nullptr) return nullptr;
  vk_bitmap_crunch(sheet, 0);
  vk_tstring name = "icon";
  vk_str_appenddec(name, id);
  vk_tbitmap *icon = vk_bitmap_create(name, 24, 24, 16);
  // The sheet has 20 icons of 24 by 24 pixels in a row: id 45 lies in column 5 of row 2, at (120,
  // 48).
  vk_bitmap_drawbitmapblock(icon, 0, 0, id % 20 * 24, id / 20 * 24, 24, 24, sheet, 0, 255, 255, 255, 255);
  vk_bitmap_free(sheet);
  return icon;
}

int vk_winbox_windoweditor() { return 0; }
void vk_winbox_memoryedit(void *address) { (void)address; }
