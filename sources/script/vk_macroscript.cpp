// Macro scripts: instructions read from text files, a typed value stack and named variables, kept
// for scripts that give them a meaning of their own.
#include "script/vk_macroscript.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_file.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"
#include "script/vk_pimscript.h"

namespace {

// The result points at the cell inside the array, so writes through it change the script itself.
// Callers test it for null, which is how an instruction that does not exist ends as a 0, a null or
// an ignored set.
vk_tmacroscriptinstruction *instructionat(vk_tmacroscript *m, int instruction) {
  if (m == nullptr) return nullptr;
  return static_cast<vk_tmacroscriptinstruction *>(vk_xarray_getcell(m->instructions, instruction, 0));
}
// Two lookups: the instruction cell, then the parameter array that this instruction owns. Null
// when either is missing.
vk_tmacroscriptparameter *parameterat(vk_tmacroscript *m, int instruction, int parameter) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  return i ? static_cast<vk_tmacroscriptparameter *>(vk_xarray_getcell(i->parameters, parameter, 0)) : nullptr;
}
// One word of a parameter cell: 0 for a pair without a cell; a set changes nothing there.
template <auto field>
auto parameterword(vk_tmacroscript *m, int instruction, int parameter) {
  vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter);
  // Adding 0 turns the field expression from a reference into a plain value type, so the empty
  // parentheses give a zero of that type: 0 for ivalue, 0.0f for fvalue.
  return p ? p->*field : decltype(p->*field + 0)();
}
// V is separate from the field's type; the assignment converts, which lets a vk_long be stored in
// lvalue.
template <auto field, typename V>
void setparameterword(vk_tmacroscript *m, int instruction, int parameter, V value) {
  if (vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter)) p->*field = value;
}
vk_tmacroscriptvariable *variableat(vk_tmacroscript *m, int variable) {
  if (m == nullptr) return nullptr;
  return static_cast<vk_tmacroscriptvariable *>(vk_xarray_getcell(m->variables, variable, 0));
}
// m is not tested here. Callers have already found a cell in it or tested it themselves.
char *text(vk_tmacroscript *m, int index) { return vk_stringarray_getstring(m->strings, index); }

// The stack cell index counts from the top (0 is the top value); null outside the stack, with the
// warning of the operation.
vk_tmacroscriptstackcell *stackat(vk_tmacroscript *m, int index, const char *operation) {
  // A null object gives null without a warning; only a bad index is reported.
  if (m == nullptr) return nullptr;
  // With stacksize 3, index 0 is cell 2 and index 2 is cell 0, while 3 and -1 are refused.
  if (index < 0 || index >= m->stacksize) {
    vk_tstring warning = "Macroscript warning: ";
    vk_str_append(warning, operation);
    vk_str_append(warning, " index out of stack");
    vk_winbox_printconsol(warning);
    return nullptr;
  }
  // The position is counted from stacksize and not from the array's cell count, because the array
  // keeps spare cells above the top.
  return static_cast<vk_tmacroscriptstackcell *>(vk_xarray_getcell(m->stack, m->stacksize - 1 - index, 0));
}

// Common path of the four push functions: a type tag and a 32-bit word go into the cell just above
// the top.
void push(vk_tmacroscript *m, int type, uint32_t value, const char *operation) {
  if (m == nullptr) return;
  int capacity = vk_xarray_getnbcell(m->stack);
  // The array's cell count is the capacity and stacksize the part in use; they are equal when the
  // stack is full.
  if (m->stacksize >= capacity) {
    // Reported in debug mode only, because the value is not lost: the stack grows and the push
    // goes on. An empty pop or a bad index, which do fail, warn in every mode.
    if (vk_sys_getdebugmode()) {
      vk_tstring warning = "Macroscript warning: ";
      vk_str_append(warning, operation);
      vk_str_append(warning, " stack overflow");
      vk_winbox_printconsol(warning);
    }
    // Adds as many cells as there are, after the last one, so the capacity doubles: a full stack
    // of 8 cells becomes 16. Doubling 0 would add nothing, so an array without cells gets the
    // starting capacity instead.
    vk_xarray_insertblock(m->stack, capacity, capacity > 0 ? capacity : vk_macroscript_stackcapacity, VK_HERE);
  }
  // The cell must be fetched after the growth, since cell number stacksize does not exist in a
  // full array.
  vk_tmacroscriptstackcell *c = static_cast<vk_tmacroscriptstackcell *>(vk_xarray_getcell(m->stack, m->stacksize, 0));
  c->type = type;
  c->value = value;
  m->stacksize++;
}

// The top cell, taken off the stack; null (with the warning) when the stack is empty.
vk_tmacroscriptstackcell *pop(vk_tmacroscript *m, const char *operation) {
  if (m == nullptr) return nullptr;
  if (m->stacksize <= 0) {
    vk_tstring warning = "Macroscript warning: ";
    vk_str_append(warning, operation);
    vk_str_append(warning, " stack empty");
    vk_winbox_printconsol(warning);
    return nullptr;
  }
  // The count goes down first, because the top value lies in cell stacksize - 1. The cell itself
  // stays in the array, so the returned pointer can still be read, but the next push writes over
  // it; callers convert the value at once.
  m->stacksize--;
  return static_cast<vk_tmacroscriptstackcell *>(vk_xarray_getcell(m->stack, m->stacksize, 0));
}

// A cell read as an integer word (int, long or pointer) or as a float.
uint32_t asword(const vk_tmacroscriptstackcell *c) {
  // Null comes from a pop or stackat that failed, so after the warning the script reads 0.
  if (c == nullptr) return 0;
  if (c->type == vk_macroscript_typeint || c->type == vk_macroscript_typelong) return c->value;
  // A float is converted by value and not handed over as bits: 3.0f read as an integer gives 3.
  if (c->type == vk_macroscript_typefloat) return static_cast<uint32_t>(vk_math_ftoi(vk_pim_wordfloat(c->value)));
  return 0;
}
float asfloat(const vk_tmacroscriptstackcell *c) {
  if (c == nullptr) return 0.0f;
  // The word passes through a signed type to keep negative numbers: 0xFFFFFFFF becomes -1.0f and
  // not about 4.29 billion.
  if (c->type == vk_macroscript_typeint || c->type == vk_macroscript_typelong)
    return static_cast<float>(static_cast<int32_t>(c->value));
  if (c->type == vk_macroscript_typefloat) return vk_pim_wordfloat(c->value);
  return 0.0f;
}
// The type is replaced along with the value, so a cell pushed as an int can become a float and is
// converted accordingly by later reads.
void setcell(vk_tmacroscriptstackcell *c, int type, uint32_t value) {
  if (c == nullptr) return;
  c->type = type;
  c->value = value;
}

// Frees the parameter arrays but not the instruction cells that point to them, so it must run
// while m->instructions still exists.
void freeparameters(vk_tmacroscript *m) {
  for (int k = 0, n = vk_xarray_getnbcell(m->instructions); k < n; k++)
    vk_xarray_free(instructionat(m, k)->parameters, VK_HERE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Objects

vk_tmacroscript *vk_macroscript_new() {
  // The cleared memory is the starting state: a reference count of 0, an empty stack, an empty
  // name and no parent class.
  vk_tmacroscript *m = static_cast<vk_tmacroscript *>(vk_mem_clearalloc(sizeof(vk_tmacroscript), VK_HERE));
  m->instructions = vk_xarray_newarray(sizeof(vk_tmacroscriptinstruction), VK_HERE);
  m->stack = vk_xarray_newarray(sizeof(vk_tmacroscriptstackcell), VK_HERE);
  // These cells are capacity only; stacksize stays 0 until the first push.
  vk_xarray_setnbcell(m->stack, vk_macroscript_stackcapacity, VK_HERE);
  m->variables = vk_xarray_newarray(sizeof(vk_tmacroscriptvariable), VK_HERE);
  // Instruction names, parameter texts and variable names all live in this one string array. The
  // cells hold indexes into it, which text() resolves.
  m->strings = vk_stringarray_new();
  return m;
}

vk_tmacroscript *vk_macroscript_load(const char *filename) {
  // A null name counts as size 0, so it takes the same exit as an empty file.
  int size = filename ? vk_file_getsize(filename) : 0;
  if (size <= 0) return nullptr;
  // Starts at -1 so that a failed open, which leaves no valid handle, is caught by the test below.
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tmacroscript *m = vk_macroscript_new();
  vk_tstring line;
  // Carries the reading position from one vk_pim_readline call to the next, so it has to live
  // outside the loop.
  int seekline = 0;
  // Each line is inserted at the current count, that is, at the end. A line in which no first
  // field is found adds nothing, so an instruction's index can differ from its line in the file.
  while (vk_pim_readline(file, size, line, &seekline) == 0)
    vk_macroscript_insertinstruction(m, line, vk_macroscript_getnbinstruction(m));
  vk_file_close(file);
  return m;
}

void vk_macroscript_free(vk_tmacroscript *m) {
  // The count holds the references beyond the first. A new object has 0, so one free takes it to
  // -1 and destroys it; after one addref the first free only brings it back to 0.
  if (m == nullptr || --m->header.ref >= 0) return;
  // The parent class goes first, while the macro script is still whole, and only if both the
  // pointer and its delete function were set.
  if (m->header.deleteparentclass && m->header.parentclass) m->header.deleteparentclass(m->header.parentclass);
  vk_xarray_free(m->variables, VK_HERE);
  vk_xarray_free(m->stack, VK_HERE);
  // Must come before the instruction array is freed, because the only pointers to the parameter
  // arrays are in its cells.
  freeparameters(m);
  vk_xarray_free(m->instructions, VK_HERE);
  vk_stringarray_free(m->strings);
  vk_mem_dealloc(m, VK_HERE);
}

vk_tmacroscript *vk_macroscript_copy(vk_tmacroscript *m) {
  if (m == nullptr) return nullptr;
  // The header is left cleared and not copied: the copy starts with its own count of 0 and no
  // parent class, so freeing it does not delete the parent class of the original.
  vk_tmacroscript *c = static_cast<vk_tmacroscript *>(vk_mem_clearalloc(sizeof(vk_tmacroscript), VK_HERE));
  memcpy(c->name, m->name, sizeof c->name);
  c->instructions = vk_xarray_copy(m->instructions, VK_HERE);
  for (int k = 0, n = vk_xarray_getnbcell(c->instructions); k < n; k++) {
    vk_tmacroscriptinstruction *i = instructionat(c, k);
    // The copied cell still points to the original's parameter array. Without an array of its own,
    // a change in one script would show in the other, and both would free the same memory.
    i->parameters = vk_xarray_copy(i->parameters, VK_HERE);
  }
  c->stack = vk_xarray_copy(m->stack, VK_HERE);
  c->stacksize = m->stacksize;
  c->variables = vk_xarray_copy(m->variables, VK_HERE);
  // The copied cells keep their string indexes, which from now on are looked up in this copy.
  c->strings = vk_stringarray_copy(m->strings);
  return c;
}

int vk_macroscript_addref(vk_tmacroscript *m) { return m ? ++m->header.ref : 0; }
int vk_macroscript_getref(vk_tmacroscript *m) { return m ? m->header.ref : 0; }
void *vk_macroscript_getparentclass(vk_tmacroscript *m) { return m ? m->header.parentclass.get() : nullptr; }
// Only stores the pair; a parent class set earlier is replaced without being deleted. The delete
// function runs when the last reference is freed.
void vk_macroscript_setparentclass(vk_tmacroscript *m, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (m == nullptr) return;
  m->header.parentclass = parentclass;
  m->header.deleteparentclass = deleteparentclass;
}
char *vk_macroscript_getname(vk_tmacroscript *m) { return m ? m->name : nullptr; }
void vk_macroscript_setname(vk_tmacroscript *m, const char *name) {
  if (m) vk_str_copy(m->name, name ? name : "");
}
void vk_macroscript_optimize(vk_tmacroscript *m) {
  if (m) vk_stringarray_usehashlist(m->strings, 0);
}
// Counts the values pushed and not the cells allocated, so it is 0 for a new object.
int vk_macroscript_getstacksize(vk_tmacroscript *m) { return m ? m->stacksize : 0; }

// ---------------------------------------------------------------------------------------------
// Instructions and parameters

int vk_macroscript_getnbinstruction(vk_tmacroscript *m) { return m ? vk_xarray_getnbcell(m->instructions) : 0; }

int vk_macroscript_insertinstruction(vk_tmacroscript *m, const char *text, int index) {
  if (m == nullptr || text == nullptr) return 0;
  vk_tstring field;
  // Field 0 is the instruction's name. This test and the index test come before any allocation, so
  // a refused line leaves nothing to free.
  if (vk_pim_getfield(field, text, 0) < 0) return 0;
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > vk_macroscript_getnbinstruction(m)) return 0;
  vk_txarray *parameters = vk_xarray_newarray(sizeof(vk_tmacroscriptparameter), VK_HERE);
  // Fields 1 and up become parameters 0 and up. The first missing field ends the list, and fields
  // beyond the maximum are ignored.
  for (int n = 1; n <= vk_macroscript_nbparametermax; n++) {
    vk_tstring value;
    if (vk_pim_getfield(value, text, n) < 0) break;
    vk_tmacroscriptparameter *p = static_cast<vk_tmacroscriptparameter *>(vk_xarray_insertcellend(parameters, VK_HERE));
    // The text and its three numeric readings are all stored now, so the getters never parse. For
    // the field "12" the cell holds the text "12", ivalue 12, fvalue 12.0 and lvalue 12.
    p->text = vk_stringarray_insertstring(m->strings, value);
    p->ivalue = vk_str_dectoint(value);
    p->fvalue = vk_str_dectofloat(value);
    p->lvalue = vk_str_dectolong(value);
  }
  // The instruction cell is inserted once its parameters are complete. Instructions from this
  // index on move up by one, so indexes kept by a caller must be adjusted.
  vk_tmacroscriptinstruction *i =
      static_cast<vk_tmacroscriptinstruction *>(vk_xarray_insertcell(m->instructions, index, VK_HERE));
  i->name = vk_stringarray_insertstring(m->strings, field);
  i->parameters = parameters;
  return 1;
}

void vk_macroscript_deleteinstruction(vk_tmacroscript *m, int instruction) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  if (i == nullptr) return;
  // The cell holds the only pointer to this array, so it is freed before the cell goes. The
  // strings of the name and parameters stay in m->strings.
  vk_xarray_free(i->parameters, VK_HERE);
  vk_xarray_deletecell(m->instructions, instruction, VK_HERE);
}

char *vk_macroscript_getinstructionname(vk_tmacroscript *m, int instruction) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  return i ? text(m, i->name) : nullptr;
}
void vk_macroscript_setinstructionname(vk_tmacroscript *m, int instruction, const char *name) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  // Replaces the text behind the index; the cell keeps the same index.
  if (i) vk_stringarray_replacestring(m->strings, i->name, name ? name : "");
}
// The id is a number for the caller's own use: nothing in the code here acts on it. 0 is also the
// answer for an instruction that does not exist.
int vk_macroscript_getinstructionid(vk_tmacroscript *m, int instruction) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  return i ? i->id : 0;
}
void vk_macroscript_setinstructionid(vk_tmacroscript *m, int instruction, int id) {
  if (vk_tmacroscriptinstruction *i = instructionat(m, instruction)) i->id = id;
}
int vk_macroscript_getnbparameter(vk_tmacroscript *m, int instruction) {
  vk_tmacroscriptinstruction *i = instructionat(m, instruction);
  return i ? vk_xarray_getnbcell(i->parameters) : 0;
}

int vk_macroscript_getparameterid(vk_tmacroscript *m, int instruction, int parameter) {
  return parameterword<&vk_tmacroscriptparameter::id>(m, instruction, parameter);
}
void vk_macroscript_setparameterid(vk_tmacroscript *m, int instruction, int parameter, int id) {
  setparameterword<&vk_tmacroscriptparameter::id>(m, instruction, parameter, id);
}
int vk_macroscript_getintparameter(vk_tmacroscript *m, int instruction, int parameter) {
  return parameterword<&vk_tmacroscriptparameter::ivalue>(m, instruction, parameter);
}
// Changes the integer reading alone. After setting 5 on a parameter read from "12", the float
// getter still gives 12.0 and the string getter "12".
void vk_macroscript_setintparameter(vk_tmacroscript *m, int instruction, int parameter, int value) {
  setparameterword<&vk_tmacroscriptparameter::ivalue>(m, instruction, parameter, value);
}
float vk_macroscript_getfloatparameter(vk_tmacroscript *m, int instruction, int parameter) {
  return parameterword<&vk_tmacroscriptparameter::fvalue>(m, instruction, parameter);
}
void vk_macroscript_setfloatparameter(vk_tmacroscript *m, int instruction, int parameter, float value) {
  setparameterword<&vk_tmacroscriptparameter::fvalue>(m, instruction, parameter, value);
}
vk_long vk_macroscript_getlongparameter(vk_tmacroscript *m, int instruction, int parameter) {
  return vk_long(parameterword<&vk_tmacroscriptparameter::lvalue>(m, instruction, parameter));
}
void vk_macroscript_setlongparameter(vk_tmacroscript *m, int instruction, int parameter, vk_long value) {
  setparameterword<&vk_tmacroscriptparameter::lvalue>(m, instruction, parameter, value);
}
// The pointer shares lvalue with the long parameter, so setting one overwrites the other. The cast
// to an unsigned word keeps an address with its top bit set from being sign-extended.
void *vk_macroscript_getvoidparameter(vk_tmacroscript *m, int instruction, int parameter) {
  vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter);
  return p ? vk_wordtoptr(static_cast<uint32_t>(p->lvalue)) : nullptr;
}
void vk_macroscript_setvoidparameter(vk_tmacroscript *m, int instruction, int parameter, void *value) {
  if (vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter))
    p->lvalue = static_cast<int32_t>(vk_ptrtoword(value));
}
char *vk_macroscript_getstringparameter(vk_tmacroscript *m, int instruction, int parameter) {
  vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter);
  return p ? text(m, p->text) : nullptr;
}
// The new text is not parsed: the int, float and long readings keep their earlier values.
void vk_macroscript_setstringparameter(vk_tmacroscript *m, int instruction, int parameter, const char *value) {
  if (vk_tmacroscriptparameter *p = parameterat(m, instruction, parameter))
    vk_stringarray_replacestring(m->strings, p->text, value ? value : "");
}

// ---------------------------------------------------------------------------------------------
// The value stack

void vk_macroscript_pushint(vk_tmacroscript *m, int value) {
  push(m, vk_macroscript_typeint, static_cast<uint32_t>(value), "vk_macroscript_pushint()");
}
void vk_macroscript_pushfloat(vk_tmacroscript *m, float value) {
  // The float is stored as its bit pattern, 1.5f as 0x3FC00000, and the type tag tells asword()
  // and asfloat() to convert it back.
  push(m, vk_macroscript_typefloat, vk_pim_floatword(value), "vk_macroscript_pushfloat()");
}
void vk_macroscript_pushlong(vk_tmacroscript *m, vk_long value) {
  push(m, vk_macroscript_typelong, static_cast<uint32_t>(value), "vk_macroscript_pushlong()");
}
// A pointer is tagged as a long, so vk_macroscript_poplong gives its address word and
// vk_macroscript_popvoid accepts any integer.
void vk_macroscript_pushvoid(vk_tmacroscript *m, void *value) {
  push(m, vk_macroscript_typelong, vk_ptrtoword(value), "vk_macroscript_pushvoid()");
}
int vk_macroscript_popint(vk_tmacroscript *m) {
  return static_cast<int>(asword(pop(m, "vk_macroscript_popint()")));
}
// Integers are converted: a pushed int 7 pops as 7.0f. An empty stack gives 0.0f, which looks like
// a real 0, so ask vk_macroscript_getstacksize first where it matters.
float vk_macroscript_popfloat(vk_tmacroscript *m) { return asfloat(pop(m, "vk_macroscript_popfloat()")); }
vk_long vk_macroscript_poplong(vk_tmacroscript *m) {
  // The step through int32_t carries the sign into vk_long; from the unsigned word alone, -1 would
  // arrive as 4294967295 in a wider type.
  return vk_long(static_cast<int32_t>(asword(pop(m, "vk_macroscript_poplong()"))));
}
void *vk_macroscript_popvoid(vk_tmacroscript *m) { return vk_wordtoptr(asword(pop(m, "vk_macroscript_popvoid()"))); }
// Reads in place: the value stays on the stack, and its index grows by one with each later push.
int vk_macroscript_getint(vk_tmacroscript *m, int index) {
  return static_cast<int>(asword(stackat(m, index, "vk_macroscript_getint()")));
}
float vk_macroscript_getfloat(vk_tmacroscript *m, int index) {
  return asfloat(stackat(m, index, "vk_macroscript_getfloat()"));
}
vk_long vk_macroscript_getlong(vk_tmacroscript *m, int index) {
  return vk_long(static_cast<int32_t>(asword(stackat(m, index, "vk_macroscript_getlong()"))));
}
void *vk_macroscript_getvoid(vk_tmacroscript *m, int index) {
  return vk_wordtoptr(asword(stackat(m, index, "vk_macroscript_getvoid()")));
}
// Overwrites an existing value and never grows the stack; an index outside it changes nothing but
// prints the warning.
void vk_macroscript_setint(vk_tmacroscript *m, int index, int value) {
  setcell(stackat(m, index, "vk_macroscript_setint()"), vk_macroscript_typeint, static_cast<uint32_t>(value));
}
void vk_macroscript_setfloat(vk_tmacroscript *m, int index, float value) {
  setcell(stackat(m, index, "vk_macroscript_setfloat()"), vk_macroscript_typefloat, vk_pim_floatword(value));
}
void vk_macroscript_setlong(vk_tmacroscript *m, int index, vk_long value) {
  setcell(stackat(m, index, "vk_macroscript_setlong()"), vk_macroscript_typelong, static_cast<uint32_t>(value));
}
void vk_macroscript_setvoid(vk_tmacroscript *m, int index, void *value) {
  setcell(stackat(m, index, "vk_macroscript_setvoid()"), vk_macroscript_typelong, vk_ptrtoword(value));
}

// ---------------------------------------------------------------------------------------------
// Variables

int vk_macroscript_getnbvar(vk_tmacroscript *m) { return m ? vk_xarray_getnbcell(m->variables) : 0; }

// Searches from the first variable to the last and returns the index that the other variable
// functions take, or -1 when the name is unknown.
int vk_macroscript_getnamedvar(vk_tmacroscript *m, const char *name) {
  if (m == nullptr || name == nullptr) return -1;
  for (int k = 0, n = vk_macroscript_getnbvar(m); k < n; k++)
    if (vk_str_cmpcase(text(m, variableat(m, k)->name), name) == 0) return k;
  return -1;
}

int vk_macroscript_insertvar(vk_tmacroscript *m, const char *name) {
  if (m == nullptr || name == nullptr) return -1;
  int k = vk_macroscript_getnamedvar(m, name);
  // A known name returns its existing variable with the value untouched, so inserting it again
  // does not reset it.
  if (k >= 0) return k;
  vk_tmacroscriptvariable *v = static_cast<vk_tmacroscriptvariable *>(vk_xarray_insertcellend(m->variables, VK_HERE));
  v->name = vk_stringarray_insertstring(m->strings, name);
  // The new cell was added at the end, so its index is the new count minus one. Nothing here
  // deletes a variable, so indexes stay valid.
  return vk_macroscript_getnbvar(m) - 1;
}

char *vk_macroscript_getvarname(vk_tmacroscript *m, int variable) {
  vk_tmacroscriptvariable *v = variableat(m, variable);
  return v ? text(m, v->name) : nullptr;
}
// A variable is a bare word without a type tag, unlike a stack cell, so nothing is converted:
// after vk_macroscript_setvarfloat with 1.5f this returns the bits, 1069547520, and not 1. Read a
// variable with the getter that matches the last setter.
int vk_macroscript_getvarint(vk_tmacroscript *m, int variable) {
  vk_tmacroscriptvariable *v = variableat(m, variable);
  return v ? static_cast<int>(v->value) : 0;
}
void vk_macroscript_setvarint(vk_tmacroscript *m, int variable, int value) {
  if (vk_tmacroscriptvariable *v = variableat(m, variable)) v->value = static_cast<uint32_t>(value);
}
float vk_macroscript_getvarfloat(vk_tmacroscript *m, int variable) {
  vk_tmacroscriptvariable *v = variableat(m, variable);
  return v ? vk_pim_wordfloat(v->value) : 0.0f;
}
void vk_macroscript_setvarfloat(vk_tmacroscript *m, int variable, float value) {
  if (vk_tmacroscriptvariable *v = variableat(m, variable)) v->value = vk_pim_floatword(value);
}
// The word is read as signed, so a negative long survives the trip through the unsigned field.
vk_long vk_macroscript_getvarlong(vk_tmacroscript *m, int variable) {
  vk_tmacroscriptvariable *v = variableat(m, variable);
  return vk_long(v ? static_cast<int32_t>(v->value) : 0);
}
void vk_macroscript_setvarlong(vk_tmacroscript *m, int variable, vk_long value) {
  if (vk_tmacroscriptvariable *v = variableat(m, variable)) v->value = static_cast<uint32_t>(value);
}
void *vk_macroscript_getvarvoid(vk_tmacroscript *m, int variable) {
  vk_tmacroscriptvariable *v = variableat(m, variable);
  return v ? vk_wordtoptr(v->value) : nullptr;
}
// Keeps the address word only; the variable does not own what it points to, and
// vk_macroscript_free does not release it.
void vk_macroscript_setvarvoid(vk_tmacroscript *m, int variable, void *value) {
  if (vk_tmacroscriptvariable *v = variableat(m, variable)) v->value = vk_ptrtoword(value);
}

// ---------------------------------------------------------------------------------------------
// Script operations

namespace {

using namespace vk_pimscript;

// Argument 0 is the macro script in these hand-written operations. It is only cast here, so each
// of them tests it for null before use.
vk_tmacroscript *object() { return static_cast<vk_tmacroscript *>(P(0)); }

// Operations that take a pointer value (which may be null) after the object and its indexes.
template <void (*op)(vk_tmacroscript *, void *)>
int withvalue() {
  vk_tmacroscript *m = object();
  // Only the object is tested. The value is passed on as it is, because null is a legitimate
  // pointer to push.
  VK_PIMSCRIPT_NULL(m, 0);
  op(m, P(1));
  return 0;
}
// Serves stack cells and variables alike: argument 1 is whichever index the wrapped setter takes.
template <void (*op)(vk_tmacroscript *, int, void *)>
int withindexvalue() {
  vk_tmacroscript *m = object();
  VK_PIMSCRIPT_NULL(m, 0);
  op(m, I(1), P(2));
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_macroscript_ginstall", vk_macroscript_ginstall),
    VK_PIMAUTO(vk_macroscript_new),
    VK_PIMAUTO(vk_macroscript_load),
    VK_PIMAUTO(vk_macroscript_free),
    VK_PIMAUTO(vk_macroscript_copy),
    VK_PIMAUTO(vk_macroscript_addref),
    VK_PIMAUTO(vk_macroscript_getref),
    VK_PIMAUTO(vk_macroscript_getparentclass),
    vk_pim_bindint("vk_macroscript_setparentclass", [] {
      vk_tmacroscript *m = object();
      VK_PIMSCRIPT_NULL(m, 0);
      // Argument 2 is the address of the delete function, which vk_macroscript_free later calls
      // with the parent class. Null for either is accepted and means that nothing is deleted.
      vk_macroscript_setparentclass(m, P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
      return 0;
    }),
    VK_PIMAUTO(vk_macroscript_getname),
    VK_PIMAUTO(vk_macroscript_setname),
    VK_PIMAUTO(vk_macroscript_optimize),
    VK_PIMAUTO(vk_macroscript_getstacksize),
    VK_PIMAUTO(vk_macroscript_getnbinstruction),
    VK_PIMAUTO(vk_macroscript_insertinstruction),
    VK_PIMAUTO(vk_macroscript_deleteinstruction),
    VK_PIMAUTO(vk_macroscript_getinstructionname),
    VK_PIMAUTO(vk_macroscript_setinstructionname),
    VK_PIMAUTO(vk_macroscript_getinstructionid),
    VK_PIMAUTO(vk_macroscript_setinstructionid),
    VK_PIMAUTO(vk_macroscript_getnbparameter),
    VK_PIMAUTO(vk_macroscript_getparameterid),
    VK_PIMAUTO(vk_macroscript_setparameterid),
    VK_PIMAUTO(vk_macroscript_getintparameter),
    VK_PIMAUTO(vk_macroscript_setintparameter),
    VK_PIMAUTO(vk_macroscript_getfloatparameter),
    VK_PIMAUTO(vk_macroscript_setfloatparameter),
    VK_PIMAUTO(vk_macroscript_getlongparameter),
    VK_PIMAUTO(vk_macroscript_setlongparameter),
    VK_PIMAUTO(vk_macroscript_getvoidparameter),
    vk_pim_bindint("vk_macroscript_setvoidparameter", [] {
      // Written out because two indexes, instruction and parameter, come before the value, while
      // the templates above handle one at most.
      vk_tmacroscript *m = object();
      VK_PIMSCRIPT_NULL(m, 0);
      vk_macroscript_setvoidparameter(m, I(1), I(2), P(3));
      return 0;
    }),
    VK_PIMAUTO(vk_macroscript_getstringparameter),
    VK_PIMAUTO(vk_macroscript_setstringparameter),
    VK_PIMAUTO(vk_macroscript_pushint),
    VK_PIMAUTO(vk_macroscript_pushfloat),
    VK_PIMAUTO(vk_macroscript_pushlong),
    vk_pim_bindint("vk_macroscript_pushvoid", withvalue<vk_macroscript_pushvoid>),
    VK_PIMAUTO(vk_macroscript_popint),
    VK_PIMAUTO(vk_macroscript_popfloat),
    VK_PIMAUTO(vk_macroscript_poplong),
    VK_PIMAUTO(vk_macroscript_popvoid),
    VK_PIMAUTO(vk_macroscript_getint),
    VK_PIMAUTO(vk_macroscript_getfloat),
    VK_PIMAUTO(vk_macroscript_getlong),
    VK_PIMAUTO(vk_macroscript_getvoid),
    VK_PIMAUTO(vk_macroscript_setint),
    VK_PIMAUTO(vk_macroscript_setfloat),
    VK_PIMAUTO(vk_macroscript_setlong),
    vk_pim_bindint("vk_macroscript_setvoid", withindexvalue<vk_macroscript_setvoid>),
    VK_PIMAUTO(vk_macroscript_getnbvar),
    VK_PIMAUTO(vk_macroscript_getnamedvar),
    VK_PIMAUTO(vk_macroscript_insertvar),
    VK_PIMAUTO(vk_macroscript_getvarname),
    VK_PIMAUTO(vk_macroscript_getvarint),
    VK_PIMAUTO(vk_macroscript_setvarint),
    VK_PIMAUTO(vk_macroscript_getvarfloat),
    VK_PIMAUTO(vk_macroscript_setvarfloat),
    VK_PIMAUTO(vk_macroscript_getvarlong),
    VK_PIMAUTO(vk_macroscript_setvarlong),
    VK_PIMAUTO(vk_macroscript_getvarvoid),
    vk_pim_bindint("vk_macroscript_setvarvoid", withindexvalue<vk_macroscript_setvarvoid>),
};
// Compilation stops when a row is added or dropped without changing this number, which guards
// against an operation lost by accident.
static_assert(sizeof table / sizeof table[0] == 61, "the module binds 61 operations");

}  // namespace

int vk_macroscript_importcb() {
  return vk_pim_importmodule("vk_macroscript", table, sizeof table / sizeof table[0]);
}
// Runs the same import and is itself the first row of the table, so a script can call it too.
int vk_macroscript_ginstall() { return vk_macroscript_importcb(); }
