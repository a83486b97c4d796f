// Script operations of the plugin module: the parameter slots and the named-callback registry.
// The run, delete, remove-name, next and last operations report a null entry.
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "script/vk_plugin.h"

namespace {

using namespace vk_pimscript;
typedef vk_tplugincallback entry;

// The cast checks nothing. The delete, remove-name, next and last operations look the handle up in
// the registry themselves and do nothing, or give null, when it is not there.
inline entry *E(int n) { return static_cast<entry *>(P(n)); }

// Walking getters: argument 1 the name buffer (may be null), the function goes to argument 2.
template <entry *(*op)(entry *, char *, vk_tpluginfunction *)>
void *walk() {
  entry *e = E(0);
  VK_PIMSCRIPT_NULL(e, nullptr);
  // The operation writes to a local function pointer, which is then handed to the script through
  // the machine's argument setter.
  vk_tpluginfunction f = nullptr;
  entry *r = op(e, C(1), &f);
  // Past either end of the registry the operation clears f and empties the name, so argument 2
  // becomes null along with the result.
  vk_pim_setargumentvoid(2, reinterpret_cast<void *>(f));
  return r;
}

// The operation is a template parameter, so each use makes a separate function without arguments,
// the form a binding takes. R is also the type of the zero given for a null entry.
template <typename R, R (*op)(entry *)>
R runner() {
  entry *e = E(0);
  VK_PIMSCRIPT_NULL(e, R(0));
  // The stored function is called as one returning R, so the script must choose the run operation
  // that matches the function's real return type.
  return op(e);
}

// Wraps an operation without a result as an integer one that gives 0, whether or not anything was
// removed.
template <void (*op)(entry *)>
int remover() {
  entry *e = E(0);
  VK_PIMSCRIPT_NULL(e, 0);
  op(e);
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_plugin_ginstall", vk_plugin_ginstall),
    vk_pim_bindint("vk_plugin_install", call0<vk_plugin_install>),
    vk_pim_bindint("vk_plugin_uninstall", call0<vk_plugin_uninstall>),
    vk_pim_bindint("vk_plugin_callbackgetintparameter", [] { return vk_plugin_callbackgetintparameter(I(0)); }),
    vk_pim_bindint("vk_plugin_callbacksetintparameter", [] {
      // A slot index outside 0 to 15 is ignored here, and the getters give zero for it.
      vk_plugin_callbacksetintparameter(I(0), I(1));
      return 0;
    }),
    vk_pim_bindfloat("vk_plugin_callbackgetfloatparameter", [] { return vk_plugin_callbackgetfloatparameter(I(0)); }),
    vk_pim_bindint("vk_plugin_callbacksetfloatparameter", [] {
      // The slot keeps the float's bits, not a converted number: 1.0 stored here reads back as
      // 1065353216 through the int getter.
      vk_plugin_callbacksetfloatparameter(I(0), F(1));
      return 0;
    }),
    vk_pim_bindlong("vk_plugin_callbackgetlongparameter", [] { return vk_plugin_callbackgetlongparameter(I(0)); }),
    vk_pim_bindint("vk_plugin_callbacksetlongparameter", [] {
      // The slots are 32 bits wide, so only the low 32 bits of the value are kept.
      vk_plugin_callbacksetlongparameter(I(0), L(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_plugin_callbackgetvoidparameter", [] { return vk_plugin_callbackgetvoidparameter(I(0)); }),
    vk_pim_bindint("vk_plugin_callbacksetvoidparameter", [] {
      vk_plugin_callbacksetvoidparameter(I(0), P(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_plugin_callbackinsert", [] {
      // With flag 0 an entry of the same name gets the new function and its handle is returned;
      // another flag always appends a new entry. A null function inserts nothing and gives null.
      return static_cast<void *>(
          vk_plugin_callbackinsert(S(0), reinterpret_cast<vk_tpluginfunction>(P(1)), I(2)));
    }),
    vk_pim_bindint("vk_plugin_callbackdelete", remover<vk_plugin_callbackdelete>),
    vk_pim_bindint("vk_plugin_callbackremovename", remover<vk_plugin_callbackremovename>),
    vk_pim_bindint("vk_plugin_callbackfree", call0<vk_plugin_callbackfree>),
    vk_pim_bindint("vk_plugin_callbackgetnbfunction", vk_plugin_callbackgetnbfunction),
    vk_pim_bindvoid("vk_plugin_callbackgetindexedfunction", [] {
      vk_tpluginfunction f = nullptr;
      // Argument 0 is an index rather than a handle, so there is no null entry to report; when no
      // entry is found, the result and argument 2 are both null.
      entry *r = vk_plugin_callbackgetindexedfunction(I(0), C(1), &f);
      vk_pim_setargumentvoid(2, reinterpret_cast<void *>(f));
      return static_cast<void *>(r);
    }),
    vk_pim_bindvoid("vk_plugin_callbackgetlastfunction", walk<vk_plugin_callbackgetlastfunction>),
    vk_pim_bindvoid("vk_plugin_callbackgetnextfunction", walk<vk_plugin_callbackgetnextfunction>),
    vk_pim_bindvoid("vk_plugin_callbackgetnamedfunction",
                    [] { return static_cast<void *>(vk_plugin_callbackgetnamedfunction(S(0))); }),
    // The name's address comes back as an int (the engine's texts lie in the low 4 GiB).
    vk_pim_bindint("vk_plugin_callbackgetname",
                   [] { return static_cast<int>(vk_ptrtoword(vk_plugin_callbackgetname(E(0)))); }),
    vk_pim_bindint("vk_plugin_callbackgetindex", [] { return vk_plugin_callbackgetindex(E(0)); }),
    vk_pim_bindint("vk_plugin_callbackrunintfunction", runner<int, vk_plugin_callbackrunintfunction>),
    vk_pim_bindfloat("vk_plugin_callbackrunfloatfunction", runner<float, vk_plugin_callbackrunfloatfunction>),
    vk_pim_bindlong("vk_plugin_callbackrunlongfunction", runner<vk_long, vk_plugin_callbackrunlongfunction>),
    vk_pim_bindvoid("vk_plugin_callbackrunvoidfunction", runner<void *, vk_plugin_callbackrunvoidfunction>),
    vk_pim_bindvoid("vk_plugin_installlibrary", [] { return vk_plugin_installlibrary(S(0)); }),
    vk_pim_bindint("vk_plugin_uninstalllibrary", [] {
      // A handle that the library list does not hold is ignored, and the script gets 0 either way.
      vk_plugin_uninstalllibrary(P(0));
      return 0;
    }),
};

}  // namespace

// The count comes from the array itself, so a new operation needs only its row in the table.
int vk_plugin_importcb() { return vk_pim_importmodule("vk_plugin", table, sizeof table / sizeof table[0]); }
int vk_plugin_ginstall() { return vk_plugin_importcb(); }
