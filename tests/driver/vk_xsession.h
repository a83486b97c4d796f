// Test support for the engine window: a private X server of a known size, engine processes run
// on it with pipes to their standard input and output, and the X reads the tests check windows
// with (geometry, size hints, pixels, the cursor over a window).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testnomesa.h"

extern char **environ;

namespace vk_xtest {

inline int64_t nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A process with its standard input and output on pipes (standard error stays the test's).
class Process {
 public:
  Process() = default;
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;
  ~Process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  // Starts argv with the environment plus the given NAME=VALUE settings.
  bool start(const std::vector<std::string> &argv, const std::vector<std::string> &settings) {
    int tochild[2], fromchild[2];
    if (pipe2(tochild, O_CLOEXEC) != 0 || pipe2(fromchild, O_CLOEXEC) != 0) return false;
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
      std::string s = *e;
      bool replaced = false;
      for (const std::string &set : settings)
        if (s.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0) replaced = true;
      if (!replaced) env.push_back(s);
    }
    for (const std::string &set : settings) env.push_back(set);
    std::vector<char *> args, envs;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envs.push_back(const_cast<char *>(e.c_str()));
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tochild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromchild[1], 1);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    close(tochild[0]);
    close(fromchild[1]);
    in_ = tochild[1];
    out_ = fromchild[0];
    if (rc != 0) pid_ = 0;
    return rc == 0;
  }

  pid_t pid() const { return pid_; }

  // Everything the process printed so far.
  const std::string &output() const { return output_; }

  // Waits for a line that begins with prefix, among the lines not looked at yet; the line, or
  // an empty text after the timeout (stretched under an emulator) or the end of the output.
  std::string waitline(const std::string &prefix, int timeoutms) {
    return waitlineuntil(prefix, nowms() + stretched(timeoutms));
  }

  // Lines printed from now on that begin with prefix, read for ms milliseconds.
  int countlines(const std::string &prefix, int ms) {
    int n = 0;
    int64_t end = nowms() + ms;
    while (nowms() < end)
      if (!waitlineuntil(prefix, end).empty()) n++;
    return n;
  }

  void send(const std::string &word) {
    std::string text = word + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    }
  }

  // The exit code once the process has ended (its output read to the end), -1 after the timeout
  // (stretched under an emulator), 128 plus the signal when a signal ended it.
  int wait(int timeoutms) {
    int64_t end = nowms() + stretched(timeoutms);
    while (readsome(static_cast<int>(end - nowms()))) {
    }
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (nowms() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  // The time given to a step that waits for the process: under qemu's user-mode emulator, where
  // this program and the 32-bit programs it starts run several times slower, four times as long.
  static int stretched(int timeoutms) { return vk_test_underqemu() ? 4 * timeoutms : timeoutms; }

  std::string waitlineuntil(const std::string &prefix, int64_t end) {
    for (;;) {
      size_t eol;
      while ((eol = output_.find('\n', seen_)) != std::string::npos) {
        std::string line = output_.substr(seen_, eol - seen_);
        seen_ = eol + 1;
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      if (!readsome(static_cast<int>(end - nowms()))) return "";
    }
  }

  // Reads what is there within the time; false at the end of the output or after the timeout.
  bool readsome(int timeoutms) {
    if (out_ < 0 || timeoutms <= 0) return false;
    pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, timeoutms) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

// A private X server (Xvfb) with one screen of the given size at 24 bits, and a connection to it.
class XServer {
 public:
  XServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    char c;
    pollfd p = {fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    // Windows of the engine come and go while the tests look at them: requests on a window that
    // is gone are let pass (the default handler would end the test program).
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    x_ = XOpenDisplay(name_.c_str());
  }
  ~XServer() {
    if (x_) XCloseDisplay(x_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer &) = delete;
  XServer &operator=(const XServer &) = delete;

  bool ok() const { return x_ != nullptr; }
  Display *x() const { return x_; }
  // The DISPLAY setting of processes that should use this server.
  std::string setting() const { return "DISPLAY=" + name_; }
  Window root() const { return DefaultRootWindow(x_); }

  // The viewable top-level window of a process (by its _NET_WM_PID), 0 when there is none within
  // the time. When several are there (one going, one coming), the last in stacking order.
  Window findwindow(pid_t pid, int timeoutms = 5000) {
    int64_t end = nowms() + timeoutms;
    Atom wmpid = XInternAtom(x_, "_NET_WM_PID", False);
    for (;;) {
      XSync(x_, False);
      Window rootret, parent, *children = nullptr, found = 0;
      unsigned n = 0;
      if (XQueryTree(x_, root(), &rootret, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
          Atom type;
          int format;
          unsigned long items, after;
          unsigned char *data = nullptr;
          if (XGetWindowProperty(x_, children[i], wmpid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                 &data) == Success &&
              data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data)) == pid) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable) found = children[i];
          }
          if (data) XFree(data);
        }
        if (children) XFree(children);
      }
      if (found || nowms() >= end) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  struct Geometry {
    int x, y, width, height;
  };
  Geometry geometry(Window w) {
    XSync(x_, False);
    XWindowAttributes a;
    Geometry g = {0, 0, 0, 0};
    if (!XGetWindowAttributes(x_, w, &a)) return g;
    Window child;
    XTranslateCoordinates(x_, w, root(), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
  }

  // A window whose size hints fix its size is not resizable.
  bool resizable(Window w) {
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(x_, w, &hints, &supplied)) return true;
    return !((hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
             hints.min_height == hints.max_height);
  }

  // Whether the cursor is invisible with the pointer at (x, y) of the window.
  bool cursorhidden(Window w, int x, int y) {
    XWarpPointer(x_, None, w, 0, 0, 0, 0, x, y);
    XSync(x_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XFixesCursorImage *image = XFixesGetCursorImage(x_);
    if (image == nullptr) return false;
    bool hidden = true;
    for (int i = 0; i < image->width * image->height; i++)
      if (image->pixels[i] >> 24) hidden = false;
    XFree(image);
    return hidden;
  }

  // A window's pixels from (x, y) on as 0x00RRGGBB words, row by row.
  std::vector<uint32_t> pixels(Window w, int width, int height, int x = 0, int y = 0) {
    std::vector<uint32_t> out;
    XSync(x_, False);
    XImage *image = XGetImage(x_, w, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) out[y * width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
    XDestroyImage(image);
    return out;
  }

  // A plain window of one colour, mapped on top.
  Window cover(int x, int y, int width, int height, unsigned long colour) {
    Window w = XCreateSimpleWindow(x_, root(), x, y, width, height, 0, 0, colour);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(x_, w, CWOverrideRedirect, &a);
    XMapRaised(x_, w);
    XSync(x_, False);
    return w;
  }

  // The message a window manager sends when the user closes a window.
  void sendclose(Window w) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XSync(x_, False);
  }

  // Moves the input focus with xdotool, as a user switching windows would; true when it did. With
  // wait, xdotool returns once the focus is seen on the window; without, once the server took the
  // request (for a window whose program hands the focus on at once, where the wait could miss it).
  bool focus(Window w, bool wait = true) {
    std::string command = "DISPLAY=" + name_ + " timeout 5 xdotool windowfocus " + (wait ? "--sync " : "") + std::to_string(w) +
                          " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
  }

 private:
  pid_t pid_ = 0;
  std::string name_;
  Display *x_ = nullptr;
};

// Runs xdotool with arguments on the server's display; true when it succeeded.
inline bool xdotool(const XServer &server, const std::string &arguments) {
  std::string c = server.setting() + " timeout 10 xdotool " + arguments + " >/dev/null 2>&1";
  return system(c.c_str()) == 0;
}

#ifdef VK_TEST_RUN
// A command line behind the build's launcher (an emulator), where it has one.
inline std::vector<std::string> launched(std::vector<std::string> argv) {
  if (*VK_TEST_RUN) argv.insert(argv.begin(), VK_TEST_RUN);
  return argv;
}
#endif

}  // namespace vk_xtest
