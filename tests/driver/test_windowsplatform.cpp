// The Windows platform layer (built and run by the Windows build only): the low 4 GiB, frame
// pacing across the counter's sign change, processes, libraries, the message box, the registry,
// the file system, the memory card and loopback sockets.
#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverext.h"
#include "driver/vk_driversocket.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

// True when the address fits in 32 bits. In a build without VK_WIDEPOINTERS there is nothing to
// check, so the answer is true for each pointer.
bool low(const void *p) {
#if VK_WIDEPOINTERS
  return reinterpret_cast<uintptr_t>(p) <= 0xffffffffu;
#else
  (void)p;
  return true;
#endif
}

int g_staticdata = 1;

using WindowsPlatform = VkEngineTest;

// Large blocks are checked at their last byte, base + size - 1, because a block can start low and
// still run past the limit. The reallocated block takes the place of big, so only grown is freed.
// The last two checks cover a static variable and a function of the engine.
TEST_F(WindowsPlatform, HeapsDataAndCodeLieBelow4GiB) {
  void *block = vk_mem_alloc(1000, VK_HERE);
  EXPECT_TRUE(low(block)) << block;
  vk_mem_dealloc(block, VK_HERE);
  void *big = vk_driver_lowalloc(64 << 20);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(low(static_cast<char *>(big) + (64 << 20) - 1)) << big;
  void *grown = vk_driver_lowrealloc(big, 96 << 20);
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(low(static_cast<char *>(grown) + (96 << 20) - 1)) << grown;
  vk_driver_lowfree(grown);
  EXPECT_TRUE(low(&g_staticdata));
  EXPECT_TRUE(low(reinterpret_cast<const void *>(&vk_driver_start)));
}

// Starting just before the low 32 bits of the counter change sign (from positive to negative,
// and from negative to positive), no frame counts as a long pause.
TEST_F(WindowsPlatform, PacingKeepsShortFramesAcrossTheCounterSignChange) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  for (int64_t edge : {int64_t{0x80000000}, int64_t{0x100000000}}) {
    // The mask clears the low 32 bits of the counter and keeps the high ones, so target lies in
    // the counter's present 4294967296-tick span, one second before the edge.
    QueryPerformanceCounter(&now);
    // One second (frequency ticks) before the edge, ahead of the counter.
    int64_t target = (now.QuadPart & ~int64_t{0xffffffff}) + edge - frequency.QuadPart;
    // If that moment has already passed, the same low word comes round again one span later. With
    // 10000000 ticks a second, a low word of 0x90000000 is past the first edge, so 2^32 is added.
    // The offset set below is therefore never negative.
    if (target < now.QuadPart) target += int64_t{1} << 32;
    vk_driver_windowssetcounteroffset(target - now.QuadPart);
    int longest = 0, frames = 0;
    DWORD start = GetTickCount();
    // The loop runs 1300 ms: about one second up to the edge and 300 ms beyond it. The unsigned
    // subtraction stays right even if GetTickCount wraps.
    while (GetTickCount() - start < 1300) {
      vk_driver_framepacing();
      int t = vk_driver_gettimer();
      if (t > longest) longest = t;
      frames++;
    }
    // The offset is taken away before the checks, so the next edge and the later tests start from
    // the real counter.
    vk_driver_windowssetcounteroffset(0);
    EXPECT_LE(longest, 100) << "edge " << std::hex << edge;
    // Without this, a loop that measured hardly any frames would pass the check on the longest
    // one.
    EXPECT_GT(frames, 10);
  }
}

// The helper program writes its arguments, one a line, into the file named by its last argument.
TEST_F(WindowsPlatform, SpawnedProgramGetsItsNameThenTheArgument) {
  std::string out = vk_test_binarydir() + "/windowshelper.txt";
  // A file left by an earlier run would hide a helper that never started.
  remove(out.c_str());
  ASSERT_EQ(vk_driver_run(VK_TEST_WINDOWSHELPER, out.c_str()), 1);
  // The file is read straight after the call, with no wait here, so the test relies on
  // vk_driver_run lasting until the helper has written it.
  std::ifstream in(out);
  std::string name, argument, end;
  std::getline(in, name);
  std::getline(in, argument);
  EXPECT_NE(name.find("vk_testwindowshelper"), std::string::npos) << name;
  EXPECT_EQ(argument, out);
  // The helper must have received its own name and one argument, nothing after them.
  EXPECT_FALSE(std::getline(in, end));
  EXPECT_EQ(vk_driver_run("missing/nothing.exe", "x"), 0);
}

// The two exports return different numbers, 1 and 2, so a lookup that gave the wrong function
// would show. An unknown name and a missing library both give null.
TEST_F(WindowsPlatform, LibraryExportsAreFoundWithOrWithoutTheUnderscore) {
  void *library = vk_driver_openlibrary(VK_TEST_WINDOWSLIBRARY);
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(low(library));
  auto plain = reinterpret_cast<int (*)()>(vk_driver_getlibrary(library, "vk_testwindows_plain"));
  auto underscored = reinterpret_cast<int (*)()>(vk_driver_getlibrary(library, "vk_testwindows_underscored"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(underscored, nullptr);
  EXPECT_EQ(plain(), 1);
  EXPECT_EQ(underscored(), 2);
  EXPECT_EQ(vk_driver_getlibrary(library, "vk_testwindows_none"), nullptr);
  EXPECT_EQ(vk_driver_libraryowns(library, vk_driver_lowfunction(reinterpret_cast<vk_tanyfunction>(plain))), 1);
  // The function pointers point into the library, so they must not be called after this.
  vk_driver_closelibrary(library);
  EXPECT_EQ(vk_driver_openlibrary("no/such/library.dll"), nullptr);
}

// Keeps the text of a static control of the box.
BOOL CALLBACK statictext(HWND child, LPARAM found) {
  char name[64], t[512];
  GetClassNameA(child, name, sizeof name);
  // A static control without text is passed over. If several have text, the last one visited is
  // kept.
  if (_stricmp(name, "Static") == 0 && GetWindowTextA(child, t, sizeof t) > 0)
    *reinterpret_cast<std::string *>(found) = t;
  // TRUE keeps the enumeration going through the remaining children.
  return TRUE;
}

// A watcher finds the box by its caption, reads its text and presses OK.
TEST_F(WindowsPlatform, MessageBoxIsFoundReadAndClosedByAWatcher) {
  if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
  std::string text;
  // The message box holds the calling thread until it is closed, so a second thread has to press
  // OK. It looks every 20 ms, up to 500 times, about ten seconds. If it finds no box, text stays
  // empty.
  std::thread watcher([&text] {
    for (int i = 0; i < 500; i++) {
      HWND box = FindWindowA("#32770", "Morvelan Vk");
      if (box) {
        EnumChildWindows(box, statictext, reinterpret_cast<LPARAM>(&text));
        // Posting the OK command returns at once, so the watcher doesn't wait for the box to
        // handle it.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  });
  std::string printed = vk_test_capture([] { vk_driver_messagebox("Something went wrong"); });
  // The watcher writes text, so it must have ended before text is compared.
  watcher.join();
  EXPECT_EQ(text, "Something went wrong");
  EXPECT_EQ(printed, "Something went wrong\n");
}

// ----- Registry -----------------------------------------------------------------------------------

// Reads root\location\name through the extension calls; "(unchanged)" when nothing was read.
std::string regread(const char *root, const char *location, const char *name) {
  // The buffer is static, so the address handed to the extension stays valid after the return. The
  // caller gets a std::string copy, which the next call can't overwrite.
  static char target[512];
  strcpy(target, "(unchanged)");
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkey, const_cast<char *>(root));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentreglocation, const_cast<char *>(location));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkeyname, const_cast<char *>(name));
  vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkeytargetbuffer, target);
  vk_driver_extrun(vk_driver_extwindowsreadreg);
  return target;
}

// Each text must fit in 128 bytes with its terminator.
void regwrite(const char *root, const char *location, const char *name, const char *value) {
  // The texts are kept by copy: the caller's buffers may change before the command.
  char buffers[4][128];
  const char *texts[4] = {root, location, name, value};
  for (int i = 0; i < 4; i++) strcpy(buffers[i], texts[i]);
  // This counts on the four command numbers following one another in the order root, location,
  // name, value.
  for (int i = 0; i < 4; i++) vk_driver_extsetvoid(vk_driver_extwindowssetcurrentregkey + i, buffers[i]);
  for (auto &b : buffers) strcpy(b, "changed");
  vk_driver_extrun(vk_driver_extwindowswritereg);
}

const char kregkey[] = "Software\\MorvelanVkTest";

// The root is written in small letters and read back in capitals, so its case must not matter. A
// missing value, a missing key and an unknown root each leave the target buffer as it was. The
// greeting is not deleted, because the next test reads it in a later run.
TEST_F(WindowsPlatform, RegistryValuesAreWrittenAndReadUnderTheUserRoots) {
  regwrite("hkcu", kregkey, "greeting", "hello from the engine");
  EXPECT_EQ(regread("HKCU", kregkey, "greeting"), "hello from the engine");
  EXPECT_EQ(regread("HKCU", kregkey, "missing"), "(unchanged)");
  EXPECT_EQ(regread("HKCU", "Software\\MorvelanVkTest\\None", "greeting"), "(unchanged)");
  EXPECT_EQ(regread("HKXX", kregkey, "greeting"), "(unchanged)");
  // The machine-wide roots are refused.
  for (const char *root : {"HKLM", "hkcr"}) {
    regwrite(root, kregkey, "refused", "no");
    EXPECT_EQ(regread(root, kregkey, "refused"), "(unchanged)") << root;
  }
}

// Run again by CTest after the run above: what it wrote is still there.
TEST_F(WindowsPlatform, RegistryValueOfAnEarlierRunIsRead) {
  // Within the first run the test above has just written the value, so finding it would prove
  // nothing about an earlier run.
  if (getenv("MORVELANVK_REGISTRYNEXTRUN") == nullptr) GTEST_SKIP() << "checked by the registry's second run";
  EXPECT_EQ(regread("HKCU", kregkey, "greeting"), "hello from the engine");
}

TEST_F(WindowsPlatform, SystemNamesComeFromTheRegistry) {
  char product[512] = "", processor[512] = "";
  DWORD size = sizeof product;
  ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                         RRF_RT_REG_SZ, nullptr, product, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetosname)), product);
  // RegGetValueA stores the length it copied in size, so the capacity must be set again before the
  // second call.
  size = sizeof processor;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor", "ProcessorNameString",
                   RRF_RT_REG_SZ, nullptr, processor, &size) != ERROR_SUCCESS)
    strcpy(processor, "Unknown");
  EXPECT_STREQ(static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetcpuname)), processor);
  EXPECT_STREQ(static_cast<char *>(vk_driver_extgetvoid(vk_driver_extgetgpuname)), "Unknown");
  EXPECT_EQ(vk_driver_extgetvoid(vk_driver_extnone), nullptr);
}

// ----- File system ------------------------------------------------------------------------------------

TEST_F(WindowsPlatform, NamesConvertBetweenTheTwoForms) {
  // Runs of separators become one, and a separator at the end is kept. Both conversions work in
  // place, so each gets its own copy of the input.
  const struct {
    const char *in, *to, *from;
  } cases[] = {{"C:\\a\\\\b\\", "C:\\a\\b\\", "C:/a/b/"},
               {"dir/sub//file.txt", "dir\\sub\\file.txt", "dir/sub/file.txt"},
               {"", "", ""}};
  for (const auto &c : cases) {
    char to[512], from[512];
    strcpy(to, c.in);
    strcpy(from, c.in);
    vk_driver_convertnametofilesystem(to);
    vk_driver_convertnamefromfilesystem(from);
    EXPECT_STREQ(to, c.to) << c.in;
    EXPECT_STREQ(from, c.from) << c.in;
  }
}

// Mode 0 opens for update and creates a missing file, while mode 1 gives null for a missing one.
// Mode 2 gives null here although the file exists.
TEST_F(WindowsPlatform, UpdateOpenCreatesOnlyAMissingFileAndKeepsAnExistingOne) {
  std::string name = vk_test_binarydir() + "/windowsfile.bin";
  remove(name.c_str());
  int size = -1;
  void *f = vk_driver_fileopen(name.c_str(), 0, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(low(f));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(vk_driver_filewrite(f, "abcdef", 6), 6);
  vk_driver_fileclose(f);
  f = vk_driver_fileopen(name.c_str(), 0, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 6);
  // From offset 2 of "abcdef", three bytes read "cde". The zeroed fourth byte of b ends the
  // string.
  EXPECT_EQ(vk_driver_fileseek(f, 2, 0), 0);
  char b[4] = {};
  EXPECT_EQ(vk_driver_fileread(f, b, 3), 3);
  EXPECT_STREQ(b, "cde");
  // The position is 5 after the read, so the 4 bytes found at the next open show that the length
  // comes from the argument and not from the position.
  EXPECT_EQ(vk_driver_filetruncate(f, 4), 0);
  vk_driver_fileclose(f);
  f = vk_driver_fileopen(name.c_str(), 1, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 4);
  vk_driver_fileclose(f);
  EXPECT_EQ(vk_driver_fileopen(name.c_str(), 2, &size), nullptr);
  EXPECT_EQ(vk_driver_filecreatenew(name.c_str()), 0);
  EXPECT_EQ(vk_driver_fileissame(name.c_str(), name.c_str()), 1);
  EXPECT_EQ(vk_driver_filekill(name.c_str()), 1);
  EXPECT_EQ(vk_driver_filekill(name.c_str()), 0);
  EXPECT_EQ(vk_driver_fileopen(name.c_str(), 1, &size), nullptr);
  EXPECT_EQ(vk_driver_filecreatenew(name.c_str()), 1);
  EXPECT_EQ(vk_driver_filekill(name.c_str()), 1);
}

TEST_F(WindowsPlatform, ListingsDirectoriesAndVolumes) {
  char saved[512];
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the folder is deleted.
  vk_driver_getcurrentdirectory(saved);
  std::string folder = vk_test_binarydir() + "/windowslisting";
  std::string sub = folder + "/sub";
  vk_driver_createdirectory(folder.c_str());
  ASSERT_NE(vk_driver_createdirectory(sub.c_str()), 0);
  FILE *f = fopen((folder + "/one.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ASSERT_EQ(vk_driver_setcurrentdirectory(folder.c_str()), 0);
  char name[512], current[512];
  vk_driver_getcurrentdirectory(current);
  EXPECT_EQ(std::string(current), std::string(folder) + "/") << "the drive is left out";
  // The file listing leaves out "sub" and the directory listing leaves out "one.txt". An empty
  // name marks the end of either.
  vk_driver_getfirstfile(name);
  EXPECT_STREQ(name, "one.txt");
  vk_driver_getnextfile(name);
  EXPECT_STREQ(name, "");
  vk_driver_closegetfile();
  vk_driver_getfirstdirectory(name);
  EXPECT_STREQ(name, "sub");
  vk_driver_getnextdirectory(name);
  EXPECT_STREQ(name, "");
  vk_driver_closegetdirectory();
  ASSERT_EQ(vk_driver_setcurrentdirectory("sub"), 0);
  vk_driver_getfirstdirectory(name);
  EXPECT_STREQ(name, "") << "no dots";
  vk_driver_closegetdirectory();
  vk_driver_setparentdirectory();
  vk_driver_getcurrentdirectory(current);
  EXPECT_EQ(std::string(current), std::string(folder) + "/");
  EXPECT_EQ(vk_driver_deletedirectory("sub"), 1);
  EXPECT_EQ(vk_driver_filekill("one.txt"), 1);
  vk_driver_setcurrentdirectory(saved);
  EXPECT_EQ(vk_driver_deletedirectory(folder.c_str()), 1);

  vk_driver_getfirstvolume(name);
  EXPECT_STREQ(name, "A:");
  // Each letter from A to Z is expected in turn, whether or not such a drive exists, then an empty
  // name.
  for (char letter = 'B'; letter <= 'Z'; letter++) {
    vk_driver_getnextvolume(name);
    EXPECT_EQ(name, std::string(1, letter) + ":");
  }
  vk_driver_getnextvolume(name);
  EXPECT_STREQ(name, "");
  vk_driver_getcurrentvolume(name);
  EXPECT_EQ(strlen(name), 2u);
  EXPECT_EQ(name[1], ':');
  vk_driver_getspecialdirectory(name, vk_driver_specialdirtmp);
  EXPECT_EQ(strchr(name, '\\'), nullptr) << name;
  EXPECT_NE(name[0], 0);
}

TEST_F(WindowsPlatform, MemoryCardSavesReplaceWholeAndRefuseNamesWithPathParts) {
  char folder[512];
  vk_driver_getmemorycarddirectory(folder);
  ASSERT_NE(folder[0], 0);
  const char name[] = "windowscardtest";
  std::string file = std::string(folder) + "/" + name + ".sav";
  std::string longer(5000, 'x'), shorter = "abc";
  ASSERT_EQ(vk_driver_memorycardsave(name, longer.data(), 5000), 0);
  // The second save is shorter than the first, 3 bytes after 5000, so any rest of the old content
  // would show in the loaded size.
  ASSERT_EQ(vk_driver_memorycardsave(name, shorter.data(), 3), 0);
  void *buffer = nullptr;
  int size = 0;
  ASSERT_EQ(vk_driver_memorycardload(name, &buffer, &size), 0);
  EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(size)), "abc");
  // The load allocates the buffer from the engine's heap, and the caller frees it.
  vk_mem_dealloc(buffer, VK_HERE);
  // A save of zero bytes is refused with 1 and leaves the earlier file there, as the deletion on
  // the next line shows.
  EXPECT_EQ(vk_driver_memorycardsave(name, shorter.data(), 0), 1);
  EXPECT_EQ(vk_driver_filekill(file.c_str()), 1);
  EXPECT_EQ(vk_driver_memorycardload(name, &buffer, &size), 1);
  // The variable still held the freed address, so the failed load must have set it to null.
  EXPECT_EQ(buffer, nullptr);
  for (const char *bad : {"../escape", "sub/card", "sub\\card", "c:card", "..", ""})
    EXPECT_EQ(vk_driver_memorycardsave(bad, shorter.data(), 3), 5) << bad;
}

// ----- Sockets ------------------------------------------------------------------------------------------

TEST_F(WindowsPlatform, LoopbackConnectionsCarryBytesBothWays) {
  ASSERT_EQ(vk_driver_networkinstall(), 0);
  const char server[] = "127.0.0.1,47147";
  // The call returns null without waiting for a client, but leaves the address listening: the
  // client connects on the next line, before the server side is called again.
  EXPECT_EQ(vk_driver_networkserverconnect(server), nullptr) << "nobody waits yet";
  vk_tdriverconnection *client = vk_driver_networkclientconnect(server);
  ASSERT_NE(client, nullptr);
  vk_tdriverconnection *peer = nullptr;
  for (int i = 0; i < 100 && peer == nullptr; i++) {
    peer = vk_driver_networkserverconnect(server);
    if (peer == nullptr) Sleep(10);
  }
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer->address, "127.0.0.1");
  EXPECT_EQ(vk_driver_networkwrite(client, "ping", 4), 4);
  char b[8] = {};
  int got = 0;
  // A read gives 0 while nothing has arrived, so it is repeated for about a second.
  for (int i = 0; i < 100 && got == 0; i++) {
    got = vk_driver_networkread(peer, b, sizeof b);
    if (got == 0) Sleep(10);
  }
  EXPECT_EQ(got, 4);
  EXPECT_STREQ(b, "ping");
  EXPECT_EQ(vk_driver_networkread(peer, b, sizeof b), 0) << "nothing more waits";
  EXPECT_EQ(vk_driver_networkgetstatus(peer), 1);
  vk_driver_networkdisconnect(client);
  for (int i = 0; i < 100 && vk_driver_networkgetstatus(peer); i++) {
    vk_driver_networkread(peer, b, sizeof b);
    Sleep(10);
  }
  EXPECT_EQ(vk_driver_networkgetstatus(peer), 0) << "a closed peer breaks the record";
  EXPECT_EQ(vk_driver_networkclientconnect("127.0.0.1,1"), nullptr);
  EXPECT_EQ(vk_driver_networkclientconnect("not an address,80"), nullptr);
  char address[512];
  vk_driver_networkgetaddressbyname("localhost", address);
  EXPECT_STREQ(address, "127.0.0.1");
  vk_driver_networkuninstall();
}

// The peers of tests/driver/windowspeers.sh on the host's loopback (python3 tests/tools/socketpeer.py):
// one listens (the engine dials it), one dials (the engine serves it); each sends 1 MiB of its
// pattern while it receives the engine's, then closes.
const int kexchange = 1 << 20;
const int kengineseed = 11, kpeerseed = 29;

std::vector<uint8_t> pattern(int seed, int size) {
  std::vector<uint8_t> p(static_cast<size_t>(size));
  // The i * 7 part repeats every 256 bytes, and i >> 9 shifts it by one in each 512-byte block, so
  // a block lost or sent twice shows. With seed 11, byte 0 is 11, byte 1 is 18 and byte 512 is 12.
  for (int i = 0; i < size; i++) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  return p;
}

// Writes and reads take turns because the peer also sends while it receives. If each side sent its
// whole megabyte first, both could fill the socket buffers and wait for each other.
void exchange(vk_tdriverconnection *c) {
  std::vector<uint8_t> out = pattern(kengineseed, kexchange), in(kexchange);
  int sent = 0, got = 0;
  DWORD start = GetTickCount();
  while ((sent < kexchange || got < kexchange) && GetTickCount() - start < 60000) {
    // Either call may move fewer bytes than asked, so the totals grow by what it returns. Once one
    // direction is complete, its call gets a length of zero and must leave the connection's status
    // at 1.
    int w = vk_driver_networkwrite(c, out.data() + sent, std::min(kexchange - sent, 100000));
    int r = vk_driver_networkread(c, in.data() + got, kexchange - got);
    sent += w;
    got += r;
    ASSERT_EQ(vk_driver_networkgetstatus(c), 1);
    if (w == 0 && r == 0) Sleep(1);
  }
  ASSERT_EQ(sent, kexchange);
  ASSERT_EQ(got, kexchange);
  EXPECT_TRUE(in == pattern(kpeerseed, kexchange)) << "the peer's bytes arrive as sent";
  char byte;
  // The 60 seconds still count from the start of the exchange. Any byte beyond the agreed megabyte
  // would make the read return 1 and fail.
  while (vk_driver_networkgetstatus(c) == 1 && GetTickCount() - start < 60000) {
    EXPECT_EQ(vk_driver_networkread(c, &byte, 1), 0);
    Sleep(2);
  }
  EXPECT_EQ(vk_driver_networkgetstatus(c), 0) << "the peer closed";
  EXPECT_EQ(vk_driver_networkwrite(c, out.data(), 10), 0);
}

TEST_F(WindowsPlatform, SocketsExchangeWithPython3PeersOnTheHost) {
  const char *ports = getenv("MORVELANVK_PEERPORTS");
  int dialport = 0, serveport = 0;
  // The variable must hold two port numbers, the one to dial and then the one to serve, as in
  // "5001,5002".
  if (ports == nullptr || sscanf(ports, "%d,%d", &dialport, &serveport) != 2)
    GTEST_SKIP() << "run against its peers by driver.sockets_peers";
  ASSERT_EQ(vk_driver_networkinstall(), 0);
  std::string dial = "127.0.0.1," + std::to_string(dialport), serve = "127.0.0.1," + std::to_string(serveport);
  vk_tdriverconnection *c = nullptr;
  // The peer may not be listening yet, so the engine dials every 20 ms for at least 30 seconds.
  for (int i = 0; i < 1500 && c == nullptr; i++) {
    c = vk_driver_networkclientconnect(dial.c_str());
    if (c == nullptr) Sleep(20);
  }
  ASSERT_NE(c, nullptr);
  exchange(c);
  vk_driver_networkdisconnect(c);
  // The loop below stops as soon as c is set, so the old connection must be cleared first.
  c = nullptr;
  for (int i = 0; i < 1500 && c == nullptr; i++) {
    c = vk_driver_networkserverconnect(serve.c_str());
    if (c == nullptr) Sleep(20);
  }
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->address, "127.0.0.1");
  exchange(c);
  vk_driver_networkdisconnect(c);
  vk_driver_networkuninstall();
}

}  // namespace
#endif
