// Ring buffers: a fixed number of 32-bit cells used first in, first out. A cell holds an int, a
// float, a long or an address; the ring does not remember which.
#pragma once

#include "core/vk_types.h"

struct vk_tfifo {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;                 // 0 = one holder
  int nbcell;              // cells of the ring; one always stays free
  int read;                // cell taken by the next pop
  int write;               // cell filled by the next push
  vk_ref<uint32_t> cells;  // nbcell words, not initialised
};
static_assert(sizeof(vk_tfifo) == 28, "ring record is seven words");

// A ring of nbcell cells (it holds nbcell - 1 values); null below 2 cells, where no value fits.
vk_tfifo *vk_fifo_new(int nbcell, const char *file, int line);
void vk_fifo_free(vk_tfifo *fifo);
void vk_fifo_addref(vk_tfifo *fifo);
int vk_fifo_getref(vk_tfifo *fifo);
void *vk_fifo_getparentclass(vk_tfifo *fifo);
void vk_fifo_setparentclass(vk_tfifo *fifo, void *parentclass, vk_tdeleteparentclass deleteparentclass);
int vk_fifo_getnbcell(vk_tfifo *fifo);
int vk_fifo_getnbfreecell(vk_tfifo *fifo);
int vk_fifo_getnbusedcell(vk_tfifo *fifo);

// A push into a full ring is refused (reported at a non-zero debug level); a pop from an empty
// ring gives 0 (reported likewise) and moves nothing.
void vk_fifo_pushint(vk_tfifo *fifo, int value);
void vk_fifo_pushfloat(vk_tfifo *fifo, float value);
void vk_fifo_pushlong(vk_tfifo *fifo, vk_long value);
void vk_fifo_pushvoid(vk_tfifo *fifo, void *value);
int vk_fifo_popint(vk_tfifo *fifo);
float vk_fifo_popfloat(vk_tfifo *fifo);
vk_long vk_fifo_poplong(vk_tfifo *fifo);
void *vk_fifo_popvoid(vk_tfifo *fifo);

// Script binding.
int vk_fifo_importcb();
int vk_fifo_ginstall();
