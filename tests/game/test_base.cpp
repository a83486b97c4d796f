// The game base: the level loader's known answers over the version boundaries and alternative
// tags, the level lists, install and the frame as tables of their cases (passes, the 256th pass,
// the callbacks, the field defaults, restart, lock, range, quit, sequences, sounds), and bad
// input: damaged levels and misuse from native code and from scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "game/vk_path.h"
#include "render/vk_renderhook.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/basechunktool.h"
#include "tools/chunk3dtool.h"
#include "tools/mtrdtool.h"
#include "tools/gltftool.h"
#include "tools/pimasm.h"
#include "tools/archivetool.h"
#include "game/vk_leveltest.h"
#include "bitmap/vk_bitmap.h"
#include "eng3d/vk_obj3d.h"
#include "world/vk_model.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

namespace bt = basechunktool;

class BaseTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_base_setservices(nullptr);
  }
  void TearDown() override {
    if (vk_tbase *b = vk_base_getinstalledbase()) {
      vk_test_capture([&] { vk_base_uninstall(b); });
    }
    vk_base_setservices(nullptr);
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
  std::string write(const bt::bytes &b, const char *name = "level.wld") {
    std::string path = vk_testmaterial::cachedirectory() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
  vk_tbase *load(const bt::level &l, std::string *out = nullptr) {
    std::string path = write(bt::levelfile(l));
    vk_tbase *base = nullptr;
    std::string printed = vk_test_capture([&] { base = vk_base_load(path.c_str()); });
    if (out) *out = printed;
    return base;
  }
};

int modelflag(vk_tbase *b, int n) { return vk_base_getservices().modelgetflag(vk_base_getindexedmodel(b, n)); }

bt::model namedmodel(const std::string &name, int flag = 0) {
  bt::model m;
  m.name = name;
  m.flag = flag;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Loader known answers.

TEST_F(BaseTest, OldModelAndLightFlagsAcrossTheirVersionBoundaries) {
  struct row {
    int version, modelflag, wantmodel, wantlight;
    int lightflag;
  } rows[] = {
      {5632, 0xA, 0x2, 0x5, 0x5},  // bit 3 becomes bit 2, bit 1 cleared: 0x4 >> 1
      {5633, 0xA, 0x6, 0x5, 0x5},  // bit 1 moves to bit 2: 0xC >> 1
      {4612, 0x3, 0x0, 0x9, 0x5},  // light flags of 4612 and before are moved: (0x4 << 1) | 1
      {4613, 0x3, 0x0, 0x5, 0x5},
      {5974, 0x2, 0x2, 0x5, 0x5},  // the last flat model layout
  };
  for (const row &r : rows) {
    bt::level l;
    l.version = r.version;
    l.models = {namedmodel("m0", r.modelflag)};
    bt::light light;
    light.flag = r.lightflag;
    l.lights = {light};
    vk_tbase *b = load(l);
    ASSERT_NE(b, nullptr) << r.version;
    ASSERT_EQ(vk_base_getnbmodel(b), 1);
    EXPECT_EQ(modelflag(b, 0), r.wantmodel) << r.version;
    EXPECT_EQ(vk_base_getservices().modelgetdynamiclighttype(vk_base_getindexedmodel(b, 0)), r.modelflag & 1)
        << r.version;
    ASSERT_EQ(vk_base_getnblight(b), 1);
    EXPECT_EQ(vk_base_getindexedlight(b, 0)->flags, r.wantlight) << r.version;
    vk_base_free(b);
  }
}

TEST_F(BaseTest, NoVersionReadsTheOldestLayouts) {
  bt::level l;
  l.writeversion = false;
  l.name = "oldlevel";
  bt::model m = namedmodel("crate", 0x8);
  m.writegani = false;  // version 256 needs no GANI
  l.models = {m};
  bt::actor a;
  a.name = "hero";
  a.classname = "walker";
  a.model = 0;
  a.pos[1] = -12.5f;
  l.actors = {a};
  bt::shadow s;
  s.writerender = false;
  l.shadows = {s};
  std::string out;
  vk_tbase *b = load(l, &out);
  ASSERT_NE(b, nullptr) << out;
  EXPECT_NE(out.find("vk_base_loadchunck() warning: obsolete version found, resave file!"), std::string::npos);
  EXPECT_STREQ(vk_base_getname(b), "oldlevel");
  EXPECT_EQ(modelflag(b, 0), 0x2);
  ASSERT_EQ(vk_base_getnbactor(b), 1);
  vk_tactor *hero = vk_base_getindexedactor(b, 0);
  EXPECT_STREQ(hero->name, "hero");
  EXPECT_STREQ(hero->classname, "walker");
  EXPECT_EQ(hero->model.get(), vk_base_getindexedmodel(b, 0));
  EXPECT_FLOAT_EQ(hero->firstpos[1], -12.5f);
  EXPECT_FLOAT_EQ(hero->boundingsizey, 2.0f);
  ASSERT_EQ(b->nbshadow, 1);
  EXPECT_EQ(b->shadow->render, 2);  // no REND
  EXPECT_FLOAT_EQ(b->shadow->distance, 500.0f);  // ZLIM below 6227
  EXPECT_FLOAT_EQ(b->shadow->precision, 3.0f);  // as insertshadow: a file gives no precision
  vk_base_free(b);
}

TEST_F(BaseTest, ShadowNameFormsAndDistanceTagByVersion) {
  for (int version : {6226, 6227, 8529, 8530, 13312}) {
    bt::level l;
    l.version = version;
    l.writemodels = false;
    bt::shadow s;
    s.sector = "hall";
    s.object = "pillar";
    s.material = "dark";
    s.render = 7;
    s.distance = 64;
    s.color[2] = 9;
    l.shadows = {s};
    vk_tbase *b = load(l);
    ASSERT_NE(b, nullptr) << version;
    ASSERT_EQ(b->nbshadow, 1);
    EXPECT_STREQ(b->shadow->sectorname, "hall") << version;
    EXPECT_STREQ(b->shadow->obj3dname, "pillar") << version;
    EXPECT_STREQ(b->shadow->materialname, "dark") << version;
    EXPECT_EQ(b->shadow->render, 7);
    EXPECT_FLOAT_EQ(b->shadow->distance, 64.0f) << version;  // ZLIM below 6227, DLOD after
    EXPECT_EQ(b->shadow->color[2], 9);
    vk_base_free(b);
  }
}

TEST_F(BaseTest, ItemsBeforeVersion5975AndAlternativeTags) {
  struct row {
    int version;
    const char *tag, *actortag;
    int wantactors;
  } rows[] = {{5974, "BASE", "ACTR", 2}, {5975, "BASE", "ACTR", 1}, {5000, "GAME", "CHRT", 2}, {5974, "BASE", "CTUR", 2}};
  for (const row &r : rows) {
    bt::level l;
    l.version = r.version;
    l.tag = r.tag;
    l.actortag = r.actortag;
    l.models = {namedmodel("m")};
    l.actors = {bt::actor()};
    bt::actor item;
    item.name = "coin";
    l.items = {item};
    l.writeitems = true;
    vk_tbase *b = load(l);
    ASSERT_NE(b, nullptr) << r.version << r.tag;
    EXPECT_EQ(vk_base_getnbactor(b), r.wantactors) << r.version << r.tag << r.actortag;
    if (r.wantactors == 2) {
      EXPECT_STREQ(vk_base_getindexedactor(b, 1)->name, "coin");
    }
    vk_base_free(b);
  }
}

TEST_F(BaseTest, BundlesProgramPathsAndEventBoxes) {
  bt::level l;
  l.writemodels = false;
  l.writebundles = true;
  bt::bundle x;
  x.name = std::string(80, 'n');  // cut at 63
  x.type = "particleemitter";
  x.data = {1, 2, 3, 4, 5};
  l.bundles = {x};
  l.writeprogram = true;
  l.program = {9, 8, 7};
  gamechunktool::pt3d p;
  p.name = "route";
  l.paths = {p};
  gamechunktool::eventbox e;
  e.name = "door";
  l.eventboxes = {e, e};
  vk_tbase *b = load(l);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(vk_base_getnbbundle(b), 1);
  vk_tbasebundle *bundle = vk_base_getindexedbundle(b, 0);
  EXPECT_EQ(std::string(bundle->name), std::string(63, 'n'));
  EXPECT_STREQ(bundle->type, "particleemitter");
  EXPECT_EQ(bundle->size, 5);
  EXPECT_EQ(bundle->data.get()[4], 5);
  int size = 0;
  void *buffer = nullptr;
  vk_base_getpez(b, &size, &buffer);
  ASSERT_EQ(size, 3);
  EXPECT_EQ(static_cast<uint8_t *>(buffer)[0], 9);
  EXPECT_EQ(vk_base_getnbpath(b), 1);
  EXPECT_STREQ(vk_path_getname(vk_base_getindexedpath(b, 0)), "route");
  EXPECT_EQ(vk_base_getnbeventbox(b), 2);
  vk_base_free(b);

  bt::level empty;
  empty.writemodels = false;
  empty.writebundles = true;  // count 0: no list
  b = load(empty);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->bundlexarray);
  EXPECT_EQ(vk_base_getnbbundle(b), 0);
  vk_base_free(b);
}

TEST_F(BaseTest, WorldsWithoutALevelAndNewerLevelsGiveNull) {
  std::string out;
  std::string path = write(bt::levelfile(bt::bytes{}));  // USER without BASE
  vk_tbase *b = nullptr;
  out = vk_test_capture([&] { b = vk_base_load(path.c_str()); });
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(out.find("vk_base_loadchunck() error: [BASE] not found!"), std::string::npos) << out;

  bt::level newer;
  newer.version = 13313;
  EXPECT_EQ(load(newer, &out), nullptr);
  EXPECT_NE(out.find("vk_base_loadchunck() warning: newer version found."), std::string::npos) << out;
  bt::level last;
  last.version = 13312;
  last.writemodels = false;
  b = load(last);
  EXPECT_NE(b, nullptr);
  vk_base_free(b);
}

// The models and skins read a game base through the hooks the game registers. A base made or
// loaded after those were set back to the stand-in's (as a program that used stand-in bases does)
// registers them again: its skins find its world and its flags, not the bytes of its name.
TEST_F(BaseTest, BasesMadeAfterTheModelHooksWereResetAreReadAsGameBases) {
  const struct {
    const char *how;
    std::function<vk_tbase *()> make;
  } makers[] = {
      {"made", [] { return vk_base_new(); }},
      {"loaded", [this] {
         bt::level l;
         l.writemodels = false;
         return load(l);
       }},
  };
  for (const auto &m : makers) {
    SCOPED_TRACE(m.how);
    vk_tbase *first = vk_base_new();
    vk_base_free(first);
    vk_modelbase_sethooks(nullptr);
    vk_tbase *b = m.make();
    ASSERT_NE(b, nullptr);
    b->flags = vk_modelbase_flagblendquatern;
    EXPECT_EQ(vk_modelbase_getworld3d(b), b->world3d.get());
    EXPECT_EQ(vk_modelbase_getflags(b), static_cast<uint32_t>(vk_modelbase_flagblendquatern));
    vk_base_free(b);
  }
}

#if defined(VK_TEST_MESHWORLD) && defined(VK_TEST_MKLEVEL)
// A level whose world comes from a glTF: meshworld (assimp's reader) makes the world, mklevel puts
// the level's USER/BASE chunk in it, and the loader finds both: the glTF's two sectors, the text's
// model and actors.
TEST_F(BaseTest, ALevelOverAWorldConvertedFromAGltf) {
  gltftool::buffer buffer;
  const int pos = buffer.add({-100, 0, -100, 100, 0, -100, 100, 0, 100, -100, 0, 100}, 3, "VEC3", true);
  const int indices = buffer.addindices({0, 2, 1, 0, 3, 2});
  std::ostringstream gltf;
  gltf << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,2]}],\"nodes\":["
       << "{\"name\":\"hall\",\"mesh\":0,\"children\":[1]},"
       << "{\"name\":\"portal_cellar\",\"mesh\":0,\"translation\":[0,0,300]},"
       << "{\"name\":\"cellar\",\"mesh\":0,\"translation\":[0,-500,0],\"children\":[3]},"
       << "{\"name\":\"portal_hall\",\"mesh\":0,\"translation\":[0,0,-300]}],"
       << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << pos << "},\"indices\":" << indices
       << "}]}]," << buffer.json() << "}";
  const std::string dir = vk_testmaterial::cachedirectory() + "/gltflevel_";
  std::ofstream(dir + "world.gltf") << gltf.str();
  std::ofstream(dir + "level.txt") << "version 5000\nname gltflevel\nmodel walker 2 10 40\n"
                                      "actor first - 0 0 10 0\nactor second - 0 0 -490 0\n";
  for (const std::string &command :
       {std::string(VK_TEST_MESHWORLD) + " " + dir + "world.gltf " + dir + "world.wld",
        std::string(VK_TEST_MKLEVEL) + " --world " + dir + "world.wld " + dir + "level.txt " + dir + "level.wld"})
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  vk_tbase *b = nullptr;
  std::string out = vk_test_capture([&] { b = vk_base_load((dir + "level.wld").c_str()); });
  ASSERT_NE(b, nullptr) << out;
  ASSERT_NE(vk_base_getworld3d(b), nullptr);
  EXPECT_EQ(vk_world3d_getnbsector(vk_base_getworld3d(b)), 2);
  EXPECT_STREQ(vk_base_getname(b), "gltflevel");
  EXPECT_EQ(vk_base_getnbmodel(b), 1);
  ASSERT_EQ(vk_base_getnbactor(b), 2);
  EXPECT_STREQ(vk_base_getindexedactor(b, 0)->name, "first");
  EXPECT_STREQ(vk_base_getindexedactor(b, 1)->name, "second");
  EXPECT_EQ(vk_base_getindexedactor(b, 1)->firstpos[1], -490.0f);
  vk_base_free(b);
}

// mklevel's text at every version boundary of the loader, the alternative tags and a newer
// version: each row a level text over a world that meshworld made from an OBJ, its model's skin a
// scene scenefromasset made from an OBJ (assimp reads both), two pictures of mkmtrd (one plain,
// one packed) and the fixture's program (plain or packed), made into a level file by the mklevel
// tool; the loaded level gives the loader's known answers of the row.
struct textlevelrow {
  const char *head;  // the version and tag statements
  const char *tail;  // statements after the common body
  bool packed;       // the program packed
  const char *line;  // a line the load prints ("" for none)
  bool loads;
  int modelflag, dynl, lightflag, nbactor, nbgroup;
};

std::string runlines(const std::vector<std::string> &commands) {
  for (const std::string &c : commands)
    if (std::system(c.c_str()) != 0) return c;
  return "";
}

std::string readtext(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(BaseTest, LevelTextsThroughMklevelAtEveryVersionBoundary) {
  const std::string dir = vk_testmaterial::cachedirectory() + "/textlevel_";
  const std::string pim = std::string(VK_TEST_SOURCE_DIR) + "/game/fixtures/level/level.pim.txt";
  std::ofstream(dir + "hall.obj") << "o hall\nv -100 0 -100\nv 100 0 -100\nv 100 0 100\nv -100 0 100\nf 1 2 3 4\n";
  std::ofstream crate(dir + "crate.obj");
  crate << "o crate\n";
  for (int i = 0; i < 8; i++) crate << "v " << (i & 1 ? 5 : -5) << " " << (i & 2 ? 5 : -5) << " " << (i & 4 ? 5 : -5) << "\n";
  crate << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
  crate.close();
  ASSERT_EQ(runlines({std::string(VK_TEST_MESHWORLD) + " " + dir + "hall.obj " + dir + "hall.wld",
                      std::string(VK_TEST_SCENEFROMASSET) + " " + dir + "crate.obj " + dir + "crate.scn",
                      std::string(VK_TEST_MKMTRD) + " -n plain pattern 16 16 16 " + dir + "plain.mtrd",
                      std::string(VK_TEST_MKMTRD) + " -n packed -m 6 pattern 32 32 24 " + dir + "packed.mtrd"}),
            "");
  const std::string body =
      "name level\n"
      "levelkey gravity 2.5 float1\n"
      "model crate 10 12 48\n"
      "group walk 0 1\n"
      "skinscene " + dir + "crate.scn\n"
      "clip walk 0 1 0\n"
      "clip run 0 1 0\n"
      "actor hero walker 0 10 20 30 lod 2\n"
      "item coin - 0 1 2 3\n"
      "light lamp 5 0 -50 0 300 255 200 100\n"
      "shadow sector pillar dark - 64\n"
      "bundle sparkles particleemitter 1 2 3\n"
      "bitmap " + dir + "plain.mtrd\n"
      "bitmap " + dir + "packed.mtrd\n";
  // The program as the level's PIMX holds it.
  const std::string pimtext = readtext(pim);
  pimasm::program program = pimasm::parse(pimtext);
  ASSERT_EQ(program.error, "");
  const bt::bytes plain = archivetool::inmemory([&](int f) { pimasm::write(program, f); });
  archivetool::packoptions o;
  o.name = "base.pex";
  const bt::bytes packed =
      archivetool::inmemory([&](int f) { archivetool::writepack(f, plain.data(), static_cast<int>(plain.size()), o); });

  const char *obsolete = "vk_base_loadchunck() warning: obsolete version found, resave file!";
  const textlevelrow rows[] = {
      // No VERS: 256, the oldest layouts (fixed names, 256-byte group names, MTRD pictures).
      {"noversion", "", false, obsolete, true, 0x2, 0, 0x9, 2, 1},
      {"noversion", "nogani", true, obsolete, true, 0x2, 0, 0x9, 2, 0},
      // GANI becomes required after 257.
      {"version 257", "nogani", false, "", true, 0x2, 0, 0x9, 2, 0},
      {"version 258", "nogani", true, "vk_base_loadchunk() error: [GANI] not found in [MDEL]!", false, 0, 0, 0, 0, 0},
      // Group names: 256 raw bytes below 2052, then the version's text.
      {"version 2051", "", false, "", true, 0x2, 0, 0x9, 2, 1},
      {"version 2052", "", true, "", true, 0x2, 0, 0x9, 2, 1},
      // Light flags of 4612 and before are moved: (0x4 << 1) | 1.
      {"version 4612", "", false, "", true, 0x2, 0, 0x9, 2, 1},
      {"version 4613", "", true, "", true, 0x2, 0, 0x5, 2, 1},
      // Model FLAG 0xA: bit 3 becomes bit 2 up to 5632, bit 1 moves to bit 2 after.
      {"version 5632", "", false, "", true, 0x2, 0, 0x5, 2, 1},
      {"version 5633", "", true, "", true, 0x6, 0, 0x5, 2, 1},
      // Pictures: MTRD chunks up to 5639, MATE chunks after.
      {"version 5639", "", false, "", true, 0x6, 0, 0x5, 2, 1},
      {"version 5640", "", true, "", true, 0x6, 0, 0x5, 2, 1},
      // Flat models and items up to 5974; MDEL chunks (FLAG 0x5, DYNL 0) and no items after.
      {"version 5974", "", false, "", true, 0x6, 0, 0x5, 2, 1},
      {"version 5975", "", true, "", true, 0x5, 0, 0x5, 1, 1},
      // Names: fixed below 6227, the older packed form after; ZLIM becomes DLOD.
      {"version 6226", "", false, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 6227", "", true, "", true, 0x5, 0, 0x5, 1, 1},
      // Flat lights up to 6481, LIGH chunks after.
      {"version 6481", "", false, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 6482", "", true, "", true, 0x5, 0, 0x5, 1, 1},
      // The packed form of names from 8530 (a shadow's sector stays in the older one).
      {"version 8529", "", false, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 8530", "", true, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 13312", "", false, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 13313", "", true, "vk_base_loadchunck() warning: newer version found.", false, 0, 0, 0, 0, 0},
      // The alternative tags: GAME, CHRT and CTUR, KINF, WMDL; and a USER chunk without a level.
      {"version 5000\ntag GAME\nactortag CHRT\nfieldtag KINF\nskintag WMDL", "", false, "", true, 0x2, 0, 0x5, 2, 1},
      {"version 5000\nactortag CTUR\nskintag WMDL", "", true, "", true, 0x2, 0, 0x5, 2, 1},
      {"version 13312\nactortag CHRT\nfieldtag KINF", "", false, "", true, 0x5, 0, 0x5, 1, 1},
      {"version 13312\ntag JUNK", "", true, "vk_base_loadchunck() error: [BASE] not found!", false, 0, 0, 0, 0, 0},
  };
  // One run of the tool makes every row's level.
  std::string mklevel = std::string(VK_TEST_MKLEVEL) + " --world " + dir + "hall.wld";
  for (size_t i = 0; i < std::size(rows); i++) {
    const std::string name = dir + "level" + std::to_string(i);
    std::ofstream(name + ".txt") << rows[i].head << "\n" << body << rows[i].tail << "\n"
                                 << (rows[i].packed ? "packedprogram " : "program ") << pim << "\n";
    mklevel += " " + name + ".txt " + name + ".wld";
  }
  ASSERT_EQ(runlines({mklevel}), "");
  for (size_t i = 0; i < std::size(rows); i++) {
    const textlevelrow &r = rows[i];
    SCOPED_TRACE(std::string(r.head) + " / " + r.tail + (r.packed ? " / packed" : ""));
    vk_tbase *b = nullptr;
    const std::string path = dir + "level" + std::to_string(i) + ".wld";
    std::string out = vk_test_capture([&] { b = vk_base_load(path.c_str()); });
    if (r.line[0]) {
      EXPECT_NE(out.find(r.line), std::string::npos) << out;
    }
    if (!r.loads) {
      EXPECT_EQ(b, nullptr);
      if (b) vk_base_free(b);
      continue;
    }
    ASSERT_NE(b, nullptr) << out;
    // The world of the OBJ: one sector, named after its object.
    ASSERT_EQ(vk_world3d_getnbsector(vk_base_getworld3d(b)), 1);
    EXPECT_STREQ(vk_scn3d_getname(vk_world3d_getindexedsectorscn3d(vk_base_getworld3d(b), 0)), "hall");
    EXPECT_STREQ(vk_base_getname(b), "level");
    ASSERT_NE(vk_base_getfield(b), nullptr);
    EXPECT_GE(vk_field_getkeyindex(vk_base_getfield(b), "gravity"), 0);
    // The model, its skin (the crate's twelve triangles and the clip) and its groups.
    ASSERT_EQ(vk_base_getnbmodel(b), 1);
    vk_tmodel *model = vk_base_getindexedmodel(b, 0);
    EXPECT_STREQ(vk_model_getname(model), "crate");
    EXPECT_EQ(modelflag(b, 0), r.modelflag);
    EXPECT_EQ(vk_model_getdynamiclighttype(model), r.dynl);
    float size = 0, radius = 0;
    vk_model_getcolcylinder(model, &size, &radius);
    EXPECT_EQ(size, 48.0f);
    EXPECT_EQ(radius, 12.0f);
    vk_tskin *skin = vk_model_getskin(model);
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(vk_skin_getscn3d(skin, 0), nullptr);
    ASSERT_EQ(vk_scn3d_getnbobj3d(vk_skin_getscn3d(skin, 0)), 1);
    EXPECT_EQ(vk_obj3d_getnbface(vk_scn3d_getindexedobj3d(vk_skin_getscn3d(skin, 0), 0)), 12);
    ASSERT_EQ(vk_skin_getnbanim(skin), 2);
    EXPECT_STREQ(vk_skin_getanimname(skin, 0), "walk");
    EXPECT_STREQ(vk_skin_getanimname(skin, 1), "run");
    ASSERT_EQ(vk_model_getnbgroupanim(model), r.nbgroup);
    if (r.nbgroup) {
      EXPECT_STREQ(vk_model_getgroupanimname(model, 0), "walk");
      EXPECT_EQ(vk_model_getgroupanimnbanim(model, 0), 2);
    }
    // Actors (and the item below 5975) with their fields.
    ASSERT_EQ(vk_base_getnbactor(b), r.nbactor);
    vk_tactor *hero = vk_base_getindexedactor(b, 0);
    EXPECT_STREQ(hero->name, "hero");
    EXPECT_STREQ(hero->classname, "walker");
    EXPECT_EQ(hero->model.get(), model);
    EXPECT_EQ(hero->firstpos[2], 30.0f);
    ASSERT_NE(hero->field.get(), nullptr);
    EXPECT_GE(vk_field_getkeyindex(hero->field.get(), "loddistance"), 0);
    if (r.nbactor == 2) {
      EXPECT_STREQ(vk_base_getindexedactor(b, 1)->name, "coin");
    }
    // The light, the shadow (no REND: render 2), the bundle, the pictures, the program.
    ASSERT_EQ(vk_base_getnblight(b), 1);
    EXPECT_STREQ(vk_base_getindexedlight(b, 0)->name, "lamp");
    EXPECT_EQ(vk_base_getindexedlight(b, 0)->flags, r.lightflag);
    EXPECT_EQ(vk_base_getindexedlight(b, 0)->radius, 300.0f);
    ASSERT_EQ(b->nbshadow, 1);
    EXPECT_STREQ(b->shadow->sectorname, "sector");
    EXPECT_STREQ(b->shadow->obj3dname, "pillar");
    EXPECT_STREQ(b->shadow->materialname, "dark");
    EXPECT_EQ(b->shadow->render, 2);
    EXPECT_EQ(b->shadow->distance, 64.0f);
    ASSERT_EQ(vk_base_getnbbundle(b), 1);
    EXPECT_STREQ(vk_base_getindexedbundle(b, 0)->name, "sparkles");
    EXPECT_STREQ(vk_base_getindexedbundle(b, 0)->type, "particleemitter");
    EXPECT_EQ(vk_base_getindexedbundle(b, 0)->size, 3);
    ASSERT_EQ(vk_base_getnbbitmap(b), 2);
    const struct {
      const char *name;
      int sizex, sizey, bitpixel;
    } pictures[] = {{"plain", 16, 16, 16}, {"packed", 32, 32, 24}};
    for (int i = 0; i < 2; i++) {
      vk_tbitmap *bitmap = vk_base_getindexedbitmap(b, i);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_STREQ(bitmap->name, pictures[i].name);
      EXPECT_EQ(bitmap->sizex, pictures[i].sizex);
      EXPECT_EQ(bitmap->sizey, pictures[i].sizey);
      EXPECT_EQ(bitmap->bitpixel, pictures[i].bitpixel);
    }
    int pezsize = 0;
    void *pez = nullptr;
    vk_base_getpez(b, &pezsize, &pez);
    const bt::bytes &want = r.packed ? packed : plain;
    ASSERT_EQ(pezsize, static_cast<int>(want.size()));
    EXPECT_EQ(std::memcmp(pez, want.data(), want.size()), 0);
    vk_base_free(b);
  }
}

// mklevel writes the game tests' fixture level (the level of LevelTest's known answers) byte for
// byte as the fixture builds it in memory, its program plain and packed.
TEST_F(BaseTest, MklevelWritesTheFixtureLevelAsTheFixtureBuildsIt) {
  const std::string dir = vk_testmaterial::cachedirectory() + "/fixturelevel_";
  const std::string fixture = std::string(VK_TEST_SOURCE_DIR) + "/game/fixtures/level/";
  std::string text = readtext(fixture + "level.txt");
  const size_t at = text.find("program level.pim.txt");
  ASSERT_NE(at, std::string::npos);
  std::string mklevel = VK_TEST_MKLEVEL;
  for (bool packed : {false, true}) {
    std::string t = text;
    t.replace(at, std::strlen("program level.pim.txt"), (packed ? "packedprogram " : "program ") + fixture + "level.pim.txt");
    std::ofstream(dir + std::to_string(packed) + ".txt") << t;
    mklevel += " " + dir + std::to_string(packed) + ".txt " + dir + std::to_string(packed) + ".wld";
  }
  ASSERT_EQ(runlines({mklevel}), "");
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    const std::string made = readtext(dir + std::to_string(packed) + ".wld");
    const bt::bytes want = vk_levelbytes(packed);
    ASSERT_EQ(made.size(), want.size());
    EXPECT_EQ(std::memcmp(made.data(), want.data(), want.size()), 0);
  }
}
#endif

// Bad input: one line, nothing kept, nothing leaked (the fixture checks the blocks).
TEST_F(BaseTest, DamagedLevelsAreRefusedWhole) {
  struct row {
    const char *what;
    std::function<void(bt::level &)> damage;
    const char *line;
  } rows[] = {
      {"model count past MDEL", [](bt::level &l) { l.modelcount = 1000000; }, "bad count in [MDEL]"},
      {"negative actor count", [](bt::level &l) { l.actorcount = -5; }, "bad count in [ACTR]"},
      {"actor count past ACTR", [](bt::level &l) { l.actorcount = 0x7fffffff; }, "bad count in [ACTR]"},
      {"missing model NAME", [](bt::level &l) { l.models[0].writename = false; }, "[NAME] not found in [MDEL]"},
      {"missing GANI", [](bt::level &l) { l.models[0].writegani = false; }, "[GANI] not found in [MDEL]"},
      {"GANI count past its chunk", [](bt::level &l) { l.models[0].ganicount = 99999; }, "bad count in [GANI]"},
      {"program size past PIMX",
       [](bt::level &l) {
         l.writeprogram = true;
         l.program = {1, 2};
         l.programsize = 4096;
       },
       "bad size in [PIMX]"},
      {"bundle data past DATA",
       [](bt::level &l) {
         l.writebundles = true;
         bt::bundle x;
         x.crunch = 3;
         x.data = {1, 2};
         l.bundles = {x};
         l.bundlecount = 1;
       },
       nullptr},
      {"shadow count past SHAD", [](bt::level &l) { l.shadowcount = 1 << 20; }, "bad count in [SHAD]"},
  };
  for (const row &r : rows) {
    bt::level l;
    l.version = 5000;
    l.models = {namedmodel("m")};
    l.models[0].groups = {{"walk", {0, 1}}};
    l.actors = {bt::actor()};
    r.damage(l);
    std::string out;
    vk_tbase *b = load(l, &out);
    if (r.line == nullptr) {  // a bundle whose packed data does not unpack is kept as stored
      vk_base_free(b);
      continue;
    }
    EXPECT_EQ(b, nullptr) << r.what;
    EXPECT_NE(out.find(r.line), std::string::npos) << r.what << "\n" << out;
    EXPECT_NE(out.find("vk_base_loadchunck() error: level not loaded!"), std::string::npos) << r.what;
  }
}

TEST_F(BaseTest, ActorModelIndexOutOfRangeAndMissingNestedMembers) {
  bt::level l;
  l.version = 5000;
  l.models = {namedmodel("m")};
  bt::actor a;
  a.model = 7;
  l.actors = {a};
  std::string out;
  vk_tbase *b = load(l, &out);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(out.find("vk_base_loadchunck() error: actor model index out of range!"), std::string::npos) << out;
  EXPECT_EQ(vk_base_getindexedactor(b, 0)->modelindex, -1);
  EXPECT_EQ(vk_base_getindexedactor(b, 0)->model.get(), nullptr);
  vk_base_free(b);

  bt::level n;
  n.writemodels = false;
  n.eventboxes = {gamechunktool::eventbox()};
  n.eventboxcount = 3;  // two boxes missing: no empty cells
  b = load(n, &out);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vk_base_getnbeventbox(b), 1);
  EXPECT_NE(out.find("[EVTB] not found in [EVTB]"), std::string::npos) << out;
  vk_base_free(b);
}

// ---------------------------------------------------------------------------------------------
// Level lists.

TEST_F(BaseTest, ListEditsAndTheirIndexes) {
  vk_tbase *b = vk_base_new();
  ASSERT_NE(vk_base_getworld3d(b), nullptr);
  EXPECT_EQ(vk_base_getflagquit(b), -1);
  b->quitvalue = 9;
  EXPECT_EQ(vk_base_getflagquit(b), -1);
  vk_base_setflagquit(b, 3);
  EXPECT_EQ(vk_base_getflagquit(b), 3);

  for (const char *m : {"m0", "m1", "m2"}) vk_base_insertmodel(b, m);
  EXPECT_EQ(vk_base_insertactor(b, "bad", 3, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(vk_base_insertactor(b, "a0", 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(vk_base_insertactor(b, "a1", 1, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(vk_base_insertactor(b, "a2", 2, 0, 0, 0, 0, 0, 0), 2);
  vk_base_deletemodel(b, 1);
  ASSERT_EQ(vk_base_getnbactor(b), 2);
  EXPECT_EQ(vk_base_getnamedactor(b, "a1"), nullptr);
  EXPECT_EQ(vk_base_getnamedactor(b, "A2")->modelindex, 1);
  EXPECT_EQ(vk_base_getmodelindex(b, vk_base_getnamedmodel(b, "m2")), 1);
  EXPECT_EQ(vk_base_getindexedactor(b, 2), nullptr);
  EXPECT_EQ(vk_base_getindexedactor(b, -1), nullptr);
  EXPECT_EQ(vk_base_getactorindex(b, nullptr), -1);

  int copy = vk_base_copyactor(b, 1);
  EXPECT_EQ(copy, 2);
  EXPECT_EQ(vk_base_copyactor(b, 5), -1);
  EXPECT_EQ(vk_base_getindexedactor(b, 2)->model.get(), vk_base_getindexedactor(b, 1)->model.get());

  // A path named like the second of three replaces it in its cell: that cell's index.
  vk_tpath *paths[3];
  for (int i = 0; i < 3; i++) {
    paths[i] = vk_path_new();
    vk_path_setname(paths[i], ("p" + std::to_string(i)).c_str());
    EXPECT_EQ(vk_base_insertpath(b, paths[i]), i);
  }
  vk_tpath *again = vk_path_new();
  vk_path_setname(again, "P1");
  EXPECT_EQ(vk_base_insertpath(b, again), 1);
  EXPECT_EQ(vk_base_getnbpath(b), 3);
  EXPECT_EQ(vk_base_getindexedpath(b, 1), again);
  EXPECT_EQ(vk_base_insertpath(b, nullptr), -1);

  EXPECT_EQ(vk_base_inserteventbox(b, vk_eventbox_new()), 0);
  vk_base_freeeventbox(b);
  EXPECT_EQ(vk_base_getnbeventbox(b), 0);
  EXPECT_EQ(vk_base_inserteventbox(b, vk_eventbox_new()), 0);

  EXPECT_EQ(vk_base_insertlight(b, "l0"), 0);
  vk_base_getindexedlight(b, 0)->radius = 10;
  EXPECT_EQ(vk_base_copylight(b, 0), 1);
  vk_base_scalelight(b, 2.5f);
  EXPECT_FLOAT_EQ(vk_base_getindexedlight(b, 1)->radius, 25.0f);

  EXPECT_EQ(vk_base_insertshadow(b, "s", "o"), 0);
  EXPECT_EQ(vk_base_insertshadow(b, "S", "O"), 0);  // the duplicate goes
  EXPECT_EQ(vk_base_insertshadow(b, "s", ""), 1);
  vk_base_setsequence(std::string(100, 'q').c_str(), 4, 5);
  EXPECT_EQ(std::string(vk_base_getsequencename()), std::string(63, 'q'));
  EXPECT_EQ(vk_base_getsequenceid(), 5);
  vk_base_free(b);
}

// A new world takes the models' skins with it: each skin keeps its scene, whose textured material
// joins the new world's list with its picture, and the old world goes without taking the scene.
TEST_F(BaseTest, ANewWorldTakesTheModelsSkins) {
  chunk3dtool::scene d = chunk3dtool::keyedsquares({"body"});
  chunk3dtool::scenmaterial mat;
  mat.picture.name = "hide";
  mat.picture.sizex = mat.picture.sizey = 16;
  mat.picture.pict = mtrdtool::pattern(16, 16, 16);
  d.materials.push_back(mat);
  for (chunk3dtool::scenface &f : d.objects[0].faces) {
    f.render[0] = vk_render_map;
    f.material[0] = 0;
  }
  std::string path = write(chunk3dtool::scen(d), "skin.scn");
  vk_tbase *b = vk_base_new();
  for (const char *name : {"bare", "skinned"}) vk_base_insertmodel(b, name);
  vk_tmodel *model = vk_base_getindexedmodel(b, 1);
  vk_test_capture([&] {
    vk_tscn3d *scene = vk_scn3d_load(path.c_str());
    ASSERT_NE(scene, nullptr);
    vk_model_insertskin(b, model, scene);
  });
  vk_tskin *skin = vk_model_getskin(model);
  ASSERT_NE(skin, nullptr);
  vk_tscn3d *scene = vk_skin_getscn3d(skin, 0);
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(vk_world3d_getnamedmaterial3d(vk_base_getworld3d(b), "hide"), nullptr);

  vk_tworld3d *next = vk_world3d_createemptyworld3d();
  std::string out = vk_test_capture([&] { vk_base_insertworld3d(b, next); });
  EXPECT_EQ(vk_base_getworld3d(b), next);
  EXPECT_EQ(vk_model_getskin(model), skin) << out;
  ASSERT_EQ(vk_skin_getscn3d(skin, 0), scene);
  EXPECT_EQ(vk_scn3d_getnbobj3d(scene), 1);
  vk_tmaterial3d *held = vk_world3d_getnamedmaterial3d(next, "hide");
  ASSERT_NE(held, nullptr) << out;
  ASSERT_NE(vk_material3d_getbitmap(held), nullptr);
  EXPECT_EQ(vk_material3d_getbitmap(vk_scn3d_getindexedmaterial3d(scene, 0)), vk_material3d_getbitmap(held));
  EXPECT_EQ(vk_model_getskin(vk_base_getindexedmodel(b, 0)), nullptr);
  vk_test_capture([&] { vk_base_free(b); });
}

// ---------------------------------------------------------------------------------------------
// Install and frame.

const char *kProgram = R"(
class base
import morvelanvk.vk_pim morvelanvk.vk_base
var preinstalls int 0
var installs int 0
var manages int 0
var imode int 0
var mmode int 0
var pass int 0
var obj void 0
preinstall:
  callcfunction vk_pim_popvoid, obj
  add preinstalls, 1
  end 0
install:
  callcfunction vk_pim_popvoid, obj
  callcfunction vk_pim_popint, pass
  add installs, 1
  ifequ imode, 2, always
  ifequ imode, 1, once
  end 0
once:
  ifequ pass, 0, yes
  end 0
always:
  end 1
yes:
  end 1
manage:
  callcfunction vk_pim_popint, pass
  add manages, 1
  ifequ mmode, 3, quit
  ifequ mmode, 1, mfirst
  end 0
mfirst:
  ifequ pass, 0, myes
  end 0
myes:
  end 1
quit:
  iflow manages, 3, mno
  callcfunction vk_base_setflagquit, obj, 3
mno:
  end 0

class walker
import morvelanvk.vk_pim
var winstalls int 0
var wmanages int 0
var wpass int 0
var wobj void 0
install:
  callcfunction vk_pim_popvoid, wobj
  callcfunction vk_pim_popint, wpass
  add winstalls, 1
  end 0
manage:
  callcfunction vk_pim_popint, wpass
  add wmanages, 1
  end 0
)";

int var(vk_tpim *c, const char *name) { return vk_pim_getvariableint(vk_pim_getnamedvariable(c, name)); }
void setvar(vk_tpim *c, const char *name, int v) { vk_pim_setvariableint(vk_pim_getnamedvariable(c, name), v); }

struct Scripted : BaseTest {
  vk_tpim *program = nullptr, *walker = nullptr;
  vk_tbase *base = nullptr;
  void SetUp() override {
    BaseTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    program = vk_test_pimbuild(kProgram);
    ASSERT_NE(program, nullptr);
    vk_pim_processimport(program);
    vk_pim_processimport(vk_pim_getnamedclass("walker"));
    walker = vk_pim_getnamedclass("walker");
    base = vk_base_new();
    vk_base_insertmodel(base, "m");
    for (int i = 0; i < 3; i++) vk_base_insertactor(base, ("w" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < 3; i++) vk_str_copy(vk_base_getindexedactor(base, i)->classname, "walker");
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
      vk_base_free(base);
      vk_pim_freelink(program);
      vk_pim_uninstall();
      vk_pim_setdebugger(nullptr);
    });
    BaseTest::TearDown();
  }
};

TEST_F(Scripted, InstallPassesAndTheirLimit) {
  struct row {
    int mode, wantbase, errors;
  } rows[] = {{0, 1, 0}, {1, 2, 0}, {2, 256, 1}};
  for (const row &r : rows) {
    setvar(program, "installs", 0);
    setvar(program, "imode", r.mode);
    setvar(walker, "winstalls", 0);
    std::string out = vk_test_capture([&] { vk_base_install(base); });
    EXPECT_EQ(var(program, "installs"), r.wantbase) << r.mode;
    EXPECT_EQ(var(walker, "winstalls"), 3) << "each actor once, in pass 0";
    EXPECT_EQ(vk_test_executionerrors(out), static_cast<size_t>(r.errors)) << out;
    EXPECT_EQ(vk_base_getinstalledbase(), base);
    vk_test_capture([&] { vk_base_uninstall(base); });
    EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
  }
}

int installcbpasses = 0;
int countinginstallcb() {
  installcbpasses++;
  return 0;
}

// The install callback that gave 0 is not asked again though the level script asks for a second
// pass; with baseeditor_fastrendering no preinstall runs, but the passes do.
TEST_F(Scripted, InstallCallbackAndFastRendering) {
  vk_plugin_callbackinsert("vk_base_installcb", countinginstallcb, 1);
  vk_tfield *previous = vk_sys_getfield();
  vk_tfield *store = vk_field_new();  // the global options of this test alone
  vk_sys_setfield(store);
  vk_field_insertkey(store, "baseeditor_fastrendering", "0", "bool");
  for (int fast : {0, 1}) {
    vk_field_setnamedkeyvalue(store, "baseeditor_fastrendering", fast ? "1" : "0");
    installcbpasses = 0;
    setvar(program, "imode", 1);
    setvar(program, "installs", 0);
    setvar(program, "preinstalls", 0);
    vk_test_capture([&] { vk_base_install(base); });
    EXPECT_EQ(installcbpasses, 1) << fast;
    EXPECT_EQ(var(program, "installs"), 2) << fast;
    EXPECT_EQ(var(program, "preinstalls"), fast ? 0 : 1) << fast;
    vk_test_capture([&] { vk_base_uninstall(base); });
  }
  vk_sys_setfield(previous);
  vk_field_free(store);
}

TEST_F(Scripted, FieldSettingsAndTheirDefaults) {
  vk_tfield *f = vk_field_new();
  vk_field_insertkey(f, "shadowcolor", "200,1,2,3", "color");
  vk_field_insertkey(f, "shadowdistance", "77.5", "float1");
  vk_field_insertkey(f, "world3drendersequence", "6", "id");
  vk_field_insertkey(f, "fog", "1", "bool");
  vk_field_insertkey(f, "fogstart", "300", "int1");
  vk_base_setfield(base, f);
  vk_test_capture([&] { vk_base_install(base); });
  EXPECT_EQ(std::vector<int>(base->globalshadowcolor, base->globalshadowcolor + 4), (std::vector<int>{200, 1, 2, 3}));
  EXPECT_FLOAT_EQ(base->globalshadowdistance, 77.5f);
  EXPECT_FLOAT_EQ(base->globalshadowprecision, 3.0f);
  EXPECT_EQ(base->globalshadowcollisionid, 1);
  EXPECT_EQ(base->world3drendersequence, 6);
  EXPECT_EQ(std::vector<int>(base->fogtarget, base->fogtarget + 8),
            (std::vector<int>{16, 4, 4, 300, 200, 255, 255, 255}));
  EXPECT_EQ(base->fogfadefactor, 16);
  // Every key read is in the level's field afterwards, with its default.
  EXPECT_STREQ(vk_field_getnamedkeyvalue(f, "farclipping"), "32767");
  EXPECT_STREQ(vk_field_getnamedkeyvalue(f, "shadowrender"), "f");
}

TEST_F(Scripted, FieldDefaultsWithoutAFieldAndFrameQuit) {
  vk_test_capture([&] { vk_base_install(base); });
  EXPECT_EQ(base->globalshadowcolor[0], 255);
  EXPECT_EQ(base->globalshadowcolor[1], 128);
  EXPECT_EQ(base->globalshadowrender, 2);
  EXPECT_FLOAT_EQ(base->globalshadowprecision, 3.0f);
  EXPECT_FLOAT_EQ(base->globalshadowdistance, 1024.0f);
  EXPECT_EQ(base->fogstate, 0);
  EXPECT_EQ(base->camerasector, -1);
  setvar(program, "mmode", 3);
  vk_pim_setvariablevoid(vk_pim_getnamedvariable(program, "obj"), base);
  std::vector<int> results;
  vk_sys_forcetimer(20);
  vk_test_capture([&] {
    for (int i = 0; i < 5; i++) results.push_back(vk_base_manage(base));
  });
  vk_sys_forcetimer(0);
  EXPECT_EQ(results, (std::vector<int>{-1, -1, 3, 3, 3}));
  EXPECT_EQ(base->time, 100);
  EXPECT_EQ(var(walker, "wmanages"), 15);
}

TEST_F(Scripted, ManagePassesLockAndRange) {
  vk_test_capture([&] { vk_base_install(base); });
  vk_tactor *near = vk_base_getindexedactor(base, 0), *far = vk_base_getindexedactor(base, 1),
             *edge = vk_base_getindexedactor(base, 2);
  near->loddistance = 0.5f;
  near->cameradistance = 1e9f;
  far->loddistance = 100;
  far->cameradistance = 300;  // 300 is not below 300
  edge->loddistance = 100;
  edge->cameradistance = 299;
  // The display writes the camera distances: keep the camera where they hold.
  for (vk_tactor *a : {near, far, edge}) a->rendersequence = 1 << 30;
  setvar(program, "mmode", 1);
  vk_test_capture([&] { vk_base_manage(base); });
  EXPECT_EQ(var(program, "manages"), 2) << "pass 0 and pass 1";
  EXPECT_EQ(var(walker, "wmanages"), 2) << "near and edge, in pass 0 only";

  vk_base_lock(base);
  setvar(program, "manages", 0);
  setvar(walker, "wmanages", 0);
  near->currentanim = 4;
  vk_test_capture([&] { vk_base_manage(base); });
  EXPECT_EQ(var(program, "manages"), 2);
  EXPECT_EQ(var(walker, "wmanages"), 0);
  EXPECT_EQ(near->activeanim, 0) << "no animation under the lock";
  vk_base_unlock(base);
  vk_test_capture([&] { vk_base_manage(base); });
  EXPECT_EQ(near->activeanim, 4);
  EXPECT_EQ(near->animevent & 1, 1);
  EXPECT_EQ(far->activeanim, 0);
}

// The frame pushes each manage method's pass onto the data stack, whatever it already holds: with
// room left, with one entry left, full (it then grows) and after a growth. Each method pops its
// own pass; what the stack held before the frame stays, in order.
TEST_F(Scripted, ManageMethodsPopTheirPassAboveWhatTheDataStackHolds) {
  vk_test_capture([&] { vk_base_install(base); });
  for (int i = 0; i < 3; i++) {
    vk_tactor *a = vk_base_getindexedactor(base, i);
    a->loddistance = 0.5f;
    a->rendersequence = 1 << 30;
  }
  setvar(program, "mmode", 1);  // the level asks for a second pass
  int v = 0;
  vk_pim_pushint(0);  // the stack has room from here on
  vk_pim_popint(&v);
  // Rows: the room left when the frame pushes (-1: the stack grows once before the frame).
  for (int room : {8, 1, 0, -1, 0}) {
    SCOPED_TRACE("room " + std::to_string(room));
    const int before = vk_pimstate.datacount;
    ASSERT_GE(vk_pimstate.datacapacity - before, 8);
    int held = vk_pimstate.datacapacity - before - room;
    if (room < 0) held = vk_pimstate.datacapacity - before + 1;
    for (int k = 0; k < held; k++) vk_pim_pushint(1000 + k);
    const int capacity = vk_pimstate.datacapacity;
    setvar(program, "manages", 0);
    setvar(program, "pass", -1);
    setvar(walker, "wmanages", 0);
    setvar(walker, "wpass", -1);
    vk_test_capture([&] { vk_base_manage(base); });
    if (room == 0) {
      EXPECT_GT(vk_pimstate.datacapacity, capacity) << "a full stack grows";
    }
    EXPECT_EQ(var(program, "manages"), 2);
    EXPECT_EQ(var(program, "pass"), 1);
    EXPECT_EQ(var(walker, "wmanages"), 3);
    EXPECT_EQ(var(walker, "wpass"), 0);
    ASSERT_EQ(vk_pimstate.datacount, before + held);
    for (int k = held - 1; k >= 0; k--) {
      v = -1;
      vk_pim_popint(&v);
      ASSERT_EQ(v, 1000 + k);
    }
  }
}

// An edit of an actor's LOD distance during the frame, made by the manage callback in a pass or by
// the physics step of an actor: each later walk of the frame sees the actor's range as it is then.
struct rangeedit {
  const char *when;  // "" none, "pass0", "pass1", "physics"
  int by;            // the actor whose physics step edits
  int actor;         // the actor edited
  float lod;
};
rangeedit g_rangeedit;
vk_tbase *g_rangebase = nullptr;
std::vector<int> g_physics;

void applyrangeedit(const char *when, int by) {
  const rangeedit &e = g_rangeedit;
  if (std::string(e.when) == when && e.by == by)
    vk_actor_setloddistance(vk_base_getindexedactor(g_rangebase, e.actor), e.lod);
}
int rangemanagecb() {
  int pass = vk_plugin_callbackgetintparameter(1);
  applyrangeedit(pass == 0 ? "pass0" : "pass1", -1);
  return pass == 0 ? 1 : 0;
}
void rangephysics(vk_tactor *a) {
  int n = 0;
  while (vk_base_getindexedactor(g_rangebase, n) != a) n++;
  g_physics.push_back(n);
  applyrangeedit("physics", n);
}

TEST_F(Scripted, RangeEditsDuringTheFrameReachTheLaterWalks) {
  vk_plugin_callbackinsert("vk_base_managecb", rangemanagecb, 1);
  vk_test_capture([&] { vk_base_install(base); });
  vk_tbaseservices s{};
  s.physicmanage = rangephysics;
  vk_base_setservices(&s);
  g_rangebase = base;
  // Actors 0 and 2 in range (LOD 100, camera 50), actor 1 out of it (camera 1000); LOD 10 puts an
  // actor out, 0.5 in.
  struct row {
    rangeedit edit;
    int manages;                // walker manage runs (pass 0 only: they give 0)
    std::vector<int> physics;   // actors stepped, in order
    std::vector<int> animated;  // actors whose animation step ran
  } rows[] = {
      {{"", -1, 0, 0}, 2, {0, 2}, {0, 2}},
      {{"pass0", -1, 1, 0.5f}, 3, {0, 1, 2}, {0, 1, 2}},
      {{"pass1", -1, 1, 0.5f}, 2, {0, 1, 2}, {0, 1, 2}},
      {{"pass1", -1, 0, 10.0f}, 2, {2}, {2}},
      {{"physics", 2, 0, 10.0f}, 2, {0, 2}, {2}},
      {{"physics", 0, 2, 10.0f}, 2, {0}, {0}},
      {{"physics", 0, 1, 0.5f}, 2, {0, 1, 2}, {0, 1, 2}},
      {{"physics", 2, 1, 0.5f}, 2, {0, 2}, {0, 1, 2}},
  };
  for (const row &r : rows) {
    const std::string what = std::string(r.edit.when) + " " + std::to_string(r.edit.by) + " " +
                             std::to_string(r.edit.actor);
    for (int i = 0; i < 3; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = 100.0f;
      a->cameradistance = i == 1 ? 1000.0f : 50.0f;
      a->rendersequence = 1 << 30;  // not drawn: the camera distances stay
      a->activeanim = 0;
      a->currentanim = 3;
    }
    g_rangeedit = r.edit;
    g_physics.clear();
    setvar(walker, "wmanages", 0);
    vk_test_capture([&] { vk_base_manage(base); });
    std::vector<int> animated;
    for (int i = 0; i < 3; i++)
      if (vk_base_getindexedactor(base, i)->activeanim == 3) animated.push_back(i);
    EXPECT_EQ(var(walker, "wmanages"), r.manages) << what;
    EXPECT_EQ(g_physics, r.physics) << what;
    EXPECT_EQ(animated, r.animated) << what;
  }
  g_rangebase = nullptr;
}

// The frame stops the positioned voice of an actor out of range, however the voice started: by
// the frame's own animation step, by vk_actor_playsound between frames, or by the manage
// callback in the frame's first pass. Each row first runs frames in which no actor has a voice
// (the frame then leaves the actors out of range alone while no voice starts), and in the frame
// that must stop the voice the actor is out of range.
std::vector<int> g_voicesstopped;
int g_nextvoice = 0;
vk_tbase *g_voicebase = nullptr;
bool g_playfrommanage = false;
int playfrommanagecb() {
  if (g_playfrommanage && vk_plugin_callbackgetintparameter(1) == 0) {
    g_playfrommanage = false;
    vk_actor_playsound(g_voicebase, vk_base_getindexedactor(g_voicebase, 1), "hum.wav", 200, 256, 100.0f, 0x4);
  }
  return 0;
}

TEST_F(Scripted, VoicesOutOfRangeStopHoweverTheyStarted) {
  vk_plugin_callbackinsert("vk_base_managecb", playfrommanagecb, 1);
  vk_test_capture([&] { vk_base_install(base); });
  vk_tbaseservices s{};
  s.soundplay3d = [](const char *, float, float, float, int, int, int, float, float, float, int, int, float, int) {
    return g_nextvoice++;
  };
  s.soundupdate3d = [](int, float, float, float, int, int, int, float, float, float, int, int, float) {};
  s.soundstop = [](int voice) { g_voicesstopped.push_back(voice); };
  vk_base_setservices(&s);
  g_voicebase = base;
  vk_tactor *a = vk_base_getindexedactor(base, 1);  // the middle one: actors before and after it
  // Actors in range at camera distance 50 (LOD 100), out of it at 1,000; the sound is heard
  // within 100 of the camera, where every actor stands.
  auto place = [&](bool inrange) {
    for (int i = 0; i < 3; i++) {
      vk_tactor *x = vk_base_getindexedactor(base, i);
      x->loddistance = 100.0f;
      x->cameradistance = i == 1 && !inrange ? 1000.0f : 50.0f;
      x->rendersequence = 1 << 30;  // not drawn: the camera distances stay
    }
  };
  auto frame = [&](bool inrange) {
    place(inrange);
    vk_test_capture([&] { vk_base_manage(base); });
  };
  struct row {
    const char *how;  // "frame", "play", "manage"
    int flag;         // 0x4: waits to come back into range; 0x2: kept without waiting
    int state;        // after the stop
  } rows[] = {
      {"frame", 0x4, 1}, {"frame", 0x2, 0}, {"play", 0x4, 1}, {"play", 0x2, 0}, {"manage", 0x4, 1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.how) + " " + std::to_string(r.flag));
    vk_actor_stopsound(a);
    g_voicesstopped.clear();
    g_nextvoice = 7;
    frame(false);
    frame(false);  // no voice anywhere, the actor out of range
    EXPECT_TRUE(g_voicesstopped.empty());
    if (std::string(r.how) == "frame") {
      // Asked while the camera is far: the sound waits, and the frame in range starts it.
      base->camerapos[0] = 1000.0f;
      vk_actor_playsound(base, a, "hum.wav", 200, 256, 100.0f, r.flag | 0x4);
      base->camerapos[0] = 0.0f;
      EXPECT_EQ(vk_actor_getsoundstate(a), 1);
      a->soundflag = r.flag;
      frame(true);
    } else if (std::string(r.how) == "play") {
      vk_actor_playsound(base, a, "hum.wav", 200, 256, 100.0f, r.flag);
    } else {
      g_playfrommanage = true;
    }
    if (std::string(r.how) != "manage") {
      ASSERT_EQ(vk_actor_getsoundstate(a), 2);
      EXPECT_EQ(a->soundvoice, 7);
    }
    frame(false);
    EXPECT_EQ(g_voicesstopped, std::vector<int>{7});
    EXPECT_EQ(vk_actor_getsoundstate(a), r.state);
    frame(false);
    EXPECT_EQ(g_voicesstopped, std::vector<int>{7}) << "stopped once";
  }
  g_voicebase = nullptr;
}

// The frame's animation walk has short forms: while its lists hold it visits only the actors in
// range (and, while no voice plays, steps them out of line), and without animation entries an
// actor whose animation goes on takes a short step. Each random level below runs two frames in
// four ways, which must leave every actor record and the sound calls the same to the bit: as is;
// with the lists dropped by a physics step that counts a range edit; with an animation entry
// (never run: no skin is custom) that makes every step the full one; and with both.
std::vector<std::string> g_soundcalls;
int g_soundvoice = 0;
bool g_dropwalklists = false;
int neverrunentry() {
  ADD_FAILURE() << "the animation entry ran";
  return 0;
}

TEST_F(Scripted, AnimationWalkAndStepShortFormsEqualTheFullOnes) {
  // Twelve actors (the walks prefetch ahead), all of the walker class.
  for (int i = 3; i < 12; i++) {
    vk_base_insertactor(base, ("w" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
    vk_str_copy(vk_base_getindexedactor(base, i)->classname, "walker");
  }
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_skin_updateanimcb", neverrunentry, 1);
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_EQ(base->updateanimcb.get(), entry);
  vk_tbaseservices s{};
  s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
  s.skininitanim = [](vk_tskin *, int anim) { return anim * 1000 + 7; };
  s.skinupdateanim = [](vk_tskin *, int anim, int last, int *count) {
    // Wraps past 3,000 (with the event bit), else an event on odd crossings.
    if (*count - last > 3000) {
      *count = last + (*count - last) % 3000 + anim;
      return 2 | (anim & 1);
    }
    return ((*count ^ last) >> 4) & 1;
  };
  s.skininitanimblendanim = [](vk_tskin *, int last, int next) { return (last + next) % 3; };
  s.skininitanimblend = [](vk_tskin *, int blend, int) { return 0.25f * static_cast<float>(blend + 1); };
  s.physicmanage = [](vk_tactor *) {
    if (g_dropwalklists) vk_actor_walkedits++;
  };
  s.soundplay3d = [](const char *, float, float, float, int, int, int, float x, float, float, int, int, float, int) {
    g_soundcalls.push_back("play " + std::to_string(x));
    return g_soundvoice++;
  };
  s.soundupdate3d = [](int voice, float, float, float, int, int, int, float, float, float, int, int, float) {
    g_soundcalls.push_back("update " + std::to_string(voice));
  };
  s.soundstop = [](int voice) { g_soundcalls.push_back("stop " + std::to_string(voice)); };
  vk_base_setservices(&s);
  const int n = vk_base_getnbactor(base);
  std::vector<vk_tactor> start(n), first(n);
  uint32_t seed = 80;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  const float factors[] = {0.0f, 0.3f, 0.999f, 1.0f, 1.25f};
  const int timefactors[] = {0, 1, 256, 1000, 65536};
  for (int round = 0; round < 200; round++) {
    const int timer = 7 + static_cast<int>(next(1994));
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = next(4) == 0 ? 0.5f : 100.0f;
      a->cameradistance = next(2) ? 50.0f : 1000.0f;
      a->rendersequence = 1 << 30;  // not drawn: the camera distances stay
      a->flags = (a->flags & ~(vk_actor_flagpauseanim | vk_actor_flagblendanim)) |
                 (next(4) == 0 ? vk_actor_flagpauseanim : 0) | (next(2) ? vk_actor_flagblendanim : 0);
      a->animcount = static_cast<int>(next(1 << 20)) - (1 << 19);
      a->lastcount = static_cast<int>(next(1 << 20));
      a->activeanim = static_cast<int>(next(4));
      a->currentanim = next(4) == 0 ? static_cast<int>(next(4)) : a->activeanim;
      a->blendanimfactor = factors[next(5)];
      a->timefactor = timefactors[next(5)];
      a->pos[0] = static_cast<float>(next(200));
      // Mostly silent rounds, so that the second frame finds no voice playing.
      a->soundstate = round % 3 == 0 ? static_cast<int>(next(3)) : 0;
      a->soundvoice = a->soundstate == 2 ? 100 + i : -1;
      a->sounddistance = next(3) == 0 ? 0.5f : 100.0f;
      a->soundflag = next(2) ? 0x4 : 0;
    }
    for (int i = 0; i < n; i++) memcpy(&start[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
    std::vector<std::string> firstcalls;
    for (int way = 0; way < 4; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      for (int i = 0; i < n; i++) memcpy(vk_base_getindexedactor(base, i), &start[i], sizeof(vk_tactor));
      vk_actor_voiceedits++;  // the voices written above start as the engine's would
      g_dropwalklists = (way & 1) != 0;
      base->updateanimcb = (way & 2) ? entry : nullptr;
      g_soundcalls.clear();
      g_soundvoice = 0;
      vk_sys_forcetimer(timer);
      vk_test_capture([&] {
        vk_base_manage(base);
        vk_base_manage(base);
      });
      if (way == 0) {
        for (int i = 0; i < n; i++) memcpy(&first[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
        firstcalls = g_soundcalls;
        continue;
      }
      for (int i = 0; i < n; i++)
        EXPECT_EQ(memcmp(vk_base_getindexedactor(base, i), &first[i], sizeof(vk_tactor)), 0) << "actor " << i;
      EXPECT_EQ(g_soundcalls, firstcalls);
    }
  }
  vk_sys_forcetimer(0);
  g_dropwalklists = false;
  base->updateanimcb = entry;
}

// While no actor of the level has a sound, the frame's animation walk leaves the sound steps out,
// and makes an actor's sound step after its animation step when the step gave a sound. Random
// levels run three frames in four ways that must leave every actor record and the sound calls the
// same to the bit: quiet (every actor starts without a sound), and with one more actor out of range
// waiting for its sound, which keeps the walk on its sound steps; each with and without an
// animation entry (never run) that makes every step the full one. The skin step gives sounds (to
// the actor it steps, the one before or the one after, kept or not, in hearing or not); between the
// frames the test gives and stops sounds and moves actors into and out of hearing.
struct quietwalk {
  vk_tbase *base = nullptr;
  int actors = 0;                    // the actors that take part (the waiting one comes after them)
  std::vector<int> give;             // per actor: -1, or what its skin step gives (below)
  std::vector<std::string> calls;    // sound calls in order
  int voice = 0;
};
quietwalk g_quiet;

// A sound given to actor `to` by `what` (bits: 1 kept with the restart flag, else the lock-voice
// flag alone; 2 heard from afar).
void givesound(int to, int what) {
  vk_tactor *a = vk_base_getindexedactor(g_quiet.base, to);
  vk_actor_playsound(g_quiet.base, a, ("s" + std::to_string(to)).c_str(), 200, 256, (what & 2) ? 1000.0f : 30.0f,
                     (what & 1) ? 0x4 : 0x2);
}

TEST_F(Scripted, QuietAnimationWalkEqualsTheSoundedOne) {
  for (int i = 3; i < 13; i++) {
    vk_base_insertactor(base, ("w" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
    vk_str_copy(vk_base_getindexedactor(base, i)->classname, "walker");
  }
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_skin_updateanimcb", neverrunentry, 1);
  vk_test_capture([&] { vk_base_install(base); });
  const int n = vk_base_getnbactor(base);
  g_quiet.base = base;
  g_quiet.actors = n - 1;
  vk_tbaseservices s{};
  s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
  s.skininitanim = [](vk_tskin *, int anim) { return anim * 1000; };
  // The actors' animations are their indexes: the step knows whose it is.
  s.skinupdateanim = [](vk_tskin *, int anim, int last, int *count) {
    if (anim >= 0 && anim < g_quiet.actors && g_quiet.give[anim] >= 0) {
      const int what = g_quiet.give[anim];
      const int to = anim + (what >> 2) - 1;  // the one before, itself or the one after
      if (to >= 0 && to < g_quiet.actors) givesound(to, what & 3);
    }
    return (*count ^ last) & 1;
  };
  s.soundplay3d = [](const char *name, float, float, float, int, int, int, float x, float, float, int, int, float,
                     int) {
    g_quiet.calls.push_back(std::string("play ") + name + " " + std::to_string(x));
    return g_quiet.voice++;
  };
  s.soundupdate3d = [](int voice, float, float, float, int, int, int, float x, float, float, int, int, float) {
    g_quiet.calls.push_back("update " + std::to_string(voice) + " " + std::to_string(x));
  };
  s.soundstop = [](int voice) { g_quiet.calls.push_back("stop " + std::to_string(voice)); };
  vk_base_setservices(&s);
  uint32_t seed = 0;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  std::vector<vk_tactor> start(n), first(n);
  int quietframes = 0;
  for (int round = 0; round < 200; round++) {
    seed = 1000u + static_cast<uint32_t>(round);
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      vk_actor_stopsound(a);
      a->soundvoice = -1;
      a->loddistance = i == n - 1 || next(4) != 0 ? 100.0f : 0.5f;
      a->cameradistance = i == n - 1 || next(3) == 0 ? 1000.0f : 50.0f;
      a->rendersequence = 1 << 30;  // not drawn: the camera distances stay
      a->flags &= ~(vk_actor_flagpauseanim | vk_actor_flagblendanim);
      a->currentanim = i;
      a->activeanim = next(4) == 0 ? i + 100 : i;  // the full step for a change of animation
      a->animcount = static_cast<int>(next(1 << 16));
      a->timefactor = 256;
      a->pos[0] = static_cast<float>(next(80));
    }
    for (int i = 0; i < n; i++) memcpy(&start[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
    const uint32_t roundseed = seed;
    std::vector<std::string> firstcalls;
    for (int way = 0; way < 4; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      for (int i = 0; i < n; i++) memcpy(vk_base_getindexedactor(base, i), &start[i], sizeof(vk_tactor));
      vk_tactor *waiting = vk_base_getindexedactor(base, n - 1);
      if (way & 1) {
        // Out of range, it is never stepped and keeps waiting.
        waiting->soundstate = 1;
        waiting->soundflag = 0x4;
        waiting->sounddistance = 1000.0f;
      }
      vk_actor_voiceedits++;  // the sound states written above as the engine's would
      base->updateanimcb = (way & 2) ? entry : nullptr;
      g_quiet.calls.clear();
      g_quiet.voice = 0;
      seed = roundseed;
      vk_sys_forcetimer(16);
      for (int frame = 0; frame < 3; frame++) {
        // Half the frames give no sound from the skin steps.
        const bool giving = next(2) == 0;
        g_quiet.give.assign(static_cast<size_t>(n), -1);
        for (int i = 0; i < g_quiet.actors; i++)
          if (giving && next(4) == 0) g_quiet.give[i] = static_cast<int>(next(12));
        if (frame > 0) {
          // Between the frames: every sound stopped, one sound given (after a quiet frame the
          // frame then has one actor with a sound), or some stopped and some given; then actors
          // moved into or out of hearing.
          const int kind = static_cast<int>(next(3));
          for (int i = 0; i < g_quiet.actors; i++)
            if (kind == 0 || (kind == 2 && next(4) == 0)) vk_actor_stopsound(vk_base_getindexedactor(base, i));
          if (kind == 1) givesound(static_cast<int>(next(static_cast<uint32_t>(g_quiet.actors))), static_cast<int>(next(4)));
          for (int i = 0; kind == 2 && i < g_quiet.actors; i++)
            if (next(6) == 0) givesound(i, static_cast<int>(next(4)));
          for (int i = 0; i < g_quiet.actors; i++)
            if (next(3) == 0) vk_base_getindexedactor(base, i)->pos[0] = static_cast<float>(next(80));
        }
        if (way == 0) {
          bool quiet = true;
          for (int i = 0; i < n; i++) quiet = quiet && vk_base_getindexedactor(base, i)->soundstate == 0;
          quietframes += quiet;
        }
        vk_test_capture([&] { vk_base_manage(base); });
      }
      if (way == 0) {
        for (int i = 0; i < n; i++) memcpy(&first[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
        firstcalls = g_quiet.calls;
        continue;
      }
      for (int i = 0; i < g_quiet.actors; i++)
        EXPECT_EQ(memcmp(vk_base_getindexedactor(base, i), &first[i], sizeof(vk_tactor)), 0) << "actor " << i;
      EXPECT_EQ(g_quiet.calls, firstcalls);
    }
  }
  EXPECT_GT(quietframes, 250) << "quiet frames ran";
  vk_sys_forcetimer(0);
  base->updateanimcb = entry;
  g_quiet = quietwalk();
}

// The first pass visits only the actors that the copy of the previous positions found in range
// while no range is written, and asks each actor after a write. Random levels run two frames in
// two ways: as is, and with the level's callback counting a range write before the first actor
// (the first pass then asks every actor). In the first frame the sector test asked for one actor
// writes the LOD distance of another, earlier or later, putting it in or out of range; some actors
// are in unlinked sectors. Both ways must ask the sector test of the same actors in the same
// order, step the same actors' physics and leave every actor record the same to the bit.
struct listedwalk {
  bool droplist = false;     // the level's callback counts a range write in pass 0
  int editor = -1;           // the actor whose sector test writes (its sector is its index)
  int target = 0;
  float lod = 0;
  std::vector<int> asked;    // sectors asked, in order
  std::vector<int> physics;  // actors stepped, in order
  vk_tbase *base = nullptr;
};
listedwalk g_listed;

int listedmanagecb() {
  if (g_listed.droplist && vk_plugin_callbackgetintparameter(1) == 0) vk_actor_walkedits++;
  return 0;
}

TEST_F(Scripted, FirstPassListedAndAskedWalksAgree) {
  for (int i = 3; i < 14; i++) {
    vk_base_insertactor(base, ("w" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
    vk_str_copy(vk_base_getindexedactor(base, i)->classname, "walker");
  }
  vk_plugin_callbackinsert("vk_base_managecb", listedmanagecb, 1);
  vk_test_capture([&] { vk_base_install(base); });
  vk_tbaseservices s{};
  s.worldissectorlinked = [](vk_tworld3d *, int, int sector) {
    g_listed.asked.push_back(sector);
    if (sector == g_listed.editor) {
      g_listed.editor = -1;  // once
      vk_actor_setloddistance(vk_base_getindexedactor(g_listed.base, g_listed.target), g_listed.lod);
    }
    return sector % 5 == 3 ? 0 : 1;
  };
  s.physicmanage = [](vk_tactor *a) {
    int n = 0;
    while (vk_base_getindexedactor(g_listed.base, n) != a) n++;
    g_listed.physics.push_back(n);
  };
  s.skininitanim = [](vk_tskin *, int anim) { return anim * 100; };
  s.skinupdateanim = [](vk_tskin *, int anim, int last, int *count) { return ((*count ^ last ^ anim) >> 3) & 1; };
  vk_base_setservices(&s);
  g_listed.base = base;
  const int n = vk_base_getnbactor(base);
  uint32_t seed = 104;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  // LOD 100 at camera distance 50 is in range and at 1,000 out of it; below 1 always in range, 10
  // out of it at either distance; the camera also stands at three times the LOD distance (out of
  // range) and just nearer.
  const float lods[] = {0.5f, 0.99999994f, 1.0f, 10.0f, 100.0f};
  std::vector<vk_tactor> start(n), first(n);
  for (int round = 0; round < 300; round++) {
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = lods[next(5)];
      const float edge = 3.0f * a->loddistance;
      const float cameras[] = {50.0f, 1000.0f, edge, std::nextafter(edge, 0.0f)};
      a->cameradistance = cameras[next(4)];
      a->rendersequence = 1 << 30;  // not drawn: the camera distances stay
      a->currentsector = i;
      a->pos[0] = static_cast<float>(next(100));
      a->activeanim = static_cast<int>(next(3));
      a->currentanim = next(3) == 0 ? static_cast<int>(next(3)) : a->activeanim;
      a->animcount = static_cast<int>(next(1 << 16));
    }
    const int editor = next(4) == 0 ? -1 : static_cast<int>(next(n));
    const int target = static_cast<int>(next(n));
    const float lod = lods[next(5)];
    for (int i = 0; i < n; i++) memcpy(&start[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
    std::vector<int> firstasked, firstphysics;
    int firstmanages = 0;
    for (int way = 0; way < 2; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      for (int i = 0; i < n; i++) memcpy(vk_base_getindexedactor(base, i), &start[i], sizeof(vk_tactor));
      g_listed.droplist = way == 1;
      g_listed.editor = editor;
      g_listed.target = target;
      g_listed.lod = lod;
      g_listed.asked.clear();
      g_listed.physics.clear();
      setvar(walker, "wmanages", 0);
      vk_sys_forcetimer(16);
      vk_test_capture([&] {
        vk_base_manage(base);
        vk_base_manage(base);
      });
      if (way == 0) {
        for (int i = 0; i < n; i++) memcpy(&first[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
        firstasked = g_listed.asked;
        firstphysics = g_listed.physics;
        firstmanages = var(walker, "wmanages");
        continue;
      }
      EXPECT_EQ(g_listed.asked, firstasked);
      EXPECT_EQ(g_listed.physics, firstphysics);
      EXPECT_EQ(var(walker, "wmanages"), firstmanages);
      for (int i = 0; i < n; i++)
        EXPECT_EQ(memcmp(vk_base_getindexedactor(base, i), &first[i], sizeof(vk_tactor)), 0) << "actor " << i;
    }
  }
  vk_sys_forcetimer(0);
  g_listed = listedwalk{};
}

// While no actor has cloned variables the first pass runs the actors' manage methods without
// swapping variables in and out, and saves an actor's variables after its run only when the run
// counted a walk edit (it may have given the actor cloned variables). Random levels of a class
// whose manage method gives cloned variables at its n-th run of a frame (to the actor running, an
// earlier or a later one), and whose sector test gives them before a run, run three frames two
// ways that must leave the class's variables, every actor's cloned variables and last result the
// same: as they are, and with the level's callback counting a range write in pass 0 (the first
// pass then asks every actor and swaps).
const char *kClonerProgram = R"(
class cloner
import morvelanvk.vk_pim morvelanvk.vk_base morvelanvk.vk_actor
var cpass int 0
var runs int 0
var total int 0
var when int 0
var who int 0
var b void 0
var a void 0
manage:
  callcfunction vk_pim_popint, cpass
  add runs, 1
  add total, runs
  add total, who
  ifequ runs, when, give
  end 0
give:
  callcfunction vk_base_getinstalledbase
  mov b, $a0
  callcfunction vk_base_getindexedactor, b, who
  mov a, $a0
  callcfunction vk_actor_clonevar, a
  end 0
)";
std::vector<int> g_clonesector;  // per actor: -1, or the actor its sector test gives cloned variables

TEST_F(Scripted, FirstPassWithoutClonedVariablesEqualsTheSwappingOne) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  vk_tpim *cloner = vk_test_pimbuild(kClonerProgram);
  ASSERT_NE(cloner, nullptr);
  vk_pim_processimport(cloner);
  for (int i = 3; i < 12; i++) vk_base_insertactor(base, ("c" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
  const int n = vk_base_getnbactor(base);
  for (int i = 0; i < n; i++) vk_str_copy(vk_base_getindexedactor(base, i)->classname, "cloner");
  vk_plugin_callbackinsert("vk_base_managecb", listedmanagecb, 1);
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_EQ(vk_base_getindexedactor(base, 0)->pimclass.get(), cloner);
  const int size = vk_pim_getsizeclonedvar(cloner);
  ASSERT_GT(size, 0);
  vk_tbaseservices s{};
  s.worldissectorlinked = [](vk_tworld3d *, int, int sector) {
    if (g_clonesector[sector] >= 0) vk_actor_clonevar(vk_base_getindexedactor(g_listed.base, g_clonesector[sector]));
    return sector % 7 == 5 ? 0 : 1;
  };
  vk_base_setservices(&s);
  g_listed.base = base;
  g_clonesector.assign(static_cast<size_t>(n), -1);
  uint32_t seed = 0;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  struct outcome {
    std::vector<int> vars;     // runs, total, when, who of the class
    std::vector<std::string> actors;  // cloned variables (bytes, or none) and last result
    bool operator==(const outcome &o) const { return vars == o.vars && actors == o.actors; }
  };
  auto observe = [&] {
    outcome o;
    for (const char *v : {"runs", "total", "when", "who"}) o.vars.push_back(var(cloner, v));
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      const char *bytes = static_cast<const char *>(vk_actor_getclonedvar(a));
      o.actors.push_back((bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string("none")) + " " +
                         std::to_string(a->lastresult));
    }
    return o;
  };
  int swapfree = 0;
  for (int round = 0; round < 200; round++) {
    seed = 2000u + static_cast<uint32_t>(round);
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = next(3) == 0 ? 0.5f : 100.0f;
      a->cameradistance = next(4) == 0 ? 1000.0f : 50.0f;
      a->rendersequence = 1 << 30;  // not drawn: the camera distances stay
      a->currentsector = i;
    }
    const uint32_t roundseed = seed;
    outcome first;
    for (int way = 0; way < 2; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      for (int i = 0; i < n; i++) vk_actor_freeclonedvar(vk_base_getindexedactor(base, i));
      for (const char *v : {"runs", "total", "when", "who"}) setvar(cloner, v, 0);
      g_listed.droplist = way == 1;
      seed = roundseed;
      for (int frame = 0; frame < 3; frame++) {
        // The n-th run of the frame gives (none when past the runs), and some sector tests.
        setvar(cloner, "runs", 0);
        setvar(cloner, "when", static_cast<int>(next(2) ? 1 + next(12) : 0));
        setvar(cloner, "who", static_cast<int>(next(static_cast<uint32_t>(n))));
        for (int i = 0; i < n; i++) g_clonesector[i] = next(10) == 0 ? static_cast<int>(next(static_cast<uint32_t>(n))) : -1;
        if (way == 0) {
          bool none = true;
          for (int i = 0; i < n; i++) none = none && vk_actor_getclonedvar(vk_base_getindexedactor(base, i)) == nullptr;
          swapfree += none;
        }
        vk_test_capture([&] { vk_base_manage(base); });
      }
      if (way == 0) {
        first = observe();
        continue;
      }
      EXPECT_TRUE(observe() == first);
    }
  }
  EXPECT_GT(swapfree, 250) << "frames began without cloned variables";
  vk_test_capture([&] { vk_base_uninstall(base); });
  for (int i = 0; i < n; i++) vk_actor_freeclonedvar(vk_base_getindexedactor(base, i));
  g_listed = listedwalk{};
  g_clonesector.clear();
  vk_test_capture([&] { vk_pim_freelink(cloner); });
}

TEST_F(Scripted, RestartRunsInstallFromPassZeroAndMisuseIsRefused) {
  ASSERT_EQ(vk_base_insertlight(base, "lamp"), 0);
  vk_base_getindexedlight(base, 0)->radius = 10.0f;
  vk_test_capture([&] { vk_base_install(base); });
  setvar(walker, "winstalls", 0);
  setvar(walker, "wpass", 99);
  vk_base_lock(base);
  vk_test_capture([&] { vk_base_restart(base); });
  EXPECT_EQ(var(walker, "winstalls"), 3);
  EXPECT_EQ(var(walker, "wpass"), 0);
  EXPECT_TRUE(vk_base_isinstalled(base));
  EXPECT_FALSE(vk_base_getlock(base));

  struct row {
    const char *what;
    std::function<void()> call;
    const char *line;
  } rows[] = {
      {"second install", [&] { vk_base_install(base); }, "Error, base is allready installed!"},
      {"edit while installed", [&] { EXPECT_EQ(vk_base_insertmodel(base, "x"), -1); },
       "Error, base is allready installed!"},
      {"light insert while installed", [&] { EXPECT_EQ(vk_base_insertlight(base, "x"), -1); },
       "Error, base is allready installed!"},
      {"world while installed",
       [&] {
         vk_tworld3d *kept = vk_base_getworld3d(base), *other = vk_world3d_createemptyworld3d();
         vk_base_insertworld3d(base, other);
         EXPECT_EQ(vk_base_getworld3d(base), kept);
         vk_world3d_free(other);  // refused: still the caller's
       },
       "Error, base is allready installed!"},
      {"pez while installed",
       [&] {
         void *pez = vk_mem_alloc(16, VK_HERE);
         vk_base_setpez(base, 16, pez);
         int size = -1;
         void *held = pez;
         vk_base_getpez(base, &size, &held);
         EXPECT_EQ(size, 0);
         EXPECT_EQ(held, nullptr);
         vk_mem_dealloc(pez, VK_HERE);  // refused: still the caller's
       },
       "Error, base is allready installed!"},
      {"light scale while installed",
       [&] {
         vk_base_scalelight(base, 3.0f);
         EXPECT_EQ(vk_base_getindexedlight(base, 0)->radius, 10.0f);
       },
       "Error, base is allready installed!"},
      {"free of a held base while installed",
       [&] {
         vk_base_addref(base);
         vk_base_free(base);  // drops the reference only: the base stays installed
       },
       "Error, base is allready installed!"},
      {"free while managing",
       [&] {
         vk_base_addref(base);
         vk_base_startmanage(base);
         vk_base_free(base);  // refused: the frame keeps the base and its reference
         vk_base_endmanage(base);
         EXPECT_EQ(vk_base_getref(base), 1);
         vk_base_free(base);
       },
       "Error, base is managing!"},
      {"sequence 32", [&] { vk_base_startdisplay(base, 32); }, "Error, invalid sequence number!"},
      {"sequence -1", [&] { vk_base_enddisplay(base, -1); }, "Error, invalid sequence number!"},
      {"end while not managing", [&] { EXPECT_EQ(vk_base_endmanage(base), -1); }, "Error, base is not managing!"},
      {"uninstall while managing",
       [&] {
         vk_base_startmanage(base);
         vk_base_uninstall(base);
         vk_base_restart(base);
         EXPECT_EQ(vk_base_startmanage(base), -1);
         vk_base_endmanage(base);
       },
       "Error, base is managing!"},
      {"second start", [&] {
         vk_base_startmanage(base);
         vk_base_startmanage(base);
         vk_base_endmanage(base);
       },
       "Error, base is allready managing!"},
  };
  for (const row &r : rows) {
    std::string out = vk_test_capture(r.call);
    EXPECT_NE(out.find(r.line), std::string::npos) << r.what << "\n" << out;
  }
  EXPECT_EQ(vk_base_getnbmodel(base), 1);
  EXPECT_TRUE(vk_base_isinstalled(base));
  EXPECT_FALSE(vk_base_ismanaging(base));

  vk_tbase *other = vk_base_new();
  std::string out = vk_test_capture([&] {
    EXPECT_EQ(vk_base_manage(other), -1);
    EXPECT_EQ(vk_base_flush(other), -1);
    vk_base_install(other);
  });
  EXPECT_NE(out.find("Error, base is not installed!"), std::string::npos) << out;
  EXPECT_NE(out.find("Error, base is allready installed!"), std::string::npos) << out;
  EXPECT_EQ(vk_base_getinstalledbase(), base);
  vk_base_free(other);
}

// Freeing the installed base outside a frame uninstalls it first: no game-world module is left
// with it, its blocks go (the leak check sees them all back) and another base installs after it.
TEST_F(Scripted, FreeingTheInstalledBaseUninstallsItFirst) {
  vk_tbase *other = vk_base_new();
  vk_base_insertmodel(other, "m");
  vk_base_insertactor(other, "w", 0, 0, 0, 0, 0, 0, 0);
  vk_str_copy(vk_base_getindexedactor(other, 0)->classname, "walker");
  vk_test_capture([&] { vk_base_install(other); });
  ASSERT_EQ(vk_base_getinstalledbase(), other);
  std::string out = vk_test_capture([&] { vk_base_free(other); });
  EXPECT_NE(out.find("Error, base is allready installed!"), std::string::npos) << out;
  EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
  EXPECT_FALSE(vk_base_islive(other));
  // Another base installs after it.
  vk_test_capture([&] { vk_base_install(base); });
  EXPECT_EQ(vk_base_getinstalledbase(), base);
}

TEST_F(Scripted, ForcedDisplayLastsUntilTheFlush) {
  vk_test_capture([&] { vk_base_install(base); });
  std::string out = vk_test_capture([&] {
    vk_base_forcedisplay(base);
    vk_base_startdisplay(base, 0);
  });
  EXPECT_NE(out.find("Error, vk_base::startdisplay() was allready called!"), std::string::npos) << out;
  vk_test_capture([&] { vk_base_flush(base); });
  out = vk_test_capture([&] { EXPECT_EQ(vk_base_manage(base), -1); });
  EXPECT_EQ(out.find("allready called"), std::string::npos) << out;
}

// Null and freed bases from a script: one execution error each, nothing touched.
TEST_F(Scripted, ScriptCallsWithBadBases) {
  vk_tbase *freed = vk_base_new();
  vk_base_free(freed);
  vk_tpim *c = vk_test_pimbuild(R"(
class caller
import morvelanvk.vk_base
var b void 0
var r int 0
main:
  callcfunction vk_base_getnbmodel, 0
  callcfunction vk_base_install, b
  callcfunction vk_base_manage, b
  callcfunction vk_base_insertmodel, b, "x"
  end 7
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  vk_pim_setvariablevoid(vk_pim_getnamedvariable(c, "b"), freed);
  std::string out = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
  EXPECT_EQ(vk_test_executionerrors(out), 4u) << out;
  EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
  vk_pim_freelink(c);
}

}  // namespace
