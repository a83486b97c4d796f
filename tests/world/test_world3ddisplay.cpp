// World display: the camera set-up, the portal walk over hidden, locked, doubled and far portals,
// the no-sub-sector bit, a camera standing in a doorway, antisectors drawn once, the frame's
// start and end (nested, flag 0, end without start), the portal, occluder and combined tests,
// the sector display on one and four cores, and the lights on drawn sectors.
#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <functional>

#include "core/vk_sys.h"
#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

// Angles wrap at 8192 to the turn: 8192 + 2048 reads back as 2048, a quarter turn, and -1 as 8191.
// Z -25 lies in room 1 and z -5 in room 0, so each setcamera call must also find the camera's
// sector again.
TEST_F(WorldDisplayTest, CameraSetUp) {
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  vk_world3d_setcamera(w, 1.9f, -2.5f, -25.0f, 8192 + 2048, -1, 0);
  EXPECT_EQ(vk_world3d_getcurrentsector(w), 1);
  float x = 0, y = 0, z = 0;
  int a = 0, b = 0, c = 0;
  vk_world3d_getcamera(w, &x, &y, &z, &a, &b, &c);
  EXPECT_EQ(x, 1.9f);
  EXPECT_EQ(z, -25.0f);
  EXPECT_EQ(a, 2048);
  EXPECT_EQ(b, 8191);
  EXPECT_EQ(c, 0);
  // Row 2 is the view direction: a quarter turn about x looks down -y.
  const vk_tmatrix *m = vk_world3d_getmatrix(w);
  // The getter hands out the address of the world's own matrix, not a copy, so a later setcamera
  // changes what m points to and the checks further down can read w->matrix directly.
  ASSERT_EQ(m, &w->matrix);
  EXPECT_NEAR(m->m[7], -1.0f, 1e-5f);
  EXPECT_NEAR(m->m[8], 0.0f, 1e-3f);
  vk_world3d_setcamera(w, 0, 0, -5, 0, 0, 0);
  // With all angles zero the camera looks down -z: row 2 is (0, 0, -1), and row 0 points along -x.
  const float straight[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(w->matrix.m[i], straight[i], 1e-6f) << i;
  EXPECT_EQ(vk_world3d_getcurrentsector(w), 0);
  // A null world: nothing written.
  x = 7;
  vk_world3d_getcamera(nullptr, &x, &y, &z, &a, &b, &c);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(vk_world3d_getmatrix(nullptr), nullptr);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, PortalWalk) {
  // The first door stands at z -20, so z -5 sees it from 15 away, while -18.5 and -19.5 are 1.5
  // and 0.5 from it. An angy of 4096 is half a turn and puts the door behind the camera. Z 40 lies
  // outside the rooms.
  struct row {
    const char *what;
    std::function<void(vk_tworld3d *)> setup;
    float z;
    int angy;
    // One digit per room, room 0 first. The two strings can differ: behind the locked door room 1
    // is considered ("110") but not rendered ("200").
    const char *rendered, *considered;
    // 4.5 where the walk entered room 1 through its measured portal, 0 where the room was taken
    // whole or not entered.
    float lastradius1;  // the last portal radius of room 1
  } rows[] = {
      {"through both doors", [](vk_tworld3d *) {}, -5, 0, "222", "111", 4.5f},
      {"hidden door: the room behind whole, not followed",
       [](vk_tworld3d *w) { vk_obj3d_hide(&w->sector[0].scn3d->obj3d[2]); }, -5, 0, "220", "110", 0.0f},
      {"locked door", [](vk_tworld3d *w) { vk_world3d_lockportal(w, 0, 0); }, -5, 0, "200", "110", 0.0f},
      {"no sub-sector", [](vk_tworld3d *w) { vk_world3d_setflagnosubsector(w, 1); }, -5, 0, "220", "110", 4.5f},
      {"turned away: the door is not in view", [](vk_tworld3d *) {}, -5, 4096, "200", "110", 0.0f},
      {"standing in the doorway: the room whole", [](vk_tworld3d *) {}, -18.5f, 0, "222", "111", 0.0f},
      {"nearer the door than the near plane, no face of it drawn: the room behind whole", [](vk_tworld3d *) {},
       -19.5f, 0, "222", "111", 0.0f},
      {"camera in no sector: every sector whole", [](vk_tworld3d *) {}, 40, 0, "222", "111", 0.0f},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Each row loads its own world, so a hidden door, a lock or the no-sub-sector bit cannot carry
    // over to the next row.
    vk_tworld3d *w = load(rooms(3));
    ASSERT_NE(w, nullptr);
    r.setup(w);
    frame(w, 0, 0, r.z, 0, r.angy, 0);
    EXPECT_EQ(rendered(w), r.rendered);
    EXPECT_EQ(considered(w), r.considered);
    // The radius starts at -1 so that a getter that wrote nothing would fail even the rows that
    // expect 0.
    float x, y, z, radius = -1;
    vk_world3d_getsectorlastportalparam(w, 1, &x, &y, &z, &radius);
    EXPECT_EQ(radius, r.lastradius1);
    EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
    vk_world3d_free(w);
  }
}

// The vertex count is what reveals a double draw: a room drawn twice still reads 2 in the rendered
// string, but lifts the count above the reference, and a skipped room lowers it. Each change must
// therefore leave the count exactly equal.
TEST_F(WorldDisplayTest, EachSectorIsDrawnOnceAFrame) {
  // Reference: the faces of three rooms drawn through single doors.
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  clearlog();
  frame(w, 0, 0, -5);
  const int reference = vertices();
  EXPECT_GT(reference, 0);
  vk_world3d_free(w);

  struct row {
    const char *what;
    std::function<void(chunk3dtool::world &)> change;
    std::function<void(vk_tworld3d *)> setup;
  } rows[] = {
      {"a second portal to the same room only marks it",
       [](chunk3dtool::world &d) { d.sectors[0].portals.push_back({1, 1}); }, [](vk_tworld3d *) {}},
      {"an antisector the walk reached is not drawn again",
       [](chunk3dtool::world &d) { d.sectors[2].scn.name = "antisector_far"; }, [](vk_tworld3d *w) { vk_world3d_install(w); }},
      {"an antisector behind a locked door is drawn by the antisector pass",
       [](chunk3dtool::world &d) { d.sectors[2].scn.name = "ANTISECTOR_far"; },
       [](vk_tworld3d *w) {
         vk_world3d_install(w);
         // Portal 0 of room 1 leads to room 2, so the lock ends the walk there and the antisector
         // pass alone can bring the count back to the reference. The capitals in this row's name
         // show that the prefix is matched whatever its case.
         vk_world3d_lockportal(w, 1, 0);
       }},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    chunk3dtool::world d = rooms(3);
    r.change(d);
    w = load(d);
    ASSERT_NE(w, nullptr);
    r.setup(w);
    clearlog();
    frame(w, 0, 0, -5);
    EXPECT_EQ(vertices(), reference);
    EXPECT_EQ(rendered(w), "222");
    vk_world3d_uninstall(w);
    vk_world3d_free(w);
  }
}

// The world keeps a count of open starts, and the outermost end does the drawing. The two starts
// pass clocks 3 and 4 so that the count read from the scene tells which of them was used.
TEST_F(WorldDisplayTest, StartAndEnd) {
  vk_tworld3d *w = load(rooms(2));
  ASSERT_NE(w, nullptr);
  vk_world3d_setcamera(w, 0, 0, -5, 0, 0, 0);
  // Nested pairs only count; the outer end draws.
  clearlog();
  vk_world3d_startdisplay(w, 3);
  vk_world3d_startdisplay(w, 4);
  EXPECT_EQ(vk_world3d_isdisplaying(w), 2);
  vk_world3d_enddisplay(w, 1);
  EXPECT_EQ(vertices(), 0);
  // One start is still open here, so the engine frame must be open as well, although an end has
  // already been called.
  EXPECT_EQ(vk_eng3d_isdisplaying(), 1);
  vk_world3d_enddisplay(w, 1);
  EXPECT_GT(vertices(), 0);
  EXPECT_EQ(w->sector[1].scn3d->count, 4u) << "the clock of the last start";
  EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
  // flagdisplay 0: nothing drawn, the engine frame still ends.
  clearlog();
  vk_world3d_startdisplay(w, 5);
  vk_world3d_enddisplay(w, 0);
  EXPECT_EQ(vertices(), 0);
  EXPECT_EQ(vk_renderrecorder::sequence().find('T') != std::string::npos, true) << vk_renderrecorder::sequence();
  EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
  // An end without a start: the interrupt line, nothing drawn, no engine end.
  clearlog();
  // The engine frame is opened by hand so that a stray end would show: if enddisplay closed it
  // without a matching start, isdisplaying would drop to 0 below.
  vk_eng3d_begin3d();
  // Taken after begin3d, so that whatever opening the frame records is not counted against
  // enddisplay.
  const size_t before = vk_renderrecorder::log.size();
  std::string out = vk_test_capture([&] { vk_world3d_enddisplay(w, 1); });
  EXPECT_NE(out.find("Error, vk_world3d::startdisplay() was not called!"), std::string::npos) << out;
  // The unmatched end must leave the count at 0, not at -1, or the next start would not be counted
  // as the outermost one.
  EXPECT_EQ(vk_world3d_isdisplaying(w), 0);
  EXPECT_EQ(vk_renderrecorder::log.size(), before);
  EXPECT_EQ(vk_eng3d_isdisplaying(), 1) << "the engine frame was left open";
  // Closes the frame this test opened itself, which the failed end left alone.
  vk_eng3d_end3d();
  // Null worlds: nothing.
  vk_world3d_startdisplay(nullptr, 1);
  vk_world3d_enddisplay(nullptr, 1);
  EXPECT_EQ(vk_world3d_isdisplaying(nullptr), 0);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, SectorQueriesAndTests) {
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  vk_world3d_setcamera(w, 0, 0, -5, 0, 0, 0);
  // Before the first display the camera's sector is not marked.
  EXPECT_EQ(vk_world3d_issphereboxsectorvisible(w, 0, 0, 0, -10, 1, 1, 1, 1), 0);
  frame(w, 0, 0, -5);
  // Results are 2 for wholly visible, 1 for partly and 0 for hidden. From z -5 the door is 15 away
  // and a sphere at z -30 is 25 away, so the door's half width of 4.5 reaches x 4.5 * 25 / 15 =
  // 7.5 there. A sphere at x 7.5 straddles that edge, and one at x 9 with radius 0.5 starts at
  // 8.5, outside it. Sector -1 means no sector and passes the sector test, while -2 and nbsector
  // are refused with 0.
  struct row {
    const char *what;
    int (*test)(vk_tworld3d *, int, float, float, float, float, float, float, float);
    int sector;
    float x, y, z, r;
    int expected;
  } rows[] = {
      {"no sector", vk_world3d_issphereboxsectorvisible, -1, 0, 0, 100, 1, 2},
      {"the camera's sector whatever the sphere", vk_world3d_issphereboxsectorvisible, 0, 0, 0, 100, 1, 2},
      {"through the door", vk_world3d_issphereboxsectorvisible, 1, 0, 0, -30, 1, 2},
      {"beside the door", vk_world3d_issphereboxsectorvisible, 1, 9, 0, -30, 0.5f, 0},
      {"on the door's edge", vk_world3d_issphereboxsectorvisible, 1, 7.5f, 0, -30, 1, 1},
      {"sector -2", vk_world3d_issphereboxsectorvisible, -2, 0, 0, -30, 1, 0},
      {"sector nbsector", vk_world3d_issphereboxsectorvisible, 3, 0, 0, -30, 1, 0},
      {"occluders: none", vk_world3d_issphereboxoccludervisible, 1, 0, 0, -30, 1, 2},
      {"occluders: sector -2", vk_world3d_issphereboxoccludervisible, -2, 0, 0, -30, 1, 0},
      {"combined: in view", vk_world3d_issphereboxvisible, -1, 0, 0, -30, 1, 2},
      {"combined: behind the camera", vk_world3d_issphereboxvisible, -1, 0, 0, 30, 1, 0},
      {"combined: sphere and box on the window's edge", vk_world3d_issphereboxvisible, -1, -26.6f, 0, -25, 2, 1},
      {"combined: beside the door", vk_world3d_issphereboxvisible, 1, 9, 0, -30, 0.5f, 0},
  };
  for (const row &r : rows) {
    // One value serves as the sphere's radius and as the three box sizes.
    EXPECT_EQ(r.test(w, r.sector, r.x, r.y, r.z, r.r, r.r, r.r, r.r), r.expected) << r.what;
  }
  EXPECT_EQ(vk_world3d_issectorrendered(w, -1), 2);
  EXPECT_EQ(vk_world3d_issectorrendered(w, 2), 2);
  EXPECT_EQ(vk_world3d_issectorrendered(w, -2), 0);
  EXPECT_EQ(vk_world3d_issectorrendered(w, 3), 0);
  EXPECT_EQ(vk_world3d_issectorrendered(nullptr, 0), 0);
  EXPECT_EQ(vk_world3d_issphereboxvisible(nullptr, -1, 0, 0, -30, 1, 1, 1, 1), 0);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, Occluders) {
  struct row {
    const char *what;
    int type;
    float oz, radius;
    float z, r;
    int expected;
  } rows[] = {
      {"behind a sphere occluder", 0, -10, 3, -16, 0.5f, 0},
      {"in front of the sphere occluder", 0, -10, 3, -6, 0.5f, 2},
      {"behind it but wider", 0, -10, 3, -20, 5, 1},
      {"behind an antiportal", 1, -10, 3, -16, 0.5f, 0},
      {"in front of the antiportal", 1, -10, 3, -6, 0.5f, 2},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    chunk3dtool::world d = rooms(1);
    chunk3dtool::worldoccluder o;
    o.type = r.type;
    o.pos[2] = r.oz;
    o.radius = r.radius;
    // The antiportal is given the same half width and height as the sphere's radius, so that both
    // types cover a similar part of the view.
    o.size[0] = o.size[1] = r.radius;
    o.size[2] = 0.5f;
    d.sectors[0].occluders = {o};
    vk_tworld3d *w = load(d);
    ASSERT_NE(w, nullptr);
    frame(w, 0, 0, -2);
    EXPECT_EQ(vk_world3d_issphereboxoccludervisible(w, 0, 0, 0, r.z, r.r, r.r, r.r, r.r), r.expected);
    // The tested sphere is in view and in the camera's own sector, so the occluder alone decides
    // and the combined test must give the same answer.
    EXPECT_EQ(vk_world3d_issphereboxvisible(w, 0, 0, 0, r.z, r.r, r.r, r.r, r.r), r.expected);
    vk_world3d_free(w);
  }
}

// The objects an occluder hides are not drawn: the far wall panel behind a large sphere occluder.
TEST_F(WorldDisplayTest, OccludedObjectsAreNotDrawn) {
  chunk3dtool::world d = rooms(1);
  vk_tworld3d *w = load(d);
  ASSERT_NE(w, nullptr);
  // This first frame, without an occluder, proves that the panel is normally drawn; otherwise its
  // absence in the second frame would say nothing about the occluder.
  frame(w, 0, 0, -2);
  vk_tobj3d *wall = &w->sector[0].scn3d->obj3d[1];
  EXPECT_TRUE(wall->flag & vk_obj3d_flagdisplay);
  vk_world3d_free(w);
  // On the line from the camera to the panel's centre, nearer.
  chunk3dtool::worldoccluder o;
  // The panel's centre (6, 5) is 17.5 in front of the camera and the occluder 8, so scaling by 8 /
  // 17.5 puts it at about (2.74, 2.29), on the line between them.
  o.pos[0] = 6.0f * 8 / 17.5f;
  o.pos[1] = 5.0f * 8 / 17.5f;
  o.pos[2] = -10;
  o.radius = 4;
  d.sectors[0].occluders = {o};
  w = load(d);
  ASSERT_NE(w, nullptr);
  frame(w, 0, 0, -2);
  // The pointer is fetched again because the first world, which held the earlier panel, has been
  // freed.
  wall = &w->sector[0].scn3d->obj3d[1];
  EXPECT_FALSE(wall->flag & vk_obj3d_flagvisible);
  EXPECT_FALSE(wall->flag & vk_obj3d_flagdisplay);
  EXPECT_TRUE(w->sector[0].scn3d->obj3d[2].flag & vk_obj3d_flagdisplay) << "the door is not behind it";
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, OneCoreAndFourDrawTheSame) {
  std::string reference;
  // One core must come first, as its log is the reference for four. The comparison covers the
  // recorded text of three frames with a moving, turning camera, so a difference in drawing order
  // fails as well as a missing face.
  for (int cores : {1, 4}) {
    vk_scn3dintern::setnbcore(cores);
    vk_tworld3d *w = load(rooms(4));
    ASSERT_NE(w, nullptr);
    clearlog();
    for (int f = 0; f < 3; f++) frame(w, 1.5f * f, 0.5f, -4.0f - 3 * f, 0, 40 * f, 0, f);
    std::string now = vk_renderrecorder::text();
    if (cores == 1) reference = now;
    else EXPECT_TRUE(now == reference) << "four cores differ";
    vk_world3d_free(w);
  }
}

// The lights follow the marks of the last frame, so the frame has to come before them. Both reach
// 100 from z -30, far enough for room 2 as well; what keeps that room dark is that it was not
// drawn.
TEST_F(WorldDisplayTest, LightsReachTheDrawnSectorsOnly) {
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  vk_world3d_lockportal(w, 1, 0);  // room 2 is not drawn
  frame(w, 0, 0, -5);
  ASSERT_EQ(rendered(w), "220");
  for (int i = 0; i < 3; i++) {
    vk_tobj3d &wall = w->sector[i].scn3d->obj3d[1];
    // Clears the colours left by loading and drawing, so that a non-zero sum afterwards can come
    // from the two lights alone.
    for (int k = 0; k < wall.nbpointface; k++) memset(wall.pointface[k].colordst, 0, 4);
  }
  vk_world3d_addambient(w, 40, 50, 60, 0, 0, -30, 100);
  vk_world3d_addomni(w, 10, 10, 10, 0, 0, -30, 100);
  auto lit = [&](int i) {
    const vk_tobj3d &wall = w->sector[i].scn3d->obj3d[1];
    // Byte 0 is left out of the sum; the first point of the wall's faces stands for the whole
    // panel.
    return wall.pointface[0].colordst[1] + wall.pointface[0].colordst[2] + wall.pointface[0].colordst[3];
  };
  EXPECT_GT(lit(1), 0);
  EXPECT_EQ(lit(2), 0);
  vk_world3d_addambient(nullptr, 1, 1, 1, 0, 0, 0, 1);
  vk_world3d_free(w);
}

}  // namespace
