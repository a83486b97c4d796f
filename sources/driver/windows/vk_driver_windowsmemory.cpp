// Memory of the Windows machine below 4 GiB: the heaps' raw blocks, and the low pages of the
// handle records and function trampolines (vk_driver_lowcells.cpp). Scripts and records hold
// addresses as 32-bit words; on the 64-bit build everything they can be given comes from here or
// from the executable's own image, which is linked at a low base.
#include <windows.h>

#include <mutex>

#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"
#include "driver/vk_driver_shared.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

const size_t kpage = vk_driver_lowpagesize;
using blockheader = vk_driver_lowblockheader;

#if VK_WIDEPOINTERS
const uint64_t klimit = 0x100000000ull;
std::mutex g_maplock;

// Reserves and commits bytes at the first free place of the low 4 GiB that holds them: the
// address space is walked region by region, each free one tried at its first address on the
// allocation granularity.
void *lowmap(size_t bytes) {
  std::lock_guard<std::mutex> lock(g_maplock);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uint64_t granularity = info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
  uint64_t at = reinterpret_cast<uint64_t>(info.lpMinimumApplicationAddress);
  if (at < granularity) at = granularity;
  while (at + bytes <= klimit) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void *>(at), &region, sizeof region) == 0) return nullptr;
    uint64_t start = reinterpret_cast<uint64_t>(region.BaseAddress);
    uint64_t end = start + region.RegionSize;
    if (region.State == MEM_FREE) {
      uint64_t aligned = (at + granularity - 1) & ~(granularity - 1);
      if (aligned + bytes <= end && aligned + bytes <= klimit) {
        void *p = VirtualAlloc(reinterpret_cast<void *>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (p) return p;
      }
    }
    if (end <= at) return nullptr;
    at = end;
  }
  return nullptr;
}
#else
void *lowmap(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
#endif

void lowunmap(void *p) { VirtualFree(p, 0, MEM_RELEASE); }

blockheader *headerof(void *pointer) { return static_cast<blockheader *>(pointer) - 1; }

}  // namespace

void *vk_driver_windowslowpages(size_t bytes) { return lowmap(vk_driver_lowroundpages(bytes)); }
void vk_driver_windowsfreepages(void *pages) {
  if (pages) lowunmap(pages);
}

void *vk_driver_lowalloc(size_t size) {
  if (size > 0x7fffffffu) return nullptr;
  size_t mapped = vk_driver_lowroundpages(size + sizeof(blockheader));
  auto *h = static_cast<blockheader *>(lowmap(mapped));
  if (h == nullptr) return nullptr;
  h->mapped = mapped;
  h->size = size;
  return h + 1;
}

void vk_driver_lowfree(void *pointer) {
  if (pointer == nullptr) return;
  lowunmap(headerof(pointer));
}

void *vk_driver_lowrealloc(void *pointer, size_t size) {
  if (pointer == nullptr) return vk_driver_lowalloc(size);
  if (size > 0x7fffffffu) return nullptr;
  blockheader *h = headerof(pointer);
  if (vk_driver_lowroundpages(size + sizeof(blockheader)) <= h->mapped) {
    h->size = size;
    return pointer;
  }
  return vk_driver_lowblockmove(pointer, static_cast<size_t>(h->size), size);
}

void *vk_driver_lowpage() { return lowmap(kpage); }

bool vk_driver_lowpageexecutable(void *page, bool executable) {
  DWORD old = 0;
  return VirtualProtect(page, kpage, executable ? PAGE_EXECUTE_READ : PAGE_READWRITE, &old) != 0;
}

void vk_driver_lowflushcode(void *code, size_t bytes) { FlushInstructionCache(GetCurrentProcess(), code, bytes); }
