// Window toolkit: the system information dialog: the engine's name and version, the machine, the
// screen mode and the heaps with three gauges, and the buttons that change the display mode, open
// the console window, apply and save the options and show the acknowledgments.
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// The variables the dialog's widgets keep: engine memory, below 4 GiB on every build.
struct systemvariables {
  // Each counter is handed by address to an integer input that takes an int32_t pointer, so the
  // type cannot be changed here alone.
  int32_t total, totalblock, freeblock, usedblock, freememory, usedmemory, largest, maxused, minfree, nbheap;
  char version[vk_stringsize];
  char machine[vk_stringsize];
  char mode[vk_stringsize];
};

// Binds the window's inputs to the members of v by address, so v has to outlive the window. The
// resource names are the keys vk_winbox_system uses to find the gauge boxes and to test the
// buttons: a name changed here must change there too. Returns null when the window cannot be
// created.
vk_twbwindow *systemwindow(systemvariables *v) {
  vk_twbwindow *w = vk_winbox_windowcreate("Morvelan Vk", vk_winbox_windowcreatebitmap("Morvelan Vk", 256, 231, nullptr),
                                           nullptr, 0, -1, -1);
  if (w == nullptr) return nullptr;
  // The largest 32-bit signed value: with 0 as the lower bound, the range admits every count that
  // is not negative.
  const int big = 2147483647;
  auto intinput = [&](const char *name, const char *text, int x, int y, int size, int32_t *value) {
    vk_winbox_windowcreateintinputressource(w, name, text, x, y, size, 0, big, value, 0);
  };
  intinput("Total memory", "Total memory", 2, 110, 10, &v->total);
  intinput("Total block", "Total block", 140, 110, 10, &v->totalblock);
  intinput("Free block", "Free block", 2, 122, 10, &v->freeblock);
  intinput("Allocated block", "Allocated block", 140, 122, 10, &v->usedblock);
  intinput("Free memory", "Free memory", 2, 139, 10, &v->freememory);
  vk_winbox_windowcreatelineressource(w, "line02", "", 2, 134, 254, 0);
  intinput("Allocated memory", "Allocated memory", 140, 139, 10, &v->usedmemory);
  vk_winbox_windowcreateboxressource(w, "Freememory", "", 2, 151, 250, 8, 0);
  intinput("Largest block", "Largest block", 2, 164, 10, &v->largest);
  vk_winbox_windowcreateboxressource(w, "Largestblock", "", 2, 176, 250, 8, 0);
  intinput("Max used memory", "Max used memory", 2, 189, 10, &v->maxused);
  vk_winbox_windowcreateboxressource(w, "Maxusedmemory", "", 2, 201, 250, 8, 0);
  vk_winbox_windowcreatelineressource(w, "line03", "", 2, 214, 254, 0);
  vk_winbox_windowcreatebuttonressource(w, "Ok", "  Ok  ", nullptr, 2, 219, 0, 0, 79);
  vk_winbox_windowcreatebuttonressource(w, "Screen", "Screen", nullptr, 37, 219, 0, 0, 83);
  vk_winbox_windowcreatebuttonressource(w, "Console", "Console", nullptr, 72, 219, 0, 0, 67);
  vk_winbox_windowcreatecharinputressource(w, "System name", "System name", 2, 81, 48, v->machine, 0);
  vk_winbox_windowcreatecharinputressource(w, "Screen mode", "Screen mode", 2, 93, 48, v->mode, 0);
  vk_winbox_windowcreatelineressource(w, "line00", "", 2, 64, 254, 0);
  vk_winbox_windowcreateinvisiblebuttonressource(w, "Morvelan", "", vk_winbox_state.logo, 1, 1, 256, 62, 0);
  vk_winbox_windowcreatecharinputressource(w, "Version", "Version", 2, 69, 48, v->version, 0);
  intinput("Min free memory", "Min free memory", 140, 189, 10, &v->minfree);
  intinput("Nbheap", "", 109, 110, 4, &v->nbheap);
  vk_winbox_windowcreatetextressource(w, "Heap", "Heap", 112, 122, 0);
  vk_winbox_windowcreatebuttonressource(w, "Options", "Options", nullptr, 111, 219, 0, 0, 67);
  vk_winbox_windowcreatebuttonressource(w, "Acknowledgment", "Acknowledgment", nullptr, 193, 219, 0, 0, 83);
  return w;
}

// Runs on each pass before the window is displayed, so the numbers follow the heaps while the
// dialog is open, and anything typed into an input is overwritten by the next pass.
void refreshvalues(systemvariables *v) {
  const char *name = vk_morvelan_getname();
  vk_str_copy(v->version, name ? name : "");
  const char *machine = vk_driver_getmachinename();
  vk_str_copy(v->machine, machine ? machine : "");
  // The first number starts the text and the others are appended: 640 by 480 at 16 bits reads "640
  // * 480 * 16".
  vk_str_inttodec(v->mode, vk_screen_getsizex());
  vk_str_append(v->mode, " * ");
  vk_str_appenddec(v->mode, vk_screen_getsizey());
  vk_str_append(v->mode, " * ");
  vk_str_appenddec(v->mode, vk_screen_getbitpixel());
  v->nbheap = vk_lowmem_getnbheap();
  v->total = vk_lowmem_gettotal();
  v->totalblock = vk_lowmem_getnbusedblock() + vk_lowmem_getnbfreeblock();
  v->freeblock = vk_lowmem_getnbfreeblock();
  v->usedblock = vk_lowmem_getnbusedblock();
  v->freememory = vk_lowmem_getfree();
  v->usedmemory = vk_lowmem_gettotal() - vk_lowmem_getfree();
  v->largest = vk_lowmem_getlargest();
  v->maxused = vk_lowmem_getmaxused();
  // Counted from the largest total, not from the current one, so it pairs with the peak in
  // maxused.
  v->minfree = vk_lowmem_gettotalmax() - vk_lowmem_getmaxused();
}

}  // namespace

// The length falls as part grows: for a total of 1000, part 0 gives 500, part 500 gives 250 and
// part 1000 gives 0. A caller that wants a bar growing with a quantity therefore passes the total
// less that quantity.
int vk_winbox_gaugelength(int part, int total) {
  // Before the first heap there is no total: an empty gauge.
  if (total <= 0) return 0;
  // The product is taken in double because part * 250 would overflow an int once part passes
  // 8589934. The cast drops the fraction before doubling, so the result is even: 1 of 3 gives 2 *
  // (250 - 83) = 334.
  return 2 * (250 - static_cast<int>(double(part) * 250.0 / double(total)));
}

// Runs two nested loops: a turn of the outer one builds a window, a turn of the inner one is a
// pass that refreshes, displays, draws the gauges and tests the buttons. It returns only when the
// dialog is closed.
void vk_winbox_system() {
  auto *v = static_cast<systemvariables *>(vk_mem_clearalloc(sizeof(systemvariables), VK_HERE));
  if (v == nullptr) return;
  // Ok and a window test of -1 clear open and end the dialog. The other buttons leave it true, so
  // their break leads to a newly built window.
  for (bool open = true; open;) {
    vk_twbwindow *w = systemwindow(v);
    for (;;) {
      refreshvalues(v);
      vk_winbox_windowdisplay(w);
      const int total = vk_lowmem_gettotal();
      // The first two gauges pass the memory outside the quantity shown, because
      // vk_winbox_gaugelength measures what is left of the total. With 300 free of 1000, the part
      // is 700 and the bar 150 long.
      const struct {
        const char *box;
        int n;
      } gauges[] = {{"Freememory", vk_winbox_gaugelength(total - vk_lowmem_getfree(), total)},
                    {"Largestblock", vk_winbox_gaugelength(total - vk_lowmem_getlargest(), total)},
                    {"Maxusedmemory", vk_winbox_gaugelength(vk_lowmem_getmaxused(), vk_lowmem_gettotalmax())}};
      vk_tbitmap *p = vk_winbox_state.progressbar;
      for (const auto &g : gauges) {
        if (w == nullptr || p == nullptr) break;
        const int bx = vk_winbox_windowgetposxressource(w, g.box), by = vk_winbox_windowgetposyressource(w, g.box);
        // A bar of n columns is put together from one-column strips of the picture: column 0 at
        // the left end, column 1 repeated between, column 2 at the right end. For n = 2 the middle
        // loop runs from bx + 3 to bx + 2, so only the two ends are drawn.
        if (g.n > 0) vk_winbox_windowdrawbitmapblock(w, bx + 2, by + 2, 0, 0, 1, 16, p, 0, 255, 255, 255, 255);
        for (int x = bx + 3; x <= bx + g.n; x++)
          vk_winbox_windowdrawbitmapblock(w, x, by + 2, 1, 0, 1, 16, p, 0, 255, 255, 255, 255);
        if (g.n > 1) vk_winbox_windowdrawbitmapblock(w, bx + g.n + 1, by + 2, 2, 0, 1, 16, p, 0, 255, 255, 255, 255);
      }
      if (vk_winbox_windowtestressource(w, "Ok")) {
        open = false;
        break;
      }
      if (vk_winbox_windowtestressource(w, "Screen")) {
        // The window goes before the next dialog opens, and w is cleared so that the kill after
        // the inner loop does not get a window already destroyed. The other three buttons follow
        // the same order.
        vk_winbox_windowkill(w);
        w = nullptr;
        const int mode = vk_winbox_screenselect(-1, -1);
        // A result of -1 leaves the display mode as it is.
        if (mode != -1) vk_screen_setmode(0, 0, 0, mode, "");
        break;
      }
      if (vk_winbox_windowtestressource(w, "Console")) {
        vk_winbox_windowkill(w);
        w = nullptr;
        vk_winbox_consol(-1, -1);
        break;
      }
      if (vk_winbox_windowtestressource(w, "Options")) {
        vk_winbox_windowkill(w);
        w = nullptr;
        vk_field_nop(vk_sys_getfield(), "Options");
        vk_morvelan_updateoption();
        vk_morvelan_saveoption();
        break;
      }
      if (vk_winbox_windowtestressource(w, "Acknowledgment")) {
        vk_winbox_windowkill(w);
        w = nullptr;
        vk_morvelan_displayacknowledgment();
        break;
      }
      int x = 0, y = 0;
      if (vk_winbox_windowtest(w, &x, &y) == -1) {
        open = false;
        break;
      }
    }
    vk_winbox_windowkill(w);
  }
  // Released only after the last window is gone, since its widgets refer to these variables.
  vk_mem_dealloc(v, VK_HERE);
}

void vk_morvelan_displayacknowledgment() {}
