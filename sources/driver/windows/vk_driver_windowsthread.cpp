// Threads of the Windows machine and the global lock: a critical section with a condition
// variable on which thread-state changes are announced.
#include <windows.h>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_threadspin.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

// The lock is made once per process and kept to its end: worker threads of a finished driver
// run may still wait on it while the process ends, so the platform stop leaves it in place.
struct globallock {
  CRITICAL_SECTION section;
  CONDITION_VARIABLE changed;
  globallock() {
    InitializeCriticalSection(&section);
    InitializeConditionVariable(&changed);
  }
};

globallock &lockstate() {
  static globallock *state = new globallock;
  return *state;
}

// What a new thread starts with (native memory: no script sees it).
struct threadstart {
  vk_tdriverthreadfunction function;
  void *argument;
};

DWORD WINAPI threadentry(void *parameter) {
  threadstart start = *static_cast<threadstart *>(parameter);
  delete static_cast<threadstart *>(parameter);
  start.function(start.argument);
  return 0;
}

// Waits on the condition until test(context) holds; false when timeoutms (>= 0) ran out first.
bool waitfor(bool (*test)(void *), void *context, int timeoutms) {
  globallock &l = lockstate();
  ULONGLONG deadline = timeoutms >= 0 ? GetTickCount64() + static_cast<ULONGLONG>(timeoutms) : 0;
  while (!test(context)) {
    DWORD wait = INFINITE;
    if (timeoutms >= 0) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      wait = static_cast<DWORD>(deadline - now);
    }
    SleepConditionVariableCS(&l.changed, &l.section, wait);
  }
  return true;
}

}  // namespace

struct vk_tdriverthread {
  int state;  // 2 running, 0 paused, 1 resume requested; written under the global lock
};

namespace {

int stateof(const vk_tdriverthread *t) { return vk_driverspin::load(&t->state); }
void setstate(vk_tdriverthread *t, int state) { vk_driverspin::store(&t->state, state); }
bool parked(void *c) { return stateof(static_cast<vk_tdriverthread *>(c)) == 0; }
bool resumed(void *c) { return stateof(static_cast<vk_tdriverthread *>(c)) != 0; }

}  // namespace

void vk_driver_windowslockinstall() { lockstate(); }
void vk_driver_windowslockuninstall() {}

void vk_driver_threadlock() { EnterCriticalSection(&lockstate().section); }
void vk_driver_threadunlock() { LeaveCriticalSection(&lockstate().section); }
void vk_driver_threadnotify() { WakeAllConditionVariable(&lockstate().changed); }
void vk_driver_threadswitch() { SwitchToThread(); }

int vk_driver_threadgetnbcore() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

vk_tdriverthread *vk_driver_threadcreate(vk_tdriverthreadfunction function, void *argument) {
  vk_tdriverthread *t = static_cast<vk_tdriverthread *>(vk_mem_alloc(sizeof(vk_tdriverthread), VK_HERE));
  vk_driver_threadlock();
  setstate(t, 2);
  vk_driver_threadunlock();
  if (function) {
    HANDLE thread = CreateThread(nullptr, 0, threadentry, new threadstart{function, argument}, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  return t;
}

void vk_driver_threadrelease(vk_tdriverthread *t) { vk_mem_dealloc(t, VK_HERE); }

int vk_driver_threadgetstate(vk_tdriverthread *t) {
  if (t == nullptr) return 0;
  vk_driver_threadlock();
  // Resumed counts as running: a resume does not wait for the thread to wake.
  int running = stateof(t) != 0 ? 1 : 0;
  vk_driver_threadunlock();
  return running;
}

// Parks the calling thread: polls for a resume a short while, then sleeps until one comes.
void vk_driver_threadpause(vk_tdriverthread *t) {
  if (t == nullptr) return;
  vk_driver_threadlock();
  setstate(t, 0);
  vk_driver_threadnotify();
  vk_driver_threadunlock();
  vk_driverspin::until([t] { return resumed(t); });
  vk_driver_threadlock();
  waitfor(resumed, t, -1);
  setstate(t, 2);
  vk_driver_threadnotify();
  vk_driver_threadunlock();
}

// Wakes a parked thread (waiting until it is parked first); returns without waiting for it to run:
// its state reads "resume requested" until it does, which no wait for it to be parked accepts.
void vk_driver_threadresume(vk_tdriverthread *t) {
  if (t == nullptr) return;
  vk_driver_threadlock();
  waitfor(parked, t, -1);
  setstate(t, 1);
  vk_driver_threadnotify();
  vk_driver_threadunlock();
}

int vk_driver_threadwaituntil(int (*ready)(void *context), void *context, int timeoutms) {
  struct readytest {
    int (*ready)(void *);
    void *context;
  } test = {ready, context};
  vk_driver_threadlock();
  bool done = waitfor(
      [](void *c) {
        auto *r = static_cast<readytest *>(c);
        return r->ready(r->context) != 0;
      },
      &test, timeoutms);
  vk_driver_threadunlock();
  return done ? 1 : 0;
}

int vk_driver_threadwaitidle(vk_tdriverthread *t, int timeoutms) {
  if (t == nullptr) return 1;
  // A job of the pool mostly ends soon after it is waited for.
  if (vk_driverspin::until([t] { return parked(t); }, vk_driverspin::waitspin(timeoutms))) return 1;
  return vk_driver_threadwaituntil([](void *c) { return parked(c) ? 1 : 0; }, t, timeoutms);
}
