// Handle records and function trampolines below 4 GiB. Handle records are 16-byte cells of low
// pages, each holding one native pointer; pages live as long as the process and cells go back to
// a free list. On a 64-bit build a function above 4 GiB gets a 16-byte trampoline
// "movabs r11, target; jmp r11" in a low page, whose address is the function's 32-bit word.
#include "driver/vk_driver_lowcells.h"

#include <cstring>
#include <mutex>

namespace {

struct handlecell {
  void *native;
  handlecell *nextfree;
};
static_assert(sizeof(handlecell) <= 16, "a handle cell fits 16 bytes");

std::mutex g_handlelock;
handlecell *g_freehandles;

#if VK_WIDEPOINTERS
const int kpertrampolinepage = vk_driver_lowpagesize / 16;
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

void *vk_driver_lowhandlenew(void *native) {
  std::lock_guard<std::mutex> lock(g_handlelock);
  if (g_freehandles == nullptr) {
    auto *page = static_cast<handlecell *>(vk_driver_lowpage());
    if (page == nullptr) return nullptr;
    int n = static_cast<int>(vk_driver_lowpagesize / sizeof(handlecell));
    for (int i = 0; i < n; i++) page[i].nextfree = i + 1 < n ? &page[i + 1] : nullptr;
    g_freehandles = page;
  }
  handlecell *c = g_freehandles;
  g_freehandles = c->nextfree;
  c->native = native;
  c->nextfree = nullptr;
  return c;
}

void *vk_driver_lowhandleget(void *handle) { return handle ? static_cast<handlecell *>(handle)->native : nullptr; }

void vk_driver_lowhandlefree(void *handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(g_handlelock);
  auto *c = static_cast<handlecell *>(handle);
  c->native = nullptr;
  c->nextfree = g_freehandles;
  g_freehandles = c;
}

vk_tanyfunction vk_driver_lowtrampolinetarget(uint32_t word) {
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
    auto *code = static_cast<uint8_t *>(vk_driver_lowpage());
    if (code == nullptr) return 0;
    page = &g_trampolines[g_nbtrampolinepage++];
    page->code = code;
    page->count = 0;
  }
  uint8_t *at = page->code + 16 * page->count;
  if (!vk_driver_lowpageexecutable(page->code, false)) return 0;
  const uint8_t movabs[2] = {0x49, 0xbb};  // movabs r11, imm64
  const uint8_t jump[3] = {0x41, 0xff, 0xe3};  // jmp r11
  memcpy(at, movabs, 2);
  memcpy(at + 2, &address, 8);
  memcpy(at + 10, jump, 3);
  memset(at + 13, 0xcc, 3);  // int3 padding
  vk_driver_lowpageexecutable(page->code, true);
  vk_driver_lowflushcode(at, 16);
  page->targets[page->count++] = function;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
#else
  return static_cast<uint32_t>(address);
#endif
}
