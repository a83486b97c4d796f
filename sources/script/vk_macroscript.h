// Macro scripts: containers that scripts use for a small command language of their own. A macro
// script holds an ordered list of instructions read from a text file (a name and up to 512
// parameters, each kept as text, int, float and long at once), a typed value stack and a set of
// named variables. The run-time stores, edits and answers questions about them; it never runs them.
#pragma once

#include "core/vk_types.h"

struct vk_txarray;
struct vk_tstringarray;

struct vk_tmacroscriptinstruction {
  int32_t name;  // string index
  vk_ref<vk_txarray> parameters;  // vk_tmacroscriptparameter cells, owned
  int32_t id;
};
static_assert(sizeof(vk_tmacroscriptinstruction) == 12, "an instruction cell is three words");

struct vk_tmacroscriptparameter {
  int32_t text;  // string index
  int32_t ivalue;
  float fvalue;
  int32_t lvalue;  // the long value, also the pointer value of the void operations
  int32_t id;
};
static_assert(sizeof(vk_tmacroscriptparameter) == 20, "a parameter cell is five words");

enum { vk_macroscript_typeint = 0, vk_macroscript_typefloat = 1, vk_macroscript_typelong = 2 };
struct vk_tmacroscriptstackcell {
  int32_t type;  // pointers are pushed as longs
  uint32_t value;
};
static_assert(sizeof(vk_tmacroscriptstackcell) == 8, "a stack cell is two words");

// One value word for every kind: ints, longs and pointers as an integer, floats as their bits.
struct vk_tmacroscriptvariable {
  int32_t name;  // string index
  uint32_t value;
};
static_assert(sizeof(vk_tmacroscriptvariable) == 8, "a variable cell is two words");

struct vk_tmacroscript {
  vk_tstring name;  // the object's address is its name
  vk_tobjectheader header;
  vk_ref<vk_txarray> instructions;
  vk_ref<vk_txarray> stack;  // its cell count is the capacity
  int32_t stacksize;
  vk_ref<vk_txarray> variables;
  vk_ref<vk_tstringarray> strings;  // instruction names, parameter texts and variable names
};
static_assert(sizeof(vk_tmacroscript) == 512 + 12 + 20, "a macro script is its name and eight words");

enum { vk_macroscript_stackcapacity = 256, vk_macroscript_nbparametermax = 512 };

// Objects. load gives null for a missing or empty file; free releases below ref 0.
vk_tmacroscript *vk_macroscript_new();
vk_tmacroscript *vk_macroscript_load(const char *filename);
void vk_macroscript_free(vk_tmacroscript *m);
vk_tmacroscript *vk_macroscript_copy(vk_tmacroscript *m);
int vk_macroscript_addref(vk_tmacroscript *m);
int vk_macroscript_getref(vk_tmacroscript *m);
void *vk_macroscript_getparentclass(vk_tmacroscript *m);
void vk_macroscript_setparentclass(vk_tmacroscript *m, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_macroscript_getname(vk_tmacroscript *m);
void vk_macroscript_setname(vk_tmacroscript *m, const char *name);
// Switches the string table's hash list off once no more lookups by name are expected.
void vk_macroscript_optimize(vk_tmacroscript *m);
int vk_macroscript_getstacksize(vk_tmacroscript *m);

// Instructions by index from 0; an index without a cell gives 0 or null and changes nothing.
int vk_macroscript_getnbinstruction(vk_tmacroscript *m);
// Splits the text into fields (field 0 the name, the next 512 fields its parameters) and inserts
// the instruction at index (0 to the count). 1 when an instruction was inserted; 0 for a text
// without fields (empty, or a comment) or an index outside.
int vk_macroscript_insertinstruction(vk_tmacroscript *m, const char *text, int index);
void vk_macroscript_deleteinstruction(vk_tmacroscript *m, int instruction);
char *vk_macroscript_getinstructionname(vk_tmacroscript *m, int instruction);
void vk_macroscript_setinstructionname(vk_tmacroscript *m, int instruction, const char *name);
int vk_macroscript_getinstructionid(vk_tmacroscript *m, int instruction);
void vk_macroscript_setinstructionid(vk_tmacroscript *m, int instruction, int id);
int vk_macroscript_getnbparameter(vk_tmacroscript *m, int instruction);

// Parameters (instruction, parameter); a pair without a cell gives 0, 0.0 or null.
int vk_macroscript_getparameterid(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setparameterid(vk_tmacroscript *m, int instruction, int parameter, int id);
int vk_macroscript_getintparameter(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setintparameter(vk_tmacroscript *m, int instruction, int parameter, int value);
float vk_macroscript_getfloatparameter(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setfloatparameter(vk_tmacroscript *m, int instruction, int parameter, float value);
vk_long vk_macroscript_getlongparameter(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setlongparameter(vk_tmacroscript *m, int instruction, int parameter, vk_long value);
void *vk_macroscript_getvoidparameter(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setvoidparameter(vk_tmacroscript *m, int instruction, int parameter, void *value);
char *vk_macroscript_getstringparameter(vk_tmacroscript *m, int instruction, int parameter);
void vk_macroscript_setstringparameter(vk_tmacroscript *m, int instruction, int parameter, const char *text);

// The value stack: pushes grow it (doubling its capacity), pops and reads convert the cell to the
// kind asked; index 0 is the top. Underflows and bad indexes print a warning and give 0.
void vk_macroscript_pushint(vk_tmacroscript *m, int value);
void vk_macroscript_pushfloat(vk_tmacroscript *m, float value);
void vk_macroscript_pushlong(vk_tmacroscript *m, vk_long value);
void vk_macroscript_pushvoid(vk_tmacroscript *m, void *value);
int vk_macroscript_popint(vk_tmacroscript *m);
float vk_macroscript_popfloat(vk_tmacroscript *m);
vk_long vk_macroscript_poplong(vk_tmacroscript *m);
void *vk_macroscript_popvoid(vk_tmacroscript *m);
int vk_macroscript_getint(vk_tmacroscript *m, int index);
float vk_macroscript_getfloat(vk_tmacroscript *m, int index);
vk_long vk_macroscript_getlong(vk_tmacroscript *m, int index);
void *vk_macroscript_getvoid(vk_tmacroscript *m, int index);
void vk_macroscript_setint(vk_tmacroscript *m, int index, int value);
void vk_macroscript_setfloat(vk_tmacroscript *m, int index, float value);
void vk_macroscript_setlong(vk_tmacroscript *m, int index, vk_long value);
void vk_macroscript_setvoid(vk_tmacroscript *m, int index, void *value);

// Variables by index in creation order. getnamedvar finds a variable by name (case folded): its
// index, or -1; insertvar gives the index of the variable of that name, made when there is none.
int vk_macroscript_getnbvar(vk_tmacroscript *m);
int vk_macroscript_getnamedvar(vk_tmacroscript *m, const char *name);
int vk_macroscript_insertvar(vk_tmacroscript *m, const char *name);
char *vk_macroscript_getvarname(vk_tmacroscript *m, int variable);
int vk_macroscript_getvarint(vk_tmacroscript *m, int variable);
void vk_macroscript_setvarint(vk_tmacroscript *m, int variable, int value);
float vk_macroscript_getvarfloat(vk_tmacroscript *m, int variable);
void vk_macroscript_setvarfloat(vk_tmacroscript *m, int variable, float value);
vk_long vk_macroscript_getvarlong(vk_tmacroscript *m, int variable);
void vk_macroscript_setvarlong(vk_tmacroscript *m, int variable, vk_long value);
void *vk_macroscript_getvarvoid(vk_tmacroscript *m, int variable);
void vk_macroscript_setvarvoid(vk_tmacroscript *m, int variable, void *value);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_macroscript_importcb();
int vk_macroscript_ginstall();
