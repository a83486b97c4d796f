// Packaged applications in console mode: a program runs vk_morvelan_runmvk over archives that are
// signed, unsigned, tampered with, of an old version, locked with another password, not archives,
// or missing a member; the runner says whether each is signed, what is wrong, and runs only a
// signed one. The signature keys, the built-in archive and the render options' 3D install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/test_file_support.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "driver/vk_driver.h"
#include "driver/vk_screenmode.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "tools/archivetool.h"
#include "tools/pimasm.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxskin.h"
#include "ui/vk_winboxstate.h"

namespace {

std::vector<uint8_t> assemble(const std::string &text) {
  pimasm::program p = pimasm::parse(text);
  EXPECT_EQ(p.error, "");
  return archivetool::inmemory([&](int f) { EXPECT_TRUE(pimasm::write(p, f)); });
}

// The application's init program, packed with the program key as "init.pec" is.
std::vector<uint8_t> initpec() {
  std::vector<uint8_t> program = assemble(R"(
class app
import morvelanvk
main:
  callcfunction vk_driver_printconsol, "app main ran"
  end
)");
  archivetool::packoptions o;
  o.name = "init.pex";
  o.crypttype = 1;
  o.password = vk_packfile_programkey;
  return archivetool::inmemory(
      [&](int f) { archivetool::writepack(f, program.data(), static_cast<int>(program.size()), o); });
}

std::vector<uint8_t> infofield(bool publisher) {
  vk_tfield *field = vk_field_new();
  vk_field_insertkey(field, "Product name", "Test product", "");
  vk_field_insertkey(field, "Version", "1.2", "");
  if (publisher) vk_field_insertkey(field, "Publisher", "Test publisher", "");
  vk_field_insertkey(field, "Developer", "Test developer", "");
  std::vector<uint8_t> bytes = archivetool::inmemory([&](int f) { vk_field_savechunck(field, f); });
  vk_field_free(field);
  return bytes;
}

std::vector<uint8_t> icon() {
  vk_tbitmap *b = vk_bitmap_create("icon", 32, 32, 16);
  std::vector<uint8_t> bytes = archivetool::inmemory([&](int f) { vk_bitmap_savechunck(b, f); });
  vk_bitmap_free(b);
  return bytes;
}

class RunMvkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snprintf(home, sizeof home, "/tmp/vkrunmvkXXXXXX");
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("XDG_DATA_HOME", home, 1);
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    table = vk_test_start("console");
    vk_test_capture([] { vk_morvelan_install(0); });
    intohome();
  }
  // The engine's current directory (the toolkit's uninstall sets back the one it started in).
  void intohome() {
    ASSERT_EQ(chdir(home), 0);
    vk_file_setcurrentdirectory(home);
  }
  void TearDown() override {
    vk_morvelan_uninstall();
    vk_test_stopandcheck(table);
    EXPECT_EQ(chdir(saved), 0);
    std::error_code error;
    std::filesystem::remove_all(home, error);
  }

  // Writes an application archive; members listed in skip are left out.
  static void writemvk(const std::string &name, const archivetool::archiveoptions &o,
                       const std::vector<std::string> &skip = {}, bool publisher = true) {
    std::vector<archivetool::member> all = {{"data.bin", std::vector<uint8_t>(300, 0x11)},
                                            {"init.pec", initpec()},
                                            {"mvkinfo/icon.mtd", icon()},
                                            {"mvkinfo/mvk2.fld", infofield(publisher)}};
    std::vector<archivetool::member> members;
    for (const auto &m : all)
      if (std::find(skip.begin(), skip.end(), m.name) == skip.end()) members.push_back(m);
    vk_file_kill(name.c_str());
    int f = -1;
    vk_file_open(name.c_str(), &f, 0);
    ASSERT_GE(f, 0);
    archivetool::writearchive(f, members, o);
    vk_file_close(f);
    // (The checksum of an old version is refused with a line.)
    if (o.sign && !o.zerosign) vk_test_capture([&] { archivetool::sign(name); });
  }

  static archivetool::archiveoptions options() {
    archivetool::archiveoptions o;
    o.crypttype = 1;
    o.password = vk_filevirtual_passwordfile;
    return o;
  }

  // The bytes of a file with one byte changed at the place the function gives.
  template <typename F>
  static void change(const std::string &name, F at) {
    std::string bytes = vk_test_readfile(name);
    size_t k = at(bytes);
    ASSERT_LT(k, bytes.size());
    bytes[k] = static_cast<char>(bytes[k] ^ 0x40);
    vk_test_writefile(name, bytes);
  }

  // A program that runs the runner on the name, run as scripts run it; its output.
  std::string runbyprogram(const std::string &name) {
    std::vector<uint8_t> caller = assemble("class caller\nimport morvelanvk\nmain:\n  callcfunction vk_morvelan_runmvk, \"" +
                                           name + "\"\n  end\n");
    vk_filememory_directcreate("caller.pex");
    int f = -1;
    vk_file_open("caller.pex", &f, 0);
    vk_file_write(f, caller.data(), static_cast<int>(caller.size()));
    vk_file_close(f);
    std::string out = vk_test_capture([] {
      vk_tpim *c = vk_pim_compile("caller.pex");
      ASSERT_NE(c, nullptr);
      vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr);
      vk_pim_freelink(c);
    });
    vk_filememory_uninstall("caller.pex");
    return out;
  }

  char home[64];
  char saved[4096];
  vk_texternplugin *table = nullptr;
};

bool has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

TEST_F(RunMvkTest, TableOfArchives) {
  const std::string invalid = "Error, invalid MVK file (";
  struct row {
    const char *name;
    const char *signedline;  // null: the launch information is not shown
    const char *message;     // a line the runner prints, or null
    bool runs;
    int exitcode;
  } rows[] = {
      {"signed.mvk", "Signed application: yes", "Publisher: Test publisher", true, 0},
      {"nopublisher.mvk", "Signed application: yes", "Publisher: \n", true, 0},
      {"zerosign.mvk", "Signed application: no", "Security WARNING: Unsigned application detected!", false, 1},
      {"wordoff.mvk", "Signed application: no", "no window to ask in", false, 1},
      {"memberchanged.mvk", "Signed application: no", "Do you want to launch the application anyway?\nCancel.", false, 1},
      {"version12881.mvk", "Signed application: no", "Security WARNING", false, 1},
      {"password.mvk", nullptr, "Error, invalid MVK file (filevirtual not loaded).\nOk.", false, 0},
      {"text.mvk", nullptr, "Error, invalid MVK file (filevirtual not loaded).", false, 0},
      {"noinit.mvk", nullptr, "Error, invalid MVK file (no init.pec found).\nOk.", false, 0},
      {"noinfo.mvk", nullptr, "Error, invalid MVK file (no informations field found).\nOk.", false, 0},
      {"noicon.mvk", nullptr, "Error, invalid MVK file (no icon found).\nOk.", false, 0},
      {"missing.mvk", nullptr, nullptr, false, 0},
      {"", nullptr, nullptr, false, 0},
  };
  archivetool::archiveoptions o = options();
  writemvk("signed.mvk", o);
  writemvk("nopublisher.mvk", o, {}, false);
  writemvk("wordoff.mvk", o);
  change("wordoff.mvk", [](const std::string &b) { return b.find("SIGN") + 8 + 4 * 5 + 2; });
  writemvk("memberchanged.mvk", o);
  change("memberchanged.mvk", [](const std::string &b) { return b.find(std::string(300, '\x11')) + 150; });
  archivetool::archiveoptions zero = o;
  zero.zerosign = true;
  writemvk("zerosign.mvk", zero);
  archivetool::archiveoptions old = o;
  old.version = 12881;
  writemvk("version12881.mvk", old);
  archivetool::archiveoptions password = o;
  password.password = "another password";
  writemvk("password.mvk", password);
  vk_test_writefile("text.mvk", "this is not an archive");
  writemvk("noinit.mvk", o, {"init.pec"});
  writemvk("noinfo.mvk", o, {"mvkinfo/mvk2.fld"});
  writemvk("noicon.mvk", o, {"mvkinfo/icon.mtd"});
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    vk_morvelan_setexitcode(0);
    const std::string out = runbyprogram(r.name);
    EXPECT_EQ(has(out, "MVK/Web start: "), r.signedline != nullptr) << out;
    if (r.signedline) {
      EXPECT_TRUE(has(out, std::string(r.signedline) + "\n")) << out;
    }
    if (r.message) {
      EXPECT_TRUE(has(out, r.message)) << out;
    }
    if (!r.message && !r.signedline) {
      EXPECT_FALSE(has(out, invalid)) << out;
    }
    EXPECT_EQ(has(out, "app main ran"), r.runs) << out;
    EXPECT_EQ(vk_morvelan_getexitcode(), r.exitcode) << out;
    // Nothing stays mounted, and the native-code switch is as it was.
    EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
    EXPECT_EQ(vk_plugin_isnativecodeallowed(), 1);
  }
  // The signature read through the mounted archive is the one read by name.
  vk_tfilevirtual *v = vk_filevirtual_insert("signed.mvk", 0, vk_filevirtual_passwordfile, 1);
  ASSERT_NE(v, nullptr);
  int crc[8], sign[8], byname[8] = {0, 0, 0, 0, 0, 0, 0, 0}, signbyname[8];
  EXPECT_EQ(vk_filevirtual_readmountedsign256(v, crc, sign), 1);
  vk_filevirtual_calculatecrc256("signed.mvk", &byname[0], &byname[1], &byname[2], &byname[3], &byname[4], &byname[5],
                                 &byname[6], &byname[7]);
  vk_filevirtual_readsign256("signed.mvk", &signbyname[0], &signbyname[1], &signbyname[2], &signbyname[3],
                             &signbyname[4], &signbyname[5], &signbyname[6], &signbyname[7]);
  EXPECT_EQ(std::vector<int>(crc, crc + 8), std::vector<int>(byname, byname + 8));
  EXPECT_EQ(std::vector<int>(sign, sign + 8), std::vector<int>(signbyname, signbyname + 8));
  vk_filevirtual_delete(v);
  EXPECT_EQ(vk_filevirtual_readmountedsign256(v, crc, sign), 0);
}

// Start-up hands an archive named "morvelanvk.mvk" to the runner, which mounts it again itself.
TEST_F(RunMvkTest, StartUpHandsAnMvkToTheRunner) {
  vk_morvelan_uninstall();
  intohome();
  writemvk("morvelanvk.mvk", options());
  vk_sys_setcommandline("console");
  int result = -1;
  std::string out = vk_test_capture([&] { result = vk_morvelan_install(0); });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(has(out, "Signed application: yes")) << out;
  EXPECT_TRUE(has(out, "app main ran")) << out;
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  vk_file_kill("morvelanvk.mvk");
}

// Every row of the signature keys decodes as c^e mod 257 does and permutes the bytes; signing is
// the inverse of decoding for any word.
TEST(SignatureKeys, RowsPermuteBytesAndSigningInvertsDecoding) {
  auto powmod = [](uint64_t c, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (uint64_t k = 0; k < e; k++) r = r * c % m;
    return r;
  };
  for (int row = 0; row < 8; row++)
    for (int byte = 0; byte < 4; byte++) {
      const vk_tcryptsignkey key = vk_crypt_signkey(row, byte);
      EXPECT_EQ(key.modulus, 257);
      std::vector<bool> seen(256, false);
      for (int c = 0; c < 256; c++) {
        const int d = vk_crypt_rsadecryptvalue(c, key.exponent, key.modulus);
        ASSERT_EQ(static_cast<uint64_t>(d), powmod(c, key.exponent, 257)) << row << " " << byte << " " << c;
        ASSERT_LT(d, 256);
        EXPECT_FALSE(seen[d]);
        seen[d] = true;
      }
    }
  const uint32_t words[] = {0u, 1u, 0xffffffffu, 0x80000000u, 0x12345678u, 0xdeadbeefu, 0x00ff00ffu};
  for (uint32_t w : words)
    for (int row = 0; row < 8; row++) {
      const int signedword = vk_crypt_signword(static_cast<int>(w), row);
      EXPECT_EQ(static_cast<uint32_t>(vk_crypt_decodesignword(signedword, row)), w) << row;
    }
}

// The checksum of archives (signed, zero SIGN, a member byte changed after signing, a large
// member of random bytes, one holding no member) and the signature keys against a python3 model
// (tests/tools/digestmodel.py): the 256-bit digest from the FILE chunk's payload to the end of
// the file, and each key row decoding a byte as pow(c, e, m).
TEST_F(RunMvkTest, ChecksumAndKeysEqualThePythonModel) {
  archivetool::archiveoptions o = options();
  writemvk("signed.mvk", o);
  writemvk("changed.mvk", o);
  change("changed.mvk", [](const std::string &b) { return b.find(std::string(300, '\x11')) + 7; });
  archivetool::archiveoptions zero = o;
  zero.zerosign = true;
  writemvk("zero.mvk", zero);
  std::vector<uint8_t> noise(20000);
  uint32_t x = 77;
  for (uint8_t &b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
  for (const char *name : {"large.mvk", "nomember.mvk"}) {
    vk_file_kill(name);
    int f = -1;
    vk_file_open(name, &f, 0);
    ASSERT_GE(f, 0);
    std::vector<archivetool::member> members;
    if (std::string(name) == "large.mvk") members = {{"noise.bin", noise}, {"init.pec", initpec()}};
    archivetool::writearchive(f, members, o);
    vk_file_close(f);
    vk_test_capture([&] { archivetool::sign(name); });
  }
  const std::string input = std::string(home) + "/digest.txt";
  FILE *f = fopen(input.c_str(), "w");
  ASSERT_NE(f, nullptr);
  const uint32_t *tables[] = {vk_sys_randomtable1, vk_sys_randomtable2, vk_sys_randomtable3, vk_sys_randomtable4};
  for (int t = 0; t < 4; t++) {
    fprintf(f, "table %d", t + 1);
    for (int k = 0; k < 256; k++) fprintf(f, " %u", tables[t][k]);
    fprintf(f, "\n");
  }
  for (int row = 0; row < 8; row++)
    for (int byte = 0; byte < 4; byte++) {
      const vk_tcryptsignkey key = vk_crypt_signkey(row, byte);
      fprintf(f, "key %d %d %d %d", row, byte, key.exponent, key.modulus);
      for (int c = 0; c < 256; c++) fprintf(f, " %d", vk_crypt_rsadecryptvalue(c, key.exponent, key.modulus));
      fprintf(f, "\n");
    }
  const struct {
    const char *name;
    bool signedarchive;
  } rows[] = {{"signed.mvk", true}, {"changed.mvk", false}, {"zero.mvk", false}, {"large.mvk", true}, {"nomember.mvk", true}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    // Through the mounted handle, as the runner reads it, and by name: the same words.
    vk_tfilevirtual *v = vk_filevirtual_insert(r.name, 0, vk_filevirtual_passwordfile, 1);
    ASSERT_NE(v, nullptr);
    int crc[8], sign[8], byname[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vk_filevirtual_readmountedsign256(v, crc, sign), 1);
    vk_filevirtual_delete(v);
    vk_filevirtual_calculatecrc256(r.name, &byname[0], &byname[1], &byname[2], &byname[3], &byname[4], &byname[5],
                                   &byname[6], &byname[7]);
    EXPECT_EQ(std::vector<int>(crc, crc + 8), std::vector<int>(byname, byname + 8));
    fprintf(f, "archive %s/%s", home, r.name);
    for (int w : crc) fprintf(f, " %u", static_cast<uint32_t>(w));
    for (int w : sign) fprintf(f, " %u", static_cast<uint32_t>(w));
    fprintf(f, " %d\n", r.signedarchive ? 1 : 0);
  }
  fclose(f);
  std::string out;
  FILE *p = popen(("/usr/bin/python3 " + vk_test_sourcedir() + "/tools/digestmodel.py " + input + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  EXPECT_EQ(pclose(p), 0) << out;
}

// After start-up the toolkit holds the 28 skin pictures and the three fonts read from the built-in
// archive (the drawn skin switched off), and the archive is unmounted again.
TEST_F(RunMvkTest, ToolkitSkinComesFromTheBuiltInArchive) {
  vk_morvelan_uninstall();
  ASSERT_GT(vk_morvelan_getfilebuffersize(), 0);
  vk_winboxskin_setbuiltin(0);
  vk_test_capture([] { vk_morvelan_install(0); });
  vk_winboxskin_setbuiltin(1);
  const vk_twinbox &s = vk_winbox_state;
  const vk_ref<vk_tbitmap> *pictures[] = {
      &s.cursor,       &s.waitcursor,     &s.logo,     &s.mainmenu,     &s.submenuselect, &s.iconbar,
      &s.icons,        &s.winbutton,      &s.winborderleft, &s.winborderright, &s.winborderbottom, &s.checkbox,
      &s.togglecheckbox, &s.button,       &s.togglebutton, &s.hscroller, &s.hcursor,       &s.vscroller,
      &s.vcursor,      &s.colorpck,       &s.progressbar, &s.slider,     &s.spinner,       &s.droplist,
      &s.buttonup,     &s.buttondown,     &s.buttonleft, &s.buttonright};
  for (const auto *p : pictures) EXPECT_NE(static_cast<vk_tbitmap *>(*p), nullptr);
  EXPECT_EQ(vk_winbox_getnbfont(), 3);
  EXPECT_EQ(vk_winbox_getfontsizex(0), 4);
  EXPECT_EQ(vk_winbox_getfontsizey(2), 12);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  EXPECT_EQ(vk_file_getsize("morvelan_filebuffer.dsk"), 0);
  // Scripts get a copy of the block, of its real size; it goes at uninstall.
  const uint8_t *copy = static_cast<const uint8_t *>(vk_morvelan_getfilebufferpointer());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(copy), 4), "FVRT");
  EXPECT_EQ(vk_morvelan_getfilebufferpointer(), copy);
  // The splash picture is there for the start-up splash, made from the repository's picture.
  ASSERT_TRUE(vk_morvelan_mountbuiltin());
  vk_tbitmap *splash = vk_bitmap_load("splashscreen.mtd");
  vk_morvelan_unmountbuiltin();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(splash), 320);
  EXPECT_EQ(vk_bitmap_getsizey(splash), 200);
  vk_bitmap_free(splash);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
}

// A start in console mode shows no splash, though the built-in archive holds its picture: no
// frame is presented.
int g_presented = 0;
void countframe() { g_presented++; }
TEST_F(RunMvkTest, ConsoleStartShowsNoSplash) {
  vk_morvelan_uninstall();
  intohome();
  ASSERT_GT(vk_morvelan_getfilebuffersize(), 0);
  g_presented = 0;
  vk_screen_setflushobserver(countframe);
  vk_sys_setcommandline("console");
  std::string out = vk_test_capture([] { vk_morvelan_install(0); });
  vk_screen_setflushobserver(nullptr);
  EXPECT_EQ(g_presented, 0) << out;
}

// The render options turned into the 3D engine's install flags; the worker pool started by an
// install stops at the matching uninstall, also when the option changed in between.
TEST_F(RunMvkTest, RenderOptionsAndThePool) {
  // The options' bits as the software engine keeps them (the console engine has no hardware
  // rendering, and drops the hardware bits).
  struct row {
    const char *key, *value;
    int set, clear;  // bits that must be set, bits that must be clear
  } rows[] = {
      {nullptr, nullptr, 0, 0x02 | 0x04 | 0x08 | 0x40},
      {"render_mode", "wireframe", 0x02, 0x04 | 0x08},
      {"render_mode", "xbuffer", 0x04, 0x02 | 0x08},
      {"render_mode", "notexture", 0x08, 0x02 | 0x04},
      {"render_mode", "mixed", 0, 0x02 | 0x04 | 0x08},
      {"render_multichannel", "0", 0x10, 0},
      {"render_texturemipmap", "0", 0x40, 0},
  };
  vk_tfield *store = vk_sys_getfield();
  for (const row &r : rows) {
    SCOPED_TRACE(r.key ? std::string(r.key) + "=" + r.value : "defaults");
    vk_tfield *copy = vk_field_copy(store);
    if (r.key) vk_field_setnamedkeyvalue(store, r.key, r.value);
    vk_morvelan_installeng3d(0);
    EXPECT_EQ(vk_eng3d_state.flag & r.set, r.set);
    EXPECT_EQ(vk_eng3d_state.flag & r.clear, 0);
    EXPECT_EQ(vk_eng3d_state.fov, 2048);
    vk_morvelan_uninstalleng3d();
    vk_field_free(store);
    store = copy;
    vk_sys_setfield(store);
  }
  // The pool: started with "1", stopped by the uninstall though the option is "0" by then.
  vk_field_setnamedkeyvalue(store, "render_multicore", "1");
  vk_morvelan_installeng3d(0);
  EXPECT_EQ(vk_thread_getinstallcount(), 0);  // one install: the pool is there
  vk_field_setnamedkeyvalue(store, "render_multicore", "0");
  std::string out = vk_test_capture([] { vk_morvelan_uninstalleng3d(); });
  EXPECT_EQ(vk_thread_getinstallcount(), -1);  // no pool
  EXPECT_FALSE(has(out, "error")) << out;
  // Started with "0", nothing to stop though the option is "1" at the uninstall.
  vk_morvelan_installeng3d(0);
  vk_field_setnamedkeyvalue(store, "render_multicore", "1");
  out = vk_test_capture([] { vk_morvelan_uninstalleng3d(); });
  EXPECT_FALSE(has(out, "error")) << out;
  EXPECT_EQ(vk_thread_getinstallcount(), -1);
}

}  // namespace
