// Memory of this machine below 4 GiB: the heaps' raw blocks, and the low pages of the handle
// records and function trampolines (vk_driver_lowcells.cpp). Scripts and records hold addresses as
// 32-bit words; on a 64-bit build everything they can be given comes from here or from the
// executable's own image.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"
#include "driver/vk_driver_shared.h"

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

const size_t kpage = vk_driver_lowpagesize;
using blockheader = vk_driver_lowblockheader;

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

}  // namespace

void *vk_driver_lowalloc(size_t size) {
  if (size > 0x7fffffffu) return nullptr;
  size_t mapped = vk_driver_lowroundpages(size + sizeof(blockheader));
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
  size_t need = vk_driver_lowroundpages(size + sizeof(blockheader));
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
  return vk_driver_lowblockmove(pointer, static_cast<size_t>(h->size), size);
}

void *vk_driver_lowpage() { return lowmap(kpage); }

bool vk_driver_lowpageexecutable(void *page, bool executable) {
  return mprotect(page, kpage, executable ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE) == 0;
}

void vk_driver_lowflushcode(void *code, size_t bytes) {
  __builtin___clear_cache(static_cast<char *>(code), static_cast<char *>(code) + bytes);
}
