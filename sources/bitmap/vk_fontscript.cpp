// Font module: the script operations.
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The cast is unchecked: whatever pointer the script passes is taken for a font. A null comes
// through as null, so callers test it with VK_FONTCHECK before use.
vk_tfont *font0() { return static_cast<vk_tfont *>(P(0)); }
// Unlike font0, this asks the bitmap module about the pointer first. One it does not recognise
// turns into null, so callers have a single case to handle for both a missing and a wrong
// argument.
vk_tbitmap *bitmapat(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// The 16-bit text argument: a pointer to the caller's text; a missing one reads as empty.
const uint16_t *unicodeat(int n) {
  // Static, because the caller goes on using the returned pointer after this function has ended;
  // its single 0 is the terminator.
  static const uint16_t empty[1] = {0};
  const uint16_t *t = U(n);
  return t ? t : empty;
}

// Arguments 0 to 11 follow the parameter order of vk_font_new. Argument 1 becomes null when it is
// not a bitmap, and the creation then gives null. On success the font owns the picture, so the
// script must not free it as well.
vk_tfont *newfont() {
  return vk_font_new(S(0), bitmapat(1), static_cast<vk_tworld3d *>(P(2)), S(3), I(4), I(5), I(6), I(7), F(8), F(9),
                     I(10), I(11));
}

// Operations on a font that must not be null.
#define VK_FONTCHECK(result)      \
  vk_tfont *f = font0();          \
  VK_PIMSCRIPT_NULL(f, result)

// The trailing underscore keeps the name apart from the C library's free. One reference is
// dropped, so a font with other holders lives on.
int free_() {
  VK_FONTCHECK(0);
  vk_font_free(f);
  return 0;
}

// The delete callback arrives as a data pointer, which static_cast cannot turn into a function
// pointer; it therefore goes through an integer word first.
int setparentclass() {
  VK_FONTCHECK(0);
  vk_font_setparentclass(f, P(1), vk_fncast<vk_tdeleteparentclass>(vk_wordtofn(vk_ptrtoword(P(2)))));
  return 0;
}

// Argument 0 is the bitmap here, not a font, because the target is shared by all fonts. The null
// check also catches a pointer that bitmapat refused.
int settarget() {
  vk_tbitmap *b = bitmapat(0);
  VK_PIMSCRIPT_NULL(b, 0);
  vk_font_settarget(b);
  return 0;
}

// Only the font is checked for null; a refused bitmap pointer reaches vk_font_setbitmap as null.
int setbitmap() {
  VK_FONTCHECK(0);
  vk_font_setbitmap(f, bitmapat(1));
  return 0;
}

int strprint() {
  VK_FONTCHECK(0);
  vk_font_strprint(f, S(1), F(2), F(3), I(4), I(5), I(6), I(7));
  return 0;
}
// The text goes through unicodeat, so a missing argument prints as an empty text.
int unicodeprint() {
  VK_FONTCHECK(0);
  vk_font_unicodeprint(f, unicodeat(1), F(2), F(3), I(4), I(5), I(6), I(7));
  return 0;
}
// Arguments 8 and 9 are the line width in pixels and the alignment. With a width of 0 and cells 16
// pixels wide, the limit is 16 x 512 = 8192 pixels.
int strprintwrap() {
  VK_FONTCHECK(0);
  vk_font_strprintwrap(f, S(1), F(2), F(3), I(4), I(5), I(6), I(7), I(8), I(9));
  return 0;
}
int unicodeprintwrap() {
  VK_FONTCHECK(0);
  vk_font_unicodeprintwrap(f, unicodeat(1), F(2), F(3), I(4), I(5), I(6), I(7), I(8), I(9));
  return 0;
}
int unicodegettextsize() {
  VK_FONTCHECK(0);
  return vk_font_unicodegettextsize(f, unicodeat(1));
}
// The result is a float, so the table binds this one with vk_pim_bindfloat rather than
// vk_pim_bindint.
float unicodegettextscreensize() {
  VK_FONTCHECK(0);
  return vk_font_unicodegettextscreensize(f, unicodeat(1));
}
int unicodegetwrapnbline() {
  VK_FONTCHECK(0);
  return vk_font_unicodegetwrapnbline(f, unicodeat(1), I(2));
}

int ginstall() { return vk_font_importcb(); }

// Entries with a quoted name call a wrapper or lambda that converts or checks arguments by hand;
// VK_PIMAUTO entries are given the module function itself.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_font_ginstall", ginstall),
    VK_PIMAUTO(vk_font_install),
    VK_PIMAUTO(vk_font_uninstall),
    vk_pim_bindvoid("vk_font_new", [] { return static_cast<void *>(newfont()); }),
    vk_pim_bindint("vk_font_free", free_),
    VK_PIMAUTO(vk_font_addref),
    VK_PIMAUTO(vk_font_getref),
    VK_PIMAUTO(vk_font_getparentclass),
    vk_pim_bindint("vk_font_setparentclass", setparentclass),
    VK_PIMAUTO(vk_font_linkfont),
    VK_PIMAUTO(vk_font_unlinkfont),
    VK_PIMAUTO(vk_font_getnblinkedfont),
    VK_PIMAUTO(vk_font_getlinkedfont),
    VK_PIMAUTO(vk_font_getnbfont),
    VK_PIMAUTO(vk_font_getindexedfont),
    VK_PIMAUTO(vk_font_getnamedfont),
    VK_PIMAUTO(vk_font_getnextfont),
    VK_PIMAUTO(vk_font_getfontname),
    VK_PIMAUTO(vk_font_setfontname),
    VK_PIMAUTO(vk_font_gettype),
    VK_PIMAUTO(vk_font_getrender),
    VK_PIMAUTO(vk_font_setrender),
    VK_PIMAUTO(vk_font_getbitmap),
    vk_pim_bindint("vk_font_setbitmap", setbitmap),
    VK_PIMAUTO(vk_font_getmaterial),
    VK_PIMAUTO(vk_font_getmaterialindex),
    VK_PIMAUTO(vk_font_setmaterial),
    vk_pim_bindvoid("vk_font_gettarget", [] { return static_cast<void *>(vk_font_gettarget()); }),
    vk_pim_bindint("vk_font_settarget", settarget),
    VK_PIMAUTO(vk_font_getstartchar),
    VK_PIMAUTO(vk_font_getnbchar),
    VK_PIMAUTO(vk_font_getcharsizex),
    VK_PIMAUTO(vk_font_getcharsizey),
    VK_PIMAUTO(vk_font_getnbcharx),
    VK_PIMAUTO(vk_font_getscreensizex),
    VK_PIMAUTO(vk_font_getscreensizey),
    VK_PIMAUTO(vk_font_setscreensize),
    VK_PIMAUTO(vk_font_pixeltoscreenx),
    VK_PIMAUTO(vk_font_pixeltoscreeny),
    VK_PIMAUTO(vk_font_screentopixelx),
    VK_PIMAUTO(vk_font_screentopixely),
    VK_PIMAUTO(vk_font_getproportionnalstartx),
    VK_PIMAUTO(vk_font_setproportionnalstartx),
    VK_PIMAUTO(vk_font_getproportionnalsizex),
    VK_PIMAUTO(vk_font_setproportionnalsizex),
    VK_PIMAUTO(vk_font_getspacesizex),
    VK_PIMAUTO(vk_font_setspacesizex),
    VK_PIMAUTO(vk_font_getspacesizey),
    VK_PIMAUTO(vk_font_setspacesizey),
    VK_PIMAUTO(vk_font_getseparator),
    VK_PIMAUTO(vk_font_setseparator),
    VK_PIMAUTO(vk_font_getsymbolspacing),
    VK_PIMAUTO(vk_font_setsymbolspacing),
    VK_PIMAUTO(vk_font_getdepth),
    VK_PIMAUTO(vk_font_setdepth),
    VK_PIMAUTO(vk_font_getitalicoffset),
    VK_PIMAUTO(vk_font_setitalicoffset),
    VK_PIMAUTO(vk_font_geteffecttablesize),
    VK_PIMAUTO(vk_font_seteffecttablesize),
    VK_PIMAUTO(vk_font_enableeffecttable),
    VK_PIMAUTO(vk_font_disableeffecttable),
    VK_PIMAUTO(vk_font_seteffecttablecell),
    vk_pim_bindint("vk_font_strprint", strprint),
    vk_pim_bindint("vk_font_unicodeprint", unicodeprint),
    vk_pim_bindint("vk_font_strprintwrap", strprintwrap),
    vk_pim_bindint("vk_font_unicodeprintwrap", unicodeprintwrap),
    VK_PIMAUTO(vk_font_strgettextsize),
    vk_pim_bindint("vk_font_unicodegettextsize", unicodegettextsize),
    VK_PIMAUTO(vk_font_strgettextscreensize),
    vk_pim_bindfloat("vk_font_unicodegettextscreensize", unicodegettextscreensize),
    VK_PIMAUTO(vk_font_strgetwrapnbline),
    vk_pim_bindint("vk_font_unicodegetwrapnbline", unicodegetwrapnbline),
};
// Adding or removing an entry stops the build until this number is changed too.
static_assert(sizeof table / sizeof table[0] == 72, "the font module binds 72 operations");

}  // namespace

// The count is passed separately because the array decays to a pointer in the call and loses its
// length.
int vk_font_importcb() { return vk_pim_importmodule("vk_font", table, sizeof table / sizeof table[0]); }
int vk_font_ginstall() { return vk_font_importcb(); }
