// The native side of graph documents: the editor's view (the 2D and 3D drawing, the tree of
// elements, the 3D view's set-up) and the refs (type templates) applied to nodes and links.
#include <cstdint>

#include "bitmap/vk_bitmap.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "ui/vk_grapheditorprivate.h"
#include "ui/vk_interfaceprivate.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

using namespace vk_grapheditorprivate;

namespace {

// Brings field f to the keys of template t, in t's order: a key of the same name at the same index
// takes t's control text and keeps its value; one found further on is moved there (its value kept);
// a missing one is inserted from t. Keys that t lacks end up last and are removed. A template
// without a field changes nothing.
void synchronise(vk_tfield *f, vk_tfield *t) {
  if (f == nullptr || t == nullptr) return;
  const int n = vk_field_getnbkey(t);
  // After pass i, keys 0 to i of f stand in the template's order. With template a, b, c and field
  // c, a, x: pass 0 moves a to the front (a, c, x), pass 1 inserts b (a, b, c, x), pass 2 finds c
  // in place, and the loop at the end removes x.
  for (int i = 0; i < n; i++) {
    const char *name = vk_field_getindexedkeyname(t, i);
    // The index test comes first because f may have fewer keys than the template; without it the
    // name of a key past the end would be asked for.
    if (i < vk_field_getnbkey(f) && vk_str_cmpcase(vk_field_getindexedkeyname(f, i), name) == 0) {
      vk_field_setindexedkeycontrol(f, i, vk_field_getindexedkeycontrol(t, i));
      continue;
    }
    // The test above has ruled out a match at i itself. A j from 0 to i - 1 means that the
    // template repeats a name whose key is already placed; neither branch runs then, so that key
    // stays where it is.
    int j = vk_field_getkeyindex(f, name);
    if (j > i)
      vk_field_moveindexedkeytopos(f, j, i);
    else if (j < 0)
      vk_field_insertindexedkey(f, i, name, vk_field_getindexedkeyvalue(t, i), vk_field_getindexedkeycontrol(t, i));
  }
  while (vk_field_getnbkey(f) > n) vk_field_deletekey(f, vk_field_getnbkey(f) - 1);
}

// The one view of the editor: scroll offsets for the 2D drawing, camera angles for the 3D drawing,
// the window, the tree and its strings. The drawing functions read it, vk_grapheditor_updatetree
// and vk_grapheditor_releaseview replace parts of it, and code elsewhere reaches it through
// vk_grapheditor_getview.
vk_tgrapheditorview g_view;

// Plane coordinates from files may be anything: sums are made in 64 bits and kept within +-1e9.
int clip(int64_t v) { return v > 1000000000 ? 1000000000 : v < -1000000000 ? -1000000000 : static_cast<int>(v); }

// Elements refer to bitmaps by their index in the document. Both -1 (no bitmap) and an index past
// the list give null, which the callers take as "draw a plain box" or draw nothing.
vk_tbitmap *bitmapat(vk_tgrapheditor *g, int index) {
  return index >= 0 && index < g->nbbitmap ? bitmaps(g)[index].get() : nullptr;
}

// The first 30 characters of a name or type.
void cut30(char (&out)[31], const char *text) {
  // The array is passed by reference, so a buffer of another size does not compile. A null text
  // gives an empty string, and the end mark lands at index 30 at the latest.
  int i = 0;
  for (; text && text[i] && i < 30; i++) out[i] = text[i];
  out[i] = 0;
}

// Only the ends and the colour vary between the lines of this view; the remaining drawing
// arguments are fixed here.
void line(int x1, int y1, int x2, int y2, int red, int green, int blue) {
  vk_screen_drawline(x1, y1, x2, y2, 255, red, green, blue, 0, 255, 255, 255, 255);
}

// The 2D view's background: the document's colour over the screen, then its background bitmap.
void background2d(vk_tgrapheditor *g) {
  // The colour is read from index 1 on; element 0 is not used, and the fill gets 255 in its place.
  vk_screen_drawbox(0, 0, vk_screen_getsizex(), vk_screen_getsizey(), 255, g->backgroundcolor[1],
                    g->backgroundcolor[2], g->backgroundcolor[3], 0, 255, 255, 255, 255);
  // The bitmap is placed at the scroll offsets, so it moves with the nodes, while the colour fill
  // covers the screen whatever the scroll is.
  if (g->backgroundbitmap != -1)
    if (vk_tbitmap *b = bitmapat(g, g->backgroundbitmap))
      vk_screen_drawbitmap(g_view.scrollx, g_view.scrolly, b, 0, 255, 255, 255, 255);
}

void events2d(vk_tgrapheditor *g) {
  for (int i = 0; i < nbevent(g); i++) {
    const vk_tgrapheditorevent *e = event(g, i);
    // The braces widen the scroll offset before the addition. Two values of 2000000000 would
    // overflow an int; here they add up to 4000000000 and are clipped to 1000000000.
    const int x = clip(int64_t{g_view.scrollx} + e->posx), y = clip(int64_t{g_view.scrolly} + e->posy);
    // The far corner starts from the clipped x and y, so the outline stays attached to the box
    // drawn from the same point.
    const int x2 = clip(int64_t{x} + e->sizex), y2 = clip(int64_t{y} + e->sizey);
    // The whole bitmap is stretched to the event's size and tinted with its colour. Without a
    // usable bitmap the same rectangle is a box in that colour.
    if (vk_tbitmap *b = bitmapat(g, e->bitmap))
      vk_screen_drawbitmapzoom(x, y, e->sizex, e->sizey, 0, 0, vk_bitmap_getsizex(b), vk_bitmap_getsizey(b), b, 11,
                               e->alpha, e->red, e->green, e->blue);
    else
      vk_screen_drawbox(x, y, e->sizex, e->sizey, e->alpha, e->red, e->green, e->blue, 10, 255, 255, 255, 255);
    // The outline comes after the fill; drawn earlier, it would be covered by it.
    line(x, y, x2, y, 128, 128, 128);
    line(x2, y, x2, y2, 128, 128, 128);
    line(x2, y2, x, y2, 128, 128, 128);
    line(x, y2, x, y, 128, 128, 128);
    vk_winbox_printfont(e->name, clip(int64_t{x} + (e->sizex >> 1)), clip(int64_t{y} + (e->sizey >> 1)), 2,
                        vk_winbox_getcolor3());
  }
}

// The point 1000 units away in the direction (angx, angy), projected by the view's camera: screen
// x and y from the middle of the clipping window, and the raw depth.
struct projected {
  float x, y, depth;
};
projected direction(const vk_tmatrix &camera, int angx, int angy, int halfx, int halfy) {
  // The matrix turns a vector that points straight ahead, (0, 0, -1000), so angles of 0 and 0 give
  // a point 1000 units down the negative z axis. No camera position is subtracted: the view's
  // camera stands at the origin.
  vk_tmatrix m;
  vk_math_angletomatrixyzx(&m, angx, angy, 0);
  float px = 0, py = 0, pz = 0;
  vk_math_matrixtransform3d(&m, 0, 0, -1000, &px, &py, &pz);
  projected p = {0, 0, 0};
  vk_math_matrixtransform2d(&camera, px, py, pz, &p.x, &p.y, &p.depth, nullptr);
  // The projection counts from the optical centre. Adding half the window moves the zero point to
  // the window's corner, which is what the 2D render calls here are given.
  p.x += static_cast<float>(halfx), p.y += static_cast<float>(halfy);
  return p;
}

// The engine's fixed point flag selects calls that take whole numbers. vk_interface_toint bounds
// the value first, so a projection that gives NaN or a huge number still converts to a defined
// int.
void point2d(bool fixed, float x, float y, int colour) {
  if (fixed)
    vk_render_xfastpoint2d(vk_interface_toint(x), vk_interface_toint(y), colour);
  else
    vk_render_fastpoint2d(x, y, colour);
}
void line2d(bool fixed, float x1, float y1, float x2, float y2, int colour) {
  if (fixed)
    vk_render_xfastline2d(vk_interface_toint(x1), vk_interface_toint(y1), vk_interface_toint(x2),
                          vk_interface_toint(y2), colour);
  else
    vk_render_fastline2d(x1, y1, x2, y2, colour);
}

// One frame of the base seen from the origin, then the crosshair in the middle of the view.
void background3d(vk_tgrapheditor *g) {
  vk_eng3d_clearscreen();
  // Each hook of the base layer may be missing. With none of them set, the view is the cleared
  // screen with the crosshair. The camera has to be set before the frame starts, and its position
  // is the origin, as direction() assumes.
  if (baseops && baseops->setcamera) baseops->setcamera(g->base, 0, 0, 0, g_view.cameraangx, g_view.cameraangy, 0);
  if (baseops && baseops->startmanage) baseops->startmanage(g->base);
  if (baseops && baseops->endmanage) baseops->endmanage(g->base);
  const bool fixed = (vk_eng3d_getflag() & vk_eng3d_flagfixedpoint) != 0;
  // Half the window's size, not a screen position: limits of 262 and 1024 give (1024 - 262) >> 1 =
  // 381.
  const int halfx = (vk_eng3d_getclippingxmax() - vk_eng3d_getclippingxmin()) >> 1;
  const int halfy = (vk_eng3d_getclippingymax() - vk_eng3d_getclippingymin()) >> 1;
  const float cx = static_cast<float>(halfx), cy = static_cast<float>(halfy);
  const int green = vk_bitmap_color16(0, 255, 0), white = vk_bitmap_color16(255, 255, 255);
  const int red = vk_bitmap_color16(255, 0, 0);
  // Radius 10 in white between 9 and 11 in green makes one ring with a dark-and-light edge that
  // shows on differing backgrounds.
  vk_render_fastsphere2d(cx, cy, 9, green);
  vk_render_fastsphere2d(cx, cy, 11, green);
  vk_render_fastsphere2d(cx, cy, 10, white);
  point2d(fixed, cx, cy, white);
  // Each tick runs from 7 to 13 pixels from the centre, so it crosses the ring, whose radii are 9
  // to 11.
  line2d(fixed, cx - 7, cy, cx - 13, cy, red);
  line2d(fixed, cx + 7, cy, cx + 13, cy, red);
  line2d(fixed, cx, cy - 7, cx, cy - 13, red);
  line2d(fixed, cx, cy + 7, cx, cy + 13, red);
}

// Events of the 3D view: the corners' angles as directions on a sphere round the camera.
void events3d(vk_tgrapheditor *g) {
  const bool fixed = (vk_eng3d_getflag() & vk_eng3d_flagfixedpoint) != 0;
  const int xmin = vk_eng3d_getclippingxmin(), ymin = vk_eng3d_getclippingymin();
  const int halfx = (vk_eng3d_getclippingxmax() - xmin) >> 1, halfy = (vk_eng3d_getclippingymax() - ymin) >> 1;
  vk_tmatrix camera;
  vk_math_angletomatrixxzy(&camera, g_view.cameraangx, g_view.cameraangy, 0);
  for (int i = 0; i < nbevent(g); i++) {
    const vk_tgrapheditorevent *e = event(g, i);
    // In a 3D view posx and posy are the angles of one corner, and sizex and sizey are the angles
    // of the opposite corner, not an extent. The copies are prepared for interpolation and serve
    // only the midpoint; the corners use the angles as stored.
    int ax0 = e->posx, ax1 = e->sizex, ay0 = e->posy, ay1 = e->sizey;
    vk_math_prepinterpolang(&ax0, &ax1);
    vk_math_prepinterpolang(&ay0, &ay1);
    // The corners go round the rectangle, so each one and its successor form an edge. The & 3
    // below brings corner 3 back to corner 0.
    const projected corner[4] = {direction(camera, e->posx, e->posy, halfx, halfy),
                                 direction(camera, e->posx, e->sizey, halfx, halfy),
                                 direction(camera, e->sizex, e->sizey, halfx, halfy),
                                 direction(camera, e->sizex, e->posy, halfx, halfy)};
    const projected centre = direction(camera, static_cast<int>((int64_t{ax0} + ax1) >> 1),
                                       static_cast<int>((int64_t{ay0} + ay1) >> 1), halfx, halfy);
    const int colour = vk_bitmap_color16(e->red, e->green, e->blue);
    for (int k = 0; k < 4; k++) {
      const projected &a = corner[k], &b = corner[(k + 1) & 3];
      // An edge is left out only when both its ends have a depth below 1; one end in front of the
      // camera is enough to draw it.
      if (a.depth >= 1 || b.depth >= 1) line2d(fixed, a.x, a.y, b.x, b.y, colour);
    }
    if (centre.depth >= 1) {
      const int d = e->name[0] == 0 || e->name[1] == 0 ? 5 : 4;  // one character or none
      // The projected point counts from the corner of the clipping window. The text is placed on
      // the screen, so xmin and ymin are added here, while the line calls above take the point
      // without them.
      vk_winbox_printfont(e->name, clip(int64_t{vk_interface_toint(centre.x)} - d + xmin),
                          clip(int64_t{vk_interface_toint(centre.y)} + ymin), 2, vk_winbox_getcolor3());
    }
  }
}

void paths(vk_tgrapheditor *g) {
  // Paths belong to a layer above this one and are reached through its hooks. Without the two used
  // here no path is drawn.
  if (pathops == nullptr || pathops->getnbkey == nullptr || pathops->getkeypos == nullptr) return;
  for (int i = 0; i < nbpath(g); i++) {
    vk_tpath *p = path(g, i);
    if (p == nullptr) continue;
    const int n = pathops->getnbkey(p);
    // A path lies in the horizontal plane: its x and z become screen x and y, and the height is
    // ignored.
    auto key = [&](int k, int *x, int *y) {
      float px = 0, py = 0, pz = 0;
      pathops->getkeypos(p, k, &px, &py, &pz);
      *x = clip(int64_t{g_view.scrollx} + vk_interface_toint(px));
      *y = clip(int64_t{g_view.scrolly} + vk_interface_toint(pz));
    };
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The condition k + 1 < n gives one segment fewer than there are keys: three keys make two
    // lines, and one key or none makes no line.
    for (int k = 0; k + 1 < n; k++) {
      key(k, &x0, &y0);
      key(k + 1, &x1, &y1);
      line(x0, y0, x1, y1, 128, 128, 128);
    }
    // The markers are 4 wide, so moving back by 2 centres them on the key. The offset cannot
    // overflow because key() keeps its results within 1e9.
    for (int k = 0; k < n; k++) {
      key(k, &x0, &y0);
      vk_screen_drawbox(x0 - 2, y0 - 2, 4, 4, 255, 192, 192, 192, 10, 255, 255, 255, 255);
    }
    if (n > 0) {
      key(0, &x0, &y0);
      vk_winbox_printfont(pathname(p), x0, y0, 2, vk_winbox_getcolor3());
    }
  }
}

void links(vk_tgrapheditor *g) {
  const bool tiny = (g->flags & vk_grapheditor_flagtinynode) != 0;
  // The middle of the box that nodes2d draws: 64 and 16 for 128 by 32, or 2 and 2 for 4 by 4. A
  // change of the box sizes there has to be repeated here.
  const int ax = tiny ? 2 : 64, ay = tiny ? 2 : 16;  // the anchor in the node's box
  const int64_t sx = g_view.scrollx, sy = g_view.scrolly;
  for (int i = 0; i < g->nbnode; i++) {
    const vk_tgrapheditornode *n = &nodes(g)[i];
    for (int k = 0; k < n->nblink; k++) {
      // The qualification is needed because this function has the same name and hides the list
      // access inside the unnamed namespace. The cast is there because that access takes a
      // non-const node.
      const vk_tgrapheditorlink *l = &vk_grapheditorprivate::links(const_cast<vk_tgrapheditornode *>(n))[k];
      // The target is an index into the node list; a negative or outdated one is skipped instead
      // of being read.
      if (l->targetnode < 0 || l->targetnode >= g->nbnode) continue;
      const vk_tgrapheditornode *t = &nodes(g)[l->targetnode];
      line(clip(sx + n->posx + ax), clip(sy + n->posy + ay), clip(sx + t->posx + ax), clip(sy + t->posy + ay), l->red,
           l->green, l->blue);
      if (tiny) continue;
      // The arrow sits halfway between the two anchors, so it shows the direction without being
      // covered by the node boxes at the ends.
      const int mx = clip(((int64_t{n->posx} + t->posx) >> 1) + sx + 64);
      const int my = clip(((int64_t{n->posy} + t->posy) >> 1) + sy + 16);
      // The vector points from the target back to the source, as the strokes of the arrowhead do.
      float ux = static_cast<float>(int64_t{n->posx} - t->posx), uy = static_cast<float>(int64_t{n->posy} - t->posy);
      const float length = vk_driver_sqrt(ux * ux + uy * uy);
      // Two nodes at the same place, or a link from a node to itself, have length 0. The vector
      // then stays 0 and both strokes shrink to a point, where a division would give NaN.
      if (length != 0) ux /= length, uy /= length;
      // The strokes are the unit vector turned 45 degrees to either side. For a source at (0, 0)
      // and a target at (100, 0) the vector is (-1, 0), and they end at (-5, 5) and (-5, -5) from
      // the middle, so the tip points to the target.
      line(mx, my, mx + static_cast<int>(5 * uy + 5 * ux), my + static_cast<int>(5 * uy - 5 * ux), l->red, l->green,
           l->blue);
      line(mx, my, mx + static_cast<int>(5 * ux - 5 * uy), my + static_cast<int>(5 * uy + 5 * ux), l->red, l->green,
           l->blue);
      vk_winbox_printfont(l->name, mx + 10, my, 0, vk_winbox_getcolor0());
    }
  }
}

void nodes2d(vk_tgrapheditor *g) {
  const bool tiny = (g->flags & vk_grapheditor_flagtinynode) != 0;
  for (int i = 0; i < g->nbnode; i++) {
    const vk_tgrapheditornode *n = &nodes(g)[i];
    const int x = clip(int64_t{g_view.scrollx} + n->posx), y = clip(int64_t{g_view.scrolly} + n->posy);
    // A bitmap takes precedence over the tiny setting: such a node is drawn at 128 by 32 in both
    // modes.
    if (vk_tbitmap *b = bitmapat(g, n->bitmap)) {
      vk_screen_drawbitmapzoom(x, y, 128, 32, 0, 0, vk_bitmap_getsizex(b), vk_bitmap_getsizey(b), b, 11, 255, n->red,
                               n->green, n->blue);
    } else if (tiny) {
      vk_screen_drawbox(x, y, 4, 4, 255, n->red, n->green, n->blue, 0, 255, 255, 255, 255);
    } else {
      vk_screen_drawbox(x, y, 128, 32, 255, n->red, n->green, n->blue, 0, 255, 255, 255, 255);
      // The white strip fills the lower half inside the box. The name is printed on the coloured
      // part above it and the type on the strip.
      vk_screen_drawbox(x + 1, y + 17, 126, 14, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    }
    if (tiny) continue;
    char text[31];
    cut30(text, n->name);
    vk_winbox_printfont(text, x + 2, y + 6, 0, vk_winbox_getcolor4());
    cut30(text, n->type);
    vk_winbox_printfont(text, x + 2, y + 20, 0, vk_winbox_getcolor0());
  }
}

// Adds a root and one entry per element under it, each with the id given.
template <typename F>
void branch(vk_twinboxtreeselect *tree, const char *root, int count, int id, F name) {
  // The root is added without a parent (-1), and its own entry number then serves as the parent of
  // the elements. Each element is added with its list index, while the id tells the kinds apart: 1
  // for nodes, 2 for events and 3 for paths.
  const int entry = vk_winbox_addtreeselect(tree, 0, root, -1);
  vk_winbox_settreeselectstate(tree, entry, 1);
  for (int i = 0; i < count; i++) vk_winbox_settreeselectid(tree, vk_winbox_addtreeselect(tree, i, name(i), entry), id);
}

}  // namespace

// The address is that of a static object, so it stays valid after a release; only the contents go
// back to their defaults.
vk_tgrapheditorview *vk_grapheditor_getview() { return &g_view; }

void vk_grapheditor_releaseview() {
  // The tree is closed only if it is still a tree selection, since the handle may outlast it.
  // Closing and freeing have to come before the reset below, which drops the last pointers to
  // both.
  if (g_view.tree && vk_winbox_istreeselect(g_view.tree.get())) vk_winbox_closetreeselect(g_view.tree);
  vk_stringarray_free(g_view.treestrings);
  g_view = vk_tgrapheditorview{};
}

void vk_grapheditor_installview(vk_tgrapheditor *graph) {
  // A document without a base uses the 2D drawing, which needs none of this set-up.
  if (graph == nullptr || graph->base == nullptr) return;
  if (baseops && baseops->installeng3d) baseops->installeng3d(0);
  // Without the setting (or with one below 1) the 3D engine keeps its far limit: a far limit of 1
  // would show nothing.
  int far = vk_field_getnamedkeyint(vk_sys_getfield(), "render_farclipping", -1);
  if (far < 1) far = vk_eng3d_getclippingzmax();
  // The 3D picture begins at 262 across and 17 down, which leaves the left and top margins of the
  // screen outside it. This comes after the engine is installed and before the base is.
  vk_eng3d_setclipping(262, vk_screen_getsizex(), 17, vk_screen_getsizey(), far);
  if (baseops && baseops->install) baseops->install(graph->base);
}

void vk_grapheditor_updatetree(vk_tgrapheditor *graph) {
  if (g_view.tree && vk_winbox_istreeselect(g_view.tree.get())) vk_winbox_closetreeselect(g_view.tree);
  g_view.tree = vk_winbox_createtreeselect();
  // The strings are created once and kept over later rebuilds; only the tree itself is replaced.
  if (g_view.treestrings == nullptr) g_view.treestrings = vk_stringarray_new();
  vk_twinboxtreeselect *tree = g_view.tree;
  if (tree == nullptr) return;
  // A null document still gets the three roots. Their counts are 0, so the name functions, which
  // read the document, are not called.
  branch(tree, "Node", graph ? graph->nbnode : 0, 1, [&](int i) { return static_cast<const char *>(nodes(graph)[i].name); });
  branch(tree, "Event", graph ? nbevent(graph) : 0, 2, [&](int i) { return static_cast<const char *>(event(graph, i)->name); });
  branch(tree, "Path", graph ? nbpath(graph) : 0, 3, [&](int i) { return static_cast<const char *>(pathname(path(graph, i))); });
}

void vk_grapheditor_draw(vk_tgrapheditor *graph) {
  if (graph == nullptr) return;
  // The base alone decides between the two kinds of view; paths, links and nodes are drawn in
  // both.
  if (graph->base) {
    background3d(graph);
    events3d(graph);
  } else {
    background2d(graph);
    events2d(graph);
  }
  paths(graph);
  // Links run between the middles of the boxes, so they are drawn before the nodes, which then
  // cover their ends.
  links(graph);
  nodes2d(graph);
  vk_winbox_windowdisplay(g_view.window);
  vk_winbox_windowdisplaytree(g_view.window, "Tree", g_view.tree, g_view.treestrings, g_view.treescrollx,
                              g_view.treescrolly);
  // The count is taken after the tree display, which is given the same string array, so it matches
  // what this frame shows.
  g_view.treecount = g_view.treestrings ? vk_stringarray_getnbstring(g_view.treestrings) : 0;
}

void vk_grapheditor_applyrefs(vk_tgrapheditor *graph) {
  if (graph == nullptr) return;
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tgrapheditornode *node = &nodes(graph)[i];
    // The search does not stop at the first match. If two refs share a type, both are applied in
    // list order, so the later one settles the colours and bitmap, and keys that only the earlier
    // one has are removed from the field again.
    for (int r = 0; r < graph->nbref; r++) {
      vk_tgrapheditorref *ref = &refs(graph)[r];
      if (vk_str_cmpcase(ref->type, node->type) != 0) continue;
      node->alpha = ref->alpha, node->red = ref->red, node->green = ref->green, node->blue = ref->blue;
      // The index is copied as it is, so a ref without a bitmap (-1) also takes the bitmap away
      // from the node.
      node->bitmap = ref->bitmap;
      synchronise(node->field, ref->field);
    }
    for (int k = 0; k < node->nblink; k++) {
      // Outside the unnamed namespace both functions of this name are visible, and the node
      // argument selects the list access over the drawing function.
      vk_tgrapheditorlink *link = &links(node)[k];
      for (int r = 0; r < graph->nbref; r++) {
        vk_tgrapheditorref *ref = &refs(graph)[r];
        if (vk_str_cmpcase(ref->type, link->type) != 0) continue;
        link->alpha = ref->alpha, link->red = ref->red, link->green = ref->green, link->blue = ref->blue;
        synchronise(link->field, ref->field);
      }
    }
  }
}
