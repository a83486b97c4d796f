// Toolkit widgets in console mode: every kind's static look, and each creator's place and size,
// against tests/tools/winboxlookmodel.py, which draws the recipes from the theme colours, the font
// cells and the skin pictures into the client picture as it was before the widgets. Fills are
// compared exactly, skin faces and icons within the alpha blit's rounding, text cells masked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxglyphs.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Fixture that brings up a 640 by 480, 16-bit console screen and one 300 by 200 window, whose
// client bitmap the creators draw into. The helpers read that bitmap and the window's widget
// records back, or turn a picture into text for the model.
class WinboxLooksTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    // The mode is inserted first, since setmode then picks it by the same size, depth and name.
    // The assert on the screen buffer below stops the setup if that did not work.
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    // The creators are handed pointers into these two blocks, so both are allocated ahead of the
    // window and freed after it is killed.
    vars = static_cast<int *>(vk_mem_clearalloc(16 * sizeof(int), VK_HERE));
    text = static_cast<char *>(vk_mem_clearalloc(vk_stringsize, VK_HERE));
    window = vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 300, 200, nullptr), nullptr, 0, 10, 10);
    ASSERT_NE(window, nullptr);
  }
  // The window goes first, while the icon, variables and text its widgets were given still exist.
  // The icon is null unless the test body made one.
  void TearDown() override {
    vk_winbox_windowkill(window);
    if (icon) vk_bitmap_free(icon);
    vk_mem_dealloc(vars, VK_HERE);
    vk_mem_dealloc(text, VK_HERE);
    vk_winbox_uninstall();
    vk_mouse_uninstall();
    VkEngineTest::TearDown();
  }
  vk_tbitmap *client() const { return window->bitmap; }
  // Returns a copy, not a view, because the test needs the picture from before the widgets after
  // the creators have drawn over the same bitmap. The cast counts on a 16-bit bitmap with rows
  // packed end to end.
  std::vector<uint16_t> pixels() const {
    vk_bitmap_crunch(client(), 0);
    const uint16_t *p = reinterpret_cast<const uint16_t *>(vk_bitmap_getpicture(client()));
    return std::vector<uint16_t>(p, p + client()->sizex * client()->sizey);
  }
  // Record i in creation order. There is no range check here, so the caller must first know that i
  // is below nbresource.
  const vk_twbresource &resource(int i) const {
    return static_cast<const vk_twbresource *>(static_cast<void *>(window->resource))[i];
  }
  // A picture for the model in hexadecimal: 32-bit (alpha, red, green, blue bytes a pixel) or
  // 16-bit (RGB565 words, low byte first).
  static std::string skin(const char *name, vk_tbitmap *b) {
    // A skin that is not loaded adds no line at all to the model's input.
    if (b == nullptr) return "";
    vk_bitmap_crunch(b, 0);
    // EXPECT and not ASSERT: a fatal assertion does a plain return, which does not compile in a
    // function returning a string.
    EXPECT_TRUE(b->bitpixel == 32 || b->bitpixel == 16) << name;
    const int bytes = b->bitpixel / 8;
    std::string hex;
    const uint8_t *p = b->picture.get();
    // Two hexadecimal digits and the terminator. A byte of 5 becomes "05", so each byte takes
    // exactly two characters.
    char two[3];
    for (int i = 0; i < b->sizex * b->sizey * bytes; i++) {
      snprintf(two, sizeof two, "%02x", p[i]);
      hex += two;
    }
    // The leading word tells the model how many bytes make a pixel. Fields are parted by single
    // spaces, so a name must not contain one.
    return std::string(bytes == 4 ? "skin " : "skin16 ") + name + " " + std::to_string(b->sizex) + " " + std::to_string(b->sizey) + " " + hex +
           "\n";
  }

  int *vars = nullptr;
  char *text = nullptr;
  vk_tbitmap *icon = nullptr;
  vk_twbwindow *window = nullptr;
};

// One creator call: the kind, its layout place, the size and value arguments as the model reads
// them (sizex, sizey; mask, comp and the variable's value; the arrow index), the text, and
// whether it has the test's icon.
struct Call {
  // What a and b mean depends on the kind: sizes for boxes and buttons, mask and comp for the
  // check and toggle kinds. A horizontal scroller takes its length from a, a vertical one from b,
  // and a custom button its arrow index from a.
  int kind, posx, posy, a, b, c, d;
  const char *text;
  bool icon;
};

// Snapshots the client, makes each call while writing a matching line for the model, runs the
// model on that snapshot, then compares first the widget records and then the pixels.
TEST_F(WinboxLooksTest, EveryKindEqualsTheRecipesModel) {
  // An icon of four alphas: clear, a third, two thirds past the rounding step, opaque.
  icon = vk_bitmap_create("icon", 10, 10, 32);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) {
      // Four bytes a pixel, alpha first. At x 3, y 2 the offset is 23 * 4 = 92 and the alpha is
      // entry 5 & 3 = 1, which is 85, so the alphas run in diagonal stripes.
      uint8_t *p = icon->picture.get() + (y * 10 + x) * 4;
      const uint8_t alphas[4] = {0, 85, 200, 255};
      p[0] = alphas[(x + y) & 3];
      // The colours stay within a byte: at x 9, y 9 they are 225, 225 and 250 - 216 = 34.
      p[1] = uint8_t(25 * x), p[2] = uint8_t(25 * y), p[3] = uint8_t(250 - 12 * (x + y));
    }
  // The order matters: the model's answers are matched to these rows by position, and created
  // widgets to records in the same order.
  const Call calls[] = {
      {vk_wbressource_text, 2, 2, 0, 0, 0, 0, "Label", false},
      {vk_wbressource_checkbox, 40, 2, 0, 1, 1, 0, "Check", false},
      {vk_wbressource_invcheckbox, 80, 2, 4, 0, 5, 0, "Inv", false},
      {vk_wbressource_button, 120, 2, 0, 0, 0, 0, "Push", false},
      {vk_wbressource_button, 170, 2, 10, 5, 0, 0, "", true},
      {vk_wbressource_invisiblebutton, 220, 2, 0, 0, 0, 0, "Hid", false},
      {vk_wbressource_invisiblebutton, 260, 2, 8, 8, 0, 0, "", true},
      {vk_wbressource_invisiblebutton, 280, 2, 8, 8, 0, 0, "", false},  // neither: nothing
      {vk_wbressource_intinput, 2, 20, 6, 0, 0, 0, "Count", false},
      {vk_wbressource_intinput, 2, 20, 0, 0, 0, 0, "Zero", false},  // sizex 0: nothing
      {vk_wbressource_charinput, 60, 20, 8, 0, 0, 0, "Name", false},
      {vk_wbressource_charinput, 60, 20, 2, 0, 0, 0, "Two", false},  // sizex 2: nothing
      {vk_wbressource_charpasswordinput, 120, 20, 3, 0, 0, 0, "Word", false},
      {vk_wbressource_color, 180, 20, 0, 0, 0, 0, "Tint", false},
      {vk_wbressource_line, 240, 20, 20, 0, 0, 0, "", false},
      {vk_wbressource_line, 240, 20, 0, 0, 0, 0, "", false},  // nothing
      {vk_wbressource_box, 2, 40, 20, 8, 0, 0, "", false},
      {vk_wbressource_box, 30, 40, -2, 0, 0, 0, "", false},  // 4 by 4
      {vk_wbressource_blackbox, 40, 40, 20, 8, 0, 0, "", false},
      {vk_wbressource_blackbox, 64, 40, -2, 0, 0, 0, "", false},  // 0 by 4
      {vk_wbressource_whitebox, 70, 40, 20, 20, 0, 0, "", false},
      {vk_wbressource_groupbox, 100, 40, 30, 10, 0, 0, "Group", false},
      {vk_wbressource_simplebutton, 140, 40, 20, 8, 0, 0, "", false},
      {vk_wbressource_whitebox, 170, 40, 30, 6, 0, 0, "", false},
      {vk_wbressource_hscroller, 2, 70, 4, 0, 0, 0, "", false},
      {vk_wbressource_vscroller, 110, 70, 0, -5, 0, 0, "", false},
      {vk_wbressource_togglebutton, 130, 70, 0, 1, 1, 0, "On", false},
      {vk_wbressource_invtogglebutton, 130, 85, 2, 0, 1, 0, "Off", false},
      {vk_wbressource_slider, 180, 70, 0, 0, 0, 0, "Level", false},
      {vk_wbressource_spinner, 180, 90, 0, 0, 0, 0, "Spin", false},
      {vk_wbressource_droplist, 180, 105, 0, 0, 0, 0, "List", false},
      {vk_wbressource_custombutton, 2, 90, 0, 0, 0, 0, "Up", false},
      {vk_wbressource_custombutton, 30, 90, 1, 0, 0, 0, "Dn", false},
      {vk_wbressource_custombutton, 2, 105, 2, 0, 0, 0, "Lf", false},
      {vk_wbressource_custombutton, 30, 105, 3, 0, 0, 0, "Rt", false},
      {vk_wbressource_custombutton, 60, 105, 4, 0, 0, 0, "No", false},  // index 4: nothing
  };
  const vk_twinbox &s = vk_winbox_state;
  std::ostringstream d;
  d << "client " << client()->sizex << " " << client()->sizey << "\n";
  for (int i = 0; i < 5; i++)
    d << "colour " << i << " " << s.color[i].alpha << " " << s.color[i].red << " " << s.color[i].green << " "
      << s.color[i].blue << "\n";
  // Only the height of the proportional font goes here. Its text width depends on the string, so
  // that is measured for each widget line below.
  d << "fonts " << vk_winbox_getfontsizex(vk_winboxfont_medium0) << " " << vk_winbox_getfontsizey(vk_winboxfont_medium0)
    << " " << vk_winbox_getfontsizey(vk_winboxfont_proportional0) << "\n";
  d << "scroller " << s.scrollerbuttonsize << "\n";
  d << skin("button", s.button) << skin("togglebutton", s.togglebutton) << skin("checkbox", s.checkbox)
    << skin("hscroller", s.hscroller) << skin("vscroller", s.vscroller) << skin("slider", s.slider)
    << skin("spinner", s.spinner) << skin("droplist", s.droplist) << skin("buttonup", s.buttonup)
    << skin("buttondown", s.buttondown) << skin("buttonleft", s.buttonleft) << skin("buttonright", s.buttonright)
    << skin("icon", icon);
  // Must be taken before the first creator runs, as the model draws its widgets on top of this
  // picture.
  const std::vector<uint16_t> before = pixels();
  std::vector<int> counts;
  for (const Call &c : calls) {
    // counts.size() is the index of the current call, because the push comes after the switch.
    // Call 16 wraps to slot 0 and overwrites the value call 0 used, so a slot holds a widget's
    // value for sixteen calls only.
    int *v = vars + counts.size() % 16;
    *v = c.c;
    strcpy(text, "entry");
    vk_tbitmap *i = c.icon ? icon : nullptr;
    switch (c.kind) {
      case vk_wbressource_text: vk_winbox_windowcreatetextressource(window, "r", c.text, c.posx, c.posy, 0); break;
      case vk_wbressource_checkbox:
        vk_winbox_windowcreatecheckboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, v, 0);
        break;
      case vk_wbressource_invcheckbox:
        vk_winbox_windowcreateinvcheckboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, v, 0);
        break;
      case vk_wbressource_button:
        vk_winbox_windowcreatebuttonressource(window, "r", c.text, i, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_invisiblebutton:
        vk_winbox_windowcreateinvisiblebuttonressource(window, "r", c.text, i, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_intinput:
        vk_winbox_windowcreateintinputressource(window, "r", c.text, c.posx, c.posy, c.a, 0, 9, v, 0);
        break;
      case vk_wbressource_charinput:
        vk_winbox_windowcreatecharinputressource(window, "r", c.text, c.posx, c.posy, c.a, text, 0);
        break;
      case vk_wbressource_charpasswordinput:
        vk_winbox_windowcreatecharpasswordinputressource(window, "r", c.text, c.posx, c.posy, c.a, text, 0);
        break;
      case vk_wbressource_color:
        // All four channel pointers share one variable, so the swatch has equal channels, here 0.
        vk_winbox_windowcreatecolorressource(window, "r", c.text, c.posx, c.posy, v, v, v, v, 0);
        break;
      case vk_wbressource_line: vk_winbox_windowcreatelineressource(window, "r", c.text, c.posx, c.posy, c.a, 0); break;
      case vk_wbressource_box:
        vk_winbox_windowcreateboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_blackbox:
        vk_winbox_windowcreateblackboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_whitebox:
        vk_winbox_windowcreatewhiteboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_groupbox:
        vk_winbox_windowcreategroupboxressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_simplebutton:
        vk_winbox_windowcreatesimplebuttonressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, 0);
        break;
      case vk_wbressource_hscroller:
        vk_winbox_windowcreatehscrollerressource(window, "r", c.text, c.posx, c.posy, c.a, v, v, 1, v, v, 0);
        break;
      case vk_wbressource_vscroller:
        // The length is b here, not a as for the horizontal scroller.
        vk_winbox_windowcreatevscrollerressource(window, "r", c.text, c.posx, c.posy, c.b, v, v, 1, v, v, 0);
        break;
      case vk_wbressource_togglebutton:
        vk_winbox_windowcreatetogglebuttonressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, v, 0);
        break;
      case vk_wbressource_invtogglebutton:
        vk_winbox_windowcreateinvtogglebuttonressource(window, "r", c.text, c.posx, c.posy, c.a, c.b, v, 0);
        break;
      case vk_wbressource_slider:
        vk_winbox_windowcreatesliderressource(window, "r", c.text, c.posx, c.posy, 0, 100, v, 0);
        break;
      case vk_wbressource_spinner:
        vk_winbox_windowcreatespinnerressource(window, "r", c.text, c.posx, c.posy, 0, 9, v, 0);
        break;
      case vk_wbressource_droplist:
        vk_winbox_windowcreatedroplistressource(window, "r", c.text, c.posx, c.posy, text, 0);
        break;
      case vk_wbressource_custombutton:
        vk_winbox_windowcreatecustombuttonressource(window, "r", c.text, c.posx, c.posy, c.a, 0);
        break;
      // FAIL leaves the test at once, so a kind added to the table without a case cannot pass for
      // a call that created nothing.
      default: FAIL() << c.kind;
    }
    // The count after this call; the check below compares it with the number of widgets the model
    // expects by then.
    counts.push_back(window->nbresource);
    // The model gets the text's length and pixel width, not its letters. The "-" keeps the last
    // field filled when there is no icon.
    d << "widget " << c.kind << " " << c.posx << " " << c.posy << " " << c.a << " " << c.b << " " << c.c << " " << c.d
      << " " << strlen(c.text) << " " << vk_winbox_getfonttextsize(vk_winboxfont_proportional0, c.text) << " "
      << (c.icon ? "icon" : "-") << "\n";
  }

  const std::string base = vk_test_binarydir() + "/tests/winboxlookmodel";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // model starts.
  std::ofstream(base + ".in") << d.str();
  {
    // The inner block closes this file before the command runs. Pixels go out low byte first:
    // 0x1234 is written as 34 12.
    std::ofstream f(base + ".before", std::ios::binary);
    for (uint16_t p : before) f.put(char(p & 255)).put(char(p >> 8));
  }
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/winboxlookmodel.py " + base + ".in " +
                              base + ".before " + base + ".out";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // Places and sizes: a created widget is the next record; "none" leaves the count.
  std::ifstream places(base + ".out.txt");
  // record counts created widgets and row counts calls. The first seven calls create, so at call
  // 7, an invisible button with neither text nor icon, record is 7 and the count must still be 7.
  int record = 0;
  size_t row = 0;
  for (std::string line; std::getline(places, line); row++) {
    // Fatal, because row indexes both calls and counts below.
    ASSERT_LT(row, sizeof calls / sizeof calls[0]);
    SCOPED_TRACE("call " + std::to_string(row) + ", kind " + std::to_string(calls[row].kind));
    if (line == "none") {
      EXPECT_EQ(counts[row], record);
      continue;
    }
    int x, y, w, h;
    ASSERT_EQ(sscanf(line.c_str(), "widget %d %d %d %d", &x, &y, &w, &h), 4) << line;
    // Fatal, because the record read next exists only if the count went up.
    ASSERT_EQ(counts[row], record + 1);
    const vk_twbresource &r = resource(record++);
    EXPECT_EQ(r.kind, calls[row].kind);
    EXPECT_EQ(r.posx, x);
    EXPECT_EQ(r.posy, y);
    EXPECT_EQ(r.sizex, w);
    EXPECT_EQ(r.sizey, h);
  }
  // Catches a model that answered fewer calls than were made.
  EXPECT_EQ(row, sizeof calls / sizeof calls[0]);

  // The pictures.
  std::ifstream mp(base + ".out.pixels", std::ios::binary), mc(base + ".out.class", std::ios::binary);
  const std::vector<uint16_t> got = pixels();
  // Sized from the client, so a model file that is too short makes the reads below fail. The words
  // are read as raw memory and so must be in the host's byte order.
  std::vector<uint16_t> want(got.size());
  std::vector<uint8_t> cls(got.size());
  ASSERT_TRUE(mp.read(reinterpret_cast<char *>(want.data()), std::streamsize(want.size() * 2)));
  ASSERT_TRUE(mc.read(reinterpret_cast<char *>(cls.data()), std::streamsize(cls.size())));
  // Compares channel by channel, since one step of red or green is a large step in the packed
  // word. 0x0821 is near 0x0000, with each channel off by 1; 0x0841 is not, as its green is off by
  // 2.
  auto near = [](uint16_t a, uint16_t b) {
    return std::abs((a >> 11) - (b >> 11)) <= 1 && std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 1 &&
           std::abs((a & 31) - (b & 31)) <= 1;
  };
  int exact = 0, faces = 0, wrong = 0;
  const int w = client()->sizex;
  for (size_t i = 0; i < got.size(); i++) {
    // Class 2 pixels are skipped and counted nowhere. Class 0 must match exactly; other classes
    // may differ by one step a channel.
    if (cls[i] == 2) continue;
    const bool ok = cls[i] == 0 ? got[i] == want[i] : near(got[i], want[i]);
    (cls[i] == 0 ? exact : faces)++;
    // The short circuit raises wrong for bad pixels only. All of them are counted, but just the
    // first 20 are printed.
    if (!ok && ++wrong <= 20)
      ADD_FAILURE() << "pixel (" << i % w << ", " << i / w << "): 0x" << std::hex << got[i] << " against the model's 0x"
                    << want[i] << (cls[i] ? " (face)" : "");
  }
  EXPECT_EQ(wrong, 0);
  // Most of the picture is compared, skin faces among it.
  EXPECT_GT(exact, static_cast<int>(got.size()) * 9 / 10);
  // Without this floor, a model that masked the skin faces or classed none would leave them
  // unchecked unnoticed.
  EXPECT_GT(faces, 1000);
  // A fatal assertion returns before this point and leaves the files on disk; after nonfatal
  // failures they are still removed.
  for (const char *suffix : {".in", ".before", ".out.txt", ".out.pixels", ".out.class"}) std::remove((base + suffix).c_str());
}

}  // namespace
