// Services of the driver that every platform gives the same way: console lines through the C
// library's standard streams, the raw memory under the heaps (the platform's allocator of
// memory below 4 GiB, or the allocator a test puts in front of it), and the sound volume law.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"

namespace {

struct memoryfunctions {
  vk_tdrivermemalloc alloc;
  vk_tdrivermemrealloc realloc;
  vk_tdrivermemdealloc dealloc;
};

memoryfunctions g_memory;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Console

void vk_driver_printconsol(const char *text) {
  fputs(text ? text : "", stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void vk_driver_inputconsol(const char *message, char *text) {
  if (text) text[0] = 0;
  fputs(message ? message : "", stdout);
  fputc('\n', stdout);
  fflush(stdout);
  char word[vk_stringsize] = "";
  if (scanf("%511s", word) != 1) word[0] = 0;
  if (text) vk_str_copy(text, word);
  fputs("\n\n", stdout);
  fflush(stdout);
}

int vk_driver_inputconsolline(const char *message, char *text) {
  if (text) text[0] = 0;
  fputs(message ? message : "", stdout);
  fflush(stdout);
  char line[vk_stringsize * 2];
  if (fgets(line, sizeof line, stdin) == nullptr) return -1;
  size_t n = strlen(line);
  bool whole = n > 0 && line[n - 1] == '\n';
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  // The rest of a line longer than the buffer is dropped.
  if (!whole && !feof(stdin)) {
    int c;
    while ((c = fgetc(stdin)) != EOF && c != '\n') {
    }
  }
  if (text) vk_str_copy(text, line);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory

void *vk_driver_memalloc(int size) {
  if (size <= 0) return nullptr;
  return g_memory.alloc ? g_memory.alloc(static_cast<size_t>(size)) : vk_driver_lowalloc(static_cast<size_t>(size));
}

void vk_driver_memdealloc(void *pointer) {
  if (pointer == nullptr) return;
  if (g_memory.dealloc)
    g_memory.dealloc(pointer);
  else
    vk_driver_lowfree(pointer);
}

void *vk_driver_memrealloc(void *pointer, int size) {
  if (size <= 0) {
    vk_driver_memdealloc(pointer);
    return nullptr;
  }
  if (g_memory.realloc) return g_memory.realloc(pointer, static_cast<size_t>(size));
  return vk_driver_lowrealloc(pointer, static_cast<size_t>(size));
}

void vk_driver_setmemoryfunctions(vk_tdrivermemalloc alloc, vk_tdrivermemrealloc realloc,
                                  vk_tdrivermemdealloc dealloc) {
  g_memory.alloc = alloc;
  g_memory.realloc = realloc;
  g_memory.dealloc = dealloc;
}

// Sound volume 0-255 as the output's attenuation in hundredths of a decibel.
int vk_driver_soundvolumetodb(int volume) {
  if (volume <= 0) return -10000;
  if (volume >= 255) return 0;
  return static_cast<int>(-2000.0 * std::log10(255.0 / volume));
}
