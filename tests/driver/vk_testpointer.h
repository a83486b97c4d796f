// The pointer of the window tests under Windows. A loop of the engine that waits for the pointer to
// move (the toolkit's event passes draw and flush only then) must see it move: a thread moves the
// system cursor a pixel to and fro about a place of the engine's window, every 20 ms, whatever the
// engine does (a single move can be lost to the window system's own pointer updates, and a loop
// that saw none would wait for ever). Presses are given as the window system gives them.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>

#include "driver/vk_mouse.h"
#include "driver/windows/vk_driver_windows.h"

namespace vk_testpointer {

class mover {
 public:
  mover() : thread_([this] { run(); }) {}
  // A press left standing (the program ended on it) is released: the next program would start
  // with the button held where its own close box may lie.
  ~mover() {
    stop_ = true;
    thread_.join();
    if (held_) send(false);
  }
  mover(const mover &) = delete;
  mover &operator=(const mover &) = delete;

  // From now on the cursor moves about (x, y) of the engine's window (brought to the front).
  void at(int x, int y) {
    HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
    if (window == nullptr) return;
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    POINT p = {x, y};
    ClientToScreen(window, &p);
    x_ = p.x;
    y_ = p.y;
    SetCursorPos(p.x, p.y);
    placed_ = true;
  }
  // A press (down) or a release of the left button at (x, y), where the engine's pointer is put at
  // once.
  void button(int x, int y, bool down) {
    at(x, y);
    vk_mouse_setposx(0, x);
    vk_mouse_setposy(0, y);
    send(down);
  }

 private:
  void send(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
    held_ = down;
  }
  void run() {
    for (int i = 0; !stop_; i++) {
      if (placed_) SetCursorPos(x_ + (i & 1), y_);
      Sleep(20);
    }
  }
  std::atomic<bool> stop_{false}, placed_{false};
  bool held_ = false;
  std::atomic<int> x_{0}, y_{0};
  std::thread thread_;
};

}  // namespace vk_testpointer
#endif
