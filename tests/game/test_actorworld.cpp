// Actors in a loaded world: a room (a box seen from inside) with a step in it. The horizontal move
// stops before the room's wall, the ground probe finds the floor under the actor and the top of
// the step when the actor stands over it, and the sight ray is stopped by the step.
#include <gtest/gtest.h>

#include "game/vk_actortest.h"
#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

vk_tworld3d *g_world = nullptr;
vk_tworld3d *loadedworld(vk_tbase *) { return g_world; }

class ActorWorldTest : public vk_actortest::LevelTest<WorldDisplayTest> {
 protected:
  void SetUp() override {
    vk_actortest::LevelTest<WorldDisplayTest>::SetUp();
    // The room spans -100..100 on x and z and y -100 (ceiling) .. 100 (floor); the step is a box
    // from x 40 to 80, its top at y 80.
    chunk3dtool::world w;
    w.name = "room";
    w.sectors.push_back(sector("room", {box("room", 0, 0, 0, 100, 100, 100), box("step", 60, 90, 0, 20, 10, 100)}));
    g_world = load(w);
    ASSERT_NE(g_world, nullptr);
    vk_tactorhooks h = *vk_actor_gethooks();
    h.getworld3d = loadedworld;
    h.worldtestcol3dcylinder = vk_world3d_testcol3dcylinder;
    h.worldtestcol3dsphere = vk_world3d_testcol3dsphere;
    vk_actor_sethooks(&h);
  }
  void TearDown() override {
    vk_world3d_free(g_world);
    g_world = nullptr;
    vk_actortest::LevelTest<WorldDisplayTest>::TearDown();
  }
};

TEST_F(ActorWorldTest, WalksToTheWallAndFindsTheGround) {
  lv().addmodel("walker", 40.0f, 10.0f);
  vk_tactor *a = lv().addactor(0, -50.0f, 100.0f, 0.0f);
  // Standing: the floor under the feet.
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f), 0);
  EXPECT_NEAR(a->colpos[1], 100.0f, 0.01f);
  EXPECT_NEAR(a->colnorm[1], -1.0f, 1e-4f);
  // Over the step: its top.
  a->pos[0] = 60.0f;
  a->pos[1] = 80.0f;
  vk_actor_disablecollision2d(a);
  vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f);
  EXPECT_NEAR(a->colpos[1], 80.0f, 0.01f);
  EXPECT_EQ(a->pos[0], 60.0f);
  vk_actor_enablecollision2d(a);
  // Toward the wall at x = -100, at a height above the floor: stopped inside the room.
  a->colpos[0] = a->pos[0] = -50.0f;
  a->colpos[1] = a->pos[1] = 100.0f;
  a->pos[0] = -150.0f;
  EXPECT_NE(vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f), 0);
  EXPECT_GT(a->pos[0], -100.0f);
  EXPECT_LT(a->pos[0], -80.0f);
  EXPECT_NEAR(a->colpos[1], 100.0f, 0.01f);

  // Sight at ankle height is stopped by the step; above it, it is not.
  vk_tactor *b = lv().addactor(0, 90.0f, 100.0f, 0.0f);
  a->pos[0] = -50.0f;
  const int ray = vk_actor_checkactorvisible_ray;
  EXPECT_EQ(vk_actor_checkactorvisible(a, b, 0.0f, 1000.0f, 0, -5.0f, -5.0f, 1.0f, 1, ray), 0);
  EXPECT_EQ(vk_actor_checkactorvisible(a, b, 0.0f, 1000.0f, 0, -50.0f, -50.0f, 1.0f, 1, ray), 1);
}

}  // namespace

namespace {

// The sector follows the actor whether it is drawn or not; a hidden or too distant actor is never
// marked visible.
TEST_F(ActorWorldTest, VisibilityUpdatesTheSector) {
  lv().addmodel("walker", 32.0f, 8.0f);
  vk_tactor *a = lv().addactor(0, 0.0f, 50.0f, 0.0f);
  struct {
    float x;
    bool display;
    float lod, camera;
    int sector;
  } rows[] = {
      {0.0f, false, 0.0f, 0.0f, 0},      // display flag clear: the sector still found
      {0.0f, true, 10.0f, 40.0f, 0},     // beyond three times the lod distance
      {500.0f, false, 0.0f, 0.0f, -1},   // outside the room: no sector
  };
  for (const auto &r : rows) {
    a->currentsector = -1;
    a->pos[0] = r.x;
    if (r.display)
      vk_actor_setdisplayon(a);
    else
      vk_actor_setdisplayoff(a);
    vk_actor_setloddistance(a, r.lod);
    a->cameradistance = r.camera;
    a->flags |= vk_actor_flagvisible;
    vk_actor_computevisibility(vk_actortest::base(), a);
    EXPECT_EQ(vk_actor_getcurrentsector(a), r.sector) << r.x;
    EXPECT_EQ(vk_actor_isvisible(a), 0) << r.x;
  }
}

}  // namespace

namespace {

// After a frame of the world seen from (0, 0, 50) looking toward -z: actors of both cylinder kinds
// in front are visible, behind the camera not; the display flag and the range rule (camera
// distance of three lod distances, lod distances below 1 never) decide before the view does.
TEST_F(ActorWorldTest, VisibilityTable) {
  lv().addmodel("walker", 32.0f, 8.0f);
  lv().addmodel("mirrored", 32.0f, 8.0f, vk_actor_modeldynamiccolcylinder | vk_actor_modelmirrorcolcylinder);
  vk_tactor *actors[2] = {lv().addactor(0, 0.0f, 50.0f, 0.0f), lv().addactor(1, 0.0f, 50.0f, 0.0f)};
  frame(g_world, 0.0f, 0.0f, 50.0f);
  struct {
    const char *what;
    float z;
    bool display;
    float lod, camera;
    int visible;
  } rows[] = {
      {"in front", 0.0f, true, 0.0f, 0.0f, 1},
      {"far in front", -90.0f, true, 0.0f, 0.0f, 1},
      {"behind the camera", 95.0f, true, 0.0f, 0.0f, 0},
      {"display flag clear", 0.0f, false, 0.0f, 0.0f, 0},
      {"within three lod distances", 0.0f, true, 10.0f, 29.9f, 1},
      {"at three lod distances", 0.0f, true, 10.0f, 30.0f, 0},
      {"a lod distance below 1 is no limit", 0.0f, true, 0.5f, 1000.0f, 1},
  };
  for (vk_tactor *a : actors)
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(r.what) + (a == actors[0] ? " (hanging cylinder)" : " (mirrored cylinder)"));
      a->currentsector = -1;
      a->pos[2] = r.z;
      if (r.display)
        vk_actor_setdisplayon(a);
      else
        vk_actor_setdisplayoff(a);
      vk_actor_setloddistance(a, r.lod);
      a->cameradistance = r.camera;
      vk_actor_computevisibility(vk_actortest::base(), a);
      EXPECT_EQ(vk_actor_getcurrentsector(a), 0);
      EXPECT_EQ(vk_actor_isvisible(a), r.visible);
    }
}

}  // namespace
