// Script operations of the filters and the colour operations. A bitmap argument counts only when
// it is a bitmap that lives now; any other address is taken as null and reported.
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapfilter.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

vk_tbitmap *B(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// (bitmap): onnull for a null bitmap, else 0.
template <void (*op)(vk_tbitmap *), int onnull>
int inplace() {
  // Each operation is a template argument, so every instance is a function without parameters that
  // fetches its own script arguments. The null test has to come before op.
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, onnull);
  op(b);
  return 0;
}

// A null bitmap or origin gives 0, the same value as success, so a script cannot tell them apart.
template <void (*op)(vk_tbitmap *, vk_tbitmap *)>
int fromorigin() {
  vk_tbitmap *b = B(0), *origin = B(1);
  VK_PIMSCRIPT_NULL(b, 0);
  VK_PIMSCRIPT_NULL(origin, 0);
  op(b, origin);
  return 0;
}

int deblockfilter() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // The second argument is deliberately not tested: null makes the filter use its own
  // neighbourhood mean. An address that is not a living bitmap therefore selects that mean too.
  vk_bitmap_deblockfilter(b, B(1), I(2));
  return 0;
}

int limitcolor() {
  vk_tbitmap *b = B(0);
  VK_PIMSCRIPT_NULL(b, 0);
  // The count goes through unchecked, since the operation itself handles values below 2 and above
  // 256.
  vk_bitmap_limitcolor(b, I(1));
  return 0;
}

}  // namespace

// The header's extern declarations give this const table and its count external linkage; without
// that include both would be local to this file.
const vk_tpimbinding vk_bitmapfilter_bindings[] = {
    vk_pim_bindint("vk_bitmap_deblockfilter", deblockfilter),
    vk_pim_bindint("vk_bitmap_adjustgamma", inplace<vk_bitmap_adjustgamma, 0>),
    vk_pim_bindint("vk_bitmap_smooth", inplace<vk_bitmap_smooth, -1>),
    vk_pim_bindint("vk_bitmap_smoothmore", inplace<vk_bitmap_smoothmore, -1>),
    vk_pim_bindint("vk_bitmap_heighttoembossbumpmap1", inplace<vk_bitmap_heighttoembossbumpmap1, -1>),
    vk_pim_bindint("vk_bitmap_heighttoembossbumpmap2", inplace<vk_bitmap_heighttoembossbumpmap2, -1>),
    vk_pim_bindint("vk_bitmap_normaltoheightmap", inplace<vk_bitmap_normaltoheightmap, -1>),
    vk_pim_bindint("vk_bitmap_heighttonormalmap", inplace<vk_bitmap_heighttonormalmap, -1>),
    vk_pim_bindint("vk_bitmap_limitcolor", limitcolor),
    vk_pim_bindint("vk_bitmap_fastconvert8", inplace<vk_bitmap_fastconvert8, 0>),
    vk_pim_bindint("vk_bitmap_dither", fromorigin<vk_bitmap_dither>),
    vk_pim_bindint("vk_bitmap_ditherwithalpha", fromorigin<vk_bitmap_ditherwithalpha>),
    vk_pim_bindint("vk_bitmap_converttoyuv", inplace<vk_bitmap_converttoyuv, 0>),
    vk_pim_bindint("vk_bitmap_convertfromyuv", inplace<vk_bitmap_convertfromyuv, 0>),
};
// The count follows the table, so a new row needs no change here. It must be computed where the
// array's size is known, which the header's declaration leaves open.
const int vk_bitmapfilter_nbbinding = sizeof vk_bitmapfilter_bindings / sizeof vk_bitmapfilter_bindings[0];
