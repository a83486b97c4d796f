// Worker-thread pool: one slot per processor; slot 0 is the caller itself.
#pragma once

#include "core/vk_types.h"
#include "driver/vk_driver.h"

// Receives the index of the slot that runs it, 0 when that is the caller. There is no context
// argument: a job finds its input and leaves its result in the cells of that slot.
typedef void (*vk_tthreadjob)(int threadindex);

// The members overlap in the same 8 bytes and nothing records which one was written, so writer and
// reader must agree on the type.
union vk_tthreadcell {
  int i;
  float f;
  vk_long l;
  vk_ref<void> p;
  uint8_t bytes[8];
};
static_assert(sizeof(vk_tthreadcell) == 8, "a parameter cell is 8 bytes");

// The job field is a mailbox: vk_thread_create fills it and the worker empties it on pick-up, both
// under the lock.
struct vk_tthreadslot {
  int32_t flags;  // bit 0 quit requested, bit 1 the worker has exited
  vk_ref<vk_tdriverthread> thread;
  vk_fnref<vk_tthreadjob> job;
  vk_tthreadcell returnvalue;
  vk_tthreadcell parameters[32];
};
// 12 bytes for the flags and two 4-byte references, 8 for the return value and 256 for the
// parameters: 276 in total.
static_assert(sizeof(vk_tthreadslot) == 12 + 8 + 32 * 8, "slot layout");

// The bound for parameter indexes. It must stay equal to the length of the parameters array, which
// is written as a number.
enum { vk_thread_nbparameter = 32 };

void vk_thread_install();
void vk_thread_uninstall();
int vk_thread_getinstallcount();
int vk_thread_getnbcore();
void vk_thread_create(int threadindex, vk_tthreadjob job);
int vk_thread_autocreate(vk_tthreadjob job);
void vk_thread_release(int threadindex);
void vk_thread_releaseall();
int vk_thread_getstate(int threadindex);
int vk_thread_getwaiting();
void vk_thread_switch();
void vk_thread_lock();
void vk_thread_unlock();
vk_tdriverthread *vk_thread_gethandle(int threadindex);
void vk_thread_sethandle(int threadindex, vk_tdriverthread *handle);
int vk_thread_getindex(vk_tdriverthread *handle);
int vk_thread_getintreturn(int threadindex);
float vk_thread_getfloatreturn(int threadindex);
void *vk_thread_getvoidreturn(int threadindex);
void vk_thread_setintreturn(int threadindex, int value);
void vk_thread_setfloatreturn(int threadindex, float value);
void vk_thread_setvoidreturn(int threadindex, void *value);
int vk_thread_getintparameter(int threadindex, int index);
float vk_thread_getfloatparameter(int threadindex, int index);
vk_long vk_thread_getlongparameter(int threadindex, int index);
void *vk_thread_getvoidparameter(int threadindex, int index);
void vk_thread_setintparameter(int threadindex, int index, int value);
void vk_thread_setfloatparameter(int threadindex, int index, float value);
void vk_thread_setlongparameter(int threadindex, int index, vk_long value);
void vk_thread_setvoidparameter(int threadindex, int index, void *value);

// How long the pool's release waits for a worker that does not end (ms).
enum { vk_thread_quittimeout = 10000 };
