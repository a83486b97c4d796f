// The platform layer of this machine (x86 Linux).
#include "driver/vk_driver_linux.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/vk_screen.h"

namespace {

// Being static, this starts zeroed, and a null function pointer selects the C library's allocator,
// so the heap calls work before any setup.
struct platformstate {
  vk_tdriverplatformextension extension;
  vk_texternplugin *externplugin;
  vk_tdrivermemalloc memalloc;
  vk_tdrivermemrealloc memrealloc;
  vk_tdrivermemdealloc memdealloc;
};

platformstate g_platform;

}  // namespace

void vk_driver_linuxpreinstall() {}

// Keeps its own copy of the record, or zeroes when none is given. The memory functions are left
// alone, so replacements set before the start stay in force.
void vk_driver_linuxinstall(vk_tdriverplatformextension *platformextension) {
  if (platformextension)
    g_platform.extension = *platformextension;
  else
    memset(&g_platform.extension, 0, sizeof g_platform.extension);
  g_platform.externplugin = nullptr;
}

void vk_driver_linuxuninstall() {}

void vk_driver_linuxpostuninstall() {}

void vk_driver_setexternplugin(vk_texternplugin *table) { g_platform.externplugin = table; }
vk_texternplugin *vk_driver_getexternplugin() { return g_platform.externplugin; }

void vk_driver_printconsol(const char *text) {
  fputs(text ? text : "", stdout);
  fputc('\n', stdout);
  // Flushing each line keeps it from being lost in the buffer if the process then dies.
  fflush(stdout);
}

void vk_driver_messagebox(const char *text) {
  // Without a display the text is printed and no box is shown.
  vk_driver_printconsol(text);
}

int vk_driver_isconsolemode() { return vk_screen_getdriverid() == vk_driver_screentypeconsole ? 1 : 0; }

void *vk_driver_memalloc(int size) {
  // Without this test a negative size would turn into a huge size_t in the casts below.
  if (size <= 0) return nullptr;
  return g_platform.memalloc ? g_platform.memalloc(static_cast<size_t>(size)) : malloc(static_cast<size_t>(size));
}

void vk_driver_memdealloc(void *pointer) {
  if (pointer == nullptr) return;
  if (g_platform.memdealloc)
    g_platform.memdealloc(pointer);
  else
    free(pointer);
}

// A size of zero or less frees the block and returns null. A null pointer with a positive size
// allocates, as realloc does.
void *vk_driver_memrealloc(void *pointer, int size) {
  if (size <= 0) {
    vk_driver_memdealloc(pointer);
    return nullptr;
  }
  if (g_platform.memrealloc) return g_platform.memrealloc(pointer, static_cast<size_t>(size));
  return realloc(pointer, static_cast<size_t>(size));
}

// The three belong together: a block must be resized and freed by the family that allocated it, so
// switch only while no block is held.
void vk_driver_setmemoryfunctions(vk_tdrivermemalloc alloc, vk_tdrivermemrealloc realloc,
                                  vk_tdrivermemdealloc dealloc) {
  g_platform.memalloc = alloc;
  g_platform.memrealloc = realloc;
  g_platform.memdealloc = dealloc;
}

void vk_driver_exit() {
  fflush(stdout);
  exit(0);
}

// Ends with code 3 where vk_driver_exit gives 0, so a parent process can tell the two apart.
void vk_driver_exitfatal() {
  fflush(stdout);
  exit(vk_driver_fatalexitcode);
}
