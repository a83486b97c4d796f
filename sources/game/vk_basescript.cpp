// The script operations of the game base. An operation that takes a base checks it first: a null
// base, or one that is not a live base of this module (freed, or any other address), is an
// execution error and the operation gives 0 (nothing is touched).
#include "core/vk_objectscript.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Declared without a body: only the specialisation for plain function pointers exists, so binding
// anything else stops the compilation.
template <auto F>
struct Checked;
// Puts a check of the first argument in front of an operation's automatic binding. Each operation
// gets its own instance, and so its own run, file and line. It suits only operations whose
// argument 0 is the base.
template <typename R, typename... A, R (*F)(A...)>
struct Checked<F> {
  using result = typename Auto<F>::result;
  // Filled by bind and read by run: an execution error is reported at the place where the
  // operation was bound, since run itself takes no arguments that could tell it.
  static inline const char *file = nullptr;
  static inline int line = 0;
  static result run() {
    // The script's word is only compared with the live bases at this point. The operation, which
    // would follow the pointer, is not reached unless the check passes.
    if (!vk_base_islive(static_cast<vk_tbase *>(P(0)))) {
      vk_pim_executionerror(file, line);
      // A value-initialised result: 0, 0.0f or a null pointer, depending on what the operation
      // returns.
      return result();
    }
    return Auto<F>::run();
  }
  static vk_tpimbinding bind(const char *name, const char *where, int at) {
    // Called so that Auto<F> also receives the name and place; the binding it returns is dropped.
    // The one returned below points to this struct's run, which keeps the check in the path.
    Auto<F>::bind(name, where, at);
    file = where;
    line = at;
    // The script side has a separate binder for each kind of result, and if constexpr compiles
    // only the branch that fits. Pointers need the lambda: run returns a typed, perhaps const
    // pointer, and the binder wants a function giving void *. Having no capture, the lambda can
    // still pass as a plain function pointer.
    if constexpr (std::is_floating_point<result>::value) return vk_pim_bindfloat(name, run);
    else if constexpr (std::is_same<result, vk_long>::value) return vk_pim_bindlong(name, run);
    else if constexpr (std::is_pointer<result>::value)
      return vk_pim_bindvoid(name, [] { return const_cast<void *>(static_cast<const void *>(run())); });
    else return vk_pim_bindint(name, run);
  }
};
// The script name is the spelling of the C++ function, so renaming the function renames the
// operation for scripts. VK_HERE supplies both the file and the line arguments.
#define VK_BASEOP(operation) Checked<operation>::bind(#operation, VK_HERE)

// For the operations written by hand below. A null base and a dead one both come back as null, so
// one null test in the caller covers the two cases.
vk_tbase *base0() {
  vk_tbase *b = static_cast<vk_tbase *>(P(0));
  return vk_base_islive(b) ? b : nullptr;
}

// (base, rint size, rvoid buffer)
int getpez() {
  vk_tbase *b = base0();
  VK_PIMSCRIPT_NULL(b, 0);
  // The results pass through locals of the exact C++ types, and out then stores them in script
  // arguments 1 and 2. They start at zero so the script gets defined values whatever the call
  // writes.
  int size = 0;
  void *buffer = nullptr;
  vk_base_getpez(b, &size, &buffer);
  out(1, size);
  out(2, buffer);
  return 0;
}

// The level chunk reader from a script: the world must be given.
int loadchunck() {
  // Argument 0 is a world and not a base, so the live-base check would refuse it; only null is
  // tested. The error value is -1, the same as vk_base_loadchunck gives on failure.
  vk_tworld3d *w = static_cast<vk_tworld3d *>(P(0));
  VK_PIMSCRIPT_NULL(w, -1);
  return vk_base_loadchunck(w, I(1), I(2), I(3));
}

// (base, numshadow, sectorname, obj3dname): the names copied into the script's strings.
int getshadowname() {
  vk_tbase *b = base0();
  VK_PIMSCRIPT_NULL(b, 0);
  // The names are written straight into the script's strings, with no length passed along, so the
  // script has to supply strings large enough for them.
  vk_base_getshadowname(b, I(1), static_cast<char *>(P(2)), static_cast<char *>(P(3)));
  return 0;
}

// The user pointer as the script word it was set from (an int result).
int getbundleuserpointer() {
  vk_tbase *b = base0();
  VK_PIMSCRIPT_NULL(b, 0);
  // An automatic binding would return this as a pointer. The script expects an int, so the pointer
  // is turned back into its word first.
  return static_cast<int>(vk_ptrtoword(vk_base_getbundleuserpointer(b, I(1))));
}

// A null stream is a stream like any other here: loads then read zeros.
int setmemorycardstream() {
  // The argument is a stream, not a base, so nothing here is checked against the live bases.
  vk_base_setmemorycardstream(static_cast<vk_tstream *>(P(0)));
  return 0;
}

// A null base prints "No base in memory"; any other address must be a live base.
int printstatus() {
  vk_tbase *b = static_cast<vk_tbase *>(P(0));
  // base0 cannot serve here because it turns a dead base into null, and the script would then be
  // told that no base exists instead of getting an error. Null is let through on purpose and only
  // other addresses are tested.
  if (b && !vk_base_islive(b)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  vk_base_printstatus(b);
  return 0;
}

// The operations in the order of the module's declarations.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_base_ginstall", vk_base_ginstall),
    VK_PIMAUTO(vk_base_getsequencename),
    VK_PIMAUTO(vk_base_getsequencetype),
    VK_PIMAUTO(vk_base_getsequenceid),
    VK_PIMAUTO(vk_base_setsequence),
    VK_PIMAUTO(vk_base_getnextsequencename),
    VK_PIMAUTO(vk_base_getnextsequencetype),
    VK_PIMAUTO(vk_base_getnextsequenceid),
    VK_PIMAUTO(vk_base_setnextsequence),
    VK_PIMAUTO(vk_base_new),
    VK_PIMAUTO(vk_base_load),
    vk_pim_bindint("vk_base_loadchunck", loadchunck),
    VK_BASEOP(vk_base_save),
    VK_BASEOP(vk_base_savechunck),
    VK_BASEOP(vk_base_free),
    VK_BASEOP(vk_base_addref),
    VK_BASEOP(vk_base_getref),
    VK_BASEOP(vk_base_check),
    VK_BASEOP(vk_base_merge),
    VK_BASEOP(vk_base_getparentclass),
    vk_pim_bindint("vk_base_setparentclass", vk_objectscript::setparentclass<vk_tbase, vk_base_setparentclass>),
    VK_BASEOP(vk_base_insertworld3d),
    VK_BASEOP(vk_base_purgeworld3d),
    vk_pim_bindint("vk_base_getpez", getpez),
    VK_BASEOP(vk_base_setpez),
    VK_BASEOP(vk_base_importtexture),
    VK_BASEOP(vk_base_optimizeanim),
    VK_BASEOP(vk_base_optimizetexture),
    VK_BASEOP(vk_base_generategeom),
    VK_BASEOP(vk_base_getworld3drendersequence),
    VK_BASEOP(vk_base_setworld3drendersequence),
    VK_BASEOP(vk_base_install),
    VK_BASEOP(vk_base_uninstall),
    VK_PIMAUTO(vk_base_getinstalledbase),
    VK_BASEOP(vk_base_restart),
    VK_BASEOP(vk_base_manage),
    VK_BASEOP(vk_base_startmanage),
    VK_BASEOP(vk_base_endmanage),
    VK_BASEOP(vk_base_startdisplay),
    VK_BASEOP(vk_base_enddisplay),
    VK_BASEOP(vk_base_multipassdisplay),
    VK_BASEOP(vk_base_flush),
    VK_BASEOP(vk_base_forcemanageautomat),
    VK_BASEOP(vk_base_forcedisplay),
    VK_BASEOP(vk_base_isinstalled),
    VK_BASEOP(vk_base_ismanaging),
    VK_BASEOP(vk_base_enablefog),
    VK_BASEOP(vk_base_disablefog),
    VK_BASEOP(vk_base_loadsequence),
    VK_BASEOP(vk_base_savesequence),
    VK_BASEOP(vk_base_getname),
    VK_BASEOP(vk_base_setname),
    VK_BASEOP(vk_base_getworld3d),
    VK_BASEOP(vk_base_getfield),
    VK_BASEOP(vk_base_setfield),
    VK_BASEOP(vk_base_getflagquit),
    VK_BASEOP(vk_base_setflagquit),
    VK_BASEOP(vk_base_getblendmode),
    VK_BASEOP(vk_base_setblendmode),
    VK_BASEOP(vk_base_lock),
    VK_BASEOP(vk_base_unlock),
    VK_BASEOP(vk_base_getlock),
    VK_BASEOP(vk_base_lockdisplay),
    VK_BASEOP(vk_base_unlockdisplay),
    VK_BASEOP(vk_base_getlockdisplay),
    VK_BASEOP(vk_base_getcamerapos),
    VK_BASEOP(vk_base_setcamerapos),
    VK_BASEOP(vk_base_getcameraang),
    VK_BASEOP(vk_base_setcameraang),
    VK_BASEOP(vk_base_getcamerasector),
    VK_BASEOP(vk_base_movecamera),
    VK_BASEOP(vk_base_setcameratarget),
    VK_BASEOP(vk_base_setcamerafollow),
    VK_BASEOP(vk_base_insertmodel),
    VK_BASEOP(vk_base_deletemodel),
    VK_BASEOP(vk_base_getnbmodel),
    VK_BASEOP(vk_base_getindexedmodel),
    VK_BASEOP(vk_base_getnamedmodel),
    VK_BASEOP(vk_base_getmodelindex),
    VK_BASEOP(vk_base_insertactor),
    VK_BASEOP(vk_base_deleteactor),
    VK_BASEOP(vk_base_copyactor),
    VK_BASEOP(vk_base_getnbactor),
    VK_BASEOP(vk_base_getindexedactor),
    VK_BASEOP(vk_base_getnamedactor),
    VK_BASEOP(vk_base_getactorindex),
    VK_BASEOP(vk_base_getprojectilexarray),
    VK_BASEOP(vk_base_insertlight),
    VK_BASEOP(vk_base_deletelight),
    VK_BASEOP(vk_base_freelight),
    VK_BASEOP(vk_base_copylight),
    VK_BASEOP(vk_base_getnblight),
    VK_BASEOP(vk_base_getindexedlight),
    VK_BASEOP(vk_base_getnamedlight),
    VK_BASEOP(vk_base_getlightindex),
    VK_BASEOP(vk_base_optimizelight),
    VK_BASEOP(vk_base_scalelight),
    VK_BASEOP(vk_base_launchimmediatelight),
    VK_BASEOP(vk_base_getimmediatelightxarray),
    VK_BASEOP(vk_base_insertshadow),
    VK_BASEOP(vk_base_deleteshadow),
    VK_BASEOP(vk_base_freeshadow),
    VK_BASEOP(vk_base_getnbshadow),
    vk_pim_bindint("vk_base_getshadowname", getshadowname),
    VK_BASEOP(vk_base_setshadowname),
    VK_BASEOP(vk_base_getshadowindex),
    VK_BASEOP(vk_base_getshadowmaterialname),
    VK_BASEOP(vk_base_setshadowmaterialname),
    VK_BASEOP(vk_base_getshadowrender),
    VK_BASEOP(vk_base_setshadowrender),
    VK_BASEOP(vk_base_getshadowpos),
    VK_BASEOP(vk_base_setshadowpos),
    VK_BASEOP(vk_base_getshadowang),
    VK_BASEOP(vk_base_setshadowang),
    VK_BASEOP(vk_base_getshadowcolor),
    VK_BASEOP(vk_base_setshadowcolor),
    VK_BASEOP(vk_base_getshadowdistance),
    VK_BASEOP(vk_base_setshadowdistance),
    VK_BASEOP(vk_base_insertbundle),
    VK_BASEOP(vk_base_deletebundle),
    VK_BASEOP(vk_base_freebundle),
    VK_BASEOP(vk_base_getnbbundle),
    VK_BASEOP(vk_base_getnamedbundle),
    VK_BASEOP(vk_base_getbundlename),
    VK_BASEOP(vk_base_setbundlename),
    VK_BASEOP(vk_base_getbundletype),
    VK_BASEOP(vk_base_setbundletype),
    VK_BASEOP(vk_base_getbundlesize),
    VK_BASEOP(vk_base_getbundlepointer),
    VK_BASEOP(vk_base_setbundledata),
    VK_BASEOP(vk_base_getbundlecrunch),
    VK_BASEOP(vk_base_crunchbundle),
    VK_BASEOP(vk_base_getbundlefield),
    VK_BASEOP(vk_base_setbundlefield),
    VK_BASEOP(vk_base_getbundleuserid),
    VK_BASEOP(vk_base_setbundleuserid),
    vk_pim_bindint("vk_base_getbundleuserpointer", getbundleuserpointer),
    VK_BASEOP(vk_base_setbundleuserpointer),
    VK_BASEOP(vk_base_createparticleemitterfrombundle),
    VK_BASEOP(vk_base_insertbitmap),
    VK_BASEOP(vk_base_deletebitmap),
    VK_BASEOP(vk_base_freebitmap),
    VK_BASEOP(vk_base_getnbbitmap),
    VK_BASEOP(vk_base_getindexedbitmap),
    VK_BASEOP(vk_base_getnamedbitmap),
    VK_BASEOP(vk_base_getbitmapindex),
    VK_BASEOP(vk_base_getindexedbitmapmaterial3d),
    VK_BASEOP(vk_base_getnamedbitmapmaterial3d),
    VK_BASEOP(vk_base_getbitmapmaterial3dindex),
    VK_BASEOP(vk_base_insertpath),
    VK_BASEOP(vk_base_deletepath),
    VK_BASEOP(vk_base_copypath),
    VK_BASEOP(vk_base_freepath),
    VK_BASEOP(vk_base_getnbpath),
    VK_BASEOP(vk_base_getindexedpath),
    VK_BASEOP(vk_base_getnamedpath),
    VK_BASEOP(vk_base_getpathindex),
    VK_BASEOP(vk_base_insertpathfind),
    VK_BASEOP(vk_base_deletepathfind),
    VK_BASEOP(vk_base_freepathfind),
    VK_BASEOP(vk_base_getnbpathfind),
    VK_BASEOP(vk_base_getindexedpathfind),
    VK_BASEOP(vk_base_getnamedpathfind),
    VK_BASEOP(vk_base_getpathfindindex),
    VK_BASEOP(vk_base_inserteventbox),
    VK_BASEOP(vk_base_deleteeventbox),
    VK_BASEOP(vk_base_freeeventbox),
    VK_BASEOP(vk_base_getnbeventbox),
    VK_BASEOP(vk_base_getindexedeventbox),
    VK_BASEOP(vk_base_getnamedeventbox),
    VK_BASEOP(vk_base_geteventboxindex),
    VK_PIMAUTO(vk_base_testcol3dcylinder),
    VK_PIMAUTO(vk_base_testcol3dsphere),
    VK_BASEOP(vk_base_getglobalshadowcolor),
    VK_BASEOP(vk_base_setglobalshadowcolor),
    VK_BASEOP(vk_base_getglobalshadowrender),
    VK_BASEOP(vk_base_setglobalshadowrender),
    VK_BASEOP(vk_base_getglobalshadowmaterial),
    VK_BASEOP(vk_base_setglobalshadowmaterial),
    VK_BASEOP(vk_base_getglobalshadowcollisionid),
    VK_BASEOP(vk_base_setglobalshadowcollisionid),
    VK_BASEOP(vk_base_getglobalshadowprecision),
    VK_BASEOP(vk_base_setglobalshadowprecision),
    VK_BASEOP(vk_base_getglobalshadowdistance),
    VK_BASEOP(vk_base_setglobalshadowdistance),
    vk_pim_bindint("vk_base_printstatus", printstatus),
    VK_PIMAUTO(vk_base_getmemorycardstream),
    vk_pim_bindint("vk_base_setmemorycardstream", setmemorycardstream),
    VK_BASEOP(vk_base_memorycardload),
    VK_BASEOP(vk_base_memorycardsave),
};

}  // namespace

// The entry count is worked out from the array, so adding an operation to the table is enough to
// register it. The Checked entries record their file and line while the table is initialised,
// which must come before this call.
int vk_base_importcb() { return vk_pim_importmodule("vk_base", table, sizeof table / sizeof table[0]); }
// This function is itself the first entry of the table, so a script can run the registration as
// well as the host program; both get the result of the import.
int vk_base_ginstall() { return vk_base_importcb(); }
