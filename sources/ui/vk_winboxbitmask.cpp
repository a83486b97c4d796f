// Window toolkit: the bit mask box, a modal window of 32 check boxes over the bits of an int.
#include <cstdio>

#include "core/vk_mem.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxwidget.h"

void vk_winbox_idmodify(const char *title, int *id, int posx, int posy) {
  if (id == nullptr) return;
  const int start = *id;
  vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap(title, 130, 101, nullptr);
  vk_twbwindow *window = vk_winbox_windowcreate(title, bitmap, nullptr, 0, posx, posy);
  if (window == nullptr) return;
  // The check boxes keep the copy's address: it lives in the engine's memory, below 4 GiB.
  int *held = static_cast<int *>(vk_mem_alloc(sizeof(int), VK_HERE));
  if (held == nullptr) {
    vk_winbox_windowkill(window);
    return;
  }
  int &copy = *held;
  copy = start;
  for (int b = 0; b < 32; b++) {
    char name[8];
    snprintf(name, sizeof name, "%02d", b);
    vk_winbox_windowcreatecheckboxressource(window, name, name, 2 + 32 * (b % 4), 2 + 10 * (b / 4),
                                            static_cast<int>(1u << b), 0, held, 0);
  }
  vk_winbox_windowcreatelineressource(window, "Name", "", 2, 83, 128, 0);
  const struct {
    const char *name;
    int x;
  } buttons[] = {{"Ok", 1}, {"Cancel", 100}, {"None", 22}, {"All", 45}, {"Invert", 64}};
  for (const auto &b : buttons) vk_winbox_windowcreatebuttonressource(window, b.name, b.name, nullptr, b.x, 89, 0, 0, 0);
  for (;;) {
    vk_winbox_windowdisplay(window);
    if (vk_winbox_windowtestressource(window, "Ok")) break;
    // Cancel ends the box with the starting value, as the other modify boxes do.
    if (vk_winbox_windowtestressource(window, "Cancel")) {
      copy = start;
      break;
    }
    bool changed = true;
    if (vk_winbox_windowtestressource(window, "None")) copy = 0;
    else if (vk_winbox_windowtestressource(window, "All")) copy = -1;
    else if (vk_winbox_windowtestressource(window, "Invert")) copy = ~copy;
    else changed = false;
    if (changed) continue;
    int x = 0, y = 0;
    if (vk_winbox_windowtest(window, &x, &y) == -1) break;
  }
  *id = copy;
  vk_winbox_windowkill(window);
  vk_mem_dealloc(held, VK_HERE);
}
