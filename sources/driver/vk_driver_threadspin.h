// The polling both platforms' thread functions do before they sleep on a condition: a sleeping
// thread's wake-up costs far more than a pool's job takes to post or to end (on a virtual machine
// up to half a millisecond), and the jobs of a frame come a few at a time.
#pragma once

#include <chrono>
#include <thread>

namespace vk_driverspin {

// A thread's state word is also read without the global lock by a thread that polls it before
// it sleeps: every access is atomic (the lock still orders the writes and the sleeps).
inline int load(const int *state) { return __atomic_load_n(state, __ATOMIC_ACQUIRE); }
inline void store(int *state, int value) { __atomic_store_n(state, value, __ATOMIC_RELEASE); }

// How long a thread polls a state that is about to change before it sleeps.
constexpr auto kspin = std::chrono::milliseconds(5);

// Polls test (without the lock) until it holds or the time has passed. Returns whether it held.
template <class Test>
bool until(Test test, std::chrono::steady_clock::duration time = kspin) {
  const auto end = std::chrono::steady_clock::now() + time;
  for (int i = 1;; i++) {
    if (test()) return true;
    if (!(i & 15) && std::chrono::steady_clock::now() >= end) return false;
    // Gives the processor to any other thread that is ready to run on it.
    std::this_thread::yield();
  }
}

// The poll of a wait for a thread to park, bounded by the wait's own timeout (< 0: none).
inline std::chrono::steady_clock::duration waitspin(int timeoutms) {
  return timeoutms < 0 || std::chrono::milliseconds(timeoutms) > kspin ? std::chrono::steady_clock::duration(kspin)
                                                                        : std::chrono::milliseconds(timeoutms);
}

}  // namespace vk_driverspin
