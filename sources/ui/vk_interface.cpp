// In-game interfaces: the object, the widgets built and filled from the graph document, their
// release, and the widget getters and setters.
#include "ui/vk_interface.h"

#include <cmath>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_unicode.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"
#include "sound/vk_localizer.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interfaceprivate.h"

namespace {

// Builds the widgets of an interface from the events of its graph document and gives access to
// them. vk_interface_preinstall makes one widget per event with place, size and colour, and
// vk_interface_install then fills in type, text, picture and state from the event's field.
// vk_interface_uninstall releases the texts and vk_interface_postuninstall the widgets. A widget
// has the index of its event, which is how names are found, so the order of the events must not
// change between the stages. Paths and materials are reached through the hooks kept here.
vk_tinterfacegamehooks g_game = {};

// Null stands for a null interface as well as for one whose widgets have not been built.
vk_txarray *widgets(vk_tinterface *itf) { return itf ? itf->widgets.get() : nullptr; }
vk_tgrapheditor *document(vk_tinterface *itf) { return itf ? itf->grapheditor.get() : nullptr; }

// Whether a build stage runs: a 3D interface needs a base.
bool stageruns(vk_tinterface *itf, vk_tbase *base) {
  // The 2D flag is set or cleared by vk_interface_preinstall, so the later stages depend on that
  // one having run. A 2D interface goes on even when base is null.
  return itf && ((itf->flags & vk_interface_flag2d) || base != nullptr);
}

void releasetexts(vk_tinterface *itf) {
  // The texts are separate allocations owned by the widgets. Clearing each pointer allows this to
  // run again, as it does when an uninstall is followed by the release of the widgets, and tells
  // the text setters that there is no buffer.
  for (int i = 0; i < vk_interface_getnbwidget(itf); i++) {
    vk_tinterfacewidget *w = vk_interface_getwidget(itf, i);
    if (w->text) vk_mem_dealloc(w->text.get(), VK_HERE);
    w->text = nullptr;
  }
}

void releasewidgets(vk_tinterface *itf) {
  // The texts have to go first: the only pointers to them are in the cells that the next call
  // frees.
  releasetexts(itf);
  vk_xarray_free(itf->widgets.get(), VK_HERE);
  itf->widgets = nullptr;
}

bool isseparator(char c) { return c == ' ' || c == '\t' || c == ','; }

int countwords(const char *text) {
  int n = 0;
  // A word is counted at its first character, one that is no separator and stands at the start or
  // after a separator. "640, 480" has such characters at 6 and at 4 and gives 2; a null or blank
  // text gives 0.
  for (int i = 0; text && text[i]; i++)
    if (!isseparator(text[i]) && (i == 0 || isseparator(text[i - 1]))) n++;
  return n;
}

// The scales from document units to interface units. A missing, single or non-positive size gives
// scale 1 on that axis, with a line that says so.
void scales(vk_tfield *field, float width, float height, float *sx, float *sy) {
  const char *size = vk_field_getnamedkeyvalue(field, "interfacesize");
  int words = countwords(size);
  // A number is read only if the word count shows that it is there. Otherwise the size is 0, which
  // the test below rejects. A single "640" therefore scales x and leaves y at 1.
  float w = words >= 1 ? vk_field_getnamedkeyfloat(field, "interfacesize", 0) : 0.0f;
  float h = words >= 2 ? vk_field_getnamedkeyfloat(field, "interfacesize", 1) : 0.0f;
  // For a 1280 by 960 screen and "640 480" both scales are 2. The finite test catches sizes so
  // small that the division overflows: 256 / 1e-40 is beyond the range of a float. NaN already
  // fails the comparison with 0.
  bool okx = w > 0 && std::isfinite(width / w), oky = h > 0 && std::isfinite(height / h);
  *sx = okx ? width / w : 1.0f;
  *sy = oky ? height / h : 1.0f;
  if (!okx)
    vk_winbox_printmessage("vk_interface_preinstall() error: no width in \"interfacesize\", scale 1 on x",
                           vk_interface_colour);
  if (!oky)
    vk_winbox_printmessage("vk_interface_preinstall() error: no height in \"interfacesize\", scale 1 on y",
                           vk_interface_colour);
}

// Converts the document's path keys to the scales (sx, sy) from those they were last converted
// with, so that building again gives the same keys.
void scalepaths(vk_tinterface *itf, float sx, float sy) {
  // The keys are overwritten in place, so only the change since the last conversion may be
  // applied; 0 means not converted yet. With scale 2 a key at 10 moves to 20, a second build at 2
  // has factor 1 and leaves it there, and a build at 3 has factor 1.5 and gives 30.
  float fx = itf->pathscalex != 0 ? sx / itf->pathscalex : sx;
  float fy = itf->pathscaley != 0 ? sy / itf->pathscaley : sy;
  itf->pathscalex = sx;
  itf->pathscaley = sy;
  if ((fx == 1.0f && fy == 1.0f) || !g_game.getpathnbkey || !g_game.getpathkey || !g_game.setpathkey) return;
  vk_tgrapheditor *g = document(itf);
  for (int p = 0; p < vk_grapheditor_getnbpath(g); p++) {
    vk_tpath *path = vk_grapheditor_getindexedpath(g, p);
    for (int k = 0; k < g_game.getpathnbkey(path); k++) {
      float x = 0, y = 0, z = 0;
      int ax = 0, ay = 0, az = 0;
      g_game.getpathkey(path, k, &x, &y, &z, &ax, &ay, &az);
      // The document's vertical axis is the path's z, so z takes the y factor. The height and the
      // three angles are written back unchanged.
      g_game.setpathkey(path, k, x * fx, y, z * fy, ax, ay, az);
    }
  }
}

// The screen draw type of a short name, -1 for none.
int drawtype(const char *name) {
  // The position in this list is the value returned, so "gm" gives 1. Reordering the names changes
  // what is drawn, and the loop's 12 has to follow the length of the list.
  static const char *const names[] = {"m", "gm", "ma", "gma", "ms", "gms", "mu", "gmu", "mb", "gmb", "mh", "gmh"};
  for (int i = 0; i < 12; i++)
    if (name && vk_str_cmpcase(name, names[i]) == 0) return i;
  return -1;
}

int widgettype(const char *name, int current) {
  // The position becomes the widget's type and is compared with constants such as
  // vk_interfacewidgettype_label, so the order has to follow theirs. An unknown name keeps the
  // type the widget already has.
  static const char *const names[] = {"picture", "label", "button", "invisiblebutton"};
  for (int i = 0; i < 4; i++)
    if (vk_str_cmpcase(name, names[i]) == 0) return i;
  return current;
}

int alignment(const char *name, int current) {
  // As with the types, the position is the stored value. A widget fresh from
  // vk_interface_preinstall holds 0, so an unknown name leaves it at "left".
  static const char *const names[] = {"left", "center", "right", "justified"};
  for (int i = 0; i < 4; i++)
    if (vk_str_cmpcase(name, names[i]) == 0) return i;
  return current;
}

// Changes the one bit and leaves the others as they are, so enabled and hidden can be set
// independently.
void setflag(vk_tinterfacewidget *w, int bit, bool on) {
  if (on) w->flags |= bit;
  else w->flags &= ~bit;
}

void filllabel(vk_tinterfacewidget *w, vk_tfield *field) {
  // The buffer has a fixed size of vk_stringsize units whatever the first text is, because the
  // text setters later write into this same allocation. It starts zeroed, so a label without any
  // text reads as empty.
  uint16_t *text = static_cast<uint16_t *>(vk_mem_clearalloc(vk_stringsize * sizeof(uint16_t), VK_HERE));
  w->text = text;
  if (text == nullptr) return;
  if (const char *t = vk_field_getnamedkeyvalue(field, "text")) vk_str_convertunicode(text, t);
  const char *id = vk_field_getnamedkeyvalue(field, "localeid");
  // The literal text has precedence. The localised one is looked up only if the text is missing or
  // empty.
  if (text[0] == 0 && id) {
    if (const uint16_t *l = vk_localizer_getunicode(vk_localizer_getnamedid(id))) vk_unicode_copy(text, l);
  }
  if (const char *a = vk_field_getnamedkeyvalue(field, "textalign")) w->textalign = alignment(a, w->textalign);
  const char *font = vk_field_getnamedkeyvalue(field, "font");
  // The font is assigned in both cases, so a second install drops an earlier font if the key is
  // gone.
  w->font = font ? vk_font_getnamedfont(font) : nullptr;
}

void fill(vk_tinterface *itf, vk_tinterfacewidget *w, vk_tgrapheditorevent *e, vk_tbase *base) {
  vk_tfield *field = vk_grapheditor_eventgetfield(e);
  // Without a field the widget keeps what vk_interface_preinstall gave it: enabled, with the
  // place, size and colour of the event.
  if (field == nullptr) return;
  bool is2d = itf->flags & vk_interface_flag2d;
  vk_tgrapheditor *g = document(itf);
  // The type has to be known before the next line, since only labels get a text buffer. On the
  // other types the text setters find none and do nothing.
  if (const char *t = vk_field_getnamedkeyvalue(field, "type")) w->type = widgettype(t, w->type);
  if (w->type == vk_interfacewidgettype_label) filllabel(w, field);
  setflag(w, vk_interfacewidget_enabled, vk_field_getnamedkeyint(field, "enabled", 1) != 0);
  setflag(w, vk_interfacewidget_hidden, vk_field_getnamedkeyint(field, "hidden", 1) != 0);
  if (const char *bitmap = vk_field_getnamedkeyvalue(field, "bitmap")) {
    if (is2d) {
      // In 2D the index refers to the document's bitmaps. The bitmap set on the event itself is
      // preferred, and the name in the field is looked up only when the event has none (-1).
      w->materialindex = vk_grapheditor_eventgetbitmap(e);
      if (w->materialindex == -1) {
        vk_tbitmap *b = vk_grapheditor_getnamedbitmap(g, bitmap);
        w->materialindex = b ? vk_grapheditor_getbitmapindex(g, b) : -1;
      }
    } else {
      // In 3D the index refers to the base's materials, which the game layer finds by name.
      // Without that hook the widget has no material, -1.
      w->materialindex = g_game.getnamedmaterial ? g_game.getnamedmaterial(base, bitmap) : -1;
    }
  }
  const char *render = vk_field_getnamedkeyvalue(field, "render");
  // The same key is read against two lists: the screen draw types in 2D and the engine's render
  // names in 3D. A missing key gives -1 in both.
  w->render = is2d ? drawtype(render) : (render ? vk_eng3d_getrendershortnameindex(render) : -1);
}

}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call. Null clears them all,
// which is why each hook is tested before it is used.
void vk_interface_setgamehooks(const vk_tinterfacegamehooks *hooks) { g_game = hooks ? *hooks : vk_tinterfacegamehooks{}; }
// Points to the copy kept here, so the result is not null and shows later changes too.
const vk_tinterfacegamehooks *vk_interface_getgamehooks() { return &g_game; }

int vk_interface_getnbwidget(vk_tinterface *itf) { return vk_xarray_getnbcell(widgets(itf)); }

// Nearly all widget functions go through this range test, so a wrong index or an interface that is
// not built ends in their "no widget" case. The pointer leads into the widget array and must not
// be kept over a new build or a release.
vk_tinterfacewidget *vk_interface_getwidget(vk_tinterface *itf, int index) {
  if (index < 0 || index >= vk_interface_getnbwidget(itf)) return nullptr;
  return static_cast<vk_tinterfacewidget *>(vk_xarray_getcell(widgets(itf), index, 0));
}

int vk_interface_toint(float v) {
  // Only NaN differs from itself. It is handled first because it would pass both comparisons below
  // and reach the cast.
  if (!(v == v)) return 0;
  // Converting a float that does not fit an int is undefined in C++, so the limits come before the
  // cast. Within them the fraction is cut towards 0: 2.9 gives 2 and -2.9 gives -2.
  if (v > 1e9f) return 1000000000;
  if (v < -1e9f) return -1000000000;
  return static_cast<int>(v);
}

vk_tinterface *vk_interface_new() {
  // The memory comes zeroed, so only values that differ from 0 are set below. There are no widgets
  // and no document yet, and the path scales of 0 mean "not converted".
  vk_tinterface *itf = static_cast<vk_tinterface *>(vk_mem_clearalloc(sizeof(vk_tinterface), VK_HERE));
  if (itf == nullptr) return nullptr;
  float z = vk_driver_getznearlimit();
  itf->inputmode = vk_interface_inputmodeup;
  itf->bgmaterial = -1;
  itf->bgrender = -1;
  itf->bgdepth = z;
  itf->animdepth = z;
  return itf;
}

void vk_interface_free(vk_tinterface *itf) {
  // Gives up one reference; the rest runs only when the release reports that the object is to go.
  if (itf == nullptr || !vk_object_release(&itf->header)) return;
  // What the build stages left is released here too.
  releasewidgets(itf);
  // The document reference held by the interface is given back here. The interface itself goes
  // last, since both calls above still read it.
  vk_grapheditor_free(document(itf));
  vk_mem_dealloc(itf, VK_HERE);
}

void vk_interface_addref(vk_tinterface *itf) {
  if (itf) vk_object_addref(&itf->header);
}
int vk_interface_getref(vk_tinterface *itf) { return itf ? vk_object_getref(&itf->header) : 0; }
void *vk_interface_getparentclass(vk_tinterface *itf) { return itf ? vk_object_getparentclass(&itf->header) : nullptr; }
void vk_interface_setparentclass(vk_tinterface *itf, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (itf) vk_object_setparentclass(&itf->header, parentclass, deleteparentclass);
}

char *vk_interface_getname(vk_tinterface *itf) { return itf ? itf->name : nullptr; }
void vk_interface_setname(vk_tinterface *itf, const char *name) {
  if (itf) vk_str_copy(itf->name, name ? name : "");
}

vk_tgrapheditor *vk_interface_getgrapheditor(vk_tinterface *itf) { return document(itf); }
void vk_interface_setgrapheditor(vk_tinterface *itf, vk_tgrapheditor *graph) {
  // Setting the document that is already held has to do nothing: freeing it first could destroy it
  // and then store a dead pointer.
  if (itf == nullptr || document(itf) == graph) return;
  vk_grapheditor_free(document(itf));
  // The pointer is stored without a new reference, so the interface takes over the caller's and
  // gives it back on the next change or at its own release.
  itf->grapheditor = graph;
  // The new document's paths are not converted yet; with the old scales left in place, the next
  // build would apply only the difference.
  itf->pathscalex = itf->pathscaley = 0;
}

int vk_interface_getinputmode(vk_tinterface *itf) { return itf ? itf->inputmode : 0; }
void vk_interface_setinputmode(vk_tinterface *itf, int mode) {
  if (itf) itf->inputmode = mode;
}

void vk_interface_setbackground(vk_tinterface *itf, int materialindex, int render, int alpha, int red, int green,
                                int blue, float depth) {
  if (itf == nullptr) return;
  // The values are only stored. Unlike the widget colours, these are not reduced to 0..255.
  itf->bgmaterial = materialindex;
  itf->bgrender = render;
  itf->bgalpha = alpha, itf->bgred = red, itf->bggreen = green, itf->bgblue = blue;
  itf->bgdepth = depth;
}

void vk_interface_setanim(vk_tinterface *itf, float offset, int render, int alpha, int red, int green, int blue,
                          float depth) {
  if (itf == nullptr) return;
  itf->animoffset = offset;
  itf->animrender = render;
  itf->animalpha = alpha, itf->animred = red, itf->animgreen = green, itf->animblue = blue;
  itf->animdepth = depth;
}

// -1 after an install means that no widget is selected. The 0 for a null interface is also the
// index of the first widget, so it does not tell the two apart.
int vk_interface_getselectedwidget(vk_tinterface *itf) { return itf ? itf->selectedwidget : 0; }
void vk_interface_setselectedwidget(vk_tinterface *itf, int index) {
  if (itf) itf->selectedwidget = index;
}
int vk_interface_getactivatedwidget(vk_tinterface *itf) { return itf ? itf->activatedwidget : 0; }
void vk_interface_setactivatedwidget(vk_tinterface *itf, int index) {
  if (itf) itf->activatedwidget = index;
}

void vk_interface_preinstall(vk_tinterface *itf, vk_tbase *base) {
  if (itf == nullptr) return;
  vk_tgrapheditor *g = document(itf);
  vk_tfield *field = vk_grapheditor_getfield(g);
  const char *type = vk_field_getnamedkeyvalue(field, "interfacetype");
  // Anything but "2d", a missing key included, counts as a 3D interface.
  bool is2d = type && vk_str_cmpcase(type, "2d") == 0;
  // Leaves before anything is changed, so the widgets of an earlier build stay as they were.
  if (!is2d && base == nullptr) return;
  float sx, sy;
  if (is2d) {
    itf->flags |= vk_interface_flag2d;
    // 2D widgets are measured in screen pixels, so the scales depend on the screen size at the
    // time of the build. 3D interfaces use a fixed area of 256 by 256 instead.
    scales(field, static_cast<float>(vk_screen_getsizex()), static_cast<float>(vk_screen_getsizey()), &sx, &sy);
  } else {
    itf->flags &= ~vk_interface_flag2d;
    scales(field, 256.0f, 256.0f, &sx, &sy);
  }
  // A second build releases what the first one made.
  releasewidgets(itf);
  itf->widgets = vk_xarray_newarray(sizeof(vk_tinterfacewidget), VK_HERE);
  float z = vk_driver_getznearlimit();
  for (int i = 0; i < vk_grapheditor_getnbevent(g); i++) {
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    vk_tinterfacewidget *w = static_cast<vk_tinterfacewidget *>(vk_xarray_insertcellend(widgets(itf), VK_HERE));
    // If a cell cannot be added the build stops with fewer widgets. Those already made still have
    // the indices of their events.
    if (w == nullptr) break;
    // The text pointer has to start as null: releasetexts frees any other value it finds there.
    memset(static_cast<void *>(w), 0, sizeof *w);
    int px = 0, py = 0, wx = 0, wy = 0;
    vk_grapheditor_eventgetpos(e, &px, &py);
    vk_grapheditor_eventgetsize(e, &wx, &wy);
    w->flags = vk_interfacewidget_enabled;
    w->sizex = static_cast<float>(wx) * sx;
    w->sizey = static_cast<float>(wy) * sy;
    w->posx = static_cast<float>(px) * sx;
    w->posy = static_cast<float>(py) * sy;
    if (!is2d) {
      // A 3D widget is placed by its centre, a 2D one by its corner. At scale 0.5 an event at 100
      // with size 64 becomes a widget of size 32, at 50 in 2D and at 50 + 16 = 66 in 3D.
      w->posx += w->sizex / 2;
      w->posy += w->sizey / 2;
    }
    w->posz = z;
    int a = 0, r = 0, gr = 0, b = 0;
    vk_grapheditor_eventgetcolor(e, &a, &r, &gr, &b);
    // The setter keeps the low eight bits and does not limit the value: 300 becomes 44 and -1
    // becomes 255.
    vk_interface_widgetsetcolor(itf, i, a, r, gr, b);  // 0..255 each, whatever the document holds
  }
  scalepaths(itf, sx, sy);
}

int vk_interface_install(vk_tinterface *itf, vk_tbase *base) {
  // 0 is returned for a stage that does not run and also for an interface without widgets.
  if (!stageruns(itf, base)) return 0;
  itf->selectedwidget = -1;
  itf->activatedwidget = -1;
  static const int keys[5] = {vk_input_keyup, vk_input_keydown, vk_input_keystrafleft, vk_input_keystrafright,
                              vk_input_keyaction};
  // Each install puts the default keys back, replacing whatever was set since. The order is up,
  // down, left, right, action.
  memcpy(itf->inputkeys, keys, sizeof keys);
  // A second install releases the texts of the first.
  releasetexts(itf);
  vk_tgrapheditor *g = document(itf);
  int n = vk_interface_getnbwidget(itf);
  for (int i = 0; i < n; i++) {
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    // The document may have lost events since the widgets were built; a widget without one is left
    // as it is. The result still counts it.
    if (e) fill(itf, vk_interface_getwidget(itf, i), e, base);
  }
  return n;
}

void vk_interface_uninstall(vk_tinterface *itf, vk_tbase *base) {
  // Only the texts go. The widgets keep their places, colours and flags, and another install can
  // follow without a new build.
  if (stageruns(itf, base)) releasetexts(itf);
}

void vk_interface_postuninstall(vk_tinterface *itf, vk_tbase *base) {
  // Releases the texts as well if vk_interface_uninstall was not called before.
  if (stageruns(itf, base)) releasewidgets(itf);
}

int vk_interface_getnamedwidget(vk_tinterface *itf, const char *name) {
  vk_tgrapheditor *g = document(itf);
  // The name is looked up in the document and not among the widgets, so an index can come back
  // before any widget has been built.
  vk_tgrapheditorevent *e = name ? vk_grapheditor_getnamedevent(g, name) : nullptr;
  return e ? vk_grapheditor_geteventindex(g, e) : -1;
}

void vk_interface_widgetgetattribute(vk_tinterface *itf, int index, float *posx, float *posy, float *sizex,
                                     float *sizey) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  // Each output may be null if the caller does not want it. Without a widget the others are set to
  // 0, so they are not left undefined.
  if (posx) *posx = w ? w->posx : 0;
  if (posy) *posy = w ? w->posy : 0;
  if (sizex) *sizex = w ? w->sizex : 0;
  if (sizey) *sizey = w ? w->sizey : 0;
}

void vk_interface_widgetsetattribute(vk_tinterface *itf, int index, float posx, float posy, float sizex, float sizey) {
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) {
    w->posx = posx, w->posy = posy, w->sizex = sizex, w->sizey = sizey;
  }
}

void vk_interface_widgetgetcolor(vk_tinterface *itf, int index, int *alpha, int *red, int *green, int *blue) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  if (alpha) *alpha = w ? w->alpha : 0;
  if (red) *red = w ? w->red : 0;
  if (green) *green = w ? w->green : 0;
  if (blue) *blue = w ? w->blue : 0;
}

void vk_interface_widgetsetcolor(vk_tinterface *itf, int index, int alpha, int red, int green, int blue) {
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) {
    w->alpha = alpha & 255, w->red = red & 255, w->green = green & 255, w->blue = blue & 255;
  }
}

void vk_interface_widgetenable(vk_tinterface *itf, int index, int flag) {
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) setflag(w, vk_interfacewidget_enabled, flag != 0);
}
int vk_interface_widgetisenabled(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  return w && (w->flags & vk_interfacewidget_enabled) ? 1 : 0;
}
void vk_interface_widgethide(vk_tinterface *itf, int index, int flag) {
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) setflag(w, vk_interfacewidget_hidden, flag != 0);
}
int vk_interface_widgetishidden(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  return w && (w->flags & vk_interfacewidget_hidden) ? 1 : 0;
}

char *vk_interface_widgetgetname(vk_tinterface *itf, int index) {
  // The name lives in the event. Testing the widget first keeps an event that has no widget from
  // being reported as one. The string belongs to the document and must not be freed by the caller.
  if (vk_interface_getwidget(itf, index) == nullptr) return nullptr;
  vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(document(itf), index);
  return e ? vk_grapheditor_eventgetname(e) : nullptr;
}

int vk_interface_widgetgettype(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  // 0 is also the type of a picture, so the result does not show whether the widget exists.
  return w ? w->type : 0;
}

uint16_t *vk_interface_widgetgetunicodetext(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  // This is the label's own buffer, not a copy. It is null for other types, and the pointer is
  // dead after an uninstall or a new install.
  return w ? w->text.get() : nullptr;
}

void vk_interface_widgetsetunicodetext(vk_tinterface *itf, int index, const uint16_t *text) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  if (w == nullptr || !w->text) return;
  static const uint16_t empty[1] = {0};
  // Copies into the buffer made at install, which holds vk_stringsize units with the end mark. A
  // null text empties the label.
  vk_unicode_copy(w->text.get(), text ? text : empty);
}

int vk_interface_widgetgettext(vk_tinterface *itf, int index, char *text) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  if (w == nullptr || !w->text || text == nullptr) return 0;
  const uint16_t *t = w->text.get();
  int i = 0;
  // Keeps the low byte of each unit: 0x0041 gives "A", while 0x20AC gives the byte 0xAC. At most
  // vk_stringmax characters are written, and the end mark follows, so the caller's buffer needs
  // room for vk_stringmax + 1.
  for (; i < vk_stringmax && (t[i] & 255) != 0; i++) text[i] = static_cast<char>(t[i] & 255);
  text[i] = 0;
  return 1;
}

void vk_interface_widgetsettext(vk_tinterface *itf, int index, const char *text) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  if (w && w->text) vk_str_convertunicode(w->text.get(), text ? text : "");
}

int vk_interface_widgetgetvalue(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  return w ? w->value : 0;
}
void vk_interface_widgetsetvalue(vk_tinterface *itf, int index, int value) {
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) w->value = value;
}
int vk_interface_widgetgetmaterial(vk_tinterface *itf, int index) {
  vk_tinterfacewidget *w = vk_interface_getwidget(itf, index);
  // What the index refers to depends on the interface: a bitmap of the document in 2D, a material
  // of the base in 3D.
  return w ? w->materialindex : 0;
}
void vk_interface_widgetsetmaterial(vk_tinterface *itf, int index, int materialindex) {
  // The index is stored untested, and the next install may replace it with the one from the
  // document.
  if (vk_tinterfacewidget *w = vk_interface_getwidget(itf, index)) w->materialindex = materialindex;
}
