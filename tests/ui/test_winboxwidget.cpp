// Toolkit widgets in console mode: creation of the 23 kinds as a table (sizes, stored fields and
// the guards that create nothing), their static looks in the client bitmap against a model of the
// drawing recipes (label cells masked), the three-slice and scroller faces from plain skin
// pictures, the lookups by name with the one-shot hit flag, and a random run of creations under
// the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxglyphs.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Each channel must be 0 to 255. The masks keep the top 5, 6 and 5 bits; blue needs none, because
// its shift drops the low bits itself. For example (207, 207, 207) gives 0xc800 | 0x0660 | 0x0019
// = 0xce79.
uint16_t rgb565(int r, int g, int b) { return uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3); }

// Skin faces are drawn with the flat alpha blit, whose opaque pixels may lose the lowest bit of a
// channel: a face pixel matches its picture's when every channel is within one step.
::testing::AssertionResult near(uint16_t got, uint16_t want) {
  // Takes the channel of the given width at the given shift out of both pixels and returns the
  // distance in channel steps. The channels must be split first, since one step of red alone is
  // 2048 in the whole word: 0xffff against 0xf7df is 1 in red, 1 in green and 0 in blue, and
  // passes.
  auto d = [&](int shift, int bits) {
    const int m = (1 << bits) - 1;
    return std::abs(((got >> shift) & m) - ((want >> shift) & m));
  };
  if (d(11, 5) <= 1 && d(5, 6) <= 1 && d(0, 5) <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not 0x" << want;
}

// Variables that widgets keep: engine memory, below 4 GiB on every build.
struct vars {
  // Both blocks start zeroed, so a widget bound to a fresh variable sees 0 and a text field an
  // empty text. The tests hand out separate slots of the sixteen ints; the highest one used is
  // v[11].
  int *v = static_cast<int *>(vk_mem_clearalloc(16 * sizeof(int), VK_HERE));
  char *text = static_cast<char *>(vk_mem_clearalloc(vk_stringsize, VK_HERE));
  // Widgets store the addresses of these blocks, not copies of the values, so a window that holds
  // such widgets has to be killed before this runs.
  ~vars() {
    vk_mem_dealloc(v, VK_HERE);
    vk_mem_dealloc(text, VK_HERE);
  }
};

// Gives each test a 640 by 480 console screen of 16 bits, one window at (10, 10) and a zeroed set
// of variables. Widgets are drawn into the window's client bitmap as they are created, so the
// tests can read their looks back from there without a display pass.
class WinboxWidgetTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    // The mode is entered in the list before it is set by the same size, depth and name. The
    // buffer check below stops the setup when that did not give a screen to draw on.
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    vk_mouse_setclipping(0, 639, 0, 479, 0, 0);
    var = new vars;
    window = vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 300, 200, nullptr), nullptr, 0, 10, 10);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The window goes first because its widgets still point into var, and var goes before the base
    // class's teardown because its blocks are engine memory. The second window is not killed here.
    vk_winbox_windowkill(window);
    delete var;
    vk_winbox_uninstall();
    vk_mouse_uninstall();
    VkEngineTest::TearDown();
  }
  vk_tbitmap *client() const { return window->bitmap; }
  uint16_t pixel(int x, int y) const { return uint16_t(vk_bitmap_getrawpixel(client(), x, y)); }
  // Returns a copy, so pictures taken before and after a creation can be compared. Pixel (x, y) is
  // at index y * sizex + x, and the cast holds only for a 16-bit client bitmap with packed rows.
  std::vector<uint16_t> pixels() const {
    vk_bitmap_crunch(client(), 0);
    const uint16_t *p = reinterpret_cast<const uint16_t *>(vk_bitmap_getpicture(client()));
    return std::vector<uint16_t>(p, p + client()->sizex * client()->sizey);
  }
  // The newest widget is the last record of the window's array, so at least one must exist. Call
  // it again after every creation: the reference names the record that was last at the time of the
  // call.
  const vk_twbresource &last() const {
    return static_cast<const vk_twbresource *>(static_cast<void *>(window->resource))[window->nbresource - 1];
  }
  // Expected sizes are worked out from the skin in the state and not written as numbers, so the
  // tables hold for whatever pictures are installed.
  static int skinx(vk_tbitmap *b) { return b ? b->sizex : 0; }
  static int skiny(vk_tbitmap *b) { return b ? b->sizey : 0; }
  static int fw1() { return vk_winbox_getfontsizex(vk_winboxfont_medium0); }
  static int fh1() { return vk_winbox_getfontsizey(vk_winboxfont_medium0); }
  static int fh2() { return vk_winbox_getfontsizey(vk_winboxfont_proportional0); }
  // Eight colours whose channels are all 0 or full: the flat alpha blit keeps them exactly.
  static uint16_t exact(int n) {
    // The index wraps at 8, so a pattern may pass any sum of coordinates: exact(9) is exact(1),
    // and exact(60) is exact(4), 0xffe0.
    static const uint16_t c[8] = {0x0000, 0xf800, 0x07e0, 0x001f, 0xffe0, 0xf81f, 0x07ff, 0xffff};
    return c[n & 7];
  }
  // A 16-bit skin picture whose pixel (x, y) holds colour(x, y), given to the state.
  static void plainskin(vk_ref<vk_tbitmap> &field, int sizex, int sizey, const std::function<uint16_t(int, int)> &colour) {
    // The field owns its picture, so the old one is freed before the new one takes its place. Call
    // this before creating the widget: a widget takes its size from the picture and is drawn with
    // it at creation.
    vk_bitmap_free(field);
    vk_tbitmap *b = vk_bitmap_create("skin", sizex, sizey, 16);
    for (int y = 0; y < sizey; y++)
      for (int x = 0; x < sizex; x++) vk_bitmap_setrawpixel(b, x, y, colour(x, y));
    field = b;
  }

  // A second window, made on first use (the test kills it).
  vk_twbwindow *other() {
    // Made again whenever the pointer is null, so a test that kills this window and goes on must
    // also reset the pointer.
    if (second == nullptr)
      second = vk_winbox_windowcreate("o", vk_winbox_windowcreatebitmap("o", 50, 50, nullptr), nullptr, 0, 0, 0);
    return second;
  }

  vars *var = nullptr;
  vk_twbwindow *window = nullptr;
  vk_twbwindow *second = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Creation

TEST_F(WinboxWidgetTest, CreationAsATable) {
  vk_twinbox &s = vk_winbox_state;
  vk_tbitmap *icon = vk_bitmap_create("icon", 8, 8, 16);
  int *v = var->v;
  char *t = var->text;
  // The creation is held as a function so that it runs inside the loop, between the two readings
  // of the widget count. The sizes beside it are worked out when the table is built, before the
  // first widget exists.
  struct row {
    const char *what;
    std::function<void()> create;
    int kind;  // -1: nothing is created
    int sizex, sizey;
  };
  const std::string longname(600, 'n');
  // Sizes follow from the arguments. A field of n characters is 8 * n + 6 wide, so 4 gives 38. A
  // box of 10 by 3 is (10 + 2) * 2 = 24 by (3 + 2) * 2 = 10. A negative box width counts as 0 and
  // gives 4, while the black box takes -2 as it is and ends at 0. A scroller is 168 long plus 8
  // per unit, so 4 gives 200 and -5 gives 168.
  const row rows[] = {
      {"text of five characters", [&] { vk_winbox_windowcreatetextressource(window, "t", "Hello", 10, 5, 0); }, 0, 40, 12},
      {"check box", [&] { vk_winbox_windowcreatecheckboxressource(window, "c", "c", 1, 1, 4, 0, v, 0); }, 1,
       skinx(s.checkbox), skiny(s.checkbox)},
      {"check box without variable", [&] { vk_winbox_windowcreatecheckboxressource(window, "c", "c", 1, 1, 4, 0, nullptr, 0); }, -1, 0, 0},
      {"inverted check box", [&] { vk_winbox_windowcreateinvcheckboxressource(window, "c", "c", 1, 1, 0, 5, v, 0); }, 2, 14, 14},
      {"button without icon, empty text", [&] { vk_winbox_windowcreatebuttonressource(window, "b", "", nullptr, 1, 1, 9, 9, 0); }, 3,
       skinx(s.button) + 3, fh1() + 8},
      {"button with text", [&] { vk_winbox_windowcreatebuttonressource(window, "b", "Ok", nullptr, 1, 1, 0, 0, 0); }, 3,
       2 * fw1() + skinx(s.button) + 3, fh1() + 8},
      {"button with icon", [&] { vk_winbox_windowcreatebuttonressource(window, "b", "x", icon, 1, 1, 10, 5, 0); }, 3,
       skinx(s.button) + 19, 18},
      {"invisible button, no icon, empty text", [&] { vk_winbox_windowcreateinvisiblebuttonressource(window, "i", "", nullptr, 1, 1, 10, 5, 0); }, -1, 0, 0},
      {"invisible button with icon", [&] { vk_winbox_windowcreateinvisiblebuttonressource(window, "i", "", icon, 1, 1, 10, 5, 0); }, 4, 20, 10},
      {"invisible button with text", [&] { vk_winbox_windowcreateinvisiblebuttonressource(window, "i", "abc", nullptr, 1, 1, 10, 5, 0); }, 4,
       3 * fw1() + 6, fh1() + 6},
      {"number field of 4", [&] { vk_winbox_windowcreateintinputressource(window, "n", "", 1, 1, 4, -5, 5, v, 0); }, 5, 38, 17},
      {"number field of 0", [&] { vk_winbox_windowcreateintinputressource(window, "n", "", 1, 1, 0, -5, 5, v, 0); }, -1, 0, 0},
      {"number field without variable", [&] { vk_winbox_windowcreateintinputressource(window, "n", "", 1, 1, 4, 0, 5, nullptr, 0); }, -1, 0, 0},
      {"text field of 3", [&] { vk_winbox_windowcreatecharinputressource(window, "s", "", 1, 1, 3, t, 0); }, 6, 30, 17},
      {"text field of 2", [&] { vk_winbox_windowcreatecharinputressource(window, "s", "", 1, 1, 2, t, 0); }, -1, 0, 0},
      {"text field without text", [&] { vk_winbox_windowcreatecharinputressource(window, "s", "", 1, 1, 9, nullptr, 0); }, -1, 0, 0},
      {"line of 5", [&] { vk_winbox_windowcreatelineressource(window, "l", "", 1, 1, 5, 0); }, 7, 10, 4},
      {"line of 0", [&] { vk_winbox_windowcreatelineressource(window, "l", "", 1, 1, 0, 0); }, -1, 0, 0},
      {"colour well", [&] { vk_winbox_windowcreatecolorressource(window, "k", "", 1, 1, v, v + 1, v + 2, v + 3, 0); }, 8, 30, 16},
      {"box of -2 by 0", [&] { vk_winbox_windowcreateboxressource(window, "x", "", 1, 1, -2, 0, 0); }, 9, 4, 4},
      {"box of 10 by 3", [&] { vk_winbox_windowcreateboxressource(window, "x", "", 1, 1, 10, 3, 0); }, 9, 24, 10},
      {"black box of -2 by 0", [&] { vk_winbox_windowcreateblackboxressource(window, "x", "", 1, 1, -2, 0, 0); }, 10, 0, 4},
      {"white box of 5 by 20", [&] { vk_winbox_windowcreatewhiteboxressource(window, "x", "", 1, 1, 5, 20, 0); }, 11, 14, 44},
      {"group box of -2 by 0", [&] { vk_winbox_windowcreategroupboxressource(window, "x", "", 1, 1, -2, 0, 0); }, 12, 4, 4},
      {"scroller of -5", [&] { vk_winbox_windowcreatehscrollerressource(window, "h", "", 1, 1, -5, v, v + 1, 7, v + 2, v + 3, 0); }, 13, 168, 22},
      {"scroller of 4", [&] { vk_winbox_windowcreatehscrollerressource(window, "h", "", 1, 1, 4, v, v + 1, 7, v + 2, v + 3, 0); }, 13, 200, 22},
      {"vertical scroller of 4", [&] { vk_winbox_windowcreatevscrollerressource(window, "v", "", 1, 1, 4, v, v + 1, 7, v + 2, v + 3, 0); }, 14, 22, 200},
      {"simple button of 0 by 0", [&] { vk_winbox_windowcreatesimplebuttonressource(window, "x", "", 1, 1, 0, 0, 0); }, 15, 4, 4},
      {"password field of 3", [&] { vk_winbox_windowcreatecharpasswordinputressource(window, "p", "", 1, 1, 3, t, 0); }, 16, 30, 17},
      {"password field of 2", [&] { vk_winbox_windowcreatecharpasswordinputressource(window, "p", "", 1, 1, 2, t, 0); }, -1, 0, 0},
      {"toggle button", [&] { vk_winbox_windowcreatetogglebuttonressource(window, "g", "On", 1, 1, 0, 1, v, 0); }, 17,
       2 * fw1() + skinx(s.togglebutton) + 3, fh1() + 8},
      {"toggle without variable", [&] { vk_winbox_windowcreatetogglebuttonressource(window, "g", "On", 1, 1, 0, 1, nullptr, 0); }, -1, 0, 0},
      {"inverted toggle", [&] { vk_winbox_windowcreateinvtogglebuttonressource(window, "g", "", 1, 1, 0, 1, v, 0); }, 18,
       skinx(s.togglebutton) + 3, fh1() + 8},
      {"slider", [&] { vk_winbox_windowcreatesliderressource(window, "r", "", 1, 1, 0, 100, v, 0); }, 19, 64, skiny(s.slider)},
      {"slider without variable", [&] { vk_winbox_windowcreatesliderressource(window, "r", "", 1, 1, 0, 100, nullptr, 0); }, -1, 0, 0},
      {"spinner", [&] { vk_winbox_windowcreatespinnerressource(window, "p", "", 1, 1, 0, 3, v, 0); }, 20, skinx(s.spinner), skiny(s.spinner)},
      {"spinner without variable", [&] { vk_winbox_windowcreatespinnerressource(window, "p", "", 1, 1, 0, 3, nullptr, 0); }, -1, 0, 0},
      {"drop list", [&] { vk_winbox_windowcreatedroplistressource(window, "d", "", 1, 1, t, 0); }, 21, skinx(s.droplist), skiny(s.droplist)},
      {"drop list without name", [&] { vk_winbox_windowcreatedroplistressource(window, "d", "", 1, 1, nullptr, 0); }, 21,
       skinx(s.droplist), skiny(s.droplist)},
      {"custom button 2", [&] { vk_winbox_windowcreatecustombuttonressource(window, "a", "", 1, 1, 2, 0); }, 22,
       skinx(s.buttonleft), skiny(s.buttonleft)},
      {"custom button 4", [&] { vk_winbox_windowcreatecustombuttonressource(window, "a", "", 1, 1, 4, 0); }, -1, 0, 0},
      {"custom button -1", [&] { vk_winbox_windowcreatecustombuttonressource(window, "a", "", 1, 1, -1, 0); }, -1, 0, 0},
      {"name of 600 characters", [&] { vk_winbox_windowcreatetextressource(window, longname.c_str(), longname.c_str(), 1, 1, 9); }, 0, 8 * 511, 12},
      {"null window", [&] { vk_winbox_windowcreatetextressource(nullptr, "t", "t", 1, 1, 0); }, -1, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // A refused row must leave the count as it was, while an accepted one adds exactly one record.
    // The check after the creation is fatal because last() would otherwise describe the widget of
    // an earlier row.
    const int before = window->nbresource;
    r.create();
    if (r.kind < 0) {
      EXPECT_EQ(window->nbresource, before);
      continue;
    }
    ASSERT_EQ(window->nbresource, before + 1);
    const vk_twbresource &w = last();
    EXPECT_EQ(w.kind, r.kind);
    EXPECT_EQ(w.used, 0);
    EXPECT_EQ(w.sizex, r.sizex);
    EXPECT_EQ(w.sizey, r.sizey);
    EXPECT_LE(strlen(w.resourcename), 511u);
  }
  // Stored fields of a few kinds.
  const vk_twbresource *all = static_cast<const vk_twbresource *>(static_cast<void *>(window->resource));
  // Positions are given in units of two pixels and stored in pixels: the first row asked for (10,
  // 5) and is kept at (20, 10).
  EXPECT_EQ(all[0].posx, 20);
  EXPECT_EQ(all[0].posy, 10);
  // The kind is part of the search because names repeat: "c" is both a check box and an inverted
  // one, "p" a password field and a spinner. Among equals the first wins. With no match the first
  // record is returned, so the reference is always bound to a real one.
  auto find = [&](const char *name, int kind) -> const vk_twbresource & {
    for (int i = 0; i < window->nbresource; i++)
      if (all[i].kind == kind && strcmp(all[i].resourcename, name) == 0) return all[i];
    return all[0];
  };
  // The text field was made with a length of 3 and keeps 1 as its limit, which is why 3 is the
  // shortest length accepted and 2 is refused.
  EXPECT_EQ(find("s", 6).max, 1);
  EXPECT_EQ(static_cast<char *>(find("s", 6).textref), t);
  EXPECT_EQ(find("n", 5).min, -5);
  EXPECT_EQ(find("n", 5).max, 5);
  const vk_twbresource &h = find("h", 13);
  EXPECT_EQ(h.comp, 7);
  EXPECT_EQ(static_cast<int *>(h.minref), v);
  EXPECT_EQ(static_cast<int *>(h.maxref), v + 1);
  EXPECT_EQ(static_cast<int *>(h.valueref), v + 2);
  EXPECT_EQ(static_cast<int *>(h.inertiaref), v + 3);
  EXPECT_EQ(find("c", 1).mask, 4);
  EXPECT_EQ(find("c", 2).comp, 5);
  EXPECT_EQ(static_cast<vk_tbitmap *>(find("i", 4).icon), icon);
  // The last record is the text with the 600-character name, created with shortcut 9, because the
  // null-window row after it adds nothing.
  EXPECT_EQ(last().shortcut, 9);
  vk_bitmap_free(icon);
}

// With a mask, a widget is on when the variable has a bit of it: 5 & 4 is 4, so on, and 3 & 4 is
// 0, so off. With mask 0 the variable is compared with the second number instead, so 5 against 5
// is on, 4 against 5 is off, and 0 against 0 is on as well.
TEST_F(WinboxWidgetTest, OnStateOfCheckAndToggleKinds) {
  int *v = var->v;
  struct {
    int mask, comp, value;
    bool on;
  } cases[] = {{4, 0, 5, true}, {4, 0, 3, false}, {0, 5, 5, true}, {0, 5, 4, false}, {0, 0, 0, true}};
  for (const auto &c : cases) {
    *v = c.value;
    vk_winbox_windowcreatecheckboxressource(window, "c", "", 1, 1, c.mask, c.comp, v, 0);
    EXPECT_EQ(vk_winbox_resourceison(&last()), c.on) << c.mask << " " << c.comp << " " << c.value;
  }
  // Kinds 17 and 18 on one variable look the same.
  plainskin(vk_winbox_state.button, 9, 20, [](int, int) { return exact(2); });
  // The two faces get different colours so that one pixel tells which was drawn: green for off,
  // red for on. Both pictures have the same size, which keeps the widgets congruent.
  plainskin(vk_winbox_state.togglebutton, 9, 20, [](int, int) { return exact(1); });
  for (int value : {0, 1}) {
    *v = value;
    // Both toggles are drawn at the same place, the second over the first, so equal pictures mean
    // equal looks. Mask 0 and comparison value 1 make value 1 the on state. The pixel read at (20,
    // 80) is the top left corner of the face, since (10, 40) is doubled.
    vk_winbox_windowcreatetogglebuttonressource(window, "a", "", 10, 40, 0, 1, v, 0);
    const std::vector<uint16_t> a = pixels();
    vk_winbox_windowcreateinvtogglebuttonressource(window, "b", "", 10, 40, 0, 1, v, 0);
    EXPECT_EQ(pixels(), a) << value;
    EXPECT_TRUE(near(pixel(20, 80), exact(value ? 1 : 2)));
  }
}

// ---------------------------------------------------------------------------------------------
// Static looks

// The recipes of the static looks, on a copy of the client picture; cells that text covers are
// masked (their pixels are not compared).
struct model {
  // Must stay declared ahead of masked. Members are initialised in the order of their declaration,
  // and masked takes its size from p after the constructor has moved the picture into it.
  std::vector<uint16_t> p;
  std::vector<bool> masked;
  int w, h;
  model(std::vector<uint16_t> pixels, int sizex, int sizey)
      : p(std::move(pixels)), masked(p.size(), false), w(sizex), h(sizey) {}
  // Covers x to x + sx - 1 and y to y + sy - 1, cut at the picture's edges. A size of 0 or less
  // paints nothing. Later fills replace earlier ones, so recipes must be called in drawing order.
  void fill(int x, int y, int sx, int sy, uint16_t c) {
    for (int j = y; j < y + sy; j++)
      for (int i = x; i < x + sx; i++)
        if (i >= 0 && j >= 0 && i < w && j < h) p[j * w + i] = c;
  }
  // Marks are only ever set, so a cell that some text covers stays out of the comparison whatever
  // is painted there later.
  void mask(int x, int y, int sx, int sy) {
    for (int j = y; j < y + sy; j++)
      for (int i = x; i < x + sx; i++)
        if (i >= 0 && j >= 0 && i < w && j < h) masked[j * w + i] = true;
  }
  // A shadowed label: the text's width and a pixel more for the shadow, font 2's height plus one.
  void label(const char *text, int x, int y) {
    mask(x, y, vk_winbox_getfonttextsize(vk_winboxfont_proportional0, text) + 2,
         vk_winbox_getfontsizey(vk_winboxfont_proportional0) + 1);
  }
  // Greys from black to white as 5-6-5 words, named from dark to light: 0x4208 has red 8, green 16
  // and blue 8, and 0xc618 has 24, 48 and 24.
  static constexpr uint16_t c0 = 0x0000, c1 = 0x4208, c2 = 0x738e, c3 = 0xc618, c4 = 0xffff;
  // Draws a frame one pixel thick with a on the top and left and b on the bottom and right. The
  // two corners where the colours meet get the middle grey, so they are filled last. Dark then
  // light looks pressed in, as for the box; light then dark looks raised, as for the simple
  // button.
  void edges(int x, int y, int sx, int sy, uint16_t a, uint16_t b) {
    fill(x, y, sx, 1, a);
    fill(x, y + sy - 1, sx, 1, b);
    fill(x, y + 1, 1, sy - 1, a);
    fill(x + sx - 1, y + 1, 1, sy - 1, b);
    fill(x + sx - 1, y, 1, 1, c2);
    fill(x, y + sy - 1, 1, 1, c2);
  }
  // Two pixels thick: the dark and light edges outside and a ring of middle grey inside. What lies
  // within is therefore inset by 2 on each side: a frame of 70 by 17 at (4, 120) leaves 66 by 13
  // at (6, 122).
  void sunken(int x, int y, int sx, int sy) {
    edges(x, y, sx, sy, c1, c3);
    fill(x + 1, y + 1, sx - 2, 1, c2);
    fill(x + 1, y + sy - 2, sx - 2, 1, c2);
    fill(x + 1, y + 2, 1, sy - 4, c2);
    fill(x + sx - 2, y + 2, 1, sy - 4, c2);
  }
  // Two nested frames with opposite shading, dark over light at the top left and dark inside light
  // at the bottom right, which gives an engraved line. The inside is left unpainted, and the four
  // corners where the shades meet are set to middle grey at the end.
  void groove(int x, int y, int sx, int sy) {
    fill(x, y, sx, 1, c1);
    fill(x + 1, y + 1, sx - 2, 1, c3);
    fill(x, y + sy - 1, sx, 1, c3);
    fill(x + 1, y + sy - 2, sx - 2, 1, c1);
    fill(x, y + 1, 1, sy - 1, c1);
    fill(x + 1, y + 2, 1, sy - 3, c3);
    fill(x + sx - 1, y + 1, 1, sy - 1, c3);
    fill(x + sx - 2, y + 2, 1, sy - 3, c1);
    for (auto [i, j] : {std::pair{x + sx - 1, y}, {x + sx - 2, y + 1}, {x, y + sy - 1}, {x + 1, y + sy - 2}})
      fill(i, j, 1, 1, c2);
  }
  // Paints the 13 rows inside a field of height 17, since 17 less the frame's 2 pixels above and
  // below is 13. The grey rises by 4 a row, from 255 - 48 = 207 at the top to 255 at the bottom.
  void gradient(int x, int y, int sx) {
    for (int i = 0; i <= 12; i++) {
      const int v = 255 - 4 * (12 - i);
      fill(x + 2, y + 2 + i, sx - 4, 1, rgb565(v, v, v));
    }
  }
};

TEST_F(WinboxWidgetTest, StaticLooksEqualTheRecipes) {
  int *v = var->v;
  char *t = var->text;
  // Taken before the first widget is made, so the model starts with the empty client's background
  // and a widget that paints outside its recipe is noticed.
  model m(pixels(), client()->sizex, client()->sizey);
  const int f2 = fh2();
  // Each widget at its own place; (x, y) in pixels.
  vk_winbox_windowcreatetextressource(window, "t", "Label", 2, 2, 0);
  m.label("Label", 4, 4);
  vk_winbox_windowcreateintinputressource(window, "n", "Count", 2, 20, 6, 0, 9, v, 0);
  // The coordinates are those of the call doubled, and a length of 6 gives a width of 8 * 6 + 6 =
  // 54. The label starts 4 pixels right of the field and 3 below its top: x = 4 + 54 + 4 = 62, y =
  // 43.
  m.gradient(4, 40, 54);
  m.sunken(4, 40, 54, 17);
  m.label("Count", 4 + 54 + 4, 43);
  vk_winbox_windowcreatecharinputressource(window, "s", "Name", 2, 40, 8, t, 0);
  m.gradient(4, 80, 70);
  m.sunken(4, 80, 70, 17);
  m.label("Name", 78, 83);
  vk_winbox_windowcreatecharpasswordinputressource(window, "p", "Word", 2, 60, 8, t, 0);
  m.fill(6, 122, 66, 13, model::c4);
  m.sunken(4, 120, 70, 17);
  m.label("Word", 78, 123);
  vk_winbox_windowcreatelineressource(window, "l", "", 2, 80, 30, 0);
  m.fill(4, 161, 60, 1, model::c1);
  m.fill(4, 162, 60, 1, model::c3);
  vk_winbox_windowcreatecolorressource(window, "k", "Tint", 2, 90, v, v, v, v, 0);
  // The well's inside is expected to be white although all four variables hold 0: the static look
  // does not show the colour they describe.
  m.fill(6, 182, 26, 12, model::c4);
  m.sunken(4, 180, 30, 16);
  m.label("Tint", 38, 183);
  vk_winbox_windowcreateboxressource(window, "b", "", 2, 110, 20, 8, 0);
  m.edges(4, 220, 44, 20, model::c1, model::c3);
  vk_winbox_windowcreatesimplebuttonressource(window, "sb", "", 30, 110, 20, 8, 0);
  m.edges(60, 220, 44, 20, model::c3, model::c1);
  vk_winbox_windowcreateblackboxressource(window, "bb", "", 2, 130, 20, 8, 0);
  m.fill(6, 262, 40, 16, model::c0);
  m.sunken(4, 260, 44, 20);
  vk_winbox_windowcreategroupboxressource(window, "g", "Group", 30, 130, 20, 8, 0);
  m.groove(60, 260, 44, 20);
  m.label("Group", 63, 263);
  vk_winbox_windowcreatewhiteboxressource(window, "w", "", 100, 2, 20, 20, 0);
  // The 40 inner rows start with a shade: row 0 has 255 - 64 = 191 and row 8 reaches 255. From
  // there bands of twelve rows alternate, so rows 12 to 23 and 36 to 39 lose 16 in red and green
  // and turn bluish, while rows 24 to 35 stay white.
  for (int i = 0; i < 40; i++) {
    int r = 255, b = 255;
    if (i <= 8) r = b = 255 - 8 * (8 - i);
    else if ((i / 12) % 2 == 1) r = 255 - 16;
    m.fill(202, 6 + i, 40, 1, rgb565(r, r, b));
  }
  m.sunken(200, 4, 44, 44);
  vk_winbox_windowcreatesliderressource(window, "r", "Level", 100, 40, 0, 100, v, 0);
  // The 8-pixel track is centred on the height of the slider's picture: a picture 16 high would
  // put it 4 rows below the widget's top. The label clears the track's end by half the picture's
  // width plus 4.
  const int sh = skiny(vk_winbox_state.slider), gy = 80 + ((sh - 8) >> 1);
  m.fill(202, gy + 2, 60, 4, model::c2);
  m.sunken(200, gy, 64, 8);
  m.label("Level", 200 + 64 + (skinx(vk_winbox_state.slider) >> 1) + 4, 80 + ((sh - f2) >> 1) + 1);
  const std::vector<uint16_t> got = pixels();
  int compared = 0;
  // Index i is turned back into a column and a row for the message. The first difference ends the
  // test, and the count below makes sure that masked cells have not emptied the comparison.
  for (size_t i = 0; i < got.size(); i++) {
    if (m.masked[i]) continue;
    compared++;
    ASSERT_EQ(got[i], m.p[i]) << "at " << i % m.w << ", " << i / m.w;
  }
  EXPECT_GT(compared, 100000);
}

TEST_F(WinboxWidgetTest, FacesFromSkinPictures) {
  vk_twinbox &s = vk_winbox_state;
  // Columns (or rows) of distinct colours; a scroller's track column (row) 30 has a colour of its own.
  plainskin(s.button, 7, 20, [](int x, int) { return exact(x); });
  // The columns cycle through colours 0 to 6 and white is kept for column 30, so a stretched track
  // cannot be mistaken for any other column of the picture.
  plainskin(s.hscroller, 60, 22, [](int x, int) { return exact(x == 30 ? 7 : x % 7); });
  plainskin(s.vscroller, 22, 60, [](int, int y) { return exact(y == 30 ? 7 : y % 7); });
  plainskin(s.spinner, 16, 22, [](int x, int y) { return exact(x + y); });
  plainskin(s.buttonleft, 16, 16, [](int x, int y) { return exact(x * 3 + y); });
  // Three slices: columns 0..2 of the picture, column 3 once per middle column, then 4..6.
  vk_winbox_windowcreatebuttonressource(window, "b", "", nullptr, 2, 2, 0, 0, 0);
  const int w = last().sizex;  // the picture's width + 3: four middle columns
  ASSERT_EQ(w, 10);
  for (int x = 0; x < w; x++) {
    // The face is 7 wide and the button 10. Pixels 0 to 2 come from columns 0 to 2, pixels 3 to 6
    // repeat column 3, and pixels 7, 8 and 9 come from columns 4, 5 and 6.
    const int column = x < 3 ? x : x < 7 ? 3 : x - 3;
    EXPECT_TRUE(near(pixel(4 + x, 4 + 19), exact(column))) << x;
  }
  // The scroller strip: the ends from the picture's halves, the track columns 30..L-31.
  vk_winbox_windowcreatehscrollerressource(window, "h", "", 2, 20, 0, var->v, var->v, 1, var->v, var->v, 0);
  for (int x = 0; x < 168; x++) {
    // The strip is 168 long and its picture 60, so the right end is shifted by 108: pixel 138
    // shows column 30 and pixel 167 column 59. In between, pixels 30 to 137 repeat column 30.
    const int column = x < 30 ? x : x < 168 - 30 ? 30 : x - (168 - 60);
    ASSERT_EQ(pixel(4 + x, 40 + 5), exact(column == 30 ? 7 : column % 7)) << x;
  }
  vk_winbox_windowcreatevscrollerressource(window, "v", "", 100, 2, 0, var->v, var->v, 1, var->v, var->v, 0);
  for (int y = 0; y < 168; y++) {
    // The same split as for the horizontal strip, turned by a quarter: the top 30 rows, row 30
    // repeated down to row 137, then the bottom 30 rows.
    const int row = y < 30 ? y : y < 168 - 30 ? 30 : y - (168 - 60);
    ASSERT_EQ(pixel(200 + 3, 4 + y), exact(row == 30 ? 7 : row % 7)) << y;
  }
  vk_winbox_windowcreatespinnerressource(window, "p", "", 2, 60, 0, 3, var->v, 0);
  vk_winbox_windowcreatecustombuttonressource(window, "a", "", 20, 60, 2, 0);
  // The spinner's picture is 22 rows high, and only its first 16 are compared here. The pattern x
  // + y looks the same with the axes swapped, but x * 3 + y does not, so the custom button's
  // picture would show a swap.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      ASSERT_TRUE(near(pixel(4 + x, 120 + y), exact(x + y)));
      ASSERT_TRUE(near(pixel(40 + x, 120 + y), exact(x * 3 + y)));
    }
  // A missing picture counts as 0 by 0: the widget is still made, nothing is drawn.
  vk_bitmap_free(s.droplist);
  s.droplist = nullptr;
  const std::vector<uint16_t> before = pixels();
  vk_winbox_windowcreatedroplistressource(window, "d", "", 50, 50, nullptr, 0);
  EXPECT_EQ(last().sizex, 0);
  EXPECT_EQ(pixels(), before);
}

// ---------------------------------------------------------------------------------------------
// Lookups and the hit flag

TEST_F(WinboxWidgetTest, LookupsAndFlagsAsATable) {
  vk_winbox_windowcreatetextressource(window, "First", "A", 10, 5, 0);
  vk_winbox_windowcreatetextressource(window, "FIRST", "Longer", 30, 6, 0);
  vk_winbox_windowcreateboxressource(window, "Other", "", 1, 2, 3, 4, 0);
  // The fields are set by hand to make the sums easy to follow. A real position is the window's
  // plus the header's plus the widget's: 100 + 4 + 20 = 124 across and 50 + 20 + 10 = 80 down. An
  // unknown name gives plain 0, not the 104 that the window and header would add up to.
  window->posx = 100;
  window->posy = 50;
  window->headsizex = 4;
  window->headsizey = 20;
  struct {
    const char *name;
    int posx, posy, sizex, sizey, realx, realy;
  } rows[] = {
      {"first", 20, 10, 8, 12, 124, 80},  // case folded, the first of two answers
      {"FiRsT", 20, 10, 8, 12, 124, 80},
      {"other", 2, 4, 10, 12, 106, 74},
      {"missing", 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vk_winbox_windowgetposxressource(window, r.name), r.posx);
    EXPECT_EQ(vk_winbox_windowgetposyressource(window, r.name), r.posy);
    EXPECT_EQ(vk_winbox_windowgetsizexressource(window, r.name), r.sizex);
    EXPECT_EQ(vk_winbox_windowgetsizeyressource(window, r.name), r.sizey);
    EXPECT_EQ(vk_winbox_windowgetrealposxressource(window, r.name), r.realx);
    EXPECT_EQ(vk_winbox_windowgetrealposyressource(window, r.name), r.realy);
  }
  // Without a header the real position is the window's plus the widget's.
  window->headsizex = window->headsizey = 0;
  EXPECT_EQ(vk_winbox_windowgetrealposxressource(window, "first"), 120);
  EXPECT_EQ(vk_winbox_windowgetrealposyressource(window, "first"), 60);
  // The one-shot flag.
  EXPECT_EQ(vk_winbox_windowtestressource(window, "first"), 0);
  // Testing a flag returns it and clears it, so the second test of the same widget gives 0. The
  // name is matched without regard to case here too.
  vk_winbox_windowsetresourceused(window, "first", 1);
  EXPECT_EQ(vk_winbox_windowtestressource(window, "FIRST"), 1);
  EXPECT_EQ(vk_winbox_windowtestressource(window, "first"), 0);
  // The value is kept as given, so 7 comes back and not 1. Testing another widget in between does
  // not consume it.
  vk_winbox_windowsetresourceused(window, "other", 7);
  EXPECT_EQ(vk_winbox_windowtestressource(window, "first"), 0);
  EXPECT_EQ(vk_winbox_windowtestressource(window, "other"), 7);
  EXPECT_EQ(vk_winbox_windowtestressource(window, "other"), 0);
  vk_winbox_windowsetresourceused(window, "missing", 3);
  // A null window answers 0 everywhere.
  EXPECT_EQ(vk_winbox_windowgetposxressource(nullptr, "first"), 0);
  EXPECT_EQ(vk_winbox_windowgetrealposyressource(nullptr, "first"), 0);
  EXPECT_EQ(vk_winbox_windowtestressource(nullptr, "first"), 0);
  vk_winbox_windowsetresourceused(nullptr, "first", 1);
}

// Random creations of every kind and random clicks of the event pass (a fresh left press, a held
// button or a right press at random points) under the sanitizers: nothing is written outside the
// client picture, the widget array and the variables; the spinners' variables stay in their range.
TEST_F(WinboxWidgetTest, RandomCreationsAndClicks) {
  // The fixed seed repeats the same sequence of draws, so a failing round can be reached again.
  std::mt19937 rng(70);
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int *v = var->v;
  char *t = var->text;
  const int rounds = vk_test_fuzzrounds(100000);
  for (int i = 0; i < rounds; i++) {
    // The positions reach well past the client on every side, and the sizes include 0 and negative
    // numbers, so clipping and the refusals of the create calls are exercised together.
    const int x = pick(-300, 400), y = pick(-300, 300), a = pick(-50, 80), b = pick(-50, 80);
    // One round in twenty creates a widget of one of the 23 kinds. The other rounds pass -1, which
    // matches no case and falls to the click below.
    switch (i % 20 == 0 ? pick(0, 22) : -1) {
      // The kinds are spread over separate variables: v[0] for check boxes and toggles, v[1] for
      // the slider, v[2] for the spinner, v[4] to v[7] for the colour and v[8] to v[11] for the
      // scrollers. The range check on v[2] therefore speaks for the spinners alone.
      case 0: vk_winbox_windowcreatetextressource(window, "t", "text", x, y, 0); break;
      case 1: vk_winbox_windowcreatecheckboxressource(window, "c", "c", x, y, a, b, v, 0); break;
      case 2: vk_winbox_windowcreateinvcheckboxressource(window, "c", "c", x, y, a, b, v, 0); break;
      case 3: vk_winbox_windowcreatebuttonressource(window, "b", "b", nullptr, x, y, a, b, 0); break;
      case 4: vk_winbox_windowcreateinvisiblebuttonressource(window, "i", "i", nullptr, x, y, a, b, 0); break;
      // The number and text fields, whose clicks open a modal input, are made in another window.
      case 5: vk_winbox_windowcreateintinputressource(other(), "n", "n", x, y, a, 0, 9, v, 0); break;
      case 6: vk_winbox_windowcreatecharinputressource(other(), "s", "s", x, y, a, t, 0); break;
      case 7: vk_winbox_windowcreatelineressource(window, "l", "", x, y, a, 0); break;
      case 8: vk_winbox_windowcreatecolorressource(window, "k", "k", x, y, v + 4, v + 5, v + 6, v + 7, 0); break;
      case 9: vk_winbox_windowcreateboxressource(window, "x", "", x, y, a, b, 0); break;
      case 10: vk_winbox_windowcreateblackboxressource(window, "x", "", x, y, a, b, 0); break;
      case 11: vk_winbox_windowcreatewhiteboxressource(window, "x", "", x, y, a, b, 0); break;
      case 12: vk_winbox_windowcreategroupboxressource(window, "x", "g", x, y, a, b, 0); break;
      case 13: vk_winbox_windowcreatehscrollerressource(window, "h", "", x, y, a, v + 8, v + 9, 3, v + 10, v + 11, 0); break;
      case 14: vk_winbox_windowcreatevscrollerressource(window, "h", "", x, y, a, v + 8, v + 9, 3, v + 10, v + 11, 0); break;
      case 15: vk_winbox_windowcreatesimplebuttonressource(window, "x", "", x, y, a, b, 0); break;
      case 16: vk_winbox_windowcreatecharpasswordinputressource(other(), "s", "s", x, y, a, t, 0); break;
      case 17: vk_winbox_windowcreatetogglebuttonressource(window, "g", "g", x, y, a, b, v, 0); break;
      case 18: vk_winbox_windowcreateinvtogglebuttonressource(window, "g", "g", x, y, a, b, v, 0); break;
      case 19: vk_winbox_windowcreatesliderressource(window, "r", "r", x, y, 0, 100, v + 1, 0); break;
      case 20: vk_winbox_windowcreatespinnerressource(window, "p", "p", x, y, -3, 3, v + 2, 0); break;
      case 21: vk_winbox_windowcreatedroplistressource(window, "d", "d", x, y, t, 0); break;
      case 22: vk_winbox_windowcreatecustombuttonressource(window, "a", "a", x, y, a, 0); break;
      default: {
        // The scrollers' bounds as a script might set them.
        v[8] = pick(-10, 10);
        // The upper bound is at least one above the lower, so the scrollers never see an empty or
        // reversed range.
        v[9] = v[8] + pick(1, 500);
        vk_mouse_setposx(0, pick(0, 639));
        vk_mouse_setposy(0, pick(0, 479));
        // Of the ten outcomes, 0 to 5 are a fresh left press, 6 and 7 a held button, 8 no button
        // at all and 9 a right press.
        const int press = pick(0, 9);
        vk_mouse_setleftbutton(0, press < 6 ? 1 : press < 8 ? 2 : 0);
        vk_mouse_setrightbutton(0, press == 9 ? 1 : 0);
        int px = 0, py = 0;
        if (vk_winbox_windowtestdynamic(window, &px, &py) == -1) vk_mouse_setleftbutton(0, 0);
        ASSERT_GE(v[2], -3);
        ASSERT_LE(v[2], 3);
      }
    }
    vk_winbox_windowsetresourceused(window, "x", a);
    vk_winbox_windowtestressource(window, "g");
    // A fresh window now and then keeps the widget arrays from growing without end.
    if (second && second->nbresource > 200) {
      // The pointer is cleared after the kill so that the next field makes a new window and does
      // not use the dead one.
      vk_winbox_windowkill(second);
      second = nullptr;
    }
    if (window->nbresource > 200) {
      // The new window goes into the same member, because the teardown kills whatever it holds.
      // Its size may be 0 in either direction and its position may lie off the screen, so later
      // rounds also draw and click on degenerate windows.
      vk_winbox_windowkill(window);
      window = vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", pick(0, 100), pick(0, 80), nullptr),
                                      nullptr, 0, pick(-50, 300), pick(-50, 200));
      ASSERT_NE(window, nullptr);
    }
  }
  if (second) vk_winbox_windowkill(second);
}

// ---------------------------------------------------------------------------------------------
// The script entries

class WinboxWidgetScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    // Makes the toolkit's operations known to scripts. It has to be in place before a program's
    // imports are processed, or the names called in the tests could not be bound.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
  }
  void TearDown() override {
    vk_winbox_uninstall();
    VkPimTest::TearDown();
  }
};

// Each line of the program creates one widget or is refused. Tables hold the live window's and a
// killed window's words, and the variables: four ints, one int, then 512 bytes.
TEST_F(WinboxWidgetScriptTest, RefusalsAsATable) {
  vk_twbwindow *window =
      vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 100, 100, nullptr), nullptr, 0, 0, 0);
  vk_twbwindow *killed =
      vk_winbox_windowcreate("k", vk_winbox_windowcreatebitmap("k", 10, 10, nullptr), nullptr, 0, 0, 0);
  // Killed before the program is built: only its old address is used, as a number in the script's
  // table, to stand for a window that no longer exists.
  vk_winbox_windowkill(killed);
  const std::string longname(600, 'x');
  struct row {
    std::string call;
    bool created;
  } rows[] = {
      {"vk_winbox_windowcreatetextressource, win.int, \"t\", \"text\", 1, 2, 0", true},
      {"vk_winbox_windowcreatetextressource, 0, \"t\", \"text\", 1, 2, 0", false},
      {"vk_winbox_windowcreatetextressource, dead.int, \"t\", \"text\", 1, 2, 0", false},
      {"vk_winbox_windowcreatecheckboxressource, win.int, \"c\", \"c\", 1, 1, 0, 1, vals, 0", true},
      {"vk_winbox_windowcreatecheckboxressource, win.int, \"c\", \"c\", 1, 1, 0, 1, 0, 0", false},
      {"vk_winbox_windowcreatecharinputressource, win.int, \"s\", \"s\", 1, 1, 8, one, 0", false},
      {"vk_winbox_windowcreatecharinputressource, win.int, \"s\", \"s\", 1, 1, 8, big, 0", true},
      {"vk_winbox_windowcreatecharpasswordinputressource, win.int, \"s\", \"s\", 1, 1, 8, 0, 0", false},
      {"vk_winbox_windowcreatedroplistressource, win.int, \"d\", \"d\", 1, 1, 0, 0", true},
      {"vk_winbox_windowcreatedroplistressource, win.int, \"d\", \"d\", 1, 1, one, 0", false},
      {"vk_winbox_windowcreatecolorressource, win.int, \"k\", \"k\", 1, 1, vals, vals, 0, vals, 0", false},
      {"vk_winbox_windowcreatehscrollerressource, win.int, \"h\", \"h\", 1, 1, 0, vals, vals, 3, vals, one, 0", true},
      {"vk_winbox_windowcreatehscrollerressource, win.int, \"h\", \"h\", 1, 1, 0, vals, vals, 3, 0, vals, 0", false},
      {"vk_winbox_windowcreatesliderressource, win.int, \"" + longname + "\", \"" + longname + "\", 1, 1, 0, 9, one, 0",
       true},
      {"vk_winbox_windowgetposxressource, 0, \"t\"", false},
      {"vk_winbox_windowtestressource, dead.int, \"t\"", false},
  };
  std::string body;
  // Each row is followed by a lookup on the live window. The program thus has to go on after a
  // refusal, and the equal counts at the end also show that none of these lookups raised an error.
  for (const row &r : rows) body += "  callcfunction " + r.call + "\n  callcfunction vk_winbox_windowgetposxressource, win.int, \"nothing\"\n";
  std::string source = "class w\nimport morvelanvk\ntable win\ndata int " + std::to_string(vk_ptrtoword(window)) +
                       "\ntable dead\ndata int " + std::to_string(vk_ptrtoword(killed)) + "\ntable vals\ndata int 0 0 0 0\ntable one\ndata int 0\ntable big\n";
  // Gives the text field enough room for a full string. The table "one" is a single int and too
  // short for that, which is why the same call is refused with it.
  for (int i = 0; i < 16; i++) source += "data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  vk_tpim *c = vk_test_pimbuild(source + "main:\n" + body + "  end\n");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  const std::string out = vk_test_capture([&] { run(c); });
  vk_pim_free(c);
  // An error is counted for each report in the captured output. Six of the sixteen rows create a
  // widget, so ten reports and six records are expected.
  int errors = 0, refusals = 0, created = 0;
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    errors++;
  for (const row &r : rows) {
    refusals += !r.created;
    created += r.created && r.call.find("create") != std::string::npos;
  }
  EXPECT_EQ(errors, refusals) << out;
  EXPECT_EQ(window->nbresource, created);
  // The slider is the last row that creates something, so its record is at index created - 1.
  const vk_twbresource &slider = static_cast<const vk_twbresource *>(static_cast<void *>(window->resource))[created - 1];
  EXPECT_EQ(slider.kind, vk_wbressource_slider);
  // The long texts arrive cut by the script's string reads; the record keeps at most 511.
  EXPECT_GT(strlen(slider.resourcename), 500u);
  EXPECT_EQ(strlen(slider.text), strlen(slider.resourcename));
  vk_winbox_windowkill(window);
}

// A variable must lie in live script storage: a table or a heap block in use. Numbers handed where
// a variable belongs, the engine's own memory and a freed block are refused with a line naming the
// operation and the argument, and create nothing; a block the script allocated binds.
TEST_F(WinboxWidgetScriptTest, VariablesOutsideScriptStorageAreRefused) {
  vk_twbwindow *window =
      vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 100, 100, nullptr), nullptr, 0, 0, 0);
  int *block = static_cast<int *>(vk_mem_alloc(512, VK_HERE));
  // A marker that is checked after the run. The block is 512 bytes long, enough to serve both as
  // an int variable and as a text.
  block[0] = 1;
  void *freed = vk_mem_alloc(512, VK_HERE);  // given back once the program is built
  const std::string engine = std::to_string(vk_ptrtoword(&vk_pimstate));
  struct row {
    std::string call;
    const char *line;  // the refusal's text after "() error: ", null when created
  } rows[] = {
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, 1, 0", "argument 8 is no script variable of 4 bytes: 0x1"},
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, 65536, 0", "argument 8 is no script variable of 4 bytes: 0x10000"},
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, " + engine + ", 0", "argument 8 is no script variable of 4 bytes"},
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, dead.int, 0", "argument 8 is no script variable of 4 bytes"},
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, heap.int, 0", nullptr},
      {"checkbox, win.int, \"c\", \"c\", 1, 1, 1, 1, one, 0", nullptr},
      {"slider, win.int, \"s\", \"s\", 1, 1, 0, 9, 4, 0", "argument 8 is no script variable of 4 bytes: 0x4"},
      {"intinput, win.int, \"i\", \"i\", 1, 1, 40, 0, 9, 100, 0", "argument 9 is no script variable of 4 bytes: 0x64"},
      {"color, win.int, \"k\", \"k\", 1, 1, one, one, 3, one, 0", "argument 8 is no script variable of 4 bytes: 0x3"},
      {"hscroller, win.int, \"h\", \"h\", 1, 1, 0, one, one, 3, one, 2, 0", "argument 11 is no script variable of 4 bytes: 0x2"},
      {"charinput, win.int, \"t\", \"t\", 1, 1, 8, 1, 0", "argument 7 is no script variable of 512 bytes: 0x1"},
      {"charinput, win.int, \"t\", \"t\", 1, 1, 8, heap.int, 0", nullptr},
      {"droplist, win.int, \"d\", \"d\", 1, 1, 7, 0", "argument 6 is no script variable of 512 bytes: 0x7"},
  };
  std::string body, source = "class w\nimport morvelanvk\ntable win\ndata int " + std::to_string(vk_ptrtoword(window)) +
                                 "\ntable heap\ndata int " + std::to_string(vk_ptrtoword(block)) + "\ntable dead\ndata int " +
                                 std::to_string(vk_ptrtoword(freed)) + "\ntable one\ndata int 5\n";
  std::vector<std::string> expected;
  for (const row &r : rows) {
    // The short name before the first comma is put into the full operation name, so "checkbox,
    // win.int, ..." becomes vk_winbox_windowcreatecheckboxressource with the same arguments. The
    // name is needed again at the start of the expected line.
    const std::string op = "vk_winbox_windowcreate" + r.call.substr(0, r.call.find(',')) + "ressource";
    body += "  callcfunction " + op + r.call.substr(r.call.find(',')) + "\n";
    if (r.line) expected.push_back(op + "() error: " + r.line);
  }
  const int refused = int(expected.size());
  vk_tpim *c = vk_test_pimbuild(source + "main:\n" + body + "  end\n");
  // Held until now because an earlier release could let the build take the same address for a live
  // block, and the row would then no longer test a freed one.
  vk_mem_dealloc(freed, VK_HERE);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  const std::string out = vk_test_capture([&] { run(c); });
  vk_pim_free(c);
  std::vector<std::string> lines;
  for (size_t at = out.find("() error: "); at != std::string::npos; at = out.find("() error: ", at + 1)) {
    // Goes back to the start of the line that holds the match. On the first line there is no line
    // break to find, and adding 1 to the "not found" value wraps to 0, which is the right start.
    const size_t start = out.rfind('\n', at) + 1;
    lines.push_back(out.substr(start, out.find('\n', at) - start));
  }
  // The rows of addresses that differ from run to run give the line up to the address.
  ASSERT_EQ(lines.size(), expected.size()) << out;
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << out;
  size_t errors = 0;
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    errors++;
  // Each refusal prints its own line and also raises one execution error. Ten of the thirteen rows
  // are refused, so three widgets remain.
  EXPECT_EQ(errors, size_t(refused)) << out;
  EXPECT_EQ(window->nbresource, int(std::size(rows)) - refused);
  EXPECT_EQ(block[0], 1);  // nothing written by a creation
  vk_winbox_windowkill(window);
  // Freed after the window, since two of its widgets are bound to this block.
  vk_mem_dealloc(block, VK_HERE);
}

// The hit flags through the event pass: a title click keeps them, a client click off every
// widget and a right click clear them, a click on a widget sets its flag alone.
TEST_F(WinboxWidgetTest, EventPassesSetAndClearTheFlags) {
  vk_winbox_windowcreateboxressource(window, "a", "", 10, 10, 10, 10, 0);  // 24 by 24 at (20, 20)
  vk_winbox_windowcreateboxressource(window, "b", "", 40, 10, 10, 10, 0);  // at (80, 20)
  const int cx = vk_winbox_windowgetuserposx(window), cy = vk_winbox_windowgetuserposy(window);
  // Sets the whole mouse state on every call, so no button stays down from the pass before, then
  // runs one event pass at that screen point.
  auto pass = [&](int x, int y, int left, int right) {
    vk_mouse_setposx(0, x);
    vk_mouse_setposy(0, y);
    vk_mouse_setleftbutton(0, left);
    vk_mouse_setrightbutton(0, right);
    int px = 0, py = 0;
    vk_winbox_windowtestdynamic(window, &px, &py);
  };
  auto flags = [&] {
    const vk_twbresource *r = static_cast<const vk_twbresource *>(static_cast<void *>(window->resource));
    return std::pair{r[0].used, r[1].used};
  };
  pass(cx + 30, cy + 30, 1, 0);  // on "a", both edges count
  EXPECT_EQ(flags(), (std::pair{1, 0}));
  // The widget spans 20 to 44 in both directions, and this point is its far corner. The flag stays
  // 1 because both ends count as inside; just outside, the click would have cleared it.
  pass(cx + 20 + 24, cy + 20 + 24, 1, 0);
  EXPECT_EQ(flags(), (std::pair{1, 0}));
  pass(cx + 30, window->posy + 2, 1, 0);  // the title bar: flags kept
  vk_mouse_setleftbutton(0, 0);
  EXPECT_EQ(flags(), (std::pair{1, 0}));
  // The point lies in "b", which starts at (80, 20). The flag of "a" goes out in the same pass, so
  // at most one widget is flagged by a click.
  pass(cx + 85, cy + 25, 1, 0);
  EXPECT_EQ(flags(), (std::pair{0, 1}));
  pass(cx + 200, cy + 200, 1, 0);  // off every widget
  EXPECT_EQ(flags(), (std::pair{0, 0}));
  // Both flags are 0 after the click off the widgets, so one is set by hand to give the right
  // click something to clear.
  vk_winbox_windowsetresourceused(window, "a", 1);
  window->flag = vk_wbwindow_flaglockposx | vk_wbwindow_flaglockposy;
  pass(cx + 30, cy + 30, 0, 1);  // a right click, even on the widget
  EXPECT_EQ(flags(), (std::pair{0, 0}));
}

// Label and caption texts against the font tests' glyph grids: a label is the proportional font
// in theme colour 4 over its shadow in colour 0 one pixel down and right; a button's caption the
// 8-pixel font in colour 4 on the face. Every pixel of the text's cells is the ink where a glyph
// is opaque, else the shadow's where the shadow is, else what was there before.
TEST_F(WinboxWidgetTest, LabelAndCaptionGlyphsAreTheFontGrids) {
  auto opaque = [](int c, int x, int y) {
    const int g = c - 32;
    return x >= 0 && x < 8 && y >= 0 && y < 12 && vk_winboxglyphs_medium[(g / 16) * 12 + y][(g % 16) * 8 + x] == '#';
  };
  struct kind {
    const char *text;
    bool label;
  } kinds[] = {{"Hi, Wm!", true}, {"Ok #1", false}};
  for (const kind &k : kinds) {
    SCOPED_TRACE(k.text);
    // The same widget with blanks for the text, in a twin window: what the text is drawn over.
    vk_twbwindow *twin =
        vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 300, 200, nullptr), nullptr, 0, 10, 10);
    ASSERT_NE(twin, nullptr);
    auto make = [&](vk_twbwindow *w, const char *text) {
      if (k.label) vk_winbox_windowcreatetextressource(w, "t", text, 5, 4, 0);
      else vk_winbox_windowcreatebuttonressource(w, "b", text, nullptr, 10, 40, 0, 0, 0);
    };
    // As many blanks as the text has characters, so the button gets the same width and differs
    // only in the ink.
    make(twin, std::string(strlen(k.text), ' ').c_str());
    // The helper reads the member window, so the twin is put there for one call. It is swapped
    // back before the kill, or the wrong window would die.
    std::swap(window, twin);
    const std::vector<uint16_t> before = pixels();
    std::swap(window, twin);
    vk_winbox_windowkill(twin);
    make(window, k.text);
    int x0, y0, font;
    if (k.label) {
      x0 = last().posx;
      y0 = last().posy;
      font = vk_winboxfont_proportional0;
    } else {
      vk_tbitmap *face = vk_winbox_state.button;
      ASSERT_NE(face, nullptr);
      // The caption starts past the left part of the face and is centred on its height: for a face
      // of 7 by 20 and a font of height 12 that is 3 + 2 = 5 across and 10 - 6 = 4 down.
      x0 = last().posx + ((face->sizex - 1) >> 1) + 2;
      y0 = last().posy + (face->sizey >> 1) - (fh1() >> 1);
      font = vk_winboxfont_medium0;
    }
    const std::vector<uint16_t> after = pixels();
    // The pens and the cells' union.
    std::vector<int> pens;
    // Records where each character starts. The advance is asked for each character because the
    // label's font is proportional, and after the loop pen is the end of the text.
    int pen = x0;
    for (const char *c = k.text; *c; c++) {
      pens.push_back(pen);
      pen += vk_winbox_getfontcellsize(font, uint8_t(*c));
    }
    // Asks every character, because cells are 8 wide while the pen may advance by less, so
    // neighbouring cells can overlap.
    auto glyph = [&](int x, int y) {
      for (size_t i = 0; i < pens.size(); i++)
        if (opaque(uint8_t(k.text[i]), x - pens[i], y - y0)) return true;
      return false;
    };
    // -1 means that the colour has not been seen yet. The first pixel of each sort sets it and all
    // later ones must match, so the test needs no knowledge of the theme's colours.
    int ink = -1, shadow = -1, inked = 0;
    const int w = client()->sizex;
    // A glyph has 12 rows and its shadow reaches one further, so the fourteenth must be untouched.
    // The columns run 9 past the pen to take in a last cell and its shadow.
    for (int y = y0; y < y0 + 14; y++)
      for (int x = x0; x < pen + 9; x++) {
        const uint16_t got = after[y * w + x];
        // The ink is tested first because it lies over the shadow: where both fall on one pixel,
        // the ink's colour must show.
        if (glyph(x, y)) {
          if (ink < 0) ink = got;
          ASSERT_EQ(got, ink) << x - x0 << ", " << y - y0;
          inked++;
        } else if (k.label && glyph(x - 1, y - 1)) {
          if (shadow < 0) shadow = got;
          ASSERT_EQ(got, shadow) << x - x0 << ", " << y - y0;
        } else {
          ASSERT_EQ(got, before[y * w + x]) << x - x0 << ", " << y - y0;
        }
      }
    EXPECT_GT(inked, 20);
    if (k.label) {
      EXPECT_NE(ink, shadow);
    }
  }
}

// A script table may place an int variable on any byte: the widgets read and write it there
// (the sanitizer build stops on a misaligned access).
TEST_F(WinboxWidgetTest, VariablesOnOddAddresses) {
  // One byte past an aligned int, so each of the seven variables that follow is misaligned. They
  // use bytes 1 to 28 of the 64 in the block.
  char *bytes = reinterpret_cast<char *>(var->v) + 1;
  auto at = [&](int k) { return reinterpret_cast<int *>(bytes + 4 * k); };
  // Reads through memcpy, since loading an int through such a pointer is undefined. The pointers
  // built by the lambda above are handed to the widgets and not followed here.
  auto get = [&](int k) {
    int v;
    memcpy(&v, bytes + 4 * k, 4);
    return v;
  };
  auto set = [&](int k, int v) { memcpy(bytes + 4 * k, &v, 4); };
  // In order: the check box, the spinner, the scroller's lower bound, upper bound, value and
  // inertia target, and the toggle.
  const int start[] = {0, 2, 0, 100, 50, 80, 9};
  for (int k = 0; k < 7; k++) set(k, start[k]);
  vk_winbox_windowcreatecheckboxressource(window, "c", "c", 10, 10, 0, 7, at(0), 0);
  vk_winbox_windowcreatespinnerressource(window, "p", "p", 40, 10, -3, 3, at(1), 0);
  vk_winbox_windowcreatehscrollerressource(window, "h", "", 10, 40, 60, at(2), at(3), 3, at(4), at(5), 0);
  vk_winbox_windowcreatetogglebuttonressource(window, "g", "g", 10, 60, 8, 0, at(6), 0);
  // Finds the widget through its real position, so the offsets count from its own corner. The
  // button is let go after the pass, which makes the next click a fresh press.
  auto click = [&](const char *name, int dx, int dy) {
    vk_mouse_setposx(0, vk_winbox_windowgetrealposxressource(window, name) + dx);
    vk_mouse_setposy(0, vk_winbox_windowgetrealposyressource(window, name) + dy);
    vk_mouse_setleftbutton(0, 1);
    int px = 0, py = 0;
    vk_winbox_windowtestdynamic(window, &px, &py);
    vk_mouse_setleftbutton(0, 0);
  };
  click("c", 2, 2);
  EXPECT_EQ(get(0), 7);
  // The check box is the first of the four widgets, three records before the last. It is on
  // because the click stored its comparison value 7.
  EXPECT_TRUE(vk_winbox_resourceison(&last() - 3));
  click("p", 2, 1);  // the upper half counts up
  EXPECT_EQ(get(1), 3);
  click("g", 2, 2);  // the mask flips bit 3
  // The toggle has mask 8, and 9 is 1001 in binary; flipping bit 3 leaves 1.
  EXPECT_EQ(get(6), 1);
  // The display draws the on states and moves the scroller's cursor a quarter of the way on.
  vk_winbox_windowdisplay(window);
  // With whole numbers this is (150 + 80) / 4 = 57, plus 1 gives 58. The target itself stays at
  // 80.
  EXPECT_EQ(get(4), (3 * 50 + 80) / 4 + 1);
  EXPECT_EQ(get(5), 80);
}

// Without a window no click can come: the bit mask box closes at once, keeping the value, and
// puts the screen back.
TEST_F(WinboxWidgetTest, BitMaskBoxWithoutAWindow) {
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  // A pattern that differs from pixel to pixel, cut to 16 bits, so any part of the screen that is
  // not put back shows up in the comparison.
  for (int i = 0; i < 640 * 480; i++) screen[i] = uint16_t(i * 7);
  const std::vector<uint16_t> before(screen, screen + 640 * 480);
  // Some bits, none, all of them and the top bit alone: the sign bit must survive as well.
  for (int value : {5, 0, -1, int(0x80000000u)}) {
    int id = value;
    vk_winbox_idmodify("Bits", &id, -1, -1);
    EXPECT_EQ(id, value);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen));
  }
  // With no value to edit, the call only has to return.
  vk_winbox_idmodify("Bits", nullptr, 0, 0);
}

}  // namespace
