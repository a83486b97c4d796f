// Worker-thread pool.
#include "core/vk_thread.h"

#include <cstdio>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_sys.h"

namespace {

// Lives in the engine's heap (blocks aligned to 4 bytes): the slots are a 32-bit reference.
struct pool {
  // Holds the number of installs beyond the first: the cleared block starts at 0. Two installs
  // give 1, the first uninstall brings it to 0 and keeps the pool, the second brings it to -1 and
  // takes the pool down.
  int32_t installcount;
  int32_t nbcore;
  int32_t nbslot;
  vk_ref<vk_tthreadslot> slots;
};
static_assert(sizeof(pool) == 16, "pool layout");

// Null means that no pool is installed. The public functions test it and then do nothing or answer
// a neutral value.
pool *g_pool;

// Both bits live in the slot's flags and change under the lock: uninstall sets kquit for the
// worker, and the worker answers with kexited.
enum { kquit = 1, kexited = 2 };

// The checked way to a slot. A null result covers both a missing pool and an index out of range,
// which lets the accessors below treat the two alike.
vk_tthreadslot *slot(int i) {
  if (g_pool == nullptr || i < 0 || i >= g_pool->nbslot) return nullptr;
  return &g_pool->slots.get()[i];
}

// Leaves out slot 0, which has no thread of its own to wait for, resume or look up.
vk_tthreadslot *workerslot(int i) { return i >= 1 ? slot(i) : nullptr; }

vk_tthreadcell *parameter(int t, int i) {
  vk_tthreadslot *s = slot(t);
  if (s == nullptr || i < 0 || i >= vk_thread_nbparameter) return nullptr;
  return &s->parameters[i];
}

// The driver thread of a slot, read under the global lock that the pool's start and stop write it under.
vk_tdriverthread *threadof(vk_tthreadslot *s) {
  vk_driver_threadlock();
  vk_tdriverthread *t = s->thread;
  vk_driver_threadunlock();
  return t;
}

// The body of worker i: park until a job is posted, run it, park again; leave on quit.
void worker(void *argument) {
  int i = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  vk_tthreadslot *s = &g_pool->slots.get()[i];
  // The thread can start running before install has stored its handle in the slot. Pausing needs
  // that handle, so the worker yields until it appears.
  vk_tdriverthread *self;
  while ((self = threadof(s)) == nullptr) vk_driver_threadswitch();
  for (;;) {
    vk_driver_threadpause(self);
    vk_driver_threadlock();
    int flags = s->flags;
    vk_tthreadjob job = s->job;
    // Taking the job out while still locked makes one post run once: a later wake-up without a new
    // post finds null and goes back to parking.
    s->job = nullptr;
    // Leaves the loop with the lock still held. The code after the loop relies on this when it
    // sets the exited bit, and it does the unlocking.
    if (flags & kquit) break;
    vk_driver_threadunlock();
    // Runs outside the lock, so jobs of several workers can overlap and other threads can post
    // meanwhile.
    if (job) job(i);
  }
  s->flags |= kexited;
  vk_driver_threadnotify();
  vk_driver_threadunlock();
}

// Waits (on the state condition, not by spinning) until the worker of a slot is parked.
bool waitidle(vk_tthreadslot *s, int timeoutms) { return vk_driver_threadwaitidle(threadof(s), timeoutms) != 0; }

}  // namespace

void vk_thread_install() {
  if (g_pool) {
    g_pool->installcount++;
    return;
  }
  g_pool = static_cast<pool *>(vk_mem_clearalloc(sizeof(pool), VK_HERE));
  g_pool->nbcore = vk_driver_threadgetnbcore();
  // With 8 cores there are 8 slots and 7 workers; with a count of 1 or less there is slot 0 alone
  // and jobs run in the caller.
  g_pool->nbslot = g_pool->nbcore > 1 ? g_pool->nbcore : 1;
  g_pool->slots = static_cast<vk_tthreadslot *>(
      vk_mem_clearalloc(g_pool->nbslot * static_cast<int>(sizeof(vk_tthreadslot)), VK_HERE));
  for (int i = 1; i < g_pool->nbslot; i++) {
    // The pool and its slots must be in place before this call, because a new worker reads them at
    // once.
    vk_tdriverthread *t = vk_driver_threadcreate(worker, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    vk_driver_threadlock();
    g_pool->slots.get()[i].thread = t;
    vk_driver_threadunlock();
  }
}

void vk_thread_uninstall() {
  if (g_pool == nullptr) {
    vk_sys_interrupt("vk_thread::uninstall() error: vk_thread::install() missing.", VK_HERE);
    return;
  }
  if (--g_pool->installcount >= 0) return;
  bool stuck = false;
  for (int i = 1; i < g_pool->nbslot; i++) {
    vk_tthreadslot *s = &g_pool->slots.get()[i];
    if (!waitidle(s, vk_thread_quittimeout)) {
      // A job that never ends: its worker is left to itself and its slot is not freed.
      char text[128];
      snprintf(text, sizeof text, "vk_thread::uninstall() error: worker %d does not end.", i);
      vk_sys_interrupt(text, VK_HERE);
      stuck = true;
      continue;
    }
    vk_driver_threadlock();
    // The flag is set before the resume: a worker woken earlier would find no quit bit and park
    // again, and the wait below would not end.
    s->flags |= kquit;
    s->job = nullptr;
    vk_driver_threadunlock();
    vk_driver_threadresume(s->thread);
    // The worker sets the exited bit under the lock and announces it.
    vk_driver_threadwaituntil([](void *c) { return (static_cast<vk_tthreadslot *>(c)->flags & kexited) ? 1 : 0; }, s,
                              -1);
    vk_driver_threadrelease(s->thread);
    s->thread = nullptr;
  }
  // A stuck worker still holds a pointer to its slot, so the slots and the pool stay allocated.
  // Clearing g_pool lets a later install build a new pool.
  if (stuck) {
    g_pool = nullptr;
    return;
  }
  vk_mem_dealloc(g_pool->slots.get(), VK_HERE);
  vk_mem_dealloc(g_pool, VK_HERE);
  g_pool = nullptr;
}

int vk_thread_getinstallcount() { return g_pool ? g_pool->installcount : -1; }
int vk_thread_getnbcore() { return g_pool ? g_pool->nbcore : 0; }

// For slot 0 the job has finished when this returns. For a worker the call first waits until it is
// parked, then stores the job and only then wakes it, so that the worker finds the job.
void vk_thread_create(int threadindex, vk_tthreadjob job) {
  vk_tthreadslot *s = slot(threadindex);
  if (s == nullptr) return;
  if (threadindex == 0) {
    if (job) job(0);
    return;
  }
  waitidle(s, -1);
  vk_driver_threadlock();
  s->job = job;
  vk_driver_threadunlock();
  vk_driver_threadresume(s->thread);
}

// A result of 0 means that no worker was free and the job has already run in the caller; -1 means
// there is no pool and the job did not run.
int vk_thread_autocreate(vk_tthreadjob job) {
  if (g_pool == nullptr || g_pool->nbslot == 0) return -1;
  int i = vk_thread_getwaiting();
  vk_thread_create(i, job);
  return i;
}

void vk_thread_release(int threadindex) {
  vk_tthreadslot *s = workerslot(threadindex);
  if (s == nullptr) return;
  waitidle(s, -1);
  vk_driver_threadlock();
  s->job = nullptr;
  vk_driver_threadunlock();
}

void vk_thread_releaseall() {
  if (g_pool == nullptr) return;
  for (int i = 1; i < g_pool->nbslot; i++) vk_thread_release(i);
}

// 0 stands for a missing worker as well as for the state that the search below takes as free.
int vk_thread_getstate(int threadindex) {
  vk_tthreadslot *s = workerslot(threadindex);
  vk_tdriverthread *t = s ? threadof(s) : nullptr;
  return t ? vk_driver_threadgetstate(t) : 0;
}

int vk_thread_getwaiting() {
  if (g_pool == nullptr) return 0;
  for (int i = g_pool->nbslot - 1; i >= 1; i--)
    if (vk_thread_getstate(i) == 0) return i;
  return 0;
}

void vk_thread_switch() {
  if (g_pool) vk_driver_threadswitch();
}
void vk_thread_lock() {
  if (g_pool) vk_driver_threadlock();
}
void vk_thread_unlock() {
  if (g_pool) vk_driver_threadunlock();
}

vk_tdriverthread *vk_thread_gethandle(int threadindex) {
  vk_tthreadslot *s = workerslot(threadindex);
  return s ? s->thread : nullptr;
}

void vk_thread_sethandle(int threadindex, vk_tdriverthread *handle) {
  vk_tthreadslot *s = workerslot(threadindex);
  if (s == nullptr) return;
  vk_driver_threadlock();
  s->thread = handle;
  vk_driver_threadunlock();
}

// Null is refused first, since it would match a slot whose handle is not set.
int vk_thread_getindex(vk_tdriverthread *handle) {
  if (handle == nullptr || g_pool == nullptr) return -1;
  for (int i = 1; i < g_pool->nbslot; i++)
    if (g_pool->slots.get()[i].thread == handle) return i;
  return -1;
}

// The value stays in the slot until it is overwritten; posting a job does not clear it. It has to
// be read in the type it was stored in, because the members share their bytes.
int vk_thread_getintreturn(int t) { return slot(t) ? slot(t)->returnvalue.i : 0; }
float vk_thread_getfloatreturn(int t) { return slot(t) ? slot(t)->returnvalue.f : 0.0f; }
void *vk_thread_getvoidreturn(int t) { return slot(t) ? slot(t)->returnvalue.p : nullptr; }
void vk_thread_setintreturn(int t, int value) {
  if (slot(t)) slot(t)->returnvalue.i = value;
}
void vk_thread_setfloatreturn(int t, float value) {
  if (slot(t)) slot(t)->returnvalue.f = value;
}
void vk_thread_setvoidreturn(int t, void *value) {
  if (slot(t)) slot(t)->returnvalue.p = value;
}

// Both indexes are checked by parameter(), and a bad one reads as zero. Cells keep their values
// from job to job, so set them before posting the job that reads them.
int vk_thread_getintparameter(int t, int i) { return parameter(t, i) ? parameter(t, i)->i : 0; }
float vk_thread_getfloatparameter(int t, int i) { return parameter(t, i) ? parameter(t, i)->f : 0.0f; }
vk_long vk_thread_getlongparameter(int t, int i) { return parameter(t, i) ? parameter(t, i)->l : vk_long(0); }
void *vk_thread_getvoidparameter(int t, int i) { return parameter(t, i) ? parameter(t, i)->p : nullptr; }
void vk_thread_setintparameter(int t, int i, int value) {
  if (parameter(t, i)) parameter(t, i)->i = value;
}
void vk_thread_setfloatparameter(int t, int i, float value) {
  if (parameter(t, i)) parameter(t, i)->f = value;
}
void vk_thread_setlongparameter(int t, int i, vk_long value) {
  if (parameter(t, i)) parameter(t, i)->l = value;
}
void vk_thread_setvoidparameter(int t, int i, void *value) {
  if (parameter(t, i)) parameter(t, i)->p = value;
}
