// Script operations of the worker-thread pool (jobs are native functions; the application does not
// register this module's import callback, a plugin may).
#include "core/vk_thread.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Reads argument n as an address and treats it as a job. It has to be the address of a native
// function that takes an int; a script function will not do.
inline vk_tthreadjob J(int n) { return reinterpret_cast<vk_tthreadjob>(P(n)); }

// The native function is a template argument, so each binding becomes a separate function without
// parameters, as the table requires.
template <typename R, R (*op)(int)>
R byindex() {
  return op(I(0));
}
template <typename V, void (*op)(int, V), V (*read)(int)>
int setreturn() {
  op(I(0), read(1));
  return 0;
}
// Argument 0 is the thread index and argument 1 the parameter index. Neither is checked here: the
// native getters answer zero or null when one is out of range.
template <typename R, R (*op)(int, int)>
R parameter() {
  return op(I(0), I(1));
}
// The value comes third, after both indexes. An index out of range makes the native setter do
// nothing, and the script still gets 0.
template <typename V, void (*op)(int, int, V), V (*read)(int)>
int setparameter() {
  op(I(0), I(1), read(2));
  return 0;
}

// A script that uses a worker installs the pool, sets the parameters, creates the job and releases
// the thread before reading the return value, since release waits for the worker to park.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_thread_ginstall", vk_thread_ginstall),
    vk_pim_bindint("vk_thread_install", call0<vk_thread_install>),
    vk_pim_bindint("vk_thread_uninstall", call0<vk_thread_uninstall>),
    vk_pim_bindint("vk_thread_getinstallcount", vk_thread_getinstallcount),
    vk_pim_bindint("vk_thread_getnbcore", vk_thread_getnbcore),
    vk_pim_bindint("vk_thread_create", [] {
      // With index 0 the job runs inside this operation, so the script goes on after the job has
      // ended.
      vk_thread_create(I(0), J(1));
      return 0;
    }),
    vk_pim_bindint("vk_thread_autocreate", [] { return vk_thread_autocreate(J(0)); }),
    vk_pim_bindint("vk_thread_release", [] {
      vk_thread_release(I(0));
      return 0;
    }),
    vk_pim_bindint("vk_thread_releaseall", call0<vk_thread_releaseall>),
    vk_pim_bindint("vk_thread_getstate", byindex<int, vk_thread_getstate>),
    vk_pim_bindint("vk_thread_getwaiting", vk_thread_getwaiting),
    vk_pim_bindint("vk_thread_switch", call0<vk_thread_switch>),
    vk_pim_bindint("vk_thread_lock", call0<vk_thread_lock>),
    vk_pim_bindint("vk_thread_unlock", call0<vk_thread_unlock>),
    vk_pim_bindvoid("vk_thread_gethandle", [] { return static_cast<void *>(vk_thread_gethandle(I(0))); }),
    vk_pim_bindint("vk_thread_sethandle", [] {
      vk_thread_sethandle(I(0), static_cast<vk_tdriverthread *>(P(1)));
      return 0;
    }),
    vk_pim_bindint("vk_thread_getindex", [] { return vk_thread_getindex(static_cast<vk_tdriverthread *>(P(0))); }),
    vk_pim_bindint("vk_thread_getintreturn", byindex<int, vk_thread_getintreturn>),
    vk_pim_bindfloat("vk_thread_getfloatreturn", byindex<float, vk_thread_getfloatreturn>),
    vk_pim_bindvoid("vk_thread_getvoidreturn", byindex<void *, vk_thread_getvoidreturn>),
    vk_pim_bindint("vk_thread_setintreturn", setreturn<int, vk_thread_setintreturn, I>),
    vk_pim_bindint("vk_thread_setfloatreturn", setreturn<float, vk_thread_setfloatreturn, F>),
    vk_pim_bindint("vk_thread_setvoidreturn", setreturn<void *, vk_thread_setvoidreturn, P>),
    vk_pim_bindint("vk_thread_getintparameter", parameter<int, vk_thread_getintparameter>),
    vk_pim_bindfloat("vk_thread_getfloatparameter", parameter<float, vk_thread_getfloatparameter>),
    vk_pim_bindlong("vk_thread_getlongparameter", parameter<vk_long, vk_thread_getlongparameter>),
    vk_pim_bindvoid("vk_thread_getvoidparameter", parameter<void *, vk_thread_getvoidparameter>),
    vk_pim_bindint("vk_thread_setintparameter", setparameter<int, vk_thread_setintparameter, I>),
    vk_pim_bindint("vk_thread_setfloatparameter", setparameter<float, vk_thread_setfloatparameter, F>),
    vk_pim_bindint("vk_thread_setlongparameter", setparameter<vk_long, vk_thread_setlongparameter, L>),
    vk_pim_bindint("vk_thread_setvoidparameter", setparameter<void *, vk_thread_setvoidparameter, P>),
};

}  // namespace

// The entry count is derived from the table, so bindings can be added without touching this line.
int vk_thread_importcb() { return vk_pim_importmodule("vk_thread", table, sizeof table / sizeof table[0]); }
int vk_thread_ginstall() { return vk_thread_importcb(); }
