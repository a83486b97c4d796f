// The graph documents' view: the 2D drawing of every element kind worked out by hand in console
// mode, tiny nodes, the 3D view's crosshair and event outlines, the tree of elements and the 3D
// view's set-up, with the game's side replaced by a recording stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_mem.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "game/vk_path.h"
#include "render/vk_renderrecorder.h"
#include "screen/vk_screen.h"
#include "ui/vk_graphviewtest.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

namespace {

// Colours are compared as 16-bit screen values, so two RGB triples that pack to the same value
// cannot be told apart.
uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(vk_bitmap_color16(r, g, b)); }

// What the view asked of the game's side, in order.
std::vector<std::string> g_calls;
// The operations are plain function pointers, so the lambdas capture nothing and record into the
// global g_calls. ops{} leaves an operation that is not assigned here null.
vk_tgrapheditorbaseops stand_in() {
  vk_tgrapheditorbaseops ops{};
  // Gives back the block that withbase allocated with vk_mem_clearalloc; the two must stay a pair.
  ops.free = [](vk_tbase *base) {
    g_calls.push_back("free");
    vk_mem_dealloc(base, VK_HERE);
    return 0;
  };
  ops.installeng3d = [](int flags) { g_calls.push_back("installeng3d " + std::to_string(flags)); };
  ops.install = [](vk_tbase *) { g_calls.push_back("install"); };
  // The position is cut to whole numbers to give a text that compares exactly: 0.9 would be
  // recorded as 0.
  ops.setcamera = [](vk_tbase *, float x, float y, float z, int ax, int ay, int az) {
    g_calls.push_back("camera " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " + std::to_string(int(z)) +
                      " " + std::to_string(ax) + " " + std::to_string(ay) + " " + std::to_string(az));
  };
  ops.startmanage = [](vk_tbase *) {
    g_calls.push_back("start");
    return 0;
  };
  ops.endmanage = [](vk_tbase *) {
    g_calls.push_back("end");
    return 0;
  };
  return ops;
}
// Has static storage because vk_grapheditor_setbaseops is given its address and the table must
// outlive each test.
const vk_tgrapheditorbaseops kstandin = stand_in();

class GraphViewTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_bitmap_install();
    // A fatal failure here skips the test's body, but TearDown still runs.
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_grapheditor_install();
    vk_path_installgraph();
    vk_grapheditor_setbaseops(&kstandin);
    // Cleared last, so that a test sees only the calls it causes itself.
    g_calls.clear();
  }
  void TearDown() override {
    // The view holds a tree made by the window boxes, so it is released before they are
    // uninstalled.
    vk_grapheditor_releaseview();
    vk_grapheditor_setbaseops(nullptr);
    vk_grapheditor_setpathops(nullptr);
    vk_field_setgraphops(nullptr);
    vk_winbox_uninstall();
    VkRenderTest::TearDown();
  }
  // A copy, row after row, so that a later draw does not change it; pixel (x, y) is at y * width +
  // x.
  static std::vector<uint16_t> frame() {
    return std::vector<uint16_t>(pixels(), pixels() + vk_screen_getsizex() * vk_screen_getsizey());
  }
  // Whether every pixel of the rectangle has that colour.
  static bool plain(int x0, int y0, int x1, int y1, uint16_t c) {
    // Both corners belong to the rectangle, and the first other pixel ends the search.
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
        if (at(x, y) != c) return false;
    return true;
  }
  // A document with a base: a block of the heap that the stand-in's free gives back.
  static vk_tgrapheditor *withbase() {
    vk_tgrapheditor *g = vk_grapheditor_new();
    vk_grapheditor_setbase(g, static_cast<vk_tbase *>(vk_mem_clearalloc(16, VK_HERE)));
    return g;
  }
};

// The node alpha starts at (10, 100), so its 128 by 32 box covers columns 10 to 137 and rows 100
// to 131. Its white box at (1, 17) covers columns 11 to 136 and rows 117 to 130, which leaves (11,
// 116) red. The event's edges lie on columns 220 and 280 and rows 10 and 40: the far edges are
// drawn at position plus size, one pixel further than a filled box would reach.
TEST_F(GraphViewTest, TwoDimensionalViewWorkedByHand) {
  vk_tgrapheditor *g = vk_graphviewtest_document();
  const uint16_t bg = rgb(10, 20, 30), grey = rgb(128, 128, 128), yellow = rgb(250, 250, 0);
  const uint16_t red = rgb(200, 40, 40), blue = rgb(0, 0, 255);
  const struct {
    int x, y;
    uint16_t colour;
    const char *what;
  } cases[] = {
      {315, 235, bg, "the background over the screen"},
      {137, 100, red, "a node's box, 128 wide"},
      {10, 131, red, "and 32 high"},
      {135, 125, rgb(255, 255, 255), "the white box of 126 by 14 at (1, 17)"},
      {11, 116, red, "the white box starts at row 17"},
      {150, 116, yellow, "the link between the two anchors"},
      {165, 119, yellow, "one arrowhead stroke leaning back to the source"},
      {164, 111, yellow, "the other"},
      {166, 113, yellow, "on its way"},
      {170, 121, bg, "no stroke towards the target"},
      {164, 121, bg, "the length by the driver's square root, the offsets truncated: 4 down, not 5"},
      {100, 200, blue, "a node's bitmap zoomed to 128 by 32"},
      {225, 15, rgb(90, 60, 150), "an event's box"},
      {250, 10, grey, "its top edge"},
      {280, 25, grey, "its right edge, at x + sizex"},
      {250, 40, grey, "its bottom edge"},
      {220, 25, grey, "its left edge"},
      {160, 15, blue, "an event's bitmap zoomed into its rectangle"},
      {50, 40, grey, "a path's line between two keys"},
      {78, 58, rgb(192, 192, 192), "a 4 by 4 box at a key"},
      {77, 58, grey, "next to the box, the line"},
  };
  vk_screen_clear();
  vk_grapheditor_draw(g);
  for (const auto &c : cases) EXPECT_EQ(at(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
  // The names: the node's in theme colour 4, the link's in colour 0, the path's at its first key.
  EXPECT_FALSE(plain(12, 106, 60, 114, red)) << "alpha's name";
  EXPECT_FALSE(plain(179, 116, 200, 126, bg)) << "the link's name right of the head";
  EXPECT_FALSE(plain(22, 22, 60, 32, bg)) << "the path's name";
  // Nothing has called vk_grapheditor_updatetree yet; the tree test below sees a draw set this
  // count.
  EXPECT_EQ(vk_grapheditor_getview()->treecount, 0) << "no tree yet";

  // Scrolled by (7, -3): the same picture moved, its background box excepted.
  const std::vector<uint16_t> unscrolled = frame();
  // A positive scrollx moves the picture right and a negative scrolly moves it up: what was at (0,
  // 3) is now at (7, 0).
  vk_grapheditor_getview()->scrollx = 7, vk_grapheditor_getview()->scrolly = -3;
  vk_screen_clear();
  vk_grapheditor_draw(g);
  int moved = 0;
  // The ranges keep both pixels on the screen, the last pair being (299, 229) and (306, 226). Rows
  // 3 to 229 are 227 rows of 300 pixels, and all of them must match.
  for (int y = 3; y < 230; y++)
    for (int x = 0; x < 300; x++) moved += at(x + 7, y - 3) == unscrolled[y * 320 + x];
  EXPECT_EQ(moved, 227 * 300);
  // The scroll is kept in the view and not in the document, so freeing the document would not
  // reset it.
  vk_grapheditor_getview()->scrollx = vk_grapheditor_getview()->scrolly = 0;
  vk_grapheditor_free(g);
}

TEST_F(GraphViewTest, TinyNodesLongNamesAndStrayIndices) {
  vk_tgrapheditor *g = vk_graphviewtest_document();
  // Alpha shrinks to columns 10 to 13 and rows 100 to 103, with its centre at 10 + 4 / 2 = 12 and
  // 100 + 4 / 2 = 102.
  vk_grapheditor_settinynode(g, 1);
  const uint16_t bg = rgb(10, 20, 30), red = rgb(200, 40, 40), yellow = rgb(250, 250, 0);
  vk_screen_clear();
  vk_grapheditor_draw(g);
  EXPECT_EQ(at(13, 103), red) << "a tiny node is 4 by 4";
  EXPECT_EQ(at(14, 102), yellow) << "its link leaves its centre (12, 102)";
  EXPECT_EQ(at(14, 104), bg);
  EXPECT_EQ(at(100, 102), yellow) << "to the centre of the other";
  EXPECT_EQ(at(100, 200), rgb(0, 0, 255)) << "a tiny node with a bitmap is still 128 by 32";
  // The rectangle starts at row 105, below the link on row 102, and covers the place where the
  // arrowhead and most of the link's name stood at full size.
  EXPECT_TRUE(plain(150, 105, 199, 125, bg)) << "no arrowhead, no link name";
  EXPECT_TRUE(plain(10, 104, 60, 120, bg)) << "no node name";

  // Names and types are cut to 30 characters.
  vk_grapheditor_settinynode(g, 0);
  vk_tgrapheditornode *alpha = vk_grapheditor_getindexednode(g, 0);
  // 26 letters and 4 digits make 30 characters; the longer one has 36. If the last six changed a
  // single pixel, the two frames would differ.
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123", longer = thirty + "456789";
  vk_grapheditor_nodesetname(alpha, thirty.c_str());
  vk_grapheditor_nodesettype(alpha, thirty.c_str());
  vk_screen_clear();
  vk_grapheditor_draw(g);
  const std::vector<uint16_t> cut = frame();
  vk_grapheditor_nodesetname(alpha, longer.c_str());
  vk_grapheditor_nodesettype(alpha, longer.c_str());
  vk_screen_clear();
  vk_grapheditor_draw(g);
  EXPECT_TRUE(frame() == cut);

  // A bitmap index outside the document's bitmaps draws the element as one without a bitmap.
  vk_grapheditor_getindexednode(g, 2)->bitmap = 5;
  vk_grapheditor_getindexedevent(g, 1)->bitmap = -7;
  vk_screen_clear();
  vk_grapheditor_draw(g);
  EXPECT_EQ(at(100, 181), rgb(255, 255, 255)) << "gamma's own colour";
  EXPECT_EQ(at(160, 15), rgb(255, 255, 255)) << "bm's own colour";
  vk_grapheditor_free(g);
}

// No pixel is checked: the test passes when each draw returns. The values are chosen so that plain
// int sums leave the range, such as position plus scroll with INT32_MAX for both.
TEST_F(GraphViewTest, TwoDimensionalViewSurvivesHostilePlanes) {
  vk_tgrapheditor *g = vk_graphviewtest_document();
  const int extremes[][2] = {{INT32_MIN, INT32_MAX}, {-1000000001, 1000000001}, {INT32_MAX, INT32_MIN}};
  for (const auto &[v, w] : extremes) {
    vk_grapheditor_nodesetpos(vk_grapheditor_getindexednode(g, 0), v, w);
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, 0);
    vk_grapheditor_eventsetpos(e, v, v);
    vk_grapheditor_eventsetsize(e, v, w);
    // 3e38 is near the largest float, about 3.4e38, and far beyond any int, so the key cannot
    // simply be converted to a screen position. The distance between the two values, 6e38, does
    // not fit a float either.
    vk_path_setkey(vk_grapheditor_getindexedpath(g, 0), 1, 3e38f, 0, -3e38f, 0, 0, 0);
    vk_grapheditor_getview()->scrollx = v;
    vk_screen_clear();
    vk_grapheditor_draw(g);
  }
  vk_grapheditor_getview()->scrollx = 0;
  vk_grapheditor_free(g);
}

TEST_F(GraphViewTest, ThreeDimensionalViewCrosshairAndEvents) {
  vk_tgrapheditor *g = withbase();
  vk_eng3d_setclipping(20, 10, 219, 209);  // 200 by 200: the middle at (99, 99) of the window
  // Set explicitly, so that the recorded camera has only zeros and angles around 0 lie straight
  // ahead.
  vk_grapheditor_getview()->cameraangy = 0;
  const uint16_t white = rgb(255, 255, 255), redc = rgb(255, 0, 0);
  vk_screen_clear();
  vk_grapheditor_draw(g);
  // One draw asks for the camera first and then for one start and one end. Creating the document
  // and setting its base recorded nothing.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"camera 0 0 0 0 0 0", "start", "end"}));
  // The middle of 200 pixels is taken as (200 - 1) / 2 = 99, counted from the window's corner at
  // (20, 10), which gives (119, 109) on the screen.
  const int cx = 20 + 99, cy = 10 + 99;
  EXPECT_EQ(at(cx, cy), white) << "the point in the middle";
  EXPECT_EQ(at(cx - 10, cy), redc) << "a red segment from 7 to 13 left";
  EXPECT_EQ(at(cx + 10, cy), redc);
  EXPECT_EQ(at(cx, cy - 10), redc);
  EXPECT_EQ(at(cx, cy + 12), redc);
  EXPECT_EQ(at(cx - 3, cy), 0) << "nothing between the point and the segments";
  EXPECT_EQ(at(cx, cy - 9), redc) << "the circles drawn first, the segments over them";

  // Events as angle rectangles on the sphere: one in front, one behind the camera.
  struct Ev {
    const char *name;
    int ax0, ay0, ax1, ay1;
    bool drawn;
  } events[] = {{"front", -300, -300, 300, 300, true}, {"back", -300, 3796, 300, 4396, false}};
  for (const Ev &e : events) {
    vk_grapheditor_insertevent(g);
    // A new event goes to the end of the list, so its index is the count less one.
    vk_tgrapheditorevent *ev = vk_grapheditor_getindexedevent(g, vk_grapheditor_getnbevent(g) - 1);
    vk_grapheditor_eventsetname(ev, e.name);
    vk_grapheditor_eventsetpos(ev, e.ax0, e.ay0);
    // With a base, the size holds the second corner's angles and not an extent.
    vk_grapheditor_eventsetsize(ev, e.ax1, e.ay1);
    // Alpha comes first, so this is an opaque 0, 255, 255, a colour that the crosshair does not
    // use.
    vk_grapheditor_eventsetcolor(ev, 255, 0, 255, 255);
  }
  vk_screen_clear();
  vk_grapheditor_draw(g);
  int outline = 0;
  for (int y = 10; y <= 209; y++)
    for (int x = 20; x <= 219; x++) outline += at(x, y) == rgb(0, 255, 255);
  EXPECT_GT(outline, 100) << "the front event's outline";
  // Only "back": nothing in its colour.
  vk_grapheditor_deleteevent(g, 0);
  vk_screen_clear();
  vk_grapheditor_draw(g);
  outline = 0;
  // The whole screen is searched this time, so an outline that strays out of the window would be
  // found too.
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) outline += at(x, y) == rgb(0, 255, 255);
  EXPECT_EQ(outline, 0) << "all four corners behind the camera";
  vk_grapheditor_free(g);
  EXPECT_EQ(g_calls.back(), "free");
}

TEST_F(GraphViewTest, ThreeDimensionalEventNamesSitLeftOfTheCentre) {
  // The leftmost lit column of the name: 5 pixels left of the centre for one character, 4 for more.
  vk_tgrapheditor *g = withbase();
  vk_eng3d_setclipping(20, 10, 219, 209);
  vk_grapheditor_insertevent(g);
  vk_tgrapheditorevent *ev = vk_grapheditor_getindexedevent(g, 0);
  // The corners lie evenly around 0, so the event's centre falls on the middle of the window.
  vk_grapheditor_eventsetpos(ev, -8, -8);
  vk_grapheditor_eventsetsize(ev, 8, 8);
  vk_grapheditor_eventsetcolor(ev, 255, 0, 0, 0);
  // The name's pixels are those in none of the crosshair's colours (the outline is black).
  auto leftmost = [&](const char *name) {
    // Draws the event again under the given name and searches column by column from the left, so
    // the first hit is the leftmost. Only rows 110 to 129 are read, just below the middle row 109.
    // The result is -1 when no pixel of a name is found.
    vk_grapheditor_eventsetname(ev, name);
    vk_screen_clear();
    vk_grapheditor_draw(g);
    const uint16_t crosshair[] = {0, rgb(0, 255, 0), rgb(255, 255, 255), rgb(255, 0, 0)};
    for (int x = 0; x < 320; x++)
      for (int y = 110; y < 130; y++)
        if (std::find(std::begin(crosshair), std::end(crosshair), at(x, y)) == std::end(crosshair)) return x;
    return -1;
  };
  // Both names begin with the same letter, so the glyph's own empty column cancels out and the
  // difference is 5 - 4 = 1.
  const int one = leftmost("I"), two = leftmost("II");
  EXPECT_GE(one, 0);
  EXPECT_EQ(two - one, 1);
  // Centre (99, 99) of the window at (20, 10), less 5 or 4, plus the glyph's own first column.
  EXPECT_EQ(two, 20 + 99 - 4 + 1);
  vk_grapheditor_free(g);
}

TEST_F(GraphViewTest, InstallViewClipsRightOfTheTreeAndInstallsTheBase) {
  vk_tgrapheditor *plain2d = vk_grapheditor_new();
  vk_grapheditor_installview(plain2d);
  EXPECT_TRUE(g_calls.empty()) << "no base: nothing";
  vk_grapheditor_free(plain2d);
  vk_tgrapheditor *g = withbase();
  vk_tfield *options = vk_field_new();
  // The test keeps ownership of the field, so it is taken out of the system again before it is
  // freed.
  vk_sys_setfield(options);
  const struct {
    const char *far;  // the global field's "render_farclipping", null for none
    int zmax;
  } cases[] = {{"5000", 5000}, {nullptr, 5000}, {"0", 5000}, {"900000", 900000}, {"-3", 900000}};
  // The order of the cases matters, as the far limit carries over from one to the next. A missing
  // key, "0" and "-3" leave it as it was: "-3" still finds 900000 from the case before, which
  // shows that there is no return to a default of 5000.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.far ? c.far : "none");
    if (c.far) vk_field_insertkey(options, "render_farclipping", c.far, "");
    // Each round must record the same two calls, the engine's set-up before the base's own.
    g_calls.clear();
    vk_grapheditor_installview(g);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"installeng3d 0", "install"}));
    EXPECT_EQ(vk_eng3d_getclippingxmin(), 262);
    EXPECT_EQ(vk_eng3d_getclippingymin(), 17);
    EXPECT_EQ(vk_eng3d_getclippingxmax(), 319);
    EXPECT_EQ(vk_eng3d_getclippingymax(), 239);
    EXPECT_EQ(vk_eng3d_getclippingzmax(), c.zmax);
    // Without this the case with no key would still find the earlier value.
    if (c.far) vk_field_deletekey(options, vk_field_getkeyindex(options, "render_farclipping"));
  }
  vk_sys_setfield(nullptr);
  vk_field_free(options);
  vk_grapheditor_free(g);
}

TEST_F(GraphViewTest, TreeListsNodesEventsAndPaths) {
  // index counts within one kind. Headings have level 0, state 1 and id 0; elements have level 1,
  // state 0 and an id for their kind: 1 for nodes, 2 for events, 3 for paths.
  struct Row {
    int index, level, state, id;
    std::string text;
  };
  auto rows = [] {
    std::vector<Row> r;
    vk_twinboxtreeselect *t = vk_grapheditor_getview()->tree;
    for (int i = 0; i < vk_winbox_getnbtreeselect(t); i++)
      r.push_back({vk_winbox_gettreeselectindex(t, i), vk_winbox_gettreeselectlevel(t, i),
                   vk_winbox_gettreeselectstate(t, i), vk_winbox_gettreeselectid(t, i),
                   vk_winbox_gettreeselecttext(t, i)});
    return r;
  };
  // The sizes are compared first, so the loop never reads past the shorter list.
  auto same = [](const std::vector<Row> &a, const std::vector<Row> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
      if (a[i].index != b[i].index || a[i].level != b[i].level || a[i].state != b[i].state || a[i].id != b[i].id ||
          a[i].text != b[i].text)
        return false;
    return true;
  };
  // A null document still gives the three headings, with nothing under them.
  vk_grapheditor_updatetree(nullptr);
  EXPECT_TRUE(same(rows(), {{0, 0, 1, 0, "Node"}, {0, 0, 1, 0, "Event"}, {0, 0, 1, 0, "Path"}}));
  // Kept to check below that a second update fills the same string array again and does not make a
  // new one.
  vk_tstringarray *strings = vk_grapheditor_getview()->treestrings;
  ASSERT_NE(strings, nullptr);
  vk_tgrapheditor *g = vk_graphviewtest_document();
  vk_grapheditor_updatetree(g);
  // The rows replace the three from before: 3 headings, 3 nodes, 2 events and 1 path make 9.
  EXPECT_TRUE(same(rows(), {{0, 0, 1, 0, "Node"},
                            {0, 1, 0, 1, "alpha"},
                            {1, 1, 0, 1, "beta"},
                            {2, 1, 0, 1, "gamma"},
                            {0, 0, 1, 0, "Event"},
                            {0, 1, 0, 2, "ev"},
                            {1, 1, 0, 2, "bm"},
                            {0, 0, 1, 0, "Path"},
                            {0, 1, 0, 3, "route"}}));
  EXPECT_EQ(vk_grapheditor_getview()->treestrings.get(), strings) << "the strings are kept";
  // The draw with no window shows no tree and counts the strings.
  vk_screen_clear();
  vk_grapheditor_draw(g);
  EXPECT_EQ(vk_grapheditor_getview()->treecount, vk_stringarray_getnbstring(strings));
  vk_grapheditor_free(g);
}

}  // namespace
