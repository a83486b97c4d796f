// mkarchive: writes the archive of a folder.
// Usage: mkarchive [-u] [-p password] [-c crypttype] [-v version] [-a executable] folder output
//   -u      unsigned: the SIGN chunk stays all zero (else it holds the signature made with the
//           signature keys)
//   -p, -c  encipher the directory (crypt type 1 is the one that enciphers); with -a and no -p
//           the password of appended archives is used, else the one of archive files when -c is given
//   -v      the VERS value, decimal or 0x hexadecimal (default: the engine's)
//   -a      output is a copy of executable with the archive appended (mount it with offset -1)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archivetool.h"
#include "driver/vk_driver.h"
#include "file/vk_filevirtualkeys.h"

int main(int argc, char **argv) {
  archivetool::archiveoptions o;
  std::string appendto;
  bool password = false;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-u")) {
      o.zerosign = true;
      i--;
    } else if (!strcmp(argv[i], "-p")) {
      o.password = argv[i + 1];
      password = true;
    } else if (!strcmp(argv[i], "-c")) {
      o.crypttype = atoi(argv[i + 1]);
    } else if (!strcmp(argv[i], "-v")) {
      o.version = static_cast<int>(strtol(argv[i + 1], nullptr, 0));
    } else if (!strcmp(argv[i], "-a")) {
      appendto = argv[i + 1];
    } else {
      break;
    }
  }
  if (argc - i != 2) {
    fprintf(stderr, "usage: mkarchive [-u] [-p password] [-c crypttype] [-v version] [-a executable] folder output\n");
    return 2;
  }
  if (!password && o.crypttype != 0)
    o.password = appendto.empty() ? vk_filevirtual_passwordfile : vk_filevirtual_passwordappended;
  vk_texternplugin *table = vk_driver_start("", 256 * 1024 * 1024, nullptr);
  vk_stringarray_install();
  bool ok = archivetool::buildarchive(argv[i], argv[i + 1], o, appendto);
  vk_stringarray_uninstall();
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "mkarchive: cannot write %s\n", argv[i + 1]);
    return 1;
  }
  return 0;
}
