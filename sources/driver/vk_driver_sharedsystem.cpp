// Small platform calls every layer answers alike, the low blocks' bookkeeping, and where plugin
// libraries and their functions are looked for.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_screenmode.h"

// Gives the platform layers their common answers, moves low blocks and finds plugin libraries.
// vk_driver_openpluginlibrary settles on one path before it opens anything, and
// vk_driver_librarysymbol looks up functions through a finder that its caller passes in, trying
// the plain name before the one with an underscore.
int vk_driver_isconsolemode() { return vk_screen_getdriverid() == vk_driver_screentypeconsole ? 1 : 0; }

int vk_driver_getmachinetype() { return vk_drivermachinetype_x86_windows; }

float vk_driver_sqrt(float value) {
  // NaN passes through unchanged, while zero and negative values give 0 instead of NaN.
  if (std::isnan(value)) return value;
  return value <= 0.0f ? 0.0f : std::sqrt(value);
}

void vk_driver_exception() { abort(); }

// ---------------------------------------------------------------------------------------------
// Low blocks

size_t vk_driver_lowroundpages(size_t bytes) {
  // The mask needs a page size that is a power of two. With 4096, 5000 bytes would become 8192,
  // while 4096 and 0 would stay as they are.
  return (bytes + vk_driver_lowpagesize - 1) & ~static_cast<size_t>(vk_driver_lowpagesize - 1);
}

void *vk_driver_lowblockmove(void *pointer, size_t oldsize, size_t size) {
  void *moved = vk_driver_lowalloc(size);
  // On failure the old block is neither freed nor changed, so the caller still owns it.
  if (moved == nullptr) return nullptr;
  memcpy(moved, pointer, oldsize < size ? oldsize : size);
  vk_driver_lowfree(pointer);
  return moved;
}

// ---------------------------------------------------------------------------------------------
// Libraries

void *vk_driver_librarysymbol(void *library, const char *name, void *(*find)(void *library, const char *name)) {
  void *f = find(library, name);
  if (f) return f;
  vk_tstring decorated = "_";
  vk_str_append(decorated, name);
  return find(library, decorated);
}

void *vk_driver_openpluginlibrary(const char *filename) {
  if (filename == nullptr || filename[0] == 0) return nullptr;
  if (vk_driver_platformhasfolder(filename)) return vk_driver_openlibrary(filename);
  // A bare name: the current directory, then the executable's; never the system's search path.
  vk_tstring name = "./";
  vk_str_append(name, filename);
  if (vk_driver_platformisreadable(name)) return vk_driver_openlibrary(name);
  vk_tstring executable, folder;
  vk_driver_getexecutablefilename(executable);
  if (vk_str_getfiledirectory(folder, executable) < 0 || folder[0] == 0) return nullptr;
  vk_str_copy(name, folder);
  // The folder is known not to be empty here, so the index cannot fall below 0.
  if (name[vk_str_getsize(name) - 1] != '/') vk_str_append(name, "/");
  vk_str_append(name, filename);
  return vk_driver_platformisreadable(name) ? vk_driver_openlibrary(name) : nullptr;
}

int vk_driver_issamelibrary(void *library1, void *library2) {
  void *a = vk_driver_lowhandleget(library1);
  // Two handles match when they hold the same library; an empty lookup matches nothing, not even
  // another empty one.
  return a != nullptr && a == vk_driver_lowhandleget(library2) ? 1 : 0;
}
