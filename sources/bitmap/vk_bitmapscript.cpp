// Script operations of the bitmap module. A bitmap argument counts only when it is a bitmap that
// lives now: any other address is taken as null, reported, and the operation gives the answer its
// table names for a null bitmap.
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaptext.h"
#include "bitmap/vk_bitmapfilter.h"
#include "bitmap/vk_bitmaploadext.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The bitmap argument n, or null when the word is not a live bitmap.
vk_tbitmap *B(int n) {
  // P gives the raw word of the slot, which may be a stale or made-up address. It is cast only
  // after the check against the live bitmaps, so the operations below must take their bitmaps
  // through B and not through P.
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// (bitmap) -> int getters, onnull for a null bitmap.
template <int (*op)(vk_tbitmap *), int onnull>
int get() {
  // The null check leaves the function with onnull, so op runs only on a live bitmap. The table
  // picks onnull per operation: -1 for vk_bitmap_getsizex, but 0 for vk_bitmap_getref.
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, onnull);
  return op(b);
}
template <void *(*op)(vk_tbitmap *)>
void *getpointer() {
  // The answer for a null bitmap is fixed here, as null is the one pointer a script can test for.
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, nullptr);
  return op(b);
}
// (bitmap) and (bitmap, int) operations without a result.
template <void (*op)(vk_tbitmap *), int onnull>
int apply() {
  // The 0 at the end means that op was run. Where the table gives onnull as 0 too, as for
  // vk_bitmap_addref, a script cannot tell the two cases apart by the result.
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, onnull);
  op(b);
  return 0;
}
template <void (*op)(vk_tbitmap *, int), int onnull>
int applyint() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, onnull);
  // Slot 1 is passed on as it stands; its range is left to op.
  op(b, I(1));
  return 0;
}
// (bitmap, index, alpha, red, green, blue).
template <void (*op)(vk_tbitmap *, int, int, int, int, int)>
int entry() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // Slots 1 to 5 are the palette index and then alpha, red, green, blue, the same order in which
  // getpalette below hands the components out.
  op(b, I(1), I(2), I(3), I(4), I(5));
  return 0;
}
// (bitmap, palette): the palette must lie in memory that holds its 1024 bytes.
template <void (*op)(vk_tbitmap *, const void *)>
int wholepalette() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  void *palette = P(1);
  // A palette with too little room behind it is turned into null, so the next check refuses it and
  // op never reads past the end: with 1023 bytes left nothing is changed. The null test stands
  // first, so room is asked only about a given address.
  if (palette != nullptr && room(palette) < vk_bitmap_palettesize) palette = nullptr;
  VK_PIMSCRIPT_NULL(palette, 0);
  op(b, palette);
  return 0;
}

// Savers this run-time has not got: they read their arguments and write nothing.
template <int onnull>
int save() {
  // The bitmap is still checked, so a dead one gets onnull. The 0 for a live one does not say that
  // a file was written.
  VK_PIMSCRIPT_NULL(B(0), onnull);
  return 0;
}
// Unlike save, this looks at no argument, so a dead bitmap gets 0 as well.
int saveall() { return 0; }
void *loadnothing() {
  // The name is read and dropped, and the script sees the same null as for a picture that could
  // not be loaded.
  S name(0);
  return nullptr;
}

// Scalar rules: packing ones give the value, unpacking ones write their outputs.
template <int (*op)(int, int, int)>
int pack3() {
  return op(I(0), I(1), I(2));
}
template <int (*op)(int, int, int, int)>
int pack4() {
  return op(I(0), I(1), I(2), I(3));
}
template <int (*op)(int)>
int pack1() {
  return op(I(0));
}
template <void (*op)(int, int *, int *, int *)>
int unpack3() {
  // The rule writes into locals and out passes them on to the script's slots, so op never handles
  // a script address. Starting at 0 gives a defined value to anything op leaves unset.
  int a = 0, b = 0, c = 0;
  op(I(0), &a, &b, &c);
  out(1, a);
  out(2, b);
  out(3, c);
  return 0;
}
template <void (*op)(int, int *, int *, int *, int *)>
int unpack4() {
  int a = 0, b = 0, c = 0, d = 0;
  op(I(0), &a, &b, &c, &d);
  // The outputs follow the order of the rule's own parameters, so slot 1 receives alpha and slots
  // 2 to 4 red, green and blue.
  out(1, a);
  out(2, b);
  out(3, c);
  out(4, d);
  return 0;
}
// Both directions fit this one shape: three components in slots 0 to 2, three results through
// slots 3 to 5.
template <void (*op)(int, int, int, int *, int *, int *)>
int yuv() {
  int a = 0, b = 0, c = 0;
  op(I(0), I(1), I(2), &a, &b, &c);
  out(3, a);
  out(4, b);
  out(5, c);
  return 0;
}

int getpalette() {
  vk_tbitmap *b = B(0);
  // For a null bitmap the function ends here with -1, before any out, so the script's four
  // variables keep their old values.
  VK_PIMSCRIPT_NULL(b, -1);
  // Zeros are what the script receives if vk_bitmap_getpalette sets nothing, for instance for an
  // index it does not accept.
  int a = 0, r = 0, g = 0, bl = 0;
  vk_bitmap_getpalette(b, I(1), &a, &r, &g, &bl);
  out(2, a);
  out(3, r);
  out(4, g);
  out(5, bl);
  return 0;
}

int setparentclass() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // Slot 2 carries the delete callback as a script word; it is turned back into a function pointer
  // of type vk_tdeleteparentclass before the bitmap gets it. The word must therefore stand for a
  // function of that type.
  vk_bitmap_setparentclass(b, P(1), vk_fncast<vk_tdeleteparentclass>(vk_wordtofn(vk_ptrtoword(P(2)))));
  return 0;
}

int merge() {
  // Both slots are resolved before either is checked, and vk_bitmap_merge runs only when both
  // bitmaps live. Nothing here keeps the two from being the same bitmap.
  vk_tbitmap *b = B(0), *src = B(1);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(src, 0);
  vk_bitmap_merge(b, src);
  return 0;
}

int freebitmap() {
  // There is no null check here: for a dead address B hands vk_bitmap_free null. Freeing the same
  // address twice thus does not pass on a stale pointer, unless a new bitmap has taken that
  // address meanwhile.
  vk_bitmap_free(B(0));
  return 0;
}

int setname() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // S(1) is a temporary that lives until the call has returned.
  vk_bitmap_setname(b, S(1));
  return 0;
}

int installmodule() {
  vk_bitmap_install();
  return 0;
}

// For module-wide settings such as vk_bitmap_setglobalflag and vk_bitmap_setcrunchtc, which take
// no bitmap and so need no check.
template <void (*op)(int)>
int setint() {
  op(I(0));
  return 0;
}

// These two adapt signatures: a function given as a template argument must match the parameter's
// type exactly, return type included, so apply needs one returning void and getpointer one
// returning void pointer.
void addref(vk_tbitmap *b) { vk_bitmap_addref(b); }
void *getname(vk_tbitmap *b) { return vk_bitmap_getname(b); }

// Each row ties a script name to a function without parameters that fetches its own arguments from
// the slots. vk_pim_bindvoid is for rows that answer with a pointer, vk_pim_bindint for those that
// answer with an int. A new row must name the wrapper whose slot layout fits the operation, and
// the null answer its scripts expect.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_bitmap_install", installmodule),
    vk_pim_bindint("vk_bitmap_ginstall", vk_bitmap_ginstall),
    vk_pim_bindvoid("vk_bitmap_getparentclass", getpointer<vk_bitmap_getparentclass>),
    vk_pim_bindint("vk_bitmap_setparentclass", setparentclass),
    vk_pim_bindint("vk_bitmap_getglobalflag", vk_bitmap_getglobalflag),
    vk_pim_bindint("vk_bitmap_setglobalflag", setint<vk_bitmap_setglobalflag>),
    vk_pim_bindvoid("vk_bitmap_load", [] { return static_cast<void *>(vk_bitmap_load(S(0))); }),
    vk_pim_bindvoid("vk_bitmap_loadchunck", [] { return static_cast<void *>(vk_bitmap_loadchunck(I(0), I(1), I(2))); }),
    vk_pim_bindvoid("vk_bitmap_loadmtr", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadiff", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadneo", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadscr", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadpcx", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadgif", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadtga", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loadbmp", loadnothing),
    vk_pim_bindvoid("vk_bitmap_loaddds", loadnothing),
    vk_pim_bindint("vk_bitmap_save", save<-1>),
    vk_pim_bindint("vk_bitmap_savechunck", save<-1>),
    vk_pim_bindint("vk_bitmap_saveall", saveall),
    vk_pim_bindint("vk_bitmap_savemtr", save<-1>),
    vk_pim_bindint("vk_bitmap_savetxc", save<-1>),
    vk_pim_bindint("vk_bitmap_saveiff", save<0>),
    vk_pim_bindint("vk_bitmap_saveneo", save<0>),
    vk_pim_bindint("vk_bitmap_savescr", save<0>),
    vk_pim_bindint("vk_bitmap_savegif", save<-1>),
    vk_pim_bindint("vk_bitmap_savetga", save<-1>),
    vk_pim_bindint("vk_bitmap_free", freebitmap),
    vk_pim_bindint("vk_bitmap_addref", apply<addref, 0>),
    vk_pim_bindint("vk_bitmap_getref", get<vk_bitmap_getref, 0>),
    vk_pim_bindvoid("vk_bitmap_create",
                    [] { return static_cast<void *>(vk_bitmap_create(S(0), I(1), I(2), I(3))); }),
    vk_pim_bindvoid("vk_bitmap_copy", []() -> void * {
      // Written out because the result has to be cast to a void pointer, which getpointer does not
      // do for its op.
      vk_tbitmap *b = B(0);
      VK_PIMSCRIPT_NULL(b, nullptr);
      return static_cast<void *>(vk_bitmap_copy(b));
    }),
    vk_pim_bindint("vk_bitmap_merge", merge),
    vk_pim_bindint("vk_bitmap_setcrunchtc", setint<vk_bitmap_setcrunchtc>),
    vk_pim_bindint("vk_bitmap_setcrunchquantization", setint<vk_bitmap_setcrunchquantization>),
    vk_pim_bindint("vk_bitmap_crunch", applyint<vk_bitmap_crunch, -1>),
    vk_pim_bindint("vk_bitmap_getcrunch", get<vk_bitmap_getcrunch, -1>),
    vk_pim_bindvoid("vk_bitmap_getname", getpointer<getname>),
    vk_pim_bindint("vk_bitmap_setname", setname),
    vk_pim_bindint("vk_bitmap_getsizex", get<vk_bitmap_getsizex, -1>),
    vk_pim_bindint("vk_bitmap_getsizey", get<vk_bitmap_getsizey, -1>),
    vk_pim_bindint("vk_bitmap_getsize", get<vk_bitmap_getsize, -1>),
    vk_pim_bindvoid("vk_bitmap_getpicture", getpointer<vk_bitmap_getpicture>),
    vk_pim_bindvoid("vk_bitmap_getptrpalette", getpointer<vk_bitmap_getptrpalette>),
    vk_pim_bindint("vk_bitmap_getpalette", getpalette),
    vk_pim_bindint("vk_bitmap_updatepalette", apply<vk_bitmap_updatepalette, -1>),
    vk_pim_bindint("vk_bitmap_setpalette", entry<vk_bitmap_setpalette>),
    vk_pim_bindint("vk_bitmap_setallpalette", wholepalette<vk_bitmap_setallpalette>),
    vk_pim_bindint("vk_bitmap_changepalette", entry<vk_bitmap_changepalette>),
    vk_pim_bindint("vk_bitmap_changeallpalette", wholepalette<vk_bitmap_changeallpalette>),
    vk_pim_bindint("vk_bitmap_isalphapresent", get<vk_bitmap_isalphapresent, -1>),
    vk_pim_bindint("vk_bitmap_isalphapresentfast", get<vk_bitmap_isalphapresentfast, -1>),
    vk_pim_bindint("vk_bitmap_getbitpixel", get<vk_bitmap_getbitpixel, -1>),
    vk_pim_bindint("vk_bitmap_convert", applyint<vk_bitmap_convert, 0>),
    vk_pim_bindint("vk_bitmap_pixelconvert24to8", pack3<vk_bitmap_pixelconvert24to8>),
    vk_pim_bindint("vk_bitmap_pixelconvert8to24", unpack3<vk_bitmap_pixelconvert8to24>),
    vk_pim_bindint("vk_bitmap_pixelconvert24to16", pack3<vk_bitmap_pixelconvert24to16>),
    vk_pim_bindint("vk_bitmap_pixelconvert16to24", unpack3<vk_bitmap_pixelconvert16to24>),
    vk_pim_bindint("vk_bitmap_pixelconvert24to15", pack3<vk_bitmap_pixelconvert24to15>),
    vk_pim_bindint("vk_bitmap_pixelconvert15to24", unpack3<vk_bitmap_pixelconvert15to24>),
    vk_pim_bindint("vk_bitmap_pixelconvert16to15", pack1<vk_bitmap_pixelconvert16to15>),
    vk_pim_bindint("vk_bitmap_pixelconvert15to16", pack1<vk_bitmap_pixelconvert15to16>),
    vk_pim_bindint("vk_bitmap_pixelconvert32to12", pack4<vk_bitmap_pixelconvert32to12>),
    vk_pim_bindint("vk_bitmap_pixelconvert12to32", unpack4<vk_bitmap_pixelconvert12to32>),
    vk_pim_bindint("vk_bitmap_pixelconvert32to15", pack4<vk_bitmap_pixelconvert32to15>),
    vk_pim_bindint("vk_bitmap_pixelconvert15to32", unpack4<vk_bitmap_pixelconvert15to32>),
    vk_pim_bindint("vk_bitmap_pixelconvertrgbtoyuv", yuv<vk_bitmap_pixelconvertrgbtoyuv>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuvtorgb", yuv<vk_bitmap_pixelconvertyuvtorgb>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv24to8", pack3<vk_bitmap_pixelconvertyuv24to8>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv8to24", unpack3<vk_bitmap_pixelconvertyuv8to24>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv24to16", pack3<vk_bitmap_pixelconvertyuv24to16>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv16to24", unpack3<vk_bitmap_pixelconvertyuv16to24>),
    vk_pim_bindint("vk_bitmap_pixelconvert24to16cpu", pack3<vk_bitmap_pixelconvert24to16cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert16to24cpu", unpack3<vk_bitmap_pixelconvert16to24cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert24to15cpu", pack3<vk_bitmap_pixelconvert24to15cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert15to24cpu", unpack3<vk_bitmap_pixelconvert15to24cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert32to12cpu", pack4<vk_bitmap_pixelconvert32to12cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert12to32cpu", unpack4<vk_bitmap_pixelconvert12to32cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert32to15cpu", pack4<vk_bitmap_pixelconvert32to15cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvert15to32cpu", unpack4<vk_bitmap_pixelconvert15to32cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv24to16cpu", pack3<vk_bitmap_pixelconvertyuv24to16cpu>),
    vk_pim_bindint("vk_bitmap_pixelconvertyuv16to24cpu", unpack3<vk_bitmap_pixelconvertyuv16to24cpu>),
    vk_pim_bindint("vk_bitmap_calculatepixelsize", pack3<vk_bitmap_calculatepixelsize>),
};

}  // namespace

int vk_bitmap_importcb() {
  // The module's own operations, then those of drawing into bitmaps and of the picture codecs.
  static const std::vector<vk_tpimbinding> all = [] {
    // The list is built once, on the first call, and is static so that the rows stay in place
    // after the import. Building it here and not at program start also avoids reading the other
    // units' tables before they are initialised.
    std::vector<vk_tpimbinding> v(table, table + sizeof table / sizeof table[0]);
    // The other tables are extern arrays whose size is not known here, so each comes with its own
    // count, which marks its end.
    v.insert(v.end(), vk_bitmapdraw_bindings, vk_bitmapdraw_bindings + vk_bitmapdraw_nbbinding);
    v.insert(v.end(), vk_bitmaptext_bindings, vk_bitmaptext_bindings + vk_bitmaptext_nbbinding);
    v.insert(v.end(), vk_bitmapcodec_bindings, vk_bitmapcodec_bindings + vk_bitmapcodec_nbbindings);
    v.insert(v.end(), vk_bitmapfilter_bindings, vk_bitmapfilter_bindings + vk_bitmapfilter_nbbinding);
    v.insert(v.end(), vk_bitmaploadext_bindings, vk_bitmaploadext_bindings + vk_bitmaploadext_nbbinding);
    return v;
  }();
  return vk_pim_importmodule("vk_bitmap", all.data(), static_cast<int>(all.size()));
}
// This is also a row of the table, so a script that calls it runs the import again, with the list
// already built.
int vk_bitmap_ginstall() { return vk_bitmap_importcb(); }
