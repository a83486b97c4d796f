// An input script for the toolkit's loops in the engine's "gdi" window: one step (a pointer move,
// a button press or release) is given at every flush of the screen, so that each frame of a loop
// sees the next step whatever the machine's speed. A hook may look at the draw buffer at each
// flush before the step is given.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "screen/vk_screen.h"

namespace vk_inputscript {

struct step {
  int x, y;     // the pointer, in the window's client pixels
  int button;   // SDL button, 0 for none
  bool down;
};

struct state {
  std::vector<step> steps;
  size_t next = 0;
  int extra = 0;
  SDL_Window *window = nullptr;
  std::function<void(size_t)> onflush;  // called with the index of the step about to be given
};

inline state &current() {
  static state s;
  return s;
}

// The flush observer. Every step moves the pointer by one pixel more or less, so that a loop that
// waits for a move or a press always sees something.
inline void observer() {
  state &s = current();
  if (s.onflush) s.onflush(s.next);
  step t = {0, 0, 0, false};
  if (s.next < s.steps.size()) {
    t = s.steps[s.next++];
  } else {
    // A loop that outlives its script would wait for ever: it fails after 3000 more flushes or
    // 30 seconds, whichever comes first.
    static std::chrono::steady_clock::time_point since;
    if (s.extra++ == 0) since = std::chrono::steady_clock::now();
    if (s.extra > 3000 || std::chrono::steady_clock::now() - since > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the loop did not end with its input script";
      std::abort();
    }
    if (!s.steps.empty()) t = s.steps.back(), t.button = 0;
  }
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(s.window, &wx, &wy);
  const int x = t.x + int((s.next + s.extra) & 1);
  SDL_WarpMouseGlobal(wx + x, wy + t.y);
  if (t.button) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = t.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(s.window);
    e.button.x = x;
    e.button.y = t.y;
    e.button.button = static_cast<Uint8>(t.button);
    e.button.state = t.down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
}

// Starts giving steps at the flushes of the window's screen.
inline void attach(SDL_Window *window) {
  current() = state();
  current().window = window;
  vk_screen_setflushobserver(observer);
}

inline void detach() {
  vk_screen_setflushobserver(nullptr);
  current() = state();
}

// A new script starts with every button up (a loop may end on a press, before its release).
inline void run(std::vector<step> steps, std::function<void(size_t)> onflush = nullptr) {
  state &s = current();
  for (int b : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(s.window);
    e.button.button = static_cast<Uint8>(b);
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  s.steps = std::move(steps);
  s.next = 0;
  s.extra = 0;
  s.onflush = std::move(onflush);
}

// Steps: a move to (x, y), a press and a release of the left button there, a frame at rest. The
// window system may report a move a little later than the engine's next input read, after a
// pressed button pushed at once: the pointer rests at the place for a few steps before the press.
inline std::vector<step> click(int x, int y) {
  return {{x, y, 0, false},
          {x, y, 0, false},
          {x, y, 0, false},
          {x, y, SDL_BUTTON_LEFT, true},
          {x, y, SDL_BUTTON_LEFT, false},
          {x, y, 0, false}};
}

inline std::vector<step> join(std::initializer_list<std::vector<step>> parts) {
  std::vector<step> all;
  for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace vk_inputscript
