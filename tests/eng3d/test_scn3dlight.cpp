// Scene lighting: known answers of every light (clamps at both ends, truncation, N.L, the sphere
// test, hidden objects, the light reset), identical colours on 1, 2, 4 and 8 cores for random
// lights, the static forms against the camera, and the lights' profiler element.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dtest.h"
#include "render/vk_renderrecorder.h"

namespace {

// Lights small scenes of square objects and checks the destination colours byte by byte. litscene
// builds a scene whose transformed data is already filled in, so a light can be called without a
// transform pass. Each test then applies lights and reads the result through dst or colours.
// Lights add to the destination colours already there, so a test that needs one light's own result
// starts from a new scene or copies the source colours back first. The last test writes the same
// geometry and lights to a text file and compares the engine's output with a Python model's.
class Scn3dLightTest : public VkRenderTest {
 protected:
  // The base fixture comes up first, then the stream module, then threads; TearDown undoes them in
  // the reverse order.
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
    vk_thread_install();
  }
  // The core count is set back to 0 while the thread module is still installed, so a count chosen
  // by one test does not carry over into the next.
  void TearDown() override {
    vk_scn3dintern::setnbcore(0);
    vk_thread_uninstall();
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }
};

// n square objects along x, every third with normals (normal-lit through envlight), colours
// given per face point; the destination data is what a transform with an identity camera gives.
vk_tscn3d *litscene(int n, uint8_t red = 100, bool normals = true) {
  // Object i sits at x = 10 i with corners 2 away from its centre, so its neighbours' squares do
  // not touch. Byte 0 of a colour is the alpha the lights must leave at 77; bytes 1 to 3 are red,
  // green and blue. Green is 50 + i, so it also tells which object a colour came from.
  chunk3dtool::scene d;
  for (int i = 0; i < n; i++) {
    chunk3dtool::scenobject o = chunk3dtool::quadobject("l" + std::to_string(i), static_cast<float>(i) * 10.0f, 0, 0, 2.0f);
    for (auto &pf : o.pointfaces) {
      pf.colorsrc[0] = 77;
      pf.colorsrc[1] = red;
      pf.colorsrc[2] = static_cast<uint8_t>(50 + i);
      pf.colorsrc[3] = 200;
    }
    // With normals on, objects 0, 3, 6 and so on are lit by N.L and the others by distance alone.
    // All four normals have length 1 (0.6 and 0.8 give 0.36 + 0.64), so the expected values need
    // no extra scaling.
    if (normals && i % 3 == 0) {
      o.normals = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, 1}, {0.6f, 0, 0.8f}};
      o.flag = vk_obj3d_flagenvlight;
    }
    d.objects.push_back(o);
    d.roots.push_back(i);
  }
  std::string path = VkScn3dTest::write(chunk3dtool::scen(d), "light.scn");
  vk_tscn3d *s = nullptr;
  vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
  // The loop is skipped when the load fails, and the null scene is returned to the caller.
  for (int i = 0; s && i < s->nbobj3d; i++) {
    vk_tobj3d &o = s->obj3d[i];
    // An identity camera at the origin leaves positions as they are, so the camera-space fields
    // are copies, and each point is its source plus the object's position.
    o.posdst = o.pos;
    o.sphereposdst = o.spherepos;
    for (int k = 0; k < o.nbpoint; k++)
      o.pointdst3d[k] = {o.pointsrc3d[k].x + o.pos.x, o.pointsrc3d[k].y + o.pos.y, o.pointsrc3d[k].z + o.pos.z};
    for (int k = 0; k < o.nbnormal; k++) o.normaldst[k] = o.normalsrc[k];
    // The destination starts equal to the source, so an object that no light reaches still reads
    // as its source colour.
    for (int k = 0; k < o.nbpointface; k++) memcpy(o.pointface[k].colordst, o.pointface[k].colorsrc, 4);
  }
  return s;
}

// Packs each object's flags as text and its destination colours as raw bytes into one string. Two
// runs compare equal only if the flags agree as well as the colours.
std::string colours(vk_tscn3d *s) {
  std::string out;
  for (int i = 0; i < s->nbobj3d; i++) {
    const vk_tobj3d &o = s->obj3d[i];
    out += std::to_string(o.flag) + ":";
    for (int k = 0; k < o.nbpointface; k++) out.append(reinterpret_cast<const char *>(o.pointface[k].colordst), 4);
  }
  return out;
}

// Points at the four destination bytes of one face point. The pointer goes into the scene's own
// memory, so it must not be used after vk_scn3d_free.
const uint8_t *dst(vk_tscn3d *s, int obj, int pf) { return s->obj3d[obj].pointface[pf].colordst; }

TEST_F(Scn3dLightTest, AmbientClampsBothEndsAndKeepsAlpha) {
  vk_tscn3d *s = litscene(2);
  // Object 1 starts at red 100, green 51, blue 200. Red 100 - 300 stops at 0, green becomes 61,
  // and blue 200 + 300 stops at 255.
  vk_scn3d_addambientdst(s, -300, 10, 300);
  EXPECT_EQ(dst(s, 1, 0)[0], 77);
  EXPECT_EQ(dst(s, 1, 0)[1], 0);
  EXPECT_EQ(dst(s, 1, 0)[2], 61);
  EXPECT_EQ(dst(s, 1, 0)[3], 255);
  EXPECT_TRUE(s->obj3d[1].flag & vk_obj3d_flagdynamiclightset);
  // Factors are in 256ths: 51 x 512 >> 8 is 102 and 200 x 128 >> 8 is 100. Red returns to 100
  // although the light before had left it at 0, which shows that the product starts from the
  // source.
  vk_scn3d_mulambientdst(s, 256, 512, 128);  // from the source colours again
  EXPECT_EQ(dst(s, 1, 0)[1], 100);
  EXPECT_EQ(dst(s, 1, 0)[2], 102);
  EXPECT_EQ(dst(s, 1, 0)[3], 100);
  vk_scn3d_mulambientdst(s, 300, -5, 256);
  EXPECT_EQ(dst(s, 0, 0)[1], 117);  // 300 x 100 >> 8
  EXPECT_EQ(dst(s, 0, 0)[2], 0);
  EXPECT_EQ(dst(s, 0, 0)[0], 77);
  // Bakes change the source colours of every object, hidden ones too.
  vk_obj3d_hide(s->obj3d.get() + 1);
  // From here the source colours change. Red 100 + 200 stops at 255 and green 51 - 100 at 0, and
  // the next product works on these results: 255 x 0.5 is 127.5, cut to 127, while blue times -1
  // stops at 0.
  vk_scn3d_addambient(s, 200, -100, 0);
  EXPECT_EQ(s->obj3d[1].pointface[0].colorsrc[1], 255);
  EXPECT_EQ(s->obj3d[1].pointface[0].colorsrc[2], 0);
  vk_scn3d_mulambient(s, 0.5f, 2.0f, -1.0f);
  EXPECT_EQ(s->obj3d[1].pointface[0].colorsrc[1], 127);
  EXPECT_EQ(s->obj3d[1].pointface[0].colorsrc[3], 0);
  // Clearing blackens both source and destination and keeps alpha. The OR of the three bytes is 0
  // only when each of them is 0.
  vk_scn3d_clearlight(s);
  const vk_tobj3dpointface &pf = s->obj3d[0].pointface[2];
  EXPECT_EQ(pf.colorsrc[0], 77);
  EXPECT_EQ(pf.colorsrc[1] | pf.colorsrc[2] | pf.colorsrc[3], 0);
  EXPECT_EQ(pf.colordst[0], 77);
  EXPECT_EQ(pf.colordst[1] | pf.colordst[2] | pf.colordst[3], 0);
  vk_scn3d_free(s);
}

TEST_F(Scn3dLightTest, OmniAndParallelKnownAnswers) {
  // The lambdas capture nothing, so they convert to plain function pointers and the cases can sit
  // in a simple table.
  struct lightcase {
    const char *name;
    int obj, pf;  // the face point read
    void (*run)(vk_tscn3d *);
    int red, green;  // expected destination red and green
    bool lit;        // bit 18 of the object
  } cases[] = {
      // Object 1 (no normals) at x 10: face point 0 lies on point (8, -2, 0).
      {"distance only", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 100, 0, 8, -2, 5, 10); }, 150, 101, true},
      {"at the light", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 30, 0, 0, 8, -2, 0, 10); }, 130, 51, true},
      {"cap at 255", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 900, 0, 0, 8, -2, 0, 10); }, 255, 51, true},
      {"negative clamps at 0", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, -900, -20, 0, 8, -2, 0, 10); }, 0, 31, true},
      {"out of reach", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 100, 0, 10, 0, 30, 10); }, 100, 51, false},
      {"radius 0", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 100, 0, 10, 0, 1, 0); }, 100, 51, false},
      // Object 0 has normals: point 0 normal (0, 0, 1); light 6 above: k = 1 x (1 - 6/10), which
      // is 0.39999998 in floats, so 100 k truncates to 39.
      {"N.L", 0, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 50, 0, -2, -2, 6, 10); }, 139, 69, true},
      {"N.L at the light", 0, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 50, 0, -2, -2, 0, 10); }, 100, 50, true},
      {"N.L from behind", 0, 0, [](vk_tscn3d *s) { vk_scn3d_addomnidst(s, 100, 50, 0, -2, -2, -6, 10); }, 100, 50, true},
      // Parallel: reference 4 from the light, R 10: a = 0.6, C 100 -> 60 flat, 60 x N.L lit.
      {"parallel flat", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addparallelomnidst(s, 10, 0, 0, 100, -100, 0, 10, 0, 4, 10); }, 160, 0, true},
      {"parallel N.L", 0, 1, [](vk_tscn3d *s) { vk_scn3d_addparallelomnidst(s, 0, 0, 0, 100, 0, 0, 0, 0, 4, 10); }, 148, 50, true},
      {"parallel too far", 1, 0, [](vk_tscn3d *s) { vk_scn3d_addparallelomnidst(s, 10, 0, 0, 100, 0, 0, 10, 0, 40, 10); }, 100, 51, false},
  };
  // Each case gets a new scene, because a light adds to what earlier ones left. In "distance only"
  // the light is 5 away with radius 10, so half of 100 is added: red 150, green 51 + 50 = 101. In
  // "parallel N.L" face point 1 has normal z 0.8, so 60 x 0.8 = 48 gives red 148.
  for (const lightcase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tscn3d *s = litscene(3);
    c.run(s);
    EXPECT_EQ(dst(s, c.obj, c.pf)[1], c.red);
    EXPECT_EQ(dst(s, c.obj, c.pf)[2], c.green);
    EXPECT_EQ(dst(s, c.obj, c.pf)[0], 77);
    // The flag says that the light reached the object, not that a colour changed: "N.L from
    // behind" adds nothing and still sets it, while a light out of reach or with radius 0 leaves
    // it clear.
    EXPECT_EQ((s->obj3d[c.obj].flag & vk_obj3d_flagdynamiclightset) != 0, c.lit);
    vk_scn3d_free(s);
  }
}

TEST_F(Scn3dLightTest, HiddenObjectsStayDarkAndTheResetRestores) {
  vk_tscn3d *s = litscene(3);
  // Object 2 is hidden and object 1 carries the no-lighting flag, so only object 0 may change,
  // though both lights cover all three.
  vk_obj3d_hide(s->obj3d.get() + 2);
  s->obj3d[1].flag |= vk_obj3d_flaggeomnolightning;
  vk_scn3d_addambientdst(s, 40, 40, 40);
  vk_scn3d_addomnidst(s, 40, 40, 40, 10, 0, 0, 100);
  EXPECT_EQ(dst(s, 2, 0)[1], 100);
  EXPECT_EQ(dst(s, 1, 0)[1], 100);
  EXPECT_FALSE(s->obj3d[2].flag & vk_obj3d_flagdynamiclightset);
  EXPECT_GT(dst(s, 0, 0)[1], 100);
  // The reset brings the destination back to the source colour, clears the lit flag and sets a
  // second flag that records the reset.
  vk_scn3dintern::lightreset(s);
  EXPECT_EQ(dst(s, 0, 0)[1], 100);
  EXPECT_FALSE(s->obj3d[0].flag & vk_obj3d_flagdynamiclightset);
  EXPECT_TRUE(s->obj3d[0].flag & vk_obj3d_flagresetdynamiclightset);
  // Each component is held to 0 to 255 and the fraction is kept: -1 reads back as 0, 300 as 255,
  // and 12.5 unchanged. These values are exact in floats, so plain equality is enough.
  vk_scn3d_setenvlightcolor(s, -1.0f, 300.0f, 12.5f);
  float r, g, b;
  vk_scn3d_getenvlightcolor(s, &r, &g, &b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 255.0f);
  EXPECT_EQ(b, 12.5f);
  vk_scn3d_free(s);
  // A null scene and an empty one do nothing.
  vk_scn3d_addomnidst(nullptr, 1, 1, 1, 0, 0, 0, 1);
  vk_tscn3d *empty = vk_scn3d_new();
  vk_scn3d_addparallelomnidst(empty, 0, 0, 0, 1, 1, 1, 0, 0, 1, 10);
  vk_scn3d_mulambientdst(empty, 1, 1, 1);
  vk_scn3d_free(empty);
}

TEST_F(Scn3dLightTest, RandomLightsGiveTheSameColoursOnOneTwoFourAndEightCores) {
  std::string reference;
  // One core runs first and supplies the reference that the other three counts are held to.
  for (int cores : {1, 2, 4, 8}) {
    vk_scn3dintern::setnbcore(cores);
    vk_tscn3d *s = litscene(21);
    // The generator is seeded again for every core count, so each run draws the same lights in the
    // same order. The order matters because colours are clamped after each light: 250 + 100 - 100
    // ends at 155, but 250 - 100 + 100 at 250.
    std::mt19937 rng(63);
    // Positions reach 20 past both ends of the row of 21 objects (x 0 to 200), and radii can be
    // negative, so lights that miss and lights that do nothing are in the mix.
    std::uniform_real_distribution<float> pos(-20.0f, 220.0f), rad(-5.0f, 60.0f);
    std::uniform_int_distribution<int> col(-300, 300);
    vk_scn3d_mulambientdst(s, 200, 256, 300);
    for (int i = 0; i < 300; i++) {
      if (i % 2)
        vk_scn3d_addomnidst(s, col(rng), col(rng), col(rng), pos(rng), pos(rng) / 10, pos(rng) / 20, rad(rng));
      else
        vk_scn3d_addparallelomnidst(s, pos(rng), 0, 1, col(rng), col(rng), col(rng), pos(rng), pos(rng) / 10, 3,
                                    rad(rng) * 3);
      // True for i = 0, 50, 100 and so on up to 250, which puts ambient changes between the
      // positional lights.
      if (i % 50 == 0) vk_scn3d_addambientdst(s, col(rng), col(rng), col(rng));
    }
    std::string now = colours(s);
    if (cores == 1)
      reference = now;
    else
      EXPECT_TRUE(now == reference) << cores << " cores differ";
    vk_scn3d_free(s);
  }
}

// Every light, in every form and also when its radius makes it do nothing, times itself under the
// "Light" element and closes what it opened: a later pair of the element still counts. The light
// reset that ends a display is timed there too.
TEST_F(Scn3dLightTest, LightsTimeThemselvesUnderTheLightElement) {
  vk_profile_install();
  vk_profile_enable();
  const vk_tmatrix ahead = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  struct row {
    const char *what;
    bool works;  // lights objects (long enough to be timed)
    void (*run)(vk_tscn3d *s, const vk_tmatrix *m);
  } rows[] = {
      {"ambient", true, [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addambientdst(s, 10, 10, 10); }},
      {"multiply", true, [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_mulambientdst(s, 200, 200, 200); }},
      {"omni", true, [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addomnidst(s, 50, 50, 50, 100, 0, 0, 5000); }},
      {"omni radius 0", false, [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addomnidst(s, 50, 50, 50, 0, 0, 0, 0); }},
      {"parallel", true,
       [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addparallelomnidst(s, 0, 0, 0, 50, 50, 50, 1, 1, 1, 5000); }},
      {"parallel out of reach", false,
       [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addparallelomnidst(s, 0, 0, 0, 50, 50, 50, 90, 0, 0, 10); }},
      {"static omni", true,
       [](vk_tscn3d *s, const vk_tmatrix *m) {
         // The static form takes a non-const matrix pointer, so the cast relies on the call
         // leaving the matrix unwritten; ahead is a const object.
         vk_scn3d_addomnistatic(s, nullptr, 10, 0, -50, const_cast<vk_tmatrix *>(m), 9, 9, 9, 100, 0, 0, 5000);
       }},
      {"static omni radius -1", false,
       [](vk_tscn3d *s, const vk_tmatrix *m) {
         vk_scn3d_addomnistatic(s, nullptr, 10, 0, -50, const_cast<vk_tmatrix *>(m), 9, 9, 9, 100, 0, 0, -1);
       }},
      {"static ambient", true,
       [](vk_tscn3d *s, const vk_tmatrix *m) {
         vk_scn3d_addambientstatic(s, nullptr, 10, 0, -50, const_cast<vk_tmatrix *>(m), 9, 9, 9, 100, 0, 0, 5000);
       }},
      {"static ambient without a matrix", false,
       [](vk_tscn3d *s, const vk_tmatrix *) { vk_scn3d_addambientstatic(s, nullptr, 0, 0, 0, nullptr, 9, 9, 9, 0, 0, 0, 10); }},
      {"light reset", true,
       [](vk_tscn3d *s, const vk_tmatrix *) {
         // Marks all objects as lit first, so the reset has colours to restore and runs long
         // enough to be timed, whatever the rows before it left.
         for (int i = 0; i < s->nbobj3d; i++) s->obj3d[i].flag |= vk_obj3d_flagdynamiclightset;
         vk_scn3dintern::lightreset(s);
       }},
  };
  // Ends one measuring period and starts the next. The light's time is read after the second
  // latch, since the first only drops what was counted before the row ran.
  auto latch = [] {
    vk_sys_forcetimer(256);
    vk_profile_clear();
  };
  // The same 40 objects serve all rows, since only times are read here and the colours may pile
  // up.
  vk_tscn3d *s = litscene(40);
  ASSERT_NE(s, nullptr);
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    latch();
    r.run(s, &ahead);
    latch();
    if (r.works) {
      EXPECT_GT(vk_profile_getelementvalue(vk_profileelementid_light), 0);
    }
    // The element is closed again: a pair of its own spanning 1000 ticks counts them.
    vk_profile_beginelementtime(vk_profileelementid_light);
    // The unsigned difference stays right when the timer wraps between two reads: from 0xFFFFFF00
    // to 0x100 it is 512.
    const int start = vk_driver_getfasttimer();
    while (static_cast<uint32_t>(vk_driver_getfasttimer()) - static_cast<uint32_t>(start) < 1000u) {
    }
    vk_profile_endelementtime(vk_profileelementid_light);
    latch();
    EXPECT_GE(vk_profile_getelementvalue(vk_profileelementid_light), 1000);
  }
  vk_scn3d_free(s);
  // The forced timer and the profiler outlive the scene, so both are put back before the fixture's
  // TearDown.
  vk_sys_forcetimer(0);
  vk_profile_disable();
  vk_profile_uninstall();
}

TEST_F(Scn3dLightTest, StaticLightsCullAgainstTheCamera) {
  // Normals are off, so object 0 is lit like the others and the expected values depend on distance
  // and culling alone.
  vk_tscn3d *s = litscene(3, 100, false);
  vk_tmatrix ahead = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // Camera at z -50 looking down +z: every object in view.
  vk_scn3d_addomnistatic(s, nullptr, 10, 0, -50, &ahead, 100, 0, 0, 8, -2, 5, 10);
  EXPECT_EQ(dst(s, 1, 0)[1], 150);
  // A sphere of radius 1 around x 20 touches object 2 only. Ambient has no falloff here: face
  // point 0 lies outside that sphere at (18, -2, 0) and still gets the full 10.
  vk_scn3d_addambientstatic(s, nullptr, 10, 0, -50, &ahead, 10, 0, 0, 20, 0, 0, 1);
  EXPECT_EQ(dst(s, 2, 0)[1], 110);
  EXPECT_EQ(dst(s, 0, 0)[1], 100);
  // Behind the camera nothing is lit.
  vk_scn3d_addambientstatic(s, nullptr, 10, 0, 50, &ahead, 10, 0, 0, 20, 0, 0, 100);
  EXPECT_EQ(dst(s, 2, 0)[1], 110);
  vk_scn3d_free(s);
}

}  // namespace

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have
namespace {

// The process id keeps test processes that run at the same time from overwriting each other's
// files.
std::string tmppath(const std::string &name) {
  return vk_test_binarydir() + "/tests/scn3dlight_" + std::to_string(getpid()) + "_" + name;
}

// Nine significant digits are enough to read any float back to the same bits, so the model starts
// from the engine's exact inputs.
std::string exact(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

TEST_F(Scn3dLightTest, RandomLightsEqualTheNumpyModel) {
  vk_tscn3d *s = litscene(4);
  ASSERT_NE(s, nullptr);
  std::ostringstream in;
  for (int i = 0; i < s->nbobj3d; i++) {
    const vk_tobj3d &o = s->obj3d[i];
    in << "object " << ((o.flag & vk_obj3d_flagenvlight) ? 1 : 0) << " " << exact(o.posdst.x + o.sphereposdst.x) << " "
       << exact(o.posdst.y + o.sphereposdst.y) << " " << exact(o.posdst.z + o.sphereposdst.z) << " " << exact(o.sphere)
       << "\n";
    // Writes one line per face point: position, normal, then the source red, green and blue. A
    // point past the last normal gets three dashes, which keeps the number of fields the same.
    for (int k = 0; k < o.nbpointface; k++) {
      const vk_tobj3dpointface &pf = o.pointface[k];
      const vk_tvector3 &p = o.pointdst3d[pf.pointindex];
      in << "pf " << exact(p.x) << " " << exact(p.y) << " " << exact(p.z) << " ";
      if (pf.pointindex < o.nbnormal) {
        const vk_tvector3 &n = o.normaldst[pf.pointindex];
        in << exact(n.x) << " " << exact(n.y) << " " << exact(n.z);
      } else {
        in << "- - -";
      }
      in << " " << int{pf.colorsrc[1]} << " " << int{pf.colorsrc[2]} << " " << int{pf.colorsrc[3]} << "\n";
    }
  }
  std::mt19937 rng(2000);
  std::uniform_real_distribution<float> x(-12.0f, 45.0f), yz(-12.0f, 12.0f), r(-2.0f, 40.0f);
  std::uniform_int_distribution<int> col(-300, 300);
  std::vector<std::string> mine;
  for (int i = 0; i < 2000; i++) {
    // Initialisers in braces are evaluated left to right, so the draws have a fixed order. The
    // reference point q is drawn for omni lights too, so both kinds use up the same number of
    // draws.
    int c[3] = {col(rng), col(rng), col(rng)};
    float l[3] = {x(rng), yz(rng), yz(rng) / 4}, radius = r(rng), q[3] = {x(rng), yz(rng), yz(rng) / 4};
    for (int k = 0; k < s->nbobj3d; k++) {
      vk_tobj3d &o = s->obj3d[k];
      // Going back to the source colours makes each line the result of a single light, so one
      // mismatch does not spread to the lines after it.
      for (int p = 0; p < o.nbpointface; p++) memcpy(o.pointface[p].colordst, o.pointface[p].colorsrc, 4);
    }
    bool parallel = i % 2 == 1;
    in << (parallel ? "parallel " : "omni ") << c[0] << " " << c[1] << " " << c[2] << " " << exact(l[0]) << " "
       << exact(l[1]) << " " << exact(l[2]) << " " << exact(radius);
    if (parallel) {
      in << " " << exact(q[0]) << " " << exact(q[1]) << " " << exact(q[2]);
      vk_scn3d_addparallelomnidst(s, q[0], q[1], q[2], c[0], c[1], c[2], l[0], l[1], l[2], radius);
    } else {
      vk_scn3d_addomnidst(s, c[0], c[1], c[2], l[0], l[1], l[2], radius);
    }
    in << "\n";
    // Red, green and blue of all face points, separated by single spaces. The lines are compared
    // as text, so the format must match the model's exactly.
    std::string line;
    for (int k = 0; k < s->nbobj3d; k++) {
      const vk_tobj3d &o = s->obj3d[k];
      for (int p = 0; p < o.nbpointface; p++)
        for (int q3 = 1; q3 < 4; q3++) line += (line.empty() ? "" : " ") + std::to_string(o.pointface[p].colordst[q3]);
    }
    mine.push_back(line);
  }
  vk_scn3d_free(s);
  std::string input = tmppath("in"), output = tmppath("out");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(input) << in.str();
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/lightmodel.py " + input + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(output);
  int i = 0, differ = 0, changed = 0;
  for (std::string line; std::getline(result, line); i++) {
    // Stops before mine is read past its end; too few lines are caught by the check on i after the
    // loop.
    ASSERT_LT(i, 2000);
    // Every mismatch is counted, but only the first five are printed.
    if (line != mine[i] && differ++ < 5) ADD_FAILURE() << "light " << i << "\nmodel  " << line << "\nengine " << mine[i];
    // Counts results that differ from the light before. Without it the test would also pass if no
    // light touched an object in either program.
    if (i > 0 && line != mine[i - 1]) changed++;
  }
  EXPECT_EQ(i, 2000);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(changed, 500) << "the lights reach the objects";
  unlink(input.c_str());
  unlink(output.c_str());
}

}  // namespace
#endif
