// Tracked allocation and small-block pools.
#include "core/vk_mem.h"

#include <cstring>

#include "core/vk_lowmem.h"

namespace {

enum { kswitchnopool = 1, kswitchalwaysmove = 2 };

struct memstate {
  uint32_t switches;
};

memstate g_mem;

bool heapsexist() { return vk_lowmem_getnbheap() > 0; }

}  // namespace

void vk_mem_install() { memset(&g_mem, 0, sizeof g_mem); }

void vk_mem_uninstall() {}

void *vk_mem_alloc(int size, const char *file, int line) {
  if (size == 0) return nullptr;
  if (!heapsexist()) return vk_lowmem_alloc(size, file, line);
  if (size < 0 || size > 0x7fffffff - 4) return vk_lowmem_alloc(size, file, line);  // refused by the heaps
  int32_t *b = static_cast<int32_t *>(vk_lowmem_alloc(size + 4, file, line));
  b[0] = -1;
  return b + 1;
}

void *vk_mem_clearalloc(int size, const char *file, int line) {
  if (!heapsexist()) return vk_lowmem_clearalloc(size, file, line);
  void *p = vk_mem_alloc(size, file, line);
  if (p) memset(p, 0, size);
  return p;
}

void *vk_mem_copyalloc(const void *source, int size, const char *file, int line) {
  if (source == nullptr || size == 0) return nullptr;
  if (!heapsexist()) return vk_lowmem_copyalloc(source, size, file, line);
  void *p = vk_mem_alloc(size, file, line);
  if (p) memcpy(p, source, size);
  return p;
}

void vk_mem_dealloc(void *pointer, const char *file, int line) {
  if (pointer == nullptr) return;
  if (!heapsexist()) {
    vk_lowmem_dealloc(pointer, file, line);
    return;
  }
  int32_t *b = static_cast<int32_t *>(pointer) - 1;
  vk_lowmem_dealloc(b, file, line);
}

int vk_mem_getsize(void *pointer) {
  if (pointer == nullptr) return 0;
  if (!heapsexist()) return vk_lowmem_getsize(pointer);
  int32_t *b = static_cast<int32_t *>(pointer) - 1;
  return vk_lowmem_getsize(b) - 4;
}

void *vk_mem_realloc(void *pointer, int size, const char *file, int line) {
  if (!heapsexist()) return vk_lowmem_realloc(pointer, size, file, line);
  if (size == 0) {
    vk_mem_dealloc(pointer, file, line);
    return nullptr;
  }
  if (pointer == nullptr) return vk_mem_alloc(size, file, line);
  int32_t *b = static_cast<int32_t *>(pointer) - 1;
  int32_t *n = static_cast<int32_t *>(vk_lowmem_realloc(b, size + 4, file, line));
  return n + 1;
}

void vk_mem_usefreelist() { g_mem.switches &= ~kswitchnopool; }
void vk_mem_nofreelist() { g_mem.switches |= kswitchnopool; }
int vk_mem_isfreelistused() { return (g_mem.switches & kswitchnopool) ? 1 : 0; }
void vk_mem_enablereallocresize(int flag) {
  if (flag)
    g_mem.switches &= ~kswitchalwaysmove;
  else
    g_mem.switches |= kswitchalwaysmove;
}
int vk_mem_isreallocresizeenabled() { return (g_mem.switches & kswitchalwaysmove) ? 0 : 1; }
