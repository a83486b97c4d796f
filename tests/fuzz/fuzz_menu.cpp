// Game menus driven by the input's bytes: each byte pair picks an operation and its argument
// (menus made and freed, entries, types, values, submenus, lists, keys, the input mode), with a
// manage call between operations; then the module is uninstalled and every block must be back.
#include <vector>

#include "driver/vk_input.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  int before = vk_fuzz_blocks();
  vk_input_install();
  vk_cursor_install();
  vk_menu_install();
  vk_fuzzinput in{data, size};
  std::vector<vk_tmenu *> menus;
  static const uint16_t name[] = {'x', 0};
  while (in.size > 0) {
    int op = in.byte(), a = in.byte() - 2;
    vk_tmenu *m = menus.empty() ? nullptr : menus[static_cast<size_t>(op >> 4) % menus.size()];
    switch (op & 15) {
      case 0: if (menus.size() < 6) menus.push_back(vk_menu_new()); break;
      case 1:
        if (m && vk_menu_getref(m) == 0) {
          for (size_t k = 0; k < menus.size(); k++)
            if (menus[k] == m) menus.erase(menus.begin() + static_cast<long>(k));
          vk_menu_free(m);
        }
        break;
      case 2: if (m) vk_menu_insertentry(m); break;
      case 3: if (m) vk_menu_deleteentry(m, a); break;
      case 4: if (m) vk_menu_setentrytype(m, a & 7, a >> 3); break;
      case 5: if (m) vk_menu_setentryvalue(m, a & 3, a * 5); break;
      case 6: if (m) vk_menu_setentrysubmenu(m, a & 3, menus[static_cast<size_t>(a & 0x7f) % menus.size()]); break;
      case 7: if (m) vk_menu_insertentrylist(m, a & 3, a); break;
      case 8: if (m) vk_menu_deleteentrylist(m, a & 3, a >> 2); break;
      case 9: vk_menu_setcurrentmenu(a & 1 ? m : nullptr); break;
      case 10: vk_menu_setinputmode(a & 7); break;
      case 11: vk_input_setkeyvalue(a & 15, a >> 4 & 1); break;
      case 12: if (m) vk_menu_setentryformat(m, 10, 10, 0, 512, 8, a & 15); break;
      case 13: if (m) vk_menu_setentryname(m, a & 3, name); break;
      case 14: if (m) (a & 1 ? vk_menu_disableentry : vk_menu_enableentry)(m, a >> 1 & 3); break;
      default: break;
    }
    vk_menu_manage();
  }
  vk_menu_uninstall();
  vk_cursor_uninstall();
  vk_input_uninstall();
  vk_fuzz_checkblocks(before, "menu");
  return 0;
}
