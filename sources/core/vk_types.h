// Basic types and helpers shared by every unit of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "the engine is a 32-bit program: pointers must be 4 bytes");
static_assert(sizeof(int) == 4 && sizeof(long) == 4, "int and long must be 32 bits");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "float and double must be IEEE single and double");

// The engine's text value: 511 characters and a terminating zero.
enum { vk_stringsize = 512, vk_stringmax = 511 };
typedef char vk_tstring[vk_stringsize];
typedef uint16_t vk_tunicodestring[vk_stringsize];

// The engine file version written into every VERS chunk.
enum { vk_engineversion = 0x3400 };

// Source location passed to every allocating or reporting call.
#if defined(__FILE_NAME__)
#define VK_FILE __FILE_NAME__
#else
#define VK_FILE __FILE__
#endif
#define VK_HERE VK_FILE, __LINE__

// Common header of script-visible objects: parent value, release callback, reference count.
typedef void (*vk_tdeleteparentclass)(void *parentclass);
struct vk_tobjectheader {
  void *parentclass;
  vk_tdeleteparentclass deleteparentclass;
  int ref;
};
static_assert(sizeof(vk_tobjectheader) == 12, "object header is three words");
