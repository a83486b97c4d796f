// Class lifetime (freeing classes and link groups, renumbering the shared variable table), the
// queries on the loaded classes, global variables, constants, cloned variable sets and the data
// stack as seen from native code.
#include <cmath>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "math/vk_math.h"
#include "file/vk_textdocument.h"
#include "script/vk_pim.h"

namespace {

// Truncation toward zero, as the machine converts everywhere: NaN and values beyond the int
// range give -2147483648.
inline int truncate(float f) { return vk_math_ftoi(f); }

// Later groups move down one place, so group indices above g and references into the array from g
// on no longer name the same group. The class list is freed first, because the move overwrites its
// pointer. When the last group goes, the array goes with it.
void removegroup(int g) {
  vk_tpimstate &s = vk_pimstate;
  vk_mem_dealloc(s.groups[g].classes, VK_HERE);
  memmove(s.groups + g, s.groups + g + 1, (s.nbgroup - g - 1) * sizeof(vk_tpimgroup));
  if (--s.nbgroup == 0) {
    vk_mem_dealloc(s.groups, VK_HERE);
    s.groups = nullptr;
  }
}

// Takes the class out of its group without touching the other members. A class that is in no group
// is left as it is.
void leavegroup(vk_tpim *c) {
  int g = vk_pim_findgroup(c);
  if (g < 0) return;
  vk_tpimgroup &group = vk_pimstate.groups[g];
  for (int k = 0; k < group.nbclass; k++) {
    if (group.classes[k] != c) continue;
    memmove(group.classes + k, group.classes + k + 1, (group.nbclass - k - 1) * sizeof(vk_ref<vk_tpim>));
    group.nbclass--;
    break;
  }
  // An emptied group is removed at once. The call shifts or frees the array that the reference
  // points into, so the group must not be used after it.
  if (group.nbclass == 0) removegroup(g);
}

// Deletes cell v of the shared variable table and its name; every class's list follows.
void deletevariable(int v) {
  // Names and cells are parallel arrays: the name at index v belongs to cell v, so both lose the
  // same entry. With 5 cells and v = 3, a list entry of 4 becomes 3 and one cell is moved down.
  vk_tpimstate &s = vk_pimstate;
  vk_pim_namesdelete(s.variablenames, v);
  for (int k = 0; k < s.nbclass; k++) {
    vk_tpim *c = s.classes[k];
    for (int n = 0; n < c->nbvariable; n++)
      if (c->variables[n] > v) c->variables[n]--;
  }
  memmove(s.variables + v, s.variables + v + 1, (s.nbvariable - v - 1) * sizeof(vk_tpimvariable));
  s.nbvariable--;
}

// Runs once no class is left and drops the cells that no class owned too. The null table makes
// validindex() false and vk_pim_setresultint() return early.
void freevariabletables() {
  vk_tpimstate &s = vk_pimstate;
  vk_mem_dealloc(s.variables, VK_HERE);
  vk_pim_namesfree(s.variablenames);
  s.variables = nullptr;
  s.variablenames = nullptr;
  s.nbvariable = 0;
}

// Releases a class: its memory, its cells of the shared table, its place among the loaded classes.
void release(vk_tpim *c) {
  vk_pim_namesfree(c->imports);
  c->imports = nullptr;
  // Out of the list first, so that deletevariable() below renumbers just the classes that stay. If
  // this was the last class, the call and data stacks go here, but the variable table lives on
  // until afterrelease().
  vk_pim_deletecontainer(c);
  vk_tpimstate &s = vk_pimstate;
  // The class is no longer in the list: renumber its own list as well as the others'.
  for (int n = 0; n < c->nbvariable; n++) {
    // Each deletion shifts the cells above it, so the entries still to come are lowered before the
    // next one is read. A list of 4, 5, 6 becomes 4, 4, 5 after the first round and 4, 4, 4 after
    // the second: cell 4 is deleted three times, which removes all three.
    int v = c->variables[n];
    // An entry that names no cell has nothing to delete.
    if (v < 0 || v >= s.nbvariable) continue;
    for (int m = n + 1; m < c->nbvariable; m++)
      if (c->variables[m] > v) c->variables[m]--;
    deletevariable(v);
  }
  // A debugger stop waiting for this class would match a later class at the same address.
  if (s.runtoclass == c) s.runtoclass = nullptr;
  // Both are read before vk_pim_discardclass(), since the class may not be touched after it. The
  // parent is deleted last, and one set without a delete function stays with its owner.
  void *parent = c->parentclass;
  vk_tdeleteparentclass deleteparent = c->deleteparentclass;
  vk_pim_discardclass(c);
  if (parent && deleteparent) deleteparent(parent);
}

// Links the remaining classes again, because deleted cells have moved the ones behind them.
// Callers that release several classes call this once, after the last of them.
void afterrelease() {
  if (vk_pimstate.nbclass == 0) freevariabletables();
  vk_pim_linkall();
}

// Releasing a class while it runs, or while its run waits for a class it called, would pull the
// code from under the run.
bool refusedwhilerunning(vk_tpim *c, const char *operation) {
  // A count above zero means at least one run is active or waiting. The refusal is reported under
  // the class's name, and callers must ask before they change anything.
  if (c->running <= 0) return false;
  vk_pim_reporterror(operation, c->name, 0);
  return true;
}

// Checks the table pointer as well as the range, so the accessors below can be called when no
// class is loaded.
bool validindex(int index) { return index >= 0 && index < vk_pimstate.nbvariable && vk_pimstate.variables; }

// Global index of a class's variable named "class::name".
int classvariable(vk_tpim *c, const char *name) {
  vk_tstring full;
  vk_str_copy(full, c->name);
  vk_str_append(full, "::");
  vk_str_append(full, name);
  return vk_pim_namesfind(vk_pimstate.variablenames, full);
}

// Turns a position in the class's own variable list into a global index. Gives -1 for a position
// outside the list and for an entry that names no cell.
int cloneposition(vk_tpim *c, int position) {
  if (position < 0 || position >= c->nbvariable || !validindex(c->variables[position])) return -1;
  return c->variables[position];
}

// The cell keeps its type and the value is converted to fit: 3 is stored as 3.0f in a float cell
// and as the plain word 3 in the others. The second word is not touched.
int settyped(vk_tpimvariable *v, int value) {
  v->value[0] = v->type == vk_pim_typefloat ? vk_pim_floatword(static_cast<float>(value)) : static_cast<uint32_t>(value);
  return 0;
}
// A float word of -2.7 reads as -2; a word of another type is taken as signed, so 0xFFFFFFFF reads
// as -1.
int gettyped(int type, uint32_t word) {
  return type == vk_pim_typefloat ? truncate(vk_pim_wordfloat(word)) : static_cast<int>(word);
}
// The word goes through int before it becomes a float, so 0xFFFFFFFF gives -1.0 and not
// 4294967295.
float gettypedfloat(int type, uint32_t word) {
  return type == vk_pim_typefloat ? vk_pim_wordfloat(word) : static_cast<float>(static_cast<int>(word));
}

// Fails with -1 when no class is loaded, since the stack is dropped along with the last class.
int push(int type, uint32_t value, const char *warning) {
  vk_tpimstate &s = vk_pimstate;
  if (s.nbclass == 0) return -1;
  if (s.datacount >= s.datacapacity) {
    // A full stack is not a failure: the warning appears in debug mode alone, and the push goes on
    // after the growth.
    if (vk_sys_getdebugmode()) vk_pim_reporterror(warning, nullptr, 0);
    // From nothing the capacity grows to 16, then 48, then 112. The added 16 is what lets an empty
    // stack grow at all.
    int capacity = s.datacapacity * 2 + 16;
    s.data = static_cast<vk_tpimvariable *>(
        vk_mem_realloc(s.data, capacity * static_cast<int>(sizeof(vk_tpimvariable)), VK_HERE));
    s.datacapacity = capacity;
  }
  vk_tpimvariable &e = s.data[s.datacount++];
  e.type = type;
  e.value[0] = value;
  e.value[1] = 0;
  return 0;
}

// The entry returned still lies in the stack's memory. It holds until the next push, which may
// overwrite it or move the whole array, so callers read it at once.
const vk_tpimvariable *pop(const char *error) {
  vk_tpimstate &s = vk_pimstate;
  if (s.nbclass == 0) return nullptr;
  if (s.datacount <= 0 || s.data == nullptr) {
    vk_pim_reporterror(error, nullptr, 0);
    return nullptr;
  }
  return &s.data[--s.datacount];
}

// Every operand slot of the class whose symbol text is the name (letters folded).
template <typename F>
int modifyconst(vk_tpim *c, const char *name, F store) {
  // Gives -1 when the class has no symbol of that name, but 0 when the name exists and every slot
  // was skipped, as for a variable's name. After vk_pim_optimizememory() the constant slots share
  // symbol 0 and can no longer be reached by their own names.
  if (c == nullptr || name == nullptr || c->symbols == nullptr) return -1;
  if (vk_pim_namesfind(c->symbols, name) < 0) return -1;
  for (int n = 0; n < c->nbinstruction; n++) {
    vk_tpiminstruction &i = c->instructions[n];
    for (int k = 0; k < i.nboperand && i.operands; k++) {
      vk_tpimoperand &o = i.operands[k];
      // Slots that name a variable keep addressing it, and a call keeps its operation.
      if (o.kind >= 0 || (i.code == vk_pim_codecallcfunction && k == 0)) continue;
      if (vk_str_cmpcase(vk_pim_namesget(c->symbols, o.symbol), name) != 0) continue;
      store(o);
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime

void vk_pim_deletecontainer(vk_tpim *c) {
  vk_tpimstate &s = vk_pimstate;
  // A class that is not in the list removes nothing, but the stacks are still freed if no class is
  // loaded.
  int k = vk_pim_findclass(c);
  if (k >= 0) {
    memmove(s.classes + k, s.classes + k + 1, (s.nbclass - k - 1) * sizeof(vk_ref<vk_tpim>));
    if (--s.nbclass == 0) {
      vk_mem_dealloc(s.classes, VK_HERE);
      s.classes = nullptr;
    }
  }
  if (s.nbclass != 0) return;
  if (s.datacapacity) {
    // These are reports and stop nothing: entries left on either stack are dropped with it below.
    if (s.datacount) vk_pim_reporterror("Error: vk_pim_deletecontainer() stackdata not empty", "No classes", 0);
    if (s.stackdepth) vk_pim_reporterror("Error: vk_pim_deletecontainer() stack not empty", "No classes", 0);
  }
  vk_mem_dealloc(s.stack, VK_HERE);
  vk_mem_dealloc(s.data, VK_HERE);
  s.stack = nullptr;
  s.data = nullptr;
  // Capacity and depth return to zero together with the pointers, so that the next push()
  // allocates afresh instead of writing through null.
  s.stackcapacity = s.stackdepth = 0;
  s.datacapacity = s.datacount = 0;
}

int vk_pim_free(vk_tpim *c) {
  if (c == nullptr) return -1;
  // The count holds the extra references, so a class with ref 0 goes at the first call. After two
  // calls of vk_pim_addref() it takes three: 2 to 1, 1 to 0, then the release. Giving up a
  // reference is allowed even while the class runs.
  if (c->ref > 0) {
    c->ref--;
    return 0;
  }
  if (refusedwhilerunning(c, "Error: vk_pim_free() refused: the class is running")) return -1;
  // The group is left while the class still exists; release() ends with the class gone, and the
  // group must not keep a reference to it.
  leavegroup(c);
  release(c);
  afterrelease();
  return 0;
}

int vk_pim_freelink(vk_tpim *c) {
  int g = c ? vk_pim_findgroup(c) : -1;
  if (g < 0) return -1;
  vk_tpimgroup &group = vk_pimstate.groups[g];
  // A first pass over the members that the second one would release. Checking them all beforehand
  // means that a refusal leaves the group whole and every count as it was.
  for (int k = 0; k < group.nbclass; k++)
    if (group.classes[k]->ref <= 0 &&
        refusedwhilerunning(group.classes[k], "Error: vk_pim_freelink() refused: a class of the group is running"))
      return -1;
  for (int k = 0; k < group.nbclass; k++) {
    vk_tpim *member = group.classes[k];
    // A member with ref 0 drops to -1 and is released; one with ref 1 drops to 0 and stays loaded,
    // though without a group.
    if (--member->ref < 0) release(member);
  }
  removegroup(g);
  afterrelease();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory optimisation

namespace {

const char unreferenced[] = "unreferenced";

// A names table with every entry of the old one replaced as rename says (user words kept).
template <typename F>
vk_tpimnames *renamed(vk_tpimnames *old, F rename) {
  // The new table is filled in the old one's order, and the old one is freed last because its
  // texts are read until the end of the loop.
  if (old == nullptr) return nullptr;
  vk_tpimnames *names = vk_pim_namesnew();
  for (int k = 0; k < vk_pim_namescount(old); k++) {
    int n = vk_pim_namesadd(names, rename(vk_pim_namesget(old, k)));
    vk_pim_namessetuser(names, n, vk_pim_namesgetuservalue(old, k), vk_pim_namesgetuserid(old, k));
  }
  vk_pim_namesfree(old);
  return names;
}

}  // namespace

void vk_pim_optimizememory(vk_tpim *c) {
  if (c == nullptr || c->instructions == nullptr) return;
  vk_tpimnames *symbols = vk_pim_namesnew();
  // Added first so that it takes index 0, the symbol that stripped operands are given below.
  vk_pim_namesadd(symbols, unreferenced);
  for (int n = 0; n < c->nbinstruction; n++) {
    vk_tpiminstruction &i = c->instructions[n];
    for (int k = 0; k < i.nboperand && i.operands; k++) {
      vk_tpimoperand &o = i.operands[k];
      // String literals keep their texts; a variable operand keeps its name so that a later link
      // (after another class is loaded or freed) still finds its cell when the table moves.
      if (o.kind != vk_pim_kindstring && o.kind < 0) {
        o.symbol = 0;
        continue;
      }
      int m = vk_pim_namesadd(symbols, vk_pim_namesget(c->symbols, o.symbol));
      // The user words record where the name is used: instruction n, operand k.
      vk_pim_namessetuser(symbols, m, n, k);
      o.symbol = m;
    }
  }
  // Freed only now, since the loop above copies its texts into the new table.
  vk_pim_namesfree(c->symbols);
  c->symbols = symbols;
  // The texts moved: string operands point into the new table, past the "string::" prefix.
  for (int n = 0; n < c->nbinstruction; n++) {
    // A pass of its own, so that the pointers are taken once the new table is complete.
    vk_tpiminstruction &i = c->instructions[n];
    for (int k = 0; k < i.nboperand && i.operands; k++) {
      vk_tpimoperand &o = i.operands[k];
      if (o.kind != vk_pim_kindstring) continue;
      vk_pim_pointstring(&o, vk_pim_namesget(symbols, o.symbol));
    }
  }
  // Label names that contain '@' keep that sign in their replacement; the other labels keep their
  // full names.
  c->labelnames = renamed(c->labelnames, [](const char *name) { return strchr(name, '@') ? "@unreferenced" : name; });
  c->tablenames = renamed(c->tablenames, [](const char *) { return unreferenced; });
  c->tablenamesb = renamed(c->tablenamesb, [](const char *) { return unreferenced; });
  vk_textdocument_free(static_cast<vk_twbtexteditor *>(c->source.get()));
  c->source = nullptr;
  c->flags |= vk_pim_flagoptimized;
}

void vk_pim_optimizememorylink(vk_tpim *c) {
  int g = c ? vk_pim_findgroup(c) : -1;
  if (g < 0) return;
  for (int k = 0; k < vk_pimstate.groups[g].nbclass; k++) vk_pim_optimizememory(vk_pimstate.groups[g].classes[k]);
}

void vk_pim_optimizememoryall() {
  for (int k = 0; k < vk_pimstate.nbclass; k++) vk_pim_optimizememory(vk_pimstate.classes[k]);
}

// ---------------------------------------------------------------------------------------------
// References and the parent

int vk_pim_addref(vk_tpim *c) { return c ? ++c->ref : 0; }
int vk_pim_getref(vk_tpim *c) { return c ? c->ref : 0; }
void *vk_pim_getparentclass(vk_tpim *c) { return c ? c->parentclass : nullptr; }
// Replaces the parent without deleting an earlier one. The delete function runs when the class is
// released.
void vk_pim_setparentclass(vk_tpim *c, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (c == nullptr) return;
  c->parentclass = parentclass;
  c->deleteparentclass = deleteparentclass;
}

// ---------------------------------------------------------------------------------------------
// Queries

int vk_pim_getnbclass() { return vk_pimstate.nbclass; }
// An index is good only until a class is freed, as the classes behind that one move down.
vk_tpim *vk_pim_getindexedclass(int index) {
  return index >= 0 && index < vk_pimstate.nbclass ? vk_pimstate.classes[index] : nullptr;
}
const char *vk_pim_getclassname(vk_tpim *c) { return c ? c->name : nullptr; }
// The count includes the class itself; 0 means that it belongs to no group.
int vk_pim_getnblink(vk_tpim *c) {
  int g = c ? vk_pim_findgroup(c) : -1;
  return g < 0 ? 0 : vk_pimstate.groups[g].nbclass;
}
vk_tpim *vk_pim_getlink(vk_tpim *c, int index) {
  int g = c ? vk_pim_findgroup(c) : -1;
  if (g < 0 || index < 0 || index >= vk_pimstate.groups[g].nbclass) return nullptr;
  return vk_pimstate.groups[g].classes[index];
}
int vk_pim_getnbadress(vk_tpim *c) { return c ? c->nbinstruction : 0; }

// ---------------------------------------------------------------------------------------------
// Variables and result registers

int vk_pim_getnbvariable() { return vk_pimstate.nbvariable; }

// The class's own "class::name" comes before a table entry that matches the name as given. Without
// a class, or for another class's variable, the full name has to be passed.
int vk_pim_getnamedvariable(vk_tpim *c, const char *name) {
  if (name == nullptr || vk_pimstate.variablenames == nullptr) return -1;
  int v = c ? classvariable(c, name) : -1;
  if (v < 0) v = vk_pim_namesfind(vk_pimstate.variablenames, name);
  return validindex(v) ? v : -1;
}

const char *vk_pim_getvariablename(int index) {
  return validindex(index) ? vk_pim_namesget(vk_pimstate.variablenames, index) : nullptr;
}

// An unknown name gives -1, whereas the indexed query below answers 0 for an invalid index.
int vk_pim_getvariabletype(vk_tpim *c, const char *name) {
  int v = vk_pim_getnamedvariable(c, name);
  return v < 0 ? -1 : vk_pim_getindexedvariabletype(v);
}

int vk_pim_getindexedvariabletype(int index) {
  if (!validindex(index)) return 0;
  int t = vk_pimstate.variables[index].type;
  // A stored type outside the known range is reported as vk_pim_typelong.
  return t < 0 || t > vk_pim_typelong ? vk_pim_typelong : t;
}

int vk_pim_getvariableint(int index) {
  if (!validindex(index)) return 0;
  const vk_tpimvariable &v = vk_pimstate.variables[index];
  return gettyped(v.type, v.value[0]);
}
// Reads through int, so a float cell is truncated here as well.
vk_long vk_pim_getvariablelong(int index) { return vk_long(vk_pim_getvariableint(index)); }
void *vk_pim_getvariablevoid(int index) {
  // The cast to unsigned keeps a word with its top bit set from being sign-extended on its way to
  // a pointer.
  return vk_wordtoptr(static_cast<uint32_t>(vk_pim_getvariableint(index)));
}
float vk_pim_getvariablefloat(int index) {
  if (!validindex(index)) return 0.0f;
  const vk_tpimvariable &v = vk_pimstate.variables[index];
  return gettypedfloat(v.type, v.value[0]);
}

int vk_pim_setvariableint(int index, int value) {
  return validindex(index) ? settyped(&vk_pimstate.variables[index], value) : -1;
}
int vk_pim_setvariablelong(int index, vk_long value) { return vk_pim_setvariableint(index, static_cast<int>(value)); }
int vk_pim_setvariablevoid(int index, void *value) {
  return vk_pim_setvariableint(index, static_cast<int>(vk_ptrtoword(value)));
}
int vk_pim_setvariablefloat(int index, float value) {
  if (!validindex(index)) return -1;
  vk_tpimvariable &v = vk_pimstate.variables[index];
  // Mirrors settyped(): a float cell takes the value unchanged, while the others take it
  // truncated, so 2.9 is stored as 2.
  v.value[0] = v.type == vk_pim_typefloat ? vk_pim_floatword(value) : static_cast<uint32_t>(truncate(value));
  return 0;
}

// Cells 0, 1 and 2 are the result registers that vk_pim_setresultint() and vk_pim_setresultfloat()
// fill together. A float result of 2.75 leaves 2, 2.75 and 2, so each getter finds the result in
// its own form.
int vk_pim_getvariabledresult() { return vk_pim_getvariableint(0); }
float vk_pim_getvariablefresult() { return vk_pim_getvariablefloat(1); }
vk_long vk_pim_getvariablelresult() { return vk_pim_getvariablelong(2); }
void *vk_pim_getvariablearesult() { return vk_pim_getvariablevoid(2); }

// ---------------------------------------------------------------------------------------------
// Constants

int vk_pim_modifyconstint(vk_tpim *c, const char *name, int value) {
  // A slot holds its constant in three forms, which must change together so that they agree
  // whichever one is read.
  return modifyconst(c, name, [value](vk_tpimoperand &o) {
    o.ivalue = value;
    o.pvalue = vk_ref<void>::fromword(static_cast<uint32_t>(value));
    o.fvalue = static_cast<float>(value);
  });
}
int vk_pim_modifyconstlong(vk_tpim *c, const char *name, vk_long value) {
  return vk_pim_modifyconstint(c, name, static_cast<int>(value));
}
int vk_pim_modifyconstvoid(vk_tpim *c, const char *name, void *value) {
  return vk_pim_modifyconstint(c, name, static_cast<int>(vk_ptrtoword(value)));
}
int vk_pim_modifyconstfloat(vk_tpim *c, const char *name, float value) {
  return modifyconst(c, name, [value](vk_tpimoperand &o) {
    o.fvalue = value;
    // The integer and pointer forms take the truncated value: 2.9 gives fvalue 2.9 and 2 in both
    // others.
    o.ivalue = truncate(value);
    o.pvalue = vk_ref<void>::fromword(static_cast<uint32_t>(o.ivalue));
  });
}

// ---------------------------------------------------------------------------------------------
// Cloned variable sets

int vk_pim_getsizeclonedvar(vk_tpim *c) { return c ? 8 * c->nbvariable : 0; }
int vk_pim_getnbclonedvar(vk_tpim *c) { return c ? c->nbvariable : 0; }

// The buffer must hold vk_pim_getsizeclonedvar() bytes. Position n fills words 2n and 2n + 1, with
// zeros where the entry names no cell. Types are not saved, so a buffer makes sense only with the
// class it was taken from.
void vk_pim_clonevar(vk_tpim *c, void *buffer) {
  if (c == nullptr || buffer == nullptr) return;
  uint32_t *w = static_cast<uint32_t *>(buffer);
  for (int n = 0; n < c->nbvariable; n++) {
    int v = cloneposition(c, n);
    w[2 * n] = v < 0 ? 0 : vk_pimstate.variables[v].value[0];
    w[2 * n + 1] = v < 0 ? 0 : vk_pimstate.variables[v].value[1];
  }
}

static void restore(vk_tpim *c, const void *buffer, bool pointers) {
  if (c == nullptr || buffer == nullptr) return;
  const uint32_t *w = static_cast<const uint32_t *>(buffer);
  for (int n = 0; n < c->nbvariable; n++) {
    int v = cloneposition(c, n);
    if (v < 0) continue;
    vk_tpimvariable &x = vk_pimstate.variables[v];
    // Types from vk_pim_typelong up may hold pointers, so the variant without them leaves those
    // cells at their present values.
    if (!pointers && x.type >= vk_pim_typelong) continue;
    x.value[0] = w[2 * n];
    x.value[1] = w[2 * n + 1];
  }
}
void vk_pim_restoreclonedvar(vk_tpim *c, const void *buffer) { restore(c, buffer, true); }
void vk_pim_restorenovoidclonedvar(vk_tpim *c, const void *buffer) { restore(c, buffer, false); }

// Gives the position within the class's list, which is what the buffer is indexed by, and not the
// global index. There is no search for the bare name as in vk_pim_getnamedvariable().
int vk_pim_getnamedclonedvar(vk_tpim *c, const char *name) {
  if (c == nullptr || name == nullptr || vk_pimstate.variablenames == nullptr) return -1;
  int v = classvariable(c, name);
  if (v < 0) return -1;
  for (int n = 0; n < c->nbvariable; n++)
    if (c->variables[n] == v) return n;
  return -1;
}

int vk_pim_getclonedvarint(vk_tpim *c, const void *buffer, int position) {
  // The type comes from the live cell because the buffer holds words alone, so the class must
  // still be loaded. Position 3 reads word 6.
  int v = c && buffer ? cloneposition(c, position) : -1;
  if (v < 0) return 0;
  return gettyped(vk_pimstate.variables[v].type, static_cast<const uint32_t *>(buffer)[2 * position]);
}
vk_long vk_pim_getclonedvarlong(vk_tpim *c, const void *buffer, int position) {
  return vk_long(vk_pim_getclonedvarint(c, buffer, position));
}
void *vk_pim_getclonedvarvoid(vk_tpim *c, const void *buffer, int position) {
  return vk_wordtoptr(static_cast<uint32_t>(vk_pim_getclonedvarint(c, buffer, position)));
}
float vk_pim_getclonedvarfloat(vk_tpim *c, const void *buffer, int position) {
  int v = c && buffer ? cloneposition(c, position) : -1;
  if (v < 0) return 0.0f;
  return gettypedfloat(vk_pimstate.variables[v].type, static_cast<const uint32_t *>(buffer)[2 * position]);
}

// Changes the buffer and not the live variable, which follows only when the set is restored. The
// second word of the pair stays as it was, and an invalid position is ignored.
void vk_pim_setclonedvarint(vk_tpim *c, void *buffer, int position, int value) {
  int v = c && buffer ? cloneposition(c, position) : -1;
  if (v < 0) return;
  uint32_t &w = static_cast<uint32_t *>(buffer)[2 * position];
  w = vk_pimstate.variables[v].type == vk_pim_typefloat ? vk_pim_floatword(static_cast<float>(value)) : static_cast<uint32_t>(value);
}
void vk_pim_setclonedvarlong(vk_tpim *c, void *buffer, int position, vk_long value) {
  vk_pim_setclonedvarint(c, buffer, position, static_cast<int>(value));
}
void vk_pim_setclonedvarvoid(vk_tpim *c, void *buffer, int position, void *value) {
  vk_pim_setclonedvarint(c, buffer, position, static_cast<int>(vk_ptrtoword(value)));
}
void vk_pim_setclonedvarfloat(vk_tpim *c, void *buffer, int position, float value) {
  int v = c && buffer ? cloneposition(c, position) : -1;
  if (v < 0) return;
  uint32_t &w = static_cast<uint32_t *>(buffer)[2 * position];
  w = vk_pimstate.variables[v].type == vk_pim_typefloat ? vk_pim_floatword(value) : static_cast<uint32_t>(truncate(value));
}

// ---------------------------------------------------------------------------------------------
// Data stack

int vk_pim_pushint(int value) {
  return push(vk_pim_typeint, static_cast<uint32_t>(value), "Warning: vk_pim_pushint() stackdata overflow");
}
int vk_pim_pushfloat(float value) {
  return push(vk_pim_typefloat, vk_pim_floatword(value), "Warning: vk_pim_pushfloat() stackdata overflow");
}
int vk_pim_pushlong(vk_long value) {
  return push(vk_pim_typelong, static_cast<uint32_t>(value), "Warning: vk_pim_pushvoid() stackdata overflow");
}
// Pushed under the same type as a long, so either of the two pops can take it back.
int vk_pim_pushvoid(void *value) {
  return push(vk_pim_typelong, vk_ptrtoword(value),
              "Warning: vk_pim_pushvoid() stackdata overflow");
}

// The entry's own type decides the conversion, so a pushed 2.5f pops here as 2. An empty stack
// stores 0 and returns -1; a null value pointer still removes the entry.
int vk_pim_popint(int *value) {
  const vk_tpimvariable *e = pop("Error: vk_pim_popint() stackdata empty");
  int v = e ? gettyped(e->type, e->value[0]) : 0;
  if (value) *value = v;
  return e ? 0 : -1;
}
int vk_pim_popfloat(float *value) {
  const vk_tpimvariable *e = pop("Error: vk_pim_popfloat() stackdata empty");
  float v = e ? gettypedfloat(e->type, e->value[0]) : 0.0f;
  if (value) *value = v;
  return e ? 0 : -1;
}
// Writes through value without a check, so both callers pass a local and test their own pointer
// afterwards. On an empty stack that local is 0, which gives a zero long or the pointer made from
// word 0.
static int popword(int *value) {
  const vk_tpimvariable *e = pop("Error: vk_pim_popvoid() stackdata empty");
  *value = e ? gettyped(e->type, e->value[0]) : 0;
  return e ? 0 : -1;
}
int vk_pim_poplong(vk_long *value) {
  int v;
  int r = popword(&v);
  if (value) *value = vk_long(v);
  return r;
}
int vk_pim_popvoid(void **value) {
  int v;
  int r = popword(&v);
  if (value) *value = vk_wordtoptr(static_cast<uint32_t>(v));
  return r;
}
