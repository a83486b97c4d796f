// Plugin libraries on this machine: where a bare library name is looked for, which library a
// function belongs to.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_linux.h"

namespace {

// Start address of the image of a loaded object holding address, or null.
const void *imagebase(const void *address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// True when the engine file name exists as a file this process may read.
bool readable(const char *name) {
  vk_tstring path;
  vk_driver_linuxtoplatform(path, name);
  return access(path, R_OK) == 0;
}

}  // namespace

void *vk_driver_openpluginlibrary(const char *filename) {
  if (filename == nullptr || filename[0] == 0) return nullptr;
  if (strchr(filename, '/')) return vk_driver_openlibrary(filename);
  // A bare name: the current directory, then the executable's; never the system's search path.
  vk_tstring name = "./";
  vk_str_append(name, filename);
  if (readable(name)) return vk_driver_openlibrary(name);
  vk_tstring executable, folder;
  vk_driver_getexecutablefilename(executable);
  if (vk_str_getfiledirectory(folder, executable) < 0 || folder[0] == 0) return nullptr;
  vk_str_copy(name, folder);
  if (name[vk_str_getsize(name) - 1] != '/') vk_str_append(name, "/");
  vk_str_append(name, filename);
  return readable(name) ? vk_driver_openlibrary(name) : nullptr;
}

int vk_driver_libraryowns(void *library, uint32_t functionword) {
  void *native = vk_driver_lowhandleget(library);
  if (native == nullptr || functionword == 0) return 0;
  struct link_map *map = nullptr;
  if (dlinfo(native, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return 0;
  const void *base = imagebase(map->l_ld);
  vk_tanyfunction function = vk_driver_lowtrampolinetarget(functionword);
  return base && imagebase(reinterpret_cast<const void *>(function)) == base ? 1 : 0;
}

int vk_driver_issamelibrary(void *library1, void *library2) {
  void *a = vk_driver_lowhandleget(library1);
  return a != nullptr && a == vk_driver_lowhandleget(library2) ? 1 : 0;
}
