// mkpack: writes a pack of a file.
// Usage: mkpack [-n name] [-m method] [-k] [-p password] [-c crypttype] [-v version] [-o] input output
//   -n  the stored name (default: the input's name)      -m  crunch method 0..6 (default 6)
//   -k  encipher with the program key (crypt type 1)      -p, -c  another key and crypt type
//   -v  the VERS value (default: the engine's)            -o  the older header-only layout
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archivetool.h"
#include "driver/vk_driver.h"
#include "file/vk_filevirtualkeys.h"

int main(int argc, char **argv) {
  archivetool::packoptions o;
  bool named = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    const char *flag = argv[i];
    if (!strcmp(flag, "-k")) {
      o.password = vk_packfile_programkey;
      o.crypttype = vk_filevirtual_crypttype;
    } else if (!strcmp(flag, "-o")) {
      o.old = true;
    } else if (i + 1 < argc && !strcmp(flag, "-n")) {
      o.name = argv[++i];
      named = true;
    } else if (i + 1 < argc && !strcmp(flag, "-m")) {
      o.pack = atoi(argv[++i]);
    } else if (i + 1 < argc && !strcmp(flag, "-p")) {
      o.password = argv[++i];
    } else if (i + 1 < argc && !strcmp(flag, "-c")) {
      o.crypttype = atoi(argv[++i]);
    } else if (i + 1 < argc && !strcmp(flag, "-v")) {
      o.version = atoi(argv[++i]);
    } else {
      break;
    }
  }
  if (argc - i != 2) {
    fprintf(stderr, "usage: mkpack [-n name] [-m method] [-k] [-p password] [-c crypttype] [-v version] [-o] input output\n");
    return 2;
  }
  if (!named) o.name = std::filesystem::path(argv[i]).filename().string();
  vk_texternplugin *table = vk_driver_start("", 256 * 1024 * 1024, nullptr);
  bool ok = archivetool::buildpack(argv[i], argv[i + 1], o);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "mkpack: cannot write %s\n", argv[i + 1]);
    return 1;
  }
  return 0;
}
