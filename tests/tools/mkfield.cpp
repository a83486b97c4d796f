// mkfield: writes a field file of text keys.
// Usage: mkfield output [key=value ...]
//   Each argument is one key (its name up to the first "=", its value after it), in order.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: mkfield output [key=value ...]\n");
    return 2;
  }
  vk_texternplugin *table = vk_driver_start("", 16 * 1024 * 1024, nullptr);
  vk_tfield *field = vk_field_new();
  for (int i = 2; i < argc; i++) {
    const char *equal = strchr(argv[i], '=');
    std::string key = equal ? std::string(argv[i], static_cast<size_t>(equal - argv[i])) : std::string(argv[i]);
    vk_field_insertkey(field, key.c_str(), equal ? equal + 1 : "", "");
  }
  vk_file_kill(argv[1]);
  vk_field_save(field, argv[1]);
  vk_field_free(field);
  const bool ok = vk_file_getsize(argv[1]) > 0;
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "mkfield: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
