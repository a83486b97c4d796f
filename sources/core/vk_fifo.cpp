// Ring buffers.
#include "core/vk_fifo.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_sys.h"

namespace {

// Keeps 32-bit words in a circular array and hands them back in the order they came. Each typed
// push turns its value into one word for push, and each typed pop turns the word from pop back.
// The read and write indices are the shared state: equal indices mean empty, so one cell stays
// unused to tell a full ring from an empty one. The caller must pop with the type it pushed.
bool push(vk_tfifo *fifo, uint32_t word, const char *message) {
  if (fifo == nullptr || fifo->nbcell < 2) return false;
  if (vk_fifo_getnbfreecell(fifo) == 0) {
    // A full ring keeps its values: the push would make it read as empty.
    if (vk_sys_getdebugmode()) vk_sys_interrupt(message, VK_HERE);
    return false;
  }
  fifo->cells[fifo->write] = word;
  // The index wraps to 0 after the last cell: with 4 cells, a push at 3 leaves write at 0.
  fifo->write = fifo->write + 1 == fifo->nbcell ? 0 : fifo->write + 1;
  return true;
}

uint32_t pop(vk_tfifo *fifo, const char *message) {
  if (fifo == nullptr || fifo->nbcell < 2) return 0;
  if (fifo->read == fifo->write) {
    if (vk_sys_getdebugmode()) vk_sys_interrupt(message, VK_HERE);
    return 0;
  }
  uint32_t word = fifo->cells[fifo->read];
  fifo->read = fifo->read + 1 == fifo->nbcell ? 0 : fifo->read + 1;
  return word;
}

}  // namespace

vk_tfifo *vk_fifo_new(int nbcell, const char *file, int line) {
  // The upper bound keeps nbcell * 4 within an int: 536,870,911 cells give 2,147,483,644 bytes.
  if (nbcell < 2 || nbcell > 0x7fffffff / 4) return nullptr;
  // The cleared record is already a valid empty ring: read and write are both 0, and ref 0 counts
  // one holder.
  vk_tfifo *fifo = static_cast<vk_tfifo *>(vk_mem_clearalloc(sizeof(vk_tfifo), file, line));
  fifo->nbcell = nbcell;
  fifo->cells = static_cast<uint32_t *>(vk_mem_alloc(nbcell * 4, file, line));
  return fifo;
}

void vk_fifo_free(vk_tfifo *fifo) {
  if (!vk_object_release(fifo)) return;
  // The cells go first because their address is held in the record.
  vk_mem_dealloc(fifo->cells, VK_HERE);
  vk_mem_dealloc(fifo, VK_HERE);
}

void vk_fifo_addref(vk_tfifo *fifo) { vk_object_addref(fifo); }
int vk_fifo_getref(vk_tfifo *fifo) { return vk_object_getref(fifo); }
void *vk_fifo_getparentclass(vk_tfifo *fifo) { return vk_object_getparentclass(fifo); }
void vk_fifo_setparentclass(vk_tfifo *fifo, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(fifo, parentclass, deleteparentclass);
}

int vk_fifo_getnbcell(vk_tfifo *fifo) { return fifo ? fifo->nbcell : 0; }

int vk_fifo_getnbusedcell(vk_tfifo *fifo) {
  if (fifo == nullptr) return 0;
  if (fifo->read == fifo->write) return 0;
  if (fifo->read < fifo->write) return fifo->write - fifo->read;
  // The used cells wrap past the end: with 8 cells, read 6 and write 1, cells 6, 7 and 0 are used,
  // and 1 + 8 - 6 gives 3.
  return fifo->write + fifo->nbcell - fifo->read;
}

int vk_fifo_getnbfreecell(vk_tfifo *fifo) {
  if (fifo == nullptr || fifo->nbcell < 1) return 0;
  if (fifo->read == fifo->write) return fifo->nbcell - 1;
  // Counts from write up to read, less the cell kept free: with 8 cells, read 6 and write 1 this
  // gives 4, which with the 3 used makes 7.
  return (fifo->read < fifo->write ? fifo->read + fifo->nbcell : fifo->read) - fifo->write - 1;
}

void vk_fifo_pushint(vk_tfifo *fifo, int value) { push(fifo, static_cast<uint32_t>(value), "vk_fifo_pushint() error!"); }
void vk_fifo_pushfloat(vk_tfifo *fifo, float value) {
  uint32_t word;
  memcpy(&word, &value, 4);
  push(fifo, word, "vk_fifo_pushfloat() error!");
}
void vk_fifo_pushlong(vk_tfifo *fifo, vk_long value) {
  push(fifo, static_cast<uint32_t>(value), "vk_fifo_pushlong() error!");
}
void vk_fifo_pushvoid(vk_tfifo *fifo, void *value) { push(fifo, vk_ptrtoword(value), "vk_fifo_pushvoid() error!"); }

int vk_fifo_popint(vk_tfifo *fifo) { return static_cast<int>(pop(fifo, "vk_fifo_popint() error!")); }
float vk_fifo_popfloat(vk_tfifo *fifo) {
  uint32_t word = pop(fifo, "vk_fifo_popfloat() error!");
  float value;
  memcpy(&value, &word, 4);
  return value;
}
// Only the low 32 bits were stored, so the word goes through int32_t to restore the sign:
// 0xffffffff comes back as -1.
vk_long vk_fifo_poplong(vk_tfifo *fifo) { return vk_long(static_cast<int32_t>(pop(fifo, "vk_fifo_poplong() error!"))); }
void *vk_fifo_popvoid(vk_tfifo *fifo) { return vk_wordtoptr(pop(fifo, "vk_fifo_popvoid() error!")); }
