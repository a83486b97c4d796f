// Cached memory blocks.
#include "core/vk_cachedmem.h"

#include <cstdio>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"

namespace {

// Number of the next temporary file, kept within 0 to 2,147,483,647.
int g_nextnumber = 0;

// Names tried before a block gives up its file and stays on the heap.
const int kmaxnametries = 4096;

// The temporary file name of a number; false without a temporary folder.
bool filename(char *name, int number) {
  vk_tstring folder;
  vk_driver_getspecialdirectory(folder, vk_driver_specialdirtmp);
  // The name is left unwritten in this case, so callers must test the result before they use it.
  if (folder[0] == 0) return false;
  char suffix[32];
  snprintf(suffix, sizeof suffix, "mvkcachedmem%d", number);
  vk_str_copy(name, folder);
  // The folder is not empty here, so the index of its last character is valid. For number 7,
  // "/tmp" and "/tmp/" both give "/tmp/mvkcachedmem7".
  if (folder[strlen(folder) - 1] != '/') vk_str_append(name, "/");
  vk_str_append(name, suffix);
  return true;
}

// Creates the block's file under the first free name; its handle, or -1 (the block then stays on
// the heap). A name another process holds is skipped, never deleted.
int createfile(vk_tcachedmem *block) {
  vk_tstring name;
  for (int tries = 0; tries < kmaxnametries; tries++) {
    int number = g_nextnumber;
    g_nextnumber = (g_nextnumber + 1) & 0x7fffffff;
    if (!filename(name, number)) return -1;
    int created = vk_driver_filecreatenew(name);
    if (created < 0) return -1;
    // Zero means the name is taken, so the next number is tried; a negative result ends the search
    // at once.
    if (created == 0) continue;
    int handle = -1;
    vk_file_open(name, &handle, 0);
    if (handle < 0) {
      // The file was created just above, so it is removed again rather than left behind without an
      // owner.
      vk_file_kill(name);
      return -1;
    }
    // Freeing the block rebuilds the file name from this number.
    block->filenumber = number;
    return handle;
  }
  return -1;
}

}  // namespace

vk_tcachedmem *vk_cachedmem_new(int size) {
  if (size < 0) return nullptr;
  vk_tcachedmem *block = static_cast<vk_tcachedmem *>(vk_mem_clearalloc(sizeof(vk_tcachedmem), VK_HERE));
  block->size = size;
  vk_tstring folder;
  vk_driver_getspecialdirectory(folder, vk_driver_specialdirtmp);
  // The cleared record holds handle 0, which would pass for an open file, so a heap block is
  // marked with -1.
  block->filehandle = folder[0] ? createfile(block) : -1;
  if (block->filehandle < 0) {
    block->memory = vk_mem_clearalloc(size, VK_HERE);
    return block;
  }
  if (size > 0) {
    // Gives the file its full length, so that a first mapping for reading finds size zero bytes.
    vk_file_write(block->filehandle, vk_scratchbuffer_clearlock(size), size);
    vk_scratchbuffer_unlock(1);
  }
  return block;
}

void vk_cachedmem_free(vk_tcachedmem *block) {
  // Goes on only when the last holder lets go; until then the contents must stay.
  if (!vk_object_release(block)) return;
  if (block->mapped) vk_scratchbuffer_dealloc(block->mapped);
  if (block->memory) {
    vk_mem_dealloc(block->memory, VK_HERE);
  } else if (block->filehandle >= 0) {
    // The file is closed before it is deleted, since some platforms refuse to delete an open file.
    vk_file_close(block->filehandle);
    vk_tstring name;
    if (filename(name, block->filenumber)) vk_file_kill(name);
  }
  vk_mem_dealloc(block, VK_HERE);
}

void vk_cachedmem_addref(vk_tcachedmem *block) { vk_object_addref(block); }
int vk_cachedmem_getref(vk_tcachedmem *block) { return vk_object_getref(block); }
void *vk_cachedmem_getparentclass(vk_tcachedmem *block) { return vk_object_getparentclass(block); }
void vk_cachedmem_setparentclass(vk_tcachedmem *block, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(block, parentclass, deleteparentclass);
}

void *vk_cachedmem_mappointer(vk_tcachedmem *block, int mode) {
  if (block == nullptr || mode == vk_cachedmem_mapnone) return nullptr;
  // One mapping at a time: a second one is reported and gets null, and the first stays valid.
  if (block->mapmode) {
    vk_sys_interrupt("vk_cachedmem_mappointer() error, memory allready mapped", VK_HERE);
    return nullptr;
  }
  block->mapmode = mode;
  if (block->memory) {
    // In debug mode the old contents are overwritten, so a caller that wrongly reads a write-only
    // mapping sees 0x88 bytes instead of plausible data.
    if (mode == vk_cachedmem_mapwriteonly && vk_sys_getdebugmode()) memset(block->memory, 0x88, block->size);
    return block->memory;
  }
  block->mapped = vk_scratchbuffer_alloc(block->size);
  if (block->mapped == nullptr) return nullptr;
  if (mode == vk_cachedmem_mapwriteonly) {
    if (vk_sys_getdebugmode()) memset(block->mapped, 0x88, block->size);
  } else {
    // The last read or write left the file position behind the block, so it goes back to the
    // start.
    vk_file_seek(block->filehandle, 0, 0);
    vk_file_read(block->filehandle, block->mapped, block->size);
  }
  return block->mapped;
}

void vk_cachedmem_unmappointer(vk_tcachedmem *block) {
  if (block == nullptr) return;
  if (block->mapmode == vk_cachedmem_mapnone) {
    vk_sys_interrupt("vk_cachedmem_unmappointer() error, memory not mapped", VK_HERE);
    return;
  }
  if (block->memory == nullptr) {
    // The whole block is written, not just the changed bytes, so a write-only mapping must fill
    // all of it. A read-only mapping or a failed allocation writes nothing.
    if (block->mapmode != vk_cachedmem_mapreadonly && block->mapped) {
      vk_file_seek(block->filehandle, 0, 0);
      vk_file_write(block->filehandle, block->mapped, block->size);
    }
    vk_scratchbuffer_dealloc(block->mapped);
    // Cleared so that vk_cachedmem_free does not release the working copy a second time.
    block->mapped = nullptr;
  }
  block->mapmode = vk_cachedmem_mapnone;
}

int vk_cachedmem_getsize(vk_tcachedmem *) { return 0; }
