// pimasm: writes a compiled pim program (PIMX chunks) from the text form described in
// tests/tools/README.md. Usage: pimasm input.txt output.pim
#include <cstdio>
#include <fstream>
#include <sstream>

#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "pimasm.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pimasm input.txt output.pim\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "pimasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string base = argv[1];
  base = base.find('/') == std::string::npos ? "." : base.substr(0, base.rfind('/'));
  pimasm::program p = pimasm::parse(text.str(), base);
  if (!p.error.empty()) {
    fprintf(stderr, "pimasm: %s: %s\n", argv[1], p.error.c_str());
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 16 * 1024 * 1024, nullptr);
  // The chunks are built in a memory file, then written out whole.
  vk_filememory_directcreate("pimasm.out");
  int f = -1;
  vk_file_open("pimasm.out", &f, 0);
  bool ok = f >= 0 && pimasm::write(p, f);
  vk_file_close(f);
  void *buffer = nullptr;
  int size = 0;
  vk_filememory_getbuffer("pimasm.out", &buffer, &size);
  FILE *out = ok ? fopen(argv[2], "wb") : nullptr;
  ok = out && fwrite(buffer, 1, size, out) == static_cast<size_t>(size);
  if (out) ok = fclose(out) == 0 && ok;
  vk_filememory_uninstall("pimasm.out");
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "pimasm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
