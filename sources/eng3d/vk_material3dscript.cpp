// The script operations of the 3D materials.
#include "bitmap/vk_bitmap.h"
#include "core/vk_objectscript.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_material3dtxc.h"
#include "script/vk_pimchecked.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// A bitmap argument: a live bitmap, else null.
vk_tbitmap *bitmapof(int n) {
  // The argument is an untyped address, so it is tested before the cast. A rejected address comes
  // back as null, and each caller decides whether null is an error.
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// A material array of a script: count records that lie whole in its memory, or null.
vk_tmaterial3d *materials(int n, int count) {
  void *p = P(n);
  // The count is tested before the product, so a zero or negative count gives null and never forms
  // a size. It is widened to 64 bits first, because a large count times the record size would
  // overflow an int and let a short array pass.
  return p && count > 0 && holds(p, static_cast<int64_t>(count) * sizeof(vk_tmaterial3d))
             ? static_cast<vk_tmaterial3d *>(p)
             : nullptr;
}

// Runs one engine function over a whole (count, array) pair. The function is a template argument,
// so each instance is a plain function without parameters that fits the binding table. A count of
// 0 makes materials() answer null, so it takes the null path with -1 and op is not called.
template <void (*op)(int, vk_tmaterial3d *)>
int callmaterials() {
  vk_tmaterial3d *m = materials(1, I(0));
  VK_PIMSCRIPT_NULL(m, -1);
  op(I(0), m);
  return 0;
}

// (count, array, index) -> the record's address (no memory is read).
void *arraygetmaterial() { return vk_material3d_arraygetmaterial(I(0), static_cast<vk_tmaterial3d *>(P(1)), I(2)); }

// The array goes through materials() here, as the lookup needs the record itself and not just its
// address. An array that does not fit its count reaches the engine as null; the index is passed on
// unchanged.
void *arraygetbitmap() {
  int count = I(0);
  return vk_material3d_arraygetbitmap(count, materials(1, count), I(2));
}

int arraygetmaterialindex() {
  return vk_material3d_arraygetmaterialindex(I(0), static_cast<vk_tmaterial3d *>(P(1)),
                                             static_cast<vk_tmaterial3d *>(P(2)));
}

// The array pair of a script, by reference in arguments 0 and 1: written back after op.
template <typename F>
int witharray(F op) {
  // op works on local copies of the count and the array reference, so the script's own variables
  // change only in the two out() calls after it.
  int count = I(0);
  vk_ref<vk_tmaterial3d> array = static_cast<vk_tmaterial3d *>(P(1));
  // A null array with count 0 is accepted: it is the empty array a script starts from before its
  // first insertion. With count 3, all three records must lie in the script's memory. A refused
  // pair raises the error and leaves both arguments as they were.
  if (count < 0 || (array == nullptr && count > 0) || (count > 0 && materials(1, count) == nullptr)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  op(&count, &array);
  // op may change the count and the address alike, so both go back together. Writing only one
  // would leave the script with a count that does not match its array.
  out(0, count);
  out(1, static_cast<void *>(array.get()));
  return 0;
}

// The bitmap is tested before witharray() runs, so a bad bitmap leaves the script's array and
// count untouched. The lambda may capture by reference because witharray() calls it before
// returning.
int arrayinsert() {
  vk_tbitmap *bitmap = bitmapof(2);
  VK_PIMSCRIPT_NULL(bitmap, 0);
  return witharray([&](int *c, vk_ref<vk_tmaterial3d> *a) { vk_material3d_arrayinsert(c, a, bitmap); });
}

// The two blocks must lie whole in the script's memory, 1024 bytes for the palette and 65536 for
// the picture, before the array is looked at. If either does not, nothing is inserted and the
// arguments stay as they are.
int arrayinsertreference() {
  S name(2);
  void *palette = P(3), *picture = P(4);
  if (palette == nullptr || picture == nullptr || !holds(palette, 1024) || !holds(picture, 65536)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  return witharray(
      [&](int *c, vk_ref<vk_tmaterial3d> *a) { vk_material3d_arrayinsertreference(c, a, name, palette, picture); });
}

// Freeing by material and freeing by reference take the same (count, array) pair and differ only
// in the engine function, which is the template argument.
template <void (*op)(int *, vk_ref<vk_tmaterial3d> *)>
int arrayrelease() {
  return witharray(op);
}

// Bound through checked<>, so a freed material is refused before this body runs and only null is
// left to test. The bitmap has no such test: an address that is not a live bitmap is handed on as
// null.
int setbitmap() {
  vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(P(0));
  VK_PIMSCRIPT_NULL(material, 0);
  vk_material3d_setbitmap(material, bitmapof(1));
  return 0;
}

// Bound without checked<>, since its argument is a bitmap and not a material; bitmapof() does the
// checking.
int checkbitmap() {
  vk_tbitmap *bitmap = bitmapof(0);
  VK_PIMSCRIPT_NULL(bitmap, 0);
  vk_material3d_checkbitmap(bitmap);
  return 0;
}

// A quality record of a script: eleven figures that lie in its memory, else null.
void *quality(int n) {
  void *p = P(n);
  return p && holds(p, vk_material3d_nbqualitytype * 4) ? p : nullptr;
}

// A record that quality() refuses arrives as null, for which the engine answers
// vk_bitmap_qualitylimit, the same as for an index out of range.
int readtexturequality() { return vk_material3d_readtexturequality(quality(0), I(1)); }

int closetexturequality() {
  vk_material3d_closetexturequality(quality(0));
  return 0;
}

// Either argument is enough: a given bitmap is used in preference to the material's own, so only a
// call with neither is an error. The result is a new bitmap that belongs to the caller.
void *generatetexture() {
  vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(P(0));
  vk_tbitmap *bitmap = bitmapof(1);
  if (material == nullptr && bitmap == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return nullptr;
  }
  return vk_material3d_generatetexture(material, bitmap, I(2), I(3));
}

int generatetxc() {
  VK_PIMSCRIPT_NULL(bitmapof(0), 0);
  return 0;
}

// Both materials are checked: the source is read too.
int merge() {
  if (!vk_pimscript::usable<vk_material3d_islive>(VK_HERE, 0) ||
      !vk_pimscript::usable<vk_material3d_islive>(VK_HERE, 1))
    return 0;
  vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(P(0)), *source = static_cast<vk_tmaterial3d *>(P(1));
  VK_PIMSCRIPT_NULL(material, 0);
  VK_PIMSCRIPT_NULL(source, 0);
  vk_material3d_merge(material, source);
  return 0;
}

// The script receives the address of the setting's own buffer, not a copy, so the text behind it
// changes when the directory is next set. The cast only drops const to suit the void * binding.
void *getcachedtexturedirectory() { return const_cast<char *>(vk_material3d_getcachedtexturedirectory()); }

// Every operation on a material refuses a freed one (used or freed again) with an execution error
// and the answer it gives a null material; a null material keeps its own answer.
template <int (*op)()>
int checked() {
  // op is a template argument, so each instance is again a plain function that the table can hold.
  return vk_pimscript::guarded<vk_material3d_islive, op>();
}
// One identifier gives both the function and its script name, so the two cannot drift apart.
#define VK_MATERIALOP(operation) \
  vk_pimscript::Checked<vk_tmaterial3d, vk_material3d_islive, operation>::bind(#operation, VK_HERE)

// An operation that takes a material needs VK_MATERIALOP, or checked<> around a hand-written
// wrapper; bound in another way, it would not refuse a freed material. Wrappers that return an
// address go through vk_pim_bindvoid, the others through vk_pim_bindint.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_material3d_ginstall", vk_material3d_ginstall),
    VK_PIMAUTO(vk_material3d_new),
    VK_MATERIALOP(vk_material3d_free),
    VK_MATERIALOP(vk_material3d_addref),
    VK_MATERIALOP(vk_material3d_getref),
    VK_MATERIALOP(vk_material3d_getparentclass),
    vk_pim_bindint("vk_material3d_setparentclass",
                   checked<vk_objectscript::setparentclass<vk_tmaterial3d, vk_material3d_setparentclass>>),
    VK_MATERIALOP(vk_material3d_copy),
    vk_pim_bindint("vk_material3d_merge", merge),
    VK_PIMAUTO(vk_material3d_load),
    VK_PIMAUTO(vk_material3d_loadchunck),
    VK_PIMAUTO(vk_material3d_create),
    VK_MATERIALOP(vk_material3d_save),
    VK_MATERIALOP(vk_material3d_savechunck),
    VK_MATERIALOP(vk_material3d_edit),
    VK_MATERIALOP(vk_material3d_getbitmap),
    vk_pim_bindint("vk_material3d_setbitmap", checked<setbitmap>),
    vk_pim_bindint("vk_material3d_checkbitmap", checkbitmap),
    VK_MATERIALOP(vk_material3d_check),
    VK_PIMAUTO(vk_material3d_getrendertypefromname),
    VK_MATERIALOP(vk_material3d_gethandle3d),
    vk_pim_bindint("vk_material3d_sethandle3d",
                   checked<vk_objectscript::setaddress<vk_tmaterial3d, vk_material3d_sethandle3d>>),
    VK_MATERIALOP(vk_material3d_gethandle3dindex),
    VK_MATERIALOP(vk_material3d_sethandle3dindex),
    VK_MATERIALOP(vk_material3d_getmipmap),
    VK_MATERIALOP(vk_material3d_setmipmap),
    VK_MATERIALOP(vk_material3d_getfiltering),
    VK_MATERIALOP(vk_material3d_setfiltering),
    VK_MATERIALOP(vk_material3d_getcompression),
    VK_MATERIALOP(vk_material3d_setcompression),
    VK_MATERIALOP(vk_material3d_isdynamic),
    VK_MATERIALOP(vk_material3d_setdynamic),
    VK_MATERIALOP(vk_material3d_disableanimation),
    VK_MATERIALOP(vk_material3d_isanimationenabled),
    VK_MATERIALOP(vk_material3d_setanimationtypeblock),
    VK_MATERIALOP(vk_material3d_setanimationtypescroll),
    VK_MATERIALOP(vk_material3d_setanimationtypewave),
    VK_MATERIALOP(vk_material3d_setanimationtypetexture),
    VK_MATERIALOP(vk_material3d_isanimationtypeblock),
    VK_MATERIALOP(vk_material3d_isanimationtypescroll),
    VK_MATERIALOP(vk_material3d_isanimationtypewave),
    VK_MATERIALOP(vk_material3d_isanimationtypetexture),
    VK_MATERIALOP(vk_material3d_getanimationspeed),
    VK_MATERIALOP(vk_material3d_setanimationspeed),
    VK_MATERIALOP(vk_material3d_getanimationsize),
    VK_MATERIALOP(vk_material3d_setanimationsize),
    vk_pim_bindvoid("vk_material3d_arraygetmaterial", arraygetmaterial),
    vk_pim_bindvoid("vk_material3d_arraygetbitmap", arraygetbitmap),
    vk_pim_bindint("vk_material3d_arraygetmaterialindex", arraygetmaterialindex),
    vk_pim_bindint("vk_material3d_arrayinsert", arrayinsert),
    vk_pim_bindint("vk_material3d_arrayinsertreference", arrayinsertreference),
    vk_pim_bindint("vk_material3d_arrayfree", arrayrelease<vk_material3d_arrayfree>),
    vk_pim_bindint("vk_material3d_arrayfreereference", arrayrelease<vk_material3d_arrayfreereference>),
    vk_pim_bindvoid("vk_material3d_getcachedtexturedirectory", getcachedtexturedirectory),
    VK_PIMAUTO(vk_material3d_setcachedtexturedirectory),
    VK_PIMAUTO(vk_material3d_getcachedtexturedirectorymask),
    VK_PIMAUTO(vk_material3d_setcachedtexturedirectorymask),
    VK_PIMAUTO(vk_material3d_getcachedtexturedirectorymipmap),
    VK_PIMAUTO(vk_material3d_setcachedtexturedirectorymipmap),
    VK_PIMAUTO(vk_material3d_iscachedtexturememory),
    VK_PIMAUTO(vk_material3d_setcachedtexturememory),
    VK_PIMAUTO(vk_material3d_getinfotxc),
    VK_PIMAUTO(vk_material3d_openqualitytxc),
    VK_PIMAUTO(vk_material3d_loadtxc),
    vk_pim_bindint("vk_material3d_generatetxc", generatetxc),
    VK_MATERIALOP(vk_material3d_getcachedtextureinfo),
    VK_MATERIALOP(vk_material3d_opencachedtexturequality),
    vk_pim_bindint("vk_material3d_readtexturequality", readtexturequality),
    vk_pim_bindint("vk_material3d_closetexturequality", closetexturequality),
    VK_MATERIALOP(vk_material3d_getcachedtexture),
    vk_pim_bindvoid("vk_material3d_generatetexture", vk_pimscript::guardedvoid<vk_material3d_islive, generatetexture>),
    vk_pim_bindint("vk_material3d_render3dloadmaterial", callmaterials<vk_material3d_render3dloadmaterial>),
    vk_pim_bindint("vk_material3d_render3dunloadmaterial", callmaterials<vk_material3d_render3dunloadmaterial>),
};

}  // namespace

// The entry count is computed from the table, so a new binding needs no other change.
int vk_material3d_importcb() { return vk_pim_importmodule("vk_material3d", table, sizeof table / sizeof table[0]); }
int vk_material3d_ginstall() { return vk_material3d_importcb(); }
