// Plugin libraries on this machine: which library a function belongs to, and what the shared
// look-up of a bare library name asks of the file system.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/vk_str.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"

namespace {

// Start address of the image of a loaded object holding address, or null.
const void *imagebase(const void *address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

}  // namespace

int vk_driver_libraryowns(void *library, uint32_t functionword) {
  void *native = vk_driver_lowhandleget(library);
  if (native == nullptr || functionword == 0) return 0;
  struct link_map *map = nullptr;
  if (dlinfo(native, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return 0;
  const void *base = imagebase(map->l_ld);
  vk_tanyfunction function = vk_driver_lowtrampolinetarget(functionword);
  return base && imagebase(reinterpret_cast<const void *>(function)) == base ? 1 : 0;
}

bool vk_driver_platformhasfolder(const char *name) { return strchr(name, '/') != nullptr; }

bool vk_driver_platformisreadable(const char *name) {
  vk_tstring path;
  vk_driver_linuxtoplatform(path, name);
  return access(path, R_OK) == 0;
}
