// Scene clips, camera keys, bounds, install, copies, merges and object insertion: the edge cases
// as tables (texture-animation chains, a second install, mismatched camera keys, a camera set at
// 8292, the merged point at 11, 0, 0, custom type 96, welding) and the bad arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dtest.h"
#include "render/vk_renderrecorder.h"

namespace {

// These tests build small scenes in memory, write them to a scene file and load them back, so each
// case starts from what the real loader gives. A test then edits the loaded records directly,
// calls one group of scene functions, and checks the counts, flags and pointers left behind. The
// bad arguments run on the same live scene as the good ones, so a call that should do nothing is
// proved by unchanged counts. The stream layer goes in after the base fixture and comes out before
// it, and the scenes a test loads are freed inside its body.
class Scn3dClipTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }
  // Writes the described scene to clip.scn, loads it under output capture and returns the loader's
  // result, which the caller must free. What the loader prints goes to printed when that is given
  // and is otherwise dropped.
  static vk_tscn3d *load(const chunk3dtool::scene &d, std::string *printed = nullptr) {
    std::string path = VkScn3dTest::write(chunk3dtool::scen(d), "clip.scn");
    vk_tscn3d *s = nullptr;
    std::string out = vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    if (printed) *printed = out;
    return s;
  }
};

// Gives n root objects named q0, q1 and so on, placed 10 apart along x, so object 1 sits at x =
// 10. With quad left false each has two triangles on four points, which the face and point counts
// in the merge test rely on.
chunk3dtool::scene squares(int n, bool quad = false) {
  chunk3dtool::scene d;
  for (int i = 0; i < n; i++) {
    d.objects.push_back(chunk3dtool::quadobject("q" + std::to_string(i), static_cast<float>(i) * 10.0f, 0, 0, 1.0f, quad));
    d.roots.push_back(i);
  }
  return d;
}

// Materials made in memory: a bitmap per name, the animation type given.
void setmaterials(vk_tscn3d *s, const std::vector<std::pair<const char *, int>> &list) {
  // The array comes zeroed, so each field not set here, such as the upload handle, starts at null
  // or zero. The scene takes over the array and its bitmaps.
  int n = static_cast<int>(list.size());
  s->nbmaterial3d = n;
  s->material3d = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tmaterial3d)), VK_HERE));
  for (int i = 0; i < n; i++) {
    s->material3d[i].bitmap = vk_bitmap_create(list[i].first, 16, 16, 16);
    s->material3d[i].animationtype = list[i].second;
  }
}

TEST_F(Scn3dClipTest, InstallChainsMarksAndReinstalls) {
  vk_tscn3d *s = load(squares(3));
  ASSERT_NE(s, nullptr);
  setmaterials(s, {{"L", 4}, {"l0", 0}, {"L1", 0}, {"W", 4}, {"plain", 0}});
  // Object 0: its first face plain, its second the animated L (found past the first face);
  // object 1 only W, which has no frames; object 2 plain.
  s->obj3d[0].face[0].material[0] = 4;
  // The animated material sits on the second channel of the second face. Install must therefore
  // look through all faces and channels to mark the object, as its first face alone looks plain.
  s->obj3d[0].face[1].nbchannel = 2;
  s->obj3d[0].face[1].material[1] = 0;
  s->obj3d[1].face[0].material[0] = 3;
  s->obj3d[2].face[0].material[0] = 4;
  // These flags are set beforehand so that the checks below show install clearing them.
  for (int i = 0; i < 3; i++) s->obj3d[i].flag |= vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom;
  // Makes the destination colour differ from the source, so the comparison below passes only if
  // install copies the source over it.
  s->obj3d[1].pointface[0].colordst[1] = 3;
  vk_scn3d_install(s);
  // Expected next index for each material: L (0) leads to l0 (1), then L1 (2), then back to 0,
  // with frame names matched ignoring case. W has the animated type but no W0 to go to, so it gets
  // -1, as plain does.
  const int chain[] = {1, 2, 0, -1, -1};
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(s->material3d[i].animationnext, chain[i]) << i;
      EXPECT_EQ(s->material3d[i].handle3dindex, i);
    }
    EXPECT_EQ(s->staticgeomhandle.get(), nullptr);
    EXPECT_EQ(s->dynamicgeomhandle.get(), nullptr);
    for (int i = 0; i < 3; i++) {
      EXPECT_FALSE(s->obj3d[i].flag & (vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom));
      EXPECT_TRUE(s->obj3d[i].flag & vk_obj3d_flagresetdynamiclightset);
      EXPECT_EQ(s->obj3d[i].scn3d.get(), s);
    }
    EXPECT_EQ(memcmp(s->obj3d[1].pointface[0].colordst, s->obj3d[1].pointface[0].colorsrc, 4), 0);
    EXPECT_EQ(s->envlightcolor.x, 255.0f);
    EXPECT_TRUE(s->obj3d[0].flag & vk_obj3d_flaganimatedmaterial);
    EXPECT_FALSE(s->obj3d[2].flag & vk_obj3d_flaganimatedmaterial);
    // A second install releases what the first uploaded (the sanitizer sees no leak).
    vk_scn3d_install(s);
  }
  // Looked at after the last install only, outside the loop, unlike the flags of objects 0 and 2.
  EXPECT_FALSE(s->obj3d[1].flag & vk_obj3d_flaganimatedmaterial) << "W has no frames once chained";
  vk_scn3d_uninstall(s);
  vk_scn3d_free(s);
  vk_scn3d_install(nullptr);
}

TEST_F(Scn3dClipTest, CameraKeysAndTheCamera) {
  vk_tscn3d *s = load(squares(1));
  ASSERT_NE(s, nullptr);
  vk_scn3d_insertcameraanimangle(s, 0, 1.5f, 2.5f, 3.5f, 8200, 100, -5);
  // An index equal to the key count appends; 5 and -1 below fall outside the two keys and add
  // nothing.
  vk_scn3d_insertcameraanimangle(s, 1, 4, 5, 6, 1, 2, 3);
  vk_scn3d_insertcameraanimangle(s, 5, 4, 5, 6, 1, 2, 3);  // past the end: nothing
  vk_scn3d_insertcameraanimangle(s, -1, 4, 5, 6, 1, 2, 3);
  ASSERT_EQ(s->nbcameraanim, 2);
  EXPECT_EQ(s->nbmaxanim, 0) << "the angle form leaves the length alone";
  const vk_tquatern &k = s->cameraanim[0];
  EXPECT_EQ(k.posx, 1.5f);
  // Angles are kept as given in x, y and z: 8200 is not wrapped at the 8192 turn, and -5 keeps its
  // sign.
  EXPECT_EQ(k.x, 8200.0f);
  EXPECT_EQ(k.z, -5.0f);
  EXPECT_EQ(k.w, 0.0f);
  float x, y, z;
  int a, b, c;
  vk_scn3d_getcameraanimangle(s, 0, &x, &y, &z, &a, &b, &c);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(z, 3.5f);
  EXPECT_EQ(a, 8200);
  EXPECT_EQ(c, -5);
  // An index outside the keys writes zero to all six outputs; 2 is the first one past the end.
  for (int bad : {-1, 2, 1 << 30}) {
    vk_scn3d_getcameraanimangle(s, bad, &x, &y, &z, &a, &b, &c);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_EQ(a | b | c, 0);
  }
  vk_scn3d_updatenbmaxanim(s);
  EXPECT_EQ(s->nbmaxanim, 2);
  vk_scn3d_deletecameraanim(s, 0, 1);  // the first key stays
  vk_scn3d_deletecameraanim(s, 1, 5);  // beyond the keys
  vk_scn3d_deletecameraanim(s, 1, -1);
  EXPECT_EQ(s->nbcameraanim, 2);
  vk_scn3d_deletecameraanim(s, 1, 1);
  EXPECT_EQ(s->nbcameraanim, 1);
  EXPECT_EQ(s->nbmaxanim, 1);
  // A null array, a zero count and a null source scene each leave the single key alone.
  vk_scn3d_insertcameraanimarray(s, 0, 3, nullptr);
  vk_scn3d_insertcameraanimarray(s, 0, 0, s->cameraanim.get());
  vk_scn3d_insertcameraanim(s, 0, nullptr);
  // Inserting the scene into itself at 0 takes the count from 1 to 2 and pushes the old key to
  // index 1.
  vk_scn3d_insertcameraanim(s, 0, s);  // its own keys, copied before the array grows
  EXPECT_EQ(s->nbcameraanim, 2);
  EXPECT_EQ(s->cameraanim[1].x, 8200.0f);
  vk_scn3d_freecameraanim(s);
  EXPECT_EQ(s->nbcameraanim, 0);
  EXPECT_EQ(s->nbmaxanim, 2) << "freeing the camera keys leaves the length";

  vk_profile_install();
  vk_profile_enable();
  // A turn is 8192 units, so 8292 acts as 100 and 9000 as 808. The second scene gets the reduced
  // angles, and both matrices must match byte for byte.
  vk_scn3d_setcamera(s, 7.9f, -3.2f, 0, 8192 + 100, 5, 9000);
  vk_tscn3d *t = load(squares(1));
  vk_scn3d_setcamera(t, 7.9f, -3.2f, 0, 100, 5, 808);
  EXPECT_EQ(memcmp(&s->matrix1, &t->matrix1, sizeof s->matrix1), 0);
  EXPECT_EQ(s->camerapos.x, 7.9f);
  vk_sys_forcetimer(256);  // a frame long enough to latch
  vk_profile_clear();
  vk_sys_forcetimer(0);
  char text[512];
  vk_profile_generatedisplaystring(22, text);
  // The display cuts positions toward zero (7.9 gives 7, -3.2 gives -3) and shows the angles
  // already wrapped.
  EXPECT_NE(strstr(text, "px=7 py=-3 pz=0 ax=100 ay=5 az=808"), nullptr) << text;
  vk_profile_disable();
  vk_profile_uninstall();
  vk_scn3d_free(t);
  vk_scn3d_free(s);
}

TEST_F(Scn3dClipTest, ClipInsertionChecksAndWarns) {
  chunk3dtool::scene base = squares(2), clip = squares(2);
  clip.objects[0].name = "Q0";  // names match ignoring case
  clip.objects[1].name = "other";
  chunk3dtool::scenkey a, b;
  b.w[0] = 5;
  clip.objects[0].keys = {a, b};
  // Three camera keys against a length of 2 make the whole clip refused, object keys included.
  // Deleting the third key below lets the same clip in.
  clip.camera = {a, b, a};
  clip.nbmaxanim = 2;
  vk_tscn3d *s = load(base), *c = load(clip);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { vk_scn3d_insertanim(s, 0, c); });
  EXPECT_NE(out.find("vk_scn3d_insertanim() error, camera animation differ nbmaxanim!"), std::string::npos) << out;
  EXPECT_EQ(s->obj3d[0].nbquaternanim, 0);
  EXPECT_EQ(s->nbcameraanim, 0);
  vk_scn3d_deletecameraanim(c, 2, 1);
  out = vk_test_capture([&] { vk_scn3d_insertanim(s, 0, c); });
  EXPECT_NE(out.find("vk_scn3d_insertanim() warning, animation object not found:\nq1"), std::string::npos) << out;
  EXPECT_NE(out.find("vk_scn3d_insertanim() warning, object animation missing."), std::string::npos);
  // The warnings do not stop the insertion: q0 still takes the two keys of Q0.
  EXPECT_EQ(s->obj3d[0].nbquaternanim, 2);
  EXPECT_EQ(s->nbcameraanim, 2);
  EXPECT_EQ(s->nbmaxanim, 2);
  vk_scn3d_freeanim(c);
  out = vk_test_capture([&] { vk_scn3d_insertanim(s, 0, c); });
  EXPECT_NE(out.find("vk_scn3d_insertanim() error, no animation found!"), std::string::npos) << out;
  vk_scn3d_insertanim(s, 0, nullptr);
  // Here the key at index 0 can go while another remains, whereas deleting camera keys from index
  // 0 was refused.
  vk_scn3d_deleteanim(s, 0, 1);
  EXPECT_EQ(s->obj3d[0].nbquaternanim, 1);
  EXPECT_EQ(s->nbmaxanim, 1);
  vk_scn3d_deleteanim(s, -1, 1);
  vk_scn3d_deleteanim(s, 0, 0);
  EXPECT_EQ(s->nbmaxanim, 1);
  vk_scn3d_freeanim(s);
  EXPECT_EQ(s->nbmaxanim, 0);
  vk_scn3d_free(c);
  vk_scn3d_free(s);
}

TEST_F(Scn3dClipTest, BoxAndSphere) {
  chunk3dtool::scene d;
  chunk3dtool::scenobject o = chunk3dtool::quadobject("far", 15, 0, 0, 5);
  chunk3dtool::scenobject hidden = chunk3dtool::quadobject("hidden", -100, 0, 0, 5);
  // Counted in, this object would pull the low x to about -105; the expected 0 shows that hidden
  // objects are skipped.
  hidden.flag = vk_obj3d_flaghidden;
  d.objects = {o, hidden};
  d.roots = {0, 1};
  vk_tscn3d *s = load(d);
  float x0, x1, y0, y1, z0, z1;
  vk_scn3d_calculatebox(s, &x0, &x1, &y0, &y1, &z0, &z1);
  EXPECT_EQ(x0, 0.0f) << "the box always holds the origin";
  EXPECT_EQ(x1, 20.0f);
  EXPECT_EQ(y0, -5.0f);
  EXPECT_EQ(y1, 5.0f);
  float cx, cy, cz, r;
  vk_scn3d_calculatesphere(s, &cx, &cy, &cz, &r);
  EXPECT_EQ(cx, 10.0f);
  // The sphere is centred on the box, with half its diagonal as radius: 20 by 10 by 0 gives half
  // the root of 500, about 11.18.
  EXPECT_NEAR(r, 0.5f * std::sqrt(500.0f), 1e-4);
  vk_scn3d_calculatesphere(nullptr, &cx, &cy, &cz, &r);
  EXPECT_EQ(cx + cy + cz + r, 0.0f);
  vk_scn3d_free(s);
}

TEST_F(Scn3dClipTest, CopyOwnsItsArraysAndStartsUninstalled) {
  vk_tscn3d *s = load(squares(2));
  setmaterials(s, {{"brick", 0}, {"stone", 0}});
  vk_scn3d_install(s);
  // Any non-null pointer serves, since only the copy's null handle is checked. It is cleared right
  // after the copy, before uninstall and free run on the scene.
  s->staticgeomhandle = s;  // what an upload would leave (never drawn here)
  vk_tscn3d *c = vk_scn3d_copy(s);
  s->staticgeomhandle = nullptr;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->staticgeomhandle.get(), nullptr);
  EXPECT_EQ(c->geom.get(), nullptr);
  EXPECT_EQ(c->ref, 0);
  EXPECT_NE(c->material3d.get(), s->material3d.get());
  EXPECT_NE(c->material3d[0].bitmap.get(), s->material3d[0].bitmap.get());
  EXPECT_EQ(c->material3d[0].handle3d.get(), nullptr);
  EXPECT_NE(c->obj3d[1].face.get(), s->obj3d[1].face.get());
  EXPECT_EQ(c->obj3d[1].nbpointface, s->obj3d[1].nbpointface);
  EXPECT_EQ(c->obj3d[1].scn3d.get(), c);
  EXPECT_NE(c->parentobj3d.get(), s->parentobj3d.get());
  EXPECT_EQ(vk_scn3d_getnamedmaterial3d(c, "STONE"), c->material3d.get() + 1);
  EXPECT_EQ(vk_scn3d_getnamedmaterial3d(c, "wood"), nullptr);
  // The copy is freed first, so reading the source's bitmap name afterwards shows that the two
  // shared no bitmap.
  vk_scn3d_free(c);
  EXPECT_STREQ(vk_bitmap_getname(s->material3d[1].bitmap.get()), "stone");
  vk_scn3d_uninstall(s);
  vk_scn3d_free(s);
  EXPECT_EQ(vk_scn3d_copy(nullptr), nullptr);
}

TEST_F(Scn3dClipTest, MergeInsertCustomTypeAndWelding) {
  chunk3dtool::scene d = squares(3);
  // Object 1 stands at x = 10, so its local point at 1 must land at 11 in object 0, which stands
  // at the origin.
  d.objects[1].points[0] = {1, 0, 0};
  d.objects[1].normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  d.objects[0].normals = d.objects[1].normals;
  d.objects[1].children = {2};
  d.objects[2].parent = 1;
  d.roots = {0, 1};
  vk_tscn3d *s = load(d);
  ASSERT_NE(s, nullptr);
  struct nochange {
    int target, source;
  } refused[] = {{0, 0}, {-1, 1}, {0, -1}, {0, 3}, {3, 0}};
  // An object merged into itself, a negative index and an index equal to the object count are
  // refused.
  for (const nochange &n : refused) {
    vk_scn3d_mergeobj3d(s, n.target, n.source);
    EXPECT_EQ(s->obj3d[0].nbpoint, 4);
  }
  vk_scn3d_mergeobj3d(s, 0, 1);
  const vk_tobj3d &t = s->obj3d[0];
  ASSERT_EQ(t.nbpoint, 8);
  EXPECT_EQ(t.pointsrc3d[4].x, 11.0f);
  EXPECT_EQ(t.nbnormal, 8) << "a normal per point";
  EXPECT_EQ(t.nbface, 4);
  // Indices shift by what the target already held: its two triangles used 6 face points, so the
  // third face starts at 6, and the source's point 0 becomes point 4.
  EXPECT_EQ(t.face[2].firstpointface, 6);
  EXPECT_EQ(t.pointface[6].pointindex, 4);
  EXPECT_GE(t.spherepos.x + t.sphere, 11.0f);
  EXPECT_EQ(t.nbchild, 0) << "the children stay with the source";
  EXPECT_EQ(s->obj3d[1].nbpoint, 4);
  EXPECT_EQ(s->obj3d[1].nbchild, 1);
  // Without normals on the source the target drops its own.
  vk_scn3d_mergeobj3d(s, 0, 2);
  EXPECT_EQ(s->obj3d[0].nbnormal, 0);
  EXPECT_EQ(s->obj3d[0].nbpoint, 12);

  int roots = s->nbparentobj3d;
  vk_scn3d_insertobj3d(s, std::string(80, 'n').c_str(), 1, 2, 3);
  ASSERT_EQ(s->nbobj3d, 4);
  // The name is cut to 63 characters plus the terminator.
  EXPECT_EQ(strlen(s->obj3d[3].name), 63u);
  EXPECT_EQ(s->obj3d[3].parent, -1);
  EXPECT_EQ(s->obj3d[3].pos.z, 3.0f);
  EXPECT_EQ(s->nbparentobj3d, roots + 1);
  // Adding an object must leave the older objects still pointing back to their scene.
  EXPECT_EQ(s->obj3d[1].scn3d.get(), s);

  struct typecase {
    int type;
    uint32_t bits;
  } types[] = {{32, 0x20}, {64, 0x40}, {96, 0}, {0, 0}, {-1, 0}};
  // Only 32 and 64 set a bit. 96 would be both bits at once and clears them instead; coming after
  // 64, it also shows that the old bit is removed.
  for (const typecase &c : types) {
    vk_scn3d_setcustommatrixtype(s, c.type);
    EXPECT_EQ(s->flag & 0x60u, c.bits) << c.type;
  }
  EXPECT_EQ(vk_scn3d_iswelded(s), 1) << "two triangles on four points";
  vk_scn3d_free(s);
  vk_tscn3d *quads = load(squares(2, true));
  EXPECT_EQ(vk_scn3d_iswelded(quads), 0);
  vk_scn3d_free(quads);
  EXPECT_EQ(vk_scn3d_iswelded(nullptr), 0);
}

}  // namespace
