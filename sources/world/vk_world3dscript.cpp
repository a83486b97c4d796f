// The script operations of the worlds.
#include <algorithm>

#include "core/vk_mem.h"
#include "core/vk_objectscript.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_world3d.h"
#include "world/vk_worldcallback.h"
#include "world/vk_worldscript.h"

namespace {

using namespace vk_pimscript;

// A plain cast of script argument n with no check of its own. Whether the pointer is a live world
// is settled by the guard around the operation in the table below.
vk_tworld3d *world(int n) { return static_cast<vk_tworld3d *>(P(n)); }

// A level callback handed over by the script: a function the engine knows, or none.
bool userload(int n, const char *operation, vk_tworld3duserload *callback) {
  void *word = P(n);
  vk_tanyfunction f = vk_worldcallback_get(word, operation, VK_HERE);
  *callback = vk_fncast<vk_tworld3duserload>(f);
  // A null word is a valid choice and gives a null callback. False comes back only for a word that
  // is set but matches no known function, and the loaders then return null without loading
  // anything.
  return word == nullptr || f != nullptr;
}

void *loadchunck() {
  vk_tworld3duserload callback;
  if (!userload(3, "vk_world3d_loadchunck", &callback)) return nullptr;
  return vk_world3d_loadchunck(I(0), I(1), I(2), callback);
}

void *load() {
  vk_tworld3duserload callback;
  // The callback is settled before the name is read, so an unknown one ends the operation before
  // any file name is used.
  if (!userload(1, "vk_world3d_load", &callback)) return nullptr;
  S name(0);
  return vk_world3d_load(name, callback);
}

// Index getters answer -1 for a null world, after the report.
int portallink() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, -1);
  return vk_world3d_getportallink(w, I(1), I(2));
}

int namedportal() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, -1);
  S name(2);
  return vk_world3d_getnamedportal(w, I(1), name);
}

int sectorindex() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, -1);
  return vk_world3d_getsectorindex(w, static_cast<vk_tworld3dsector *>(P(1)));
}

int setname() {
  S name(1);
  vk_world3d_setname(world(0), name);
  return 0;
}

// The world takes the block over and releases it later: only a heap block of the engine that holds
// size bytes, never the script's own tables or any other address.
int setuserdata() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, 0);
  const int size = I(1);
  void *buffer = P(2);
  // The class being executed owns two data blocks, data and datab. An address inside either
  // belongs to the script and would be released twice if the world took it over.
  const vk_tpim *c = vk_pim_currentclass;
  auto within = [buffer](const void *data, int n) {
    // The range is half open: for a block of 100 bytes, offsets 0 to 99 are within and 100 is not.
    // A null block contains nothing.
    const uint8_t *b = static_cast<const uint8_t *>(buffer), *d = static_cast<const uint8_t *>(data);
    return d && b >= d && b < d + n;
  };
  const bool table = c && (within(c->data, c->datasize) || within(c->datab, c->datasizeb));
  // A null buffer is accepted only with size 0, which leaves the world without data. Otherwise the
  // size must not be negative and the block must have room for it: 64 bytes in a block of 48 are
  // refused. With size 0 at least one byte of room is still required, so an address that is no
  // heap block does not pass.
  if (buffer == nullptr ? size != 0 : (size < 0 || table || room(buffer) < std::max(size, 1))) {
    vk_pim_executionerror(VK_HERE);
    // The refusal returns the same 0 as success, so the script learns of it by the execution error
    // and not by the result. The world keeps the data it had.
    return 0;
  }
  vk_world3d_setuserdata(w, size, buffer);
  return 0;
}

int getuserdata() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, 0);
  // Both start at 0 and null, so defined values are written to script arguments 1 and 2 whatever
  // the getter does.
  int size = 0;
  void *buffer = nullptr;
  vk_world3d_getuserdata(w, &size, &buffer);
  out(1, size);
  out(2, buffer);
  return 0;
}

// Gives the setter a void pointer parameter, the form that setaddress is used with in the table.
// vk_world3d_setuserptr is bound there without such a wrapper.
void setfastcol3d(vk_tworld3d *w, void *mesh) { vk_world3d_setfastcol3d(w, static_cast<vk_tfastcol3d *>(mesh)); }

int printstatus() {
  vk_world3d_printstatus(world(0));
  return 0;
}

// The writers and builders of worlds are not in this run-time: they report a null world (or
// scene) and give 0 or null.
int noworld() {
  // One stub stands behind several script names in the table. Its macro returns early on a null
  // world, and otherwise the stub does nothing and gives the same 0.
  VK_PIMSCRIPT_NULL(world(0), 0);
  return 0;
}
void *nobuild() {
  // The argument checked is number 1, the scene, not number 0. That is why this stub is bound
  // without the live world guard that noconvert has.
  VK_PIMSCRIPT_NULL(P(1), nullptr);
  return nullptr;
}
void *noconvert() {
  VK_PIMSCRIPT_NULL(world(0), nullptr);
  return nullptr;
}

// The camera of a null world writes nothing and reports nothing.
int getcamera() {
  vk_tworld3d *w = world(0);
  // Reads the fields directly, so the angles are those wrapped into 0 to 8191 by
  // vk_world3d_setcamera. On a null world the script's variables keep their old values.
  if (w == nullptr) return 0;
  out(1, w->posx);
  out(2, w->posy);
  out(3, w->posz);
  out(4, static_cast<int>(w->angx));
  out(5, static_cast<int>(w->angy));
  out(6, static_cast<int>(w->angz));
  return 0;
}

int testsector() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, -1);
  return vk_world3d_testsector(w, I(1), F(2), F(3), F(4));
}

int issectorlinked() {
  vk_tworld3d *w = world(0);
  // A null world answers 1 here, unlike its neighbours. The table repeats that 1 for a world that
  // is not live, and the two values must be changed together.
  VK_PIMSCRIPT_NULL(w, 1);
  return vk_world3d_issectorlinked(w, I(1), I(2));
}

int namedmaterialindex() {
  vk_tworld3d *w = world(0);
  VK_PIMSCRIPT_NULL(w, -1);
  S name(1);
  return vk_world3d_getnamedmaterial3dindex(w, name);
}

int materialindex() {
  vk_tworld3d *w = world(0);
  void *material = P(1);
  // The world is tested before the material, so when both are null the report is about the world.
  // Either one gives -1, which no valid index can be.
  VK_PIMSCRIPT_NULL(w, -1);
  VK_PIMSCRIPT_NULL(material, -1);
  return vk_world3d_getmaterial3dindex(w, static_cast<vk_tmaterial3d *>(material));
}

// Every operation on a world refuses one that is not live (freed, or any other address) with an
// execution error and the answer it gives a null world; a null world keeps its own answer.
template <int (*op)(), int result = 0>
int checked() {
  // The result defaults to 0, so an operation with another answer for a null world has to name it
  // when bound, as portallink does with -1. Left out, a freed world would answer 0, which reads as
  // a valid index.
  return vk_worldscript::guarded<vk_world3d_islive, op, result>();
}
// The script name is made from the function's own name, so renaming the function also renames the
// script operation. Entries with a hand-written wrapper spell the name out instead.
#define VK_WORLDOP(operation) \
  vk_worldscript::Checked<vk_tworld3d, vk_world3d_islive, operation>::bind(#operation, VK_HERE)

// Operations returning a pointer go through bindvoid and those returning a number through bindint.
// A new operation on a world belongs in VK_WORLDOP or checked, otherwise a freed world would reach
// it. The creating and loading entries have no world to check yet.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_world3d_ginstall", vk_world3d_ginstall),
    VK_PIMAUTO(vk_world3d_new),
    vk_pim_bindvoid("vk_world3d_loadchunck", loadchunck),
    vk_pim_bindvoid("vk_world3d_load", load),
    VK_PIMAUTO(vk_world3d_createemptyworld3d),
    VK_WORLDOP(vk_world3d_free),
    VK_WORLDOP(vk_world3d_install),
    VK_WORLDOP(vk_world3d_uninstall),
    VK_WORLDOP(vk_world3d_addref),
    VK_WORLDOP(vk_world3d_getref),
    VK_WORLDOP(vk_world3d_getparentclass),
    vk_pim_bindint("vk_world3d_setparentclass",
                   checked<vk_objectscript::setparentclass<vk_tworld3d, vk_world3d_setparentclass>>),
    VK_WORLDOP(vk_world3d_insertsector),
    VK_WORLDOP(vk_world3d_deletesector),
    VK_WORLDOP(vk_world3d_deletescn3d),
    VK_WORLDOP(vk_world3d_getnbsector),
    VK_WORLDOP(vk_world3d_getindexedsector),
    VK_WORLDOP(vk_world3d_getindexedsectorscn3d),
    VK_WORLDOP(vk_world3d_getnamedsector),
    vk_pim_bindint("vk_world3d_getsectorindex", checked<sectorindex, -1>),
    VK_PIMAUTO(vk_world3d_getsectorscn3d),
    VK_PIMAUTO(vk_world3d_linksector),
    VK_PIMAUTO(vk_world3d_unlinksector),
    VK_WORLDOP(vk_world3d_getnbportal),
    vk_pim_bindint("vk_world3d_getportallink", checked<portallink, -1>),
    vk_pim_bindint("vk_world3d_getnamedportal", checked<namedportal, -1>),
    VK_WORLDOP(vk_world3d_getportalname),
    VK_WORLDOP(vk_world3d_lockportal),
    VK_WORLDOP(vk_world3d_unlockportal),
    VK_WORLDOP(vk_world3d_isportallocked),
    VK_WORLDOP(vk_world3d_getsectorlastportalparam),
    VK_WORLDOP(vk_world3d_getnboccluder),
    VK_WORLDOP(vk_world3d_getoccludertype),
    VK_WORLDOP(vk_world3d_getoccluderpos),
    VK_WORLDOP(vk_world3d_getoccluderradius),
    VK_WORLDOP(vk_world3d_getoccludersize),
    VK_WORLDOP(vk_world3d_getcurrentsector),
    VK_WORLDOP(vk_world3d_getfastcol3d),
    vk_pim_bindint("vk_world3d_setfastcol3d", checked<vk_objectscript::setaddress<vk_tworld3d, setfastcol3d>>),
    vk_pim_bindint("vk_world3d_setuserptr", checked<vk_objectscript::setaddress<vk_tworld3d, vk_world3d_setuserptr>>),
    VK_WORLDOP(vk_world3d_getuserptr),
    vk_pim_bindint("vk_world3d_setuserdata", checked<setuserdata>),
    vk_pim_bindint("vk_world3d_getuserdata", checked<getuserdata>),
    VK_WORLDOP(vk_world3d_freeuserdata),
    VK_WORLDOP(vk_world3d_getname),
    vk_pim_bindint("vk_world3d_setname", checked<setname>),
    VK_WORLDOP(vk_world3d_getflagstaticgeom),
    VK_WORLDOP(vk_world3d_setflagstaticgeom),
    VK_WORLDOP(vk_world3d_getflagdynamicgeom),
    VK_WORLDOP(vk_world3d_setflagdynamicgeom),
    VK_WORLDOP(vk_world3d_getflagnosubsector),
    VK_WORLDOP(vk_world3d_setflagnosubsector),
    VK_WORLDOP(vk_world3d_ismaterial3dinstalled),
    VK_WORLDOP(vk_world3d_isinstalled),
    vk_pim_bindint("vk_world3d_printstatus", checked<printstatus>),
    VK_WORLDOP(vk_world3d_insertscn3d),
    vk_pim_bindint("vk_world3d_save", checked<noworld>),
    vk_pim_bindint("vk_world3d_savechunck", checked<noworld>),
    vk_pim_bindint("vk_world3d_check", checked<noworld>),
    vk_pim_bindvoid("vk_world3d_build", nobuild),
    vk_pim_bindvoid("vk_world3d_converttoscn3d", vk_worldscript::guardedvoid<vk_world3d_islive, noconvert>),
    vk_pim_bindint("vk_world3d_generategeom", checked<noworld>),
    vk_pim_bindint("vk_world3d_insertoctree", checked<noworld>),
    vk_pim_bindint("vk_world3d_deleteoctree", checked<noworld>),
    vk_pim_bindint("vk_world3d_purgematerial3d", checked<noworld>),
    VK_WORLDOP(vk_world3d_setcamera),
    vk_pim_bindint("vk_world3d_getcamera", checked<getcamera>),
    VK_WORLDOP(vk_world3d_getmatrix),
    VK_WORLDOP(vk_world3d_startdisplay),
    VK_WORLDOP(vk_world3d_enddisplay),
    VK_WORLDOP(vk_world3d_isdisplaying),
    VK_WORLDOP(vk_world3d_issectorrendered),
    VK_WORLDOP(vk_world3d_issphereboxsectorvisible),
    VK_WORLDOP(vk_world3d_issphereboxoccludervisible),
    VK_WORLDOP(vk_world3d_issphereboxvisible),
    VK_WORLDOP(vk_world3d_addambient),
    VK_WORLDOP(vk_world3d_addomni),
    vk_pim_bindint("vk_world3d_testsector", checked<testsector, -1>),
    vk_pim_bindint("vk_world3d_issectorlinked", checked<issectorlinked, 1>),
    VK_WORLDOP(vk_world3d_testcol3dcylinder),
    VK_WORLDOP(vk_world3d_testcol3dsphere),
    VK_WORLDOP(vk_world3d_updatescn3d),
    VK_WORLDOP(vk_world3d_insertmaterial3d),
    VK_WORLDOP(vk_world3d_updatematerial3d),
    VK_WORLDOP(vk_world3d_deletematerial3d),
    VK_WORLDOP(vk_world3d_getnbmaterial3d),
    VK_WORLDOP(vk_world3d_getindexedmaterial3d),
    VK_WORLDOP(vk_world3d_getnamedmaterial3d),
    vk_pim_bindint("vk_world3d_getnamedmaterial3dindex", checked<namedmaterialindex, -1>),
    vk_pim_bindint("vk_world3d_getmaterial3dindex", checked<materialindex, -1>),
    VK_WORLDOP(vk_world3d_sortmaterial3d),
    VK_WORLDOP(vk_world3d_enablematerialsort),
    VK_WORLDOP(vk_world3d_ismaterialsortenabled),
    VK_WORLDOP(vk_world3d_installmaterial3d),
    VK_WORLDOP(vk_world3d_uninstallmaterial3d),
};

}  // namespace

// The count is worked out from the table's size, so a row can be added or removed without changing
// anything here.
int vk_world3d_importcb() { return vk_pim_importmodule("vk_world3d", table, sizeof table / sizeof table[0]); }
// Also the first row of the table, so a script can call it under the same name. It does nothing
// beyond registering the module and passes that result on.
int vk_world3d_ginstall() { return vk_world3d_importcb(); }
