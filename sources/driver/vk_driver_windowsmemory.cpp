// Memory of the Windows machine below 4 GiB: the heaps' raw blocks, small handle records for
// native objects (C streams, modules, sockets) whose own addresses may lie anywhere, and
// trampolines that give functions above 4 GiB a low address. Scripts and records hold addresses as
// 32-bit words; on the 64-bit build everything they can be given comes from here or from the
// executable's own image, which is linked at a low base.
#include <windows.h>

#include <cstring>
#include <mutex>

#include "driver/vk_driver.h"
#include "driver/vk_driver_windows.h"

namespace {

const size_t kpage = 4096;
// Every block starts with its reservation's size and the size asked for; the caller's bytes
// follow, 16-byte aligned.
struct blockheader {
  uint64_t mapped;
  uint64_t size;
};
static_assert(sizeof(blockheader) == 16, "a low block header is 16 bytes");

size_t roundpages(size_t bytes) { return (bytes + kpage - 1) & ~(kpage - 1); }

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

// ---------------------------------------------------------------------------------------------
// Handle records: 16-byte cells of low pages, each holding one native pointer.

struct handlecell {
  void *native;
  handlecell *nextfree;
};
static_assert(sizeof(handlecell) <= 16, "a handle cell fits 16 bytes");

std::mutex g_handlelock;
handlecell *g_freehandles;

// ---------------------------------------------------------------------------------------------
// Trampolines (64-bit build): "movabs r11, target; jmp r11", 16 bytes each.

#if VK_WIDEPOINTERS
const int kpertrampolinepage = static_cast<int>(kpage / 16);
const int kmaxtrampolinepage = 64;
struct trampolinepage {
  uint8_t *code;
  vk_tanyfunction targets[kpertrampolinepage];
  int count;
};
std::mutex g_trampolinelock;
trampolinepage g_trampolines[kmaxtrampolinepage];
int g_nbtrampolinepage;
#endif

}  // namespace

void *vk_driver_windowslowpages(size_t bytes) { return lowmap(roundpages(bytes)); }
void vk_driver_windowsfreepages(void *pages) {
  if (pages) lowunmap(pages);
}

void *vk_driver_lowalloc(size_t size) {
  if (size > 0x7fffffffu) return nullptr;
  size_t mapped = roundpages(size + sizeof(blockheader));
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
  if (roundpages(size + sizeof(blockheader)) <= h->mapped) {
    h->size = size;
    return pointer;
  }
  void *moved = vk_driver_lowalloc(size);
  if (moved == nullptr) return nullptr;
  memcpy(moved, pointer, static_cast<size_t>(h->size < size ? h->size : size));
  vk_driver_lowfree(pointer);
  return moved;
}

void *vk_driver_windowshandlenew(void *native) {
  std::lock_guard<std::mutex> lock(g_handlelock);
  if (g_freehandles == nullptr) {
    auto *page = static_cast<handlecell *>(lowmap(kpage));
    if (page == nullptr) return nullptr;
    // Handle pages live as long as the process; cells go back to the free list.
    int n = static_cast<int>(kpage / sizeof(handlecell));
    for (int i = 0; i < n; i++) page[i].nextfree = i + 1 < n ? &page[i + 1] : nullptr;
    g_freehandles = page;
  }
  handlecell *c = g_freehandles;
  g_freehandles = c->nextfree;
  c->native = native;
  c->nextfree = nullptr;
  return c;
}

void *vk_driver_windowshandleget(void *handle) { return handle ? static_cast<handlecell *>(handle)->native : nullptr; }

void vk_driver_windowshandlefree(void *handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(g_handlelock);
  auto *c = static_cast<handlecell *>(handle);
  c->native = nullptr;
  c->nextfree = g_freehandles;
  g_freehandles = c;
}

vk_tanyfunction vk_driver_windowstrampolinetarget(uint32_t word) {
  vk_tanyfunction function = vk_wordtofn(word);
#if VK_WIDEPOINTERS
  std::lock_guard<std::mutex> lock(g_trampolinelock);
  for (int p = 0; p < g_nbtrampolinepage; p++) {
    uintptr_t code = reinterpret_cast<uintptr_t>(g_trampolines[p].code);
    uintptr_t at = static_cast<uintptr_t>(word);
    if (at >= code && at < code + 16u * static_cast<uintptr_t>(g_trampolines[p].count) && (at - code) % 16 == 0)
      return g_trampolines[p].targets[(at - code) / 16];
  }
#endif
  return function;
}

uint32_t vk_driver_lowfunction(vk_tanyfunction function) {
  uintptr_t address = reinterpret_cast<uintptr_t>(function);
#if VK_WIDEPOINTERS
  if (address <= 0xffffffffu) return static_cast<uint32_t>(address);
  std::lock_guard<std::mutex> lock(g_trampolinelock);
  for (int p = 0; p < g_nbtrampolinepage; p++)
    for (int k = 0; k < g_trampolines[p].count; k++)
      if (g_trampolines[p].targets[k] == function)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_trampolines[p].code + 16 * k));
  trampolinepage *page = g_nbtrampolinepage ? &g_trampolines[g_nbtrampolinepage - 1] : nullptr;
  if (page == nullptr || page->count == kpertrampolinepage) {
    if (g_nbtrampolinepage == kmaxtrampolinepage) return 0;
    auto *code = static_cast<uint8_t *>(lowmap(kpage));
    if (code == nullptr) return 0;
    page = &g_trampolines[g_nbtrampolinepage++];
    page->code = code;
    page->count = 0;
  }
  uint8_t *at = page->code + 16 * page->count;
  DWORD old = 0;
  if (!VirtualProtect(page->code, kpage, PAGE_READWRITE, &old)) return 0;
  const uint8_t movabs[2] = {0x49, 0xbb};  // movabs r11, imm64
  const uint8_t jump[3] = {0x41, 0xff, 0xe3};  // jmp r11
  memcpy(at, movabs, 2);
  memcpy(at + 2, &address, 8);
  memcpy(at + 10, jump, 3);
  memset(at + 13, 0xcc, 3);  // int3 padding
  VirtualProtect(page->code, kpage, PAGE_EXECUTE_READ, &old);
  FlushInstructionCache(GetCurrentProcess(), at, 16);
  page->targets[page->count++] = function;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
#else
  return static_cast<uint32_t>(address);
#endif
}
