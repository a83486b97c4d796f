// System module state: install, options without a store, timer, temporary names, progress report,
// variable slots, peeks and pokes, byte copies and the fatal report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "common/vk_testenv.h"
#include "core/test_sysfixture.h"
#include "core/vk_lowmem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"

namespace {

// Sets the state of the system module with one call and reads it back with another, or compares it
// with the driver, a field store or raw bytes. That state belongs to the whole process, so the
// fixture installs the module anew before and after each test, and a test that lends the module a
// store or a hook takes it back before it ends. Reports that end the process run in a child
// process, where the exit code and the text on stderr are checked.
class SysTest : public VkSysSuite<::testing::Test> {};

// Each setting is first moved off the value expected after the install, so a setting the install
// forgot would show.
TEST_F(SysTest, InstallClearsAllButTheCommandLine) {
  vk_sys_setcommandline("game.mvk");
  vk_sys_setdebugmode(2);
  vk_sys_setlogfilename("other.log");
  vk_sys_enablelog();
  vk_sys_extsetvarint(3, 77);
  vk_sys_forcetimer(500);
  int store = 0;
  // The int is no real store. Only its address matters here, so no option may be read or written
  // until the install has dropped it.
  vk_sys_setfield(reinterpret_cast<vk_tfield *>(&store));
  vk_sys_setprogressbarsequence(9);
  // The callback would return 5, so the 0 expected after the install shows that it is gone.
  vk_sys_setprogressbar(nullptr, 4, [](const char *) { return 5; });

  vk_sys_install();
  EXPECT_STREQ(vk_sys_getcommandline(), "game.mvk");
  EXPECT_EQ(vk_sys_getdebugmode(), 1);
  EXPECT_STREQ(vk_sys_getlogfilename(), "morvelanvk.log");
  EXPECT_EQ(vk_sys_islogenabled(), 0);
  EXPECT_EQ(vk_sys_extgetvarint(3), 0);
  EXPECT_EQ(vk_sys_gettimer(), vk_driver_gettimer());
  EXPECT_EQ(vk_sys_getfield(), nullptr);
  EXPECT_EQ(vk_sys_getprogressbarsequence(), 0);
  EXPECT_EQ(vk_sys_launchprogressbar("step"), 0);
  vk_sys_uninstall();
  EXPECT_STREQ(vk_sys_getcommandline(), "game.mvk");
}

TEST_F(SysTest, InstallKeepsTheRandomSeed) {
  vk_sys_setrandomseed(1234);
  vk_sys_install();
  EXPECT_EQ(vk_sys_getrandomseed(), 1234);
}

TEST_F(SysTest, LongTextsAreCut) {
  std::string longtext(700, 'x');
  vk_sys_setcommandline(longtext.c_str());
  // 511 characters and the terminator fill a 512-byte string; the other 189 of the 700 are
  // dropped.
  EXPECT_EQ(strlen(vk_sys_getcommandline()), 511u);
  vk_sys_setlogfilename(longtext.c_str());
  EXPECT_EQ(strlen(vk_sys_getlogfilename()), 511u);
  vk_sys_setcommandline(nullptr);
  EXPECT_STREQ(vk_sys_getcommandline(), "");
}

TEST_F(SysTest, OptionsWithoutAStore) {
  vk_sys_setfield(nullptr);
  EXPECT_EQ(vk_sys_getpack(), 0);
  vk_sys_setpack(9);
  EXPECT_EQ(vk_sys_getpack(), 0);
  // The log switch works without a store, unlike the pack option above, which then has nowhere to
  // be kept.
  vk_sys_enablelog();
  EXPECT_EQ(vk_sys_islogenabled(), 1);
  vk_sys_disablelog();
  EXPECT_EQ(vk_sys_islogenabled(), 0);
}

TEST_F(SysTest, ClearLogDeletesTheLogFile) {
  std::string name = vk_test_binarydir() + "/sys_clearlog.log";
  FILE *f = fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("old lines\n", f);
  fclose(f);
  vk_sys_setlogfilename(name.c_str());
  vk_sys_clearlog();
  EXPECT_EQ(access(name.c_str(), F_OK), -1);
  vk_sys_clearlog();  // no file: nothing happens
}

TEST_F(SysTest, OptionsInTheStore) {
  vk_tfield *store = vk_field_new();
  vk_field_insertkey(store, "morvelan_pack", "3", "int1limit(0,6)");
  vk_field_insertkey(store, "morvelan_logfile", "0", "");
  vk_sys_setfield(store);
  EXPECT_EQ(vk_sys_getpack(), 3);
  struct packcase {
    int pack;
    const char *stored;
  };
  // Values outside 0..6, the limits in the key's type, are stored as the nearest limit: 9 becomes
  // "6" and -4 becomes "0".
  const packcase cases[] = {{5, "5"}, {9, "6"}, {-4, "0"}, {0, "0"}};
  for (const packcase &c : cases) {
    vk_sys_setpack(c.pack);
    EXPECT_STREQ(vk_field_getnamedkeyvalue(store, "morvelan_pack"), c.stored) << c.pack;
    EXPECT_EQ(vk_sys_getpack(), atoi(c.stored)) << c.pack;
  }
  vk_sys_enablelog();
  EXPECT_STREQ(vk_field_getnamedkeyvalue(store, "morvelan_logfile"), "1");
  EXPECT_EQ(vk_sys_islogenabled(), 1);
  vk_sys_disablelog();
  EXPECT_STREQ(vk_field_getnamedkeyvalue(store, "morvelan_logfile"), "0");
  EXPECT_EQ(vk_sys_islogenabled(), 0);
  // A store without the keys: reads give 0, writes add nothing.
  vk_tfield *bare = vk_field_new();
  vk_sys_setfield(bare);
  EXPECT_EQ(vk_sys_getpack(), 0);
  vk_sys_setpack(4);
  vk_sys_enablelog();
  EXPECT_EQ(vk_field_getnbkey(bare), 0);
  // No key was added, yet the log counts as enabled: the module keeps that switch itself as well
  // as writing it to a store that has the key.
  EXPECT_EQ(vk_sys_islogenabled(), 1);
  // Setting a store takes no reference and frees nothing.
  vk_sys_setfield(nullptr);
  // The module was detached first, so it holds no pointer to a freed store. Both stores are still
  // the test's own to free.
  vk_field_free(bare);
  vk_field_free(store);
}

TEST_F(SysTest, ForcedTimer) {
  vk_sys_forcetimer(33);
  EXPECT_EQ(vk_sys_gettimer(), 33);
  // 0 ends the forcing and brings the driver's timer back; it does not freeze the time at 0.
  vk_sys_forcetimer(0);
  EXPECT_EQ(vk_sys_gettimer(), vk_driver_gettimer());
}

TEST_F(SysTest, TemporaryNamesCountUp) {
  vk_tstring a, b, c;
  vk_sys_getfiletmp(a);
  vk_sys_getfiletmp(b);
  vk_sys_getnametmp(c);
  std::smatch m;
  // std::smatch keeps iterators into the string it matched, so the names need std::string copies
  // that live as long as m is read.
  std::string sa(a), sb(b), sc(c);
  ASSERT_TRUE(std::regex_match(sa, m, std::regex("tmp_[a-z]{4}([0-9]+)\\.tmp"))) << a;
  // The number is taken out now because the next match overwrites m. File names and plain names
  // share one counter, so the three calls give n, n + 1 and n + 2.
  int n = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_match(sb, m, std::regex("tmp_[a-z]{4}([0-9]+)\\.tmp"))) << b;
  EXPECT_EQ(std::stoi(m[1]), n + 1);
  ASSERT_TRUE(std::regex_match(sc, m, std::regex("tmp_[a-z]{4}([0-9]+)"))) << c;
  EXPECT_EQ(std::stoi(m[1]), n + 2);
}

TEST_F(SysTest, TemporaryLettersComeFromTheGenerator) {
  vk_tstring a, b;
  vk_sys_setrandomseed(77);
  vk_sys_getnametmp(a);
  vk_sys_setrandomseed(77);
  vk_sys_getnametmp(b);
  // The 8 bytes are "tmp_" and the four letters. The digits behind them differ even with equal
  // seeds, since the counter keeps going up.
  EXPECT_EQ(memcmp(a, b, 8), 0) << a << " " << b;
  // Four draws: the seed moved on four steps.
  vk_sys_setrandomseed(77);
  for (int i = 0; i < 4; i++) vk_sys_getrandom();
  int after = vk_sys_getrandomseed();
  vk_sys_setrandomseed(77);
  vk_sys_getnametmp(a);
  EXPECT_EQ(vk_sys_getrandomseed(), after);
}

// The callback receives nothing but the text, so what it was given is left in a global for the
// test to read.
std::string g_progresstext;
int progress(const char *text) {
  g_progresstext = text;
  return 42;
}

TEST_F(SysTest, ProgressReportCallsTheNativeCallback) {
  EXPECT_EQ(vk_sys_launchprogressbar("nothing set"), 0);
  vk_sys_setprogressbar(nullptr, 0, progress);
  EXPECT_EQ(vk_sys_launchprogressbar("loading level"), 42);
  EXPECT_EQ(g_progresstext, "loading level");
  // A null callback takes the report away again, and a launch then gives 0 as it did before one
  // was set.
  vk_sys_setprogressbar(nullptr, 0, nullptr);
  EXPECT_EQ(vk_sys_launchprogressbar("again"), 0);
}

TEST_F(SysTest, PurgeAllReleasesCachedObjects) {
  vk_sys_purgeall();  // nothing installed: nothing to do
  vk_stream_install();
  // Counted after the stream install, so that blocks taken by the install itself are not mistaken
  // for cached streams.
  int before = vk_lowmem_getnbusedblock();
  vk_stream_free(vk_stream_new());
  EXPECT_GT(vk_lowmem_getnbusedblock(), before) << "a freed stream is kept for reuse";
  vk_sys_purgeall();
  EXPECT_EQ(vk_lowmem_getnbusedblock(), before);
  vk_stream_uninstall();
}

TEST_F(SysTest, VariableSlots) {
  vk_sys_extsetvarfloat(3, 1.0f);
  // A slot keeps raw 32 bits without converting them: 1.0f is 0x3f800000, which reads as the
  // integer 1065353216.
  EXPECT_EQ(vk_sys_extgetvarint(3), 1065353216);
  EXPECT_EQ(vk_sys_extgetvarlong(3), 1065353216L);
  vk_sys_extsetvarint(15, -2);
  EXPECT_EQ(vk_sys_extgetvarlong(15), -2L);
  static int x;  // the slots hold 32-bit addresses: a static, not a local
  vk_sys_extsetvarvoid(0, &x);
  EXPECT_EQ(vk_sys_extgetvarvoid(0), &x);
  vk_sys_extsetvarlong(1, vk_long(0x12345678));
  EXPECT_EQ(vk_sys_extgetvarint(1), 0x12345678);
  EXPECT_FLOAT_EQ(vk_sys_extgetvarfloat(3), 1.0f);
  // Outside 0..15: reads give 0, writes change nothing.
  for (int index : {16, -1, 1000}) {
    vk_sys_extsetvarint(index, 5);
    vk_sys_extsetvarfloat(index, 5.0f);
    vk_sys_extsetvarvoid(index, &x);
    vk_sys_extsetvarlong(index, vk_long(5));
    EXPECT_EQ(vk_sys_extgetvarint(index), 0);
    EXPECT_EQ(vk_sys_extgetvarfloat(index), 0.0f);
    EXPECT_EQ(vk_sys_extgetvarlong(index), 0L);
    EXPECT_EQ(vk_sys_extgetvarvoid(index), nullptr);
  }
  // Slots 0, 1, 3 and 15 were written above and the others must still be 0. An index wrapped by 16
  // instead of refused would show here: 1000 would land in slot 8.
  for (int index = 0; index < 16; index++)
    if (index != 0 && index != 1 && index != 3 && index != 15) {
      EXPECT_EQ(vk_sys_extgetvarint(index), 0) << index;
    }
}

// The getters in the table share one signature, so a single loop can check each of them on the
// buffer and on null. The long getters return another type and are checked apart.
struct peekcase {
  const char *name;
  int (*get)(const void *, int);
  int offset;
  int expected;
};

// Bytes 0..7: 01 ff 80 7f 00 80 ff ff
const uint8_t kbytes[8] = {0x01, 0xff, 0x80, 0x7f, 0x00, 0x80, 0xff, 0xff};

// The lowest address gives the lowest byte. At offset 1 the bytes ff 80 7f 00 make 0x007f80ff as
// an int, and ff 80 make 0x80ff, which is 33023 unsigned and -32513 signed.
const peekcase kpeeks[] = {
    {"getint8", vk_sys_getint8, 1, -1},
    {"getint8", vk_sys_getint8, 3, 127},
    {"getuint8", vk_sys_getuint8, 1, 255},
    {"getint16", vk_sys_getint16, 1, static_cast<int16_t>(0x80ff)},
    {"getint16cpu", vk_sys_getint16cpu, 4, static_cast<int16_t>(0x8000)},
    {"getuint16", vk_sys_getuint16, 1, 0x80ff},
    {"getuint16cpu", vk_sys_getuint16cpu, 5, 0xff80},
    {"getint", vk_sys_getint, 1, 0x007f80ff},
    {"getintcpu", vk_sys_getintcpu, 3, static_cast<int>(0xff80007fu)},
    {"getint", vk_sys_getint, 4, static_cast<int>(0xffff8000u)},
};

TEST_F(SysTest, PeeksReadUnalignedLittleEndian) {
  for (const peekcase &c : kpeeks) {
    EXPECT_EQ(c.get(kbytes, c.offset), c.expected) << c.name << " at " << c.offset;
    EXPECT_EQ(c.get(nullptr, c.offset), 0) << c.name << " on null";
  }
  EXPECT_EQ(vk_sys_getlong(kbytes, 1), 0x007f80ffL);
  EXPECT_EQ(vk_sys_getlongcpu(nullptr, 1), 0L);
  // A pointer and an offset that meet inside the buffer.
  EXPECT_EQ(vk_sys_getuint8(kbytes + 6, -5), 0xff);
}

TEST_F(SysTest, PokesWriteUnalignedLittleEndianAndReadBack) {
  static uint8_t b[16];  // it holds 32-bit addresses of itself and of x: statics, not locals
  // The filler 0xcc shows which bytes a poke left alone, such as b[2] after the one-byte write at
  // 1.
  memset(b, 0xcc, sizeof b);
  // Only the low byte of the value is stored: 0x34 of 0x1234. The 16-bit poke below cuts 0x12345
  // to 0x2345 in the same way.
  vk_sys_setint8(b, 1, 0x1234);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(b[2], 0xcc);
  vk_sys_setint16(b, 3, -2);
  EXPECT_EQ(b[3], 0xfe);
  EXPECT_EQ(b[4], 0xff);
  EXPECT_EQ(b[5], 0xcc);
  vk_sys_setint16cpu(b, 5, 0x12345);
  EXPECT_EQ(vk_sys_getuint16cpu(b, 5), 0x2345);
  vk_sys_setint(b, 7, 0x11223344);
  EXPECT_EQ(b[7], 0x44);
  EXPECT_EQ(b[10], 0x11);
  EXPECT_EQ(vk_sys_getintcpu(b, 7), 0x11223344);
  vk_sys_setintcpu(b, 1, -5);
  EXPECT_EQ(vk_sys_getint(b, 1), -5);
  vk_sys_setlong(b, 2, vk_long(-7));
  EXPECT_EQ(vk_sys_getlong(b, 2), -7L);
  vk_sys_setlongcpu(b, 3, vk_long(8));
  EXPECT_EQ(vk_sys_getlongcpu(b, 3), 8L);
  vk_sys_setfloat(b, 1, 1.5f);
  // The float's own bits are stored: 1.5f has sign 0, exponent field 127 and the top fraction bit
  // set, which gives 0x3fc00000.
  EXPECT_EQ(vk_sys_getint(b, 1), 0x3fc00000);
  EXPECT_EQ(vk_sys_getfloatcpu(b, 1), 1.5f);
  vk_sys_setfloatcpu(b, 2, -0.25f);
  EXPECT_EQ(vk_sys_getfloat(b, 2), -0.25f);
  // 64-bit floats: written widened, read narrowed.
  vk_sys_setfloat64(b, 3, 0.1f);
  double d;
  // b + 3 need not be aligned for a double, so the bytes are copied out rather than read through a
  // cast pointer.
  memcpy(&d, b + 3, 8);
  EXPECT_EQ(d, static_cast<double>(0.1f));
  EXPECT_EQ(vk_sys_getfloat64(b, 3), 0.1f);
  // 1e-3 has no exact float, so the read has to round the stored double to the nearest one.
  d = 1e-3;
  memcpy(b + 5, &d, 8);
  EXPECT_EQ(vk_sys_getfloat64cpu(b, 5), static_cast<float>(1e-3));
  vk_sys_setfloat64cpu(b, 1, 2.0f);
  EXPECT_EQ(vk_sys_getfloat64(b, 1), 2.0f);
  static int x;
  vk_sys_setvoid(b, 1, &x);
  EXPECT_EQ(vk_sys_getvoid(b, 1), &x);
  // The address takes 4 bytes, 9 to 12, and so stays inside the 16 of b.
  vk_sys_setvoidcpu(b, 9, b);
  EXPECT_EQ(vk_sys_getvoidcpu(b, 9), b);
  EXPECT_EQ(vk_sys_getvoid(nullptr, 0), nullptr);
  EXPECT_EQ(vk_sys_getfloat(nullptr, 0), 0.0f);
  EXPECT_EQ(vk_sys_getfloat64(nullptr, 0), 0.0f);
  // Writes through a null pointer do nothing.
  vk_sys_setint8(nullptr, 0, 1);
  vk_sys_setint16(nullptr, 0, 1);
  vk_sys_setint(nullptr, 0, 1);
  vk_sys_setlong(nullptr, 0, vk_long(1));
  vk_sys_setfloat(nullptr, 0, 1);
  vk_sys_setfloat64(nullptr, 0, 1);
  vk_sys_setvoid(nullptr, 0, b);
}

TEST_F(SysTest, SwapInvertAndAddress) {
  char a[] = "abcdef", b[] = "uvwxyz", tmp[8];
  // Only the first 4 bytes change places, through tmp, which must hold at least that many. Without
  // a tmp, or with size 0, both buffers stay as they are.
  vk_sys_swapdata(a, b, tmp, 4);
  EXPECT_STREQ(a, "uvwxef");
  EXPECT_STREQ(b, "abcdyz");
  vk_sys_swapdata(a, b, nullptr, 4);
  vk_sys_swapdata(a, b, tmp, 0);
  EXPECT_STREQ(a, "uvwxef");

  struct invertcase {
    const char *before;
    int size;
    const char *after;
  };
  // An odd size leaves the middle byte in place, a size below the length reverses only the front,
  // and sizes 1, 0 and -3 change nothing.
  const invertcase cases[] = {{"abcdef", 6, "fedcba"}, {"abcde", 5, "edcba"}, {"abcdef", 1, "abcdef"},
                              {"abcdef", 0, "abcdef"}, {"abcdef", -3, "abcdef"}, {"abcdef", 2, "bacdef"}};
  for (const invertcase &c : cases) {
    char t[8];
    strcpy(t, c.before);
    vk_sys_forceinvertdata(t, c.size);
    EXPECT_STREQ(t, c.after) << c.before << " " << c.size;
    strcpy(t, c.before);
    // Unlike the forced form, this one leaves the bytes in their order for every size in the
    // table.
    vk_sys_invertdata(t, c.size);
    EXPECT_STREQ(t, c.before);
  }
  vk_sys_forceinvertdata(nullptr, 4);

  EXPECT_EQ(vk_sys_getaddress(a, 3), a + 3);
  EXPECT_EQ(vk_sys_getaddress(a + 3, -3), a);
  vk_sys_convertbintoc("a", "b", "c");
  vk_sys_convertbintopim("a", "b", "c");
}

TEST_F(SysTest, VariableReplacement) {
  vk_tfield *field = vk_field_new();
  vk_field_insertkey(field, "data", "c:/game", "");
  vk_field_insertkey(field, "lang", "fr", "envvar");
  vk_field_insertkey(field, "loop", "x$loop$y", "");  // a value holding its own pattern
  vk_field_insertkey(field, "empty", "", "");
  vk_field_insertkey(field, "chain", "$lang$", "");  // brings in the pattern of a key already passed
  struct replacecase {
    const char *before, *after;
  };
  // Keys are matched without regard to case and handled one after the other, each in a single
  // pass. "$lang$-$chain$" becomes "fr-$chain$" at lang and "fr-$lang$" at chain; lang is not
  // visited again, so its pattern stays. Unknown or unclosed patterns are left as text, and an
  // empty value just removes its pattern.
  const replacecase cases[] = {
      {"$DATA$/a.bin", "c:/game/a.bin"},
      {"$data$/$Lang$/$DATA$.txt", "c:/game/fr/c:/game.txt"},
      {"$loop$", "x$loop$y"},
      {"a$empty$b", "ab"},
      {"$lang$-$chain$", "fr-$lang$"},
      {"$unknown$ $data", "$unknown$ $data"},
      {"$$data$$", "$c:/game$"},
      {"", ""},
  };
  for (const replacecase &c : cases) {
    vk_tstring text;
    vk_str_copy(text, c.before);
    vk_sys_replaceenvironmentvariable(field, text);
    EXPECT_STREQ(text, c.after) << c.before;
  }
  // The text stays a 512-byte string.
  vk_tstring text;
  // 100 patterns make 600 characters, more than the text can hold, and each replacement grows 6
  // characters to 7. The replacing itself therefore has to stop at the 511th character.
  std::string many;
  for (int i = 0; i < 100; i++) many += "$data$";
  vk_str_copy(text, many.c_str());
  vk_sys_replaceenvironmentvariable(field, text);
  EXPECT_EQ(strlen(text), 511u);
  EXPECT_EQ(std::string(text, 14), "c:/gamec:/game");
  // No field or no text: nothing.
  vk_str_copy(text, "$data$");
  vk_sys_replaceenvironmentvariable(nullptr, text);
  EXPECT_STREQ(text, "$data$");
  vk_sys_replaceenvironmentvariable(field, nullptr);
  vk_field_free(field);
}

// ---------------------------------------------------------------------------------------------
// Fatal report

TEST_F(SysTest, InterruptAtLevelZeroPrintsAndReturns) {
  vk_sys_setdebugmode(0);
  // Level 0 is the one level tested that lets the caller go on, so this report can be captured
  // without a child process.
  std::string out = vk_test_capture([] { vk_sys_interrupt("disk full", "unit.cpp", 42); });
  EXPECT_EQ(out,
            "Interrupted process\n"
            "-------------------\n"
            "Message: disk full\n"
            "File: unit.cpp, line 42\n");
  out = vk_test_capture([] { vk_sys_interrupt(nullptr, nullptr, -1); });
  // Null texts print as empty ones, and the line number is printed as given, even -1.
  EXPECT_NE(out.find("Message: \nFile: , line -1\n"), std::string::npos) << out;
}

// EXPECT_EXIT matches its pattern against the child's stderr only, so descriptor 1 is pointed
// there to bring in what the report prints on standard output. It is called inside the child,
// which leaves the parent's output alone.
void tostderr() { dup2(2, 1); }

TEST_F(SysTest, InterruptAtNonZeroLevelEndsAConsoleProcess) {
  ASSERT_EQ(vk_driver_isconsolemode(), 1);
  for (int level : {1, 2}) {
    // The block runs in a child, so the level set there does not reach the parent. Should the
    // interrupt return, "went on" would follow the report and break the pattern's closing $. The
    // pattern expects the message twice, first over several lines and then as one line.
    EXPECT_EXIT(
        {
          tostderr();
          vk_sys_setdebugmode(level);
          vk_sys_interrupt("bad state", "unit.cpp", 7);
          fprintf(stderr, "went on");
          exit(0);
        },
        ::testing::ExitedWithCode(vk_driver_fatalexitcode),
        "Message: bad state\nFile: unit.cpp, line 7\n"
        "Interrupted process: Message: bad state File: unit.cpp, line 7\n$")
        << "level " << level;
  }
}

// An address that does not fit a script word: the refuse hook (the machine's, while a script
// runs) is asked first; when it declines, or none is set, the fatal report ends the process.
std::string g_refused;
// A nonzero return tells the module that the hook has dealt with the address, so the fatal report
// is left out.
int refusetaken(const char *text) {
  g_refused = text;
  return 1;
}
// Returning 0 hands the address back, and the fatal report follows although the hook has seen the
// text.
int refusedeclined(const char *text) {
  g_refused = text;
  return 0;
}

TEST_F(SysTest, RefusedAddressGoesToTheRefuseHookFirst) {
  // This value fits 32 bits and is refused all the same: vk_sys_refuseword() reports whatever it
  // is given and does not test the size itself.
  const void *pointer = reinterpret_cast<const void *>(static_cast<uintptr_t>(0x89abcde0u));
  const char *line = "vk_sys_refuseword() error: address above 4 GiB refused: 0x89abcde0";
  vk_sys_setrefusehook(refusetaken);
  g_refused.clear();
  // Once the hook has taken the address, the call returns, and the script word it gives is 0.
  EXPECT_EQ(vk_sys_refuseword(pointer), 0u);
  EXPECT_EQ(g_refused, line);
  // The cast gives both entries of the list the same type; a bare nullptr next to a function would
  // leave the list's type undeduced.
  for (vk_tsysrefusehook hook : {refusedeclined, static_cast<vk_tsysrefusehook>(nullptr)}) {
    vk_sys_setrefusehook(hook);
    EXPECT_EXIT(
        {
          tostderr();
          vk_sys_refuseword(pointer);
          fprintf(stderr, "went on");
          exit(0);
        },
        ::testing::ExitedWithCode(vk_driver_fatalexitcode),
        "Message: vk_sys_refuseword\\(\\) error: address above 4 GiB refused: 0x89abcde0\n");
  }
  // The hook outlives the test unless it is removed, and a later refusal would then still call it.
  vk_sys_setrefusehook(nullptr);
}

}  // namespace
