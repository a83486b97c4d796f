// 3D objects and shadows from a script: a program builds an object (points, faces, render types,
// colours, coordinates), inserts keys and morph frames, queries normals and an inside test and
// casts the object's shadow; everything it leaves equals the same calls made natively. Then the
// bad input a script can hand in: each gives a clear line, or the operation's own answer.
#include <cstring>
#include <string>

#include "eng3d/test_obj3d.h"
#include "eng3d/vk_shadow3d.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Every test runs with the three import callbacks registered and the recording renderer installed,
// so script calls reach the native operations and their drawing ends up as text that can be
// compared. TearDown undoes the setup in reverse order.
class Obj3dScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // Registration comes before any build(), which processes the program's import line and needs
    // the callbacks in place by then.
    for (vk_tpimfunction cb : {vk_obj3d_importcb, vk_shadow3d_importcb, vk_eng3d_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
  }
  void TearDown() override {
    // The shadow render type belongs to no object: the 2 that the program and native() set would
    // otherwise last into the next test.
    vk_shadow3d_setrender(0);
    vk_shadow3d_setprecision(0);
    vk_test_renderuninstall();
    VkPimTest::TearDown();
  }
  // A failed compile gives null and skips the import step, so callers assert on the result before
  // using any variable.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  // Stores a native pointer in the variable's first cell as a script word. Call it after build(),
  // which brings the variable into being, and before run(), which reads it.
  static void setpointer(const char *name, void *p) { var(name)->value[0] = vk_ptrtoword(p); }
};

// One source serves both tests: main builds and draws, and each later label is an entry point of
// its own that stops at its own end. A result is in $d0 after its call, so the mov follows
// directly. The solid has its base at y 0 and its tip at y -2, so (0.2, -0.5, 59) lies inside and
// (0, 1, 59) on the far side of the base. Table short holds one cell where a key takes seven
// floats.
const char *const program = R"(
class objects
import MORVELANVK.VK_OBJ3D MORVELANVK.VK_SHADOW3D MORVELANVK.VK_ENG3D
var obj void 0
var other void 0
var scene void 0
var nx float 0
var ny float 0
var nz float 0
var inside int 0
var outside int 0
var triangles int 0
var result int 0
var count int 0
var key void 0
table quatern
data float 1.0 2.0 3.0 0.0 0.0 0.0 1.0
table negated
data float 4.0 5.0 6.0 0.0 0.0 0.0 -1.0
table short
data int 0
main:
  mov key, quatern
  callcfunction vk_obj3d_insertpoint, obj, -1.0, 0.0, 58.0
  callcfunction vk_obj3d_insertpoint, obj, 1.0, 0.0, 58.0
  callcfunction vk_obj3d_insertpoint, obj, 1.0, 0.0, 60.0
  callcfunction vk_obj3d_insertpoint, obj, 0.0, -2.0, 59.0
  callcfunction vk_obj3d_insertface, obj, 0, 2, 1
  callcfunction vk_obj3d_insertface, obj, 0, 1, 3
  callcfunction vk_obj3d_insertface, obj, 1, 2, 3
  callcfunction vk_obj3d_insertface, obj, 2, 0, 3
  callcfunction vk_obj3d_setfacerender, obj, 1, 0, 19
  callcfunction vk_obj3d_setfacenbchannel, obj, 1, 2
  callcfunction vk_obj3d_setfacecolor, obj, 1, 1, 10, 20, 30, 40
  callcfunction vk_obj3d_setpointfacecoordmap, obj, 1, 2, 1, 64.0, 128.0
  callcfunction vk_obj3d_setpointfacecolor, obj, 2, 0, 1, 2, 3, 4
  callcfunction vk_obj3d_insertquaternanim, obj, 0, quatern
  callcfunction vk_obj3d_insertquaternanim, obj, 1, negated
  callcfunction vk_obj3d_insertmorphanim, obj, 0
  callcfunction vk_obj3d_insertmorphanimobj3d, obj, 1, obj
  callcfunction vk_obj3d_setindexedmorphanim, obj, 0, 3, 0.0, -4.0, 59.0
  callcfunction vk_obj3d_getnormalface, obj, 0, nx, ny, nz
  callcfunction vk_obj3d_testcol3dinsidesrc, obj, 0.2, -0.5, 59.0
  mov inside, $d0
  callcfunction vk_obj3d_testcol3dinsidesrc, obj, 0.0, 1.0, 59.0
  mov outside, $d0
  callcfunction vk_obj3d_getnbtriangle, obj
  mov triangles, $d0
  callcfunction vk_obj3d_setenvmap, obj
  callcfunction vk_obj3d_setname, obj, "tetra"
  callcfunction vk_shadow3d_setrender, 2
  callcfunction vk_shadow3d_setcolor, 255, 1, 2, 3
  callcfunction vk_eng3d_begin3d
  callcfunction vk_shadow3d_projectsrc, 0.0, 0.0, 0.0, 0, 0, scene, 0.0, 10.0, 0.0, 0.0, -1.0, 0.0, 0.0, -40.0, 60.0, 1000.0
  callcfunction vk_eng3d_end3d
  end
nullobject:
  callcfunction vk_obj3d_getnbface, 0
  end
nullscene:
  callcfunction vk_shadow3d_projectdst, 0.0, 0.0, 0.0, 0, 0, 0.0, 10.0, 0.0, 0.0, -1.0, 0.0, 0.0, -40.0, 60.0, 1000.0
  end
shortkey:
  callcfunction vk_obj3d_insertquaternanim, obj, 0, short
  end
nullkey:
  callcfunction vk_obj3d_insertquaternanim, obj, 0, 0
  callcfunction vk_obj3d_getindexedquaternanim, obj, 0, 0
  callcfunction vk_obj3d_getnbquaternanim, obj
  mov count, $d0
  end
nullsecond:
  callcfunction vk_obj3d_insertmorphanimobj3d, obj, 0, 0
  mov result, $d0
  callcfunction vk_obj3d_centerpivot, 0
  callcfunction vk_obj3d_insertanim, obj, 0, 0
  end
badindices:
  callcfunction vk_obj3d_setfacerender, obj, -1, 0, 3
  callcfunction vk_obj3d_setfacerender, obj, 0, 0, 26
  callcfunction vk_obj3d_setfacenbchannel, obj, 0, 5
  callcfunction vk_obj3d_deletepoint, obj, 8
  callcfunction vk_obj3d_getfacecolor, obj, 0, 4, count, count, count, count
  callcfunction vk_shadow3d_projectsrc, 0.0, 0.0, 0.0, 0, 9, scene, 0.0, 10.0, 0.0, 0.0, -1.0, 0.0, 0.0, -40.0, 60.0, 1000.0
  end
)";

// The same calls made natively.
void native(vk_testobj3d &t, float *n, int *inside, int *outside, int *triangles) {
  // Keep these calls in step with main, in the same order and with the same values: object records
  // and recorded drawing are both compared, so a change on one side alone fails the test.
  vk_tobj3d *o = t.obj;
  vk_obj3d_insertpoint(o, -1, 0, 58);
  vk_obj3d_insertpoint(o, 1, 0, 58);
  vk_obj3d_insertpoint(o, 1, 0, 60);
  vk_obj3d_insertpoint(o, 0, -2, 59);
  vk_obj3d_insertface(o, 0, 2, 1);
  vk_obj3d_insertface(o, 0, 1, 3);
  vk_obj3d_insertface(o, 1, 2, 3);
  vk_obj3d_insertface(o, 2, 0, 3);
  vk_obj3d_setfacerender(o, 1, 0, 19);
  vk_obj3d_setfacenbchannel(o, 1, 2);
  vk_obj3d_setfacecolor(o, 1, 1, 10, 20, 30, 40);
  vk_obj3d_setpointfacecoordmap(o, 1, 2, 1, 64, 128);
  vk_obj3d_setpointfacecolor(o, 2, 0, 1, 2, 3, 4);
  // Position first, then x, y, z, w, as in the tables quatern and negated. A w of -1 is the same
  // rotation as w 1 with its sign turned, which makes the second insert show the sign correction.
  vk_tquatern q = {1, 2, 3, 0, 0, 0, 1}, r = {4, 5, 6, 0, 0, 0, -1};
  vk_obj3d_insertquaternanim(o, 0, &q);
  vk_obj3d_insertquaternanim(o, 1, &r);
  vk_obj3d_insertmorphanim(o, 0);
  // The object is its own source here, so frame 1 copies its current points. The next call moves
  // point 3 of frame 0 only, from y -2 to -4, and leaves the frames different.
  vk_obj3d_insertmorphanimobj3d(o, 1, o);
  vk_obj3d_setindexedmorphanim(o, 0, 3, 0, -4, 59);
  vk_obj3d_getnormalface(o, 0, &n[0], &n[1], &n[2]);
  *inside = vk_obj3d_testcol3dinsidesrc(o, 0.2f, -0.5f, 59);
  *outside = vk_obj3d_testcol3dinsidesrc(o, 0, 1, 59);
  *triangles = vk_obj3d_getnbtriangle(o);
  vk_obj3d_setenvmap(o);
  vk_obj3d_setname(o, "tetra");
  vk_shadow3d_setrender(2);
  vk_shadow3d_setcolor(255, 1, 2, 3);
  vk_eng3d_begin3d();
  // Render type and colour have to be set before the projection that uses them, and the projection
  // stands between begin3d and end3d.
  vk_shadow3d_projectsrc(0, 0, 0, nullptr, 0, t.scene, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  vk_eng3d_end3d();
}

// Two null arrays count as equal and a single null as a difference, so memcmp never receives a
// null pointer. The size n is in bytes.
bool same(const void *a, const void *b, size_t n) { return (a == nullptr && b == nullptr) || (a && b && memcmp(a, b, n) == 0); }

// The native calls run first and their recording is saved; the script then does the same work on a
// second object, and both the recordings and the records must match.
TEST_F(Obj3dScriptTest, ProgramEqualsTheNativeCalls) {
  vk_testobj3d expect;
  float n[3];
  int inside, outside, triangles;
  native(expect, n, &inside, &outside, &triangles);
  const std::string expectedlog = vk_renderrecorder::text();
  // Without a recorded pass the text comparison below could succeed on two empty logs.
  ASSERT_FALSE(vk_renderrecorder::passes().empty());
  // Reinstalling the recorder starts a new log; otherwise the script's text would follow the
  // native text and never equal it.
  vk_test_renderuninstall();
  vk_test_renderinstall();
  vk_testobj3d t;
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  setpointer("obj", t.obj);
  setpointer("scene", t.scene);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_renderrecorder::text(), expectedlog);
  const vk_tobj3d *a = t.obj, *b = expect.obj;
  EXPECT_STREQ(a->name, "tetra");
  EXPECT_EQ(a->flag, b->flag);
  // The counts are asserted because they size the memory comparisons below; unequal counts would
  // read past the shorter array.
  ASSERT_EQ(a->nbpoint, b->nbpoint);
  ASSERT_EQ(a->nbface, b->nbface);
  ASSERT_EQ(a->nbpointface, b->nbpointface);
  ASSERT_EQ(a->nbquaternanim, 2);
  ASSERT_EQ(a->nbmorphpoint, b->nbmorphpoint);
  EXPECT_EQ(a->nbmorphanim, 2);
  EXPECT_TRUE(same(a->pointsrc3d, b->pointsrc3d, a->nbpoint * sizeof(vk_tvector3)));
  EXPECT_TRUE(same(a->face, b->face, a->nbface * sizeof(vk_tobj3dface)));
  EXPECT_TRUE(same(a->pointface, b->pointface, a->nbpointface * sizeof(vk_tobj3dpointface)));
  EXPECT_TRUE(same(a->quaternanim, b->quaternanim, 2 * sizeof(vk_tquatern)));
  EXPECT_TRUE(same(a->morphpoint, b->morphpoint, a->nbmorphpoint * sizeof(vk_tvector3)));
  EXPECT_EQ(a->quaternanim[1].w, 1.0f);  // the second key turned to the first's side
  EXPECT_EQ(a->sphere, b->sphere);
  EXPECT_EQ(fvar("nx"), n[0]);
  EXPECT_EQ(fvar("ny"), n[1]);
  EXPECT_EQ(fvar("nz"), n[2]);
  EXPECT_EQ(ivar("inside"), inside);
  // Literal answers pin the native side too: a mistake shared by both ways of calling would pass a
  // plain comparison.
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(ivar("outside"), 0);
  EXPECT_EQ(ivar("triangles"), 4);
}

// The labels run one after another on the same cube, so the checks at the end cover the sum of all
// bad calls. An execution error is printed, while run() still answers 0.
TEST_F(Obj3dScriptTest, BadInputGivesAClearLineOrTheOperationsAnswer) {
  vk_testobj3d t;
  t.cube();
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  setpointer("obj", t.obj);
  setpointer("scene", t.scene);
  const struct {
    const char *label;
    const char *line;  // empty: no error expected
  } cases[] = {
      {"nullobject", "Pim execution error detected:"},
      {"nullscene", "Pim execution error detected:"},
      {"shortkey", "Pim execution error detected:"},
      {"nullkey", ""},
      {"nullsecond", ""},
      {"badindices", ""},
  };
  // A byte copy of the faces taken before the bad calls, to show that refused indices and render
  // type 26 wrote nothing.
  std::vector<unsigned char> faces(reinterpret_cast<unsigned char *>(t.obj->face.get()),
                                   reinterpret_cast<unsigned char *>(t.obj->face.get() + t.obj->nbface));
  for (const auto &k : cases) {
    std::string printed = vk_test_capture([&] {
      // Two of the labels project a shadow, so every label runs between begin3d and end3d.
      vk_eng3d_begin3d();
      EXPECT_EQ(run(c, k.label), 0) << k.label;
      vk_eng3d_end3d();
    });
    if (*k.line)
      EXPECT_NE(printed.find(k.line), std::string::npos) << k.label << ": " << printed;
    else
      EXPECT_EQ(printed.find("error"), std::string::npos) << k.label << ": " << printed;
  }
  // The label nullkey stores the key count here, and badindices later passes the same variable as
  // all four outputs for channel 4; 0 therefore also shows that the refused read wrote nothing.
  EXPECT_EQ(ivar("count"), 0);
  // The variable starts at 0, so -1 can only be the answer to the null second object.
  EXPECT_EQ(ivar("result"), -1);
  EXPECT_EQ(t.obj->nbquaternanim, 0);
  // A cube has points 0 to 7, so deleting point 8 is one past the end and must remove nothing.
  EXPECT_EQ(t.obj->nbpoint, 8);
  EXPECT_EQ(memcmp(faces.data(), t.obj->face.get(), faces.size()), 0);
}

}  // namespace
