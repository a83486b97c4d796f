// The game layer joined together as the shell joins it (the automatons, then every other hook): a
// game program loads and installs the fixture level, gives an actor its automaton, follows
// another with the camera, makes a 3D interface and runs frames; then every hook through which
// the camera, dialogs, path-finding, particles, interfaces, material cursors, graph documents,
// actors, automatons and the base's services reach the level answers from the level itself, where
// the stand-ins answer "nothing there".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"
#include "game/vk_camera.h"
#include "game/vk_dialog.h"
#include "game/vk_leveltest.h"
#include "game/vk_pathfind.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "world/vk_model.h"
#include "world/vk_modelbase.h"
#include "world/vk_octree.h"
#include "world/vk_particlehooks.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

namespace {

// Fixture that hooks the game layer together before a test body runs, because the test bodies
// themselves load the program and the level. TearDown undoes the automaton and base installs in
// reverse order, then hands over to the level fixture.
class GameWiringTest : public VkLevelTest {
 protected:
  void SetUp() override {
    VkLevelTest::SetUp();
    vk_octree_install();
    // The import callbacks go in under the name the script side calls them by, and before a
    // program is loaded in the test body, so that its actor, camera and interface imports can be
    // found.
    for (vk_tpluginfunction cb : {vk_actor_importcb, vk_camera_importcb, vk_interface_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // Automatons first, base hooks second; TearDown takes them out the other way round.
    vk_automat_install();
    vk_base_installhooks();
  }
  void TearDown() override {
    // One test below has already called this itself by the time TearDown runs, so taking the hooks
    // out must bear a second call.
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    VkLevelTest::TearDown();
  }
};

// One hook asked about the installed level, and the answer the level gives.
struct row {
  const char *hook;
  // Runs when the checking loop reaches the row, not when the table is built, so an answer sees
  // whatever earlier rows left in the level.
  std::function<float()> answer;
  // One float serves for indices, yes/no answers and coordinates alike; the check allows 0.5
  // either way, which still tells neighbouring whole numbers apart.
  float expected;
};

float yes(bool b) { return b ? 1.0f : 0.0f; }

// The fixture level with its floor solid for collision id 1 and held by the sector's octree, so
// that sweeps meet it.
basechunktool::bytes solidlevel() {
  chunk3dtool::world w;
  chunk3dtool::worldsector s;
  // Takes the address of the sector's scene name, so it has to run before the sector is copied
  // into the world at the end.
  w.user = vk_levelchunk(false, &s.scn.name);
  w.writeuser = true;
  s.scn.objects.push_back(chunk3dtool::quadobject("floor", 0, 0, 0, 100));
  // The same id that the sight and cursor rows pass to their sweeps.
  s.scn.objects[0].collisionid = 1;
  // Two-sided, so that a hit does not depend on which side a sweep comes from; the rows sweep
  // upward from z -50 to z 50.
  for (auto &f : s.scn.objects[0].faces) f.flag = vk_obj3dface_flagtwosided;
  // Index 0 is the floor, the scene's one object; the octree node's include list refers to it by
  // the same index.
  s.scn.roots.push_back(0);
  chunk3dtool::octreenode root;
  for (int i = 0; i < 3; i++) root.size[i] = 400;
  // Slightly more than the distance to a corner lying 400 away along each axis: 400 * sqrt(3) is
  // about 692.8.
  root.sphere = 700;
  root.include.push_back(0);
  s.tree.nodes.push_back(root);
  w.sectors.push_back(s);
  return chunk3dtool::wrld(w);
}

// Works in three stages: the program's "main" installs the level, the table asks each hook a
// question whose answer is known from that level, and "finish" takes the level away so that hooks
// still in place must answer for none.
TEST_F(GameWiringTest, EveryHookAnswersFromTheInstalledLevel) {
  basechunktool::bytes bytes = solidlevel();
  vk_levelgame game(bytes, "wiring.pim.txt");
  ASSERT_NE(game.game, nullptr);
  // Forced before "main" runs its frames, so that they do not hang on the machine's own clock.
  vk_sys_forcetimer(20);
  std::string out = game.run("main");
  // Fatal on failure, since everything below reads the level that "main" installs.
  ASSERT_EQ(vk_pim_getvariabledresult(), 3) << out;
  EXPECT_EQ(vk_test_executionerrors(out), 0u) << out;

  vk_tbase *base = vk_base_getinstalledbase();
  ASSERT_NE(base, nullptr);
  vk_tworld3d *world = vk_base_getworld3d(base);
  vk_tactor *w0 = vk_base_getnamedactor(base, "w0"), *w1 = vk_base_getnamedactor(base, "w1");
  vk_tmodel *walker = vk_base_getnamedmodel(base, "walkerbody"), *crate = vk_base_getnamedmodel(base, "crate");
  ASSERT_TRUE(w0 && w1 && walker && crate);
  vk_tautomat *automat = vk_actor_getptrautomat(w0);
  ASSERT_NE(automat, nullptr);
  vk_tpath *route = vk_base_getnamedpath(base, "route");

  const vk_tbaseservices &services = vk_base_getservices();
  const vk_tactorhooks &actor = *vk_actor_gethooks();
  const vk_tautomathooks &automatons = vk_automatprivate_hooks;
  const vk_tcamerahooks &camera = *vk_camera_gethooks();
  const vk_tdialoghooks &dialog = *vk_dialog_gethooks();
  const vk_tparticlehooks &particle = vk_particle_gethooks();
  const vk_tinterfacegamehooks &itf = *vk_interface_getgamehooks();
  const vk_tcursorlevelhooks &cursor = *vk_cursor_getlevelhooks();
  // Kept as a pointer, unlike the tables above, because it is null when no hooks are installed. A
  // null is reported without ending the test, so the other hooks are still asked.
  const vk_tgrapheditorbaseops *graph = vk_grapheditor_getbaseops();
  EXPECT_NE(graph, nullptr);
  if (graph) {
    EXPECT_TRUE(graph->installeng3d && graph->install && graph->setcamera && graph->startmanage && graph->endmanage)
        << "the graph view's 3D frame";
  }
  vk_tpathfindsight sight = vk_pathfind_getsight();
  EXPECT_NE(sight, nullptr);
  float size = 0, radius = 0;
  // Asked once here; the two cylinder rows only read back the size and radius it wrote.
  actor.getmodelcolcylinder(walker, &size, &radius);
  // The walker's model has no skin to take clips: its group of clips is written in place.
  vk_tmodelgroupanim *walk = vk_worldarray::insert(&walker->nbgroupanim, &walker->groupanim, 0);
  // This one group answers two rows: it is found by name at index 0, and it makes w0's count of
  // groups 1.
  vk_str_copy(walk->name, "walk");
  *vk_worldarray::insert(&walk->nbanim, &walk->anim, 0) = 2;
  // The segment crosses the floor's height, z 0, at the origin. The same heights at x 500 pass
  // beside the floor, which is what the second sight row expects.
  const float below[3] = {0, 0, -50};
  float above[3] = {0, 0, 50};

  // Hooks that may be null give -99 in their place, a value far from every expected one, so a
  // missing hook fails its own row instead of crashing the run. The camera angle row first writes
  // 1234 into the base and then reads it through the hook, which shows that the hook reads the
  // live base.
  const row rows[] = {
      {"base worldtestsector: the floor's sector", [&] { return float(services.worldtestsector(world, -1, 0, 0, 0)); }, 0},
      {"base worldtestsector: far away", [&] { return float(services.worldtestsector(world, 0, 9000, 0, 0)); }, -1},
      {"base automatmanage: w0's automaton", [&] { return yes(vk_automat_getptractor(automat) == w0); }, 1},
      {"actor getmodelcolcylinder: size", [&] { return size; }, 40},
      {"actor getmodelcolcylinder: radius", [&] { return radius; }, 10},
      {"actor getnamedgroupanim: walk", [&] { return float(actor.getnamedgroupanim(walker, "walk")); }, 0},
      {"actor getrandomgroupanim: none in crate", [&] { return float(actor.getrandomgroupanim(crate, 0)); }, -1},
      {"automat getactordistance3d: w0 to w1", [&] { return automatons.getactordistance3d(w0, w1); }, 100},
      {"automat getnbgroupanim: w0", [&] { return float(automatons.getnbgroupanim(w0)); }, 1},
      {"automat getnamedclass: the level's base class", [&] { return yes(automatons.getnamedclass("base") == vk_pim_getnamedclass("base") && vk_pim_getnamedclass("base")); }, 1},
      {"camera getnbactor", [&] { return float(camera.getnbactor(base)); }, 4},
      {"camera getactorname: actor 1", [&] { return yes(vk_str_cmp(camera.getactorname(camera.getindexedactor(base, 1)), "w1") == 0); }, 1},
      {"camera setcamerapos: at w1 after the frames", [&] { return base->camerapos[0]; }, 100},
      {"dialog getnamedactor: w1", [&] { return yes(dialog.getnamedactor("w1") == w1); }, 1},
      {"dialog getautomat: w0's", [&] { return yes(dialog.getautomat(w0) == automat); }, 1},
      {"dialog isautomatenabled", [&] { return float(dialog.isautomatenabled(automat)); }, 1},
      {"pathfind sight: through the floor", [&] { return sight ? float(sight(world, 1, 0, 0, -50, 0, 0, 50)) : -99; }, 1},
      {"pathfind sight: beside the floor", [&] { return sight ? float(sight(world, 1, 500, 0, -50, 500, 0, 50)) : -99; }, 0},
      {"particle getworld3d", [&] { return yes(particle.getworld3d(base) == world); }, 1},
      {"particle testsector: far away", [&] { return float(particle.testsector(world, 0, 9000, 0, 0)); }, -1},
      {"particle getcamerapos: the base's", [&] { float x, y, z; particle.getcamerapos(base, &x, &y, &z); return x; }, 100},
      {"particle getcameraang: the base's", [&] { base->cameraang[1] = 1234; int x, y, z; particle.getcameraang(base, &x, &y, &z); return float(y); }, 1234},
      {"particle testsector: the floor's sector", [&] { return float(particle.testsector(world, -1, 0, 0, 0)); }, 0},
      {"particle getmatrix: the world's", [&] { return yes(particle.getmatrix(world) == vk_world3d_getmatrix(world)); }, 1},
      {"interface getpathnbkey: route", [&] { return itf.getpathnbkey ? float(itf.getpathnbkey(route)) : -99; }, 3},
      {"interface getnamedmaterial: none of that name", [&] { return itf.getnamedmaterial ? float(itf.getnamedmaterial(base, "nothing")) : -99; }, -1},
      {"cursor isinstalled", [&] { return cursor.isinstalled ? float(cursor.isinstalled()) : -99; }, 1},
      {"cursor getcamera: the base's", [&] { float p[3] = {-99}; int a[3]; if (cursor.getcamera) cursor.getcamera(p, a); return p[0]; }, 100},
      {"cursor testcylinder: through the floor", [&] { return cursor.testcylinder ? float(cursor.testcylinder(below, 1, above)) : -99; }, 1},
      {"modelbase getworld3d: the base's", [&] { return yes(vk_modelbase_getworld3d(base) == world); }, 1},
  };
  // Non-fatal, so one run lists every hook that answers wrongly, by its label.
  for (const row &r : rows) EXPECT_NEAR(r.answer(), r.expected, 0.5f) << r.hook;

  // A graph document's level: the base of a world file, read and released through the game.
  if (graph) {
    int handle = -1;
    vk_file_open("level.wld", &handle, 1);
    ASSERT_GE(handle, 0);
    vk_tbase *copy = nullptr;
    // The base is handed out through the captured pointer, as the capture call wraps the load only
    // to collect its output.
    vk_test_capture([&] { copy = graph->loadworld(handle, static_cast<int>(bytes.size()), 0); });
    // Closed before the copy is used: the actor count and the release below work without the file.
    vk_file_close(handle);
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(vk_base_getnbactor(copy), 4);
    // Released through the same table that loaded it; this copy is separate from the installed
    // base, which stays in place until "finish".
    EXPECT_EQ(graph->free(copy), 0);
  }

  game.run("finish");
  EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
  // The hooks are still installed here, only the level is gone, so this 0 and the null actor below
  // come from finding no base.
  EXPECT_EQ(cursor.isinstalled ? cursor.isinstalled() : 0, 0);
  EXPECT_EQ(dialog.getnamedactor("w1"), nullptr);
}

// Taking the hooks back leaves the stand-ins: nothing answers for a level any more.
TEST_F(GameWiringTest, UninstallBringsTheStandInsBack) {
  vk_base_uninstallhooks();
  EXPECT_EQ(vk_grapheditor_getbaseops(), nullptr);
  EXPECT_EQ(vk_pathfind_getsight(), nullptr);
  EXPECT_EQ(vk_cursor_getlevelhooks()->isinstalled, nullptr);
  EXPECT_EQ(vk_interface_getgamehooks()->getpathnbkey, nullptr);
  vk_tmodel *model = nullptr;
  float size = 1, radius = 1;
  vk_actor_gethooks()->getmodelcolcylinder(model, &size, &radius);
  EXPECT_EQ(size, 0.0f);
  EXPECT_EQ(vk_base_getservices().worldtestsector(nullptr, 7, 0, 0, 0), 7);
  EXPECT_EQ(vk_camera_gethooks()->getnbactor(nullptr), 0);
}

}  // namespace
