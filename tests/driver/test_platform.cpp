// Platform layer of this machine: modes and set-mode, services, processes, libraries, threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#ifndef _WIN32
#include "driver/linux/vk_driver_linux.h"
#endif
#include "screen/vk_screen.h"

namespace {

class PlatformTest : public VkEngineTest {};

int findmode(const char *name, int w, int h, int bits) {
  for (int i = 0; i < vk_screen_getnbmode(); i++)
    if (vk_str_cmpcase(vk_screen_getmodedrivername(i), name) == 0 && vk_screen_getmodesizex(i) == w &&
        vk_screen_getmodesizey(i) == h && vk_screen_getmodebitpixel(i) == bits)
      return i;
  return -1;
}

TEST_F(PlatformTest, ModeTableListsConsoleAlwaysAndWindowKindsWithADisplay) {
  int w = 0, h = 0;
  vk_driver_getdesktopsize(&w, &h);
  int n = vk_screen_getnbmode();
  ASSERT_GE(n, 12);
  // The console modes come last: the twelve fixed sizes at 16 bits.
  EXPECT_STREQ(vk_screen_getmodedrivername(n - 12), "console");
  EXPECT_EQ(vk_screen_getmodesizex(n - 12), 320);
  EXPECT_EQ(vk_screen_getmodesizey(n - 1), 1536);
  for (int i = 0; i < n; i++) EXPECT_NE(vk_screen_getmodedriverid(i), vk_driver_screentyped3d9);
  if (w > 0) {
    EXPECT_STREQ(vk_screen_getmodedrivername(0), "opengl1");
    EXPECT_EQ(vk_screen_getmodesizex(0), w);
    EXPECT_EQ(vk_screen_getmodesizex(1), w - 32);
    EXPECT_EQ(vk_screen_getmodesizey(1), h - 64);
    EXPECT_GE(findmode("gdi", 640, 480, 15), 0);
    EXPECT_GE(findmode("opengl4", 800, 600, 32), 0);
  } else {
    EXPECT_EQ(n, 12);
  }
}

TEST_F(PlatformTest, ConsoleKindHasADrawBufferAndNoWindow) {
  vk_screen_setmode(640, 480, 16, -1, "console");
  EXPECT_EQ(vk_screen_getdriverid(), vk_driver_screentypeconsole);
  EXPECT_EQ(vk_driver_isconsolemode(), 1);
  EXPECT_EQ(vk_screen_getsizex(), 640);
  EXPECT_EQ(vk_screen_getsizey(), 480);
  ASSERT_NE(vk_screen_getbuffer(), nullptr);
  EXPECT_EQ(vk_screen_getbuffer1(), vk_screen_getbuffer());
  static_cast<uint16_t *>(vk_screen_getbuffer())[640 * 480 - 1] = 0xffff;
  // A request smaller than every console mode takes the nearest overall.
  vk_screen_setmode(100, 100, 16, -1, "console");
  EXPECT_EQ(vk_screen_getsizex(), 320);
  EXPECT_EQ(vk_screen_getsizey(), 200);
  EXPECT_EQ(vk_screen_getolddriverid(), vk_driver_screentypeconsole);
}

TEST_F(PlatformTest, DepthTieBreaks) {
  struct Case {
    int bits[3];
    int count;
    int request[3];
    const char *name;
    int expectedbits;
  } cases[] = {
      {{15, 32, 0}, 2, {640, 480, 16}, "gdi", 15},
      {{32, 15, 0}, 2, {640, 480, 16}, "gdi", 15},
      {{32, 16, 15}, 3, {1024, 768, 8}, "d3d9", 16},
      {{24, 32, 0}, 2, {640, 480, 16}, "gdi", 32},
      {{32, 24, 0}, 2, {640, 480, 16}, "gdi", 32},
  };
  for (const Case &c : cases) {
    vk_screen_freemode();
    for (int i = 0; i < c.count; i++) {
      int size = c.request[0] == 1024 ? 800 : 640;
      vk_screen_insertmode(size, size == 800 ? 600 : 480, c.bits[i], 4, nullptr, nullptr, c.name);
    }
    int chosen = -2;
    // Set-mode records the chosen index before the platform registers its own modes again.
    vk_screen_setmode(c.request[0], c.request[1], c.request[2], -1, c.name);
    chosen = vk_screen_getcurrentmode();
    EXPECT_EQ(vk_screen_getbitpixel(), c.expectedbits) << c.name << " " << chosen;
  }
}

TEST_F(PlatformTest, InsertIgnoresExactDuplicatesWhateverTheCase) {
  vk_screen_freemode();
  EXPECT_EQ(vk_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console"), 1);
  EXPECT_EQ(vk_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "CONSOLE"), 0);
  static int buffer;  // a mode holds its buffers' 32-bit addresses
  EXPECT_EQ(vk_screen_insertmode(640, 480, 16, 0, &buffer, nullptr, "console"), 1);
  EXPECT_EQ(vk_screen_getnbmode(), 2);
  EXPECT_EQ(vk_screen_getmodesize(0), 640 * 480 * 2);
  EXPECT_EQ(vk_screen_getmodesize(-1), 0);
  EXPECT_EQ(vk_screen_getmodedrivername(2), nullptr);
}

TEST_F(PlatformTest, MessageBoxWithoutWindowPrintsAndReturns) {
  std::string out = vk_test_capture([] { vk_driver_messagebox("DirectX d3d9.dll error!"); });
  EXPECT_EQ(out, "DirectX d3d9.dll error!\n");
}

TEST_F(PlatformTest, FileNamesTakeThisPlatformsSeparator) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"a\\\\b\\c", "a/b/c"}, {"\\\\srv\\x", "/srv/x"}, {"a/\\b", "a/b"}, {"//two", "//two"}, {"plain", "plain"},
  };
  for (auto &c : cases) {
    vk_tstring name;
    vk_str_copy(name, c.in);
    vk_driver_convertnametofilesystem(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
#ifndef _WIN32
  // The file calls' own conversion takes the name's first 511 characters in one pass, into another
  // buffer or in place; it gives what a copy and the conversion give. The conversion in place of a
  // longer buffer reads 512 characters and keeps the first 511 it makes. Both against a model.
  const auto model = [](const std::string &in, size_t limit) {
    std::string out;
    for (size_t i = 0; i < in.size() && i < limit; i++) {
      if (in[i] != '\\')
        out += in[i];
      else if (out.empty() || out.back() != '/')
        out += '/';
    }
    return out.substr(0, vk_stringmax);
  };
  const std::string longs[] = {std::string(600, 'n'),
                               std::string(509, 'n') + "\\\\x",
                               std::string(510, 'n') + "\\\\x",
                               std::string(300, '\\') + std::string(300, 'm'),
                               "\\" + std::string(520, 'q'),
                               "\\\\" + std::string(510, 'q')};
  std::vector<std::string> names(std::begin(longs), std::end(longs));
  for (auto &c : cases) names.push_back(c.in);
  names.push_back("");
  for (const std::string &in : names) {
    vk_tstring expected, converted, inplace;
    vk_str_copy(expected, in.c_str());
    vk_driver_convertnametofilesystem(expected);
    EXPECT_EQ(expected, model(in.substr(0, vk_stringmax), vk_stringsize)) << in;
    vk_driver_linuxtoplatform(converted, in.c_str());
    EXPECT_STREQ(converted, expected) << in;
    EXPECT_EQ(converted, model(in, vk_stringmax)) << in;
    vk_str_copy(inplace, in.c_str());
    vk_driver_linuxtoplatform(inplace, inplace);
    EXPECT_STREQ(inplace, expected) << in;
    std::vector<char> wide(in.begin(), in.end());
    wide.resize(in.size() + 1);
    vk_driver_convertnametofilesystem(wide.data());
    EXPECT_EQ(std::string(wide.data()), model(in, vk_stringsize)) << in;
  }
  vk_tstring none = "x";
  vk_driver_linuxtoplatform(none, nullptr);
  EXPECT_STREQ(none, "");
#endif
}

TEST_F(PlatformTest, ClockDateAndMachine) {
  EXPECT_STREQ(vk_driver_getmachinename(), "linuxx86");
  EXPECT_EQ(vk_driver_gettimer(), 14);
  int date = 0, time = 0;
  vk_driver_getdate(&date, &time);
  EXPECT_GE(date >> 16, 2024);
  EXPECT_GE((date >> 8) & 0xff, 1);
  EXPECT_LE((date >> 8) & 0xff, 12);
  EXPECT_EQ(time & 0xff, 0);
  EXPECT_LE((time >> 24) & 0xff, 23);
  EXPECT_EQ(vk_driver_sqrt(-4.0f), 0.0f);
  EXPECT_EQ(vk_driver_sqrt(16.0f), 4.0f);
  // Two frames in quick succession are at least 7 ms apart.
  vk_driver_framepacing();
  int before = vk_driver_gettimercount();
  vk_driver_framepacing();
  EXPECT_GE(vk_driver_gettimer(), 7);
  EXPECT_GE(vk_driver_gettimercount() - before, 6);
}

TEST_F(PlatformTest, ProgramsGetTheArgumentAsTheirFirstArgument) {
  char dir[] = "/tmp/vkrunXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/echo.sh";
  std::string out = std::string(dir) + "/out.txt";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\necho \"$1\" > " << out << "\n";
  }
  chmod(script.c_str(), 0755);
  EXPECT_EQ(vk_driver_run(script.c_str(), "hello"), 1);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(vk_driver_run("/nonexistent/program", ""), 0);
  EXPECT_EQ(vk_driver_execute("/nonexistent/program", "x"), 0);
  unlink(out.c_str());
  unlink(script.c_str());
  rmdir(dir);
}

// A program the engine starts gets none of the engine's open files (the console's log file stays
// open between lines): it counts its descriptors that lead to them.
TEST_F(PlatformTest, ProgramsInheritNoOpenFileOfTheEngine) {
  char dir[] = "/tmp/vkrunXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d(dir);
  const std::string script = d + "/count.sh", out = d + "/out.txt";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nls -l /proc/$$/fd | grep -c '" << d << "/held' > " << out << "\n";
  }
  chmod(script.c_str(), 0755);
  struct opening {
    const char *file;
    int mode;
  };
  const opening openings[] = {{"held-new.bin", 0}, {"held-update.bin", 0}, {"held-read.bin", 1}};
  { std::ofstream(d + "/held-update.bin") << "x"; }
  { std::ofstream(d + "/held-read.bin") << "x"; }
  void *streams[3] = {};
  for (int i = 0; i < 3; i++) {
    streams[i] = vk_driver_fileopen((d + "/" + openings[i].file).c_str(), openings[i].mode, nullptr);
    ASSERT_NE(streams[i], nullptr) << openings[i].file;
  }
  ASSERT_EQ(vk_driver_run(script.c_str(), ""), 1);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "0");
  for (void *stream : streams) vk_driver_fileclose(stream);
  for (const opening &o : openings) unlink((d + "/" + o.file).c_str());
  unlink(out.c_str());
  unlink(script.c_str());
  rmdir(dir);
}

TEST_F(PlatformTest, LibraryFunctionsByPlainAndUnderscoredName) {
  void *lib = vk_driver_openlibrary(VK_TEST_LIBRARY);
  ASSERT_NE(lib, nullptr);
  auto plain = reinterpret_cast<int (*)(int)>(vk_driver_getlibrary(lib, "vk_test_plain"));
  auto hidden = reinterpret_cast<int (*)(int)>(vk_driver_getlibrary(lib, "vk_test_underscored"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(plain(20), 21);
  EXPECT_EQ(hidden(20), 40);
  EXPECT_EQ(vk_driver_getlibrary(lib, "vk_test_missing"), nullptr);
  vk_driver_closelibrary(lib);
  EXPECT_EQ(vk_driver_openlibrary("/nonexistent/lib.so"), nullptr);
}

// A thread that parks itself; resume issued before or after it parks.
std::atomic<int> g_wakes;
std::atomic<vk_tdriverthread *> g_self;  // set by the creator while the thread already runs
void parker(void *) {
  while (g_self == nullptr) vk_driver_threadswitch();
  for (int i = 0; i < 3; i++) {
    vk_driver_threadpause(g_self);
    g_wakes++;
  }
}

TEST_F(PlatformTest, PauseAndResumeInEitherOrder) {
  g_wakes = 0;
  g_self = nullptr;
  vk_tdriverthread *t = vk_driver_threadcreate(parker, nullptr);
  g_self = t;
  vk_driver_threadresume(t);  // waits until the thread has parked
  vk_driver_sleep(20);
  vk_driver_threadresume(t);
  vk_driver_threadresume(t);
  for (int i = 0; i < 200 && g_wakes < 3; i++) vk_driver_sleep(5);
  EXPECT_EQ(g_wakes, 3);
  EXPECT_EQ(vk_driver_threadgetstate(nullptr), 0);
  vk_driver_threadrelease(t);
}

// A thread that counts its wakes, held after a wake while g_hold is set, until g_stop.
std::atomic<int> g_rounds;
std::atomic<bool> g_hold, g_stop, g_ended;
void counter(void *) {
  while (g_self == nullptr) vk_driver_threadswitch();
  for (;;) {
    vk_driver_threadpause(g_self);
    if (g_stop) break;
    while (g_hold) vk_driver_threadswitch();
    g_rounds++;
  }
  g_ended = true;
}

// Round after round a resume, then a wait until the thread is parked again, which sees the round
// counted: right after the park (while the thread polls for the next resume), after a pause long
// enough for it to sleep, and with the thread held awake (a resumed thread reads running at once,
// before it has woken).
TEST_F(PlatformTest, PauseAndResumeRoundAfterRoundWhetherTheThreadPollsOrSleeps) {
  g_rounds = 0;
  g_hold = g_stop = g_ended = false;
  g_self = nullptr;
  vk_tdriverthread *t = vk_driver_threadcreate(counter, nullptr);
  g_self = t;
  ASSERT_EQ(vk_driver_threadwaitidle(t, -1), 1);
  for (int round = 0; round < 120; round++) {
    SCOPED_TRACE(round);
    const bool held = round % 3 == 1;
    if (round % 20 == 19) vk_driver_sleep(20);
    g_hold = held;
    vk_driver_threadresume(t);
    if (held) {
      EXPECT_EQ(vk_driver_threadgetstate(t), 1);
      EXPECT_EQ(vk_driver_threadwaitidle(t, 5), 0) << "a held thread does not park";
      g_hold = false;
    }
    ASSERT_EQ(vk_driver_threadwaitidle(t, -1), 1);
    ASSERT_EQ(g_rounds, round + 1);
    EXPECT_EQ(vk_driver_threadgetstate(t), 0);
  }
  g_stop = true;
  vk_driver_threadresume(t);
  while (!g_ended) vk_driver_threadswitch();
  vk_driver_threadrelease(t);
  g_self = nullptr;
}

}  // namespace
