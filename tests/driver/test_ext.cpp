// Extension calls: capability answers by display kind, the window title, the machine names, the
// registry stand-in, opening addresses through xdg-open, and menu and desktop shortcuts.
#include <gtest/gtest.h>
// After the test framework: the X headers define names it uses.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "screen/vk_screen.h"

namespace {

// A file that cannot be opened reads as an empty text, so a caller may poll for a file that does
// not exist yet.
std::string readfile(const std::string &name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True for folders as well as files, which the checks on removed shortcut folders rely on.
bool exists(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// A folder of its own for the test, set as the user's data folder, home and PATH head; the
// settings come back afterwards.
class ExtTest : public VkEngineTest {
 protected:
  // The variables are set before the base class starts the engine, so the engine never runs with
  // the user's real data folder or home. The process number in the folder name keeps test programs
  // running side by side apart, and the folder is emptied first in case an earlier process had the
  // same number.
  void SetUp() override {
    folder = vk_test_binarydir() + "/tests/ext_" + std::to_string(getpid());
    std::string clean = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(clean.c_str()), 0);
    mkdir(folder.c_str(), 0755);
    for (const char *name : {"XDG_DATA_HOME", "HOME", "PATH", "XDG_DESKTOP_DIR"}) {
      const char *v = getenv(name);
      // The flag tells a variable that was not set from one that was set to an empty text; both
      // are saved with the value "".
      saved.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    // Without this variable the desktop is the folder "Desktop" under HOME, which the shortcut
    // test expects.
    unsetenv("XDG_DESKTOP_DIR");
    VkEngineTest::SetUp();
    vk_scratchbuffer_install();  // the window modes draw through it
  }
  // Undoes the set-up in reverse: the engine stops while the test's folders are still in force,
  // then the variables come back, and the folder goes last. A variable that was not set is removed
  // again rather than left defined but empty.
  void TearDown() override {
    vk_scratchbuffer_uninstall();
    VkEngineTest::TearDown();
    for (const setting &s : saved)
      if (s.set)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
    std::string clean = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(clean.c_str()), 0);
  }

  struct setting {
    std::string name, value;
    bool set;
  };
  std::vector<setting> saved;
  std::string folder;
};

// ----- Capabilities --------------------------------------------------------------------------------

TEST_F(ExtTest, IntegerQueriesByDisplayKind) {
  struct kindcase {
    const char *kind;
    int answers[13];  // keys 0 to 12; key 10 is the full-screen flag (0 here), 12 checked apart
  };
  const kindcase cases[] = {
      {"console", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"gdi", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"opengl1", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
  };
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // as the OpenGL tests of this program run
  for (const kindcase &c : cases) {
    SCOPED_TRACE(c.kind);
    // Without an X display only the console row can run.
    if (strcmp(c.kind, "console") != 0 && getenv("DISPLAY") == nullptr) continue;
    vk_screen_setmode(800, 600, strcmp(c.kind, "gdi") == 0 ? 32 : 16, -1, c.kind);
    // The mode call may end up with another driver than the one asked for. Comparing the name
    // skips that row instead of checking it against the wrong answers.
    if (vk_str_cmpcase(vk_screen_getdrivername(), c.kind) != 0) continue;  // no window of that kind here
    for (int key = 0; key < 12; key++) EXPECT_EQ(vk_driver_extgetint(key), c.answers[key]) << "key " << key;
    if (strcmp(c.kind, "opengl1") != 0) {
      // Three bytes are counted for each pixel, even for the "gdi" window opened with 32 bits: 800
      // * 600 * 3 = 1440000, the number checked again below.
      EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), vk_screen_getsizex() * vk_screen_getsizey() * 3);
    } else {
      EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), vk_driver_openglgetmemory());
      // The back end's names: vendor, renderer and version.
      std::string gpu = static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetgpuname));
      EXPECT_NE(gpu, "Unknown");
      EXPECT_NE(gpu.find(" - "), std::string::npos) << gpu;
    }
    // Keys without an answer, negative and very large ones included, must give 0.
    for (int key : {13, 14, 22, 45, 46, -1, 1000}) EXPECT_EQ(vk_driver_extgetint(key), 0) << "key " << key;
  }
  if (getenv("DISPLAY")) {
    vk_screen_setmode(800, 600, 32, -1, "gdi");
    EXPECT_EQ(vk_driver_extgetint(vk_driver_extgetvramusage), 1440000);
  }
  vk_screen_setmode(640, 480, 16, -1, "console");
  EXPECT_EQ(vk_driver_extgetfloat(1), 0.0f);
  EXPECT_EQ(vk_driver_extgetlong(1), vk_long(0));
}

// The title is read back over a second X connection, so the test sees what the X server holds and
// not what SDL remembers.
TEST_F(ExtTest, WindowTitle) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  vk_screen_setmode(320, 240, 32, -1, "gdi");
  SDL_Window *window = vk_driver_linuxgetwindow();
  ASSERT_NE(window, nullptr);
  static char title[vk_stringsize] = "A game of words";
  vk_driver_extsetvoid(vk_driver_extsetwindowname, title);
  title[0] = 0;  // the window keeps its own copy
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display *x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  char *name = nullptr;
  // Waits until the server has handled the requests of SDL's connection. The server keeps no order
  // between two connections, so without this the name could be read before the title arrives.
  XSync(info.info.x11.display, False);
  ASSERT_NE(XFetchName(x, info.info.x11.window, &name), 0);
  EXPECT_STREQ(name, "A game of words");
  XFree(name);
  XCloseDisplay(x);
  vk_screen_setmode(640, 480, 16, -1, "console");
}

// The expected names are worked out here from the same system files, so the test holds on any
// Linux machine. Without a PRETTY_NAME line the system name is plain "Linux".
TEST_F(ExtTest, MachineNames) {
  std::string os = "Linux";
  std::istringstream release(readfile("/etc/os-release"));
  for (std::string line; std::getline(release, line);)
    if (line.rfind("PRETTY_NAME=", 0) == 0) os = line.substr(12);
  // Takes off the quotes around the value: "Some Linux" in quotes becomes Some Linux.
  if (os.size() > 1 && os.front() == '"') os = os.substr(1, os.size() - 2);
  EXPECT_EQ(std::string(static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetosname))), os);
  std::string cpu = static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetcpuname));
  std::string cpuinfo = readfile("/proc/cpuinfo");
  if (cpuinfo.find("model name") != std::string::npos) {
    // The colon in front and the line end behind make sure that the name is complete, not cut
    // short or padded.
    EXPECT_NE(cpuinfo.find(": " + cpu + "\n"), std::string::npos) << cpu;
  } else {
    EXPECT_EQ(cpu, "Unknown");
  }
  vk_screen_setmode(640, 480, 16, -1, "console");
  EXPECT_STREQ(static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetgpuname)), "Unknown");
  // A key that names no text gives a null pointer, unlike a known key without an answer, which
  // gives "Unknown".
  EXPECT_EQ(vk_driver_extgetvoid(13), nullptr);
  EXPECT_EQ(vk_driver_extgetvoid(99), nullptr);
}

// ----- Registry ----------------------------------------------------------------------------------

void setslots(const char *root, const char *key, const char *name, char *buffer) {
  // Fills the four slots that the next registry read or write works from. The last one is the
  // caller's own buffer: a write takes the value from it and a read puts the value into it.
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkey, const_cast<char *>(root));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentreglocation, const_cast<char *>(key));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkeyname, const_cast<char *>(name));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkeytargetbuffer, buffer);
}

TEST_F(ExtTest, RegistryValuesOutliveTheRun) {
  static char value[vk_stringsize];
  strcpy(value, "high score 1200");
  setslots("HKCU", "Software\\Game", "Score", value);
  vk_driver_extrun(vk_driver_extwindowswritereg);
  strcpy(value, "second");
  // The root is given in small letters here but must be stored as "HKCU".
  setslots("hkcu", "Software\\Game", "Other", value);
  vk_driver_extrun(vk_driver_extwindowswritereg);
  std::string file = folder + "/data/morvelanvk/registry";
  EXPECT_EQ(readfile(file), "HKCU\\Software\\Game\\Score=high score 1200\nHKCU\\Software\\Game\\Other=second\n");
  // The next run reads it.
  vk_test_stopandcheck(table);
  // The new table replaces the old one in the fixture, so that the rest of the test and the
  // tear-down work with the engine now running.
  table = vk_test_start();
  strcpy(value, "untouched");
  // Key and name differ in case from the written ones, so this also checks that the look-up
  // ignores case. A failed look-up would leave "untouched" in the buffer.
  setslots("HKCU", "software\\game", "SCORE", value);
  vk_driver_extrun(vk_driver_extwindowsreadreg);
  EXPECT_STREQ(value, "high score 1200");
  // A value written again replaces its line.
  strcpy(value, "1300");
  setslots("HKCU", "Software\\Game", "Score", value);
  vk_driver_extrun(vk_driver_extwindowswritereg);
  EXPECT_EQ(readfile(file), "HKCU\\Software\\Game\\Score=1300\nHKCU\\Software\\Game\\Other=second\n");
}

// The file is written by hand because the engine refuses to write to HKLM, while reading from it
// is allowed.
TEST_F(ExtTest, RegistryRootsAndRefusals) {
  std::string dir = folder + "/data/morvelanvk";
  std::string file = dir + "/registry";
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(file) << "HKLM\\Software\\Vendor\\Path=/opt/game\n";
  static char value[vk_stringsize];
  // For the reads the last field is the text expected in the buffer afterwards; for the writes it
  // is the text to be written.
  struct readcase {
    const char *root, *key, *name, *expected;
  };
  const readcase reads[] = {
      {"hklm", "Software\\Vendor", "Path", "/opt/game"},  // roots ignore case
      {"HKLM", "Software\\Vendor", "Missing", "unchanged"},
      {"HKLM", "Software\\Nothing", "Path", "unchanged"},
      {"HKXX", "Software\\Vendor", "Path", "unchanged"},
      {"HKCU", "Software\\Vendor", "Path", "unchanged"},
  };
  for (const readcase &r : reads) {
    // A read that finds nothing must leave the buffer alone, so this text shows whether it was
    // touched.
    strcpy(value, "unchanged");
    setslots(r.root, r.key, r.name, value);
    vk_driver_extrun(vk_driver_extwindowsreadreg);
    EXPECT_STREQ(value, r.expected) << r.root << "\\" << r.key << "\\" << r.name;
  }
  // Writes that are refused: the machine-wide roots, an unknown root, line ends and "=" in names.
  const readcase writes[] = {
      {"HKLM", "Software\\Vendor", "Path", "/tmp/evil"},   {"hkcr", "exefile", "shell", "x"},
      {"HKZZ", "Software", "Name", "x"},                   {"HKCU", "Soft\nware", "Name", "x"},
      {"HKCU", "Software", "Na=me", "x"},                  {"HKCU", "Software", "Name", "two\nlines"},
  };
  for (const readcase &w : writes) {
    strcpy(value, w.expected);
    setslots(w.root, w.key, w.name, value);
    vk_driver_extrun(vk_driver_extwindowswritereg);
  }
  // One comparison covers all six writes: any that got through would have changed or added a line.
  EXPECT_EQ(readfile(file), "HKLM\\Software\\Vendor\\Path=/opt/game\n");
  // The slots keep copies: a text changed after it was set does not change the slot.
  static char key[vk_stringsize] = "Software\\Vendor";
  // The key's buffer is changed to a key that does not exist after the slot was set. If the slot
  // kept only the pointer, the read would find nothing and "before" would stay.
  strcpy(value, "before");
  setslots("HKLM", key, "Path", value);
  strcpy(key, "Software\\Nothing");
  vk_driver_extgetvoid(vk_driver_extgetosname);  // the name queries leave the slots alone
  vk_driver_extgetvoid(vk_driver_extgetcpuname);
  vk_driver_extrun(vk_driver_extwindowsreadreg);
  EXPECT_STREQ(value, "/opt/game");
}

// ----- Opening addresses ---------------------------------------------------------------------------

TEST_F(ExtTest, OpenAddressStartsXdgOpenWithOneArgument) {
  std::string bin = folder + "/bin";
  mkdir(bin.c_str(), 0755);
  std::string record = folder + "/opened";
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record << "'\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  // The script's folder goes in front of the saved PATH, so it is found before an installed
  // xdg-open while the usual commands can still be found.
  for (const setting &s : saved)
    if (s.name == "PATH") setenv("PATH", (bin + ":" + s.value).c_str(), 1);
  std::string document = folder + "/read me.txt";
  std::ofstream(document) << "text";

  static char text[vk_stringsize];
  // Variable 0 holds the pointer to this buffer and the open call takes the address from there, so
  // each case only has to overwrite the text.
  vk_sys_extsetvarvoid(0, text);
  std::string expected;
  // Runs one address and, if it should open, waits up to 500 * 10 ms = 5 seconds for its line,
  // since the script may finish after the call returns. Waiting for each line also keeps the
  // record in order. A refused address adds nothing to the expected text, so a line from it would
  // break a later comparison.
  auto open = [&](const std::string &address, bool opens) {
    vk_str_copy(text, address.c_str());
    vk_driver_extrun(vk_driver_extopenurl);
    if (!opens) return;
    expected += "1|" + address + "\n";
    for (int i = 0; i < 500 && readfile(record) != expected; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  open("file:///etc/passwd", false);
  open("https://example.com/a page?x=1&y=2", true);
  open("javascript:alert(1)", false);
  open("mailto:someone@example.com", true);
  open("--help", false);
  open(folder + "/missing.txt", false);
  open(folder, false);  // a folder is not a document
  // The scheme is recognised in capitals too, and the address is passed on as it was written.
  open("HTTP://EXAMPLE.COM/", true);
  open(document, true);
  // With no text set at all, the call must start nothing.
  vk_sys_extsetvarvoid(0, nullptr);
  vk_driver_extrun(vk_driver_extopenurl);
  // Gives an opener that should not have started time to leave its line before the last
  // comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readfile(record), expected);
}

// ----- Shortcuts ---------------------------------------------------------------------------------

void setlink(const char *source, const char *icon, const char *dir, const char *file) {
  // Fills the four slots that the link calls share. Writing and deleting both find the link by
  // folder and file name, so the slots must be set again before working on another link.
  vk_driver_extsetvoid(vk_driver_extwindowssetlinksourcefile, const_cast<char *>(source));
  vk_driver_extsetvoid(vk_driver_extwindowssetlinksourceicon, const_cast<char *>(icon));
  vk_driver_extsetvoid(vk_driver_extwindowssetlinktargetdir, const_cast<char *>(dir));
  vk_driver_extsetvoid(vk_driver_extwindowssetlinktargetfile, const_cast<char *>(file));
}

TEST_F(ExtTest, ShortcutsAreWrittenAndDeleted) {
  // The menu and desktop links must have exactly this same content.
  const std::string entry = "[Desktop Entry]\nType=Link\nName=My Game\nURL=https://example.com/\nIcon=/opt/game/icon.png\n";
  setlink("https://example.com/", "/opt/game/icon.png", "Games", "My Game");
  vk_driver_extrun(vk_driver_extwindowswritestartmenulink);
  std::string menu = folder + "/data/applications/Games/My Game.desktop";
  EXPECT_EQ(readfile(menu), entry);
  vk_driver_extrun(vk_driver_extwindowswritedesktoplink);
  std::string desk = folder + "/home/Desktop/My Game.desktop";
  EXPECT_EQ(readfile(desk), entry);
  // A name that already ends in ".desktop" keeps it; XDG_DESKTOP_DIR names the desktop.
  setenv("XDG_DESKTOP_DIR", (folder + "/desk").c_str(), 1);
  // The desktop calls work with an empty folder slot, while the start menu calls refuse one, as
  // the list of bad names below shows.
  setlink("https://example.com/", "", "", "Other.desktop");
  vk_driver_extrun(vk_driver_extwindowswritedesktoplink);
  EXPECT_TRUE(exists(folder + "/desk/Other.desktop"));
  vk_driver_extrun(vk_driver_extwindowsdeletedesktoplink);
  EXPECT_FALSE(exists(folder + "/desk/Other.desktop"));
  // The desktop is again the one under HOME, where the first link still waits to be deleted.
  unsetenv("XDG_DESKTOP_DIR");

  // Deleting needs no address or icon, only the folder and file name. The "Games" folder must go
  // as well once its only link is gone.
  setlink("", "", "Games", "My Game");
  vk_driver_extrun(vk_driver_extwindowsdeletestartmenulink);
  EXPECT_FALSE(exists(menu));
  EXPECT_FALSE(exists(folder + "/data/applications/Games"));
  vk_driver_extrun(vk_driver_extwindowsdeletedesktoplink);
  EXPECT_FALSE(exists(desk));

  // Names that would leave their folder, and texts with line ends, are refused.
  std::ofstream(folder + "/data/keep.desktop") << "keep";
  // The first two names both lead to the file just written: from applications/Games, "../../keep"
  // is data/keep.desktop, and so is "keep" in the folder "..".
  const char *const badnames[][2] = {{"Games", "../../keep"}, {"..", "keep"},       {"Games", "a/b"},
                                     {"Games", ".."},         {"Games", "a\\b"},    {"", "x"},
                                     {"Games", ""},           {"Ga/mes", "x"},      {"Games", "x\ny"}};
  for (const auto &b : badnames) {
    // Each name goes through both a write and a delete, so the kept file must be neither
    // overwritten nor removed.
    setlink("https://example.com/", "", b[0], b[1]);
    vk_driver_extrun(vk_driver_extwindowswritestartmenulink);
    vk_driver_extrun(vk_driver_extwindowsdeletestartmenulink);
  }
  // A line end in the address would put a line of its own, here "Exec=evil", into the entry.
  setlink("https://example.com/\nExec=evil", "", "Games", "x");
  vk_driver_extrun(vk_driver_extwindowswritestartmenulink);
  EXPECT_EQ(readfile(folder + "/data/keep.desktop"), "keep");
  EXPECT_FALSE(exists(folder + "/data/applications/Games/x.desktop"));
  EXPECT_FALSE(exists(folder + "/data/applications/a"));
  EXPECT_FALSE(exists(folder + "/data/applications/Ga"));
}


// A damaged registry file (lines without "=", binary bytes, lines longer than any value) reads as
// far as it holds values and never writes past the 512-byte text.
TEST_F(ExtTest, DamagedRegistryFilesReadSafely) {
  std::string dir = folder + "/data/morvelanvk";
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  // The 16 bytes behind the text are a guard area that shows writes past its end.
  static char value[vk_stringsize + 16];
  // A fixed start value gives the same files on every run, so a failing round number can be
  // repeated. The unsigned arithmetic wraps at 32 bits.
  uint32_t x = 12345;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  // The round count is divided by 200 because each round writes and reads a whole file.
  const int rounds = vk_test_fuzzrounds(100000) / 200;
  for (int round = 0; round < rounds; round++) {
    std::string text = "HKCU\\K\\N=";
    int n = static_cast<int>(next() % 2000);
    for (int i = 0; i < n; i++) {
      uint32_t r = next();
      // Bits 8 and 9 give a line end in one of four cases, bits 10 and 11 an "=" in a quarter of
      // the rest, and otherwise the top byte is used as it is. The text starts with a proper name,
      // so the look-up has a line to match in each round.
      text += (r & 0x300) == 0 ? '\n' : (r & 0xc00) == 0 ? '=' : static_cast<char>(r >> 24);
    }
    std::ofstream(dir + "/registry", std::ios::binary) << text;
    // The whole array is filled first, guard area included; the short text then covers only its
    // start.
    memset(value, 0x5a, sizeof value);
    strcpy(value, "unchanged");
    setslots("HKCU", "K", "N", value);
    vk_driver_extrun(vk_driver_extwindowsreadreg);
    // Whether the value was read or left unchanged, it must end within the 512 bytes.
    ASSERT_LT(strlen(value), static_cast<size_t>(vk_stringsize)) << "round " << round;
    for (int i = vk_stringsize; i < vk_stringsize + 16; i++) ASSERT_EQ(value[i], 0x5a) << "round " << round;
  }
}

}  // namespace
