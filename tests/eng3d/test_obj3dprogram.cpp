// A program run by the engine (tests/eng3d/fixtures/obj3dscene.txt, assembled with pimasm) builds
// on an object of a scene read from a SCEN file, inserts a key and morph frames, draws two frames
// with environment mapping and the object's shadow on a wall textured by a scrolling material,
// and queries a normal and inside tests: what it prints, the draw buffer's checksum included,
// equals this test's own run of the same calls, in console mode and in "gdi" and "opengl1"
// windows, which show the draw buffer pixel for pixel.
#include <cstdio>
#include <sstream>

#include "core/vk_dsp.h"
#include "core/vk_str.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "eng3d/vk_windowprogramtest.h"
#include "eng3d/vk_shadow3d.h"
#include "screen/vk_screen.h"

namespace {

class Obj3dProgramTest : public VkScn3dTest {};

// The wall is textured by the scene's material, which scrolls (speed 400, sizes 2 and 1): the
// two frames of the program show it at two steps.
chunk3dtool::scene wallscene() {
  chunk3dtool::scene s;
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("body", 0, 0, -50, 1)};
  chunk3dtool::scenmaterial m;
  m.picture.name = "scrolling";
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  m.pmat[0] = vk_material3d_animationscroll;
  m.pmat[2] = 400;
  m.pmat[3] = 2;
  m.pmat[4] = 1;
  s.materials = {m};
  for (chunk3dtool::scenface &f : s.objects[0].faces) {
    f.render[0] = vk_render_map;
    f.material[0] = 0;
  }
  s.roots = {0, 1};
  s.camera = {chunk3dtool::scenkey()};  // at the origin, turned to look down -z
  return s;
}

// The program's calls, made here.
std::string native(const std::string &scenefile) {
  std::ostringstream out;
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) return "no scene";
  vk_scn3d_install(scene);
  vk_tobj3d *body = vk_scn3d_getnamedobj3d(scene, "body");
  vk_obj3d_insertpoint(body, 0, 0, -2);
  vk_obj3d_insertface(body, 0, 4, 1);
  vk_obj3d_insertface(body, 1, 4, 2);
  vk_obj3d_insertface(body, 2, 4, 3);
  vk_obj3d_insertface(body, 3, 4, 0);
  vk_obj3d_setfacerender(body, 2, 0, 7);
  vk_obj3d_setfacerender(body, 3, 0, 7);
  vk_obj3d_setfacecolor(body, 4, 0, 255, 200, 40, 40);
  vk_obj3d_setfacecolor(body, 5, 0, 255, 40, 200, 40);
  vk_obj3d_setpointfacecolor(body, 2, 1, 255, 255, 255, 0);
  vk_obj3d_setpointfacecolor(body, 3, 2, 255, 0, 255, 255);
  vk_obj3d_setpointfacecoordmap(body, 2, 1, 0, 128, 64);
  vk_tquatern q = {0, 0, -50, 0, 0, 0, 1};  // the key places the body where the file does
  vk_obj3d_insertquaternanim(body, 0, &q);
  vk_obj3d_insertmorphanimobj3d(body, 0, body);
  vk_obj3d_insertmorphanimobj3d(body, 1, body);
  vk_obj3d_setindexedmorphanim(body, 1, 4, 0, 0, -4);
  vk_obj3d_setenvmap(body);
  vk_obj3d_makepointer(body, scene);
  for (int count = 0; count < 2; count++) {
    vk_scn3d_setcount(scene, count);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_shadow3d_setrender(2);
    vk_shadow3d_setcolor(255, 0, 0, 0);
    vk_shadow3d_setprecision(0.5f);
    vk_shadow3d_projectsrc(0, 0, 0, vk_scn3d_getmatrix1(scene), 1, scene, 0, 0, -80, 0, 0, 1, 3, 2, -30, 1000);
    vk_eng3d_end3d();
  }
  float n[3];
  vk_obj3d_getnormalface(body, 2, &n[0], &n[1], &n[2]);
  for (float v : n) {
    vk_tstring text = "";
    vk_str_appendfloat(text, v);
    out << text << "\n";
  }
  out << vk_obj3d_testcol3dinsidesrc(body, 0, 0, -50.5f) << "\n";
  out << vk_obj3d_testcol3dinsidesrc(body, 0, 0, -53) << "\n";
  out << vk_obj3d_getnbtriangle(body) << "\n";
  out << vk_obj3d_getnbmorphanim(body) << "\n";
  out << vk_obj3d_isdisplay(body) << "\n";
  out << vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()) << "\n";
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  vk_shadow3d_setrender(0);
  vk_shadow3d_setcolor(0, 0, 0, 0);
  vk_shadow3d_setprecision(0);
  return out.str();
}

TEST_F(Obj3dProgramTest, ConsoleRunEqualsTheNativeCalls) {
  std::string scenefile = write(chunk3dtool::scen(wallscene()), "obj3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  vk_windowprogram::result r = vk_windowprogram::run(program, "console", {scenefile}, 320, 240);
  EXPECT_EQ(r.exitcode, 0);
  std::string printed = r.output;
  // The lines the program printed, in order: the three normal values, the two inside tests, the
  // counts and the checksum.
  std::vector<std::string> lines;
  std::istringstream s(printed);
  bool started = false;
  for (std::string line; std::getline(s, line);) {
    size_t colon = line.rfind(": ");
    started = started || line.rfind("normal x: ", 0) == 0;
    if (started && colon != std::string::npos) lines.push_back(line.substr(colon + 2));
  }
  std::string expected = native(scenefile);
  std::string got;
  for (const std::string &l : lines) got += l + "\n";
  EXPECT_EQ(got, expected) << printed;
  EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
  std::istringstream e(expected);
  std::vector<std::string> values;
  for (std::string line; std::getline(e, line);) values.push_back(line);
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[3], "1");  // inside the pyramid
  EXPECT_EQ(values[4], "0");
  EXPECT_EQ(values[5], "6");  // two triangles of the square, four sides
  EXPECT_EQ(values[6], "2");
  EXPECT_EQ(values[7], "1");  // drawn
  remove(scenefile.c_str());
}

// The same program in a "gdi" and an "opengl1" window: the same lines and checksum as the calls
// made here, and the windows (and the OpenGL read-back) show the draw buffer pixel for pixel.
TEST_F(Obj3dProgramTest, WindowsShowTheDrawBuffer) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(wallscene()), "obj3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  std::string expected = native(scenefile);
  int crc = std::stoi(expected.substr(expected.rfind('\n', expected.size() - 2) + 1));
  vk_windowprogram::checkkinds(program, "obj3dscene", {scenefile}, 320, 240, {crc});
  remove(scenefile.c_str());
}

}  // namespace
