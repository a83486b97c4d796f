// Handle records and function trampolines below 4 GiB, shared by the platform layers: each layer
// gives the low pages and the page protection, this unit keeps the cells.
#pragma once

#include <cstddef>

#include "driver/vk_driver.h"

// Low handle records for native pointers that may lie above 4 GiB (C streams, libraries, modules,
// sockets): the handle is what the engine and scripts hold.
void *vk_driver_lowhandlenew(void *native);
void *vk_driver_lowhandleget(void *handle);
void vk_driver_lowhandlefree(void *handle);

// The function a 32-bit function word stands for: the target of a low trampoline, else the word's
// own address.
vk_tanyfunction vk_driver_lowtrampolinetarget(uint32_t word);

// What each platform layer gives this unit: one fresh zeroed read-write page of
// vk_driver_lowpagesize bytes below 4 GiB (null when none is left), a page's protection switched
// between read-write and read-execute (false when refused), and the instruction cache made to see
// freshly written code.
enum { vk_driver_lowpagesize = 4096 };
void *vk_driver_lowpage();
bool vk_driver_lowpageexecutable(void *page, bool executable);
void vk_driver_lowflushcode(void *code, size_t bytes);
