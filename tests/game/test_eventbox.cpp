// Event boxes: the new box and its setters, the EVTB reader over its versions and sub-chunk
// orders, copies, the memory-card block, and the trigger, sphere and cylinder tests with the
// collision record and the profiler's counts; then the operations from a script, null boxes
// included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_lowmem.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/gamechunktool.h"

namespace {

// Checks event boxes natively and then from a script. Loader tests build an EVTB chunk in memory,
// write it to a file and read it back through vk_eventbox_load, so each one covers the whole path
// from bytes to box. Geometry tests place a box with cube(), run one query inside measure() and
// compare the result, the moved end, the normal, the collision record and the profiler counts with
// known answers. The profiler must be installed and enabled before measure() can read counts, and
// the stream module is installed for the memory-card test.
class EventBoxTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_profile_install();
    vk_profile_enable();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_uninstall();
    vk_profile_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
  // Each call writes the same path, so a second call replaces the chunk of the first and a caller
  // must load before it writes again. The temporary ofstream is closed at the end of its
  // statement, which makes the file complete before its path is returned.
  static std::string write(const gamechunktool::bytes &b) {
    std::string path = vk_testmaterial::cachedirectory() + "/e.evb";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
  // Returns null when the reader refuses the chunk; otherwise the caller frees the box. What the
  // loader prints is captured in each case and handed over only when out is given.
  static vk_teventbox *load(const gamechunktool::eventbox &e, std::string *out = nullptr) {
    std::string path = write(gamechunktool::evtb(e));
    vk_teventbox *box = nullptr;
    std::string printed = vk_test_capture([&] { box = vk_eventbox_load(path.c_str()); });
    if (out) *out = printed;
    return box;
  }
};

// The profiler's collision counts of the calls made by f: frames of 1000 ms latch every close.
struct counts {
  int collisions, primitives;
};
template <typename F>
counts measure(F f) {
  vk_sys_forcetimer(1000);
  // The first clear closes the frame holding whatever was counted before, so the work of setting
  // up a box stays out of the result. The second closes the frame that holds only the calls of f,
  // and the values are read after that.
  vk_profile_clear();
  f();
  vk_profile_clear();
  vk_sys_forcetimer(0);
  return {vk_profile_getelementvalue(vk_profileelementid_nbcollision),
          vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive)};
}

struct v3 {
  float x, y, z;
};

// The sizes are half extents: size 1 spans -1 to 1 around the centre on each axis. The default
// collision id 1 makes the box solid; the trigger tests pass 0.
vk_teventbox *cube(float size, int type = vk_eventbox_typecube, int id = 1) {
  vk_teventbox *b = vk_eventbox_new();
  vk_eventbox_setsize(b, size, size, size);
  vk_eventbox_settype(b, type);
  vk_eventbox_setcollisionid(b, id);
  vk_eventbox_setcurrentsector(b, 7);
  // Only the first position is set here, yet the queries find the box centred on (100, 200, 300),
  // so vk_eventbox_setfirstpos has to place the current position as well.
  vk_eventbox_setfirstpos(b, 100, 200, 300);
  vk_eventbox_enable(b);
  return b;
}

TEST_F(EventBoxTest, NewBoxAndItsSetters) {
  vk_teventbox *b = vk_eventbox_new();
  EXPECT_STREQ(vk_eventbox_getname(b), "No_name");
  float x, y, z;
  vk_eventbox_getsize(b, &x, &y, &z);
  EXPECT_EQ(x + y + z, 300.0f);
  // The radius is half the diagonal of the default box: sizes of 100 give sqrt(3 * 100 * 100) =
  // sqrt(30000), about 173.2.
  EXPECT_FLOAT_EQ(vk_eventbox_getradius(b), std::sqrt(30000.0f));
  EXPECT_EQ(vk_eventbox_isenabled(b), 0);
  EXPECT_EQ(vk_eventbox_gettype(b), vk_eventbox_typecube);
  EXPECT_EQ(vk_eventbox_getcollisionid(b), 0);
  EXPECT_EQ(vk_eventbox_getcurrentsector(b), -1) << "the sector the base keeps is returned";
  EXPECT_EQ(vk_eventbox_getfield(b), nullptr);
  // Negative sizes are clamped to 0 before the radius is worked out: (-5, 2, 0) becomes (0, 2, 0),
  // whose half diagonal is 2.
  vk_eventbox_setsize(b, -5, 2, 0);
  vk_eventbox_getsize(b, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(vk_eventbox_getradius(b), 2.0f);
  vk_eventbox_setradius(b, -1);
  vk_eventbox_getsize(b, &x, &y, &z);
  // A negative radius also becomes 0 and takes the sizes with it. No term can be negative after
  // clamping, so a sum of 0 means that all four are 0.
  EXPECT_EQ(vk_eventbox_getradius(b) + x + y + z, 0.0f);
  vk_eventbox_setradius(b, 3);
  vk_eventbox_getsize(b, &x, &y, &z);
  // Setting the radius spreads it evenly over the sizes so that the half diagonal matches again: 3
  // * x * x = 9 gives x = sqrt(3).
  EXPECT_FLOAT_EQ(x, std::sqrt(3.0f));
  EXPECT_EQ(x, y);
  EXPECT_EQ(y, z);
  vk_eventbox_setfirstpos(b, 1, 2, 3);
  vk_eventbox_setpos(b, 4, 5, 6);
  vk_eventbox_getfirstpos(b, &x, &y, &z);
  EXPECT_EQ(x + y + z, 6.0f) << "setpos leaves the first position";
  vk_eventbox_getpos(b, &x, &y, &z);
  EXPECT_EQ(x + y + z, 15.0f);
  vk_eventbox_setang(b, 9000, -1, 3);
  int a, c, d;
  vk_eventbox_getang(b, &a, &c, &d);
  EXPECT_EQ(a, 9000) << "angles are stored unmasked";
  EXPECT_EQ(c, -1);
  vk_eventbox_setname(b, std::string(600, 'n').c_str());
  EXPECT_EQ(std::string(vk_eventbox_getname(b)), std::string(511, 'n'));
  // A copy has its own property set and header.
  vk_tfield *f = vk_field_new();
  vk_field_insertkey(f, "script", "open_door", "");
  vk_eventbox_setfield(b, f);
  // The added reference raises the count of b to 1, so the 0 expected of the copy shows that the
  // count isn't copied along with the rest.
  vk_eventbox_addref(b);
  vk_teventbox *copy = vk_eventbox_copy(b);
  EXPECT_EQ(vk_eventbox_getref(copy), 0);
  EXPECT_NE(vk_eventbox_getfield(copy), f);
  vk_eventbox_getpos(copy, &x, &y, &z);
  EXPECT_EQ(x + y + z, 15.0f);
  vk_eventbox_free(copy);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(f, "script"), "open_door") << "freeing the copy leaves the first field";
  // With one added reference the first free only lowers the count from 1 to 0, and b can still be
  // read on the next line. The second free is the one that releases it.
  vk_eventbox_free(b);
  EXPECT_EQ(vk_eventbox_getref(b), 0);
  vk_eventbox_free(b);
  // Null boxes are ignored natively.
  EXPECT_EQ(vk_eventbox_copy(nullptr), nullptr);
  EXPECT_EQ(vk_eventbox_isenabled(nullptr), 0);
  // These two calls have nothing to compare; the test passes if they return without touching the
  // null box.
  vk_eventbox_setpos(nullptr, 1, 2, 3);
  vk_eventbox_free(nullptr);
}

TEST_F(EventBoxTest, EvtbChunksOfEveryVersion) {
  struct row {
    int version;  // -1: no VERS
    bool angles;  // ANGL read
  } rows[] = {{-1, false}, {5713, false}, {5714, true}, {6226, true}, {6227, true},
              {8529, true}, {8530, true}, {13312, true}};
  for (const row &r : rows) {
    gamechunktool::eventbox e;
    // A row of -1 leaves the VERS sub-chunk out altogether, and such a chunk must load like an old
    // version, without angles and without a message.
    e.writeversion = r.version >= 0;
    e.version = r.version;
    e.name = "door_trigger";
    e.flag = 0x3;
    e.pos[0] = 10, e.pos[1] = -20, e.pos[2] = 30.5f;
    e.type = 1;
    e.collisionid = 6;
    e.size[0] = 1, e.size[1] = 2, e.size[2] = 3;
    // The radius deliberately disagrees with the sizes: (1, 2, 3) would give sqrt(14), about 3.74,
    // so a reader that recomputed it could not return 42.
    e.radius = 42;
    e.ang[1] = 1024;
    std::string printed;
    vk_teventbox *b = load(e, &printed);
    ASSERT_NE(b, nullptr) << r.version;
    EXPECT_EQ(printed, "") << r.version;
    EXPECT_STREQ(vk_eventbox_getname(b), "door_trigger") << r.version;
    // The flag word is compared whole, since vk_eventbox_isenabled would not show whether the
    // second bit survived the load.
    EXPECT_EQ(b->flag, 0x3);
    EXPECT_EQ(vk_eventbox_gettype(b), 1);
    EXPECT_EQ(vk_eventbox_getcollisionid(b), 6);
    EXPECT_EQ(vk_eventbox_getradius(b), 42.0f) << "the radius is not recomputed";
    EXPECT_EQ(b->size[2], 3.0f);
    // The angles are read from version 5714 on. Version 5713 and a chunk without a version leave
    // the new box's angle of 0, although the chunk was given 1024.
    EXPECT_EQ(b->ang[1], r.angles ? 1024 : 0) << r.version;
    EXPECT_EQ(vk_eventbox_getcurrentsector(b), -1);
    float x, y, z;
    vk_eventbox_getpos(b, &x, &y, &z);
    // Squares are summed because plain coordinates of opposite sign could cancel out; this sum is
    // 0 only when all three are.
    EXPECT_EQ(x * x + y * y + z * z, 0.0f) << "the position waits for the base install";
    vk_eventbox_getfirstpos(b, &x, &y, &z);
    EXPECT_EQ(z, 30.5f);
    vk_eventbox_free(b);
  }
}

TEST_F(EventBoxTest, RefusedChunksAllocateNothing) {
  // Taken before any load, this count is compared again after the three refusals, so a block left
  // allocated by any of them shows up at the end.
  int before = vk_lowmem_getnbusedblock();
  gamechunktool::eventbox e;
  // One above 13312, the highest version the previous test loads.
  e.version = 13313;
  std::string printed;
  EXPECT_EQ(load(e, &printed), nullptr);
  EXPECT_EQ(printed, "vk_eventbox_loadchunck() warning: newer version found.\n");
  gamechunktool::bytes other;
  mtrdtool::putintchunk(other, "LIGH", 1);
  std::string path = write(other);
  printed = vk_test_capture([&] { EXPECT_EQ(vk_eventbox_load(path.c_str()), nullptr); });
  EXPECT_EQ(printed, "vk_eventbox_loadchunck() error: [EVTB] not found!\n");
  printed = vk_test_capture([&] { EXPECT_EQ(vk_eventbox_load("missing.evb"), nullptr); });
  EXPECT_EQ(printed, "") << "a missing file is silent";
  EXPECT_EQ(vk_lowmem_getnbusedblock(), before);
}

TEST_F(EventBoxTest, TheFieldIsFoundWhereverItStands) {
  vk_tfield *f = vk_field_new();
  vk_field_insertkey(f, "camera", "cam_01", "");
  for (bool first : {false, true}) {
    gamechunktool::eventbox e;
    // The chunk holds the field in serialised form, so the same f serves both rounds and is still
    // the test's own to free after the loop.
    e.field = gamechunktool::fieldchunk(f);
    e.fieldfirst = first;
    // The flag starts at 0 in no round: with the field first, a reader that stopped after FIEL, or
    // lost its place in it, would leave the box disabled.
    e.flag = 1;
    vk_teventbox *b = load(e);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_eventbox_getfield(b), "camera"), "cam_01") << "FIEL first: " << first;
    EXPECT_EQ(vk_eventbox_isenabled(b), 1) << "the values after the field are read too";
    vk_eventbox_free(b);
  }
  vk_field_free(f);
}

// The chunk tool writes a box from its text form; the reader gives it back.
TEST_F(EventBoxTest, MkgamechunkWritesWhatTheReaderReads) {
  const std::string out = vk_testmaterial::cachedirectory() + "/door.evb";
  const std::string command = std::string(VK_TEST_RUN) + " " + VK_TEST_MKGAMECHUNK + " evtb " + vk_test_sourcedir() +
                              "/game/fixtures/doortrigger.txt " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  vk_teventbox *b = vk_eventbox_load(out.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(vk_eventbox_getname(b), "door_trigger");
  EXPECT_EQ(vk_eventbox_isenabled(b), 1);
  float x, y, z;
  vk_eventbox_getfirstpos(b, &x, &y, &z);
  EXPECT_EQ(x, 120.5f);
  EXPECT_EQ(y, -40.0f);
  vk_eventbox_getsize(b, &x, &y, &z);
  EXPECT_EQ(z, 70.0f);
  // An exact comparison works because the radius is carried through as a stored float and not
  // worked out again from the sizes.
  EXPECT_EQ(vk_eventbox_getradius(b), 104.88f);
  EXPECT_EQ(b->ang[1], 1024);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_eventbox_getfield(b), "camera"), "cam_02");
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_eventbox_getfield(b), "script"), "open_door");
  vk_eventbox_free(b);
  // This source file stands in for the box text, and its error output is dropped. The tool has to
  // report the refusal through its exit status.
  const std::string bad = std::string(VK_TEST_RUN) + " " + VK_TEST_MKGAMECHUNK + " evtb " + vk_test_sourcedir() +
                          "/game/test_eventbox.cpp " + out + " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0) << "a text that is no box is refused";
}

TEST_F(EventBoxTest, MemoryCardBlocksRoundTrip) {
  vk_teventbox *boxes[3];
  for (int i = 0; i < 3; i++) {
    boxes[i] = vk_eventbox_new();
    // The fractions and large values, such as 1e6 / 3, have no short exact form, so a block that
    // rounded or converted them would fail the byte comparison below.
    vk_eventbox_setpos(boxes[i], 1.25f * i, -7.5f + i, 1e6f / (i + 3));
    if (i != 1) vk_eventbox_enable(boxes[i]);
  }
  vk_tstream *s = vk_stream_new();
  for (vk_teventbox *b : boxes) vk_eventbox_memorycardsave(b, s);
  // Each block takes 24 bytes, 12 of them for the position, so three blocks make 72. A change to
  // this size changes what saved blocks look like.
  EXPECT_EQ(vk_stream_getsize(s), 3 * (4 + 4 + 12 + 4));
  vk_teventbox *loaded[3];
  // The stream is rewound once and then read straight through, so the boxes must be loaded in the
  // order in which they were saved.
  vk_stream_start(s);
  for (vk_teventbox *&b : loaded) {
    b = vk_eventbox_new();
    // The new boxes start in the state opposite to the saved one: box 1 was saved disabled and is
    // enabled here, the others the reverse. The load therefore has to clear the flag as well as
    // set it.
    if (&b == &loaded[1]) vk_eventbox_enable(b);
    vk_eventbox_memorycardload(b, s);
  }
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(vk_eventbox_isenabled(loaded[i]), vk_eventbox_isenabled(boxes[i])) << i;
    EXPECT_EQ(memcmp(loaded[i]->pos, boxes[i]->pos, 12), 0) << i;
    vk_eventbox_free(loaded[i]);
    vk_eventbox_free(boxes[i]);
  }
  vk_stream_free(s);
}

// ---------------------------------------------------------------------------------------------
// The tests' known answers; positions are relative to the box's centre (100, 200, 300), so they
// hold to the floats' precision there.

TEST_F(EventBoxTest, TriggerTest) {
  vk_teventbox *sphere = cube(1, vk_eventbox_typesphere, 0);
  vk_eventbox_setradius(sphere, 10);
  // A cube must pass two tests. The path has to come within the bounding sphere, sqrt(3) or about
  // 1.73 here and not grown by r, and must also meet the box grown by r. With r = 5 the grown half
  // size is 6, yet a path at height 2 misses because 2 > 1.73, while one at height 1.5 hits.
  vk_teventbox *small = cube(1, vk_eventbox_typecube, 0);
  struct row {
    vk_teventbox *box;
    float x0, y0, z0, x1, y1, z1, r;
    int result;
  } rows[] = {
      {sphere, -50, 12, 0, 50, 12, 0, 2, 1},    // distance 12 = r + R: a hit (<=)
      {sphere, -50, 12.01f, 0, 50, 12.01f, 0, 2, 0},
      {small, -50, 2, 0, 50, 2, 0, 5, 0},       // inside the grown box, outside the bounding sphere
      {small, -50, 1.5f, 0, 50, 1.5f, 0, 5, 1}, // within the bounding sphere, inside the grown box
      {small, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 0, 0},  // a point outside a corner
      {small, 1, 1, 1, 1, 1, 1, 0, 1},          // the corner itself: bounds are inclusive
  };
  for (const row &r : rows) {
    EXPECT_EQ(vk_eventbox_test(r.box, 100 + r.x0, 200 + r.y0, 300 + r.z0, 100 + r.x1, 200 + r.y1, 300 + r.z1, r.r),
              r.result)
        << r.y0 << " " << r.r;
  }
  counts c = measure([&] {
    // A path far from the box still counts as one collision test. The two calls after it return
    // before counting, one for the solid box and one for the disabled box, which leaves the total
    // at 1.
    vk_eventbox_test(small, 0, 0, 0, 1, 1, 1, 1);
    vk_eventbox_setcollisionid(small, 4);
    EXPECT_EQ(vk_eventbox_test(small, 100, 200, 300, 100, 200, 300, 10), 0) << "solid boxes are no triggers";
    vk_eventbox_setcollisionid(small, 0);
    vk_eventbox_disable(small);
    EXPECT_EQ(vk_eventbox_test(small, 100, 200, 300, 100, 200, 300, 10), 0);
  });
  EXPECT_EQ(c.collisions, 1);
  EXPECT_EQ(c.primitives, 0);
  vk_eventbox_free(sphere);
  vk_eventbox_free(small);
}

// One query with its wanted answer, all positions relative to the box's centre. The box is tested
// only if boxid and id share a bit: 4 and 5 do, 4 and 1 don't, and a boxid of 0 matches nothing,
// not even an id of -1.
struct sweep {
  const char *what;
  int type;
  float size;
  int boxid, id;
  bool enabled;
  v3 start, end;  // end: the wanted end of a sweep (unused by the sphere test)
  float r;
  int result;
  v3 out, normal;
  int collisions, primitives;
  // Kept apart from result because some cylinder rows expect a record although the result is 0.
  bool record;  // the collision record is written
  v3 contact;
};

void check(const sweep &s, bool cylinder) {
  vk_teventbox *b = cube(s.size, s.type, s.boxid);
  // vk_eventbox_setradius also resizes the box, so it is used for spheres only; a cube keeps the
  // radius that follows from its size.
  if (s.type != vk_eventbox_typecube) vk_eventbox_setradius(b, s.size);
  if (!s.enabled) vk_eventbox_disable(b);
  // The type is reset first, so finding the event-box type afterwards proves that this call wrote
  // the record.
  vk_eng3d_setcol3dtype(vk_eng3dcol3dinfo_typenone);
  // The normal starts at 9 on each axis, a value no row expects. Even the rows without a hit want
  // (0, -1, 0), so the test must write the normal each time.
  float ex = 100 + s.end.x, ey = 200 + s.end.y, ez = 300 + s.end.z, nx = 9, ny = 9, nz = 9;
  int result = -1;
  counts c = measure([&] {
    result = cylinder ? vk_eventbox_testcol3dcylinder(b, s.id, 100 + s.start.x, 200 + s.start.y, 300 + s.start.z, s.r,
                                                      &ex, &ey, &ez, &nx, &ny, &nz)
                      : vk_eventbox_testcol3dsphere(b, s.id, 100 + s.start.x, 200 + s.start.y, 300 + s.start.z, s.r,
                                                    &ex, &ey, &ez, &nx, &ny, &nz);
  });
  SCOPED_TRACE(s.what);
  EXPECT_EQ(result, s.result);
  // Floats near 300 lie about 0.00003 apart, so 1e-4 leaves room for a few roundings once the
  // centre is taken off.
  EXPECT_NEAR(ex - 100, s.out.x, 1e-4f);
  EXPECT_NEAR(ey - 200, s.out.y, 1e-4f);
  EXPECT_NEAR(ez - 300, s.out.z, 1e-4f);
  EXPECT_NEAR(nx, s.normal.x, 1e-4f);
  EXPECT_NEAR(ny, s.normal.y, 1e-4f);
  EXPECT_NEAR(nz, s.normal.z, 1e-4f);
  EXPECT_EQ(c.collisions, s.collisions);
  EXPECT_EQ(c.primitives, s.primitives);
  EXPECT_EQ(vk_eng3d_getcol3dtype(), s.record ? vk_eng3dcol3dinfo_typeeventbox : vk_eng3dcol3dinfo_typenone);
  if (s.record) {
    EXPECT_EQ(vk_eng3d_getcol3dsector(), 7);
    float x, y, z;
    vk_eng3d_getcol3dpos(&x, &y, &z);
    EXPECT_NEAR(x - 100, s.contact.x, 1e-4f);
    EXPECT_NEAR(y - 200, s.contact.y, 1e-4f);
    EXPECT_NEAR(z - 300, s.contact.z, 1e-4f);
  }
  vk_eventbox_free(b);
}

TEST_F(EventBoxTest, SphereTest) {
  const int cube0 = vk_eventbox_typecube, sphere = vk_eventbox_typesphere;
  // A hit pushes the centre out until it is r from the surface. For edge 12, the centre (-1.3,
  // 1.4) is (-0.3, 0.4) from the edge at (-1, 1), a length of 0.5; the normal is (-0.6, 0.8) and
  // the end (-1.6, 1.8). In the edge 10 row the centre lies 0.943 from the edge, less than r = 1,
  // so x moves to 0.152 before the face acts; at x = 0.1 the distance is 1.03 and the edge does
  // nothing. Touching at exactly r + R is no hit here, unlike in the trigger test.
  const sweep rows[] = {
      {"disabled: end = start", cube0, 1, 1, 1, false, {1.5f, 0, 0}, {5, 5, 5}, 1, 0, {1.5f, 0, 0}, {0, -1, 0}, 0, 0, false, {}},
      {"ids share no bit", cube0, 1, 4, 1, true, {1.5f, 0, 0}, {}, 1, 0, {1.5f, 0, 0}, {0, -1, 0}, 0, 0, false, {}},
      {"ids 5 and 4 share a bit", cube0, 1, 4, 5, true, {1.5f, 0, 0}, {}, 1, 1, {2, 0, 0}, {1, 0, 0}, 1, 6, true, {1, 0, 0}},
      {"trigger boxes are not solid", cube0, 1, 0, -1, true, {1.5f, 0, 0}, {}, 1, 0, {1.5f, 0, 0}, {0, -1, 0}, 0, 0, false, {}},
      {"sphere at exactly r + R", sphere, 10, 1, 1, true, {0, 12, 0}, {}, 2, 0, {0, 12, 0}, {0, -1, 0}, 1, 0, false, {}},
      {"sphere overlapping", sphere, 10, 1, 1, true, {0, 11, 0}, {}, 2, 1, {0, 12, 0}, {0, 1, 0}, 1, 1, true, {0, 10, 0}},
      {"sphere at the centre", sphere, 10, 1, 1, true, {0, 0, 0}, {}, 2, 1, {12, 0, 0}, {1, 0, 0}, 1, 1, true, {10, 0, 0}},
      {"cube face +x", cube0, 1, 1, 1, true, {1.5f, 0, 0}, {}, 1, 1, {2, 0, 0}, {1, 0, 0}, 1, 6, true, {1, 0, 0}},
      {"cube face -y", cube0, 1, 1, 1, true, {0.1f, -1.5f, 0.1f}, {}, 1, 1, {0.1f, -2, 0.1f}, {0, -1, 0}, 1, 6, true, {0.1f, -1, 0.1f}},
      // Edge 10 moves the centre first, then face 5 pushes it down.
      {"edge 10, then face -y", cube0, 1, 1, 1, true, {0.2f, -1.5f, 0.1f}, {}, 1, 1, {0.15200043f, -2, 0.1f}, {0, -1, 0}, 1, 6, true, {0.15200043f, -1, 0.1f}},
      {"cube edge 12", cube0, 1, 1, 1, true, {-1.3f, 1.4f, 0}, {}, 1, 1, {-1.6f, 1.8f, 0}, {-0.6f, 0.8f, 0}, 1, 6, true, {-1, 1, 0}},
      {"deep inside a large cube", cube0, 100, 1, 1, true, {5, 5, 5}, {}, 1, 0, {5, 5, 5}, {0, -1, 0}, 1, 6, false, {}},
  };
  for (const sweep &s : rows) check(s, false);
}

TEST_F(EventBoxTest, CylinderSweep) {
  const int cube0 = vk_eventbox_typecube, sphere = vk_eventbox_typesphere;
  // For a cube the sweep looks for a crossed face and then runs the sphere test at the end point,
  // which explains the second collision and up to 12 primitives. A path from -3 to 0 stops at -1
  // and is pushed to -1.5. A path ending at -1.2 crosses no face but is pushed to -1.5 too, with
  // result 0, so a 0 doesn't mean that the end stayed put. With a sphere box, the point of the
  // path nearest the centre is pushed out: (0, 5, 0) goes to (0, 12, 0).
  const sweep rows[] = {
      {"disabled", cube0, 1, 1, 1, false, {-3, 0, 0}, {0, 0, 0}, 0.5f, 0, {0, 0, 0}, {0, -1, 0}, 0, 0, false, {}},
      {"ids share no bit", cube0, 1, 4, 1, true, {-3, 0, 0}, {0, 0, 0}, 0.5f, 0, {0, 0, 0}, {0, -1, 0}, 0, 0, false, {}},
      {"bounding rejection", cube0, 1, 1, 1, true, {-3, 5, 0}, {3, 5, 0}, 0.5f, 0, {3, 5, 0}, {0, -1, 0}, 1, 0, false, {}},
      // Face 1 at t = 2/3, then the sphere step pushes the end out by the radius.
      {"face -x then pushed", cube0, 1, 1, 1, true, {-3, 0, 0}, {0, 0, 0}, 0.5f, 1, {-1.5f, 0, 0}, {-1, 0, 0}, 2, 12, true, {-1, 0, 0}},
      {"ends on the face plane", cube0, 1, 1, 1, true, {-3, 0.5f, 0}, {-1, 0.5f, 0}, 0.5f, 0, {-1.5f, 0.5f, 0}, {0, -1, 0}, 2, 12, true, {-1, 0.5f, 0}},
      {"touches a face's border only", cube0, 1, 1, 1, true, {-3, 1, 0}, {3, 1, 0}, 0, 0, {3, 1, 0}, {0, -1, 0}, 2, 6, true, {3, 1, 0}},
      {"no face, ends within r", cube0, 1, 1, 1, true, {-3, 0, 0}, {-1.2f, 0, 0}, 0.5f, 0, {-1.5f, 0, 0}, {0, -1, 0}, 2, 12, true, {-1, 0, 0}},
      {"sphere box beside the path", sphere, 10, 1, 1, true, {-20, 5, 0}, {20, 5, 0}, 2, 1, {0, 12, 0}, {0, 1, 0}, 1, 1, true, {0, 10, 0}},
      {"sphere box through its centre", sphere, 10, 1, 1, true, {-20, 0, 0}, {20, 0, 0}, 2, 1, {12, 0, 0}, {1, 0, 0}, 1, 1, true, {10, 0, 0}},
  };
  for (const sweep &s : rows) check(s, true);
}

// A box turned about all three axes is one rigid box: a sweep stops on its surface, and the
// pushed end of a sphere test lies clear of it by the radius.
TEST_F(EventBoxTest, RotatedBoxesStayRigid) {
  vk_teventbox *b = cube(1);
  vk_eventbox_setsize(b, 30, 10, 20);
  vk_eventbox_setang(b, 700, 1500, -2300);
  vk_eventbox_setpos(b, 0, 0, 0);
  // Turns a world point into box coordinates: each unit axis is rotated by the box's angles, and
  // the dot product with it gives the coordinate along that axis.
  auto intobox = [&](float x, float y, float z, float *q) {
    float a[3][3];
    for (int k = 0; k < 3; k++)
      vk_math_rotatepoint3d(k == 0, k == 1, k == 2, 700, 1500, -2300, &a[k][0], &a[k][1], &a[k][2]);
    for (int k = 0; k < 3; k++) q[k] = a[k][0] * x + a[k][1] * y + a[k][2] * z;
  };
  const v3 starts[] = {{-100, 3, 2}, {5, -90, 1}, {2, 4, 80}, {60, 60, -60}};
  for (const v3 &s : starts) {
    // The end lies past the centre on the far side, a tenth of the start's distance away, so the
    // path runs through the centre and must enter the box whatever its angles.
    float ex = -s.x * 0.1f, ey = -s.y * 0.1f, ez = -s.z * 0.1f, nx, ny, nz;
    // With a radius of 0 the sphere step adds no distance, so the end stays where the sweep met
    // the face.
    ASSERT_EQ(vk_eventbox_testcol3dcylinder(b, 1, s.x, s.y, s.z, 0, &ex, &ey, &ez, &nx, &ny, &nz), 1);
    float q[3];
    intobox(ex, ey, ez, q);
    // The largest share of a half size is 1 on the surface, below 1 inside and above 1 outside.
    float over = std::max({std::fabs(q[0]) / 30, std::fabs(q[1]) / 10, std::fabs(q[2]) / 20});
    EXPECT_NEAR(over, 1.0f, 1e-5f) << "the end lies on the surface";
  }
  vk_eventbox_free(b);
}

// ---------------------------------------------------------------------------------------------
// Scripts.

class EventBoxScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // Registers the event-box operations with the import callback, which lets vk_pim_processimport
    // resolve the script's import.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_eventbox_importcb, 1);
  }
};

TEST_F(EventBoxScriptTest, OperationsAndNullBoxes) {
  // The script fetches results from $a0 for the box, $d0 for integers and $f0 for floats, while x
  // to nz are passed as variables for the call to fill. Starting values such as 9.0 and sector 5
  // differ from the wanted ones, so a result that never arrives is noticed.
  vk_tpim *c = vk_test_pimbuild(R"(
class boxes
import MORVELANVK.VK_EVENTBOX
var b void 0
var n void 0
var x float 9.0
var y float 9.0
var z float 9.0
var nx float 0
var ny float 0
var nz float 0
var hit int 0
var r float 0
var sector int 5
main:
  callcfunction vk_eventbox_new
  mov b, $a0
  callcfunction vk_eventbox_setsize, b, 1.0, 1.0, 1.0
  callcfunction vk_eventbox_setcollisionid, b, 1
  callcfunction vk_eventbox_enable, b
  callcfunction vk_eventbox_testcol3dsphere, b, 1, 1.5, 0.0, 0.0, 1.0, x, y, z, nx, ny, nz
  mov hit, $d0
  callcfunction vk_eventbox_getradius, b
  mov r, $f0
  callcfunction vk_eventbox_getcurrentsector, b
  mov sector, $d0
  callcfunction vk_eventbox_free, b
  end
nullbox:
  callcfunction vk_eventbox_getradius, n
  mov r, $f0
  callcfunction vk_eventbox_getpos, n, x, y, z
  callcfunction vk_eventbox_setfield, n, 0
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  run(c);
  EXPECT_EQ(ivar("hit"), 1);
  EXPECT_EQ(fvar("x"), 2.0f);
  EXPECT_EQ(fvar("nx"), 1.0f);
  EXPECT_FLOAT_EQ(fvar("r"), std::sqrt(3.0f));
  EXPECT_EQ(ivar("sector"), -1);
  std::string printed = vk_test_capture([&] { run(c, "nullbox"); });
  // The main part left sqrt(3) in r, so 0 shows that the call on a null box still delivers a
  // value.
  EXPECT_EQ(fvar("r"), 0.0f);
  size_t errors = 0;
  for (size_t at = printed.find("Pim execution error"); at != std::string::npos; at = printed.find("Pim execution error", at + 1))
    errors++;
  // Each of the three calls on the null box reports one error. Reaching three also shows that the
  // script runs on after the first.
  EXPECT_EQ(errors, 3u) << printed;
  vk_pim_freelink(c);
}

}  // namespace
