// The script operations of 3D objects.
#include "core/vk_objectscript.h"
#include "eng3d/vk_obj3d.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The cast itself tests nothing; the operations below check the first argument with
// VK_PIMSCRIPT_NULL before they use the object.
vk_tobj3d *object(int n) { return static_cast<vk_tobj3d *>(P(n)); }

// A key record of a script: null, or seven floats of its memory (an execution error otherwise).
bool keyrecord(int n, vk_tquatern **quatern) {
  *quatern = static_cast<vk_tquatern *>(P(n));
  // The whole record has to lie in the script's memory, not just its first byte, because the key
  // operations take it as a complete vk_tquatern. A null pointer skips the check and still answers
  // true, which lets the caller tell "no record" from an error already reported.
  if (*quatern && !holds(*quatern, sizeof(vk_tquatern))) {
    vk_pim_executionerror(VK_HERE);
    return false;
  }
  return true;
}

// (object, index, key record): a null record does nothing.
template <void (*op)(vk_tobj3d *, int, vk_tquatern *)>
int keyed() {
  // The operation is a template argument, so each instance is a plain function without parameters,
  // the shape vk_pim_bindint is given throughout the table. The script's arguments are fetched
  // inside, through P and I.
  vk_tobj3d *obj = object(0);
  VK_PIMSCRIPT_NULL(obj, 0);
  vk_tquatern *quatern;
  // A bad record and a null one both end here with 0 and op is not called; the difference is that
  // the bad one has already raised the execution error.
  if (!keyrecord(2, &quatern) || quatern == nullptr) return 0;
  // Reached with a record that is not null and lies in the script's memory, so the operations need
  // no check of their own on it. The index goes through as the script gave it.
  op(obj, I(1), quatern);
  return 0;
}
// These three wrappers give the library calls the exact signature keyed() expects as its template
// argument, and drop whatever the calls return.
void insertkey(vk_tobj3d *obj, int index, vk_tquatern *q) { vk_obj3d_insertquaternanim(obj, index, q); }
// The record is the destination here: the key goes into the script's own memory, which is why
// keyrecord() checks the full size first.
void getkey(vk_tobj3d *obj, int index, vk_tquatern *q) { vk_obj3d_getindexedquaternanim(obj, index, q); }
void setkey(vk_tobj3d *obj, int index, vk_tquatern *q) { vk_obj3d_setindexedquaternanim(obj, index, q); }

// Operations whose work this run-time does not do: the object is checked, nothing else.
int objectonly() {
  // Scripts that call these operations still link and run; they get 0 back and the object stays as
  // it was.
  VK_PIMSCRIPT_NULL(object(0), 0);
  return 0;
}

// The names scripts can call and what each one runs. VK_PIMAUTO is used where the library function
// serves directly; vk_pim_bindint pairs a name with a hand-written function where something must
// happen first, such as checking a key record or an object, or where there is no work to do. A new
// operation that takes a pointer into script memory belongs in the second group, with a check like
// keyrecord(). The count asserted below the table has to change with each added or removed entry.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_obj3d_ginstall", vk_obj3d_ginstall),
    VK_PIMAUTO(vk_obj3d_getname),
    VK_PIMAUTO(vk_obj3d_setname),
    VK_PIMAUTO(vk_obj3d_getparentclass),
    vk_pim_bindint("vk_obj3d_setparentclass", vk_objectscript::setparentclass<vk_tobj3d, vk_obj3d_setparentclass>),
    VK_PIMAUTO(vk_obj3d_makepointer),
    VK_PIMAUTO(vk_obj3d_getpos),
    VK_PIMAUTO(vk_obj3d_setpos),
    VK_PIMAUTO(vk_obj3d_getabspos),
    VK_PIMAUTO(vk_obj3d_getposdst),
    VK_PIMAUTO(vk_obj3d_getspherepos),
    VK_PIMAUTO(vk_obj3d_getsphereposdst),
    VK_PIMAUTO(vk_obj3d_getsize),
    VK_PIMAUTO(vk_obj3d_getsphere),
    VK_PIMAUTO(vk_obj3d_getmatrix),
    VK_PIMAUTO(vk_obj3d_getabsmatrix),
    VK_PIMAUTO(vk_obj3d_getcustommatrix),
    VK_PIMAUTO(vk_obj3d_insertcustommatrix),
    VK_PIMAUTO(vk_obj3d_deletecustommatrix),
    VK_PIMAUTO(vk_obj3d_getcollisionid),
    VK_PIMAUTO(vk_obj3d_setcollisionid),
    VK_PIMAUTO(vk_obj3d_getzlimitmin),
    VK_PIMAUTO(vk_obj3d_getzlimitmax),
    VK_PIMAUTO(vk_obj3d_setzlimitmin),
    VK_PIMAUTO(vk_obj3d_setzlimitmax),
    VK_PIMAUTO(vk_obj3d_getnbpoint),
    VK_PIMAUTO(vk_obj3d_getnbface),
    VK_PIMAUTO(vk_obj3d_getnbtriangle),
    VK_PIMAUTO(vk_obj3d_getnbquaternanim),
    VK_PIMAUTO(vk_obj3d_getnbmorphanim),
    // Flags.
    VK_PIMAUTO(vk_obj3d_setsprite),
    VK_PIMAUTO(vk_obj3d_resetsprite),
    VK_PIMAUTO(vk_obj3d_issprite),
    VK_PIMAUTO(vk_obj3d_hide),
    VK_PIMAUTO(vk_obj3d_unhide),
    VK_PIMAUTO(vk_obj3d_ishidden),
    VK_PIMAUTO(vk_obj3d_setforcenormal),
    VK_PIMAUTO(vk_obj3d_getforcenormal),
    VK_PIMAUTO(vk_obj3d_setenvlight),
    VK_PIMAUTO(vk_obj3d_unsetenvlight),
    VK_PIMAUTO(vk_obj3d_getenvlight),
    VK_PIMAUTO(vk_obj3d_setenvmap),
    VK_PIMAUTO(vk_obj3d_unsetenvmap),
    VK_PIMAUTO(vk_obj3d_getenvmap),
    VK_PIMAUTO(vk_obj3d_setrefmap),
    VK_PIMAUTO(vk_obj3d_unsetrefmap),
    VK_PIMAUTO(vk_obj3d_getrefmap),
    VK_PIMAUTO(vk_obj3d_setabsmap),
    VK_PIMAUTO(vk_obj3d_unsetabsmap),
    VK_PIMAUTO(vk_obj3d_getabsmap),
    VK_PIMAUTO(vk_obj3d_setsmoothlight),
    VK_PIMAUTO(vk_obj3d_unsetsmoothlight),
    VK_PIMAUTO(vk_obj3d_getsmoothlight),
    VK_PIMAUTO(vk_obj3d_setsimplelight),
    VK_PIMAUTO(vk_obj3d_unsetsimplelight),
    VK_PIMAUTO(vk_obj3d_getsimplelight),
    VK_PIMAUTO(vk_obj3d_setlod),
    VK_PIMAUTO(vk_obj3d_getlod),
    VK_PIMAUTO(vk_obj3d_setdynamic),
    VK_PIMAUTO(vk_obj3d_getdynamic),
    VK_PIMAUTO(vk_obj3d_setembossbumpmap),
    VK_PIMAUTO(vk_obj3d_unsetembossbumpmap),
    VK_PIMAUTO(vk_obj3d_getembossbumpmap),
    VK_PIMAUTO(vk_obj3d_isdisplay),
    VK_PIMAUTO(vk_obj3d_isdynamiclightset),
    VK_PIMAUTO(vk_obj3d_isresetdynamiclightset),
    VK_PIMAUTO(vk_obj3d_isdynamicuvset),
    VK_PIMAUTO(vk_obj3d_setstaticgeom),
    VK_PIMAUTO(vk_obj3d_isstaticgeom),
    VK_PIMAUTO(vk_obj3d_setdynamicgeom),
    VK_PIMAUTO(vk_obj3d_isdynamicgeom),
    VK_PIMAUTO(vk_obj3d_setfastgeom),
    VK_PIMAUTO(vk_obj3d_isfastgeom),
    VK_PIMAUTO(vk_obj3d_setgeomnolightning),
    VK_PIMAUTO(vk_obj3d_isgeomnolightning),
    VK_PIMAUTO(vk_obj3d_setgeomnocoordmap),
    VK_PIMAUTO(vk_obj3d_isgeomnocoordmap),
    VK_PIMAUTO(vk_obj3d_setmarker),
    VK_PIMAUTO(vk_obj3d_resetmarker),
    VK_PIMAUTO(vk_obj3d_ismarker),
    // Work outside this run-time: the object is read (the three pivot operations not even that).
    vk_pim_bindint("vk_obj3d_weld", objectonly),
    vk_pim_bindint("vk_obj3d_snapobj3d", objectonly),
    vk_pim_bindint("vk_obj3d_scale", objectonly),
    vk_pim_bindint("vk_obj3d_rotate", objectonly),
    vk_pim_bindint("vk_obj3d_changepivot", answer<0>),
    vk_pim_bindint("vk_obj3d_centerpivot", answer<0>),
    vk_pim_bindint("vk_obj3d_centerpivoty", answer<0>),
    vk_pim_bindint("vk_obj3d_flatlight", objectonly),
    vk_pim_bindint("vk_obj3d_facemap", objectonly),
    vk_pim_bindint("vk_obj3d_cubemap", objectonly),
    vk_pim_bindint("vk_obj3d_spheremap", objectonly),
    vk_pim_bindint("vk_obj3d_sortface", objectonly),
    vk_pim_bindint("vk_obj3d_smoothlight", objectonly),
    vk_pim_bindint("vk_obj3d_facetesselate", objectonly),
    vk_pim_bindint("vk_obj3d_invertnormal", objectonly),
    vk_pim_bindint("vk_obj3d_faceinvertnormal", objectonly),
    // Keys, morph frames and whole animations.
    vk_pim_bindint("vk_obj3d_insertquaternanim", keyed<insertkey>),
    VK_PIMAUTO(vk_obj3d_deletequaternanim),
    VK_PIMAUTO(vk_obj3d_freequaternanim),
    vk_pim_bindint("vk_obj3d_getindexedquaternanim", keyed<getkey>),
    vk_pim_bindint("vk_obj3d_setindexedquaternanim", keyed<setkey>),
    VK_PIMAUTO(vk_obj3d_insertmorphanim),
    vk_pim_bindint("vk_obj3d_insertmorphanimobj3d",
                   [] {
                     // A lambda without captures converts to a plain function pointer, so it can
                     // stand in the table like a named function. The object is tested before the
                     // other arguments are read.
                     vk_tobj3d *obj = object(0);
                     VK_PIMSCRIPT_NULL(obj, 0);
                     // This entry passes the library's result on to the script, unlike
                     // vk_obj3d_insertanim below, which answers 0.
                     return vk_obj3d_insertmorphanimobj3d(obj, I(1), object(2));
                   }),
    VK_PIMAUTO(vk_obj3d_deletemorphanim),
    VK_PIMAUTO(vk_obj3d_freemorphanim),
    VK_PIMAUTO(vk_obj3d_getindexedmorphanim),
    VK_PIMAUTO(vk_obj3d_setindexedmorphanim),
    vk_pim_bindint("vk_obj3d_insertanim",
                   [] {
                     // Written by hand for the same reason as the morph insertion: argument 0 is
                     // the object changed, argument 1 the index and argument 2 the source object.
                     vk_tobj3d *obj = object(0);
                     VK_PIMSCRIPT_NULL(obj, 0);
                     vk_obj3d_insertanim(obj, I(1), object(2));
                     // The script receives a fixed 0, so it learns nothing here about whether an
                     // animation was inserted.
                     return 0;
                   }),
    VK_PIMAUTO(vk_obj3d_deleteanim),
    VK_PIMAUTO(vk_obj3d_freeanim),
    // Points, normals, faces and face points.
    VK_PIMAUTO(vk_obj3d_insertpoint),
    VK_PIMAUTO(vk_obj3d_deletepoint),
    VK_PIMAUTO(vk_obj3d_getpointsrc3d),
    VK_PIMAUTO(vk_obj3d_setpointsrc3d),
    VK_PIMAUTO(vk_obj3d_getpointdst3d),
    VK_PIMAUTO(vk_obj3d_setpointdst3d),
    VK_PIMAUTO(vk_obj3d_getpointdst2d),
    VK_PIMAUTO(vk_obj3d_setpointdst2d),
    VK_PIMAUTO(vk_obj3d_getnormalsrc),
    VK_PIMAUTO(vk_obj3d_setnormalsrc),
    VK_PIMAUTO(vk_obj3d_getnormaldst),
    VK_PIMAUTO(vk_obj3d_setnormaldst),
    VK_PIMAUTO(vk_obj3d_insertface),
    VK_PIMAUTO(vk_obj3d_deleteface),
    VK_PIMAUTO(vk_obj3d_getfacerender),
    VK_PIMAUTO(vk_obj3d_setfacerender),
    VK_PIMAUTO(vk_obj3d_getfacenbchannel),
    VK_PIMAUTO(vk_obj3d_setfacenbchannel),
    VK_PIMAUTO(vk_obj3d_getfaceeffectchannel),
    VK_PIMAUTO(vk_obj3d_setfaceeffectchannel),
    VK_PIMAUTO(vk_obj3d_getfacesmoothinggroup),
    VK_PIMAUTO(vk_obj3d_setfacesmoothinggroup),
    VK_PIMAUTO(vk_obj3d_getfacecolor),
    VK_PIMAUTO(vk_obj3d_setfacecolor),
    VK_PIMAUTO(vk_obj3d_getfacematerial),
    VK_PIMAUTO(vk_obj3d_setfacematerial),
    VK_PIMAUTO(vk_obj3d_getfaceflag),
    VK_PIMAUTO(vk_obj3d_setfaceflag),
    VK_PIMAUTO(vk_obj3d_getnbpointface),
    VK_PIMAUTO(vk_obj3d_deletefacepoint),
    VK_PIMAUTO(vk_obj3d_getpointfaceindex),
    VK_PIMAUTO(vk_obj3d_getpointface),
    VK_PIMAUTO(vk_obj3d_getpointfacecoordmap),
    VK_PIMAUTO(vk_obj3d_setpointfacecoordmap),
    VK_PIMAUTO(vk_obj3d_getpointfacecolor),
    VK_PIMAUTO(vk_obj3d_setpointfacecolor),
    // Queries.
    VK_PIMAUTO(vk_obj3d_calculatebox),
    VK_PIMAUTO(vk_obj3d_getfacecenter),
    VK_PIMAUTO(vk_obj3d_getnormalface),
    VK_PIMAUTO(vk_obj3d_getnormalfacepoint),
    VK_PIMAUTO(vk_obj3d_testcol3dinsidesrc),
    VK_PIMAUTO(vk_obj3d_testcol3dinsidedst),
};
// Catches an entry dropped or repeated by accident at build time; change the number together with
// the table.
static_assert(sizeof table / sizeof table[0] == 152, "the module binds 152 operations");

}  // namespace

// The count is computed from the array itself, so the import cannot disagree with the table's
// length.
int vk_obj3d_importcb() { return vk_pim_importmodule("vk_obj3d", table, sizeof table / sizeof table[0]); }
// This function is itself an entry of the table, so a script that calls vk_obj3d_ginstall runs the
// same import again and receives its result.
int vk_obj3d_ginstall() { return vk_obj3d_importcb(); }
