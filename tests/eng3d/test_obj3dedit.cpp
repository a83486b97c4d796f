// 3D objects edited and queried: the object operations' edge cases, face and face-point edits,
// point deletion on a cube, keys and their sign rule, morph frames and bounds, face and vertex
// normals, inside tests, the mended faults, and a table of bad input that must change nothing.
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "eng3d/test_obj3d.h"
#include "render/vk_renderrecorder.h"

namespace {

// Drives the vk_obj3d_ operations on small cells built with vk_testobj3d and compares the results
// with fixed expected values, or with a sign property in the random key rounds. Each test makes
// its own cells, whose arrays are freed at the end of its scope, so no object passes from one test
// to another. Inside a test the order counts: later checks often start from what earlier calls
// left in the object. Results are read through the getters where the getter is under test, and
// straight from the arrays where the stored form matters.
class Obj3dEditTest : public VkRenderTest {};

// Works with any getter of this signature. The vector starts at 7 so that a getter that returns
// without writing shows up as 7 and cannot pass for an expected 0.
vk_tvector3 get3(void (*op)(vk_tobj3d *, int, float *, float *, float *), vk_tobj3d *o, int i) {
  vk_tvector3 v = {7, 7, 7};
  op(o, i, &v.x, &v.y, &v.z);
  return v;
}
// The vector gets no start value, so the getter has to write all three parts, for a bad face index
// too.
vk_tvector3 facenormal(vk_tobj3d *o, int f) {
  vk_tvector3 v;
  vk_obj3d_getnormalface(o, f, &v.x, &v.y, &v.z);
  return v;
}
// k is a position in the face's run, not a point index: position 0 of face 1 of the cube is point
// 4.
vk_tvector3 pointnormal(vk_tobj3d *o, int f, int k) {
  vk_tvector3 v;
  vk_obj3d_getnormalfacepoint(o, f, k, &v.x, &v.y, &v.z);
  return v;
}
// Copies the argument first, so a call passed as v runs once and not three times; the do/while
// makes the macro one statement. The tolerance is absolute: 1e-5 still tells -0.9999 from -1.
#define EXPECT_VEC(v, ex, ey, ez)   \
  do {                              \
    vk_tvector3 w_ = (v);           \
    EXPECT_NEAR(w_.x, ex, 1e-5f);   \
    EXPECT_NEAR(w_.y, ey, 1e-5f);   \
    EXPECT_NEAR(w_.z, ez, 1e-5f);   \
  } while (0)

TEST_F(Obj3dEditTest, ObjectOperationsEdgeCases) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  // 63 characters are left of the 100, which makes 64 bytes with the terminator.
  vk_obj3d_setname(o, std::string(100, 'n').c_str());
  EXPECT_EQ(strlen(vk_obj3d_getname(o)), 63u);
  // 16 and 17 stand on the two sides of the threshold: 16 reads back as 0, 17 is kept.
  vk_obj3d_setzlimitmin(o, 16);
  EXPECT_EQ(vk_obj3d_getzlimitmin(o), 0);
  vk_obj3d_setzlimitmin(o, 17);
  EXPECT_EQ(vk_obj3d_getzlimitmin(o), 17);
  vk_obj3d_setzlimitmax(o, -5);
  EXPECT_EQ(vk_obj3d_getzlimitmax(o), 0);
  // An argument of 0 still reads back as 1, and the bit is expected again in the flag word at the
  // end of the test.
  vk_obj3d_setforcenormal(o, 0);
  EXPECT_EQ(vk_obj3d_getforcenormal(o), 1);
  // A value above 1 reads back as 1, so callers cannot get their own number back.
  vk_obj3d_setlod(o, 5);
  EXPECT_EQ(vk_obj3d_getlod(o), 1);
  vk_obj3d_setlod(o, 0);
  EXPECT_EQ(vk_obj3d_getlod(o), 0);
  vk_obj3d_insertcustommatrix(o);
  float *m = vk_obj3d_getcustommatrix(o);
  ASSERT_NE(m, nullptr);
  for (int k = 0; k < 9; k++) EXPECT_EQ(m[k], 0.0f);
  // The 3 marks the matrix: a second insert that cleared or replaced it would lose the mark or
  // change the pointer.
  m[0] = 3;
  vk_obj3d_insertcustommatrix(o);
  EXPECT_EQ(vk_obj3d_getcustommatrix(o), m);
  EXPECT_EQ(m[0], 3.0f);
  vk_obj3d_deletecustommatrix(o);
  EXPECT_EQ(vk_obj3d_getcustommatrix(o), nullptr);
  // Faces of 3, 4 and 6 points: 1 + 2 + 4 triangles.
  for (int i = 0; i < 6; i++) t.point(static_cast<float>(i), 0, 0);
  t.face({0, 1, 2});
  t.face({0, 1, 2, 3});
  t.face({0, 1, 2, 3, 4, 5});
  EXPECT_EQ(vk_obj3d_getnbtriangle(o), 7);
  // This cell has points but no normals, so binding gives it a point buffer and leaves the normal
  // buffer null.
  vk_obj3d_makepointer(o, t.scene);
  EXPECT_EQ(o->normaldst.get(), nullptr);
  EXPECT_NE(o->pointdst3d.get(), nullptr);
  EXPECT_EQ(o->scn3d.get(), t.scene);
  // Flags that only the frame sets read 0 until then; the marker and hidden bits go both ways.
  vk_obj3d_hide(o);
  vk_obj3d_setmarker(o);
  // Compares the whole word, so a bit left behind by the earlier calls in this test fails as well.
  EXPECT_EQ(o->flag, vk_obj3d_flaghidden | vk_obj3d_flagforcenormal | vk_obj3d_flagmarker);
}

TEST_F(Obj3dEditTest, FaceAndFacePointEdits) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  // Seeds face 0, position 1, channel 0 with (12, 34); the row that raises the channel count looks
  // for these values in the other channels.
  vk_obj3d_setpointfacecoordmap(o, 0, 1, 0, 12, 34);
  // Each row is an edit and its check, run as a pair on the one shared cube. The lambdas capture
  // nothing, which lets them convert to plain function pointers.
  struct Case {
    const char *what;
    void (*edit)(vk_tobj3d *);
    bool (*check)(vk_tobj3d *);
  } cases[] = {
      {"render 13 on channel 0 sets the last flag", [](vk_tobj3d *o) { vk_obj3d_setfacerender(o, 0, 0, 13); },
       [](vk_tobj3d *o) { return o->face[0].render[0] == 13 && (o->face[0].flag & vk_obj3dface_flaglast) != 0; }},
      {"render 12 on channel 0 clears it", [](vk_tobj3d *o) { vk_obj3d_setfacerender(o, 0, 0, 12); },
       [](vk_tobj3d *o) { return o->face[0].render[0] == 12 && (o->face[0].flag & vk_obj3dface_flaglast) == 0; }},
      {"render 13 on channel 1 leaves the flag", [](vk_tobj3d *o) { vk_obj3d_setfacerender(o, 0, 1, 13); },
       [](vk_tobj3d *o) { return o->face[0].render[1] == 13 && (o->face[0].flag & vk_obj3dface_flaglast) == 0; }},
      {"render 26 refused", [](vk_tobj3d *o) { vk_obj3d_setfacerender(o, 0, 0, 26); },
       [](vk_tobj3d *o) { return vk_obj3d_getfacerender(o, 0, 0) == 12; }},
      {"three channels copy channel 0's coordinates", [](vk_tobj3d *o) { vk_obj3d_setfacenbchannel(o, 0, 3); },
       [](vk_tobj3d *o) {
         // Face 0 starts at face point 0, so entry 1 is the seeded position. Channels 1 and 2 now
         // hold 12 and 34, while channel 3 lies beyond the count of three and keeps 0.
         const vk_tobj3dpointface &p = o->pointface[1];
         return o->face[0].nbchannel == 3 && p.coordx[1] == 12 && p.coordx[2] == 12 && p.coordy[2] == 34 && p.coordx[3] == 0;
       }},
      {"five channels refused", [](vk_tobj3d *o) { vk_obj3d_setfacenbchannel(o, 0, 5); },
       [](vk_tobj3d *o) { return vk_obj3d_getfacenbchannel(o, 0) == 3; }},
      {"zero channels refused", [](vk_tobj3d *o) { vk_obj3d_setfacenbchannel(o, 0, 0); },
       [](vk_tobj3d *o) { return vk_obj3d_getfacenbchannel(o, 0) == 3; }},
      {"effect channel 7 stored as 3", [](vk_tobj3d *o) {
         // Stores 1 first because a new face already holds 3: without this step a refused 7 would
         // look the same as one stored as 3.
         vk_obj3d_setfaceeffectchannel(o, 0, 1);
         vk_obj3d_setfaceeffectchannel(o, 0, 7);
       },
       [](vk_tobj3d *o) { return vk_obj3d_getfaceeffectchannel(o, 0) == 3 && vk_obj3d_getfaceeffectchannel(o, 99) == 3; }},
      {"smoothing group 70000 stored as 1", [](vk_tobj3d *o) {
         // Moves the group off its default of 1 first, so that reading 1 afterwards proves the
         // second call stored it.
         vk_obj3d_setfacesmoothinggroup(o, 0, 9);
         vk_obj3d_setfacesmoothinggroup(o, 0, 70000);
       },
       [](vk_tobj3d *o) { return vk_obj3d_getfacesmoothinggroup(o, 0) == 1 && vk_obj3d_getfacesmoothinggroup(o, -1) == 1; }},
      {"coordinates clamped to 65535", [](vk_tobj3d *o) { vk_obj3d_setpointfacecoordmap(o, 0, 0, 2, 100000.0f, -1e5f); },
       [](vk_tobj3d *o) {
         // The limit holds on both sides: 100000 becomes 65535 and -100000 becomes -65535.
         float u, v;
         vk_obj3d_getpointfacecoordmap(o, 0, 0, 2, &u, &v);
         return u == 65535.0f && v == -65535.0f;
       }},
      {"face colour keeps the low 8 bits", [](vk_tobj3d *o) { vk_obj3d_setfacecolor(o, 1, 3, 256 + 1, 2, -1, 4); },
       [](vk_tobj3d *o) {
         // 257 keeps 1 in its low byte, and -1, with all bits set, keeps 255.
         int a, r, g, b;
         vk_obj3d_getfacecolor(o, 1, 3, &a, &r, &g, &b);
         return a == 1 && r == 2 && g == 255 && b == 4;
       }},
      {"face colour channel 4 and -1 refused", [](vk_tobj3d *o) {
         vk_obj3d_setfacecolor(o, 1, 4, 1, 1, 1, 1);
         vk_obj3d_setfacecolor(o, 1, -1, 1, 1, 1, 1);
       },
       [](vk_tobj3d *o) {
         // The 9s show that a read of a refused channel writes zeros and does not leave the
         // caller's values alone. The next face must keep its 255.
         int a = 9, r = 9, g = 9, b = 9;
         vk_obj3d_getfacecolor(o, 1, 4, &a, &r, &g, &b);
         return a == 0 && r == 0 && g == 0 && b == 0 && o->face[2].color[0][0] == 255;
       }},
      {"face point colour sets the static colour only", [](vk_tobj3d *o) { vk_obj3d_setpointfacecolor(o, 2, 1, 1, 2, 3, 300); },
       [](vk_tobj3d *o) {
         int a, r, g, b;
         vk_obj3d_getpointfacecolor(o, 2, 1, &a, &r, &g, &b);
         // Face 2 starts at face point 8, so this is entry 9. The blue value 300 is stored as 300
         // - 256 = 44, and the colour of the destination side stays 0.
         const vk_tobj3dpointface &p = o->pointface[o->face[2].firstpointface + 1];
         return a == 1 && r == 2 && g == 3 && b == 44 && p.colordst[3] == 0;
       }},
      {"material and flag words", [](vk_tobj3d *o) {
         // The flag word is stored unmasked: -1 sets every bit and comes back as -1.
         vk_obj3d_setfacematerial(o, 3, 2, 17);
         vk_obj3d_setfaceflag(o, 3, -1);
       },
       [](vk_tobj3d *o) { return vk_obj3d_getfacematerial(o, 3, 2) == 17 && vk_obj3d_getfaceflag(o, 3) == -1; }},
      {"deleting a face point moves the runs after it", [](vk_tobj3d *o) { vk_obj3d_deletefacepoint(o, 1, 0); },
       [](vk_tobj3d *o) {
         // Face 1 was 4 5 7 6 and loses its first entry, so it now begins with 5. Face 2's run
         // moves from 8 to 7 and the total from 24 to 23, while its first point is still 0. This
         // row comes last because it shifts the runs that other rows index.
         return o->face[1].nbpoint == 3 && o->face[2].firstpointface == 7 && o->nbpointface == 23 &&
                vk_obj3d_getpointfaceindex(o, 1, 0) == 5 && vk_obj3d_getpointfaceindex(o, 2, 0) == 0;
       }},
  };
  // Rows run in table order and depend on it: the refused render 26 expects the 12 of an earlier
  // row, and the refused channel counts expect the 3 set before them. Insert or move a row only
  // with its neighbours in mind.
  for (const Case &c : cases) {
    c.edit(o);
    EXPECT_TRUE(c.check(o)) << c.what;
  }
}

TEST_F(Obj3dEditTest, DeletingPointsAndFaces) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  t.normals();
  // Gives each normal its own point index as x, so a shifted normal can be recognised after the
  // deletion.
  for (int i = 0; i < 8; i++) vk_obj3d_setnormalsrc(o, i, static_cast<float>(i), 0, 0);
  // Point 2 belongs to faces 0 (z-), 3 (y+) and 4 (x-): they go with their face points.
  vk_obj3d_deletepoint(o, 2);
  EXPECT_EQ(o->nbface, 3);
  EXPECT_EQ(o->nbpointface, 12);
  EXPECT_EQ(o->nbpoint, 7);
  EXPECT_EQ(o->nbnormal, 7);  // its normal went too
  // Slot 2 now holds what was normal 3: the list closes up in step with the points.
  EXPECT_EQ(get3(vk_obj3d_getnormalsrc, o, 2).x, 3.0f);
  // The remaining faces: z+ (4 5 7 6), y- (0 1 5 4), x+ (1 3 7 5), indices above 2 one lower.
  const int expect[3][4] = {{3, 4, 6, 5}, {0, 1, 4, 3}, {1, 2, 6, 4}};
  for (int f = 0; f < 3; f++) {
    // The runs must be packed again without gaps, at 0, 4 and 8, although the surviving faces were
    // numbers 1, 2 and 5.
    EXPECT_EQ(o->face[f].firstpointface, 4 * f);
    for (int k = 0; k < 4; k++) EXPECT_EQ(vk_obj3d_getpointfaceindex(o, f, k), expect[f][k]) << f << " " << k;
  }
  // The per-frame buffers follow the counts of a bound object.
  EXPECT_NE(o->pointdst3d.get(), nullptr);
  // Index 6 is the last one valid with seven points, so this reaches the end of the resized
  // buffer.
  vk_obj3d_setpointdst3d(o, 6, 1, 2, 3);
  EXPECT_EQ(get3(vk_obj3d_getpointdst3d, o, 6).z, 3.0f);

  // Deleting the first of two triangles leaves the second at face point 0.
  vk_testobj3d u;
  // Points lie at (i, i * i, 0), so no three are in line and each has its own x and y: (3, 9, 0)
  // can only be point 3.
  for (int i = 0; i < 4; i++) u.point(static_cast<float>(i), static_cast<float>(i * i), 0);
  vk_obj3d_insertface(u.obj, 0, 1, 2);
  vk_obj3d_insertface(u.obj, 1, 2, 3);
  vk_obj3d_insertface(u.obj, 1, 2, 4);  // point 4 does not exist: refused
  ASSERT_EQ(u.obj->nbface, 2);
  // The defaults cover all four channels, also those beyond the channel count of the face.
  EXPECT_EQ(u.obj->face[0].render[3], 2);
  EXPECT_EQ(u.obj->face[0].color[2][1], 255);
  vk_obj3d_deleteface(u.obj, 0);
  EXPECT_EQ(u.obj->nbface, 1);
  EXPECT_EQ(u.obj->face[0].firstpointface, 0);
  // Deleting a face leaves the points and their numbers alone: the second triangle, 1 2 3, still
  // ends in point 3.
  EXPECT_EQ(vk_obj3d_getpointfaceindex(u.obj, 0, 2), 3);
  float x, y, z;
  // The face point getter adds the object's position to the source point: 3 + 10 = 13 in x, while
  // y stays 9.
  vk_obj3d_setpos(u.obj, 10, 0, 0);
  vk_obj3d_getpointface(u.obj, 0, 2, &x, &y, &z);
  EXPECT_EQ(x, 13.0f);
  EXPECT_EQ(y, 9.0f);
}

TEST_F(Obj3dEditTest, KeysKeepTheSignOfTheirPredecessor) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  // The initialisers give the position first, then x, y, z, w. A quaternion and its negation are
  // the same rotation, so a key can be negated to agree with the one before it. Here the product
  // of the two is -1, so q1 is stored with w = 1, and its position is not negated.
  vk_tquatern q0 = {0, 0, 0, 0, 0, 0, 1}, q1 = {1, 2, 3, 0, 0, 0, -1}, got;
  vk_obj3d_insertquaternanim(o, 0, &q0);
  vk_obj3d_insertquaternanim(o, 1, &q1);
  vk_obj3d_getindexedquaternanim(o, 1, &got);
  EXPECT_EQ(got.w, 1.0f);
  EXPECT_EQ(got.posx, 1.0f);
  // Orthogonal rotations keep their signs (difference and sum of equal length).
  vk_tquatern q2 = {0, 0, 0, 0, 0, -1, 0};
  vk_obj3d_insertquaternanim(o, 2, &q2);
  vk_obj3d_getindexedquaternanim(o, 2, &got);
  EXPECT_EQ(got.z, -1.0f);
  // Setting key 0 to the negation of key 1 flips key 1 (and so key 2 after it), never key 0.
  vk_tquatern n = {0, 0, 0, 0, 0, 0.6f, -0.8f};
  // The product of the new key 0 with key 1 is -0.8 * 1, which is negative, so key 1 turns to w =
  // -1. Key 0 has no predecessor and keeps the sign it was given.
  vk_obj3d_setindexedquaternanim(o, 0, &n);
  vk_obj3d_getindexedquaternanim(o, 0, &got);
  EXPECT_EQ(got.w, -0.8f);
  vk_obj3d_getindexedquaternanim(o, 1, &got);
  EXPECT_EQ(got.w, -1.0f);
  vk_obj3d_getindexedquaternanim(o, 2, &got);
  EXPECT_EQ(got.z, -1.0f);  // product with key 1 is 0: kept
  // Out of range: nothing inserted, zeros read; null records change nothing.
  vk_obj3d_insertquaternanim(o, 4, &q0);
  vk_obj3d_insertquaternanim(o, -1, &q0);
  vk_obj3d_insertquaternanim(o, 0, nullptr);
  // With three keys, 3 is a valid place to insert but not a key to set, so this must be refused.
  vk_obj3d_setindexedquaternanim(o, 3, &q0);
  EXPECT_EQ(o->nbquaternanim, 3);
  vk_obj3d_getindexedquaternanim(o, 3, &got);
  EXPECT_EQ(got.w, 0.0f);
  EXPECT_EQ(got.posx, 0.0f);
  // Whole animations copy keys with their stored signs.
  vk_testobj3d u;
  vk_tquatern a = {0, 0, 0, 1, 0, 0, 0}, b = {0, 0, 0, -1, 0, 0, 0};
  // Fills the key array directly, because inserting b after a would flip its sign (their product
  // is -1). The memory comes from vk_mem_alloc since the fixture's destructor frees it with the
  // object's other arrays.
  u.obj->quaternanim = static_cast<vk_tquatern *>(vk_mem_alloc(2 * sizeof(vk_tquatern), VK_HERE));
  u.obj->quaternanim[0] = a;
  u.obj->quaternanim[1] = b;
  u.obj->nbquaternanim = 2;
  // Inserting at 3, the end of the list, puts a and b at 3 and 4. Key 4 keeps x = -1: the sign
  // rule is not applied inside a copied animation.
  vk_obj3d_insertanim(o, 3, u.obj);
  ASSERT_EQ(o->nbquaternanim, 5);
  EXPECT_EQ(o->quaternanim[4].x, -1.0f);
  vk_obj3d_deleteanim(o, 1, 2);
  EXPECT_EQ(o->nbquaternanim, 3);
  vk_obj3d_deletequaternanim(o, 5);
  EXPECT_EQ(o->nbquaternanim, 3);
  vk_obj3d_freeanim(o);
  EXPECT_EQ(o->nbquaternanim, 0);

  // Random lists, inserted and set at random places: every consecutive pair ends with a
  // non-negative product (ties keep their sign).
  std::mt19937 random(64);
  std::uniform_real_distribution<float> c(-1, 1);
  std::uniform_int_distribution<int> sign(0, 3);
  int rounds = vk_test_fuzzrounds(2000);
  for (int r = 0; r < rounds; r++) {
    int n = 1 + r % 12;
    for (int k = 0; k < n; k++) {
      vk_tquatern q = {c(random), c(random), c(random), c(random), c(random), c(random), c(random)};
      if (sign(random) == 0) q.x = 0, q.y = 0;  // products of exactly 0 now and then
      // The first step of a round must insert, since the list is empty and 0 to count - 1 would be
      // no valid range for a set. An insert may also use the count itself, which appends.
      if (k > 0 && sign(random) == 1)
        vk_obj3d_setindexedquaternanim(o, std::uniform_int_distribution<int>(0, o->nbquaternanim - 1)(random), &q);
      else
        vk_obj3d_insertquaternanim(o, std::uniform_int_distribution<int>(0, o->nbquaternanim)(random), &q);
    }
    for (int k = 0; k + 1 < o->nbquaternanim; k++) {
      const vk_tquatern &p = o->quaternanim[k], &q = o->quaternanim[k + 1];
      // The product of two floats is exact in a double, so float rounding in this check does not
      // create a false negative; the comparison allows no tolerance.
      double d = double(p.x) * q.x + double(p.y) * q.y + double(p.z) * q.z + double(p.w) * q.w;
      ASSERT_GE(d, 0.0) << "round " << r << " key " << k;
    }
    // Empties the list so that the next round again starts without keys and without a predecessor
    // from this one.
    vk_obj3d_freequaternanim(o);
  }
}

TEST_F(Obj3dEditTest, MorphFramesAndBounds) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  t.normals();
  vk_obj3d_insertmorphanim(o, 0);
  vk_obj3d_insertmorphanim(o, 1);
  // x tells the frame (1 or 2) and y the point, so a value read later shows which frame and point
  // it came from.
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 8; i++) vk_obj3d_setindexedmorphanim(o, k, i, float(k + 1), float(i), 0);
  EXPECT_EQ(o->nbnormal, 0);  // dropped by the first insert
  // Inserting between the two frames adds a frame of zeros at 1 and moves the old frame 1, marked
  // by x = 2, to 2.
  vk_obj3d_insertmorphanim(o, 1);
  ASSERT_EQ(o->nbmorphanim, 3);
  float x, y, z;
  vk_obj3d_getindexedmorphanim(o, 1, 5, &x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
  vk_obj3d_getindexedmorphanim(o, 2, 5, &x, &y, &z);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 5.0f);
  vk_obj3d_deletemorphanim(o, 1, 1);
  ASSERT_EQ(o->nbmorphanim, 2);
  vk_obj3d_getindexedmorphanim(o, 1, 5, &x, &y, &z);
  EXPECT_EQ(x, 2.0f);
  // Only one frame remains from index 1 on, so a count of 5 is refused as a whole and not cut down
  // to 1.
  vk_obj3d_deletemorphanim(o, 1, 5);  // past the end: nothing
  EXPECT_EQ(o->nbmorphanim, 2);
  // Objects of 8 and 9 points: -1, nothing changes; an object without points: -1 (no division).
  vk_testobj3d nine, none;
  for (int i = 0; i < 9; i++) nine.point(0, 0, 0);
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(o, 0, nine.obj), -1);
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(o, 0, nullptr), -1);
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(none.obj, 0, nine.obj), -1);
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(none.obj, 0, none.obj), -1);
  EXPECT_EQ(none.obj->nbmorphanim, 0);
  EXPECT_EQ(none.obj->nbmorphpoint, 0);
  EXPECT_EQ(o->nbmorphanim, 2);
  // A frame from an object's own points; the morph plays it; after the frames go the pose stays.
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(o, 2, o), 0);
  ASSERT_EQ(o->nbmorphanim, 3);
  vk_obj3d_getindexedmorphanim(o, 2, 7, &x, &y, &z);
  EXPECT_EQ(x, 0.5f);
  vk_tobj3droad road = {};
  vk_obj3d_updatemorph(&road, o);
  vk_obj3d_freemorphanim(o);
  EXPECT_EQ(o->nbmorphanim, 0);
  // Point 5 had x = 0.5 in the cube; 1 is the mark of frame 0. The morph therefore wrote into the
  // source points, and freeing the frames does not restore the old shape.
  EXPECT_EQ(get3(vk_obj3d_getpointsrc3d, o, 5).x, 1.0f);
  // Bounds of (-1, 0, 0) and (3, 2, 0): centre (1, 1, 0), radius sqrt 5, size (2.5, 1.5, 0.5).
  vk_testobj3d b;
  b.point(-1, 0, 0);
  b.point(3, 2, 0);
  vk_obj3d_computesphere(b.obj);
  EXPECT_VEC(b.obj->spherepos, 1, 1, 0);
  EXPECT_FLOAT_EQ(b.obj->sphere, std::sqrt(5.0f));
  // The size is half the extent plus 0.5 on each axis: 4 / 2 + 0.5, 2 / 2 + 0.5 and 0 + 0.5, so a
  // flat axis never ends up with size 0.
  EXPECT_VEC(b.obj->size, 2.5f, 1.5f, 0.5f);
  float box[6];
  vk_obj3d_setpos(b.obj, 10, 0, 0);
  vk_obj3d_calculatebox(b.obj, &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
  // The box comes as minimum and maximum for each axis in turn, moved by the position and without
  // the 0.5 margin: -1 + 10 = 9 and 3 + 10 = 13.
  EXPECT_EQ(box[0], 9.0f);
  EXPECT_EQ(box[1], 13.0f);
  EXPECT_EQ(box[3], 2.0f);
}

TEST_F(Obj3dEditTest, InsertedPointsJoinTheFramesAndNormals) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  for (int i = 0; i < 3; i++) t.point(float(i), 0, 0);
  vk_obj3d_insertmorphanim(o, 0);
  vk_obj3d_insertmorphanim(o, 1);
  vk_obj3d_setindexedmorphanim(o, 1, 2, 9, 9, 9);
  vk_obj3d_makepointer(o, t.scene);
  vk_obj3d_insertpoint(o, 5, 6, 7);
  ASSERT_EQ(o->nbpoint, 4);
  EXPECT_EQ(o->nbmorphanim, 2);
  // The frame points grow with the object, from 2 * 3 to 2 * 4. The mark at frame 1, point 2 must
  // still be found there after the frames are spread out.
  EXPECT_EQ(o->nbmorphpoint, 8);
  float x, y, z;
  vk_obj3d_getindexedmorphanim(o, 1, 2, &x, &y, &z);
  EXPECT_EQ(x, 9.0f);
  vk_obj3d_getindexedmorphanim(o, 1, 3, &x, &y, &z);
  // The new point enters the frames with its own coordinates, not with zeros, so it does not jump
  // to the origin when a frame plays.
  EXPECT_EQ(y, 6.0f);
  // The next morph reads whole frames and the per-frame buffers hold the new point.
  vk_tobj3droad road = {};
  road.count = 1;
  road.morphspeed = 0x8000;
  vk_obj3d_updatemorph(&road, o);
  vk_obj3d_setpointdst3d(o, 3, 1, 1, 1);
  EXPECT_EQ(get3(vk_obj3d_getpointdst3d, o, 3).x, 1.0f);
  // With normals: a zero normal, in the frames too; normals are bounded by their own count.
  vk_testobj3d n;
  for (int i = 0; i < 3; i++) n.point(float(i), 0, 0);
  n.normals();
  vk_obj3d_setnormalsrc(n.obj, 2, 0, 1, 0);
  // Inserting a morph frame drops the normals, so an object with both has to be put together by
  // hand: 2 frames of 3 entries in each array, with counts to match.
  n.obj->morphnormal = static_cast<vk_tvector3 *>(vk_mem_clearalloc(6 * sizeof(vk_tvector3), VK_HERE));
  n.obj->nbmorphnormal = 6;
  n.obj->morphpoint = static_cast<vk_tvector3 *>(vk_mem_clearalloc(6 * sizeof(vk_tvector3), VK_HERE));
  n.obj->nbmorphpoint = 6;
  n.obj->nbmorphanim = 2;
  vk_obj3d_insertpoint(n.obj, 1, 1, 1);
  EXPECT_EQ(n.obj->nbnormal, 4);
  EXPECT_EQ(n.obj->nbmorphnormal, 8);
  EXPECT_EQ(get3(vk_obj3d_getnormalsrc, n.obj, 3).y, 0.0f);
  EXPECT_EQ(get3(vk_obj3d_getnormalsrc, n.obj, 2).y, 1.0f);
  vk_obj3d_setnormaldst(n.obj, 3, 4, 4, 4);
  EXPECT_EQ(get3(vk_obj3d_getnormaldst, n.obj, 3).x, 4.0f);
  // Shrinks only the count, so the normal (0, 1, 0) is still in memory at slot 2, and reading 0
  // proves that the count is the bound.
  n.obj->nbnormal = 2;  // fewer normals than points: the rest reads zeros
  EXPECT_EQ(get3(vk_obj3d_getnormalsrc, n.obj, 2).y, 0.0f);
  vk_obj3d_setnormalsrc(n.obj, 3, 1, 1, 1);
  // The count must go back up before the read: only then does slot 3 show whether the refused
  // write reached memory.
  n.obj->nbnormal = 4;
  EXPECT_EQ(get3(vk_obj3d_getnormalsrc, n.obj, 3).x, 0.0f);
}

TEST_F(Obj3dEditTest, FaceAndVertexNormals) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  EXPECT_VEC(facenormal(o, 0), 0, 0, -1);
  EXPECT_VEC(facenormal(o, 5), 1, 0, 0);
  // 6 is the first index past the cube's faces; a bad index answers (0, -1, 0), a usable
  // direction, and not a zero vector.
  EXPECT_VEC(facenormal(o, 6), 0, -1, 0);  // bad index
  // Corner 0 on the z- face: that face's normal alone; with smoothlight, the three faces sharing it.
  EXPECT_VEC(pointnormal(o, 0, 0), 0, 0, -1);
  vk_obj3d_setsmoothlight(o);
  // The faces at corner 0 point to -x, -y and -z. Their sum (-1, -1, -1) has length sqrt 3, so
  // each part of the unit normal is about -0.577.
  float s = 1.0f / std::sqrt(3.0f);
  EXPECT_VEC(pointnormal(o, 0, 0), -s, -s, -s);
  EXPECT_VEC(pointnormal(o, 0, 7), 0, 0, 0);  // bad position
  // A two-point face and a degenerate one.
  vk_testobj3d d;
  d.point(0, 0, 0);
  d.point(1, 0, 0);
  d.point(2, 0, 0);
  d.face({0, 1});
  d.face({0, 1, 2});
  EXPECT_VEC(facenormal(d.obj, 0), 0, -1, 0);
  EXPECT_VEC(facenormal(d.obj, 1), 0, -1, 0);
  EXPECT_VEC(pointnormal(d.obj, 1, 1), 0, -0.9999f, 0);
  // Compares exactly, since this path must give the constant -0.9999 itself, not a value near it.
  EXPECT_EQ(pointnormal(d.obj, 1, 1).y, -0.9999f);
  float c[3];
  vk_obj3d_getfacecenter(d.obj, 1, &c[0], &c[1], &c[2]);
  EXPECT_EQ(c[0], 1.0f);
  // An object with normals answers its normal.
  t.normals();
  vk_obj3d_setnormalsrc(o, 0, 0.5f, 0.25f, 0);
  // Position 0 of face 2 is point 0. Its stored normal wins over the face normals even with
  // smoothlight still on, and comes back at its stored length, not scaled to 1.
  EXPECT_VEC(pointnormal(o, 2, 0), 0.5f, 0.25f, 0);
}

TEST_F(Obj3dEditTest, InsideTests) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  // The inside test rejects by the sphere first, so the sphere has to be computed before it. For
  // this cube the radius is sqrt 0.75, about 0.87.
  vk_obj3d_computesphere(o);
  vk_obj3d_setpos(o, 100, 0, 0);
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(o, 100, 0, 0), 1);
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(o, 100.5f, 0, 0), 1);  // on a face: inside
  // 0.6 from the centre is still within the sphere, so here the faces decide.
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(o, 100.6f, 0, 0), 0);
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(o, 0, 0, 0), 0);        // beyond the sphere
  // With a radius of 100 the sphere lets the point through, which leaves the answer to the faces
  // alone.
  o->sphere = 100;
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(o, 100, 0.7f, 0), 0);
  // The destination test reads the last frame's points.
  vk_obj3d_makepointer(o, t.scene);
  // Sets by hand what the destination test needs: the matrix and position first, as the transform
  // uses them to fill the destination points, then the sphere's own destination centre. The cube
  // then reaches from z = 49.5 to 50.5, between the two points tested.
  vk_math_matrixsetidentity(&o->matrix);
  o->posdst = {0, 0, 50};
  vk_obj3d_transformpoints(o);
  o->sphereposdst = {0, 0, 50};
  EXPECT_EQ(vk_obj3d_testcol3dinsidedst(o, 0.2f, -0.2f, 50.3f), 1);
  EXPECT_EQ(vk_obj3d_testcol3dinsidedst(o, 0.2f, -0.2f, 50.6f), 0);
}

// Bad indices and arguments: getters read 0, setters and edits change nothing, nothing crashes.
TEST_F(Obj3dEditTest, BadInputChangesNothing) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  vk_obj3d_makepointer(o, t.scene);
  const int nbface = o->nbface, nbpoint = o->nbpoint, nbpf = o->nbpointface;
  // Byte copies of the faces and face points are compared at the end, so a stray write to any
  // field is caught, also one that no getter shows.
  std::vector<unsigned char> before(reinterpret_cast<unsigned char *>(o->face.get()),
                                    reinterpret_cast<unsigned char *>(o->face.get() + nbface));
  std::vector<unsigned char> pfbefore(reinterpret_cast<unsigned char *>(o->pointface.get()),
                                      reinterpret_cast<unsigned char *>(o->pointface.get() + nbpf));
  // The two nearest bad indices: one below the first face and one past the last.
  const int bads[] = {-1, nbface};
  for (int f : bads) {
    vk_obj3d_setfacerender(o, f, 0, 3);
    vk_obj3d_setfacenbchannel(o, f, 2);
    vk_obj3d_setfacecolor(o, f, 0, 1, 1, 1, 1);
    vk_obj3d_setfacematerial(o, f, 0, 1);
    vk_obj3d_setfaceflag(o, f, 1);
    vk_obj3d_setfaceeffectchannel(o, f, 1);
    vk_obj3d_setfacesmoothinggroup(o, f, 2);
    vk_obj3d_deleteface(o, f);
    vk_obj3d_deletefacepoint(o, f, 0);
    vk_obj3d_setpointfacecoordmap(o, f, 0, 0, 1, 1);
    vk_obj3d_setpointfacecolor(o, f, 0, 1, 1, 1, 1);
    EXPECT_EQ(vk_obj3d_getfacerender(o, f, 0), 0);
    EXPECT_EQ(vk_obj3d_getnbpointface(o, f), 0);
    EXPECT_EQ(vk_obj3d_getpointfaceindex(o, f, 0), 0);
  }
  // The cube's faces have four points and a face has four channels, so 4 is the first bad value
  // for both meanings of k.
  for (int k : {-1, 4}) {  // face point positions and channels
    vk_obj3d_deletefacepoint(o, 0, k);
    vk_obj3d_setpointfacecoordmap(o, 0, k, 0, 1, 1);
    vk_obj3d_setpointfacecoordmap(o, 0, 0, k, 1, 1);
    vk_obj3d_setpointfacecolor(o, 0, k, 1, 1, 1, 1);
    vk_obj3d_setfacerender(o, 0, k, 3);
    vk_obj3d_setfacematerial(o, 0, k, 1);
    EXPECT_EQ(vk_obj3d_getfacematerial(o, 0, k), 0);
  }
  for (int p : {-1, nbpoint}) {
    vk_obj3d_deletepoint(o, p);
    vk_obj3d_setpointsrc3d(o, p, 1, 1, 1);
    vk_obj3d_setpointdst3d(o, p, 1, 1, 1);
    vk_obj3d_setpointdst2d(o, p, 1, 1, 1);
    vk_obj3d_setnormalsrc(o, p, 1, 1, 1);
    vk_obj3d_setnormaldst(o, p, 1, 1, 1);
    // One bad corner is enough to refuse the whole face, even though 0 and 1 exist.
    vk_obj3d_insertface(o, p, 0, 1);
    vk_obj3d_setindexedmorphanim(o, 0, p, 1, 1, 1);
    EXPECT_EQ(get3(vk_obj3d_getpointsrc3d, o, p).x, 0.0f);
    EXPECT_EQ(get3(vk_obj3d_getpointdst2d, o, p).x, 0.0f);
  }
  // There are no frames or keys yet, so 0 would be a valid place to insert a frame; 1 is the first
  // that is not.
  for (int frame : {-1, 1}) {
    vk_obj3d_insertmorphanim(o, frame);
    vk_obj3d_deletemorphanim(o, frame, 1);
    vk_obj3d_deleteanim(o, frame, 1);
    vk_obj3d_deletequaternanim(o, frame);
  }
  EXPECT_EQ(o->nbface, nbface);
  EXPECT_EQ(o->nbpoint, nbpoint);
  EXPECT_EQ(o->nbpointface, nbpf);
  EXPECT_EQ(o->nbmorphanim, 0);
  EXPECT_EQ(memcmp(before.data(), o->face.get(), before.size()), 0);
  EXPECT_EQ(memcmp(pfbefore.data(), o->pointface.get(), pfbefore.size()), 0);
  // Coordinates of 1e5 are kept as points (only texture coordinates are clamped).
  vk_obj3d_setpointsrc3d(o, 0, 1e5f, -1e5f, 1e5f);
  EXPECT_EQ(get3(vk_obj3d_getpointsrc3d, o, 0).y, -1e5f);
  // A null object: zeros and nothing done.
  vk_tobj3d *null = nullptr;
  // Starts at 1 so that a 0 afterwards proves the getter wrote to its outputs despite the null
  // object.
  float x = 1, y = 1, z = 1;
  vk_obj3d_getpos(null, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(vk_obj3d_getmatrix(null), nullptr);
  EXPECT_EQ(vk_obj3d_getnbface(null), 0);
  vk_obj3d_hide(null);
  vk_obj3d_insertpoint(null, 1, 1, 1);
  vk_obj3d_deletepoint(null, 0);
  vk_obj3d_insertmorphanim(null, 0);
  // A null target answers 0, unlike a null source or unequal point counts, which answer -1.
  EXPECT_EQ(vk_obj3d_insertmorphanimobj3d(null, 0, o), 0);
  EXPECT_EQ(vk_obj3d_testcol3dinsidesrc(null, 0, 0, 0), 0);
  vk_obj3d_getnormalface(null, 0, &x, &y, &z);
  // The null object gets the same fallback normal as a bad face index.
  EXPECT_EQ(y, -1.0f);
  vk_tobj3droad road = {};
  EXPECT_EQ(vk_obj3d_frameroad(&road, null), -1);
}

}  // namespace
