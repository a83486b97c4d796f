// Pictures from texture-cache files (the two readers and the probe order), loading by extension
// through a PPM loader registered as a plugin callback (PPM files written by the test), and the
// built-in textures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaploadext.h"
#include "core/vk_str.h"
#include "eng3d/vk_material3dtxc.h"
#include "script/vk_plugin.h"

namespace {

using mtrdtool::putchunk;
using mtrdtool::putintchunk;

// One BTCH block of a texture-cache file; a negative type or size leaves that chunk out, and an
// empty MTRD leaves the texture out.
struct btch {
  int type, size;
  // Appended to the BTCH content as it is, so it has to be a whole MTRD chunk with its own header,
  // as mtrdtool::mtrd returns it.
  std::vector<uint8_t> mtrd;
};

// Builds from the inside out, because putchunk takes a finished content: each BTCH is filled
// first, then added after VERS and ALPH, and the whole is wrapped in TXCH last. The two flags
// leave out VERS or ALPH for the refusal cases.
std::vector<uint8_t> txcfile(int version, int alpha, const std::vector<btch> &blocks, bool withversion = true,
                             bool withalpha = true) {
  std::vector<uint8_t> inside;
  if (withversion) putintchunk(inside, "VERS", version);
  if (withalpha) putintchunk(inside, "ALPH", alpha);
  for (const btch &b : blocks) {
    std::vector<uint8_t> c;
    if (b.type >= 0) putintchunk(c, "TYPE", b.type);
    if (b.size >= 0) putintchunk(c, "SIZE", b.size);
    c.insert(c.end(), b.mtrd.begin(), b.mtrd.end());
    putchunk(inside, "BTCH", c);
  }
  std::vector<uint8_t> out;
  putchunk(out, "TXCH", inside);
  return out;
}

// An MTRD of a raw picture whose bytes all hold value.
std::vector<uint8_t> plainmtrd(const char *name, int sx, int sy, int depth, uint8_t value) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sx;
  p.sizey = sy;
  p.bitpixel = depth;
  // The library works out the byte count for the depth. The value fills bytes, not pixels: 7 at 16
  // bits gives pixels of 0x0707.
  p.pict.assign(static_cast<size_t>(vk_bitmap_calculatepixelsize(sx, sy, depth)), value);
  if (depth == 8) p.palette = mtrdtool::rampPalette();
  return mtrdtool::mtrd(p);
}

// A packed texture as the cache keeps it: 8 bits, one pixel high, as wide as its bytes.
std::vector<uint8_t> packedmtrd(const std::vector<uint8_t> &bytes) {
  mtrdtool::picture p;
  p.name = "packed";
  // The width is only the byte count: 8 bytes of DXT1 are stored as 8 x 1 whatever the texture
  // measures. Its real size stands in the SIZE of the BTCH around it.
  p.sizex = static_cast<int>(bytes.size());
  p.sizey = 1;
  p.bitpixel = 8;
  p.pict = bytes;
  p.palette = mtrdtool::rampPalette();
  return mtrdtool::mtrd(p);
}

// Opening truncates, so a case can write over the file of the case before it. The stream closes on
// return, which puts the bytes on disk before a reader opens the path.
void writefile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The PPM loader of the tests: answers "ppm" to the query, loads binary PPM files (P6, 255) and
// keeps every name it was asked to load.
std::vector<std::string> &asked() {
  // Lives as long as the process, so names carry over from test to test unless cleared. SetUp
  // clears it, and so does the loop of the extension test before each case.
  static std::vector<std::string> names;
  return names;
}
// Takes its arguments from the plugin parameter slots: slot 0 is the file name, slot 1 the buffer
// for the extension. A null name is the query. Otherwise the result is a new bitmap, which the
// tests free after vk_bitmap_loadall hands it on, or null when the file can't be read as a PPM.
void *ppmload() {
  char *name = static_cast<char *>(vk_plugin_callbackgetvoidparameter(0));
  if (name == nullptr) {
    vk_str_copy(static_cast<char *>(vk_plugin_callbackgetvoidparameter(1)), "ppm");
    return nullptr;
  }
  // Recorded before the file is touched, so names that fail to load are listed too. The .bmp case
  // depends on this to show that such a name never got here.
  asked().push_back(name);
  int size = vk_file_getsize(name), file = -1;
  // Stops missing and empty files before the size is used as a buffer length.
  if (size <= 0) return nullptr;
  std::vector<char> bytes(static_cast<size_t>(size));
  vk_file_open(name, &file, 1);
  if (file < 0) return nullptr;
  vk_file_read(file, bytes.data(), size);
  vk_file_close(file);
  int w = 0, h = 0, maxval = 0, used = 0;
  // sscanf needs a terminating zero, which the raw bytes lack. Zero bytes among the pixels do no
  // harm, as the header comes before them.
  std::string text(bytes.begin(), bytes.end());
  // %n stores how many characters were read and isn't counted in the result, hence 3. For "P6 3 2
  // 255" used becomes 10.
  if (sscanf(text.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return nullptr;
  // Steps over the single newline after the header, so in the 3 x 2 example the pixels start at
  // offset 11.
  used++;
  // The pixels must fit in the file: for 3 x 2 that is 11 + 18 = 29 bytes, exactly what ppm()
  // writes.
  if (w < 1 || h < 1 || used + 3 * w * h > size) return nullptr;
  vk_tbitmap *b = vk_bitmap_create(name, w, h, 24);
  // Copied in one piece in the file's R, G, B order, so picture[1] is the green of the first
  // pixel.
  memcpy(b->picture, bytes.data() + used, static_cast<size_t>(3 * w * h));
  return b;
}

// Gives each test an empty directory tree and no registered loader. Tests that need the PPM loader
// call registerppm() themselves, so the others run without one.
class BitmapLoadExtTest : public BitmapTest {
 protected:
  void SetUp() override {
    BitmapTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's files. A
    // directory left by an earlier process with the same id is removed next.
    dir = (std::filesystem::temp_directory_path() / ("vk_loadext_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/a/b");
    asked().clear();
  }
  void TearDown() override {
    // Callbacks outlive the fixture object, so a loader left registered would answer in later
    // tests as well.
    vk_plugin_callbackfree();
    std::filesystem::remove_all(dir);
    BitmapTest::TearDown();
  }
  // A PPM of w x h pixels of one colour.
  void ppm(const std::string &path, int w, int h, int r, int g, int b) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << w << " " << h << " 255\n";
    // The casts to char make the stream write raw bytes; an int would be written as decimal
    // digits.
    for (int i = 0; i < w * h; i++) out << static_cast<char>(r) << static_cast<char>(g) << static_cast<char>(b);
    // Closed by hand so that an error in the last flush shows in the check below. That ASSERT
    // leaves only this helper, not the test that called it.
    out.close();
    ASSERT_FALSE(out.fail()) << path;
  }
  void registerppm() {
    vk_plugin_callbackinsert("vk_bitmap_extensionload", vk_fncast<vk_tpluginfunction>(ppmload), 1);
  }
  std::string dir;
};

// The lambdas capture locals of their test by reference, so they must run before it returns. An
// ASSERT inside one ends that case alone, and the next case still runs.
struct loadcase {
  const char *name;
  std::function<void()> run;
};

// Cleans nothing up between cases, so a case run from here has to write or remove its own file
// first. The trace puts the case name into each failure message.
void runall(const std::vector<loadcase> &cases) {
  for (const loadcase &c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST_F(BitmapLoadExtTest, TextureCacheReaders) {
  const std::string path = dir + "/t.txc";
  auto with = [&](const std::vector<uint8_t> &bytes) { writefile(path, bytes); };
  std::vector<loadcase> cases = {
      {"info: alpha and the size of the first block",
       [&] {
         // Neither block has an MTRD, so this also shows that the info reader doesn't need the
         // picture. The sizes differ to tell the first block from the second.
         with(txcfile(13312, 1, {{7, 16, {}}, {4, 8, {}}}));
         int alpha = -1, size = -1;
         EXPECT_EQ(vk_material3d_getinfotxc(path.c_str(), &alpha, &size), 1);
         EXPECT_EQ(alpha, 1);
         EXPECT_EQ(size, 16);
       }},
      {"info refusals and their lines",
       [&] {
         struct refusal {
           std::vector<uint8_t> file;
           const char *line;
         };
         // Rows on both sides of the version limits: 13313 is too new while 13312 passes in the
         // case above, and 8278 is obsolete while 8279 gets as far as the later checks. An empty
         // file means that no file exists at the path.
         const refusal refusals[] = {
             {{}, ""},
             {txcfile(8290, 0, {}, false), "[VERS] not found in [TXCH]:"},
             {txcfile(13313, 0, {{7, 16, {}}}), "vk_material3d_isalphatxc() warning: newer version found."},
             {txcfile(8278, 0, {{7, 16, {}}}), "vk_material3d_getinfotxc() error: obsolete version found:"},
             {txcfile(8279, 0, {{7, 16, {}}}, true, false), ""},
             {txcfile(8279, 0, {}), ""},
             {txcfile(8279, 0, {{7, -1, {}}}), "vk_material3d_getsizetxc() error: [SIZE] not found in [BTCH]:"},
         };
         for (const refusal &r : refusals) {
           // The path still holds the file of the previous row or case, so a missing file has to
           // be made by removing it.
           if (r.file.empty()) std::filesystem::remove(path);
           else with(r.file);
           // Starting at -1 shows that the reader itself sets both outputs to 0 when it refuses,
           // rather than leaving them alone.
           int alpha = -1, size = -1, result = -1;
           std::string out = vk_test_capture([&] { result = vk_material3d_getinfotxc(path.c_str(), &alpha, &size); });
           EXPECT_EQ(result, 0);
           EXPECT_EQ(size, 0);
           EXPECT_EQ(alpha, 0);
           if (r.line[0]) {
             EXPECT_NE(out.find(r.line), std::string::npos) << out;
           } else {
             EXPECT_EQ(out, "");
           }
         }
         // A well-formed chunk at the top level, but with no TXCH around it.
         std::vector<uint8_t> notxch;
         putintchunk(notxch, "VERS", 9000);
         with(notxch);
         int a, s;
         EXPECT_NE(vk_test_capture([&] { vk_material3d_getinfotxc(path.c_str(), &a, &s); }).find("[TXCH] not found:"),
                   std::string::npos);
       }},
      {"load: the block of the type and size; type 5 stored at 16 bits becomes 12 bits",
       [&] {
         // Both blocks have type 5, so the size has to decide. The fill bytes, 1 and 0x21, tell
         // which block was loaded.
         with(txcfile(13000, 1, {{5, 8, plainmtrd("a", 8, 8, 16, 1)}, {5, 4, plainmtrd("b", 4, 4, 16, 0x21)}}));
         vk_tbitmap *b = vk_material3d_loadtxc(path.c_str(), 5, 4);
         ASSERT_NE(b, nullptr);
         // Only the depth changes from 16 to 12: the fill byte 0x21 is still found in the picture
         // below.
         EXPECT_EQ(b->bitpixel, 12);
         EXPECT_EQ(b->sizex, 4);
         EXPECT_EQ(b->picture[5], 0x21);
         vk_bitmap_free(b);
         std::string out = vk_test_capture([&] { EXPECT_EQ(vk_material3d_loadtxc(path.c_str(), 4, 4), nullptr); });
         EXPECT_EQ(out, "") << "no block of the type: null without a line";
       }},
      {"load refusals and their lines",
       [&] {
         struct refusal {
           std::vector<uint8_t> file;
           const char *line;
         };
         mtrdtool::picture bad;  // PICT shorter than its SIZE
         bad.sizex = bad.sizey = 4;
         bad.size = 32;
         bad.pict.assign(16, 0);
         std::vector<uint8_t> badmtrd = mtrdtool::mtrd(bad);
         // The rows follow the file inwards, each leaving out or spoiling one more thing: version,
         // ALPH, TYPE, SIZE, MTRD, and last an MTRD that is there but can't be loaded. The rows
         // for MTRD use type 7 and size 4, the values asked for below, so that the reader gets as
         // far as the picture.
         const refusal refusals[] = {
             {{}, "vk_material3d_loadtxc() error: file not found:"},
             {txcfile(8290, 0, {}, false), "vk_material3d_loadtxc() error: [VERS] not found in [TXCH]:"},
             {txcfile(13313, 0, {}), "vk_material3d_loadtxc() error: newer version found."},
             {txcfile(8000, 0, {}), "vk_material3d_loadtxc() error: obsolete version found:"},
             {txcfile(9000, 0, {}, true, false), "vk_material3d_loadtxc() error: [ALPH] not found in [TXCH]:"},
             {txcfile(9000, 0, {{-1, 4, {}}}), "vk_material3d_loadtxc() error: [TYPE] not found in [BTCH]:"},
             {txcfile(9000, 0, {{7, -1, {}}}), "vk_material3d_loadtxc() error: [SIZE] not found in [BTCH]:"},
             {txcfile(9000, 0, {{7, 4, {}}}), "vk_material3d_loadtxc() error: [MTRD] not found in [BTCH]!"},
             {txcfile(9000, 0, {{7, 4, badmtrd}}), "vk_material3d_loadtxc() error: [MTRD] not loaded in [BTCH]!"},
         };
         for (const refusal &r : refusals) {
           if (r.file.empty()) std::filesystem::remove(path);
           else with(r.file);
           // A pointer that isn't null, so the null expected below can only come from the call.
           vk_tbitmap *b = reinterpret_cast<vk_tbitmap *>(1);
           std::string out = vk_test_capture([&] { b = vk_material3d_loadtxc(path.c_str(), 7, 4); });
           EXPECT_EQ(b, nullptr);
           EXPECT_NE(out.find(r.line), std::string::npos) << out;
         }
       }},
  };
  runall(cases);
}

TEST_F(BitmapLoadExtTest, LoadTxcProbesTheTypesInOrder) {
  const std::string path = dir + "/p.txc";
  // An S3TC (DXT1) picture of 4 x 4: one block of colour 0 white, all indices 0.
  std::vector<uint8_t> dxt1 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  // The winning block stands last in each file with two blocks, so the result shows that the order
  // of types decides and not the order in the file. The depths of the results tell the blocks
  // apart.
  std::vector<loadcase> cases = {
      {"without alpha: 16 bits before DXT1, 24 bits before both",
       [&] {
         writefile(path, txcfile(13000, 0, {{2, 4, packedmtrd(dxt1)}, {4, 4, plainmtrd("s", 4, 4, 16, 7)}}));
         vk_tbitmap *b = vk_bitmap_loadtxc(path.c_str());
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->bitpixel, 16);
         vk_bitmap_free(b);
         writefile(path, txcfile(13000, 0, {{4, 4, plainmtrd("s", 4, 4, 16, 7)}, {7, 4, plainmtrd("t", 4, 4, 24, 9)}}));
         b = vk_bitmap_loadtxc(path.c_str());
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->bitpixel, 24);
         vk_bitmap_free(b);
       }},
      {"a DXT1 texture decodes to 24 bits of the cache's size",
       [&] {
         writefile(path, txcfile(13000, 0, {{2, 4, packedmtrd(dxt1)}}));
         vk_tbitmap *b = vk_bitmap_loadtxc(path.c_str());
         ASSERT_NE(b, nullptr);
         // The stored picture was 8 bits and 8 x 1. Depth 24 and size 4 x 4 show that it was
         // decoded and sized by the block's SIZE.
         EXPECT_EQ(b->bitpixel, 24);
         EXPECT_EQ(b->sizex, 4);
         EXPECT_EQ(b->sizey, 4);
         EXPECT_EQ(b->crunch, 0);
         int a, r, g, bl;
         vk_bitmap_getpixel(b, 3, 3, &a, &r, &g, &bl);
         // White has 31 in its 5 red bits, and 31 << 3 is 0xF8: the low bits stay 0 and are not
         // filled up to 0xFF.
         EXPECT_EQ(r, 0xF8);
         vk_bitmap_free(b);
       }},
      {"with alpha: 32 bits first, then 15 bits",
       [&] {
         writefile(path, txcfile(13000, 1, {{6, 4, plainmtrd("f", 4, 4, 15, 3)}, {8, 4, plainmtrd("e", 4, 4, 32, 5)}}));
         vk_tbitmap *b = vk_bitmap_loadtxc(path.c_str());
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->bitpixel, 32);
         vk_bitmap_free(b);
       }},
      {"a compressed texture shorter than its size is refused, not decoded past its end",
       [&] {
         // SIZE 64 asks for 2,048 bytes of DXT1; the texture holds 8.
         writefile(path, txcfile(13000, 0, {{2, 64, packedmtrd(dxt1)}}));
         // 64 x 64 is 16 x 16 = 256 blocks of 8 bytes, against the single block stored. The
         // pointer starts as non-null so that the null is seen to come from the call.
         vk_tbitmap *b = reinterpret_cast<vk_tbitmap *>(1);
         std::string out = vk_test_capture([&] { b = vk_bitmap_loadtxc(path.c_str()); });
         EXPECT_EQ(b, nullptr);
         EXPECT_NE(out.find("too short"), std::string::npos) << out;
       }},
      {"a file without a usable type gives null",
       [&] {
         // The picture itself is sound, so the null comes from type 12, which the probe doesn't
         // look for.
         writefile(path, txcfile(13000, 0, {{12, 4, plainmtrd("x", 4, 4, 16, 0)}}));
         EXPECT_EQ(vk_bitmap_loadtxc(path.c_str()), nullptr);
       }},
  };
  runall(cases);
}

TEST_F(BitmapLoadExtTest, LoadAllByExtensionAndRetries) {
  const std::string ab = dir + "/a/b/";
  std::vector<loadcase> cases = {
      {"a name of the plugin's extension goes to the plugin (extension case folded)",
       [&] {
         registerppm();
         ppm(ab + "pic.PPM", 3, 2, 10, 20, 30);
         vk_tbitmap *b = vk_bitmap_loadall((ab + "pic.PPM").c_str());
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->sizex, 3);
         EXPECT_EQ(b->picture[1], 20);
         vk_bitmap_free(b);
       }},
      {"pic.png without a png loader: pic.mtd beside it, keeping its stored name",
       [&] {
         // No loader is registered in this case, so the .png name can't be served by a plugin and
         // only the file beside it is left.
         writefile(ab + "pic.mtd", plainmtrd("stored", 2, 2, 24, 0x44));
         vk_tbitmap *b = vk_bitmap_loadall((ab + "pic.png").c_str());
         ASSERT_NE(b, nullptr);
         EXPECT_STREQ(b->name, "stored");
         vk_bitmap_free(b);
       }},
      {"pic.png with only pic.txc: named pic",
       [&] {
         writefile(ab + "pic.txc", txcfile(13000, 0, {{7, 4, plainmtrd("cache", 4, 4, 24, 1)}}));
         vk_tbitmap *b = vk_bitmap_loadall((ab + "pic.png").c_str());
         ASSERT_NE(b, nullptr);
         // The stored name "cache" is replaced by the base name asked for, unlike the .mtd case
         // above, which keeps its stored name.
         EXPECT_STREQ(b->name, "pic");
         vk_bitmap_free(b);
       }},
      {"pic.png with only pic.ppm: the plugin through the retries, named pic",
       [&] {
         registerppm();
         ppm(ab + "pic.ppm", 1, 1, 1, 2, 3);
         vk_tbitmap *b = vk_bitmap_loadall((ab + "pic.png").c_str());
         ASSERT_NE(b, nullptr);
         // ppmload names its bitmap with the full path, so the short name must have been set after
         // the plugin returned.
         EXPECT_STREQ(b->name, "pic");
         EXPECT_EQ(asked().back(), ab + "pic.ppm");
         vk_bitmap_free(b);
       }},
      {"a .bmp name is never read: straight to the retries",
       [&] {
         registerppm();
         ppm(ab + "pic.bmp", 1, 1, 9, 9, 9);  // a file the loader could read, under the .bmp name
         // Null although the loader is registered and the content is a valid PPM, as there is no
         // pic file with another extension yet.
         EXPECT_EQ(vk_bitmap_loadall((ab + "pic.bmp").c_str()), nullptr);
         for (const std::string &n : asked()) EXPECT_EQ(n.find(".bmp"), std::string::npos) << n;
         ppm(ab + "pic.ppm", 1, 1, 4, 5, 6);
         vk_tbitmap *b = vk_bitmap_loadall((ab + "pic.bmp").c_str());
         ASSERT_NE(b, nullptr);
         // The red of pic.ppm is 4 and that of pic.bmp is 9, so this tells which of the two files
         // was read.
         EXPECT_EQ(b->picture[0], 4);
         vk_bitmap_free(b);
       }},
      {"a .mtd name and a .txc name load as themselves",
       [&] {
         writefile(ab + "m.mtd", plainmtrd("m", 2, 2, 16, 0));
         writefile(ab + "t.txc", txcfile(13000, 0, {{7, 4, plainmtrd("keep", 4, 4, 24, 1)}}));
         // Written as m.mtd but asked for as m.MTD: the load must succeed even where file names
         // are case-sensitive.
         vk_tbitmap *m = vk_bitmap_loadall((ab + "m.MTD").c_str());
         vk_tbitmap *t = vk_bitmap_loadall((ab + "t.txc").c_str());
         ASSERT_NE(m, nullptr);
         ASSERT_NE(t, nullptr);
         // Asked for by its own .txc name, the texture keeps the stored name; only the retry from
         // another extension renames it.
         EXPECT_STREQ(t->name, "keep");
         vk_bitmap_free(m);
         vk_bitmap_free(t);
       }},
      {"nothing found gives null",
       [&] {
         registerppm();
         EXPECT_EQ(vk_bitmap_loadall((ab + "none.png").c_str()), nullptr);
         EXPECT_EQ(vk_bitmap_loadall(""), nullptr);
       }},
  };
  for (const loadcase &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the base name pic, so a file left by one would be found by the retries of
    // the next. Callbacks and recorded names are reset for the same reason.
    std::filesystem::remove_all(dir + "/a/b");
    std::filesystem::create_directories(dir + "/a/b");
    vk_plugin_callbackfree();
    asked().clear();
    c.run();
  }
}

TEST_F(BitmapLoadExtTest, BuiltInTextures) {
  vk_tbitmap *dummy = vk_bitmap_createdummytexture();
  EXPECT_STREQ(dummy->name, "dummy");
  EXPECT_EQ(dummy->bitpixel, 8);
  EXPECT_EQ(dummy->sizex, 8);
  // The raw value of an 8-bit picture is a palette index; entry 60 is the one looked up below.
  EXPECT_EQ(vk_bitmap_getrawpixel(dummy, 3, 5), 60);
  int a, r, g, b;
  vk_bitmap_getpalette(dummy, 60, &a, &r, &g, &b);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 158);
  EXPECT_EQ(b, 0);
  vk_bitmap_free(dummy);
  struct map {
    vk_tbitmap *(*create)();
    const char *name;
    // Expected red at (256, 256) and at (0, 0). The third map runs the other way round, dark in
    // the centre and bright at the corner.
    int centre, corner;
  };
  const map maps[] = {
      {vk_bitmap_createenvmaptexture, "envmap", 255, 0},
      {vk_bitmap_createmulmaptexture, "envmap", 127, 0},
      {vk_bitmap_createsubmaptexture, "envmap", 0, 255},
      {vk_bitmap_createlightmaptexture, "lightmap", 255, 0},
  };
  for (const map &m : maps) {
    vk_tbitmap *t = m.create();
    SCOPED_TRACE(m.name);
    EXPECT_STREQ(t->name, m.name);
    EXPECT_EQ(t->bitpixel, 24);
    EXPECT_EQ(t->sizex, 512);
    EXPECT_EQ(t->crunch, 0);
    vk_bitmap_getpixel(t, 256, 256, &a, &r, &g, &b);
    EXPECT_EQ(r, m.centre);
    vk_bitmap_getpixel(t, 0, 0, &a, &r, &g, &b);
    EXPECT_EQ(r, m.corner);
    // Radially symmetric: mirrored about the centre both ways and about the diagonal, grey.
    int asymmetric = 0;
    // Starts at 1 because the mirror of x is 512 - x: 1 pairs with 511 and 256 with itself, while
    // 0 would give 512, outside the picture. Row and column 0 therefore have no partner.
    for (int y = 1; y < 512; y++)
      for (int x = 1; x < 512; x++) {
        int v = vk_bitmap_getrawpixel(t, x, y);
        // Mismatches are counted, so a broken map gives one failure instead of up to 511 x 511.
        // The last condition compares the top and the low colour byte, which are equal in a grey.
        if (v != vk_bitmap_getrawpixel(t, 512 - x, y) || v != vk_bitmap_getrawpixel(t, x, 512 - y) ||
            v != vk_bitmap_getrawpixel(t, y, x) || ((v >> 16) & 255) != (v & 255))
          asymmetric++;
      }
    EXPECT_EQ(asymmetric, 0);
    vk_bitmap_free(t);
  }
}

}  // namespace
