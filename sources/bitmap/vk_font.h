// Font module: bitmap fonts whose glyphs lie in a grid of equal cells of a picture, the module's
// list of fonts and its lookups, fallback (linked) fonts, the print state shared by every font
// (target, depth, italic offset, effect table), printing of 8-bit and 16-bit text to the screen,
// into a target bitmap or as dots, measuring and word-wrapped printing.
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_tworld3d;

enum {
  vk_font_type2dmonospaced = 0,
  vk_font_type2dproportionnal = 1,
  vk_font_type3dmonospaced = 2,
  vk_font_type3dproportionnal = 3,
};
enum {
  vk_font_alignleft = 0,
  vk_font_aligncenter = 1,
  vk_font_alignright = 2,
  vk_font_alignjustified = 3,
};
enum { vk_font_effecttablemax = 512 };

// One glyph: its first opaque column in the cell, its width from there in pixels and in screen
// units.
struct vk_tfontsymbol {
  int32_t startx;
  int32_t sizex;
  float screensizex;
};
static_assert(sizeof(vk_tfontsymbol) == 12, "a font symbol is three words");

// One cell of the effect table: a vertical offset, the colour and the italic offset that apply
// from its character on.
struct vk_tfonteffect {
  float deltax;
  int32_t alpha, red, green, blue;
  float italicoffset;
};
static_assert(sizeof(vk_tfonteffect) == 24, "a font effect is six words");

struct vk_tfont {
  vk_tobjectheader header;  // ref 0 = one holder
  char fontname[vk_stringsize];
  vk_ref<vk_tbitmap> bitmap;  // the glyph picture of a 2D font, owned by the font
  int32_t render;             // draw type of a 2D font (8 at creation)
  int32_t material;
  int32_t startchar;
  int32_t nbchar;
  int32_t type;
  int32_t charsizex, charsizey;
  float screensizex, screensizey;
  int32_t nbcharx;
  int32_t nbsymbol;
  vk_ref<vk_tfontsymbol> proportionnaltable;  // nbchar cells, index code - startchar
  int32_t spacesizex, spacesizey;
  float spacescreensizex, spacescreensizey;
  int32_t separator;  // 92 at creation
  int32_t symbolspacing;
  float screensymbolspacing;
  int32_t nblinkedfont;
  vk_ref<vk_ref<vk_tfont>> linkedfonts;  // fallback fonts, none without links
};
static_assert(sizeof(vk_tfont) == 612, "a font keeps its 32-bit layout");

void vk_font_install();
// Frees the effect table and every font still in the list.
void vk_font_uninstall();

// A 2D font (types 0 and 1) from a glyph picture that it takes over; 3D types give null while no
// world holds materials. Null also for a null picture and for cell sizes or cells per row below 1.
// Every creation sets the print depth back to the driver's near-plane limit.
vk_tfont *vk_font_new(const char *name, vk_tbitmap *bitmap, vk_tworld3d *world, const char *materialname,
                      int startchar, int nbchar, int charsizex, int charsizey, float screensizex, float screensizey,
                      int nbcharx, int fonttype);
vk_tfont *vk_font_create(const char *name, vk_tbitmap *bitmap, vk_tworld3d *world, const char *materialname,
                         int startchar, int nbchar, int charsizex, int charsizey, float screensizex,
                         float screensizey, int nbcharx, int fonttype);
// Drops one reference; at the last the font frees its picture and tables and leaves every list
// of linked fonts.
void vk_font_free(vk_tfont *font);
void vk_font_addref(vk_tfont *font);
int vk_font_getref(vk_tfont *font);
void *vk_font_getparentclass(vk_tfont *font);
void vk_font_setparentclass(vk_tfont *font, void *parentclass, vk_tdeleteparentclass deleteparentclass);

void vk_font_linkfont(vk_tfont *font, vk_tfont *child);
void vk_font_unlinkfont(vk_tfont *font, vk_tfont *child);
int vk_font_getnblinkedfont(vk_tfont *font);
vk_tfont *vk_font_getlinkedfont(vk_tfont *font, int index);

int vk_font_getnbfont();
vk_tfont *vk_font_getindexedfont(int index);  // the first for an index of 0 or less
vk_tfont *vk_font_getnamedfont(const char *name);
vk_tfont *vk_font_getnextfont(vk_tfont *font);

char *vk_font_getfontname(vk_tfont *font);
void vk_font_setfontname(vk_tfont *font, const char *name);
int vk_font_gettype(vk_tfont *font);
int vk_font_getrender(vk_tfont *font);
void vk_font_setrender(vk_tfont *font, int render);
vk_tbitmap *vk_font_getbitmap(vk_tfont *font);
// A 2D font frees its old picture and takes the new one over.
void vk_font_setbitmap(vk_tfont *font, vk_tbitmap *bitmap);
int vk_font_getmaterial(vk_tfont *font);
int vk_font_getmaterialindex(vk_tfont *font);
void vk_font_setmaterial(vk_tfont *font, int nummaterial);
// Where 2D fonts print: null the screen, the value 1 dots through the renderer, else a bitmap,
// which the module holds a reference to.
vk_tbitmap *vk_font_gettarget();
void vk_font_settarget(vk_tbitmap *target);
int vk_font_getstartchar(vk_tfont *font);
int vk_font_getnbchar(vk_tfont *font);
int vk_font_getcharsizex(vk_tfont *font);
int vk_font_getcharsizey(vk_tfont *font);
int vk_font_getnbcharx(vk_tfont *font);
float vk_font_getscreensizex(vk_tfont *font);
float vk_font_getscreensizey(vk_tfont *font);
void vk_font_setscreensize(vk_tfont *font, float screensizex, float screensizey);
float vk_font_pixeltoscreenx(vk_tfont *font, float value);
float vk_font_pixeltoscreeny(vk_tfont *font, float value);
float vk_font_screentopixelx(vk_tfont *font, float value);
float vk_font_screentopixely(vk_tfont *font, float value);
int vk_font_getproportionnalstartx(vk_tfont *font, int symbol);
void vk_font_setproportionnalstartx(vk_tfont *font, int symbol, int start);
int vk_font_getproportionnalsizex(vk_tfont *font, int symbol);
void vk_font_setproportionnalsizex(vk_tfont *font, int symbol, int size);
int vk_font_getspacesizex(vk_tfont *font);
void vk_font_setspacesizex(vk_tfont *font, int size);
int vk_font_getspacesizey(vk_tfont *font);
void vk_font_setspacesizey(vk_tfont *font, int size);
int vk_font_getseparator(vk_tfont *font);
void vk_font_setseparator(vk_tfont *font, int separator);
int vk_font_getsymbolspacing(vk_tfont *font);
void vk_font_setsymbolspacing(vk_tfont *font, int spacing);
float vk_font_getdepth();
void vk_font_setdepth(float depth);
float vk_font_getitalicoffset();
void vk_font_setitalicoffset(float offset);
int vk_font_geteffecttablesize();
void vk_font_seteffecttablesize(int size);
void vk_font_enableeffecttable();
void vk_font_disableeffecttable();
void vk_font_seteffecttablecell(int index, float deltax, int alpha, int red, int green, int blue, float italicoffset);

// Printing at a position in screen units, measuring and word wrap (maxpixel 0 stands for
// charsizex x 512); the unicode forms take 16-bit texts.
void vk_font_strprint(vk_tfont *font, const char *text, float posx, float posy, int alpha, int red, int green,
                      int blue);
void vk_font_unicodeprint(vk_tfont *font, const uint16_t *text, float posx, float posy, int alpha, int red,
                          int green, int blue);
int vk_font_strgettextsize(vk_tfont *font, const char *text);
int vk_font_unicodegettextsize(vk_tfont *font, const uint16_t *text);
float vk_font_strgettextscreensize(vk_tfont *font, const char *text);
float vk_font_unicodegettextscreensize(vk_tfont *font, const uint16_t *text);
void vk_font_strprintwrap(vk_tfont *font, const char *text, float posx, float posy, int alpha, int red, int green,
                          int blue, int maxpixel, int align);
void vk_font_unicodeprintwrap(vk_tfont *font, const uint16_t *text, float posx, float posy, int alpha, int red,
                              int green, int blue, int maxpixel, int align);
int vk_font_strgetwrapnbline(vk_tfont *font, const char *text, int maxsize);
int vk_font_unicodegetwrapnbline(vk_tfont *font, const uint16_t *text, int maxsize);

int vk_font_importcb();
int vk_font_ginstall();
