// Window toolkit console: the road of a line (standard output, log file, console buffer), the
// buffer's splitting and scrolling, the print family and its counter, line access, the install's
// and the shell's part, and a seeded fuzz of the text operations.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "tools/pimasm.h"
#include "ui/vk_winbox.h"

namespace {

struct line {
  std::string text;
  int colour;
  bool operator==(const line &o) const { return text == o.text && colour == o.colour; }
};
std::ostream &operator<<(std::ostream &o, const line &l) { return o << '"' << l.text << "\" 0x" << std::hex << l.colour; }

line consolline(int n) {
  static char text[vk_stringsize];
  int colour = -1;
  vk_winbox_getconsolline(n, text, &colour);
  return {text, colour};
}

// The newest n lines, oldest first.
std::vector<line> newest(int n) {
  std::vector<line> lines;
  for (int k = 500 - n; k < 500; k++) lines.push_back(consolline(k));
  return lines;
}

// Removes a folder and what it holds.
void removetree(const std::string &path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
}

std::string readfile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private folder for the log file.
struct tempdir {
  char path[64];
  tempdir() {
    snprintf(path, sizeof path, "/tmp/vkconsolXXXXXX");
    EXPECT_NE(mkdtemp(path), nullptr);
  }
  ~tempdir() { removetree(path); }
  std::string file(const char *name) const { return std::string(path) + "/" + name; }
};

class ConsolTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    ASSERT_EQ(vk_winbox_install(), 0);
  }
  void TearDown() override {
    vk_winbox_uninstall();
    vk_sys_disablelog();
    VkEngineTest::TearDown();
  }
};

const std::string s70(70, 'x'), s71 = s70 + "y", s150 = std::string(70, 'a') + std::string(70, 'b') + "0123456789";

struct splitcase {
  std::string text;
  int colour;
  std::vector<std::string> lines;
};
const splitcase kcases[] = {
    {"abc", 0x8000, {"abc"}},
    {"a\nb", 0x000f, {"a", "b"}},
    {"ab\n", 0xf800, {"ab"}},
    {"\n", 0xc400, {""}},
    {"", 0x0001, {""}},
    {s70, 0, {s70}},
    {s71, 0, {s70, "y"}},
    {"a\r\nb", 0x0002, {"a", "b"}},
    {"\r\nz", 0x0003, {"", "", "z"}},
    {"\na", 0x0004, {"", "a"}},
    {s150, 0x0005, {std::string(70, 'a'), std::string(70, 'b'), "0123456789"}},
    {"big colour", 0x1234f, {"big colour"}},
};

// Every text of the table reaches standard output as itself and the buffer as its lines, every
// line in the text's colour (low 16 bits), the line before them untouched.
TEST_F(ConsolTest, TextsSplitIntoLines) {
  for (const splitcase &c : kcases) {
    SCOPED_TRACE(c.text);
    vk_winbox_printcolorconsol("marker", 0x0777);
    std::string out = vk_test_capture([&] { vk_winbox_printcolorconsol(c.text.c_str(), c.colour); });
    EXPECT_EQ(out, c.text + "\n");
    int n = static_cast<int>(c.lines.size());
    std::vector<line> expected = {{"marker", 0x0777}};
    for (const std::string &l : c.lines) expected.push_back({l, c.colour & 0xffff});
    EXPECT_EQ(newest(n + 1), expected);
  }
}

// A log file that cannot be opened loses the line for the file only.
TEST_F(ConsolTest, UnwritableLogLosesTheFileOnly) {
  vk_sys_setlogfilename("/nonexistent-folder/morvelanvk.log");
  vk_sys_enablelog();
  std::string out = vk_test_capture([] { vk_winbox_printcolorconsol("kept", 0x8000); });
  EXPECT_NE(out.find("kept\n"), std::string::npos) << out;
  EXPECT_EQ(consolline(499), (line{"kept", 0x8000}));
}

// The log file gets every line as if it were opened, written at its end and closed for the line:
// between two lines the file, its name or the current directory is changed in each way of the
// table (by the engine or behind it), and the files then hold what opening the name anew for each
// line gives. The relative name "a.log" is looked up from the private folder.
struct logcase {
  const char *what;
  void (*between)();
  std::vector<std::pair<std::string, std::string>> files;  // relative name -> whole content
  std::string memory;                                      // what a memory file "a.log" holds
  bool movesopenfiles = false;  // deletes or renames an open file behind the engine (not on Windows)
};

void appendbehind(const char *name, const char *text) { std::ofstream(name, std::ios::binary | std::ios::app) << text; }

const logcase klogcases[] = {
    {"nothing between", [] {}, {{"a.log", "one\ntwo\n"}}, ""},
    {"another writer appends", [] { appendbehind("a.log", "x\n"); }, {{"a.log", "one\nx\ntwo\n"}}, ""},
    {"an engine handle appends",
     [] {
       int handle = -1;
       vk_file_open("a.log", &handle, 0);
       vk_file_seek(handle, 0, 2);
       vk_file_write(handle, "y\n", 2);
       vk_file_close(handle);
     },
     {{"a.log", "one\ny\ntwo\n"}}, ""},
    {"emptied behind", [] { std::ofstream("a.log", std::ios::binary | std::ios::trunc); }, {{"a.log", "two\n"}}, ""},
    {"cleared", [] { vk_sys_clearlog(); }, {{"a.log", "two\n"}}, ""},
    {"killed by the engine", [] { EXPECT_EQ(vk_file_kill("a.log"), 1); }, {{"a.log", "two\n"}}, ""},
    {"renamed by the name", [] { vk_sys_setlogfilename("b.log"); }, {{"a.log", "one\n"}, {"b.log", "two\n"}}, ""},
    {"turned off and on",
     [] {
       vk_sys_disablelog();
       vk_winbox_printconsol("off");
       EXPECT_EQ(vk_file_kill("a.log"), 1);
       vk_sys_enablelog();
     },
     {{"a.log", "two\n"}}, ""},
    {"the engine changes directory",
     [] {
       vk_file_createdirectory("sub");
       EXPECT_EQ(vk_file_setcurrentdirectory("sub"), 0);
     },
     {{"a.log", "one\n"}, {"sub/a.log", "two\n"}}, ""},
    {"a memory file takes the name", [] { vk_filememory_directcreate("a.log"); }, {{"a.log", "one\n"}}, "two\n"},
    {"deleted behind", [] { EXPECT_EQ(remove("a.log"), 0); }, {{"a.log", "two\n"}}, "", true},
    {"moved behind", [] { EXPECT_EQ(rename("a.log", "b.log"), 0); }, {{"a.log", "two\n"}, {"b.log", "one\n"}}, "", true},
    {"replaced behind",
     [] {
       appendbehind("c.log", "z\n");
       EXPECT_EQ(rename("c.log", "a.log"), 0);
     },
     {{"a.log", "z\ntwo\n"}},
     "",
     true},
    {"directory changed behind",
     [] {
       std::filesystem::create_directory("sub");
       std::filesystem::current_path("sub");
     },
     {{"a.log", "one\n"}, {"sub/a.log", "two\n"}},
     "",
     true},
};

TEST_F(ConsolTest, LogIsWrittenAsIfOpenedForEveryLine) {
  const std::filesystem::path start = std::filesystem::current_path();
  for (const logcase &c : klogcases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.movesopenfiles) continue;
#endif
    tempdir dir;
    std::filesystem::current_path(dir.path);
    vk_sys_setlogfilename("a.log");
    vk_sys_enablelog();
    vk_test_capture([&c] {
      vk_winbox_printconsol("one");
      c.between();
      vk_winbox_printconsol("two");
    });
    // Read while the console goes on: each line is in the file as soon as it is printed.
    for (const auto &f : c.files) EXPECT_EQ(readfile(dir.file(f.first.c_str())), f.second) << f.first;
    void *bytes = nullptr;
    int size = 0;
    vk_filememory_getbuffer("a.log", &bytes, &size);
    EXPECT_EQ(std::string(static_cast<const char *>(bytes), bytes ? size : 0), c.memory);
    if (bytes) vk_filememory_uninstall("a.log");
    vk_sys_disablelog();
    vk_sys_setlogfilename("morvelanvk.log");
    std::filesystem::current_path(start);
  }
}

// A log named by its full path: changes behind the engine anywhere along the name, and changes
// beside it that leave the name alone, between lines. The log lies in p/d of a temporary directory.
struct fullpathcase {
  const char *what;
  void (*between)(const std::string &dir);
  std::vector<std::pair<std::string, std::string>> files;  // name under the directory -> whole content
  bool movesopenfiles;  // deletes or renames an open file or its directories behind the engine
};

const fullpathcase kfullpathcases[] = {
    {"nothing between", [](const std::string &) {}, {{"p/d/a.log", "one\ntwo\nthree\n"}}, false},
    {"other entries change beside it",
     [](const std::string &dir) {
       for (const char *name : {"/x", "/p/x", "/p/d/x", "/p/d/a.log2", "/p/da"}) {
         appendbehind((dir + name).c_str(), "n");
         EXPECT_EQ(rename((dir + name).c_str(), (dir + name + "y").c_str()), 0);
         EXPECT_EQ(remove((dir + name + "y").c_str()), 0);
       }
       std::filesystem::create_directory(dir + "/p/e");
     },
     {{"p/d/a.log", "one\ntwo\nthree\n"}},
     false},
    {"deleted behind", [](const std::string &dir) { EXPECT_EQ(remove((dir + "/p/d/a.log").c_str()), 0); },
     {{"p/d/a.log", "two\nthree\n"}}, true},
    {"moved behind",
     [](const std::string &dir) { EXPECT_EQ(rename((dir + "/p/d/a.log").c_str(), (dir + "/p/d/b.log").c_str()), 0); },
     {{"p/d/a.log", "two\nthree\n"}, {"p/d/b.log", "one\n"}},
     true},
    {"replaced behind",
     [](const std::string &dir) {
       appendbehind((dir + "/p/d/c.log").c_str(), "z\n");
       EXPECT_EQ(rename((dir + "/p/d/c.log").c_str(), (dir + "/p/d/a.log").c_str()), 0);
     },
     {{"p/d/a.log", "z\ntwo\nthree\n"}},
     true},
    {"its directory moved and another made",
     [](const std::string &dir) {
       EXPECT_EQ(rename((dir + "/p/d").c_str(), (dir + "/p/e").c_str()), 0);
       std::filesystem::create_directory(dir + "/p/d");
     },
     {{"p/e/a.log", "one\n"}, {"p/d/a.log", "two\nthree\n"}},
     true},
    {"a directory above moved and made again",
     [](const std::string &dir) {
       EXPECT_EQ(rename((dir + "/p").c_str(), (dir + "/q").c_str()), 0);
       std::filesystem::create_directories(dir + "/p/d");
     },
     {{"q/d/a.log", "one\n"}, {"p/d/a.log", "two\nthree\n"}},
     true},
    {"its directory moved and a link to it made in its place",
     [](const std::string &dir) {
       EXPECT_EQ(rename((dir + "/p/d").c_str(), (dir + "/p/e").c_str()), 0);
       std::filesystem::create_directory_symlink("e", dir + "/p/d");
     },
     {{"p/e/a.log", "one\ntwo\nthree\n"}},
     true},
    {"the file moved and a link to it made in its place",
     [](const std::string &dir) {
       EXPECT_EQ(rename((dir + "/p/d/a.log").c_str(), (dir + "/p/d/b.log").c_str()), 0);
       std::filesystem::create_symlink("b.log", dir + "/p/d/a.log");
     },
     {{"p/d/b.log", "one\ntwo\nthree\n"}},
     true},
};

TEST_F(ConsolTest, LogNamedByItsFullPathIsWrittenAsIfOpenedForEveryLine) {
  for (const fullpathcase &c : kfullpathcases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.movesopenfiles) continue;
#endif
    tempdir dir;
    std::filesystem::create_directories(dir.file("p/d"));
    vk_sys_setlogfilename(dir.file("p/d/a.log").c_str());
    vk_sys_enablelog();
    vk_test_capture([&c, &dir] {
      vk_winbox_printconsol("one");
      c.between(dir.path);
      vk_winbox_printconsol("two");
      vk_winbox_printconsol("three");
    });
    for (const auto &f : c.files) EXPECT_EQ(readfile(dir.file(f.first.c_str())), f.second) << f.first;
    vk_sys_disablelog();
    vk_sys_setlogfilename("morvelanvk.log");
  }
}

#ifdef __linux__
// A file system mounted over a directory along the log's full name, or one the name passed through
// detached, between lines: the name then leads to another file, which takes the lines that follow.
// Run in a child with a mount namespace of its own (where mounts can be made: else skipped); the
// child reports what the files hold.
struct mountcase {
  const char *what;
  bool mountfirst;  // the log starts inside a file system mounted on p
  void (*between)(const std::string &dir);
  std::vector<std::pair<std::string, std::string>> files;  // read before p is unmounted
  std::vector<std::pair<std::string, std::string>> under;  // read after
};

const mountcase kmountcases[] = {
    {"a file system mounted over a directory above", false,
     [](const std::string &dir) {
       if (mount("vktmp", (dir + "/p").c_str(), "tmpfs", 0, nullptr) == 0) mkdir((dir + "/p/d").c_str(), 0700);
     },
     {{"p/d/a.log", "two\nthree\n"}},
     {{"p/d/a.log", "one\n"}}},
    {"the file system of a directory above detached", true,
     [](const std::string &dir) { umount2((dir + "/p").c_str(), MNT_DETACH); },
     {{"p/d/a.log", "two\nthree\n"}},
     {{"p/d/a.log", "two\nthree\n"}}},
};

TEST_F(ConsolTest, LogNamedByItsFullPathFollowsMountsAlongIt) {
  for (const mountcase &c : kmountcases) {
    SCOPED_TRACE(c.what);
    tempdir dir;
    std::filesystem::create_directories(dir.file("p/d"));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      std::string got;
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          (c.mountfirst && (mount("vktmp", dir.file("p").c_str(), "tmpfs", 0, nullptr) != 0 ||
                            mkdir(dir.file("p/d").c_str(), 0700) != 0))) {
        got = "skip";
      } else {
        vk_sys_setlogfilename(dir.file("p/d/a.log").c_str());
        vk_sys_enablelog();
        vk_test_capture([&c, &dir] {
          vk_winbox_printconsol("one");
          c.between(dir.path);
          vk_winbox_printconsol("two");
          vk_winbox_printconsol("three");
        });
        vk_sys_disablelog();
        for (const auto &f : c.files) got += f.first + ":" + readfile(dir.file(f.first.c_str())) + "|";
        umount2(dir.file("p").c_str(), MNT_DETACH);
        for (const auto &f : c.under) got += f.first + ":" + readfile(dir.file(f.first.c_str())) + "|";
      }
      if (write(report[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) _exit(2);
      _exit(0);
    }
    close(report[1]);
    std::string got;
    char buffer[256];
    for (ssize_t k; (k = read(report[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(k));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (got == "skip") GTEST_SKIP() << "no mount namespace of its own here";
    std::string expected;
    for (const auto &f : c.files) expected += f.first + ":" + f.second + "|";
    for (const auto &f : c.under) expected += f.first + ":" + f.second + "|";
    EXPECT_EQ(got, expected);
  }
}
#endif

// The buffer keeps the newest 500 lines, in order, over many times its length; older ones are
// dropped.
TEST_F(ConsolTest, BufferKeepsTheNewest500Lines) {
  const int total = 1301;
  vk_test_capture([] {
    for (int k = 0; k < total; k++) vk_winbox_printcolorconsol(("line " + std::to_string(k)).c_str(), k);
  });
  for (int n = 0; n < 500; n++) {
    int k = total - 500 + n;
    ASSERT_EQ(consolline(n), (line{"line " + std::to_string(k), k})) << n;
  }
  EXPECT_EQ(vk_winbox_getconsolnbline(), 500);
}

TEST_F(ConsolTest, LineAccess) {
  vk_winbox_setconsolline(0, "first", 0x1234f);
  EXPECT_EQ(consolline(0), (line{"first", 0x234f}));
  vk_winbox_setconsolline(1, std::string(80, 'q').c_str(), 7);
  EXPECT_EQ(consolline(1), (line{std::string(70, 'q'), 7}));
  // A shorter text leaves nothing of the longer one before it.
  vk_winbox_setconsolline(1, "ab", 8);
  EXPECT_EQ(consolline(1), (line{"ab", 8}));
  for (int n : {500, -1, 1 << 30, -(1 << 30)}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(consolline(n), (line{"", 0}));
    vk_winbox_setconsolline(n, "nowhere", 9);
  }
  EXPECT_EQ(consolline(499), (line{"", 0}));
  // Clearing empties the texts and keeps the colours.
  vk_winbox_clearconsol();
  EXPECT_EQ(consolline(0), (line{"", 0x234f}));
  EXPECT_EQ(consolline(1), (line{"", 8}));
}

// The print family's lines, its cut at 511 characters, and its counter: every eighth call of the
// family shows the console window, other lines do not count.
TEST_F(ConsolTest, PrintFamilyAndItsCount) {
  static char low[4];
  struct {
    void (*call)();
    std::string text;
  } cases[] = {
      {[] { vk_winbox_print("plain"); }, "plain"},
      {[] { vk_winbox_printint("count", -5); }, "count: -5"},
      {[] { vk_winbox_printhex("mask", 255); }, "mask: 0x000000ff"},
      {[] { vk_winbox_printhex("all", -1); }, "all: 0xffffffff"},
      {[] { vk_winbox_printfloat("half", 0.5f); }, "half: 0.50000"},
      {[] { vk_winbox_printvoid("null", nullptr); }, "null: 0x00000000"},
      {[] { vk_winbox_printint(std::string(509, 'w').c_str(), 12345); }, std::string(509, 'w') + ": "},
  };
  char expectedaddress[32];
  snprintf(expectedaddress, sizeof expectedaddress, "at: 0x%08x", vk_ptrtoword(low));
  int count = 0;
  for (const auto &c : cases) {
    EXPECT_EQ(vk_test_capture(c.call), c.text + "\n");
    EXPECT_EQ(consolline(499).colour, 0);
    EXPECT_EQ(vk_winbox_getconsolprintcount(), ++count);
  }
  EXPECT_EQ(vk_test_capture([] { vk_winbox_printvoid("at", low); }), std::string(expectedaddress) + "\n");
  EXPECT_EQ(vk_winbox_getconsolprintcount(), 0) << "the eighth call shows the console and starts again";
  vk_test_capture([] {
    for (int k = 0; k < 7; k++) vk_winbox_printconsol("not counted");
    vk_winbox_printcolorconsol("not counted", 1);
  });
  EXPECT_EQ(vk_winbox_getconsolprintcount(), 0);
}

// Before install and after uninstall a line reaches standard output only: the log file is not
// written even with logging on, and the line access has no buffer to read.
TEST(ConsolRoad, NothingReachesTheLogOutsideTheInstall) {
  vk_texternplugin *table = vk_test_start();
  tempdir dir;
  const std::string log = dir.file("morvelanvk.log");
  vk_sys_setlogfilename(log.c_str());
  vk_sys_enablelog();
  EXPECT_EQ(vk_test_capture([] { vk_winbox_printcolorconsol("before", 0x8000); }), "before\n");
  EXPECT_EQ(consolline(499), (line{"", 0}));
  vk_winbox_setconsolline(0, "x", 1);
  vk_winbox_clearconsol();
  EXPECT_NE(access(log.c_str(), F_OK), 0) << "no log before install";
  ASSERT_EQ(vk_winbox_install(), 0);
  // A second install starts fresh and keeps no block of the first.
  vk_winbox_printconsol("first install");
  ASSERT_EQ(vk_winbox_install(), 0);
  EXPECT_EQ(consolline(499), (line{"", 0}));
  vk_winbox_printconsol("inside");
  vk_winbox_uninstall();
  vk_winbox_printconsol("after");
  EXPECT_EQ(readfile(log), "first install\ninside\n");
  // The leak report at stop reaches standard output, not the log.
  void *leaked = vk_mem_alloc(16, VK_HERE);
  ASSERT_NE(leaked, nullptr);
  std::string report = vk_test_stopandcapture(table);
  EXPECT_NE(report.find("Memory block still allocated found:"), std::string::npos) << report;
  EXPECT_EQ(readfile(log), "first install\ninside\n");
  vk_sys_disablelog();
}

// A program prints the table's texts and the print family through the script operations and
// reads a line back; standard output, the log file and the buffer agree line for line.
class ConsolScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    for (vk_tpimfunction cb : {vk_winbox_importcb, vk_sys_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  void TearDown() override {
    vk_winbox_uninstall();
    vk_sys_disablelog();
    VkPimTest::TearDown();
  }
};

std::string quoted(const std::string &text) {
  std::string q = "\"";
  for (char c : text) q += c == '\n' ? std::string("\\n") : std::string(1, c);
  return q + "\"";
}

TEST_F(ConsolScriptTest, RoadEndToEnd) {
  tempdir dir;
  const std::string log = dir.file("road.log");
  std::string body = "  callcfunction vk_sys_setlogfilename, " + quoted(log) + "\n  callcfunction vk_sys_enablelog\n";
  body += "  callcfunction vk_winbox_printconsol, \"before install\"\n  callcfunction vk_winbox_install\n";
  std::vector<line> expected;
  std::string stdoutexpected = "before install\n";
  for (const splitcase &c : kcases) {
    body += "  callcfunction vk_winbox_printcolorconsol, " + quoted(c.text) + ", " + std::to_string(c.colour) + "\n";
    for (const std::string &l : c.lines) expected.push_back({l, c.colour & 0xffff});
    stdoutexpected += c.text + "\n";
  }
  const char *family[][2] = {
      {"vk_winbox_print, \"plain\"", "plain"},
      {"vk_winbox_printint, \"count\", -5", "count: -5"},
      {"vk_winbox_printhex, \"mask\", 255", "mask: 0x000000ff"},
      {"vk_winbox_printfloat, \"half\", 0.5", "half: 0.50000"},
      {"vk_winbox_printvoid, \"null\", 0", "null: 0x00000000"},
      {"vk_winbox_printdirectconsol, \"direct\", 31", "direct"},
  };
  for (auto &f : family) {
    body += std::string("  callcfunction ") + f[0] + "\n";
    expected.push_back({f[1], &f == &family[5] ? 31 : 0});
    stdoutexpected += std::string(f[1]) + "\n";
  }
  // The first text's line read back (its colour 0x8000), printed as the program's last line.
  const int back = 500 - static_cast<int>(expected.size());
  body += "  callcfunction vk_winbox_getconsolline, " + std::to_string(back) + ", s, d\n";
  body += "  callcfunction vk_winbox_printhex, s, d\n";
  expected.push_back({"abc: 0x00008000", 0});
  stdoutexpected += "abc: 0x00008000\n";
  vk_tpim *c = vk_test_pimbuild("class road\nimport morvelanvk\nvar d int 0\nvar s long 0\nmain:\n  pushstring s\n" +
                                body + "  popstring\n  end\n");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([c] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
  vk_pim_free(c);
  // Standard output: every text as printed; the log: the same lines from the install on.
  EXPECT_EQ(out, stdoutexpected);
  EXPECT_EQ(readfile(log), stdoutexpected.substr(strlen("before install\n")));
  EXPECT_EQ(newest(static_cast<int>(expected.size())), expected);
  // The console keeps its log file open between lines; logging off closes it, so that the folder
  // can be removed (Windows refuses to delete an open file).
  vk_sys_disablelog();
}

// The shell installs the toolkit before its banner, which is then in the buffer, and uninstalls
// it at stop.
TEST(ConsolShell, BannerInTheBufferAndUninstallAtStop) {
  char home[64];
  snprintf(home, sizeof home, "/tmp/vkconsolXXXXXX");
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("XDG_DATA_HOME", home, 1);
  vk_texternplugin *table = vk_test_start("console");
  std::string out = vk_test_capture([] { EXPECT_EQ(vk_morvelan_install(0), 1); });
  EXPECT_EQ(out.rfind("Morvelan Vk 3d game engine\n", 0), 0u) << out;
  bool found = false;
  for (int k = 0; k < 500; k++) found = found || consolline(k) == line{"Morvelan Vk 3d game engine", 15};
  EXPECT_TRUE(found) << "the banner is in the console";
  tempdir dir;
  const std::string log = dir.file("shell.log");
  vk_sys_setlogfilename(log.c_str());
  vk_sys_enablelog();
  vk_test_capture([] { vk_winbox_printconsol("while running"); });
  vk_morvelan_uninstall();
  EXPECT_EQ(consolline(499), (line{"", 0})) << "uninstalled at stop";
  EXPECT_EQ(vk_test_capture([] { vk_winbox_printconsol("after stop"); }), "after stop\n");
  EXPECT_EQ(readfile(log), "while running\n");
  vk_sys_disablelog();
  vk_test_stopandcheck(table);
  vk_sys_setdebugmode(0);
  removetree(home);
}

// Seeded random calls of the text operations: texts of every length with line feeds, carriage
// returns and high bytes, any line number, the print family; the sanitizers watch every access,
// and the newest line is checked after each coloured print.
TEST_F(ConsolTest, SeededFuzzOfTheTextOperations) {
  std::mt19937 random(29);
  const int rounds = vk_test_fuzzrounds(100000);
  static char text[1200];
  static char got[vk_stringsize];
  ::testing::internal::CaptureStdout();
  for (int r = 0; r < rounds; r++) {
    int length = random() % 4 == 0 ? static_cast<int>(random() % 1100) : static_cast<int>(random() % 90);
    for (int k = 0; k < length; k++) {
      int pick = random() % 16;
      text[k] = pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>(1 + random() % 255);
    }
    text[length] = 0;
    int number = static_cast<int>(random());
    int lineno = random() % 2 ? static_cast<int>(random() % 520) - 10 : number;
    int colour = 0;
    switch (random() % 7) {
      case 0: {
        vk_winbox_printcolorconsol(text, number);
        // The newest line: what follows the last line start (a line feed, or 70 characters).
        std::string newestline;
        int column = 0;
        for (const char *p = text; *p; p++) {
          if (column == 0) newestline.clear();
          if (*p == '\n') {
            column = 0;
          } else if (*p != '\r') {
            newestline += *p;
            column = column == 69 ? 0 : column + 1;
          }
        }
        ASSERT_EQ(consolline(499), (line{newestline, number & 0xffff}));
        break;
      }
      case 1:
        vk_winbox_setconsolline(lineno, text, number);
        break;
      case 2:
        vk_winbox_getconsolline(lineno, got, &colour);
        ASSERT_LE(strlen(got), 70u);
        break;
      case 3:
        vk_winbox_printint(text, number);
        break;
      case 4:
        vk_winbox_printfloat(text, static_cast<float>(number) / 7.0f);
        break;
      case 5:
        if (random() % 64 == 0) vk_winbox_clearconsol();
        break;
      default:
        vk_winbox_printhex(text, number);
        break;
    }
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
