#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filememory.h"
#include "vk_fuzz.h"

namespace {
bool g_started = false;
std::map<std::string, void *> g_files;
}  // namespace

void vk_fuzz_start() {
  if (g_started) return;
  g_started = true;
  vk_sys_setdebugmode(0);
  if (vk_driver_start("console", 16 << 20, nullptr) == nullptr) {
    fprintf(stderr, "fuzz: the engine did not start\n");
    abort();
  }
}

void vk_fuzz_installfile(const char *name, const uint8_t *data, size_t size) {
  vk_fuzz_uninstallfile(name);
  void *copy = vk_driver_lowalloc(size);
  if (size) memcpy(copy, data, size);
  g_files[name] = copy;
  vk_filememory_directinstall(name, copy, static_cast<int>(size), vk_filememory_typeconstant);
}

void vk_fuzz_uninstallfile(const char *name) {
  auto f = g_files.find(name);
  if (f == g_files.end()) return;
  vk_filememory_uninstall(name);
  vk_driver_lowfree(f->second);
  g_files.erase(f);
}

int vk_fuzz_blocks() { return vk_lowmem_getnbusedblock(); }

void vk_fuzz_checkblocks(int before, const char *target) {
  int after = vk_lowmem_getnbusedblock();
  if (after == before) return;
  fprintf(stderr, "fuzz %s: %d block(s) in use before the input, %d after\n", target, before, after);
  abort();
}
