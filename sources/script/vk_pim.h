// The pim virtual machine: compiled classes, the keyword table and linker, the machine state, the
// execution loop, operand access and the argument accessors used by every bound operation.
#pragma once

#include <cstring>

#include "core/vk_pimfield.h"
#include "core/vk_types.h"

// ---------------------------------------------------------------------------------------------
// Records

// A variable, a register or a data-stack entry. Typed access uses the first value word only.
enum { vk_pim_typeint = 0, vk_pim_typefloat = 1, vk_pim_typelong = 2 };
struct vk_tpimvariable {
  int type;
  uint32_t value[2];
};
static_assert(sizeof(vk_tpimvariable) == 12, "a variable is three words");

// The bits of a float value word, and back.
inline uint32_t vk_pim_floatword(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
inline float vk_pim_wordfloat(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// One operand of an instruction, field for field as stored in a program file.
struct vk_tpimoperand {
  int symbol;     // index of the operand's text in the class's symbol texts
  int kind;       // >= 0: index in the shared variable table; < 0: a constant or reference kind
  int ivalue;     // integer value; for a variable its type
  float fvalue;   // float value
  vk_ref<void> pvalue;  // address of a variable's value, or a constant's pointer value
  int access;     // 0: direct; 1..10: memory access at base + offset
  int offset;     // byte offset of that memory access
};
static_assert(sizeof(vk_tpimoperand) == 28, "an operand is seven words");

// Operand kinds below 0.
enum {
  vk_pim_kindint = -1,
  vk_pim_kindfloat = -2,
  vk_pim_kindlabel = -4,
  vk_pim_kindstring = -5,
  vk_pim_kindthis = -6,
  vk_pim_kindtable = -8,
  vk_pim_kindtableb = -9,
  vk_pim_kindclass = -10,
  vk_pim_kindclasslabel = -11,
  vk_pim_kindclasstable = -12,
  vk_pim_kindclasstableb = -14,
  vk_pim_kindimport = -15,
  vk_pim_kindpimclass = -16,
  vk_pim_kindpimlabel = -17,
};

// Memory access kinds of an operand.
enum {
  vk_pim_accessnone = 0,
  vk_pim_accessint = 1,
  vk_pim_accessfloat = 2,
  vk_pim_accesslongvoid = 3,
  vk_pim_accessint8 = 4,
  vk_pim_accessuint8 = 5,
  vk_pim_accessint16 = 6,
  vk_pim_accessuint16 = 7,
  vk_pim_accessuint = 8,
  vk_pim_accessulong = 9,
  vk_pim_accessfloat64 = 10,
};

struct vk_tpiminstruction;
// An execute handler: works on the current instruction, moves the instruction pointer itself and
// returns 0 to go on or non-zero to leave the run.
typedef int (*vk_tpimexecute)(vk_tpiminstruction *instruction);
typedef int (*vk_tpimcompile)();
// The step the plain run loop takes for an instruction: its handler, or the work made for its
// operand forms. Given the instruction, it returns the next one to run, or null to leave the run.
// A step made for operand forms keeps the run position to itself (it changes nothing that another
// handler could read); a handler's step makes the position current before the handler runs.
typedef vk_tpiminstruction *(*vk_tpimstep)(vk_tpiminstruction *instruction);

struct vk_tpiminstruction {
  int line;                  // line reported in messages
  int sourceline;            // 1-based line of the class's own source text
  vk_fnref<vk_tpimstep> execute;     // filled by the linker from the keyword table
  int code;                          // keyword code
  int nboperand;
  vk_ref<vk_tpimoperand> operands;   // run inside the class's operand block; null when nboperand is 0
};
static_assert(sizeof(vk_tpiminstruction) == 24, "an instruction is six words");

struct vk_tpimkeyword {
  const char *name;
  int code;
  vk_tpimcompile compile;
  vk_tpimexecute execute;
};
enum { vk_pim_nbkeyword = 177 };
extern const vk_tpimkeyword vk_tpimkeywordtable[vk_pim_nbkeyword];

// Keyword codes the machine itself refers to.
enum {
  vk_pim_coderem = 0x00,
  vk_pim_codenop = 0x01,
  vk_pim_codegoto = 0x02,
  vk_pim_codegosub = 0x03,
  vk_pim_codecallfunction = 0x04,
  vk_pim_codecallpimfunction = 0x05,
  vk_pim_codepushreg = 0x06,
  vk_pim_codepopreg = 0x07,
  vk_pim_codesetreg = 0x08,
  vk_pim_codereturn = 0x09,
  vk_pim_coderet = 0x0a,
  vk_pim_codeend = 0x0b,
  vk_pim_codecallcfunction = 0x52,
};

// A list of texts, each with a user value and a user id (symbol texts, label, table and
// variable names, imports). Lookups fold ASCII letters.
struct vk_tpimnames;
vk_tpimnames *vk_pim_namesnew();
void vk_pim_namesfree(vk_tpimnames *names);
int vk_pim_namesadd(vk_tpimnames *names, const char *text);
int vk_pim_namescount(const vk_tpimnames *names);
const char *vk_pim_namesget(const vk_tpimnames *names, int index);  // "" outside
int vk_pim_namesfind(const vk_tpimnames *names, const char *text);  // first index, -1 when none
int vk_pim_namesgetuservalue(const vk_tpimnames *names, int index);
int vk_pim_namesgetuserid(const vk_tpimnames *names, int index);
void vk_pim_namessetuser(vk_tpimnames *names, int index, int uservalue, int userid);
void vk_pim_namesdelete(vk_tpimnames *names, int index);

// Line readers: the next line from seekline on (a byte offset, moved past what was read) into a
// 512-unit buffer, at most 511 units; a line feed ends a line and is consumed. 0 when a line was
// read (possibly empty), -1 when nothing is left (or a file read failed). The output is emptied
// first in every case. File readers read an open file handle of filesize bytes, the virtual ones
// a text in memory of size bytes; the unicode ones read 16-bit units. Raw readers drop carriage
// returns and zeros and turn tabs into blanks; the others also drop comments (";", "#" but not in
// 16-bit files, "//" and block comments in files; ";" only in memory) outside quotes.
int vk_pim_readrawline(int filenum, int filesize, char *string, int *seekline);
int vk_pim_unicodereadrawline(int filenum, int filesize, uint16_t *string, int *seekline);
int vk_pim_readvirtualrawline(const char *buffer, int size, char *string, int *seekline);
int vk_pim_unicodereadvirtualrawline(const uint16_t *buffer, int size, uint16_t *string, int *seekline);
int vk_pim_readline(int filenum, int filesize, char *string, int *seekline);
int vk_pim_unicodereadline(int filenum, int filesize, uint16_t *string, int *seekline);
int vk_pim_readvirtualline(const char *buffer, int size, char *string, int *seekline);
int vk_pim_unicodereadvirtualline(const uint16_t *buffer, int size, uint16_t *string, int *seekline);
// Line currentline of a text-editor document, cleaned as by vk_pim_readline, with currentline
// moved on. The window toolkit keeps no documents yet: the output is emptied and the result is -1.
int vk_pim_readwbtexteditorline(void *editor, char *string, int *currentline);

// ---------------------------------------------------------------------------------------------
// Declarations: the tables that precompiled headers (PPCH chunk files) fill, kept until the
// machine is uninstalled. Name tables compare case folded.

struct vk_tstringarray;
struct vk_txarray;
struct vk_tpim;

// Language codes of a declared function: engine operations are native (2).
enum { vk_pim_languagenone = 0, vk_pim_languagepim = 1, vk_pim_languagenative = 2 };

struct vk_tpimtemplate {
  vk_ref<char> body;  // own block of bodysize bytes
  int32_t bodysize;
  int32_t value;
  int32_t nbtext;
  vk_ref<vk_ref<char>> texts;  // nbtext own blocks
};
static_assert(sizeof(vk_tpimtemplate) == 20, "a template record is five words");
struct vk_tpimtypefield {
  int32_t name;  // index in the field-name table
  int32_t type;
  int32_t value[2];
};
static_assert(sizeof(vk_tpimtypefield) == 16, "a type field is four words");
struct vk_tpimtype {
  int32_t size;
  int32_t nbfield;
  vk_ref<vk_tpimtypefield> fields;
};
static_assert(sizeof(vk_tpimtype) == 12, "a type record is three words");
struct vk_tpimparameter {
  int32_t value;
  int32_t type;  // index in the type-name table, or -1
};
static_assert(sizeof(vk_tpimparameter) == 8, "a parameter pair is two words");
struct vk_tpimfunctiondeclaration {
  int32_t kind;  // language code
  vk_ref<char> declaration;
  int32_t nbparameter;
  vk_ref<vk_tpimparameter> parameters;
};
static_assert(sizeof(vk_tpimfunctiondeclaration) == 16, "a function record is four words");

struct vk_tpimdeclarations {
  vk_ref<vk_tstringarray> definenames;
  vk_ref<vk_txarray> definevalues;  // 512-byte cells, beside the define names
  vk_ref<vk_tstringarray> templatenames;
  vk_ref<vk_txarray> templates;  // vk_tpimtemplate
  vk_ref<vk_tstringarray> constantnames;  // user value: the constant's type
  vk_ref<vk_tstringarray> typenames;      // one entry per distinct type name
  vk_ref<vk_tstringarray> sizeofnames;    // "sizeof::" and each type name read
  vk_ref<vk_txarray> types;               // vk_tpimtype
  vk_ref<vk_tstringarray> fieldnames;     // user value: type record index; user id: field position
  vk_ref<vk_tstringarray> functionnames;
  vk_ref<vk_txarray> functions;  // vk_tpimfunctiondeclaration, beside the function names
  vk_ref<vk_tstringarray> classlist[2];
  vk_ref<vk_tstringarray> classlabels;  // user value: the label's value
};
static_assert(sizeof(vk_tpimdeclarations) == 14 * 4, "the declaration tables are fourteen words");
extern vk_tpimdeclarations vk_pimdeclarations;
// Frees every declaration table (vk_pim_uninstall does).
void vk_pim_freedeclarations();

// 1 when the file holds a PPCH chunk of an accepted version whose declarations were all read, else
// 0. A header whose lengths, counts or type numbers do not fit is refused whole: nothing is added.
int vk_pim_loadprecompiledheader(const char *filename);
// Unpacks a pack (PAKF) and loads it as a precompiled header; 0 when it does not unpack.
int vk_pim_loadcompressedprecompiledheader(const char *filename);

// A module's declaration pack, linked into the program as read-only data.
struct vk_tpimdeclarationpack {
  const char *module;
  const uint8_t *bytes;
  int size;
};
// The program's declaration packs (the packs' library registers them at start-up).
void vk_pim_setdeclarationpacks(const vk_tpimdeclarationpack *packs, int count);
const vk_tpimdeclarationpack *vk_pim_getdeclarationpack(const char *module);
// Loads a module's declaration pack through a temporary memory file; 0 when the program carries
// none for it.
int vk_pim_loaddeclarationpack(const char *module);

// Disassembles instruction address of a class into four texts of at most 511 characters: the
// address with its line and label, the instruction, its parameters with their current values, and
// the source line. 0, or -1 when the address lies outside the class's code.
int vk_pim_disassemble(vk_tpim *c, int address, char *label, char *instruction, char *parameters, char *source);

struct vk_tpimlabel {
  int instruction;
  int reserved;  // second value kept from the file
};

enum { vk_pim_flagloaded = 1, vk_pim_flaglinked = 2, vk_pim_flagenciphered = 4, vk_pim_flagoptimized = 8 };

// One loaded class.
struct vk_tpim {
  int flags;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;
  vk_tstring name;
  vk_ref<vk_tpimnames> imports;
  int nbvariable;
  vk_ref<int> variables;  // indexes in the shared variable table
  int nblabel;
  vk_ref<vk_tpimlabel> labels;
  vk_ref<vk_tpimnames> labelnames;
  int nbinstruction;
  vk_ref<vk_tpiminstruction> instructions;
  vk_ref<vk_tpimoperand> operands;  // one block for all instructions
  vk_ref<vk_tpimnames> symbols;
  int nbtable;
  vk_ref<int> tables;
  vk_ref<vk_tpimnames> tablenames;
  int datasize;
  vk_ref<uint8_t> data;
  int nbtableb;
  vk_ref<int> tablesb;
  vk_ref<vk_tpimnames> tablenamesb;
  int datasizeb;
  vk_ref<uint8_t> datab;
  vk_ref<void> source;  // the class's source document, when kept
  int running;          // runs of this class in progress (nested runs count each)
  // The native result type of each instruction's bound operation (vk_pim_call*), null until the
  // first binding: the link kind of the operand says 2 for long and pointer results alike.
  vk_ref<uint8_t> calltypes;
};
static_assert(sizeof(vk_tpim) == 16 + 512 + 23 * 4, "a class record is its name and 27 words");

// The classes read by one load.
struct vk_tpimgroup {
  int nbclass;
  vk_ref<vk_ref<vk_tpim>> classes;
};
static_assert(sizeof(vk_tpimgroup) == 8, "a link group is two words");

enum { vk_pim_nbregister = 128, vk_pim_nbregistervariable = 3 * vk_pim_nbregister };

// The machine's state, one per process.
struct vk_tpimstate {
  int debugstate;  // 0 run, 1 step, 2 over, 3 run to address
  vk_tpim *runtoclass;
  int runtoaddress;
  uint32_t nbexecuted;
  int nbclass;
  vk_ref<vk_tpim> *classes;  // 4-byte entries, as every array the heaps hold
  int nbgroup;
  vk_tpimgroup *groups;
  int nbvariable;
  vk_tpimvariable *variables;
  vk_tpimnames *variablenames;
  uint8_t pluginargument;
  int stackcapacity;
  int *stack;
  int stackdepth;
  int datacapacity;
  vk_tpimvariable *data;
  int datacount;
  int nberror;
  vk_tpimnames *unbound;  // names of the unbound operations a call has reported (each once)
};
extern vk_tpimstate vk_pimstate;

// The run position: class, instruction index and instruction record (null class when idle).
extern vk_tpim *vk_pim_currentclass;
extern int vk_pim_currentaddress;
extern vk_tpiminstruction *vk_pim_currentinstruction;

// Moves the run on to the next instruction: the ending of every handler that does not jump.
inline int vk_pim_advance() {
  vk_pim_currentaddress++;
  vk_pim_currentinstruction++;
  return 0;
}

// Makes an instruction of the running class the current position.
inline void vk_pim_setposition(vk_tpiminstruction *i) {
  vk_pim_currentinstruction = i;
  vk_pim_currentaddress = static_cast<int>(i - vk_pim_currentclass->instructions.get());
}

// The step of a handler: the position made current for it, and the position it leaves next.
template <vk_tpimexecute Handler>
vk_tpiminstruction *vk_pim_handlerstep(vk_tpiminstruction *i) {
  vk_pim_setposition(i);
  return Handler(i) ? nullptr : vk_pim_currentinstruction;
}

// ---------------------------------------------------------------------------------------------
// Module

void vk_pim_install();
// Frees every class, the variable table, the stacks and the string stack.
void vk_pim_uninstall();
void vk_pim_freestringstack();
// Debugger called before instructions in debug mode: (class, address) -> 0 trace into, -1 trace
// over, -2 run, -3 terminate, > 0 run to that address. Null: every stop answers "run".
typedef int (*vk_tpimdebugger)(vk_tpim *c, int address);
void vk_pim_setdebugger(vk_tpimdebugger debugger);
// Prints the message, "Line:" and the line, then the detail when given, in the error colour.
void vk_pim_reporterror(const char *message, const char *detail, int line);

// ---------------------------------------------------------------------------------------------
// Classes

// Loads every class of a program file (plain, or packed); returns the first class read.
vk_tpim *vk_pim_load(const char *filename);
vk_tpim *vk_pim_compile(const char *filename);
// Reads every class chunk of an open file from offset within its first filelen bytes.
vk_tpim *vk_pim_loadchunck(int filenum, int filelen, int offset);

// Adds a class built in memory (the loader's last step): a class record whose name, labels,
// instructions, operand block, symbols and tables are filled, with its own variables given
// separately. The class joins the given link group (-1: a new one). Creates the registers on
// the first class, appends the variables, raises the stack capacities; does not link.
struct vk_tpimnewvariable {
  const char *name;
  int type;
  uint32_t value;
};
int vk_pim_newgroup();
// Removes a group that received no class.
void vk_pim_dropgroup(int group);
void vk_pim_addclass(vk_tpim *c, int group, const vk_tpimnewvariable *variables, int nbvariable, int nbstack,
                     int nbstackdata);
// Links every loaded class in load order (after a load).
void vk_pim_linkall();
// Releases a class record that was never added (a partly read class).
void vk_pim_discardclass(vk_tpim *c);
// Finds a loaded class by name (case folded).
vk_tpim *vk_pim_getnamedclass(const char *name);
// Instruction index of a label of a class, -1 when none.
int vk_pim_getlabeladdress(vk_tpim *c, const char *label);
// Links one class.
void vk_pim_compilesetreference(vk_tpim *c);
// The handler of an instruction: its keyword's (or the sentinel's past the last instruction, or the
// report of missing operands). The debug loop runs it; the plain loop runs it through its step.
vk_tpimexecute vk_pim_basehandler(vk_tpim *c, int address);
// The step made for the instruction's operand forms (with the next instruction, when given, for a
// counting step and its jump), or null when its handler's step is taken.
vk_tpimstep vk_pim_faststep(const vk_tpiminstruction *i, const vk_tpiminstruction *next);
// The twin of an instruction's step (current, as vk_pim_faststep gave it) that takes the next
// instruction's step at once; null where the instruction may jump, leave, report or change the
// stack depth. The linker joins at most vk_pim_maxthen such instructions in a row.
vk_tpimstep vk_pim_thenstep(const vk_tpiminstruction *i, vk_tpimstep current);
enum { vk_pim_maxthen = 8 };
// The step of the keyword handler of a linked instruction.
vk_tpiminstruction *vk_pim_keywordstep(vk_tpiminstruction *i);
// True when an operand text is a number (a digit or "-" first): the linker keeps its stored value,
// and the loader lets no such operand claim a variable or a binding.
int vk_pim_isliteral(const char *text);
// Position of a class among the loaded classes, and the first link group holding it; -1 when none.
int vk_pim_findclass(vk_tpim *c);
int vk_pim_findgroup(vk_tpim *c);
// Points a string-literal operand at its text: the symbol text past its 8-character "string::".
void vk_pim_pointstring(vk_tpimoperand *o, const char *symboltext);

// ---------------------------------------------------------------------------------------------
// Machine

// Runs a class from an instruction index with the inputs in $d0, $f0 and $a0. 0 when the run
// ended normally, -1 when refused or on a stack error.
int vk_pim_execute(vk_tpim *c, int address, int dresult, float fresult, void *aresult);
uint32_t vk_pim_getnbexecutedinstruction();
void vk_pim_resetnbexecutedinstruction();
int vk_pim_getdebugstate();
void vk_pim_setdebugstate(int state);

// Operand access.
int vk_pim_getoperandtype(const vk_tpimoperand *o);
int vk_pim_getoperandint(const vk_tpimoperand *o);
vk_long vk_pim_getoperandlong(const vk_tpimoperand *o);
void *vk_pim_getoperandvoid(const vk_tpimoperand *o);
float vk_pim_getoperandfloat(const vk_tpimoperand *o);
void vk_pim_setoperandint(vk_tpimoperand *o, int value);
void vk_pim_setoperandlong(vk_tpimoperand *o, vk_long value);
void vk_pim_setoperandvoid(vk_tpimoperand *o, void *value);
void vk_pim_setoperandfloat(vk_tpimoperand *o, float value);
// The address an operand designates: the memory cell of a memory access (its base plus the
// offset), otherwise the operand's value pointer.
void *vk_pim_getoperandaddress(const vk_tpimoperand *o);
// Push an operand's value with its own type / store an entry into an operand.
void vk_pim_getoperandentry(const vk_tpimoperand *o, vk_tpimvariable *entry);
void vk_pim_setoperandentry(vk_tpimoperand *o, const vk_tpimvariable *entry);

// Execute handlers of the control-flow, stack and register keywords.
int vk_pim_execnop(vk_tpiminstruction *i);
int vk_pim_execgoto(vk_tpiminstruction *i);
int vk_pim_execgosub(vk_tpiminstruction *i);
int vk_pim_execcallfunction(vk_tpiminstruction *i);
int vk_pim_execcallpimfunction(vk_tpiminstruction *i);
int vk_pim_execpushreg(vk_tpiminstruction *i);
int vk_pim_execpopreg(vk_tpiminstruction *i);
int vk_pim_execsetreg(vk_tpiminstruction *i);
int vk_pim_execreturn(vk_tpiminstruction *i);
int vk_pim_execret(vk_tpiminstruction *i);
int vk_pim_execend(vk_tpiminstruction *i);
int vk_pim_execbreakpoint(vk_tpiminstruction *i);
int vk_pim_execgetstackpointer(vk_tpiminstruction *i);
int vk_pim_execpush(vk_tpiminstruction *i);
int vk_pim_execpop(vk_tpiminstruction *i);
int vk_pim_execpushstring(vk_tpiminstruction *i);
int vk_pim_execpopstring(vk_tpiminstruction *i);
int vk_pim_execget(vk_tpiminstruction *i);
int vk_pim_execput(vk_tpiminstruction *i);
int vk_pim_execaddressof(vk_tpiminstruction *i);
// Moves, integer arithmetic and relational jumps (enough for counted loops).
int vk_pim_execmov(vk_tpiminstruction *i);
int vk_pim_execadd(vk_tpiminstruction *i);
int vk_pim_execsub(vk_tpiminstruction *i);
int vk_pim_execmul(vk_tpiminstruction *i);
int vk_pim_execifequ(vk_tpiminstruction *i);
int vk_pim_execifnotequ(vk_tpiminstruction *i);
int vk_pim_execifgreat(vk_tpiminstruction *i);
int vk_pim_execifgreatequ(vk_tpiminstruction *i);
int vk_pim_execiflow(vk_tpiminstruction *i);
int vk_pim_execiflowequ(vk_tpiminstruction *i);

// Makes room for one more return address on the call stack (growing it by a quarter); in debug
// mode the growth is reported with the warning, the detail and the line.
void vk_pim_growcallstack(const char *warning, const char *detail, int line);

// Jumps to an instruction of the current class; a target outside it ends the run with a report
// naming the keyword. Returns the handler's result.
int vk_pim_badjump(const char *keyword);
inline int vk_pim_jump(int target, const char *keyword) {
  if (static_cast<unsigned>(target) >= static_cast<unsigned>(vk_pim_currentclass->nbinstruction))
    return vk_pim_badjump(keyword);
  vk_pim_currentinstruction += target - vk_pim_currentaddress;
  vk_pim_currentaddress = target;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Argument accessors

// Arguments of the running bound operation (argument n = operand n + 1 of the calling instruction),
// or of the parameter slots while a registry callback runs. 0 on success, -1 otherwise.
int vk_pim_getargumentstringonly(int index, char *buffer);
// The text after a leading "string::" (letters folded), or the text itself.
const char *vk_pim_withoutstringprefix(const char *text);
int vk_pim_getargumentstring(int index, char *buffer);
// The text of argument n as vk_pim_getargumentstring gives it, read in place where that gives the
// same characters (a text that ends within 512 units and does not meet the 512 units at apart,
// the text an operation writes, when given): the text itself, or buffer holding the copy; its
// length in size when given.
const char *vk_pim_getargumenttext(int index, char *buffer, const void *apart, int *size);
int vk_pim_getargumentint(int index, int *value);
int vk_pim_getargumentfloat(int index, float *value);
int vk_pim_getargumentlong(int index, vk_long *value);
int vk_pim_getargumentvoid(int index, void **value);
int vk_pim_setargumentint(int index, int value);
int vk_pim_setargumentfloat(int index, float value);
int vk_pim_setargumentlong(int index, vk_long value);
int vk_pim_setargumentvoid(int index, void *value);
// Raw two-word copy of a variable argument (a constant gives its pointer value in word 0).
int vk_pim_getargument(int index, uint32_t *word0, uint32_t *word1);
int vk_pim_setargument(int index, uint32_t word0, uint32_t word1);
// Value type of an argument, -1 when there is none.
int vk_pim_getargumenttype(int index);

// Plugin-argument mode: the accessors read and write the plugin parameter slots.
int vk_pim_ispluginargument();
void vk_pim_pluginargumentbegin();
void vk_pim_pluginargumentend();

// ---------------------------------------------------------------------------------------------
// Bound operations: binders, import processing, the call keyword and execution errors

// Result kind of a bound operation, kept in the int value of its "callcfunction" operand 0.
enum { vk_pim_linkint = 0, vk_pim_linkfloat = 1, vk_pim_linklong = 2 };

// A bound operation: no parameters (it reads its arguments through the accessors); an int, long
// or pointer result, or a float result for the float binder (stored under this type, and always
// called through the type it has: its call type is kept with the binding).
typedef int (*vk_tpimfunction)();
typedef float (*vk_tpimfloatfunction)();
typedef vk_long (*vk_tpimlongfunction)();
typedef void *(*vk_tpimvoidfunction)();
// Call types: the native result of a bound operation. The link kind that scripts and the
// disassembly see is 0, 1, 2 and 2.
enum { vk_pim_callint = 0, vk_pim_callfloat = 1, vk_pim_calllong = 2, vk_pim_callvoid = 3 };

// Binds function to every "callcfunction" operand 0 named name (case folded) in the class. 0 when
// at least one was bound, -1 otherwise. A null class enters the function into the named-callback
// registry under the name instead (replacing an entry's function) and gives -1.
int vk_pim_registerintfunction(vk_tpim *c, const char *name, vk_tpimfunction function);
int vk_pim_registerfloatfunction(vk_tpim *c, const char *name, vk_tpimfunction function);
int vk_pim_registerlongfunction(vk_tpim *c, const char *name, vk_tpimfunction function);
int vk_pim_registervoidfunction(vk_tpim *c, const char *name, vk_tpimfunction function);

// Offers every import name of the class to every registry entry named "vk_pim_importcb" (class,
// name and phase 1 in parameter slots 0 to 2). While the callbacks run, the built-in archive (when
// one is set) is mounted from the memory file "morvelan_filebuffer.dsk".
void vk_pim_processimport(vk_tpim *c);
// The built-in archive the shell carries (null and 0: none), which import processing mounts. The
// block stays the caller's.
void vk_pim_setbuiltinarchive(const void *block, int size);
// Runs every registry entry named "vk_pim_importcb" with the class (or null), the import name and
// the phase (1 bind, 0 declare) in parameter slots 0 to 2; gives the number of entries run.
int vk_pim_runimport(vk_tpim *c, const char *name, int phase);

// One script-visible operation of a module: full name, wrapper and call type.
struct vk_tpimbinding {
  const char *name;
  vk_tpimfunction function;
  int calltype;
};
vk_tpimbinding vk_pim_bindint(const char *name, int (*function)());
vk_tpimbinding vk_pim_bindfloat(const char *name, float (*function)());
vk_tpimbinding vk_pim_bindlong(const char *name, vk_long (*function)());
vk_tpimbinding vk_pim_bindvoid(const char *name, void *(*function)());
// The import protocol every module callback follows: reads the class, the import name and the
// phase from slots 0 to 2; answers "morvelanvk.<module>", "morvelanvk" and "all" (case folded)
// with 1, anything else with 0. Phase 1 binds the table into the class (or, for a null class,
// into the registry); phase 0 loads the module's declaration pack, when the program carries one,
// into the declaration tables.
int vk_pim_importmodule(const char *module, const vk_tpimbinding *table, int count);
// While a lister is set, a module callback that answers an import name hands its table to the
// lister instead of binding or declaring anything (the build step that makes the declaration
// packs reads the tables this way). Null switches listing off.
typedef void (*vk_tpimdeclarationlister)(const char *module, const vk_tpimbinding *table, int count);
void vk_pim_setdeclarationlister(vk_tpimdeclarationlister lister);

// The pim module's own import callback; ginstall is the same callback.
int vk_pim_importcb();
int vk_pim_ginstall();
// Debugging aids: the status display (classes, position, and at debug mode 2 the stacks and the
// variables), the breakpoint that stops before the next instruction, a run-to position (ignored
// outside the class's code), the compiler error count (never raised by this run-time) and the
// running class, address and source line (null and 0 when idle; the name is then left as it is).
void vk_pim_displaystatus();
void vk_pim_setbreakpoint();
void vk_pim_setuserbreakpoint(vk_tpim *c, int address);
int vk_pim_getnberrorfound();
void vk_pim_clearerrorfound();
void vk_pim_getcurrentclass(char *classname, vk_tpim **c, int *address, int *line);

// Copies the symbol text of argument n of the current call (without a leading "string::").
int vk_pim_getargumentsymbol(int index, char *buffer);

// Handler of "callcfunction": calls the operand-0 operation and spreads its result over $d0,
// $f0 and $a0; an unbound operand is skipped.
int vk_pim_execcallcfunction(vk_tpiminstruction *i);
// Reports a bound operation's invalid argument (five console lines: the running class and line,
// the reporting source file and line) and asks the debugger to stop before the next instruction.
void vk_pim_executionerror(const char *file, int line);
// Result registers: an int (or pointer) v gives $d0 = $a0 = v and $f0 = v converted; a float x gives
// $f0 = x and $d0 = $a0 = x truncated toward zero.
void vk_pim_setresultint(int value);
void vk_pim_setresultfloat(float value);
// Running class name, class, instruction index and script line; nothing written when idle.
void vk_pim_getcurrentlocation(char *classname, vk_tpim **c, int *instruction, int *line);

// Remaining computing keywords: exchange, logic, division, shifts, bitwise
// tests, casts into the result registers, and the memory peeks and pokes.
int vk_pim_execxchg(vk_tpiminstruction *i);
int vk_pim_execnot(vk_tpiminstruction *i);
int vk_pim_execor(vk_tpiminstruction *i);
int vk_pim_execand(vk_tpiminstruction *i);
int vk_pim_execxor(vk_tpiminstruction *i);
int vk_pim_execneg(vk_tpiminstruction *i);
int vk_pim_execdiv(vk_tpiminstruction *i);
int vk_pim_execmod(vk_tpiminstruction *i);
int vk_pim_execabs(vk_tpiminstruction *i);
int vk_pim_execsqrt(vk_tpiminstruction *i);
int vk_pim_execsal(vk_tpiminstruction *i);
int vk_pim_execsar(vk_tpiminstruction *i);
int vk_pim_execifor(vk_tpiminstruction *i);
int vk_pim_execifnotor(vk_tpiminstruction *i);
int vk_pim_execifand(vk_tpiminstruction *i);
int vk_pim_execifnotand(vk_tpiminstruction *i);
int vk_pim_execifxor(vk_tpiminstruction *i);
int vk_pim_execifnotxor(vk_tpiminstruction *i);
int vk_pim_execcasttoint(vk_tpiminstruction *i);
int vk_pim_execcasttofloat(vk_tpiminstruction *i);
int vk_pim_execcasttolong(vk_tpiminstruction *i);
int vk_pim_execcasttovoid(vk_tpiminstruction *i);
// Peeks and pokes (the "cpu" keywords share them: both use the processor's byte order). A cell
// address below 4096, null included, is reported as an execution error: a peek then gives 0 in the
// result registers and a poke stores nothing.
int vk_pim_execpeekint8(vk_tpiminstruction *i);
int vk_pim_execpeekuint8(vk_tpiminstruction *i);
int vk_pim_execpeekint16(vk_tpiminstruction *i);
int vk_pim_execpeekuint16(vk_tpiminstruction *i);
int vk_pim_execpeekfloat64(vk_tpiminstruction *i);
int vk_pim_execpeekint(vk_tpiminstruction *i);
int vk_pim_execpeekfloat(vk_tpiminstruction *i);
int vk_pim_execpeeklong(vk_tpiminstruction *i);
int vk_pim_execpeekvoid(vk_tpiminstruction *i);
int vk_pim_execpokeint8(vk_tpiminstruction *i);
int vk_pim_execpokeint16(vk_tpiminstruction *i);
int vk_pim_execpokefloat64(vk_tpiminstruction *i);
int vk_pim_execpokeint(vk_tpiminstruction *i);
int vk_pim_execpokefloat(vk_tpiminstruction *i);
int vk_pim_execpokelong(vk_tpiminstruction *i);
int vk_pim_execpokevoid(vk_tpiminstruction *i);

// ---------------------------------------------------------------------------------------------
// Class lifetime, queries, variables, constants, cloned variable sets and the data stack

// Drops one reference; below 0 the class is released: its variables leave the shared table
// (later cells move down), it leaves its link group and every remaining class is linked again.
// The last class takes the variable table, registers included, and the stacks with it.
// Releasing a class that is running (or waits in a run for a class it called) is refused with a
// report: its code would be pulled from under the run. 0 done, -1 null or refused.
int vk_pim_free(vk_tpim *c);
// Drops one reference of every class of the class's link group, releases those below 0 and
// removes the group; -1 when the class is in no group or a release is refused.
int vk_pim_freelink(vk_tpim *c);
// Removes a class from the loaded classes; when none is left the stacks are released.
void vk_pim_deletecontainer(vk_tpim *c);
int vk_pim_addref(vk_tpim *c);
int vk_pim_getref(vk_tpim *c);
void *vk_pim_getparentclass(vk_tpim *c);
void vk_pim_setparentclass(vk_tpim *c, void *parentclass, vk_tdeleteparentclass deleteparentclass);
int vk_pim_getnbclass();
vk_tpim *vk_pim_getindexedclass(int index);
const char *vk_pim_getclassname(vk_tpim *c);
int vk_pim_getnblink(vk_tpim *c);
vk_tpim *vk_pim_getlink(vk_tpim *c, int index);
int vk_pim_getnbadress(vk_tpim *c);

// Drops the texts a linked class no longer needs: operand texts become "unreferenced" (string
// literals, and the names of variable operands so that later links still find their cells, are
// kept), labels containing "@" become "@unreferenced", table names "unreferenced". Values that a
// script copied from string literals before the call point at texts that are gone: call it before
// running code that keeps them. The link form works on the class's link group, the all form on
// every loaded class.
void vk_pim_optimizememory(vk_tpim *c);
void vk_pim_optimizememorylink(vk_tpim *c);
void vk_pim_optimizememoryall();

// Global variables by index (registers first); a name is tried as "class::name", then alone.
int vk_pim_getnbvariable();
int vk_pim_getnamedvariable(vk_tpim *c, const char *name);
const char *vk_pim_getvariablename(int index);
int vk_pim_getvariabletype(vk_tpim *c, const char *name);
int vk_pim_getindexedvariabletype(int index);
int vk_pim_getvariableint(int index);
vk_long vk_pim_getvariablelong(int index);
void *vk_pim_getvariablevoid(int index);
float vk_pim_getvariablefloat(int index);
int vk_pim_setvariableint(int index, int value);
int vk_pim_setvariablelong(int index, vk_long value);
int vk_pim_setvariablevoid(int index, void *value);
int vk_pim_setvariablefloat(int index, float value);
int vk_pim_getvariabledresult();
// vk_pim_getvariabledresult(), read in place when the result variable holds an int.
inline int vk_pim_getintresultinline() {
  const vk_tpimstate &s = vk_pimstate;
  if (s.nbvariable > 0 && s.variables && s.variables[0].type == vk_pim_typeint)
    return static_cast<int>(s.variables[0].value[0]);
  return vk_pim_getvariabledresult();
}
float vk_pim_getvariablefresult();
vk_long vk_pim_getvariablelresult();
void *vk_pim_getvariablearesult();

// Every constant operand slot of the class bearing the name; 0 found, -1 otherwise.
int vk_pim_modifyconstint(vk_tpim *c, const char *name, int value);
int vk_pim_modifyconstlong(vk_tpim *c, const char *name, vk_long value);
int vk_pim_modifyconstvoid(vk_tpim *c, const char *name, void *value);
int vk_pim_modifyconstfloat(vk_tpim *c, const char *name, float value);

// A cloned set: both value words of each of the class's variables, 8 bytes each, in list order.
int vk_pim_getsizeclonedvar(vk_tpim *c);
int vk_pim_getnbclonedvar(vk_tpim *c);
void vk_pim_clonevar(vk_tpim *c, void *buffer);
void vk_pim_restoreclonedvar(vk_tpim *c, const void *buffer);
void vk_pim_restorenovoidclonedvar(vk_tpim *c, const void *buffer);
int vk_pim_getnamedclonedvar(vk_tpim *c, const char *name);
int vk_pim_getclonedvarint(vk_tpim *c, const void *buffer, int position);
vk_long vk_pim_getclonedvarlong(vk_tpim *c, const void *buffer, int position);
void *vk_pim_getclonedvarvoid(vk_tpim *c, const void *buffer, int position);
float vk_pim_getclonedvarfloat(vk_tpim *c, const void *buffer, int position);
void vk_pim_setclonedvarint(vk_tpim *c, void *buffer, int position, int value);
void vk_pim_setclonedvarlong(vk_tpim *c, void *buffer, int position, vk_long value);
void vk_pim_setclonedvarvoid(vk_tpim *c, void *buffer, int position, void *value);
void vk_pim_setclonedvarfloat(vk_tpim *c, void *buffer, int position, float value);

// Data stack; every operation gives -1 when no class is loaded. A pop from an empty stack
// reports, gives 0 and -1.
int vk_pim_pushint(int value);
int vk_pim_pushfloat(float value);
int vk_pim_pushlong(vk_long value);
int vk_pim_pushvoid(void *value);
int vk_pim_popint(int *value);
int vk_pim_popfloat(float *value);
int vk_pim_poplong(vk_long *value);
int vk_pim_popvoid(void **value);
// vk_pim_pushint(value), written in place while the data stack has room (the call reports and
// grows it): for callers that push before every run of a method, every frame.
inline int vk_pim_pushintinline(int value) {
  vk_tpimstate &s = vk_pimstate;
  if (s.nbclass == 0 || s.datacount >= s.datacapacity) return vk_pim_pushint(value);
  vk_tpimvariable &e = s.data[s.datacount++];
  e.type = vk_pim_typeint;
  e.value[0] = static_cast<uint32_t>(value);
  e.value[1] = 0;
  return 0;
}
