// In-game interfaces: screens of pictures, labels and buttons laid out in a graph document (one
// widget per event, its field giving the widget's kind and attributes), moved through with the
// logical keys, the screen cursor or the mouse, and drawn either into the 2D draw buffer in
// screen pixels or through the renderer in the 256 by 256 layout space.
#pragma once

#include "bitmap/vk_font.h"
#include "core/vk_types.h"
#include "core/vk_xarray.h"

struct vk_tgrapheditor;
struct vk_tbase;
struct vk_tpath;

enum {
  vk_interface_inputmodeup = 0,
  vk_interface_inputmodedown = 1,
  vk_interface_inputmodecontinuous = 2,
};

enum {
  vk_interfacewidgettype_picture = 0,
  vk_interfacewidgettype_label = 1,
  vk_interfacewidgettype_button = 2,
  vk_interfacewidgettype_invisiblebutton = 3,
};

enum { vk_interface_flag2d = 1 };
enum { vk_interfacewidget_enabled = 1, vk_interfacewidget_hidden = 2 };
// Indexes of the five polled keys in an interface's keys and key states.
enum { vk_interface_keyup, vk_interface_keydown, vk_interface_keyleft, vk_interface_keyright, vk_interface_keyactivate };
enum { vk_interface_colour = 0x8000 };  // the colour of the module's console lines

struct vk_tinterfacewidget {
  int flags;  // vk_interfacewidget_enabled, vk_interfacewidget_hidden
  int type;
  int materialindex;  // 2D: a bitmap of the document; 3D: a material of the base's world; -1 none
  int render;         // 2D: screen draw type (-1, 0..11); 3D: render type (0..25, -1 none)
  float posx, posy;   // 2D: top-left corner in pixels; 3D: centre in the 256-unit space
  float posz;
  float sizex, sizey;
  int alpha, red, green, blue;
  int value;                 // free for scripts
  vk_ref<uint16_t> text;     // labels: an owned buffer of vk_stringsize units; else null
  int textalign;             // 0 left, 1 center, 2 right, 3 justified
  vk_ref<vk_tfont> font;
};
static_assert(sizeof(vk_tinterfacewidget) == 68, "a widget is seventeen words");

struct vk_tinterface {
  char name[vk_stringsize];  // the object's address is its name
  vk_tobjectheader header;
  uint32_t flags;  // vk_interface_flag2d
  vk_ref<vk_tgrapheditor> grapheditor;  // owned: freed with the interface
  int inputmode;
  vk_ref<vk_txarray> widgets;  // array kind, one vk_tinterfacewidget per event; null outside preinstall..postuninstall
  int selectedwidget;
  int activatedwidget;
  int inputkeys[5];  // up, down, left, right, activate
  int keystates[5];  // 0 up, 1 pressed, 2 held, 3 released
  int pulse;         // highlight phase of a selected button in ms
  int bgmaterial, bgrender, bgalpha, bgred, bggreen, bgblue;
  float bgdepth;
  float animoffset;
  int animrender, animalpha, animred, animgreen, animblue;
  float animdepth;
  int animtime;
  // The scales the document's path keys were last converted with (0: not converted), so that a
  // later build converts from them instead of scaling the keys again.
  float pathscalex, pathscaley;
};
static_assert(sizeof(vk_tinterface) == vk_stringsize + 12 + 4 * 34, "an interface is its name, header and 34 words");

// What 3D interfaces and the document's paths need of the game, which registers them. Every member
// may be null: materials are then not found (-1) and paths are left as they are.
struct vk_tinterfacegamehooks {
  // Index of the first material of that name in the base's world, -1 for none.
  int (*getnamedmaterial)(vk_tbase *base, const char *name);
  int (*getpathnbkey)(vk_tpath *path);
  int (*getpathkey)(vk_tpath *path, int numkey, float *posx, float *posy, float *posz, int *angx, int *angy,
                    int *angz);
  int (*setpathkey)(vk_tpath *path, int numkey, float posx, float posy, float posz, int angx, int angy, int angz);
};
void vk_interface_setgamehooks(const vk_tinterfacegamehooks *hooks);
const vk_tinterfacegamehooks *vk_interface_getgamehooks();

int vk_interface_importcb();
int vk_interface_ginstall();

vk_tinterface *vk_interface_new();
void vk_interface_free(vk_tinterface *itf);
void vk_interface_addref(vk_tinterface *itf);
int vk_interface_getref(vk_tinterface *itf);
void *vk_interface_getparentclass(vk_tinterface *itf);
void vk_interface_setparentclass(vk_tinterface *itf, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_interface_getname(vk_tinterface *itf);
void vk_interface_setname(vk_tinterface *itf, const char *name);
vk_tgrapheditor *vk_interface_getgrapheditor(vk_tinterface *itf);
// The interface owns the document from now on; a different previous document is released.
void vk_interface_setgrapheditor(vk_tinterface *itf, vk_tgrapheditor *graph);
int vk_interface_getinputmode(vk_tinterface *itf);
void vk_interface_setinputmode(vk_tinterface *itf, int mode);
void vk_interface_setbackground(vk_tinterface *itf, int materialindex, int render, int alpha, int red, int green,
                                int blue, float depth);
void vk_interface_setanim(vk_tinterface *itf, float offset, int render, int alpha, int red, int green, int blue,
                          float depth);
int vk_interface_getselectedwidget(vk_tinterface *itf);
void vk_interface_setselectedwidget(vk_tinterface *itf, int index);
int vk_interface_getactivatedwidget(vk_tinterface *itf);
void vk_interface_setactivatedwidget(vk_tinterface *itf, int index);

// Build stages; a 3D interface does nothing at any of them without a base.
void vk_interface_preinstall(vk_tinterface *itf, vk_tbase *base);
int vk_interface_install(vk_tinterface *itf, vk_tbase *base);  // the number of widgets
void vk_interface_uninstall(vk_tinterface *itf, vk_tbase *base);
void vk_interface_postuninstall(vk_tinterface *itf, vk_tbase *base);

void vk_interface_manage(vk_tinterface *itf);
void vk_interface_display(vk_tinterface *itf);

int vk_interface_getnbwidget(vk_tinterface *itf);
int vk_interface_getnamedwidget(vk_tinterface *itf, const char *name);
// The cell of a widget, null when the index names none.
vk_tinterfacewidget *vk_interface_getwidget(vk_tinterface *itf, int index);
void vk_interface_widgetgetattribute(vk_tinterface *itf, int index, float *posx, float *posy, float *sizex,
                                     float *sizey);
void vk_interface_widgetsetattribute(vk_tinterface *itf, int index, float posx, float posy, float sizex,
                                     float sizey);
void vk_interface_widgetgetcolor(vk_tinterface *itf, int index, int *alpha, int *red, int *green, int *blue);
void vk_interface_widgetsetcolor(vk_tinterface *itf, int index, int alpha, int red, int green, int blue);
void vk_interface_widgetenable(vk_tinterface *itf, int index, int flag);
int vk_interface_widgetisenabled(vk_tinterface *itf, int index);
void vk_interface_widgethide(vk_tinterface *itf, int index, int flag);
int vk_interface_widgetishidden(vk_tinterface *itf, int index);
char *vk_interface_widgetgetname(vk_tinterface *itf, int index);
int vk_interface_widgetgettype(vk_tinterface *itf, int index);
uint16_t *vk_interface_widgetgetunicodetext(vk_tinterface *itf, int index);
void vk_interface_widgetsetunicodetext(vk_tinterface *itf, int index, const uint16_t *text);
// Writes the label's text narrowed to 8 bits into text (vk_stringsize bytes); 0 when it has none.
int vk_interface_widgetgettext(vk_tinterface *itf, int index, char *text);
void vk_interface_widgetsettext(vk_tinterface *itf, int index, const char *text);
int vk_interface_widgetgetvalue(vk_tinterface *itf, int index);
void vk_interface_widgetsetvalue(vk_tinterface *itf, int index, int value);
int vk_interface_widgetgetmaterial(vk_tinterface *itf, int index);
void vk_interface_widgetsetmaterial(vk_tinterface *itf, int index, int materialindex);
