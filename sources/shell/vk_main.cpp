// Program entry: one argument, surrounding double quotes removed, at most 511 characters.
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "shell/vk_morvelan.h"

namespace {

void takeargument(char *out, const char *arg) {
  out[0] = 0;
  if (arg == nullptr) return;
  size_t n = strlen(arg);
  // The text "a b" in quotes has length 5 and keeps 3 characters; a lone quote fails the length
  // test, takes the second branch and ends up empty.
  if (n >= 2 && arg[0] == '"' && arg[n - 1] == '"') {
    arg++;
    n -= 2;
  } else if (n >= 1 && arg[0] == '"') {
    arg++;
    n--;
  }
  // Limits the copy so that the terminator lands at index vk_stringmax at most.
  if (n > vk_stringmax) n = vk_stringmax;
  memcpy(out, arg, n);
  out[n] = 0;
}

}  // namespace

int main(int argc, char **argv) {
  static vk_tstring argument;
  takeargument(argument, argc > 1 ? argv[1] : nullptr);
  vk_tdriverplatformextension extension = {0, 0, argument, 0};
  vk_texternplugin *table = vk_driver_start(argument, 4194304, &extension);
  vk_driver_setexternplugin(table);
  if (vk_morvelan_install(0)) vk_morvelan_main();
  // Read before the teardown, also when the install failed.
  int exitcode = vk_morvelan_getexitcode();
  vk_morvelan_uninstall();
  vk_driver_stop(table);
  return exitcode;
}
