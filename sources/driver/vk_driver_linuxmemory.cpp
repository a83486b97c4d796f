// Memory of this machine below 4 GiB: the heaps' raw blocks, small handle records for native
// objects (C streams, libraries) whose own addresses may lie anywhere, and trampolines that give
// functions above 4 GiB a low address. Scripts and records hold addresses as 32-bit words; on a
// 64-bit build everything they can be given comes from here or from the executable's own image.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "driver/vk_driver.h"
#include "driver/vk_driver_linux.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VK_LSAN 1
#endif
#ifdef VK_LSAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const size_t kpage = 4096;
// Every block starts with its mapping's size and the size asked for; the caller's bytes follow,
// 16-byte aligned.
struct blockheader {
  uint64_t mapped;
  uint64_t size;
};
static_assert(sizeof(blockheader) == 16, "a low block header is 16 bytes");

size_t roundpages(size_t bytes) { return (bytes + kpage - 1) & ~(kpage - 1); }

// Maps bytes of fresh zeroed memory below 4 GiB, or gives null.
void *lowmap(size_t bytes) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if VK_WIDEPOINTERS
  // The first 2 GiB through MAP_32BIT; when that window is full, free places between 2 and 4 GiB.
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags | MAP_32BIT, -1, 0);
  if (p != MAP_FAILED) return p;
  const uint64_t step = 64ull << 20;
  for (uint64_t hint = 0x80000000ull; hint + bytes <= 0x100000000ull; hint += step) {
    p = mmap(reinterpret_cast<void *>(hint), bytes, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (reinterpret_cast<uint64_t>(p) + bytes <= 0x100000000ull) return p;
    munmap(p, bytes);  // a kernel without MAP_FIXED_NOREPLACE took the hint as a hint only
  }
  return nullptr;
#else
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
#endif
}

void lowunmap(void *p, size_t bytes) { munmap(p, bytes); }

// The heaps hold the engine's only references to many blocks of the C library (through the
// objects built in them): the leak checker must scan them as roots.
void registerroot(void *p, size_t bytes) {
#ifdef VK_LSAN
  __lsan_register_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}
void unregisterroot(void *p, size_t bytes) {
#ifdef VK_LSAN
  __lsan_unregister_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

// Under the address sanitizer the header and the bytes past the size asked for are poisoned, so
// that a read or write outside a block is caught as it is for the C library's blocks.
void guard(blockheader *h) {
#ifdef VK_LSAN
  uint8_t *start = reinterpret_cast<uint8_t *>(h);
  ASAN_UNPOISON_MEMORY_REGION(start, h->mapped);
  ASAN_POISON_MEMORY_REGION(start + sizeof(blockheader) + h->size, h->mapped - sizeof(blockheader) - h->size);
  ASAN_POISON_MEMORY_REGION(start, sizeof(blockheader));
#else
  (void)h;
#endif
}

blockheader *headerof(void *pointer) {
  blockheader *h = static_cast<blockheader *>(pointer) - 1;
#ifdef VK_LSAN
  ASAN_UNPOISON_MEMORY_REGION(h, sizeof(blockheader));
#endif
  return h;
}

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

void *vk_driver_lowalloc(size_t size) {
  if (size > 0x7fffffffu) return nullptr;
  size_t mapped = roundpages(size + sizeof(blockheader));
  auto *h = static_cast<blockheader *>(lowmap(mapped));
  if (h == nullptr) return nullptr;
  h->mapped = mapped;
  h->size = size;
  registerroot(h + 1, mapped - sizeof(blockheader));
  guard(h);
  return h + 1;
}

void vk_driver_lowfree(void *pointer) {
  if (pointer == nullptr) return;
  blockheader *h = headerof(pointer);
  size_t mapped = static_cast<size_t>(h->mapped);
  unregisterroot(pointer, mapped - sizeof(blockheader));
#ifdef VK_LSAN
  ASAN_UNPOISON_MEMORY_REGION(h, mapped);
#endif
  lowunmap(h, mapped);
}

void *vk_driver_lowrealloc(void *pointer, size_t size) {
  if (pointer == nullptr) return vk_driver_lowalloc(size);
  if (size > 0x7fffffffu) return nullptr;
  blockheader *h = headerof(pointer);
  size_t mapped = static_cast<size_t>(h->mapped);
  size_t need = roundpages(size + sizeof(blockheader));
  if (need <= mapped) {
    h->size = size;
    guard(h);
    return pointer;
  }
  // Grown in place when the pages behind it are free (and still below 4 GiB); else moved to a
  // new low mapping.
  bool fits = true;
#if VK_WIDEPOINTERS
  fits = reinterpret_cast<uint64_t>(h) + need <= 0x100000000ull;
#endif
  void *grown = fits ? mremap(h, mapped, need, 0) : MAP_FAILED;
  if (grown != MAP_FAILED) {
    unregisterroot(pointer, mapped - sizeof(blockheader));
    h->mapped = need;
    h->size = size;
    registerroot(pointer, need - sizeof(blockheader));
    guard(h);
    return pointer;
  }
  void *moved = vk_driver_lowalloc(size);
  if (moved == nullptr) return nullptr;
  memcpy(moved, pointer, static_cast<size_t>(h->size < size ? h->size : size));
  vk_driver_lowfree(pointer);
  return moved;
}

void *vk_driver_linuxhandlenew(void *native) {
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

void *vk_driver_linuxhandleget(void *handle) { return handle ? static_cast<handlecell *>(handle)->native : nullptr; }

void vk_driver_linuxhandlefree(void *handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(g_handlelock);
  auto *c = static_cast<handlecell *>(handle);
  c->native = nullptr;
  c->nextfree = g_freehandles;
  g_freehandles = c;
}

vk_tanyfunction vk_driver_linuxtrampolinetarget(uint32_t word) {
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
  if (mprotect(page->code, kpage, PROT_READ | PROT_WRITE) != 0) return 0;
  const uint8_t movabs[2] = {0x49, 0xbb};            // movabs r11, imm64
  const uint8_t jump[3] = {0x41, 0xff, 0xe3};        // jmp r11
  memcpy(at, movabs, 2);
  memcpy(at + 2, &address, 8);
  memcpy(at + 10, jump, 3);
  memset(at + 13, 0xcc, 3);                          // int3 padding
  mprotect(page->code, kpage, PROT_READ | PROT_EXEC);
  __builtin___clear_cache(reinterpret_cast<char *>(at), reinterpret_cast<char *>(at + 16));
  page->targets[page->count++] = function;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
#else
  return static_cast<uint32_t>(address);
#endif
}
