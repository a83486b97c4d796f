// A program loads a graph document written by the mkgrph writer with every field key the
// interfaces read, builds a 2D interface through the script bindings, reads its widgets back, runs
// a frame with the activate key down and the mouse over a button, displays it and releases it; a
// null interface is reported and the program goes on. Label texts are compared with iconv's
// ISO-8859-1 to UTF-16LE conversion both ways.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_sys.h"
#include "driver/vk_input.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "tools/gamechunktool.h"
#include "tools/mkgrph.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"

namespace {

const char kLatin1[] = "Caf\xe9 \xe0 l'\xe9t\xe9 \xff";

mkgrph::bytes fieldof(const std::vector<std::pair<const char *, const char *>> &keys) {
  vk_tfield *f = vk_field_new();
  for (const auto &[k, v] : keys) vk_field_insertkey(f, k, v, "");
  mkgrph::bytes b = gamechunktool::fieldchunk(f);
  vk_field_free(f);
  return b;
}

// The bytes iconv gives for the text in the conversion ("ISO-8859-1" to "UTF-16LE" or back).
std::string iconv(const std::string &text, const char *from, const char *to) {
  std::string in = vk_test_binarydir() + "/iconv-in.txt";
  std::ofstream(in, std::ios::binary) << text;
  std::string command = std::string("iconv -f ") + from + " -t " + to + " " + in;
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  std::remove(in.c_str());
  return out;
}

class InterfaceScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(320, 240, 16, -1, "console");
    vk_bitmap_install();
    vk_font_install();
    vk_input_install();
    vk_mouse_install();
    vk_mouse_resetclipping();
    vk_grapheditor_install();
    for (vk_tpimfunction cb : {vk_interface_importcb, vk_grapheditor_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_input_setkeyvalue(vk_input_keyaction, 0);
    vk_field_setgraphops(nullptr);
    vk_mouse_uninstall();
    vk_input_uninstall();
    vk_font_uninstall();
    vk_sys_forcetimer(0);
    VkPimTest::TearDown();
  }
};

TEST_F(InterfaceScriptTest, ProgramBuildsA2DInterfaceFromAGraphFile) {
  mkgrph::grph d;
  d.field = fieldof({{"interfacetype", "2d"}, {"interfacesize", "160 120"}});
  d.bitmaps.push_back({});
  d.bitmaps[0].name = "face";
  d.bitmaps[0].sizex = d.bitmaps[0].sizey = 2;
  d.bitmaps[0].bitpixel = 16;
  d.bitmaps[0].pict.assign(8, 0x5a);
  mkgrph::event label{"title", 0, 0, 80, 10, {255, 1, 2, 3}, -1, {}};
  label.field = fieldof({{"type", "label"}, {"text", kLatin1}, {"localeid", "none"}, {"textalign", "right"},
                         {"font", "nofont"}, {"enabled", "1"}, {"hidden", "0"}});
  mkgrph::event button{"ok", 10, 20, 30, 10, {255, 200, 100, 300}, -1, {}};
  button.field = fieldof({{"type", "button"}, {"enabled", "1"}, {"bitmap", "face"}, {"render", "mh"}});
  mkgrph::event hidden{"ghost", 50, 20, 10, 10, {255, 0, 0, 0}, -1, {}};
  hidden.field = fieldof({{"type", "invisiblebutton"}, {"enabled", "1"}, {"hidden", "1"}});
  d.events = {label, button, hidden};
  std::string file = vk_test_binarydir() + "/interface-script.grp";
  mkgrph::bytes bytes = mkgrph::grphchunk(d);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  vk_tpim *c = vk_test_pimbuild(R"(
class ifaceprog
import morvelanvk
var graph void 0
var itf void 0
var nb int 0
var ok int 0
var type int 0
var hidden int 0
var material int 0
var x float 0
var y float 0
var sx float 0
var sy float 0
var a int 0
var r int 0
var g int 0
var b int 0
var title void 0
var wide void 0
var selected int 0
var activated int 0
var nullnamed int 7
var name void 0
main:
  callcfunction vk_grapheditor_load, ")" + file + R"("
  mov graph, $a0
  callcfunction vk_interface_new
  mov itf, $a0
  callcfunction vk_interface_setgrapheditor, itf, graph
  callcfunction vk_interface_setinputmode, itf, 1
  callcfunction vk_interface_preinstall, itf, 0
  callcfunction vk_interface_install, itf, 0
  mov nb, $d0
  callcfunction vk_interface_getnamedwidget, itf, "OK"
  mov ok, $d0
  callcfunction vk_interface_widgetgettype, itf, ok
  mov type, $d0
  callcfunction vk_interface_widgetishidden, itf, 2
  mov hidden, $d0
  callcfunction vk_interface_widgetgetmaterial, itf, ok
  mov material, $d0
  callcfunction vk_interface_widgetgetattribute, itf, ok, x, y, sx, sy
  callcfunction vk_interface_widgetgetcolor, itf, ok, a, r, g, b
  callcfunction vk_interface_widgetgettext, itf, 0, title
  callcfunction vk_interface_widgetgetunicodetext, itf, 0
  mov wide, $a0
  callcfunction vk_interface_widgetgetname, itf, 2
  mov name, $a0
  callcfunction vk_interface_manage, itf
  callcfunction vk_interface_getselectedwidget, itf
  mov selected, $d0
  callcfunction vk_interface_getactivatedwidget, itf
  mov activated, $d0
  callcfunction vk_interface_display, itf
  callcfunction vk_interface_getnamedwidget, 0, "ok"
  mov nullnamed, $d0
  end
release:
  callcfunction vk_interface_uninstall, itf, 0
  callcfunction vk_interface_postuninstall, itf, 0
  callcfunction vk_interface_free, itf
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  static vk_tstring title;  // the program's string: a buffer in the low 4 GiB
  strcpy(title, "untouched");
  var("title")->value[0] = vk_ptrtoword(title);
  vk_input_setkeyvalue(vk_input_keyaction, 1);
  vk_mouse_setposx(0, 21);  // the button spans 20..80 by 40..60 on the screen
  vk_mouse_setposy(0, 60);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  std::remove(file.c_str());
  EXPECT_EQ(ivar("nb"), 3);
  EXPECT_EQ(ivar("ok"), 1);
  EXPECT_EQ(ivar("type"), vk_interfacewidgettype_button);
  EXPECT_EQ(ivar("hidden"), 1);
  EXPECT_EQ(ivar("material"), 0);
  EXPECT_EQ(std::vector<float>({fvar("x"), fvar("y"), fvar("sx"), fvar("sy")}), std::vector<float>({20, 40, 60, 20}));
  EXPECT_EQ(std::vector<int>({ivar("a"), ivar("r"), ivar("g"), ivar("b")}), std::vector<int>({255, 200, 100, 44}));
  EXPECT_EQ(ivar("selected"), 1);
  EXPECT_EQ(ivar("activated"), 1);
  EXPECT_EQ(ivar("nullnamed"), -1);
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  EXPECT_STREQ(static_cast<const char *>(vk_wordtoptr(static_cast<uint32_t>(ivar("name")))), "ghost");
  // The label's text both ways through iconv: its 16-bit units are what iconv makes of the file's
  // text, and what iconv makes of those units is the text the program read back narrowed.
  const uint16_t *units = static_cast<const uint16_t *>(vk_wordtoptr(static_cast<uint32_t>(ivar("wide"))));
  ASSERT_NE(units, nullptr);
  std::string wide;
  for (int i = 0; units[i]; i++) wide += {static_cast<char>(units[i] & 255), static_cast<char>(units[i] >> 8)};
  EXPECT_EQ(wide, iconv(kLatin1, "ISO-8859-1", "UTF-16LE"));
  EXPECT_EQ(std::string(title), iconv(wide, "UTF-16LE", "ISO-8859-1"));
  EXPECT_EQ(std::string(title), kLatin1);
  EXPECT_EQ(run(c, "release"), 0);
  vk_pim_free(c);
}

}  // namespace
