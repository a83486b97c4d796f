// Scenes: the record and its life cycle, the accessors and clocks, lookups and the hierarchy with
// its refusals, the geometry marks, and the SCEN reader: one scene written at every version loads
// into the records its conversions give, the edge cases of the format, and damaged files refused
// with a line and no leak.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

using chunk3dtool::scenface;
using chunk3dtool::scenkey;
using chunk3dtool::scenobject;
using chunk3dtool::scenpoint;
using chunk3dtool::scenpointface;

class Scn3dTest : public VkScn3dTest {};

// ---------------------------------------------------------------------------------------------
// Record, life cycle, accessors

int g_released = 0;
// Release callback that only counts; the tests set the counter to 0 first. It shows that a scene
// was destroyed without reading the freed record.
void countrelease(void *) { g_released++; }

// The count holds the owners beyond the first: a new scene has 0, and free destroys at 0 but only
// lowers anything above. After one addref it therefore takes two calls to release the scene.
TEST_F(Scn3dTest, NewSceneIsZeroAndFreeFollowsTheReferenceCount) {
  vk_tscn3d *s = vk_scn3d_new();
  // Comparing raw bytes instead of named fields also covers any field added to the record later.
  const auto *bytes = reinterpret_cast<const uint8_t *>(s);
  for (size_t i = 0; i < sizeof(vk_tscn3d); i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  g_released = 0;
  // The scene serves as its own parent class only to have a pointer that can be recognised when
  // read back.
  vk_scn3d_setparentclass(s, s, countrelease);
  vk_scn3d_addref(s);
  EXPECT_EQ(vk_scn3d_getref(s), 1);
  vk_scn3d_free(s);
  EXPECT_EQ(vk_scn3d_getref(s), 0) << "a scene of ref 1 is only lowered to 0";
  EXPECT_EQ(g_released, 0);
  // Reading the scene is still valid here because the first free only lowered the count. After the
  // next one s must not be touched.
  EXPECT_EQ(vk_scn3d_getparentclass(s), s);
  vk_scn3d_free(s);
  EXPECT_EQ(g_released, 1);
  vk_scn3d_free(nullptr);
}

// All three clocks are views of the scene's single count, each scaled by its own 16.16 speed.
// Setting a clock divides by the speed, and reading it multiplies.
TEST_F(Scn3dTest, FlagBitZeroStaysAndClocksFollowTheirSpeeds) {
  vk_tscn3d *s = vk_scn3d_new();
  // Bit 0 is written into the record directly because setflag keeps whatever value that bit
  // already has.
  s->flag = 1;
  vk_scn3d_setflag(s, 0);
  EXPECT_EQ(vk_scn3d_getflag(s), 1) << "bit 0 stays set";
  vk_scn3d_setflag(s, 0x43);
  EXPECT_EQ(vk_scn3d_getflag(s), 0x43);
  s->flag = 0;
  // Bits 0 to 2 are asked for on a clear flag: bits 1 and 2 are taken and bit 0 keeps its old 0,
  // which gives 6.
  vk_scn3d_setflag(s, 0x7);
  EXPECT_EQ(vk_scn3d_getflag(s), 0x6) << "bit 0 stays clear";
  EXPECT_EQ(vk_scn3d_isanimhierarchised(s), 0);

  struct {
    void (*setspeed)(vk_tscn3d *, int);
    void (*setcount)(vk_tscn3d *, int);
    int (*getcount)(vk_tscn3d *);
  } clocks[] = {{vk_scn3d_setcameraspeed, vk_scn3d_setcameracount, vk_scn3d_getcameracount},
                {vk_scn3d_setquaternspeed, vk_scn3d_setquaterncount, vk_scn3d_getquaterncount},
                {vk_scn3d_setmorphspeed, vk_scn3d_setmorphcount, vk_scn3d_getmorphcount}};
  for (auto &c : clocks) {
    // 0x8000 is one half in 16.16, so clock 3 is stored as count 3 / 0.5 = 6 and read back as 6 *
    // 0.5 = 3.
    c.setspeed(s, 0x8000);
    c.setcount(s, 3);
    EXPECT_EQ(vk_scn3d_getcount(s), 6);
    EXPECT_EQ(c.getcount(s), 3);
    // Speed 0 has no inverse to divide by, so the count must become 0 rather than fail in a
    // division.
    c.setspeed(s, 0);
    c.setcount(s, 3);
    EXPECT_EQ(vk_scn3d_getcount(s), 0) << "speed 0 sets the clock to 0";
    c.setspeed(s, 0x30000);
    vk_scn3d_setcount(s, 0x60000000);
    // The multiplication is 32-bit unsigned: 0x30000 * 0x60000000 has no bits below 2^32, so the
    // wrapped product and the clock are both 0. A 64-bit product would give another answer.
    EXPECT_EQ(c.getcount(s), static_cast<int>((0x30000u * 0x60000000u) >> 16)) << "the product wraps";
  }
  // The count is still the 0x60000000 from the last turn of the loop, and addcount adds to it
  // without any speed.
  vk_scn3d_addcount(s, 5);
  EXPECT_EQ(vk_scn3d_getcount(s), 0x60000005);

  // 600 characters exceed the name field; the copy keeps 511 and still ends with its zero.
  std::string longname(600, 'n');
  vk_scn3d_setname(s, longname.c_str());
  EXPECT_EQ(strlen(vk_scn3d_getname(s)), 511u);
  EXPECT_EQ(vk_scn3d_getmatrix1(s), &s->matrix1);
  EXPECT_EQ(vk_scn3d_getmatrix2(s), &s->matrix2);
  vk_scn3d_free(s);
}

// The scene owns the geometry handed to it, so a replaced one is freed by setgeom and the last one
// by vk_scn3d_free(). The test therefore never frees a or b itself.
TEST_F(Scn3dTest, SetGeomFreesTheOldGeometryUnlessItIsTheSame) {
  vk_tscn3d *s = vk_scn3d_new();
  chunk3dtool::geometry g;
  g.meshes.push_back({});
  std::string path = write(chunk3dtool::geom(g), "g.geo");
  // Loading the same file twice gives two separate records, needed to tell replacing a geometry
  // from setting the same one again.
  vk_tgeom *a = vk_geom_load(path.c_str()), *b = vk_geom_load(path.c_str());
  ASSERT_NE(a, nullptr);
  vk_scn3d_setgeom(s, a);
  // Setting the current geometry again must not free it, or the scene would keep a pointer to
  // released memory.
  vk_scn3d_setgeom(s, a);
  EXPECT_EQ(vk_scn3d_getgeom(s), a);
  vk_scn3d_setgeom(s, b);  // a is released here; the leak check of the fixture sees the rest
  EXPECT_EQ(vk_scn3d_getgeom(s), b);
  vk_scn3d_free(s);
}

// ---------------------------------------------------------------------------------------------
// Lookups and hierarchy

TEST_F(Scn3dTest, LookupsAnswerNullZeroOrMinusOneOutsideTheScene) {
  // Three cells, all of them roots, so index -1 has a list of three to answer with and no cell has
  // children.
  vk_tscn3d *s = vk_test_flatscene(3);
  snprintf(s->obj3d[1].name, sizeof s->obj3d[1].name, "Wheel");
  // The name search ignores case: Wheel is found as WHEEL.
  EXPECT_EQ(vk_scn3d_getnamedobj3d(s, "WHEEL"), s->obj3d.get() + 1);
  EXPECT_EQ(vk_scn3d_getnamedobj3d(s, "axle"), nullptr);
  EXPECT_EQ(vk_scn3d_getobj3dindex(s, s->obj3d.get() + 2), 2);
  // A cell of another scene is a valid pointer outside this scene's array, so its index here is
  // -1.
  vk_tscn3d *other = vk_test_flatscene(1);
  EXPECT_EQ(vk_scn3d_getobj3dindex(s, other->obj3d.get()), -1);
  vk_scn3d_free(other);
  // An address within the array is not enough, it must be the start of a cell: 4 bytes into cell 0
  // is refused. The next check takes the address just past the last cell.
  EXPECT_EQ(vk_scn3d_getobj3dindex(s, reinterpret_cast<vk_tobj3d *>(reinterpret_cast<char *>(s->obj3d.get()) + 4)), -1);
  EXPECT_EQ(vk_scn3d_getobj3dindex(s, s->obj3d.get() + 3), -1);
  EXPECT_EQ(vk_scn3d_getobj3dindex(nullptr, s->obj3d.get()), -1);

  // Index -1 stands for the scene itself, whose children are the root list: 3 entries, the first
  // being cell 0. Indices -2, 3 and 1000 are outside the scene and give -1 or a count of 0. Cell 0
  // exists but has no children, so its child 0 reads as 0 and not as -1.
  struct {
    int index;
    int parent, nbchild, child0;
    bool cell;
  } rows[] = {{-2, -1, 0, -1, false}, {-1, -1, 3, 0, false}, {0, -1, 0, 0, true}, {3, -1, 0, -1, false}, {1000, -1, 0, -1, false}};
  for (auto &r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(vk_scn3d_getobj3dparent(s, r.index), r.parent);
    EXPECT_EQ(vk_scn3d_getobj3dnbchild(s, r.index), r.nbchild);
    EXPECT_EQ(vk_scn3d_getobj3dchild(s, r.index, 0), r.child0);
    EXPECT_EQ(vk_scn3d_getindexedobj3d(s, r.index) != nullptr, r.cell);
  }
  // That 0 looks the same as a child with index 0, so a caller has to bound the position by
  // vk_scn3d_getobj3dnbchild() first.
  EXPECT_EQ(vk_scn3d_getobj3dchild(s, 0, 7), 0) << "past the end of a list the answer is 0";
  EXPECT_EQ(vk_scn3d_getobj3dchild(s, 0, -1), -1);
  EXPECT_EQ(vk_scn3d_getindexedparentobj3d(s, 3), -1);
  EXPECT_EQ(vk_scn3d_getindexedparentobj3d(s, -1), -1);
  // A null scene is answered like an index out of range: counts give 0, indices give -1.
  EXPECT_EQ(vk_scn3d_getindexedparentobj3d(nullptr, 0), -1);
  EXPECT_EQ(vk_scn3d_getnbparentobj3d(nullptr), 0);
  EXPECT_EQ(vk_scn3d_getobj3dchild(nullptr, -1, 0), -1);
  EXPECT_EQ(vk_scn3d_getobj3dnbchild(nullptr, -1), 0);
  EXPECT_EQ(vk_scn3d_getindexedmaterial3d(s, 0), nullptr);
  EXPECT_EQ(vk_scn3d_getmaterial3dindex(nullptr, nullptr), -1);
  vk_scn3d_free(s);
}

// The invariant: a cell is in the root list exactly when its parent is -1, else in its parent's
// child list, each once.
void expectforest(vk_tscn3d *s) {
  // One counter per cell, raised for each list entry that names it: a lost cell ends at 0 and a
  // cell held by two lists at 2.
  std::vector<int> seen(static_cast<size_t>(s->nbobj3d), 0);
  for (int i = 0; i < s->nbparentobj3d; i++) {
    int r = s->parentobj3d[i];
    EXPECT_EQ(s->obj3d[r].parent, -1);
    seen[static_cast<size_t>(r)]++;
  }
  // Each entry is also checked against the child's own parent field, since the link is stored on
  // both sides and the two must agree.
  for (int i = 0; i < s->nbobj3d; i++)
    for (int k = 0; k < s->obj3d[i].nbchild; k++) {
      int c = s->obj3d[i].child[k];
      EXPECT_EQ(s->obj3d[c].parent, i);
      seen[static_cast<size_t>(c)]++;
    }
  for (int i = 0; i < s->nbobj3d; i++) EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << "cell " << i;
}

// The argument order is child, then parent. The first two links build the chain 2 over 5 over 3,
// which all the refusals below try to break.
TEST_F(Scn3dTest, LinkAndUnlinkKeepAForestAndRefuseCycles) {
  vk_tscn3d *s = vk_test_flatscene(6);
  vk_scn3d_linkobj3d(s, 5, 2);
  vk_scn3d_linkobj3d(s, 3, 5);
  // The question covers every ancestor: 3 is under 5 and 5 under 2, so 2 counts as a parent of 3.
  // A cell is not its own parent, and an index past the cells answers 0.
  EXPECT_EQ(vk_scn3d_isparentobj3d(s, 3, 2), 1) << "grandparent";
  EXPECT_EQ(vk_scn3d_isparentobj3d(s, 2, 3), 0);
  EXPECT_EQ(vk_scn3d_isparentobj3d(s, 3, 3), 0);
  EXPECT_EQ(vk_scn3d_isparentobj3d(s, 3, 6), 0);
  // The first two rows would close a loop through the chain and the third links a cell to itself.
  // The others have an index out of range: children -1 and 6, parents -2 and 6. Parent -1 is not
  // among them because it means unlink.
  struct {
    int child, parent;
  } refused[] = {{2, 5}, {2, 3}, {2, 2}, {-1, 2}, {6, 2}, {2, -2}, {2, 6}};
  for (auto &r : refused) {
    SCOPED_TRACE(std::to_string(r.child) + " under " + std::to_string(r.parent));
    vk_scn3d_linkobj3d(s, r.child, r.parent);
    // A refused link must leave everything as it was, so the whole chain is checked again; a link
    // that detached the child before testing the parent would fail here.
    EXPECT_EQ(s->obj3d[2].parent, -1);
    EXPECT_EQ(s->obj3d[5].parent, 2);
    EXPECT_EQ(s->obj3d[3].parent, 5);
    expectforest(s);
  }
  vk_scn3d_unlinkobj3d(s, 0);  // already a root in the list: not appended twice
  // Six cells less the linked 5 and 3 leave the roots 0, 1, 2 and 4. A second entry for cell 0
  // would make it 5.
  EXPECT_EQ(s->nbparentobj3d, 4);
  vk_scn3d_linkobj3d(s, 3, -1);  // -1 unlinks
  EXPECT_EQ(s->obj3d[3].parent, -1);
  EXPECT_EQ(s->parentobj3d[s->nbparentobj3d - 1], 3) << "appended at the end";
  // Linking a cell that already has a parent moves it, so it must leave the child list of 1 when
  // it joins that of 5.
  vk_scn3d_linkobj3d(s, 0, 1);
  vk_scn3d_linkobj3d(s, 0, 5);  // moved from 1 to 5
  EXPECT_EQ(s->obj3d[1].nbchild, 0);
  // Cell 3 left 5 above, so 0 is now the first child there. As 0 is also the answer past the end
  // of a list, the forest check after it is needed to show that the cell really stands in a list.
  EXPECT_EQ(vk_scn3d_getobj3dchild(s, 5, 0), 0);
  expectforest(s);
  // An index past the cells is ignored.
  vk_scn3d_unlinkobj3d(s, 17);
  vk_scn3d_free(s);
}

// ---------------------------------------------------------------------------------------------
// Geometry marks

TEST_F(Scn3dTest, CheckGeomMarksFromFacesAndMaterials) {
  // Seven cells with one face each and one property per cell, so every mark can be traced to the
  // render type, face flag or material that caused it.
  vk_tscn3d *s = vk_test_flatscene(7);
  vk_tobj3dface *faces[7];
  // Cell 0: flat types only; cell 1: a textured type 19 (mapped, lit); cell 2: two-sided;
  // cell 3: a material with animation; cell 4: a see-through face (type 3) whose blended mark
  // is clear; cell 5: a flat face with the blended mark; cell 6: an additive textured face (21).
  const uint8_t renders[7] = {2, 19, 2, 2, 3, 2, 21};
  for (int i = 0; i < 7; i++) {
    // The faces come from the engine's allocator because the scene takes them over and releases
    // them in vk_scn3d_free(). Cleared memory leaves the fields not set here at 0.
    faces[i] = static_cast<vk_tobj3dface *>(vk_mem_clearalloc(sizeof(vk_tobj3dface), VK_HERE));
    faces[i]->nbpoint = 3;
    faces[i]->nbchannel = 1;
    faces[i]->render[0] = renders[i];
    // Index 0 is a real material, so cells without one need an explicit -1; left at the cleared 0
    // they would all point to the animated material meant for cell 3 alone.
    faces[i]->material[0] = i == 3 ? 0 : -1;
    s->obj3d[i].nbface = 1;
    s->obj3d[i].face = faces[i];
  }
  faces[2]->flag = vk_obj3dface_flagtwosided;
  faces[5]->flag = vk_obj3dface_flaglast;
  s->nbmaterial3d = 1;
  s->material3d = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
  s->material3d->animationtype = vk_material3d_animationscroll;
  vk_scn3d_checkgeom(s);  // the engine is not installed: both driver kinds are wanted
  // The marks are copied because the second vk_scn3d_checkgeom() call below changes the flags in
  // place.
  uint32_t marks[7];
  for (int i = 0; i < 7; i++) marks[i] = s->obj3d[i].flag;
  EXPECT_TRUE(marks[0] & vk_obj3d_flagstaticgeom);
  EXPECT_TRUE(marks[0] & vk_obj3d_flaggeomnolightning);
  EXPECT_TRUE(marks[0] & vk_obj3d_flaggeomnocoordmap);
  EXPECT_TRUE(marks[0] & vk_obj3d_flagfastgeom);
  // Type 19 uses both light and texture coordinates, so neither of the marks that say they can be
  // left out may be set.
  EXPECT_FALSE(marks[1] & (vk_obj3d_flaggeomnolightning | vk_obj3d_flaggeomnocoordmap));
  EXPECT_TRUE(marks[1] & vk_obj3d_flagstaticgeom);
  // A two-sided face keeps the cell out of the driver's geometry but not out of the fast path.
  EXPECT_FALSE(marks[2] & (vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom)) << "face flag bit 0";
  EXPECT_TRUE(marks[2] & vk_obj3d_flagfastgeom);
  // An animated material rules out all three marks, as its look changes from frame to frame.
  EXPECT_FALSE(marks[3] & (vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom | vk_obj3d_flagfastgeom));
  // Blended faces are drawn sorted, after the opaque faces: neither at once nor in the driver's
  // geometry, whether or not the file marked them.
  for (int i : {4, 5, 6}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(marks[i] & (vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom | vk_obj3d_flagfastgeom));
  }
  EXPECT_TRUE(marks[4] & vk_obj3d_flaggeomnolightning);
  // The second pass starts from the marks of the first, so it has to clear as well as set: cell 0
  // loses its static mark once the scene flag refuses static geometry, while cell 1, now with the
  // envmap flag, gets the dynamic one.
  s->obj3d[1].flag |= vk_obj3d_flagenvmap;
  s->flag = vk_scn3d_flagnoloadstaticgeom;
  vk_scn3d_checkgeom(s);
  EXPECT_TRUE(s->obj3d[1].flag & vk_obj3d_flagdynamicgeom);
  EXPECT_FALSE(s->obj3d[0].flag & vk_obj3d_flagstaticgeom);
  // Index -1 asks about the whole scene. All faces have three points at first, so the answer is 0;
  // giving the face of cell 2 a fourth point turns it to 1 for the scene and for cell 2 only.
  // Index 7 is past the cells and gives 0.
  EXPECT_EQ(vk_scn3d_isngonifyed(s, -1), 0);
  faces[2]->nbpoint = 4;
  EXPECT_EQ(vk_scn3d_isngonifyed(s, -1), 1);
  EXPECT_EQ(vk_scn3d_isngonifyed(s, 2), 1);
  EXPECT_EQ(vk_scn3d_isngonifyed(s, 1), 0);
  EXPECT_EQ(vk_scn3d_isngonifyed(s, 7), 0);
  vk_scn3d_free(s);
}

// ---------------------------------------------------------------------------------------------
// The reader by version

mtrdtool::picture picture(int size) {
  mtrdtool::picture p;
  p.name = "tex";
  p.sizex = p.sizey = size;
  p.pict = mtrdtool::pattern(size, size, 16);
  return p;
}

// One scene that exercises every conversion: two materials, three objects (0 with child 1, and
// 2), keys, normals, two morph frames, four-channel faces and camera keys.
chunk3dtool::scene fullscene(int version) {
  // The description is the same for every version and only the writer's layout changes. Values
  // differ from the reader's defaults wherever a version drops a field, so that expectscene() can
  // tell a stored value from a filled-in one.
  chunk3dtool::scene s;
  s.version = version;
  s.name = "full scene";
  s.flag = 1;
  s.nbmaxanim = 40;
  s.cameraspeed = 0x10000;
  s.quaternspeed = 0x8000;
  s.morphspeed = 0x4000;
  for (int m = 0; m < 2; m++) {
    chunk3dtool::scenmaterial mat;
    mat.picture = picture(16);
    // The five slots come back as animation type 2, flags 1, speed 300 and sizes 2 and 3;
    // expectscene() checks them in that order.
    mat.pmat[0] = 2;
    mat.pmat[1] = 1;
    mat.pmat[2] = 300;
    mat.pmat[3] = 2;
    mat.pmat[4] = 3;
    mat.pmatlead = 77;
    s.materials.push_back(mat);
  }
  for (int i = 0; i < 3; i++) {
    scenobject o = chunk3dtool::quadobject("object" + std::to_string(i), 10.0f * i, 1, 2, 4, i == 2);
    // Each of these bits is dropped or moved by some range of versions, so one flag word exercises
    // every step of convertedflag().
    o.flag = 0xe44 | (1u << 9);  // bits 2, 6, 9, 10, 11
    o.collisionid = 5 + i;
    o.writezlim = true;
    o.zlimitmin = 20;
    o.zlimitmax = 900;
    o.sphere = 6;
    o.size[0] = 4;
    // Size y is 5 while the sphere is 6, which makes the fallback to the sphere radius visible in
    // versions without a stored size.
    o.size[1] = 5;
    o.size[2] = 0.5f;
    o.spherepos[0] = 0.5f;
    for (scenface &f : o.faces) {
      f.nbchannel = 4;
      f.effectchannel = 2;
      f.smoothinggroup = 9;
      f.flag = 0x10;
      // These four stored types are the ones renumbered() has answers for; 200 is outside the
      // valid range and must become 12.
      uint8_t render[4] = {14, 1, 5, 200};
      memcpy(f.render, render, 4);
      for (int c = 0; c < 4; c++) {
        // Channels 0 to 3 get materials 0, 1, 0, 1. A two-channel file reads 0 for the rest, so
        // channel 3 shows the difference.
        f.material[c] = c % 2;
        uint8_t col[4] = {static_cast<uint8_t>(10 + c), 20, 30, 40};
        memcpy(f.color[c], col, 4);
      }
    }
    for (scenpointface &p : o.pointfaces) {
      p.colorsrc[0] = 7;
      p.colordst[1] = 9;
      p.coordx[1] = 3;
      p.coordy[1] = -5;
      p.coordx[2] = 1.5f;
    }
    s.objects.push_back(o);
  }
  // The link is stored on both sides; a child list and a parent field that disagree would be
  // refused by the loader.
  s.objects[0].children = {1};
  s.objects[1].parent = 0;
  scenobject &o1 = s.objects[1];
  // As many normals as the quad has points, since the loader refuses an object whose two counts
  // disagree.
  o1.normals = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  scenkey k1, k2;
  // Slots 0, 3 and 6 of an object key are read back as posx, x and w; slots 4 and 5 of the camera
  // keys below as y and z.
  k1.w[0] = 1;
  k2.w[0] = 2;
  k2.w[3] = 0.5f;
  k2.w[6] = 0.5f;
  o1.keys = {k1, k2};
  o1.morphs = {o1.points, o1.points};
  // Frames are stored one after another, so point 2 of frame 1 is entry 1 * 4 + 2 = 6 of the
  // loaded array, the one expectscene() looks at.
  o1.morphs[1][2].z = 7;
  o1.morphnormals = {o1.normals, o1.normals};
  // Object 1 is missing here because it hangs under object 0; roots are the objects without a
  // parent.
  s.roots = {0, 2};
  scenkey c0, c1, c2;
  c1.w[4] = 2048;
  c2.w[5] = 100;
  s.camera = {c0, c1, c2};
  return s;
}

// The current render type of a value stored before 5976 (a few known answers of the table).
int renumbered(int stored, int version) {
  // From 5976 on the stored number is the current one, and only values above 25 are replaced by
  // 12.
  if (version >= 5976) return stored > 25 ? 12 : stored;
  // The numbering changed more than once: a stored 14 means 25 up to version 4614, 16 up to 5455
  // and 15 up to 5975. The ranges do not overlap for the same stored value, so the first match is
  // the only one.
  struct {
    int low, high, stored, now;
  } table[] = {{0, 4614, 14, 25}, {0, 4614, 1, 3},   {0, 4614, 5, 9},   {0, 4614, 200, 12}, {4615, 5455, 14, 16},
               {4615, 5455, 1, 3}, {4615, 5455, 5, 7}, {4615, 5455, 200, 12}, {5456, 5975, 14, 15}, {5456, 5975, 1, 2},
               {5456, 5975, 5, 6}, {5456, 5975, 200, 12}, {0, 4614, 0, 2},  {4615, 5455, 0, 2}, {5456, 5975, 0, 0}};
  for (auto &t : table)
    if (version >= t.low && version <= t.high && stored == t.stored) return t.now;
  // A pair without a known answer fails the test, so new scene data cannot pass unnoticed with a
  // guessed type.
  ADD_FAILURE() << "no known answer for " << stored << " at " << version;
  return -1;
}

// The order of the steps matters: bit 7 is cleared for the oldest files before bit 6 moves into
// it, otherwise the moved bit would be lost. The flag 0xe44 becomes 0x80 at 4175, 0x84 at 5200,
// 0x244 at 6233 and 0xa44 at 6482, and stays 0xe44 from 6483 on.
uint32_t convertedflag(uint32_t f, int v) {
  if (v <= 4175) f &= ~0x84u;
  if (v <= 5200 && (f & 0x40)) f = (f & ~0x40u) | 0x80;
  if (v <= 6232) f &= ~0xe00u;
  if (v >= 6233 && v <= 6481) f &= ~0xc00u;
  if (v == 6482) f &= ~0x400u;
  return f;
}

// Derives each expected value from the description and the version thresholds, then compares it
// with the loaded record. Counts are asserted before the loops that index by them.
void expectscene(const chunk3dtool::scene &d, vk_tscn3d *s) {
  int v = d.version;
  EXPECT_STREQ(s->name, d.name.c_str());
  EXPECT_EQ(s->flag, d.flag);
  EXPECT_EQ(s->nbmaxanim, d.nbmaxanim);
  EXPECT_EQ(s->cameraspeed, static_cast<uint32_t>(d.cameraspeed));
  EXPECT_EQ(s->quaternspeed, static_cast<uint32_t>(d.quaternspeed));
  EXPECT_EQ(s->morphspeed, static_cast<uint32_t>(d.morphspeed));
  EXPECT_EQ(s->ref, 0);
  ASSERT_EQ(s->nbmaterial3d, static_cast<int>(d.materials.size()));
  for (int m = 0; m < s->nbmaterial3d; m++) {
    const vk_tmaterial3d &mat = s->material3d[m];
    EXPECT_EQ(mat.animationtype, 2);
    // Up to 5637 only the animation type survives the load and the other animation fields read as
    // 0.
    bool kept = v > 5637;
    EXPECT_EQ(mat.flags, kept ? 1 : 0);
    EXPECT_EQ(mat.animationspeed, kept ? 300 : 0);
    EXPECT_EQ(mat.animationsizex, kept ? 2 : 0);
    EXPECT_EQ(mat.animationsizey, kept ? 3 : 0);
    ASSERT_NE(mat.bitmap.get(), nullptr);
    EXPECT_EQ(vk_bitmap_getsizex(mat.bitmap), 16);
  }
  ASSERT_EQ(s->nbobj3d, static_cast<int>(d.objects.size()));
  for (int i = 0; i < s->nbobj3d; i++) {
    SCOPED_TRACE("object " + std::to_string(i));
    const scenobject &o = d.objects[i];
    const vk_tobj3d &c = s->obj3d[i];
    EXPECT_STREQ(c.name, o.name.c_str());
    EXPECT_EQ(c.flag, convertedflag(o.flag, v));
    EXPECT_EQ(c.scn3d.get(), s);
    EXPECT_EQ(c.parent, o.parent);
    ASSERT_EQ(c.nbchild, static_cast<int>(o.children.size()));
    for (int k = 0; k < c.nbchild; k++) EXPECT_EQ(c.child[k], o.children[k]);
    EXPECT_EQ(c.collisionid, o.collisionid);
    EXPECT_EQ(c.zlimitmin, v >= 8275 ? o.zlimitmin : 0);
    EXPECT_EQ(c.zlimitmax, o.zlimitmax);
    EXPECT_EQ(c.pos.x, o.pos[0]);
    EXPECT_EQ(c.spherepos.x, o.spherepos[0]);
    EXPECT_EQ(c.sphere, o.sphere);
    // Files before 6231 hold no size, so the sphere radius stands in for it: 6 instead of 5 in
    // this scene.
    EXPECT_EQ(c.size.y, v >= 6231 ? o.size[1] : o.sphere);
    ASSERT_EQ(c.nbpoint, static_cast<int>(o.points.size()));
    for (int p = 0; p < c.nbpoint; p++) EXPECT_EQ(c.pointsrc3d[p].x, o.points[p].x);
    ASSERT_NE(c.pointdst2d.get(), nullptr);
    ASSERT_EQ(c.nbnormal, static_cast<int>(o.normals.size()));
    // The array for transformed normals exists only if the object has normals; only object 1 does.
    EXPECT_EQ(c.normaldst.get() != nullptr, c.nbnormal > 0);
    ASSERT_EQ(c.nbface, static_cast<int>(o.faces.size()));
    for (int f = 0; f < c.nbface; f++) {
      const scenface &e = o.faces[f];
      const vk_tobj3dface &g = c.face[f];
      // Version 4096 stores two channels. The other two read as 0 and are then renumbered like
      // stored values, so their render type is expected as 2, not 0.
      bool wide = v >= 4097;  // four channels stored
      EXPECT_EQ(g.flag, e.flag);
      EXPECT_EQ(g.nbpoint, e.nbpoint);
      EXPECT_EQ(g.nbchannel, e.nbchannel);
      // Before 6146 the face has neither field, and the reader fills in channel 4 and group 1.
      EXPECT_EQ(g.effectchannel, v >= 6146 ? e.effectchannel : 4);
      EXPECT_EQ(g.smoothinggroup, v >= 6146 ? e.smoothinggroup : 1);
      EXPECT_EQ(g.depth, 0);
      EXPECT_EQ(g.firstpointface, e.firstpointface);
      for (int ch = 0; ch < 4; ch++) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        bool stored = wide || ch < 2;
        EXPECT_EQ(g.render[ch], renumbered(stored ? e.render[ch] : 0, v));
        EXPECT_EQ(g.material[ch], stored ? e.material[ch] : 0);
        // Up to 4687 the faces carry no colour the reader uses, so white is expected whatever the
        // description says.
        uint8_t expect[4] = {255, 255, 255, 255};
        if (v > 4687)
          for (int k = 0; k < 4; k++) expect[k] = stored ? e.color[ch][k] : 0;
        EXPECT_EQ(0, memcmp(g.color[ch], expect, 4));
      }
    }
    ASSERT_EQ(c.nbpointface, static_cast<int>(o.pointfaces.size()));
    for (int p = 0; p < c.nbpointface; p++) {
      const scenpointface &e = o.pointfaces[p];
      const vk_tobj3dpointface &g = c.pointface[p];
      EXPECT_EQ(g.pointindex, e.pointindex);
      // Three spans: the file's value up to 4687, a fixed 255 from 4688 to 8272, and the file's
      // value again from 8273.
      EXPECT_EQ(g.colorsrc[0], v > 4687 && v <= 8272 ? 255 : e.colorsrc[0]);
      // The second colour and the third coordinate pair are read from 5977 on and are 0 in older
      // files.
      EXPECT_EQ(g.colordst[1], v >= 5977 ? e.colordst[1] : 0);
      EXPECT_EQ(g.coordx[0], e.coordx[0]);
      EXPECT_EQ(g.coordx[1], e.coordx[1]);
      EXPECT_EQ(g.coordy[1], e.coordy[1]);
      EXPECT_EQ(g.coordx[2], v >= 5977 ? e.coordx[2] : 0.0f);
    }
    ASSERT_EQ(c.nbquaternanim, static_cast<int>(o.keys.size()));
    for (int k = 0; k < c.nbquaternanim; k++) {
      EXPECT_EQ(c.quaternanim[k].posx, o.keys[k].w[0]);
      EXPECT_EQ(c.quaternanim[k].x, o.keys[k].w[3]);
      EXPECT_EQ(c.quaternanim[k].w, o.keys[k].w[6]);
    }
    EXPECT_EQ(c.nbmorphanim, static_cast<int>(o.morphs.size()));
    EXPECT_EQ(c.nbmorphpoint, static_cast<int>(o.morphs.size() * o.points.size()));
    EXPECT_EQ(c.nbmorphnormal, static_cast<int>(o.morphnormals.size() * o.normals.size()));
    // Only object 1 has morph frames, 2 of 4 points each; the guard keeps the others from reading
    // an array they do not have.
    if (c.nbmorphpoint > 6) {
      EXPECT_EQ(c.morphpoint[6].z, 7.0f);
    }
  }
  ASSERT_EQ(s->nbparentobj3d, static_cast<int>(d.roots.size()));
  for (int r = 0; r < s->nbparentobj3d; r++) EXPECT_EQ(s->parentobj3d[r], d.roots[r]);
  ASSERT_EQ(s->nbcameraanim, static_cast<int>(d.camera.size()));
  for (int k = 0; k < s->nbcameraanim; k++) {
    EXPECT_EQ(s->cameraanim[k].y, d.camera[k].w[4]);
    EXPECT_EQ(s->cameraanim[k].z, d.camera[k].w[5]);
  }
}

TEST_F(Scn3dTest, OneSceneWrittenAtEveryVersionLoadsIntoItsConversions) {
  // The list holds versions on both sides of the thresholds used in expectscene(), such as 4687
  // and 4688 or 8274 and 8275. A new conversion needs its own pair here.
  const int versions[] = {4096, 4097, 4100, 4175, 4176, 4177, 4614, 4615, 4687, 4688, 4869, 4870, 4944, 4945, 4947,
                          4948, 5000, 5200, 5201, 5455, 5456, 5637, 5638, 5975, 5976, 5977, 6145, 6146, 6226, 6227,
                          6230, 6231, 6232, 6233, 6245, 6246, 6481, 6482, 6483, 8272, 8273, 8274, 8275, 8529, 8530,
                          13312};
  for (int pack : {0, 6}) {
    for (int v : versions) {
      SCOPED_TRACE("version " + std::to_string(v) + ", pack " + std::to_string(pack));
      chunk3dtool::scene d = fullscene(v);
      d.pack = pack;
      // Packed scenes are loaded at three versions only: the oldest, one in the middle and the
      // newest.
      if (pack == 6 && v != 13312 && v != 5000 && v != 4096) continue;
      std::string out;
      vk_tscn3d *s = load(d, &out);
      ASSERT_NE(s, nullptr) << out;
      // Only errors are excluded; a warning does not fail the load.
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
      expectscene(d, s);
      vk_scn3d_free(s);
    }
  }
}

// A 16-bit picture's block fits the smallest scene.
chunk3dtool::scene smallscene(int version = 13312) {
  // Two quads, both roots and without materials: a sound scene, so each change made to it below is
  // the only reason for a warning or refusal. The default version is the newest the reader
  // accepts.
  chunk3dtool::scene s;
  s.version = version;
  s.objects = {chunk3dtool::quadobject("a", 0, 0, 0, 1), chunk3dtool::quadobject("b", 5, 0, 0, 1)};
  s.roots = {0, 1};
  return s;
}

TEST_F(Scn3dTest, FormatEdgeCases) {
  // Each row changes one thing in smallscene() and says whether the scene still loads. Counts such
  // as materialcount replace the number written to the file without adding data behind it.
  struct row {
    const char *what;
    void (*change)(chunk3dtool::scene &);
    bool loads;
    const char *line;  // printed when given
  } rows[] = {
      {"4096 is read", [](chunk3dtool::scene &s) { s.version = 4096; }, true, nullptr},
      {"4095 is obsolete", [](chunk3dtool::scene &s) { s.version = 4095; }, false, "vk_scn3d_loadchunck() error: obsolete version found!"},
      {"13313 is newer", [](chunk3dtool::scene &s) { s.version = 13313; }, false, "vk_scn3d_loadchunck() warning: newer version found."},
      {"no NAME", [](chunk3dtool::scene &s) { s.writename = false; }, false, "vk_scn3d_loadchunck() error: obsolete version found!"},
      {"no VERS", [](chunk3dtool::scene &s) { s.writeversion = false; }, false, nullptr},
      {"no PACK", [](chunk3dtool::scene &s) { s.writepack = false; s.pack = 2; }, true, "vk_scn3d_loadchunck() warning: [PACK] not found!"},
      {"no speeds", [](chunk3dtool::scene &s) { s.writespeeds = false; }, true, "vk_scn3d_loadchunck() warning: [CAMS] not found!"},
      {"no OBJE", [](chunk3dtool::scene &s) { s.writeobje = false; s.roots.clear(); }, true, "vk_scn3d_loadchunck() warning: [OBJE] not found!"},
      {"object without NAME", [](chunk3dtool::scene &s) { s.objects[1].writename = false; }, false, "vk_scn3d_loadchunck() error: [NAME] not found!"},
      {"object without FLAG", [](chunk3dtool::scene &s) { s.objects[1].writeflag = false; }, false, "vk_scn3d_loadchunck() error: [FLAG] not found!"},
      {"object without BARI", [](chunk3dtool::scene &s) { s.objects[0].writebari = false; }, false, "vk_scn3d_loadchunck() error: [BARI] not found!"},
      {"object without CENT", [](chunk3dtool::scene &s) { s.objects[0].writecent = false; }, false, "vk_scn3d_loadchunck() error: [CENT] not found!"},
      {"object without SPHE", [](chunk3dtool::scene &s) { s.objects[0].writesphe = false; }, false, "vk_scn3d_loadchunck() error: [SPHE] not found!"},
      {"object without FACE", [](chunk3dtool::scene &s) { s.objects[0].writeface = false; }, false, "vk_scn3d_loadchunck() error: [FACE] not found!"},
      {"object without PFCS", [](chunk3dtool::scene &s) { s.objects[1].writepfcs = false; }, false, "vk_scn3d_loadchunck() error: [PFCS] not found!"},
      {"object without COLL", [](chunk3dtool::scene &s) { s.objects[1].writecoll = false; }, true, "vk_scn3d_loadchunck() warning: [COLL] not found!"},
      {"material without MTRD", [](chunk3dtool::scene &s) { s.materialcount = 1; }, false, "vk_scn3d_loadchunck() error: [MTRD] not found in [MATE]!"},
      {"material without PMAT", [](chunk3dtool::scene &s) { s.materials.resize(1); s.materials[0].picture = picture(16); s.materials[0].writepmat = false; }, true,
       "vk_scn3d_loadchunck() warning: [PMAT] not found in [MATE]!"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Every row starts from a fresh scene, so changes do not add up.
    chunk3dtool::scene d = smallscene();
    r.change(d);
    std::string out;
    vk_tscn3d *s = load(d, &out);
    EXPECT_EQ(s != nullptr, r.loads) << out;
    if (r.line) {
      EXPECT_NE(out.find(r.line), std::string::npos) << out;
    }
    // A row refused without a line must print nothing at all, which is how a scene without VERS
    // behaves.
    if (!r.line && !r.loads) {
      EXPECT_EQ(out, "");
    }
    vk_scn3d_free(s);
  }
}

// Without HIER an object has no known parent. The loader must make it a root rather than lose it,
// whether or not the scene has a root list.
TEST_F(Scn3dTest, ObjectsWithoutHierarchyBecomeRootsInIndexOrder) {
  chunk3dtool::scene d = smallscene();
  d.objects.push_back(chunk3dtool::quadobject("c", 1, 1, 1, 1));
  // Both sources of the hierarchy are removed, the objects' own chunks here and the scene's root
  // list next, so the order of the roots can only come from the object indices.
  for (scenobject &o : d.objects) o.writehier = false;
  d.writeroots = false;
  std::string out;
  vk_tscn3d *s = load(d, &out);
  ASSERT_NE(s, nullptr) << out;
  EXPECT_NE(out.find("vk_scn3d_loadchunck() warning: [HIER] not found!"), std::string::npos);
  ASSERT_EQ(s->nbparentobj3d, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(s->parentobj3d[i], i);
    // The missing parent must be filled in as -1; a field left at 0 would hang every object under
    // object 0.
    EXPECT_EQ(s->obj3d[i].parent, -1) << "no object names object 0 as its parent";
  }
  vk_scn3d_free(s);
  // With the scene's root list present but lacking an object without HIER, it joins the list.
  d.writeroots = true;
  // The list names 1 and 2 and keeps its order, so object 0 is added behind them as the third
  // root.
  d.roots = {1, 2};
  s = load(d);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nbparentobj3d, 3);
  EXPECT_EQ(s->parentobj3d[2], 0);
  vk_scn3d_free(s);
}

TEST_F(Scn3dTest, NamesZlimitsAndRenderTypesByVersion) {
  chunk3dtool::scene d = smallscene(8274);
  // 80 characters do not fit an object's name, which keeps 63 and the closing zero.
  d.objects[0].name = std::string(80, 'x');
  d.objects[0].writezlim = true;
  d.objects[0].zlimitmin = 30;
  d.objects[0].zlimitmax = 500;
  vk_tscn3d *s = load(d);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strlen(s->obj3d[0].name), 63u);
  EXPECT_EQ(s->obj3d[0].zlimitmin, 0);
  EXPECT_EQ(s->obj3d[0].zlimitmax, 500) << "8274 holds one int";
  vk_scn3d_free(s);
  // The same description one version later is stored with both limits, so the minimum of 30 now
  // arrives.
  d.version = 8275;
  s = load(d);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obj3d[0].zlimitmin, 30);
  EXPECT_EQ(s->obj3d[0].zlimitmax, 500);
  vk_scn3d_free(s);

  // Version 5000 lies in the span from 4615 to 5455, where a stored 14 becomes 16 and the invalid
  // 200 becomes 12.
  d = smallscene(5000);
  d.objects[0].faces[0].render[0] = 14;
  d.objects[0].faces[1].render[0] = 200;
  s = load(d);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obj3d[0].face[0].render[0], 16);
  EXPECT_EQ(s->obj3d[0].face[1].render[0], 12);
  vk_scn3d_free(s);
  d.version = 13312;  // current files keep their types; values above 25 are repaired to 12
  s = load(d);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obj3d[0].face[0].render[0], 14);
  EXPECT_EQ(s->obj3d[0].face[1].render[0], 12);
  vk_scn3d_free(s);
}

int g_reports = 0;
// Counts only the report made for materials, because other steps of a load may report through the
// same callback.
int countreport(const char *text) {
  if (strcmp(text, "Loading material3d...") == 0) g_reports++;
  return 0;
}

TEST_F(Scn3dTest, MaterialProgressIsReportedAtMostEightTimes) {
  // Pairs of material count and expected reports: up to eight materials give one report each,
  // while 20 still give 8.
  for (auto n : {std::pair<int, int>{3, 3}, {20, 8}, {1, 1}}) {
    chunk3dtool::scene d = smallscene();
    for (int i = 0; i < n.first; i++) {
      chunk3dtool::scenmaterial m;
      m.picture = picture(16);
      d.materials.push_back(m);
    }
    g_reports = 0;
    // The callback is installed for this one load and removed right after it, so no other load
    // adds to the counter.
    vk_sys_setprogressbar(nullptr, 0, countreport);
    vk_tscn3d *s = load(d);
    vk_sys_setprogressbar(nullptr, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_reports, n.second) << n.first << " materials";
    vk_scn3d_free(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged files: refused with a line, nothing leaked, the caller's chunks left as they were.

std::vector<std::pair<std::string, int>> g_colouredlines;

// Each row breaks a single rule of smallscene(): the hierarchy, the indices inside an object, or a
// count against its data. Each must give null and the line for that rule, not a crash or a partly
// built scene.
TEST_F(Scn3dTest, DamagedFilesAreRefusedWithALine) {
  struct row {
    const char *what;
    void (*change)(chunk3dtool::scene &);
    const char *line;
  } rows[] = {
      {"parent cycle", [](chunk3dtool::scene &s) { s.objects[0].parent = 1; s.objects[1].parent = 0; s.objects[0].children = {1}; s.objects[1].children = {0}; s.roots.clear(); },
       "vk_scn3d_loadchunck() error: parent cycle!"},
      {"parent cycle without child lists", [](chunk3dtool::scene &s) { s.objects[0].parent = 1; s.objects[1].parent = 0; s.roots.clear(); },
       "vk_scn3d_loadchunck() error: parent cycle!"},
      {"own parent", [](chunk3dtool::scene &s) { s.objects[0].parent = 0; }, "vk_scn3d_loadchunck() error: parent index out of range!"},
      {"parent beyond the count", [](chunk3dtool::scene &s) { s.objects[0].parent = 2; }, "vk_scn3d_loadchunck() error: parent index out of range!"},
      {"child beyond the count", [](chunk3dtool::scene &s) { s.objects[0].children = {2}; }, "vk_scn3d_loadchunck() error: child index out of range!"},
      {"child under two parents", [](chunk3dtool::scene &s) { s.objects[0].children = {1}; s.objects[1].parent = 0; s.roots = {0, 1}; },
       "vk_scn3d_loadchunck() error: root under a parent or listed twice!"},
      {"root beyond the count", [](chunk3dtool::scene &s) { s.roots = {0, 1, 7}; }, "vk_scn3d_loadchunck() error: root index out of range!"},
      {"face points beyond PFCS", [](chunk3dtool::scene &s) { s.objects[1].faces[1].firstpointface = 4; }, "vk_scn3d_loadchunck() error: face points beyond [PFCS]!"},
      {"negative first face point", [](chunk3dtool::scene &s) { s.objects[1].faces[1].firstpointface = -1; }, "vk_scn3d_loadchunck() error: face points beyond [PFCS]!"},
      {"point index beyond VERT", [](chunk3dtool::scene &s) { s.objects[0].pointfaces[2].pointindex = 4; }, "vk_scn3d_loadchunck() error: point index beyond [VERT]!"},
      {"FACE count beyond its data", [](chunk3dtool::scene &s) { s.objects[0].facecount = 3; }, "vk_scn3d_loadchunck() error: [FACE] count disagrees with its data!"},
      {"negative VERT count", [](chunk3dtool::scene &s) { s.objects[0].pointcount = -5; }, "vk_scn3d_loadchunck() error: [VERT] count disagrees with its data!"},
      {"MRPH frames beyond its data", [](chunk3dtool::scene &s) { s.objects[0].morphs = {s.objects[0].points}; s.objects[0].morphcount = 2; },
       "vk_scn3d_loadchunck() error: [MRPH] count disagrees with its data!"},
      {"MPHN shorter than frames x normals", [](chunk3dtool::scene &s) {
         // Two frames of four normals need 8 entries and only 4 are written. The points serve as
         // normals just to make the two counts agree, so that the earlier check passes and the
         // frame check is the one reached.
         scenobject &o = s.objects[0];
         o.normals = o.points;
         o.morphs = {o.points, o.points};
         o.morphnormals = {o.normals};
       },
       "vk_scn3d_loadchunck() error: [MPHN] count disagrees with its data!"},
      {"normals and points disagree", [](chunk3dtool::scene &s) { s.objects[0].normals = {{0, 0, 1}}; }, "vk_scn3d_loadchunck() error: normals and points disagree!"},
      {"OBJE count beyond its objects", [](chunk3dtool::scene &s) { s.objectcount = 3; }, "vk_scn3d_loadchunck() error: [MODL] not found in [OBJE]!"},
      {"huge OBJE count", [](chunk3dtool::scene &s) { s.objectcount = 0x7fffffff; }, "vk_scn3d_loadchunck() error: [OBJE] count beyond its chunk!"},
      {"huge MATE count", [](chunk3dtool::scene &s) { s.materialcount = 0x7fffffff; }, "vk_scn3d_loadchunck() error: [MATE] count beyond its chunk!"},
  };
  // The lines reach the console in the colour of the chunk readers' reports.
  g_colouredlines.clear();
  // The sink takes plain functions, and a lambda converts to one only without captures, so the
  // lines are gathered in a global list.
  vk_consolsink_install(
      [](const char *text, int colour) {
        g_colouredlines.push_back({text, colour});
      },
      nullptr, nullptr);
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    chunk3dtool::scene d = smallscene();
    r.change(d);
    std::string out;
    // Cleared for every row because several rows expect the same text, and a line left from an
    // earlier row would satisfy the search.
    g_colouredlines.clear();
    vk_tscn3d *s = load(d, &out);
    EXPECT_EQ(s, nullptr);
    if (r.line) {
      EXPECT_NE(out.find(r.line), std::string::npos) << out;
      // The start value -1 is no colour, so a line that never reached the sink fails the
      // comparison as well.
      int colour = -1;
      for (const auto &l : g_colouredlines)
        if (l.first.find(r.line) != std::string::npos) colour = l.second;
      EXPECT_EQ(colour, 0x8000);
    }
    vk_scn3d_free(s);
  }
  // The sink is removed so that later tests do not go on filling the list.
  vk_consolsink_install(nullptr, nullptr, nullptr);
}

// A wrong material index is repaired, not refused, as the face can still be drawn without a
// material. With one material only index 0 is valid, so 1 and -7 both become -1.
TEST_F(Scn3dTest, MaterialIndicesBeyondTheListMeanNoMaterial) {
  chunk3dtool::scene d = smallscene();
  d.materials.resize(1);
  d.materials[0].picture = picture(16);
  d.objects[0].faces[0].material[0] = 1;
  d.objects[0].faces[0].material[1] = 0;
  d.objects[0].faces[1].material[0] = -7;
  vk_tscn3d *s = load(d);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obj3d[0].face[0].material[0], -1);
  EXPECT_EQ(s->obj3d[0].face[0].material[1], 0);
  EXPECT_EQ(s->obj3d[0].face[1].material[0], -1);
  vk_scn3d_free(s);
}

// Whatever chunk the load fails in (an object of OBJE, the count or a material of MATE), every
// chunk it opened is closed again, the outer one is current and the partial scene is freed.
TEST_F(Scn3dTest, AFailedLoadInsideAnOuterChunkClosesWhatItOpened) {
  struct row {
    const char *what;
    void (*change)(chunk3dtool::scene &);
    const char *line;
  } rows[] = {
      {"object without FLAG in OBJE", [](chunk3dtool::scene &s) { s.objects[1].writeflag = false; },
       "error: [FLAG] not found!"},
      {"MATE without MTRD", [](chunk3dtool::scene &s) { s.materialcount = 1; }, "error: [MTRD] not found in [MATE]!"},
      {"second material of MATE without MTRD",
       [](chunk3dtool::scene &s) {
         // One material is complete and the count claims two, so the load fails after the first is
         // already built and has to free it too.
         s.materials.resize(1);
         s.materials[0].picture = picture(16);
         s.materialcount = 2;
       },
       "error: [MTRD] not found in [MATE]!"},
      {"MATE count beyond its chunk", [](chunk3dtool::scene &s) { s.materialcount = 1 << 20; },
       "error: [MATE] count beyond its chunk!"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    chunk3dtool::scene bad = smallscene();
    r.change(bad);
    // The world chunk holds the broken scene and a sound one behind it. The second shows that the
    // file can still be read after the failure.
    chunk3dtool::bytes inner = chunk3dtool::scen(bad), good = chunk3dtool::scen(smallscene()), outer;
    inner.insert(inner.end(), good.begin(), good.end());
    mtrdtool::putchunk(outer, "WRLD", inner);
    std::string path = write(outer, "w.wld");
    int file = -1;
    vk_file_open(path.c_str(), &file, 1);
    ASSERT_GE(file, 0);
    ASSERT_GE(vk_filechunck_openread(file, static_cast<int>(outer.size()), "WRLD", 0), 0);
    // The start of the open chunk serves as its identity: the same value after the failed load
    // means the world chunk is current again.
    int start = vk_filechunck_getcurrentstart(file);
    vk_tscn3d *s = nullptr;
    // Streams kept for reuse would count as used blocks, so they are purged before each of the two
    // counts.
    vk_stream_purgeall();
    int blocks = vk_lowmem_getnbusedblock();
    std::string said = vk_test_capture([&] { s = vk_scn3d_loadchunck(file, INT_MAX, 0); });
    vk_stream_purgeall();
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(said.find(r.line), std::string::npos) << said;
    EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks) << "the partial scene is freed";
    EXPECT_EQ(vk_filechunck_getcurrentstart(file), start) << "the world chunk is the open one again";
    // The last argument is the position inside the world chunk; the size of the broken scene leads
    // to the start of the sound one.
    s = vk_scn3d_loadchunck(file, INT_MAX, static_cast<int>(chunk3dtool::scen(bad).size()));
    EXPECT_NE(s, nullptr) << "the next scene of the world loads";
    vk_scn3d_free(s);
    // Closing answers the size of the closed chunk, so getting the world's size first and 0 next
    // shows that the failed load left nothing open above it.
    EXPECT_EQ(vk_filechunck_close(file), static_cast<int>(outer.size())) << "the world chunk is the last open one";
    EXPECT_EQ(vk_filechunck_close(file), 0);
    vk_file_close(file);
  }
}

}  // namespace

namespace {

// The file names octree elements by face number and the loader turns the numbers into pointers to
// the faces of the same object. One number without a face costs that object its octree but not the
// scene.
TEST_F(Scn3dTest, ObjectOctreesPointAtTheirFacesOrAreDropped) {
  chunk3dtool::scene d = smallscene();
  chunk3dtool::octree t;
  chunk3dtool::octreenode n;
  // Descending order on purpose: the pointers must follow the list, face 1 first and then face 0.
  n.include = {1, 0};
  t.nodes = {n};
  d.objects[0].otre = chunk3dtool::otre(t);
  // The first octree is already turned into bytes above, so reusing t does not change it. A quad
  // object has faces 0 and 1 only.
  t.nodes[0].include = {0, 2};  // face 2 does not exist
  d.objects[1].otre = chunk3dtool::otre(t);
  // The first load lets the modules make whatever they keep for good. The block count is taken
  // after it, so the second load must come back to exactly that number.
  vk_scn3d_free(load(d));
  vk_stream_purgeall();  // the octree reader's streams wait on the module's stack for reuse
  int before = vk_lowmem_getnbusedblock();
  vk_scn3d_free(load(d));
  vk_stream_purgeall();
  EXPECT_EQ(vk_lowmem_getnbusedblock(), before) << "a load and free leaves no block";
  vk_tscn3d *s = load(d);
  ASSERT_NE(s, nullptr);
  const vk_toctree &o = s->obj3d[0].octree;
  ASSERT_EQ(o.nbnode, 1);
  ASSERT_EQ(o.node[0].nbinclude, 2);
  EXPECT_EQ(o.node[0].include[0].pointer.get(), s->obj3d[0].face.get() + 1);
  EXPECT_EQ(o.node[0].include[1].pointer.get(), s->obj3d[0].face.get());
  EXPECT_EQ(s->obj3d[1].octree.nbnode, 0) << "an element beyond the faces drops the octree";
  // Deleting the octrees leaves the objects in place, and the free that follows must cope with
  // octrees that are already empty.
  vk_scn3d_deleteoctree(s);
  EXPECT_EQ(s->obj3d[0].octree.nbnode, 0);
  vk_scn3d_free(s);
}

}  // namespace
