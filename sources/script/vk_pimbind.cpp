// Import processing: the binders that attach native operations to a class's "callcfunction"
// instructions, the walk over the registry's import callbacks, the import protocol shared by the
// modules, and the pim module's own import callback with its script wrappers.
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "script/vk_pim.h"
#include "script/vk_pimconstants.h"
#include "script/vk_pimscript.h"
#include "script/vk_plugin.h"

namespace {

const char importcbname[] = "vk_pim_importcb";

// Attaches function to every call of the named operation. Only operand 0 of a "callcfunction"
// instruction is an import slot: another operand of the same text (a variable or a label that
// happens to carry the name) is left alone, or a later write to it would land in the code.
// The link kind a call type shows scripts: a pointer result is a long result to them.
int linkkind(int calltype) { return calltype == vk_pim_callvoid ? vk_pim_linklong : calltype; }

// The per-instruction call types of a class, made on its first binding (every instruction and
// the one record past the last).
uint8_t *calltypes(vk_tpim *c) {
  if (c->calltypes == nullptr)
    c->calltypes = static_cast<uint8_t *>(vk_mem_clearalloc(c->nbinstruction + 1, VK_HERE));
  return c->calltypes;
}

int bind(vk_tpim *c, const char *name, vk_tpimfunction function, int calltype) {
  if (c == nullptr) {
    vk_plugin_callbackinsert(name, function, 0);
    return -1;
  }
  if (name == nullptr || c->symbols == nullptr || c->instructions == nullptr) return -1;
  int nbsymbol = vk_pim_namescount(c->symbols);
  int first = -1;
  for (int k = 0; k < nbsymbol && first < 0; k++)
    if (vk_str_cmpcase(vk_pim_namesget(c->symbols, k), name) == 0) first = k;
  if (first < 0) return -1;
  int bound = 0;
  for (int n = 0; n < c->nbinstruction; n++) {
    vk_tpiminstruction *i = &c->instructions[n];
    if (i->code != vk_pim_codecallcfunction || i->nboperand < 1 || i->operands == nullptr) continue;
    vk_tpimoperand *o = &i->operands[0];
    int s = o->symbol;
    if (s != first && (s < first || s >= nbsymbol || vk_str_cmpcase(vk_pim_namesget(c->symbols, s), name) != 0))
      continue;
    o->ivalue = linkkind(calltype);
    o->fvalue = 0.0f;
    o->pvalue = vk_ref<void>::fromword(vk_fntoword(reinterpret_cast<vk_tanyfunction>(function)));
    calltypes(c)[n] = static_cast<uint8_t>(calltype);
    bound = 1;
  }
  return bound ? 0 : -1;
}

// True when an import name concerns the module: "morvelanvk.<module>", "morvelanvk" or "all".
bool concerns(const char *name, const char *module) {
  if (name == nullptr) return false;
  if (vk_str_cmpcase(name, "morvelanvk") == 0 || vk_str_cmpcase(name, "all") == 0) return true;
  static const char prefix[] = "morvelanvk.";
  int n = static_cast<int>(sizeof prefix) - 1;
  for (int k = 0; k < n; k++) {
    char a = name[k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != prefix[k]) return false;
  }
  return vk_str_cmpcase(name + n, module) == 0;
}

}  // namespace

int vk_pim_registerintfunction(vk_tpim *c, const char *name, vk_tpimfunction f) {
  return bind(c, name, f, vk_pim_callint);
}
int vk_pim_registerfloatfunction(vk_tpim *c, const char *name, vk_tpimfunction f) {
  return bind(c, name, f, vk_pim_callfloat);
}
int vk_pim_registerlongfunction(vk_tpim *c, const char *name, vk_tpimfunction f) {
  return bind(c, name, f, vk_pim_calllong);
}
int vk_pim_registervoidfunction(vk_tpim *c, const char *name, vk_tpimfunction f) {
  return bind(c, name, f, vk_pim_callvoid);
}

vk_tpimbinding vk_pim_bindint(const char *name, int (*function)()) { return {name, function, vk_pim_callint}; }
vk_tpimbinding vk_pim_bindfloat(const char *name, float (*function)()) {
  return {name, vk_fncast<vk_tpimfunction>(function), vk_pim_callfloat};
}
vk_tpimbinding vk_pim_bindlong(const char *name, vk_long (*function)()) {
  return {name, vk_fncast<vk_tpimfunction>(function), vk_pim_calllong};
}
vk_tpimbinding vk_pim_bindvoid(const char *name, void *(*function)()) {
  return {name, vk_fncast<vk_tpimfunction>(function), vk_pim_callvoid};
}

int vk_pim_runimport(vk_tpim *c, const char *importname, int phase) {
  // The callbacks may touch the class's lists: they get a copy of the name, in engine memory (a
  // parameter slot holds a 32-bit address).
  char *name = static_cast<char *>(vk_mem_alloc(vk_stringsize, VK_HERE));
  vk_str_copy(name, importname ? importname : "");
  int ran = 0;
  for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, nullptr, nullptr); e;
       e = vk_plugin_callbackgetnextfunction(e, nullptr, nullptr)) {
    if (e->name == nullptr || vk_str_cmpcase(e->name, importcbname) != 0) continue;
    vk_plugin_callbacksetvoidparameter(0, c);
    vk_plugin_callbacksetvoidparameter(1, name);
    vk_plugin_callbacksetintparameter(2, phase);
    vk_plugin_callbackrunintfunction(e);
    ran++;
  }
  // The name is gone with this call.
  vk_plugin_callbacksetvoidparameter(1, nullptr);
  vk_mem_dealloc(name, VK_HERE);
  return ran;
}

namespace {
const char kbuiltinarchive[] = "morvelan_filebuffer.dsk";
const void *g_builtinblock = nullptr;
int g_builtinsize = 0;
}  // namespace

void vk_pim_setbuiltinarchive(const void *block, int size) {
  g_builtinblock = size > 0 ? block : nullptr;
  g_builtinsize = block ? size : 0;
}

void vk_pim_processimport(vk_tpim *c) {
  if (c == nullptr) return;
  // The built-in archive is there for the callbacks (a module's declarations or pictures).
  const bool builtin = g_builtinblock != nullptr;
  if (builtin) {
    vk_filememory_directinstall(kbuiltinarchive, const_cast<void *>(g_builtinblock), g_builtinsize,
                                vk_filememory_typeconstant);
    vk_filevirtual_insert(kbuiltinarchive, 0, "", 0);
  }
  for (int k = 0; k < vk_pim_namescount(c->imports); k++) {
    vk_tstring name;
    vk_str_copy(name, vk_pim_namesget(c->imports, k));
    if (vk_pim_runimport(c, name, 1) == 0) {
      vk_winbox_printconsol("vk_pim_processimport() warning: import not found:");
      vk_winbox_printconsol(name);
    }
  }
  if (builtin) {
    vk_filevirtual_delete(vk_filevirtual_getnamedfilevirtual(kbuiltinarchive));
    vk_filememory_uninstall(kbuiltinarchive);
  }
}

namespace {
vk_tpimdeclarationlister g_lister = nullptr;
vk_tpimconstantlister g_constantlister = nullptr;
}

void vk_pim_setdeclarationlister(vk_tpimdeclarationlister lister) { g_lister = lister; }
void vk_pim_setconstantlister(vk_tpimconstantlister lister) { g_constantlister = lister; }

void vk_pim_listconstants(const char *module, const vk_tpimconstant *table, int count) {
  if (g_constantlister && concerns(static_cast<const char *>(vk_plugin_callbackgetvoidparameter(1)), module))
    g_constantlister(module, table, count);
}

int vk_pim_importmodule(const char *module, const vk_tpimbinding *table, int count) {
  if (!concerns(static_cast<const char *>(vk_plugin_callbackgetvoidparameter(1)), module)) return 0;
  if (g_lister) {
    g_lister(module, table, count);
    return 1;
  }
  int phase = vk_plugin_callbackgetintparameter(2);
  if (phase == 0) {
    vk_pim_loaddeclarationpack(module);
  } else if (phase == 1) {
    vk_tpim *c = static_cast<vk_tpim *>(vk_plugin_callbackgetvoidparameter(0));
    for (int k = 0; k < count; k++) bind(c, table[k].name, table[k].function, table[k].calltype);
  }
  return 1;
}

int vk_pim_getargumentsymbol(int index, char *buffer) {
  if (buffer) buffer[0] = 0;
  vk_tpiminstruction *i = vk_pim_currentinstruction;
  if (vk_pim_currentclass == nullptr || i == nullptr || index < 0 || index >= i->nboperand - 1) return -1;
  const char *text = vk_pim_namesget(vk_pim_currentclass->symbols, i->operands[index + 1].symbol);
  if (buffer) vk_str_copy(buffer, vk_pim_withoutstringprefix(text));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The pim module's script operations

namespace {

using namespace vk_pimscript;

// Binder wrappers: argument 0 the class, argument 1 the operation's name written as itself,
// argument 2 the function.
template <int (*binder)(vk_tpim *, const char *, vk_tpimfunction)>
int registerwrapper() {
  vk_tstring name;
  vk_pim_getargumentsymbol(1, name);
  return binder(static_cast<vk_tpim *>(P(0)), name, reinterpret_cast<vk_tpimfunction>(P(2)));
}

// Argument accessors as script operations: argument 0 the index, argument 1 the value or the
// variable that receives it.
template <typename V, int (*getter)(int, V *)>
int getargument() {
  V v{};
  int r = getter(I(0), &v);
  out(1, v);
  return r;
}
template <typename V, int (*setter)(int, V), V (*read)(int)>
int setargument() {
  return setter(I(0), read(1));
}
template <int (*getter)(int, char *)>
int getargumenttext() {
  char *d = C(1);
  VK_PIMSCRIPT_NULL(d, -1);
  return getter(I(0), d);
}

// Installing or uninstalling the machine frees every class, the running one included: refused
// while a run is active (the calling code would go on in freed memory).
template <void (*op)()>
int machine() {
  if (vk_pim_currentclass) {
    vk_pim_executionerror(VK_HERE);
    return -1;
  }
  op();
  return 0;
}

// Operations on a class and a name written as itself. A null class is reported and gives -1, the
// answer for a name not found (0 would be a valid index, or "found" for a constant).
template <int (*op)(vk_tpim *, const char *)>
vk_tpimbinding named(const char *name) {
  return vk_pim_bindint(name, [] {
    vk_tpim *c = static_cast<vk_tpim *>(P(0));
    VK_PIMSCRIPT_NULL(c, -1);
    return op(c, Symbol(1));
  });
}
template <typename V, int (*op)(vk_tpim *, const char *, V), V (*read)(int)>
vk_tpimbinding constant(const char *name) {
  return vk_pim_bindint(name, [] {
    vk_tpim *c = static_cast<vk_tpim *>(P(0));
    VK_PIMSCRIPT_NULL(c, -1);
    return op(c, Symbol(1), read(2));
  });
}

// Pops write the value into argument 0.
template <typename V, int (*pop)(V *)>
int popped() {
  V v{};
  int r = pop(&v);
  out(0, v);
  return r;
}

// Line readers: argument 0 the file handle or the text, 1 its size, 2 the output buffer by address,
// 3 the read position, written back. A missing output buffer is reported and reads nothing.
template <typename B>
B source(int n);
template <>
int source<int>(int n) {
  return I(n);
}
template <>
const char *source<const char *>(int n) {
  return C(n);
}
template <>
const uint16_t *source<const uint16_t *>(int n) {
  return U(n);
}
template <typename B, typename T, int (*op)(B, int, T *, int *)>
int reader() {
  T *line = static_cast<T *>(P(2));
  VK_PIMSCRIPT_NULL(line, -1);
  int seekline = I(3);
  int r = op(source<B>(0), I(1), line, &seekline);
  out(3, seekline);
  return r;
}

// The compile side of the language has no compiler behind it in this run-time: its operations
// give a fixed answer (answer<0>); those on an object report a null one.
int compilesideobject() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  return 0;
}

// The script form of the debugger opens nothing: it gives its own address.
void *debugger() { return vk_wordtoptr(vk_fntoword(reinterpret_cast<vk_tanyfunction>(debugger))); }

const vk_tpimbinding pimtable[] = {
    vk_pim_bindint("vk_pim_ginstall", vk_pim_ginstall),
    vk_pim_bindint("vk_pim_install", machine<vk_pim_install>),
    vk_pim_bindint("vk_pim_uninstall", machine<vk_pim_uninstall>),
    vk_pim_bindint("vk_pim_getargumenttype", [] { return vk_pim_getargumenttype(I(0)); }),
    vk_pim_bindint("vk_pim_getargumentint", getargument<int, vk_pim_getargumentint>),
    vk_pim_bindint("vk_pim_getargumentfloat", getargument<float, vk_pim_getargumentfloat>),
    vk_pim_bindint("vk_pim_getargumentlong", getargument<vk_long, vk_pim_getargumentlong>),
    vk_pim_bindint("vk_pim_getargumentvoid", getargument<void *, vk_pim_getargumentvoid>),
    vk_pim_bindint("vk_pim_getargumentstring", getargumenttext<vk_pim_getargumentstring>),
    vk_pim_bindint("vk_pim_getargumentstringonly", getargumenttext<vk_pim_getargumentstringonly>),
    vk_pim_bindint("vk_pim_setargumentint", setargument<int, vk_pim_setargumentint, I>),
    vk_pim_bindint("vk_pim_setargumentfloat", setargument<float, vk_pim_setargumentfloat, F>),
    vk_pim_bindint("vk_pim_setargumentlong", setargument<vk_long, vk_pim_setargumentlong, L>),
    vk_pim_bindint("vk_pim_setargumentvoid", setargument<void *, vk_pim_setargumentvoid, P>),
    vk_pim_bindint("vk_pim_getargument", [] {
      uint32_t w0 = 0, w1 = 0;
      int r = vk_pim_getargument(I(0), &w0, &w1);
      out(1, static_cast<int>(w0));
      out(2, static_cast<int>(w1));
      return r;
    }),
    vk_pim_bindint("vk_pim_setargument",
                   [] { return vk_pim_setargument(I(0), static_cast<uint32_t>(I(1)), static_cast<uint32_t>(I(2))); }),
    vk_pim_bindint("vk_pim_registerintfunction", registerwrapper<vk_pim_registerintfunction>),
    vk_pim_bindint("vk_pim_registerfloatfunction", registerwrapper<vk_pim_registerfloatfunction>),
    vk_pim_bindint("vk_pim_registerlongfunction", registerwrapper<vk_pim_registerlongfunction>),
    vk_pim_bindint("vk_pim_registervoidfunction", registerwrapper<vk_pim_registervoidfunction>),
    vk_pim_bindvoid("vk_pim_getnamedclass", [] { return static_cast<void *>(vk_pim_getnamedclass(S(0))); }),
    named<vk_pim_getlabeladdress>("vk_pim_getlabeladress"),
    VK_PIMAUTO(vk_pim_getnbclass),
    // Class lifetime and queries
    VK_PIMAUTO(vk_pim_free),
    VK_PIMAUTO(vk_pim_freelink),
    VK_PIMAUTO(vk_pim_addref),
    VK_PIMAUTO(vk_pim_getref),
    VK_PIMAUTO(vk_pim_getparentclass),
    vk_pim_bindint("vk_pim_setparentclass", [] {
      vk_tpim *c = static_cast<vk_tpim *>(P(0));
      VK_PIMSCRIPT_NULL(c, 0);
      vk_pim_setparentclass(c, P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
      return 0;
    }),
    VK_PIMAUTO(vk_pim_optimizememory),
    VK_PIMAUTO(vk_pim_optimizememorylink),
    VK_PIMAUTO(vk_pim_optimizememoryall),
    VK_PIMAUTO(vk_pim_getindexedclass),
    VK_PIMAUTO(vk_pim_getclassname),
    VK_PIMAUTO(vk_pim_getnblink),
    VK_PIMAUTO(vk_pim_getlink),
    VK_PIMAUTO(vk_pim_getnbadress),
    // Global variables and the result registers
    VK_PIMAUTO(vk_pim_getnbvariable),
    named<vk_pim_getnamedvariable>("vk_pim_getnamedvariable"),
    VK_PIMAUTO(vk_pim_getvariablename),
    named<vk_pim_getvariabletype>("vk_pim_getvariabletype"),
    VK_PIMAUTO(vk_pim_getindexedvariabletype),
    VK_PIMAUTO(vk_pim_getvariableint),
    VK_PIMAUTO(vk_pim_getvariablefloat),
    VK_PIMAUTO(vk_pim_getvariablelong),
    VK_PIMAUTO(vk_pim_getvariablevoid),
    VK_PIMAUTO(vk_pim_setvariableint),
    VK_PIMAUTO(vk_pim_setvariablefloat),
    VK_PIMAUTO(vk_pim_setvariablelong),
    vk_pim_bindint("vk_pim_setvariablevoid", [] { return vk_pim_setvariablevoid(I(0), P(1)); }),
    VK_PIMAUTO(vk_pim_getvariabledresult),
    VK_PIMAUTO(vk_pim_getvariablefresult),
    VK_PIMAUTO(vk_pim_getvariablelresult),
    VK_PIMAUTO(vk_pim_getvariablearesult),
    // Constants
    constant<int, vk_pim_modifyconstint, I>("vk_pim_modifyconstint"),
    constant<float, vk_pim_modifyconstfloat, F>("vk_pim_modifyconstfloat"),
    constant<vk_long, vk_pim_modifyconstlong, L>("vk_pim_modifyconstlong"),
    constant<void *, vk_pim_modifyconstvoid, P>("vk_pim_modifyconstvoid"),
    // Cloned variable sets
    VK_PIMAUTO(vk_pim_getsizeclonedvar),
    VK_PIMAUTO(vk_pim_getnbclonedvar),
    VK_PIMAUTO(vk_pim_clonevar),
    VK_PIMAUTO(vk_pim_restoreclonedvar),
    VK_PIMAUTO(vk_pim_restorenovoidclonedvar),
    named<vk_pim_getnamedclonedvar>("vk_pim_getnamedclonedvar"),
    VK_PIMAUTO(vk_pim_getclonedvarint),
    VK_PIMAUTO(vk_pim_getclonedvarfloat),
    VK_PIMAUTO(vk_pim_getclonedvarlong),
    VK_PIMAUTO(vk_pim_getclonedvarvoid),
    VK_PIMAUTO(vk_pim_setclonedvarint),
    VK_PIMAUTO(vk_pim_setclonedvarfloat),
    VK_PIMAUTO(vk_pim_setclonedvarlong),
    vk_pim_bindint("vk_pim_setclonedvarvoid", [] {
      vk_tpim *c = static_cast<vk_tpim *>(P(0));
      void *buffer = P(1);
      if (c == nullptr || buffer == nullptr) {
        vk_pim_executionerror(VK_HERE);
        return 0;
      }
      vk_pim_setclonedvarvoid(c, buffer, I(2), P(3));
      return 0;
    }),
    // The data stack
    VK_PIMAUTO(vk_pim_pushint),
    VK_PIMAUTO(vk_pim_pushfloat),
    VK_PIMAUTO(vk_pim_pushlong),
    vk_pim_bindint("vk_pim_pushvoid", [] { return vk_pim_pushvoid(P(0)); }),
    vk_pim_bindint("vk_pim_popint", popped<int, vk_pim_popint>),
    vk_pim_bindint("vk_pim_popfloat", popped<float, vk_pim_popfloat>),
    vk_pim_bindint("vk_pim_poplong", popped<vk_long, vk_pim_poplong>),
    vk_pim_bindint("vk_pim_popvoid", popped<void *, vk_pim_popvoid>),
    vk_pim_bindint("vk_pim_resetnbexecutedinstruction", [] {
      vk_pim_resetnbexecutedinstruction();
      return 0;
    }),
    vk_pim_bindint("vk_pim_getnbexecutedinstruction", [] { return static_cast<int>(vk_pim_getnbexecutedinstruction()); }),
    vk_pim_bindint("vk_pim_execute", [] {
      vk_tpim *c = static_cast<vk_tpim *>(P(0));
      VK_PIMSCRIPT_NULL(c, -1);
      return vk_pim_execute(c, I(1), I(2), F(3), P(4));
    }),
    vk_pim_bindint("vk_pim_getargumentsymbol", [] { return vk_pim_getargumentsymbol(I(0), C(1)); }),
    vk_pim_bindint("vk_pim_executionerror", [] {
      vk_pim_executionerror(S(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_pim_getcurrentlocation", [] {
      vk_pim_getcurrentlocation(C(0), static_cast<vk_tpim **>(P(1)), static_cast<int *>(P(2)),
                                static_cast<int *>(P(3)));
      return 0;
    }),
    vk_pim_bindint("vk_pim_ispluginargument", vk_pim_ispluginargument),
    vk_pim_bindint("vk_pim_pluginargumentbegin", [] {
      vk_pim_pluginargumentbegin();
      return 0;
    }),
    vk_pim_bindint("vk_pim_pluginargumentend", [] {
      vk_pim_pluginargumentend();
      return 0;
    }),
    // Loading
    vk_pim_bindvoid("vk_pim_load", [] { return static_cast<void *>(vk_pim_load(S(0))); }),
    vk_pim_bindvoid("vk_pim_compile", [] { return static_cast<void *>(vk_pim_compile(S(0))); }),
    vk_pim_bindvoid("vk_pim_loadchunck", [] { return static_cast<void *>(vk_pim_loadchunck(I(0), I(1), I(2))); }),
    // Source lines and fields
    vk_pim_bindint("vk_pim_readrawline", reader<int, char, vk_pim_readrawline>),
    vk_pim_bindint("vk_pim_unicodereadrawline", reader<int, uint16_t, vk_pim_unicodereadrawline>),
    vk_pim_bindint("vk_pim_readvirtualrawline", reader<const char *, char, vk_pim_readvirtualrawline>),
    vk_pim_bindint("vk_pim_unicodereadvirtualrawline",
                   reader<const uint16_t *, uint16_t, vk_pim_unicodereadvirtualrawline>),
    vk_pim_bindint("vk_pim_readline", reader<int, char, vk_pim_readline>),
    vk_pim_bindint("vk_pim_unicodereadline", reader<int, uint16_t, vk_pim_unicodereadline>),
    vk_pim_bindint("vk_pim_readvirtualline", reader<const char *, char, vk_pim_readvirtualline>),
    vk_pim_bindint("vk_pim_unicodereadvirtualline", reader<const uint16_t *, uint16_t, vk_pim_unicodereadvirtualline>),
    vk_pim_bindint("vk_pim_readwbtexteditorline", [] {
      int currentline = I(2);
      int r = vk_pim_readwbtexteditorline(P(0), C(1), &currentline);
      out(2, currentline);
      return r;
    }),
    vk_pim_bindint("vk_pim_getfield", [] {
      char *field = C(0);
      VK_PIMSCRIPT_NULL(field, -1);
      return vk_pim_getfield(field, S(1), I(2));
    }),
    vk_pim_bindint("vk_pim_unicodegetfield", [] {
      uint16_t *field = U(0);
      VK_PIMSCRIPT_NULL(field, -1);
      return vk_pim_unicodegetfield(field, U(1), I(2));
    }),
    // Debugging
    vk_pim_bindint("vk_pim_displaystatus", call0<vk_pim_displaystatus>),
    vk_pim_bindint("vk_pim_setbreakpoint", call0<vk_pim_setbreakpoint>),
    vk_pim_bindint("vk_pim_setuserbreakpoint", [] {
      vk_tpim *c = static_cast<vk_tpim *>(P(0));
      VK_PIMSCRIPT_NULL(c, 0);
      vk_pim_setuserbreakpoint(c, I(1));
      return 0;
    }),
    VK_PIMAUTO(vk_pim_getnberrorfound),
    VK_PIMAUTO(vk_pim_clearerrorfound),
    vk_pim_bindint("vk_pim_getcurrentclass", [] {
      vk_tpim *c = nullptr;
      int address = 0, line = 0;
      vk_pim_getcurrentclass(C(0), &c, &address, &line);
      out(1, static_cast<void *>(c));
      out(2, address);
      out(3, line);
      return 0;
    }),
    vk_pim_bindvoid("vk_pim_debugger", debugger),
    vk_pim_bindint("vk_pim_disassemble", [] {
      vk_tpim *c = static_cast<vk_tpim *>(P(0));
      VK_PIMSCRIPT_NULL(c, 0);
      // A text the script left out is filled in a scratch text.
      static vk_tstring scratch[4];
      char *texts[4];
      for (int k = 0; k < 4; k++) texts[k] = C(k + 2) ? C(k + 2) : scratch[k];
      return vk_pim_disassemble(c, I(1), texts[0], texts[1], texts[2], texts[3]);
    }),
    vk_pim_bindint("vk_pim_loadprecompiledheader", namedint<vk_pim_loadprecompiledheader>),
    vk_pim_bindint("vk_pim_loadcompressedprecompiledheader", namedint<vk_pim_loadcompressedprecompiledheader>),
    // The compile side
    vk_pim_bindint("vk_pim_lexicalgetsymbol", answer<0>),
    vk_pim_bindint("vk_pim_lexicalgetexpression", answer<0>),
    vk_pim_bindint("vk_pim_precompile", answer<0>),
    vk_pim_bindint("vk_pim_saveprecompiledheader", answer<0>),
    vk_pim_bindint("vk_pim_savecompressedprecompiledheader", answer<0>),
    vk_pim_bindvoid("vk_pim_finishprecompilation", none),
    vk_pim_bindint("vk_pim_save", answer<0>),
    vk_pim_bindint("vk_pim_savechunck", answer<0>),
    vk_pim_bindint("vk_pim_saveall", answer<0>),
    vk_pim_bindint("vk_pim_saveallchunck", answer<0>),
    vk_pim_bindint("vk_pim_disassembletofile", compilesideobject),
    vk_pim_bindint("vk_pim_includepim", answer<0>),
    vk_pim_bindint("vk_pim_includepph", answer<0>),
    vk_pim_bindint("vk_pim_precompilepph", answer<0>),
    vk_pim_bindint("vk_pim_compilepim", answer<0>),
    vk_pim_bindint("vk_pim_linkpex", answer<0>),
    vk_pim_bindint("vk_pim_packpez", answer<0>),
    vk_pim_bindint("vk_pim_packpec", answer<0>),
    vk_pim_bindint("vk_pim_templatecompiler", compilesideobject),
    vk_pim_bindint("vk_pim_convert", compilesideobject),
};

}  // namespace

int vk_pim_importcb() { return vk_pim_importmodule("vk_pim", pimtable, sizeof pimtable / sizeof pimtable[0]); }
int vk_pim_ginstall() { return vk_pim_importcb(); }
