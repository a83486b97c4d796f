// The game camera: install with its keys and fixed cameras, the settings without a camera and
// their clamps, the three modes with their smoothing and the third person's wall, the shock, and
// the camera messages' known answers (turns the short way, waits, kills, returns, path rides and
// the references queued messages hold).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "game/vk_cameratest.h"
#include "game/vk_path.h"
#include "math/vk_math.h"

namespace {

using namespace cameratest;

class CameraTest : public CameraFixture {
 protected:
  static vk_tcamera *cam() { return vk_camera_getcamera(); }
  static void frames(int n) {
    for (int i = 0; i < n; i++) vk_camera_manage();
  }
  static void expectpos(float x, float y, float z, float tolerance = 0.0f) {
    EXPECT_NEAR(g.campos[0], x, tolerance);
    EXPECT_NEAR(g.campos[1], y, tolerance);
    EXPECT_NEAR(g.campos[2], z, tolerance);
  }
  static void expectang(int x, int y, int z) {
    EXPECT_EQ(g.camang[0], x);
    EXPECT_EQ(g.camang[1], y);
    EXPECT_EQ(g.camang[2], z);
  }
  // Both inertias at 256: the camera lands on its target every frame.
  static void direct() {
    vk_camera_setinertiapos(256);
    vk_camera_setinertiaang(256);
  }
};

TEST_F(CameraTest, InstallDeclaresTheBaseKeysWithTheirDefaults) {
  install();
  vk_tcamera *c = cam();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->base.get(), g.base);
  EXPECT_EQ(c->enabled, 1);
  EXPECT_EQ(c->mode, vk_camera_modefirst);
  EXPECT_EQ(c->height, -180.0f);
  EXPECT_EQ(c->distance, 200.0f);
  EXPECT_EQ(c->collisionid, 1);
  EXPECT_EQ(c->colcylinder, 10.0f);
  EXPECT_EQ(c->colsphere, -100.0f);
  EXPECT_EQ(c->inertiapos, 256.0f);
  EXPECT_EQ(c->inertiaang, 192.0f);
  EXPECT_EQ(c->fov, 1536);
  EXPECT_EQ(c->shockattenuation, 0.9f);
  EXPECT_EQ(c->shockcorrection, 16.0f);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
  // The keys now stand in the base's field, with their controls, for an editor.
  EXPECT_STREQ(vk_field_getnamedkeyvalue(g.field, "camera_mode"), "first");
  EXPECT_STREQ(vk_field_getnamedkeycontrol(g.field, "camera_inertiapos"), "int1limit(0,256)");
  EXPECT_STREQ(vk_field_getnamedkeyvalue(g.field, "camera_offsetangle"), "0,0,0");
}

TEST_F(CameraTest, InstallReadsTheBaseKeys) {
  struct row {
    const char *mode;
    int expected;
  };
  const row rows[] = {{"first", 0}, {"THIRD", 1}, {"Iso", 2}, {"side", 0}, {"", 0}};
  for (const row &r : rows) {
    setkey(g.field, "camera_mode", r.mode);
    setkey(g.field, "camera_height", "-50.5");
    setkey(g.field, "camera_fov", "4000");
    setkey(g.field, "camera_inertiaang", "17");
    setkey(g.field, "camera_collisionid", "0x30");
    setkey(g.field, "camera_offsetangle", "10,-20,5000");
    install();  // a second install frees the first state (the fixture checks for leaks)
    EXPECT_EQ(vk_camera_getmode(), r.expected) << r.mode;
    EXPECT_EQ(vk_camera_getheight(), -50.5f);
    EXPECT_EQ(vk_camera_getfov(), 3000);
    EXPECT_EQ(vk_camera_getinertiaang(), 17.0f);
    EXPECT_EQ(cam()->collisionid, 0x30);
    int x, y, z;
    vk_camera_getoffsetang(&x, &y, &z);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -20);
    EXPECT_EQ(z, 4096);
  }
}

TEST_F(CameraTest, WithoutACameraOperationsDoNothing) {
  std::string printed = vk_test_capture([] { EXPECT_EQ(vk_camera_install(nullptr), 0); });
  EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << printed;
  EXPECT_EQ(cam(), nullptr);
  int x = 5, y = 6, z = 7;
  EXPECT_EQ(vk_camera_manage(), 0);
  EXPECT_EQ(vk_camera_setfov(1000), 0);
  EXPECT_EQ(vk_camera_getfov(), 0);
  EXPECT_EQ(vk_camera_isenabled(), 0);
  EXPECT_EQ(vk_camera_getparentactor(), nullptr);
  EXPECT_EQ(vk_camera_getheight(), 0.0f);
  EXPECT_EQ(vk_camera_getcurrentang(&x, &y, &z), 0);
  EXPECT_EQ(x, 5) << "nothing written without a camera";
  EXPECT_EQ(vk_camera_shock(100, 0.9f, 16.0f), 0);
  vk_camera_pushmessagewait(0);
  vk_camera_pushmessagesetcurrent(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(vk_camera_getnbmessage(), 0);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
  EXPECT_EQ(vk_camera_killnextmessage(), 0);
  EXPECT_EQ(vk_camera_killallmessage(), 0);
  EXPECT_EQ(vk_camera_uninstall(), 0);
  // A null parent actor is reported and the one set stays.
  install();
  printed = vk_test_capture([] { vk_camera_setparentactor(nullptr); });
  EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos);
  EXPECT_EQ(vk_camera_getparentactor(), as(&player()));
  vk_camera_uninstall();
  EXPECT_EQ(cam(), nullptr);
}

TEST_F(CameraTest, SettersClampTheirRanges) {
  install();
  struct row {
    float inertia, expectedinertia;
    int fov, expectedfov;
  };
  const row rows[] = {{-5, 0, 100, 512}, {0, 0, 512, 512}, {100.5f, 100.5f, 1536, 1536},
                      {256, 256, 3000, 3000}, {300, 256, 5000, 3000}};
  for (const row &r : rows) {
    vk_camera_setinertiapos(r.inertia);
    vk_camera_setinertiaang(r.inertia);
    vk_camera_setfov(r.fov);
    EXPECT_EQ(vk_camera_getinertiapos(), r.expectedinertia) << r.inertia;
    EXPECT_EQ(vk_camera_getinertiaang(), r.expectedinertia) << r.inertia;
    EXPECT_EQ(vk_camera_getfov(), r.expectedfov) << r.fov;
  }
  // Mode, angles and offsets are stored as given.
  vk_camera_setmode(7);
  EXPECT_EQ(vk_camera_getmode(), 7);
  vk_camera_setcurrentang(-9000, 20000, 3);
  vk_camera_setoffsetang(-5000, 5000, 1);
  int x, y, z;
  vk_camera_getcurrentang(&x, &y, &z);
  EXPECT_EQ(x, -9000);
  EXPECT_EQ(y, 20000);
  vk_camera_getoffsetang(&x, &y, &z);
  EXPECT_EQ(x, -5000);
  EXPECT_EQ(y, 5000);
}

TEST_F(CameraTest, FixedCamerasComeFromTheActorsNamedForThem) {
  addactors({"player", "FIXEDCAMERA_hall", "fixedcamera_nofirst", "fixedcamera_nobox", "fixedcamera_nofield",
             "fixedcamer", "Fixedcamera_two"});
  addbox("door", 0, 0, 0, 10);
  addbox("hall", 100, 0, 0, 10);
  addbox("unused", 200, 0, 0, 10);
  actor &hall = g.actors[1];
  setkey(hall, "eventbox0", "door");
  setkey(hall, "eventbox1", "HALL");
  setkey(hall, "eventbox2", "nothing");  // ends the list
  setkey(hall, "eventbox3", "unused");
  setkey(hall, "locked", "1");
  hall.firstpos[0] = 5, hall.firstpos[1] = -50, hall.firstpos[2] = 7;
  hall.firstang[0] = 100, hall.firstang[1] = 200, hall.firstang[2] = 300;
  setkey(g.actors[2], "eventbox1", "door");  // no eventbox0
  setkey(g.actors[3], "eventbox0", "nothing");
  setkey(g.actors[5], "eventbox0", "door");  // the prefix is 12 characters
  setkey(g.actors[6], "eventbox0", "unused");
  install();
  vk_txarray *fixed = cam()->fixedcameras;
  ASSERT_EQ(vk_xarray_getnbcell(fixed), 2);
  const vk_tfixedcamera *f = static_cast<vk_tfixedcamera *>(vk_xarray_getcell(fixed, 0, 0));
  EXPECT_EQ(f->locked, 1);
  EXPECT_EQ(f->pos[1], -50.0f);
  EXPECT_EQ(f->ang[2], 300);
  ASSERT_EQ(vk_xarray_getnbcell(f->eventboxes), 2);
  EXPECT_EQ(*static_cast<vk_ref<vk_teventbox> *>(vk_xarray_getcell(f->eventboxes, 1, 0)), g.boxes[1]);
  const vk_tfixedcamera *two = static_cast<vk_tfixedcamera *>(vk_xarray_getcell(fixed, 1, 0));
  EXPECT_EQ(two->locked, 0);
  EXPECT_EQ(vk_xarray_getnbcell(two->eventboxes), 1);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(g.actors[6].field, "locked"), "0") << "the key declared";
}

TEST_F(CameraTest, AFixedCameraHoldsTheCameraAndFreezesTheMessages) {
  addactors({"player", "fixedcamera_locked", "fixedcamera_free"});
  addbox("lockedbox", 0, 0, 0, 10);
  addbox("freebox", 100, 0, 0, 10);
  setkey(g.actors[1], "eventbox0", "lockedbox");
  setkey(g.actors[1], "locked", "1");
  g.actors[1].firstpos[0] = 1, g.actors[1].firstpos[1] = 2, g.actors[1].firstpos[2] = 3;
  g.actors[1].firstang[0] = 10, g.actors[1].firstang[1] = 20, g.actors[1].firstang[2] = 30;
  setkey(g.actors[2], "eventbox0", "freebox");
  g.actors[2].firstpos[0] = 100, g.actors[2].firstpos[1] = -100, g.actors[2].firstpos[2] = 300;
  g.actors[2].firstang[2] = 77;
  install();
  vk_camera_setheight(-100);
  vk_camera_pushmessagewait(50);
  // Inside the locked camera's box: its pose, no smoothing, the wait frozen.
  moveto(player(), -50, 0, 0);
  moveto(player(), 0, 0, 0);
  frames(10);
  expectpos(1, 2, 3);
  expectang(10, 20, 30);
  EXPECT_EQ(cam()->messagetime, 0.0f);
  EXPECT_EQ(vk_camera_getcurrentmessage(), vk_camera_messagetypewait);
  // Inside the free camera's box: it stays put and looks at the actor with the height added.
  moveto(player(), 90, 0, 0);
  moveto(player(), 100, 0, 0);
  frames(1);
  expectpos(100, -100, 300);
  int angx, angy;
  vk_math_vectortoangle(100, -100, 300, 100, -100, 0, &angx, &angy);
  expectang(angx, angy, 0);
  EXPECT_EQ(cam()->messagetime, 0.0f);
  // Out of every box the wait runs on.
  moveto(player(), 500, 0, 0);
  moveto(player(), 500, 0, 0);
  frames(4);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
}

TEST_F(CameraTest, FirstPersonEyeAtTheHead) {
  install();
  player().pos[0] = 10, player().pos[1] = 20, player().pos[2] = 30;
  player().ang[0] = 999, player().ang[1] = 8000 + 8192, player().ang[2] = 7;
  player().headang[0] = -100;
  player().hasautomat = 1;
  player().headheight = -50;
  vk_camera_setinertiapos(256);
  vk_camera_setinertiaang(256);
  frames(1);
  expectpos(10, -30, 30);
  expectang(8092, 8000, 7);  // head pitch and heading masked to a turn; the actor's angle z as it is
  // With inertia 0 the camera keeps its place and angles; 128 goes half way, angles truncated.
  vk_camera_setinertiapos(0);
  vk_camera_setinertiaang(0);
  player().pos[0] = 1000;
  player().ang[1] = 100;
  frames(3);
  expectpos(10, -30, 30);
  expectang(8092, 8000, 7);
  vk_camera_setinertiapos(128);
  vk_camera_setinertiaang(128);
  frames(1);
  expectpos(505, -30, 30);
  // 8000 and 100 meet the short way: 8000 + (100 + 8192 - 8000) / 2.
  EXPECT_EQ(g.camang[1], 8146);
  // Disabled, or without a parent actor, nothing moves.
  vk_camera_disable();
  frames(2);
  EXPECT_EQ(g.campos[0], 505.0f);
  vk_camera_enable();
  EXPECT_EQ(vk_camera_isenabled(), 1);
}

TEST_F(CameraTest, ThirdPersonFollowsAndStopsAtAWall) {
  install();
  direct();
  vk_camera_setmode(vk_camera_modethird);
  vk_camera_setcolsphere(5);
  frames(1);
  // Angles 0, height -180, distance 200 behind the actor at the origin.
  expectpos(0, -180, 200, 1e-3f);
  expectang(0, 0, 0);
  // Turned a quarter (angle y 2048: looking along +x), the camera stands on -x.
  player().ang[1] = 2048;
  frames(1);
  expectpos(-200, -180, 0, 1e-3f);
  // A wall between the actor and the camera: it stands where the sweep stopped, looking at the
  // actor's point at the height.
  player().ang[1] = 0;
  addbox("wall", 0, -180, 120, 20, 1);
  frames(1);
  EXPECT_EQ(g.campos[0], 0.0f);
  EXPECT_LT(g.campos[2], 100.0f);
  EXPECT_GT(g.campos[2], 50.0f);
  int angx, angy;
  vk_math_vectortoangle(g.campos[0], g.campos[1], g.campos[2], 0, -180, 0, &angx, &angy);
  EXPECT_EQ(g.camang[0], angx);
  EXPECT_EQ(g.camang[1], angy);
  int x, y, z;
  vk_camera_getcurrentang(&x, &y, &z);
  EXPECT_EQ(y, angy) << "the look-at angles written into the current angles";
  // Another collision id lets the camera through.
  vk_eventbox_setcollisionid(g.boxes[0], 2);
  frames(1);
  expectpos(0, -180, 200, 1e-3f);
}

TEST_F(CameraTest, IsometricTakesTheOffsetAngles) {
  install();
  direct();
  vk_camera_setmode(vk_camera_modeiso);
  vk_camera_setoffsetang(-1024, 2048, 0);
  vk_camera_setdistance(100);
  vk_camera_setheight(0);
  player().pos[0] = 50;
  frames(1);
  const float c = vk_math_getfcos(-1024), s = vk_math_getfsin(-1024);
  expectpos(50 - c * 100, s * 100, 0, 1e-3f);
  expectang(-1024, 2048, 0);
  // Any other mode places nothing.
  vk_camera_setmode(3);
  g.campos[0] = 12345;
  frames(1);
  EXPECT_EQ(g.campos[0], 12345.0f);
}

TEST_F(CameraTest, ShockStepsAreWholeFourteenMillisecondsOfTheFrame) {
  install();
  direct();
  struct row {
    int frametime, steps;
  };
  const row rows[] = {{0, 1}, {13, 1}, {14, 1}, {28, 2}, {41, 2}, {1400, 100}, {100000, 100}};
  for (const row &r : rows) {
    vk_tcamera *c = cam();
    c->shock = 1;
    c->shockattenuation = 0.9f;
    c->shockcorrection = 16.0f;
    for (int i = 0; i < 3; i++) c->shockoffset[i] = 0, c->shockimpulse[i] = 0;
    c->shockimpulse[0] = 10000;
    float offset = 0, impulse = 10000;
    for (int k = 0; k < r.steps; k++) {
      offset = impulse + 0.9f * offset;
      impulse = impulse - offset / 16.0f;
    }
    g.frametime = r.frametime;
    frames(1);
    EXPECT_EQ(c->shockoffset[0], offset) << r.frametime;
    EXPECT_EQ(c->shockimpulse[0], impulse) << r.frametime;
    EXPECT_EQ(g.campos[0], offset) << "the offset moves the camera";
  }
  // A shock settles: every value back to 0 once all six lie within 0.1.
  g.frametime = 14;
  vk_camera_shock(50, 0.8f, 8.0f);
  EXPECT_EQ(cam()->shock, 1);
  int n = 0;
  while (cam()->shock && n < 10000) frames(1), n++;
  EXPECT_LT(n, 10000);
  for (int i = 0; i < 3; i++) EXPECT_EQ(cam()->shockoffset[i], 0.0f);
  expectpos(0, 0, 0);
  // A disabled camera does not decay its shock.
  vk_camera_shock(50, 0.8f, 8.0f);
  const float impulse = cam()->shockimpulse[1];
  vk_camera_disable();
  frames(5);
  EXPECT_EQ(cam()->shockimpulse[1], impulse);
  // The impulses lie within the power on each axis, whatever its sign.
  for (int power : {-3, 0, 3, INT32_MIN}) {
    vk_camera_shock(power, 0.9f, 16.0f);
    for (int i = 0; i < 3; i++) {
      if (power == INT32_MIN) continue;
      EXPECT_LE(std::fabs(cam()->shockimpulse[i]), std::abs(power));
    }
  }
}

TEST_F(CameraTest, MessagesKnownAnswers) {
  install();
  direct();
  // A rotate of 1000 ms from angle y 8000 to 100 turns through 292 units.
  g.camang[1] = 8000;
  vk_camera_pushmessagerotate(0, 100, 0, 1000);
  EXPECT_EQ(vk_camera_getcurrentmessage(), vk_camera_messagetyperotate);
  EXPECT_EQ(vk_camera_getnbmessage(), 1);
  vk_camera_setcurrentang(0, 8000, 0);
  player().ang[1] = 8000;
  g.frametime = 500;
  frames(1);
  EXPECT_EQ(g.camang[1], 8146);
  frames(1);
  EXPECT_EQ(g.camang[1] & 8191, 100);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
  // A wait of 0 holds until killed.
  vk_camera_pushmessagewait(0);
  frames(50);
  EXPECT_EQ(vk_camera_getcurrentmessage(), vk_camera_messagetypewait);
  vk_camera_killnextmessage();
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
  // Times of 0 and below finish in their first frame, at their end.
  for (int time : {0, -20}) {
    vk_camera_pushmessagefreeinterpolate(10, 20, time, time);
    frames(1);
    EXPECT_EQ(vk_camera_getcurrentmessage(), -1) << time;
    expectpos(10, 20, static_cast<float>(time));
  }
  // ... also after a frame time far below 0 (a negative time once ran the turn 10^9 times over).
  g.frametime = -2000000000;
  vk_camera_setcurrentang(0, 100, 0);
  vk_camera_pushmessagerotate(0, 300, 0, -1);
  frames(1);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
  EXPECT_EQ(g.camang[1] & 8191, 300);
  g.frametime = 500;
  // An actor move looks at the actor's position of each frame; a null actor is the origin.
  g.frametime = 14;
  player().pos[0] = 100, player().pos[2] = -100;
  for (actor *a : {&player(), static_cast<actor *>(nullptr)}) {
    vk_camera_pushmessageactorinterpolate(100, 0, 0, a ? as(a) : nullptr, 14);
    frames(1);
    int angx, angy;
    vk_math_vectortoangle(100, 0, 0, a ? 100.0f : 0.0f, 0, a ? -100.0f : 0.0f, &angx, &angy);
    expectpos(100, 0, 0);
    expectang(angx, angy, 0);
  }
}

TEST_F(CameraTest, KillNextKeepsTheStartPose) {
  install();
  direct();
  g.frametime = 500;
  vk_camera_pushmessagesetcurrent(100, 0, 0, 0, 0, 0);
  vk_camera_pushmessagerotateinterpolate(300, 0, 0, 0, 1000, 0, 1000);
  vk_camera_pushmessagetargetinterpolate(100, 0, 200, 0, 0, 1000, 1000);
  frames(1);  // the cut
  expectpos(100, 0, 0);
  frames(1);  // half of the move
  expectpos(200, 0, 0);
  EXPECT_EQ(g.camang[1], 500);
  vk_camera_killnextmessage();
  EXPECT_EQ(vk_camera_getcurrentmessage(), vk_camera_messagetypetargetinterpolate);
  EXPECT_EQ(vk_camera_getnbmessage(), 1);
  frames(1);  // from the cut's pose, not from the killed move's
  expectpos(100, 0, 100);
  int angx, angy;
  vk_math_vectortoangle(100, 0, 100, 0, 0, 1000, &angx, &angy);
  expectang(angx, angy, 0);
  vk_camera_killallmessage();
  EXPECT_EQ(vk_camera_getnbmessage(), 0);
}

TEST_F(CameraTest, AReturnBringsTheFollowingCameraBack) {
  install();
  direct();
  player().pos[0] = 100;
  frames(1);
  expectpos(100, 0, 0);
  vk_camera_pushmessagesetcurrent(0, 0, 0, 0, 1000, 0);
  vk_camera_pushmessagereturn(500);
  frames(1);
  expectpos(0, 0, 0);
  expectang(0, 1000, 0);
  g.frametime = 250;
  frames(1);
  expectpos(50, 0, 0);
  EXPECT_EQ(g.camang[1], 500);
  frames(1);
  expectpos(100, 0, 0);
  expectang(0, 0, 0);
  EXPECT_EQ(vk_camera_getcurrentmessage(), -1);
}

TEST_F(CameraTest, QueuedMessagesHoldTheirPathAndActor) {
  install();
  direct();
  vk_tpath *path = vk_path_new();
  for (int k = 0; k < 3; k++) {
    vk_path_insertkey(path, k);
    vk_path_setkey(path, k, 100.0f * k, 0, 0, 0, 0, 0);
  }
  vk_path_setanimationspeed(path, 65536 / 100);  // a key per 100 ms or so
  actor &target = player();
  vk_camera_pushmessagefreepath(path);
  vk_camera_pushmessageactorpath(path, as(&target));
  vk_camera_pushmessageactorinterpolate(0, 0, 0, as(&target), 100);
  vk_camera_pushmessageactorinterpolate(0, 0, 0, nullptr, 100);  // looks at the origin
  EXPECT_EQ(vk_path_getref(path), 2);
  EXPECT_EQ(target.refs, 2);
  vk_path_free(path);  // the queue keeps it alive
  // The ride reaches the last key before it ends.
  g.frametime = 20;
  int n = 0;
  while (vk_camera_getcurrentmessage() == vk_camera_messagetypefreepath && n < 1000) frames(1), n++;
  EXPECT_EQ(n, static_cast<int>(vk_path_getmaxcount(path, 0)) / 20 + 1);
  EXPECT_GE(g.campos[0], 190.0f);
  EXPECT_EQ(vk_path_getref(path), 0);
  vk_camera_killnextmessage();
  EXPECT_EQ(target.refs, 1);
  vk_camera_uninstall();
  EXPECT_EQ(target.refs, 0) << "uninstall drops the references of the queue";
  // A null path is reported and nothing is queued.
  install();
  std::string printed = vk_test_capture([] { vk_camera_pushmessagefreepath(nullptr); });
  EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos);
  EXPECT_EQ(vk_camera_getnbmessage(), 0);
}

TEST_F(CameraTest, ShockAndLockMessagesFinishInTheirFrame) {
  install();
  direct();
  vk_camera_pushmessagelockbase();
  vk_camera_pushmessageshock(40, 0.5f, 4.0f);
  vk_camera_pushmessageunlockbase();
  frames(1);
  EXPECT_EQ(g.locked, 1);
  EXPECT_EQ(cam()->shock, 0);
  frames(1);
  EXPECT_EQ(cam()->shock, 1);
  EXPECT_EQ(cam()->shockattenuation, 0.5f);
  EXPECT_EQ(cam()->shockcorrection, 4.0f);
  EXPECT_EQ(g.locked, 1);
  frames(1);
  EXPECT_EQ(g.locked, 0);
  EXPECT_EQ(vk_camera_getnbmessage(), 0);
}

}  // namespace
