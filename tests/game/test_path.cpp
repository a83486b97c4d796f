// Paths: the PT3D reader over its versions, key sizes, name forms and packings, and its refusals;
// travel along the count (known answers of the interpolation, the loop, negative counts, no
// keys); the distance from a point; the wall tests; the key edits; and the script operations
// with their bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "eng3d/vk_eng3d.h"
#include "game/test_pathfixture.h"
#include "game/vk_path.h"
#include "tools/gamechunktool.h"

namespace {

using gamechunktool::pathkey;

// Fixture for the direct calls. Its helpers turn a described PT3D or a list of x positions into a
// path, and a count into a pose. The caller owns each path it gets and must free it.
class PathTest : public VkEngineTest {
 protected:
  vk_tpath *load(const gamechunktool::pt3d &p, std::string *printed = nullptr) {
    return vk_testpath::load(vk_path_load, gamechunktool::pt3dchunk(p), printed);
  }
  // A path of keys at the given x positions (z 0), angles y as given.
  static vk_tpath *line(std::initializer_list<float> xs, int speed = 256) {
    // Keys go in at the current end, and each is inserted before it is set, because setkey on an
    // index without a key does nothing.
    vk_tpath *p = vk_path_new();
    int i = 0;
    for (float x : xs) {
      vk_path_insertkey(p, i);
      vk_path_setkey(p, i, x, 0, 0, 0, 0, 0);
      i++;
    }
    // At the default speed of 256, key k is reached at count k * 256, so count 128 lies half way
    // between keys 0 and 1.
    vk_path_setanimationspeed(p, speed);
    return p;
  }
  struct pose {
    float x, y, z;
    int ax, ay, az;
  };
  // Moves the path to the count and reads the pose there. The path keeps that count afterwards,
  // and the read can also rewrite stored angles, as the short-way test shows.
  static pose current(vk_tpath *p, float count) {
    pose r{};
    vk_path_setcount(p, count);
    vk_path_getcurrentkey(p, &r.x, &r.y, &r.z, &r.ax, &r.ay, &r.az);
    return r;
  }
};

pathkey key(float x, float y, float z, float ax, float ay, float az, float w = 0) {
  pathkey k;
  k.pos[0] = x, k.pos[1] = y, k.pos[2] = z;
  k.ang[0] = ax, k.ang[1] = ay, k.ang[2] = az;
  k.spare = w;
  return k;
}

TEST_F(PathTest, Pt3dOfEveryVersionKeySizeAndPacking) {
  const struct {
    int version;
    int pack;
  } cases[] = {{0, 0}, {6000, 0}, {6227, 0}, {6245, 3}, {6246, 0}, {8530, 6}, {13312, 0}, {13312, 2}, {13312, 5}};
  for (const auto &c : cases) {
    gamechunktool::pt3d p;
    p.version = c.version;
    // The row with version 0 clears writeversion; the other rows set it.
    p.writeversion = c.version != 0;
    p.pack = c.pack;
    p.name = "camera rail";
    p.collisionid = 0x30;
    p.speed = 300;
    // These values are all exact in a float, so the checks below can compare with EXPECT_EQ. The
    // seventh value differs per key (7, -1, 0), which would expose keys read with the wrong
    // stride.
    p.keys = {key(1, 2, 3, 10, 20, 30, 7), key(-4, 5.5f, 6, 8191, 0, 4096, -1), key(0, 0, 100, 1, 2, 3)};
    std::string printed;
    vk_tpath *path = load(p, &printed);
    ASSERT_NE(path, nullptr) << c.version << " " << c.pack << printed;
    EXPECT_EQ(printed, "");
    EXPECT_STREQ(vk_path_getname(path), "camera rail") << c.version;
    EXPECT_EQ(vk_path_getcollisionid(path), 0x30);
    EXPECT_EQ(vk_path_getanimationspeed(path), 300);
    // Stops here on a wrong count, since the loop dereferences the pointer of each of the three
    // keys.
    ASSERT_EQ(vk_path_getnbkey(path), 3);
    for (int k = 0; k < 3; k++) {
      const vk_tquatern *q = vk_path_getindexedkey(path, k);
      const pathkey &e = p.keys[k];
      EXPECT_EQ(q->posx, e.pos[0]) << c.version << " key " << k;
      EXPECT_EQ(q->posy, e.pos[1]);
      EXPECT_EQ(q->posz, e.pos[2]);
      EXPECT_EQ(q->x, e.ang[0]) << c.version << " key " << k;
      EXPECT_EQ(q->y, e.ang[1]);
      EXPECT_EQ(q->z, e.ang[2]);
      EXPECT_EQ(q->w, e.spare) << "the seventh float is kept";
    }
    // A fresh path counts 0 extra references, so the single free that follows releases it.
    EXPECT_EQ(vk_path_getref(path), 0);
    vk_path_free(path);
  }
}

TEST_F(PathTest, Pt3dRefusals) {
  // Each row builds its chunk in a lambda called on the spot, changing one or two fields of a
  // default pt3d. Version 13313 is one above the highest version the test before loads.
  const struct {
    const char *label;
    gamechunktool::pt3d p;
    const char *line;  // "" : null without a line
  } cases[] = {
      {"no PACK", [] { gamechunktool::pt3d p; p.writepack = false; return p; }(), ""},
      {"newer", [] { gamechunktool::pt3d p; p.version = 13313; return p; }(),
       "vk_path_loadchunck() warning: newer version found."},
      {"negative count", [] { gamechunktool::pt3d p; p.count = -1; return p; }(),
       "vk_path_loadchunck() error: [NQUT] key count past its chunk!"},
      {"count past QUAT", [] { gamechunktool::pt3d p; p.keys = {key(1, 1, 1, 0, 0, 0)}; p.count = 1000; return p; }(),
       "vk_path_loadchunck() error: [NQUT] key count past its chunk!"},
      {"huge count, no QUAT", [] { gamechunktool::pt3d p; p.writekeys = false; p.count = 0x7fffffff; return p; }(),
       "vk_path_loadchunck() error: [NQUT] key count past its chunk!"},
  };
  for (const auto &c : cases) {
    std::string printed;
    EXPECT_EQ(load(c.p, &printed), nullptr) << c.label;
    // An expected line only has to occur somewhere in the output, but an empty one demands that
    // nothing at all was printed.
    if (*c.line)
      EXPECT_NE(printed.find(c.line), std::string::npos) << c.label << ": " << printed;
    else
      EXPECT_EQ(printed, "") << c.label;
  }
  // A chunk of another kind, and a missing file.
  std::string printed;
  EXPECT_EQ(vk_testpath::load(vk_path_load, chunk3dtool::ligh({}), &printed), nullptr);
  EXPECT_NE(printed.find("vk_path_loadchunck() error: [PT3D] not found!"), std::string::npos) << printed;
  EXPECT_EQ(vk_path_load("no such path file"), nullptr);
  // Keys without QUAT are zero; a stored QUAT longer than its keys reads the keys only.
  gamechunktool::pt3d p;
  // A missing QUAT alone is no refusal: a count of 2 loads here, while 0x7fffffff without QUAT was
  // refused above.
  p.writekeys = false;
  p.count = 2;
  vk_tpath *path = load(p);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(vk_path_getnbkey(path), 2);
  EXPECT_EQ(vk_path_getindexedkey(path, 1)->posx, 0.0f);
  vk_path_free(path);
  // Starts from a default pt3d again, so that writekeys = false does not carry over into this
  // case.
  p = {};
  p.keys = {key(1, 2, 3, 0, 0, 0), key(4, 5, 6, 0, 0, 0)};
  p.count = 1;
  path = load(p);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(vk_path_getnbkey(path), 1);
  EXPECT_EQ(vk_path_getindexedkey(path, 0)->posz, 3.0f);
  vk_path_free(path);
}

TEST_F(PathTest, TravelAlongTheCount) {
  vk_tpath *p = line({0, 100, 200, 300, 400});
  // The second argument tells whether the closing stretch from the last key to the first counts:
  // five keys give 4 * 256 = 1024 without it and 5 * 256 = 1280 with it.
  EXPECT_EQ(vk_path_getmaxcount(p, 0), 1024.0f);
  EXPECT_EQ(vk_path_getmaxcount(p, 1), 1280.0f);
  const struct {
    float count;
    float x;
  } cases[] = {
      {0, 0},       {128, 50},     {256, 100},   {1024, 400},
      {1100, 400 + (0 - 400) * 0.296875f},  // between key 4 and key 0
      {1280, 0},    {1280 + 128, 50},
      {-128, 200},  // floored: half way from key 4 back to key 0
      {-1280, 0},
  };
  // Count 1100 is 76 past key 4, and 76 / 256 = 0.296875, giving x = 281.25. Count 1408 wraps to
  // 128. Count -128 is -0.5 key, which floors to -1 with 0.5 left over: key 4, half way to key 0,
  // x = 200.
  for (const auto &c : cases) EXPECT_FLOAT_EQ(current(p, c.count).x, c.x) << c.count;
  // With speed 0 a count cannot be divided into keys, so both the length and the travel need an
  // answer of their own.
  vk_path_setanimationspeed(p, 0);
  EXPECT_EQ(vk_path_getmaxcount(p, 1), 0.0f);
  EXPECT_EQ(current(p, 5000).x, 0.0f) << "speed 0 stays at key 0";
  // Counts that are not numbers or far beyond the loop stay within the keys.
  vk_path_setanimationspeed(p, 256);
  EXPECT_EQ(current(p, NAN).x, 0.0f);
  // Neighbouring floats near 1e30 lie far more than a whole loop apart, so no exact position is
  // expected, only one between the smallest and largest x.
  float far = current(p, 1e30f).x;
  EXPECT_GE(far, 0.0f);
  EXPECT_LE(far, 400.0f);
  vk_path_free(p);

  // No keys: zeros, whatever the count.
  p = vk_path_new();
  // A real speed is set so that the zeros below come from the lack of keys and not from speed 0.
  vk_path_setanimationspeed(p, 256);
  pose z = current(p, 77);
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.ay, 0);
  EXPECT_EQ(vk_path_getmaxcount(p, 0), 0.0f);
  vk_path_free(p);
}

TEST_F(PathTest, AnglesTakeTheShortWayAndAreWrittenBack) {
  vk_tpath *p = line({0, 100});
  vk_path_setkey(p, 0, 0, 0, 0, 0, 8100, 0);
  // 50 is 142 steps ahead of 8100 on a circle of 8192, but 8050 steps back. The -1 masks to 8191.
  vk_path_setkey(p, 1, 100, 0, 0, 0, 50, -1);
  int ax, ay, az;
  float x, y, z;
  vk_path_getkey(p, 1, &x, &y, &z, &ax, &ay, &az);
  EXPECT_EQ(az, 8191) << "setkey masks the angles";
  // This read must come before the two key checks below: it rewrites the 50 of key 1 as 50 + 8192
  // = 8242, so that the plain mean with 8100 gives 8171.
  pose half = current(p, 128);
  EXPECT_EQ(half.ay, (8100 + 8242) / 2) << "through 0, not back through 4000";
  EXPECT_EQ(vk_path_getindexedkey(p, 0)->y, 8100.0f);
  EXPECT_EQ(vk_path_getindexedkey(p, 1)->y, 8242.0f);
  // Out of range: getkey zeros, setkey nothing.
  vk_path_getkey(p, 2, &x, &y, &z, &ax, &ay, &az);
  EXPECT_EQ(x + y + z, 0.0f);
  EXPECT_EQ(ax + ay + az, 0);
  vk_path_setkey(p, -1, 1, 1, 1, 1, 1, 1);
  vk_path_free(p);
}

TEST_F(PathTest, EditsCopiesAndTheObjectProtocol) {
  vk_tpath *p = line({0, 10, 20});
  vk_path_move(p, 1, 2, 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(vk_path_getindexedkey(p, k)->posx, 10.0f * k + 1) << "every key moves, the last too";
    EXPECT_EQ(vk_path_getindexedkey(p, k)->posz, 3.0f);
  }
  // After the move the keys are at 1, 11 and 21. Dropping the first leaves 11 and 21, and
  // inserting at 2, the end, adds a zeroed key, so x reads 11, 21, 0.
  vk_path_deletekey(p, 0);
  vk_path_insertkey(p, 2);
  vk_path_insertkey(p, 9);  // past the end: nothing
  EXPECT_EQ(vk_path_getnbkey(p), 3);
  EXPECT_EQ(vk_path_getindexedkey(p, 0)->posx, 11.0f);
  EXPECT_EQ(vk_path_getindexedkey(p, 2)->posx, 0.0f);
  vk_path_setname(p, std::string(600, 'n').c_str());
  EXPECT_EQ(std::string(vk_path_getname(p)).size(), 511u);
  vk_path_setcount(p, 55);
  vk_path_setsector(p, 4);
  // Gives the original one extra reference, so the copy's count of 0 proves that references are
  // not copied, unlike the count and the sector.
  vk_path_addref(p);
  vk_tpath *c = vk_path_copy(p);
  EXPECT_EQ(vk_path_getref(c), 0);
  EXPECT_EQ(vk_path_getcount(c), 55.0f);
  EXPECT_EQ(vk_path_getsector(c), 4);
  EXPECT_EQ(vk_path_getnbkey(c), 3);
  vk_path_setkey(c, 0, -9, 0, 0, 0, 0, 0);
  EXPECT_EQ(vk_path_getindexedkey(p, 0)->posx, 11.0f) << "a copy has its own keys";
  vk_path_free(p);
  EXPECT_EQ(vk_path_getref(p), 0) << "the first free drops the extra reference";
  // Empties the path but leaves the path itself alive, so it still needs the last free below.
  vk_path_deleteall(p);
  EXPECT_EQ(vk_path_getnbkey(p), 0);
  static int released = 0;
  // The lambda captures nothing and reaches the counter only through the parent pointer. The copy
  // holds no extra reference, so its one free must run the callback exactly once.
  vk_path_setparentclass(c, &released, [](void *parent) { ++*static_cast<int *>(parent); });
  vk_path_free(c);
  EXPECT_EQ(released, 1);
  vk_path_free(p);
}

TEST_F(PathTest, DistanceFromAPoint) {
  vk_tpath *p = line({0, 100, 100});
  // Bends the path into an L: along x from 0 to 100, then along z from 0 to 100. The third key
  // would otherwise coincide with the second.
  vk_path_setkey(p, 2, 100, 0, 100, 0, 0, 0);
  const struct {
    float in[3];
    float out[3];
    int segment;
    float distance;
  } cases[] = {
      {{50, 0, 10}, {50, 0, 0}, 0, 10},
      {{120, 0, 60}, {100, 0, 60}, 1, 20},
      {{100, 0, 0}, {100, 0, 0}, 0, 0},  // a tie keeps the lower segment
      {{-30, 40, 0}, {0, 0, 0}, 0, 50},
  };
  for (const auto &c : cases) {
    // The coordinates are both input and output: the point goes in and the nearest point on the
    // path comes out. In the last row that is key 0 itself, the end of the segment, at sqrt(30 *
    // 30 + 40 * 40) = 50.
    float x = c.in[0], y = c.in[1], z = c.in[2];
    int segment = -1;
    EXPECT_FLOAT_EQ(vk_path_getdistancefrompoint(p, &x, &y, &z, &segment), c.distance);
    EXPECT_EQ(segment, c.segment);
    EXPECT_FLOAT_EQ(x, c.out[0]);
    EXPECT_FLOAT_EQ(z, c.out[2]);
  }
  // The higher index goes first; deleting key 1 first would turn key 2 into key 1 and leave no key
  // 2 to delete.
  vk_path_deletekey(p, 2);
  vk_path_deletekey(p, 1);
  float x = 5, y = 6, z = 7;
  // Starts at 3 so that the 0 expected below must have been written by the call, while the point
  // has to come back unchanged (5 + 6 + 7 = 18).
  int segment = 3;
  EXPECT_EQ(vk_path_getdistancefrompoint(p, &x, &y, &z, &segment), 0.0f) << "one key";
  EXPECT_EQ(segment, 0);
  EXPECT_EQ(x + y + z, 18.0f);
  vk_path_free(p);
}

TEST_F(PathTest, WallsStopCylindersAndPushSpheresOut) {
  vk_tpath *p = line({0, 100});
  // 0x6 holds the bits 0x2 and 0x4, which the sphere and cylinder calls below use; 0x1 shares none
  // of them.
  vk_path_setcollisionid(p, 0x6);
  float x, y, z, nx, ny, nz;
  // A sphere 4 in front of the wall (either side) goes to 10 in front of it, on the normal's side.
  for (float side : {4.0f, -4.0f}) {
    // The push does not depend on the side the sphere starts from: a centre at z = -4 also ends at
    // z = 10, through the wall.
    EXPECT_EQ(vk_path_testcol3dsphere(p, 0x2, 50, -5, side, 10, &x, &y, &z, &nx, &ny, &nz), 1) << side;
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, -5);
    EXPECT_FLOAT_EQ(z, 10);
    EXPECT_EQ(nz, 1.0f);
    EXPECT_EQ(vk_eng3d_getcol3dtype(), vk_eng3dcol3dinfo_typepath);
    EXPECT_EQ(vk_eng3d_getcol3dsector(), -1);
  }
  // The centre is 11 from the wall and the radius is 10, so nothing touches. The normal then reads
  // -1 in y, the value the cylinder moves also give on a miss.
  EXPECT_EQ(vk_path_testcol3dsphere(p, 0x2, 50, 0, 11, 10, &x, &y, &z, &nx, &ny, &nz), 0);
  EXPECT_EQ(z, 11.0f) << "the end is the start";
  EXPECT_EQ(ny, -1.0f);
  // A move through the wall stops on it; one that stays away passes.
  const struct {
    float start, end, radius;
    int hit;
    float stop;
  } moves[] = {{20, -20, 5, 1, 0}, {20, 10, 5, 0, 10}, {-20, 30, 1, 1, 0}};
  // A hit stops the centre on the wall at z = 0, not a radius in front of it. The second move ends
  // 10 away with radius 5, so it keeps its end.
  for (const auto &m : moves) {
    // Unlike the sphere test, this call takes the wanted end in x, y and z and replaces it with
    // the stop, so they are set again for each move.
    x = 50, y = 0, z = m.end;
    EXPECT_EQ(vk_path_testcol3dcylinder(p, 0x4, 50, 0, m.start, m.radius, &x, &y, &z, &nx, &ny, &nz), m.hit)
        << m.start << " -> " << m.end;
    EXPECT_FLOAT_EQ(z, m.stop);
    EXPECT_EQ(ny, m.hit ? 0.0f : -1.0f);
  }
  // Ids without a shared bit never touch.
  x = 50, y = 0, z = -20;
  // The same crossing move as the first row, which hits with 0x4; only the id differs.
  EXPECT_EQ(vk_path_testcol3dcylinder(p, 0x1, 50, 0, 20, 5, &x, &y, &z, &nx, &ny, &nz), 0);
  vk_path_setcollisionid(p, 0);
  // An id of 0 turns the wall off even for a mask of -1, which has every bit set.
  EXPECT_EQ(vk_path_testcol3dsphere(p, -1, 50, 0, 1, 10, &x, &y, &z, &nx, &ny, &nz), 0);
  EXPECT_EQ(vk_path_testcol3dcylinder(nullptr, -1, 50, 0, 1, 10, &x, &y, &z, &nx, &ny, &nz), 0);
  vk_path_free(p);
}

// ---------------------------------------------------------------------------------------------
// The operations from a script.

using PathScriptTest = VkPathScriptTest<vk_path_importcb>;

// Results come back in $a0 for pointers, $d0 for integers and $f0 for floats, and are saved before
// the next call. kx keeps the travelled x because the distance call reuses x, y and z. The labels
// nullpath and nullscene are separate entries, run by name.
const char *const program = R"(
class paths
import MORVELANVK.VK_PATH
var p void 0
var x float 0
var y float 0
var z float 0
var ax int 0
var ay int 0
var az int 0
var n int 0
var kx float 0
var maxcount float 0
var seg int 0
var d float 0
main:
  callcfunction vk_path_new
  mov p, $a0
  callcfunction vk_path_insertkey, p, 0
  callcfunction vk_path_insertkey, p, 1
  callcfunction vk_path_setkey, p, 1, 100.0, 0.0, 0.0, 0, 2048, 0
  callcfunction vk_path_setanimationspeed, p, 256
  callcfunction vk_path_setcount, p, 64.0
  callcfunction vk_path_getcurrentkey, p, x, y, z, ax, ay, az
  mov kx, x
  callcfunction vk_path_getmaxcount, p, 1
  mov maxcount, $f0
  callcfunction vk_path_getnbkey, p
  mov n, $d0
  mov x, 30.0
  mov y, 0.0
  mov z, 40.0
  callcfunction vk_path_getdistancefrompoint, p, x, y, z, seg
  mov d, $f0
  callcfunction vk_path_free, p
  end
nullpath:
  callcfunction vk_path_getcurrentkey, 0, x, y, z, ax, ay, az
  callcfunction vk_path_setkey, 0, 0, 1.0, 1.0, 1.0, 0, 0, 0
  callcfunction vk_path_testcol3dsphere, 0, 1, 0.0, 0.0, 0.0, 1.0, x, y, z, x, y, z
  end
nullscene:
  callcfunction vk_path_new
  mov p, $a0
  callcfunction vk_path_importscn3d, p, 0
  callcfunction vk_path_free, p
  end
)";

TEST_F(PathScriptTest, ScriptsTravelAndMeasure) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Count 64 at speed 256 is a quarter of the way to key 1: x = 100 / 4 = 25 and ay = 2048 / 4 =
  // 512. Two keys with the closing stretch last 2 * 256 = 512.
  EXPECT_FLOAT_EQ(fvar("kx"), 25.0f);
  EXPECT_EQ(ivar("ay"), 512);
  EXPECT_EQ(fvar("maxcount"), 512.0f);
  EXPECT_EQ(ivar("n"), 2);
  // The point (30, 0, 40) drops straight onto the first segment at (30, 0, 0), 40 away, and x now
  // holds that nearest point.
  EXPECT_FLOAT_EQ(fvar("d"), 40.0f);
  EXPECT_FLOAT_EQ(fvar("x"), 30.0f);
  EXPECT_EQ(ivar("seg"), 0);
}

TEST_F(PathScriptTest, NullPathsAndScenesAreReported) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  for (const char *label : {"nullpath", "nullscene"}) {
    // The run has to happen inside the capture, since the error shows only in the printed text:
    // run still returns 0.
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, label), 0) << label; });
    EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << label << ": " << printed;
  }
}

}  // namespace
