// Test support for double-buffered streams heard through SDL's disk audio device, which plays at
// its own pace whether or not the writer has refilled the next half in time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// What a double-buffered stream played against what was written to it: the first value that
// differs ("" when none does), and whether that difference is the writer falling behind the
// device. The device does not wait: a half not refilled in time plays again as it was, so the
// output leaves the written values at a half's start with the half written two before it (or
// with silence, where nothing was written there yet). The values are interleaved samples; half
// is the number of them in a half of the buffer.
struct vk_streamheard {
  std::string difference;
  bool behind = false;
};
inline vk_streamheard vk_test_streamcompare(const int16_t *got, size_t n, const std::vector<int16_t> &want, size_t half) {
  vk_streamheard h;
  size_t i = 0;
  while (i < want.size() && i < n && got[i] == want[i]) i++;
  if (i == want.size()) return h;
  if (i == n) {
    h.difference = std::to_string(n) + " values heard, " + std::to_string(want.size()) + " written";
    return h;
  }
  h.difference = "value " + std::to_string(i) + ": heard " + std::to_string(got[i]) + ", written " + std::to_string(want[i]);
  if (half == 0 || i % half != 0 || i < half || i + half > n) return h;
  bool stale = i >= 2 * half, silent = true;
  for (size_t k = 0; k < half; k++) {
    if (got[i + k] != 0) silent = false;
    if (stale && got[i + k] != want[i - 2 * half + k]) stale = false;
  }
  h.behind = stale || silent;
  if (h.behind) h.difference += stale ? " (the half written two before played again)" : " (a half never written played)";
  return h;
}

// Runs a streaming scenario on a disk audio device that takes the given time per callback of 512
// frames (0: its own pace, about 12 ms), and again on a device four times slower while the writer
// fell behind it (an emulator, a saturated machine), three runs at most; any other difference
// fails at once, as does a third run behind. The scenario opens the device and returns what it
// heard against what it wrote.
template <class Scenario>
void vk_test_streamatpaces(int ms, Scenario scenario) {
  for (int run = 1;; run++) {
#ifndef _WIN32
    if (ms > 0)
      setenv("SDL_DISKAUDIODELAY", std::to_string(ms).c_str(), 1);
    else
      unsetenv("SDL_DISKAUDIODELAY");
#endif
    vk_streamheard h = scenario();
#ifndef _WIN32
    unsetenv("SDL_DISKAUDIODELAY");
#endif
    if (h.behind && run < 3) {
      ms = ms > 0 ? ms * 4 : 40;
      std::printf("the stream's writer fell behind the device (%s): again at %d ms a callback\n", h.difference.c_str(), ms);
      std::fflush(stdout);
      continue;
    }
    EXPECT_EQ(h.difference, "") << "run " << run;
    return;
  }
}
