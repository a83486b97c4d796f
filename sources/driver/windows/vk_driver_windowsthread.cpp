// Threads of the Windows machine and the global lock: a critical section with a condition
// variable on which thread-state changes are announced.
#include <windows.h>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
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
  int state;  // 2 running, 0 paused, 1 resume requested; under the global lock
};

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
  t->state = 2;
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
  int running = t->state == 2 ? 1 : 0;
  vk_driver_threadunlock();
  return running;
}

void vk_driver_threadpause(vk_tdriverthread *t) {
  if (t == nullptr) return;
  vk_driver_threadlock();
  t->state = 0;
  vk_driver_threadnotify();
  waitfor([](void *c) { return static_cast<vk_tdriverthread *>(c)->state != 0; }, t, -1);
  t->state = 2;
  vk_driver_threadnotify();
  vk_driver_threadunlock();
}

void vk_driver_threadresume(vk_tdriverthread *t) {
  if (t == nullptr) return;
  vk_driver_threadlock();
  waitfor([](void *c) { return static_cast<vk_tdriverthread *>(c)->state == 0; }, t, -1);
  t->state = 1;
  vk_driver_threadnotify();
  waitfor([](void *c) { return static_cast<vk_tdriverthread *>(c)->state != 1; }, t, -1);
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
  return vk_driver_threadwaituntil([](void *c) { return static_cast<vk_tdriverthread *>(c)->state == 0 ? 1 : 0; }, t,
                                   timeoutms);
}
