// Support of the fuzz targets. Every target starts the engine once, takes each input as a memory
// file, uses what loaded the way a program would, frees it, and fails when the engine's own count
// of blocks in use differs from what it was before the input (a leak the leak checker cannot see,
// since the heaps hold every block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Starts the engine at the first call (console mode, debug level 0); later calls do nothing.
void vk_fuzz_start();

// Installs size bytes as the memory file name: a copy in low memory, exactly as long (a read past
// the input is a read past the buffer). One input file per name at a time.
void vk_fuzz_installfile(const char *name, const uint8_t *data, size_t size);
// Removes the memory file and its copy.
void vk_fuzz_uninstallfile(const char *name);

// A listening port of the engine's own on 127.0.0.1, searched from firstport over 1000 ports (a
// client connects and is taken): its address "127.0.0.1,port", or "" when none works. Installs the
// network module (and the streams and scratch buffers it uses) with quick give-ups: one retry, a
// 200 ms stall limit.
std::string vk_fuzz_listen(int firstport);

// The engine's count of blocks in use.
int vk_fuzz_blocks();
// Aborts with a line naming the target when the count is not the given one.
void vk_fuzz_checkblocks(int before, const char *target);

// Reads the input from the front: bytes that choose a form or a size (0 when the input is used up).
struct vk_fuzzinput {
  const uint8_t *data;
  size_t size;
  int byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  int word16() { return byte() | byte() << 8; }
};
