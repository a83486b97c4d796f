// Packaged applications: an mvk archive is mounted, its signature checked against the checksum of
// the bytes it is mounted from, its init program, information field and icon loaded, and a launch
// window shows what it is and whether it is signed; "Launch" runs the init program's "main".
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "file/vk_crypt.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxwidget.h"

namespace {

enum { kred = 0x8000 };

// What the launch window shows; its widgets keep these addresses, so they live in the engine's
// memory.
struct launchtexts {
  char product[vk_stringsize];
  char version[vk_stringsize];
  char publisher[vk_stringsize];
  char developer[vk_stringsize];
  int32_t signedflag;
};
static_assert(sizeof(launchtexts) == 4 * 512 + 4, "four 512-byte texts and a flag");

// A window can be shown and answered.
bool haswindow() { return !vk_driver_isconsolemode() && vk_driver_haswindow(); }

// A message or a question through the toolkit's request box: 0 for "Ok". Where no window can
// ask, a question is printed and answered "Cancel" (1): no one is there to answer it.
int request(const char *text, bool question) {
  if (question && !haswindow()) {
    vk_winbox_printconsol(text);
    vk_winbox_printconsol("Cancel.");
    return 1;
  }
  return vk_winbox_request(text, -1, -1) == 0 ? 0 : 1;
}

// The signature's eight words decode, with the signature keys, to the checksum's.
bool issigned(vk_tfilevirtual *archive) {
  int crc[8], sign[8];
  if (!vk_filevirtual_readmountedsign256(archive, crc, sign)) return false;
  for (int i = 0; i < 8; i++)
    if (vk_crypt_decodesignword(sign[i], i) != crc[i]) return false;
  return true;
}

void copykey(char *text, vk_tfield *field, const char *key) {
  const char *value = vk_field_getnamedkeyvalue(field, key);
  vk_str_copy(text, value ? value : "");
}

void filltexts(launchtexts *t, vk_tfield *info, bool signedarchive) {
  copykey(t->product, info, "Product name");
  copykey(t->version, info, "Version");
  copykey(t->publisher, info, "Publisher");
  copykey(t->developer, info, "Developer");
  t->signedflag = signedarchive ? 1 : 0;
}

void printline(const char *label, const char *value) {
  vk_tstring line;
  vk_str_copy(line, label);
  vk_str_append(line, value);
  vk_winbox_printconsol(line);
}

// What the launch window shows, also on the console (the only place it shows without a window).
void printinfo(const launchtexts *t, const char *name) {
  printline("MVK/Web start: ", name);
  printline("Product: ", t->product);
  printline("Version: ", t->version);
  printline("Publisher: ", t->publisher);
  printline("Developer: ", t->developer);
  printline("Signed application: ", t->signedflag ? "yes" : "no");
}

// The launch window until "Launch" (true), "Cancel" or the close control (false).
bool launchwindow(launchtexts *t, vk_tfield *info, vk_tbitmap *icon, bool signedarchive) {
  vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("MVK/Web start", 256, 85, nullptr);
  vk_twbwindow *window = vk_winbox_windowcreate("MVK/Web start", bitmap, nullptr, 0, -1, -1);
  if (window == nullptr) {
    vk_bitmap_free(bitmap);
    return false;
  }
  filltexts(t, info, signedarchive);
  vk_winbox_windowcreatecharinputressource(window, "Product", "Product", 2, 38, 54, t->product, 0);
  vk_winbox_windowcreatecharinputressource(window, "Version", "Version", 154, 28, 16, t->version, 0);
  vk_winbox_windowcreatecharinputressource(window, "Publisher", "Publisher", 2, 48, 54, t->publisher, 0);
  vk_winbox_windowcreatecharinputressource(window, "Developer", "Developer", 2, 58, 54, t->developer, 0);
  vk_winbox_windowcreatecheckboxressource(window, "Signed application", "Signed application", 154, 20, 0, 1,
                                          &t->signedflag, 0);
  vk_winbox_windowcreateblackboxressource(window, "Icon", "", 2, 2, 32, 32, 0);
  vk_winbox_windowcreatebuttonressource(window, "Launch", "Launch", nullptr, 2, 72, 0, 0, 0);
  vk_winbox_windowcreatebuttonressource(window, "Cancel", "Cancel", nullptr, 225, 72, 0, 0, 0);
  vk_winbox_windowcreatelineressource(window, "Name", "", 2, 68, 253, 0);
  vk_winbox_windowcreatetextressource(window, "Warning", "Only run software from publishers you trust", 109, 3, 0);
  bool launch = false;
  for (;;) {
    vk_keyboard_inkey();
    if (vk_winbox_windowtestressource(window, "Launch")) {
      launch = true;
      break;
    }
    if (vk_winbox_windowtestressource(window, "Cancel")) break;
    // What the user typed into the texts does not stay: they show the archive's information.
    filltexts(t, info, signedarchive);
    vk_winbox_windowdisplay(window);
    vk_winbox_windowdrawbitmap(window, vk_winbox_windowgetposxressource(window, "Icon") + 2,
                               vk_winbox_windowgetposyressource(window, "Icon") + 2, icon, 0, 255, 255, 255, 255);
    int x = 0, y = 0;
    if (vk_winbox_windowtest(window, &x, &y) == -1) break;
  }
  vk_winbox_windowkill(window);
  return launch;
}

// An unsigned archive runs only when the user says so, and then without native code (plugin
// libraries, starting programs, deleting files): anyone may have made or changed it.
bool confirmunsigned() {
  vk_winbox_printconsol("");
  vk_winbox_printmessage("Security WARNING: Unsigned application detected!", kred);
  vk_winbox_printmessage("This application may be unsafe and have potential risk.", kred);
  if (request("Do you want to launch the application anyway?", true) == 0) return true;
  if (!haswindow()) {
    vk_winbox_printmessage("vk_morvelan_runmvk() error: no window to ask in, the unsigned application is not launched.",
                           kred);
    vk_morvelan_setexitcode(1);
  }
  return false;
}

void run(vk_tpim *c, bool signedarchive) {
  const int native = vk_plugin_isnativecodeallowed();
  if (!signedarchive) vk_plugin_setnativecodeallowed(0);
  vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr);
  vk_plugin_setnativecodeallowed(native);
}

// Unmounts the archive unless the program it ran unmounted it already.
void unmount(vk_tfilevirtual *archive) {
  for (int i = 0; i < vk_filevirtual_getnbfilevirtual(); i++)
    if (vk_filevirtual_getindexedfilevirtual(i) == archive) {
      vk_filevirtual_delete(archive);
      return;
    }
}

// The archive's own member (not a file of the same name elsewhere).
bool holds(vk_tfilevirtual *archive, const char *member) { return vk_filevirtual_getnamedfile(archive, member) >= 0; }

}  // namespace

int vk_morvelan_runmvk(const char *filename) {
  vk_tstring name = "";
  vk_str_copy(name, filename ? filename : "");
  if (name[0] == 0) vk_winbox_fileselect("Run MVK", "mvk", name, -1, -1);
  if (name[0] == 0 || vk_file_getsize(name) <= 0) return 0;

  // Mounted first, then checked: the signature covers the very bytes the members are read from.
  vk_tfilevirtual *archive = vk_filevirtual_insert(name, 0, vk_filevirtual_passwordfile, 1);
  if (archive == nullptr) {
    request("Error, invalid MVK file (filevirtual not loaded).", false);
    return 0;
  }
  const bool signedarchive = issigned(archive);
  vk_tpim *c = holds(archive, "init.pec") ? vk_pim_compile("init.pec") : nullptr;
  if (c == nullptr) {
    vk_filevirtual_delete(archive);
    request("Error, invalid MVK file (no init.pec found).", false);
    return 0;
  }
  vk_tfield *info = holds(archive, "mvkinfo/mvk2.fld") ? vk_field_load("mvkinfo/mvk2.fld") : nullptr;
  if (info == nullptr) {
    vk_pim_freelink(c);
    vk_filevirtual_delete(archive);
    request("Error, invalid MVK file (no informations field found).", false);
    return 0;
  }
  vk_tbitmap *icon = holds(archive, "mvkinfo/icon.mtd") ? vk_bitmap_load("mvkinfo/icon.mtd") : nullptr;
  if (icon == nullptr) {
    vk_pim_freelink(c);
    vk_field_free(info);
    vk_filevirtual_delete(archive);
    request("Error, invalid MVK file (no icon found).", false);
    return 0;
  }

  launchtexts *texts = static_cast<launchtexts *>(vk_mem_clearalloc(sizeof(launchtexts), VK_HERE));
  bool launch = false;
  if (texts) {
    filltexts(texts, info, signedarchive);
    printinfo(texts, name);
    // Without a window "Launch" is taken: the application was named to be run.
    launch = haswindow() ? launchwindow(texts, info, icon, signedarchive) : true;
    vk_mem_dealloc(texts, VK_HERE);
  }
  vk_field_free(info);
  vk_bitmap_free(icon);
  if (launch && (signedarchive || confirmunsigned())) run(c, signedarchive);
  vk_pim_freelink(c);
  unmount(archive);
  return 0;
}
