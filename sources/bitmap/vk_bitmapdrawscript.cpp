// Script operations of drawing into bitmaps. A bitmap argument counts only when it is a bitmap
// that lives now; any other address is taken as null and reported where the operation reports a
// null bitmap.
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Reads argument n, counted from 0, as an untyped address and casts it only after
// vk_bitmap_isbitmap accepts it, so the operations below never receive an address that failed the
// test. Callers must still handle the null it gives instead.
vk_tbitmap *B(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// The source sits at argument 7, after the six position and block values; 8 to 12 carry the draw
// type and the four factors. Destination and source are both tested before drawing. The result is
// 0 whether or not anything was drawn.
int drawbitmapblock() {
  vk_tbitmap *b = B(0), *s = B(7);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_bitmap_drawbitmapblock(b, I(1), I(2), I(3), I(4), I(5), I(6), s, I(8), I(9), I(10), I(11), I(12));
  return 0;
}

int drawbitmap() {
  vk_tbitmap *b = B(0), *s = B(3);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_bitmap_drawbitmap(b, I(1), I(2), s, I(4), I(5), I(6), I(7), I(8));
  return 0;
}

int drawbitmapline() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // The brush is passed on without a null test here, unlike the source of the two blits above; a
  // null brush draws nothing and the script still gets 0.
  vk_bitmap_drawbitmapline(b, I(1), I(2), I(3), I(4), B(5), I(6), I(7), I(8), I(9), I(10));
  return 0;
}

// The operation is a template argument, so each instantiation is a plain function without
// parameters that fits the binding table like the handwritten ones.
template <void (*op)(vk_tbitmap *)>
int inplace() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  op(b);
  return 0;
}

template <void (*op)(vk_tbitmap *, vk_tbitmap *)>
int fromsource() {
  vk_tbitmap *b = B(0), *s = B(1);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(s, 0);
  op(b, s);
  return 0;
}

// Negative or large amounts go through as given, since the shift is cyclic: with width 10 and x =
// 3, column 0 receives column 7.
int shift() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  vk_bitmap_shift(b, I(1), I(2));
  return 0;
}

int fastshift() {
  vk_tbitmap *b = B(0), *s = B(1);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_bitmap_fastshift(b, s, I(2), I(3));
  return 0;
}

// (bitmap, four ints, colour, type, factors): box, line and outline.
template <void (*op)(vk_tbitmap *, int, int, int, int, int, int, int, int, int, int, int, int, int)>
int shape() {
  // Arguments 1 to 4 are the geometry, 5 to 8 alpha, red, green and blue, 9 the draw type and 10
  // to 13 the factors.
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  op(b, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11), I(12), I(13));
  return 0;
}

int drawbitmapzoom() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  vk_bitmap_drawbitmapzoom(b, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), B(9), I(10), I(11), I(12), I(13), I(14));
  return 0;
}

// The angle at argument 9 moves the source to 10 and the type and factors to 11 to 15, one place
// later than in the zoom.
int drawbitmaprotozoom() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  vk_bitmap_drawbitmaprotozoom(b, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), B(10), I(11), I(12), I(13), I(14),
                               I(15));
  return 0;
}

// (bitmap, sizex, sizey): -1 for a null bitmap.
template <void (*op)(vk_tbitmap *, int, int)>
int resize() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, -1);
  // Sizes below 1 leave the bitmap unchanged and still give 0; -1 is kept for the null bitmap.
  op(b, I(1), I(2));
  return 0;
}

int setpixel() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  vk_bitmap_setpixel(b, I(1), I(2), I(3), I(4), I(5), I(6));
  return 0;
}

// The channels go back through arguments 3 to 6, after the bitmap and the coordinates. A null
// bitmap returns -1 before any of them is written.
int getpixel() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, -1);
  // Left without initial values because the call fills all four, clamping coordinates outside the
  // picture.
  int a, r, g, bl;
  vk_bitmap_getpixel(b, I(1), I(2), &a, &r, &g, &bl);
  out(3, a);
  out(4, r);
  out(5, g);
  out(6, bl);
  return 0;
}

int drawpixel() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, -1);
  vk_bitmap_drawpixel(b, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11));
  return 0;
}

int setrawpixel() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, -1);
  vk_bitmap_setrawpixel(b, I(1), I(2), I(3));
  return 0;
}

int getrawpixel() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, -1);
  return vk_bitmap_getrawpixel(b, I(1), I(2));
}

// With no coordinates to read, the outputs start at argument 1. For a null bitmap they are not
// written, and the result is 0 as on success.
int getaveragecolor() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  int a, r, g, bl;
  vk_bitmap_getaveragecolor(b, &a, &r, &g, &bl);
  out(1, a);
  out(2, r);
  out(3, g);
  out(4, bl);
  return 0;
}

// Hands the operation's own result to the script, so 0 can be an answer as well as the sign of a
// null bitmap.
template <int (*op)(vk_tbitmap *)>
int count() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  return op(b);
}

}  // namespace

// Pairs each script name with its wrapper. A new entry may reuse a template only if its arguments
// have the same layout. The extern declaration in the header gives this const array external
// linkage.
const vk_tpimbinding vk_bitmapdraw_bindings[] = {
    vk_pim_bindint("vk_bitmap_drawbitmapblock", drawbitmapblock),
    vk_pim_bindint("vk_bitmap_drawbitmap", drawbitmap),
    vk_pim_bindint("vk_bitmap_drawbitmapline", drawbitmapline),
    vk_pim_bindint("vk_bitmap_vflip", inplace<vk_bitmap_vflip>),
    vk_pim_bindint("vk_bitmap_fastvflip", fromsource<vk_bitmap_fastvflip>),
    vk_pim_bindint("vk_bitmap_hflip", inplace<vk_bitmap_hflip>),
    vk_pim_bindint("vk_bitmap_fasthflip", fromsource<vk_bitmap_fasthflip>),
    vk_pim_bindint("vk_bitmap_shift", shift),
    vk_pim_bindint("vk_bitmap_fastshift", fastshift),
    vk_pim_bindint("vk_bitmap_drawbitmapzoom", drawbitmapzoom),
    vk_pim_bindint("vk_bitmap_drawbitmaprotozoom", drawbitmaprotozoom),
    vk_pim_bindint("vk_bitmap_changesize", resize<vk_bitmap_changesize>),
    vk_pim_bindint("vk_bitmap_fastchangesize", resize<vk_bitmap_fastchangesize>),
    vk_pim_bindint("vk_bitmap_setsize", resize<vk_bitmap_setsize>),
    vk_pim_bindint("vk_bitmap_rotateright", inplace<vk_bitmap_rotateright>),
    vk_pim_bindint("vk_bitmap_rotateleft", inplace<vk_bitmap_rotateleft>),
    vk_pim_bindint("vk_bitmap_drawbox", shape<vk_bitmap_drawbox>),
    vk_pim_bindint("vk_bitmap_drawline", shape<vk_bitmap_drawline>),
    vk_pim_bindint("vk_bitmap_drawsquare", shape<vk_bitmap_drawsquare>),
    vk_pim_bindint("vk_bitmap_setpixel", setpixel),
    vk_pim_bindint("vk_bitmap_getpixel", getpixel),
    vk_pim_bindint("vk_bitmap_drawpixel", drawpixel),
    vk_pim_bindint("vk_bitmap_setrawpixel", setrawpixel),
    vk_pim_bindint("vk_bitmap_getrawpixel", getrawpixel),
    vk_pim_bindint("vk_bitmap_getaveragecolor", getaveragecolor),
    vk_pim_bindint("vk_bitmap_getnbcolor", count<vk_bitmap_getnbcolor>),
    vk_pim_bindint("vk_bitmap_isalphabinary", count<vk_bitmap_isalphabinary>),
};
// Computed here, where the array's length is known; the header declares it without one, so other
// files need this count.
const int vk_bitmapdraw_nbbinding = sizeof vk_bitmapdraw_bindings / sizeof vk_bitmapdraw_bindings[0];
