// The pim keyword table, the registry of loaded classes with their link groups and shared
// variable table, and the linker that turns a class into threaded code.
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_textdocument.h"
#include "script/vk_pim.h"
#include "script/vk_pimdebugger.h"

namespace {

// Compile callbacks for the table's third column: "rem" is the one row that answers 1, all other
// rows answer 0.
int compilenothing() { return 0; }
int compilerem() { return 1; }

}  // namespace

#define VK_KW(name, code, exec) {name, code, compilenothing, exec}
// A null execute handler marks a keyword that cannot run. vk_pim_compilesetreference reports such
// a code and vk_pim_basehandler runs it as a nop. The three rows out of place (0x53 to 0x55) are
// all of this kind, so indexing the table by code still finds the right execute entry.
#define VK_KC(name, code) {name, code, compilenothing, nullptr}

// Row position equals the code except for rows 0x53..0x55. Rows without an execute handler
// belong to keywords that only a compiler acts on (or whose handler is not part of this unit).
const vk_tpimkeyword vk_tpimkeywordtable[vk_pim_nbkeyword] = {
    {"rem", 0x00, compilerem, nullptr},
    VK_KW("nop", 0x01, vk_pim_execnop),
    VK_KW("goto", 0x02, vk_pim_execgoto),
    VK_KW("gosub", 0x03, vk_pim_execgosub),
    VK_KW("callfunction", 0x04, vk_pim_execcallfunction),
    VK_KW("callpimfunction", 0x05, vk_pim_execcallpimfunction),
    VK_KW("pushreg", 0x06, vk_pim_execpushreg),
    VK_KW("popreg", 0x07, vk_pim_execpopreg),
    VK_KW("setreg", 0x08, vk_pim_execsetreg),
    VK_KW("return", 0x09, vk_pim_execreturn),
    VK_KW("ret", 0x0a, vk_pim_execret),
    VK_KW("end", 0x0b, vk_pim_execend),
    VK_KW("breakpoint", 0x0c, vk_pim_execbreakpoint),
    VK_KW("getstackpointer", 0x0d, vk_pim_execgetstackpointer),
    VK_KW("push", 0x0e, vk_pim_execpush),
    VK_KW("pop", 0x0f, vk_pim_execpop),
    VK_KW("pushstring", 0x10, vk_pim_execpushstring),
    VK_KW("popstring", 0x11, vk_pim_execpopstring),
    VK_KW("get", 0x12, vk_pim_execget),
    VK_KW("put", 0x13, vk_pim_execput),
    VK_KW("mov", 0x14, vk_pim_execmov),
    VK_KW("xchg", 0x15, vk_pim_execxchg),
    VK_KW("not", 0x16, vk_pim_execnot),
    VK_KW("or", 0x17, vk_pim_execor),
    VK_KW("and", 0x18, vk_pim_execand),
    VK_KW("xor", 0x19, vk_pim_execxor),
    VK_KW("neg", 0x1a, vk_pim_execneg),
    VK_KW("add", 0x1b, vk_pim_execadd),
    VK_KW("sub", 0x1c, vk_pim_execsub),
    VK_KW("mul", 0x1d, vk_pim_execmul),
    VK_KW("div", 0x1e, vk_pim_execdiv),
    VK_KW("mod", 0x1f, vk_pim_execmod),
    VK_KW("abs", 0x20, vk_pim_execabs),
    VK_KW("sqrt", 0x21, vk_pim_execsqrt),
    VK_KW("sal", 0x22, vk_pim_execsal),
    VK_KW("sar", 0x23, vk_pim_execsar),
    VK_KW("ifequ", 0x24, vk_pim_execifequ),
    VK_KW("ifnotequ", 0x25, vk_pim_execifnotequ),
    VK_KW("ifgreat", 0x26, vk_pim_execifgreat),
    VK_KW("ifgreatequ", 0x27, vk_pim_execifgreatequ),
    VK_KW("iflow", 0x28, vk_pim_execiflow),
    VK_KW("iflowequ", 0x29, vk_pim_execiflowequ),
    VK_KW("ifor", 0x2a, vk_pim_execifor),
    VK_KW("ifnotor", 0x2b, vk_pim_execifnotor),
    VK_KW("ifand", 0x2c, vk_pim_execifand),
    VK_KW("ifnotand", 0x2d, vk_pim_execifnotand),
    VK_KW("ifxor", 0x2e, vk_pim_execifxor),
    VK_KW("ifnotxor", 0x2f, vk_pim_execifnotxor),
    VK_KW("peekint8", 0x30, vk_pim_execpeekint8),
    VK_KW("peekuint8", 0x31, vk_pim_execpeekuint8),
    VK_KW("peekint16", 0x32, vk_pim_execpeekint16),
    VK_KW("peekuint16", 0x33, vk_pim_execpeekuint16),
    VK_KW("peekfloat64", 0x34, vk_pim_execpeekfloat64),
    VK_KW("peekint", 0x35, vk_pim_execpeekint),
    VK_KW("peekfloat", 0x36, vk_pim_execpeekfloat),
    VK_KW("peeklong", 0x37, vk_pim_execpeeklong),
    VK_KW("peekvoid", 0x38, vk_pim_execpeekvoid),
    VK_KW("pokeint8", 0x39, vk_pim_execpokeint8),
    VK_KW("pokeint16", 0x3a, vk_pim_execpokeint16),
    VK_KW("pokefloat64", 0x3b, vk_pim_execpokefloat64),
    VK_KW("pokeint", 0x3c, vk_pim_execpokeint),
    VK_KW("pokefloat", 0x3d, vk_pim_execpokefloat),
    VK_KW("pokelong", 0x3e, vk_pim_execpokelong),
    VK_KW("pokevoid", 0x3f, vk_pim_execpokevoid),
    VK_KW("peekint16cpu", 0x40, vk_pim_execpeekint16),
    VK_KW("peekuint16cpu", 0x41, vk_pim_execpeekuint16),
    VK_KW("peekfloat64cpu", 0x42, vk_pim_execpeekfloat64),
    VK_KW("peekintcpu", 0x43, vk_pim_execpeekint),
    VK_KW("peekfloatcpu", 0x44, vk_pim_execpeekfloat),
    VK_KW("peeklongcpu", 0x45, vk_pim_execpeeklong),
    VK_KW("peekvoidcpu", 0x46, vk_pim_execpeekvoid),
    VK_KW("pokeint16cpu", 0x47, vk_pim_execpokeint16),
    VK_KW("pokefloat64cpu", 0x48, vk_pim_execpokefloat64),
    VK_KW("pokeintcpu", 0x49, vk_pim_execpokeint),
    VK_KW("pokefloatcpu", 0x4a, vk_pim_execpokefloat),
    VK_KW("pokelongcpu", 0x4b, vk_pim_execpokelong),
    VK_KW("pokevoidcpu", 0x4c, vk_pim_execpokevoid),
    VK_KW("addressof", 0x4d, vk_pim_execaddressof),
    VK_KW("casttoint", 0x4e, vk_pim_execcasttoint),
    VK_KW("casttofloat", 0x4f, vk_pim_execcasttofloat),
    VK_KW("casttolong", 0x50, vk_pim_execcasttolong),
    VK_KW("casttovoid", 0x51, vk_pim_execcasttovoid),
    VK_KW("callcfunction", 0x52, vk_pim_execcallcfunction),
    VK_KC("resetlinecounter", 0x55),
    VK_KC("group", 0x53),
    VK_KC("endgroup", 0x54),
    VK_KC("declarefunction", 0x56),
    VK_KC("function", 0x57),
    VK_KC("endfunction", 0x58),
    VK_KC("dim", 0x59),
    VK_KC("declarepimfunction", 0x5a),
    VK_KC("label", 0x5b),
    VK_KC("declareexternfunction", 0x5c),
    VK_KC("conststring", 0x5d),
    VK_KC("labeldata", 0x5e),
    VK_KC("databyte", 0x5f),
    VK_KC("dataint", 0x60),
    VK_KC("datafloat", 0x61),
    VK_KC("datalong", 0x62),
    VK_KC("datastring", 0x63),
    VK_KC("stringblock", 0x64),
    VK_KC("endstringblock", 0x65),
    VK_KC("define", 0x66),
    VK_KC("undefine", 0x67),
    VK_KC("const", 0x68),
    VK_KC("enum", 0x69),
    VK_KC("endenum", 0x6a),
    VK_KC("typedef", 0x6b),
    VK_KC("type", 0x6c),
    VK_KC("endtype", 0x6d),
    VK_KC("template", 0x6e),
    VK_KC("endtemplate", 0x6f),
    VK_KC("ifdef", 0x70),
    VK_KC("ifndef", 0x71),
    VK_KC("elsedef", 0x72),
    VK_KC("enddef", 0x73),
    VK_KC("class", 0x74),
    VK_KC("include", 0x75),
    VK_KC("import", 0x76),
    VK_KC("if", 0x77),
    VK_KC("if2", 0x78),
    VK_KC("if3", 0x79),
    VK_KC("if4", 0x7a),
    VK_KC("if5", 0x7b),
    VK_KC("if6", 0x7c),
    VK_KC("if7", 0x7d),
    VK_KC("if8", 0x7e),
    VK_KC("ifequ_then", 0x7f),
    VK_KC("ifnotequ_then", 0x80),
    VK_KC("ifgreat_then", 0x81),
    VK_KC("ifgreatequ_then", 0x82),
    VK_KC("iflow_then", 0x83),
    VK_KC("iflowequ_then", 0x84),
    VK_KC("ifor_then", 0x85),
    VK_KC("ifnotor_then", 0x86),
    VK_KC("ifand_then", 0x87),
    VK_KC("ifnotand_then", 0x88),
    VK_KC("ifxor_then", 0x89),
    VK_KC("ifnotxor_then", 0x8a),
    VK_KC("elseif", 0x8b),
    VK_KC("elseif2", 0x8c),
    VK_KC("elseif3", 0x8d),
    VK_KC("elseif4", 0x8e),
    VK_KC("elseif5", 0x8f),
    VK_KC("elseif6", 0x90),
    VK_KC("elseif7", 0x91),
    VK_KC("elseif8", 0x92),
    VK_KC("elseifequ_then", 0x93),
    VK_KC("elseifnotequ_then", 0x94),
    VK_KC("elseifgreat_then", 0x95),
    VK_KC("elseifgreatequ_then", 0x96),
    VK_KC("elseiflow_then", 0x97),
    VK_KC("elseiflowequ_then", 0x98),
    VK_KC("elseifor_then", 0x99),
    VK_KC("elseifnotor_then", 0x9a),
    VK_KC("elseifand_then", 0x9b),
    VK_KC("elseifnotand_then", 0x9c),
    VK_KC("elseifxor_then", 0x9d),
    VK_KC("elseifnotxor_then", 0x9e),
    VK_KC("else", 0x9f),
    VK_KC("endif", 0xa0),
    VK_KC("select", 0xa1),
    VK_KC("case", 0xa2),
    VK_KC("default", 0xa3),
    VK_KC("endselect", 0xa4),
    VK_KC("for", 0xa5),
    VK_KC("next", 0xa6),
    VK_KC("while", 0xa7),
    VK_KC("wend", 0xa8),
    VK_KC("do", 0xa9),
    VK_KC("loopwhile", 0xaa),
    VK_KC("break", 0xab),
    VK_KC("continue", 0xac),
    VK_KC("classtype", 0xad),
    VK_KC("useclass", 0xae),
    VK_KC("{", 0xaf),
    VK_KC("}", 0xb0),
};

#undef VK_KW
#undef VK_KC

// ---------------------------------------------------------------------------------------------
// Classes, groups and the variable table

namespace {

// Sizes are counted in elements and turned into bytes here. The block may move, so each caller
// stores the result back, and addresses taken inside the old block have to be taken again.
template <typename T>
T *resize(T *array, int count, const char *file, int line) {
  return static_cast<T *>(vk_mem_realloc(array, count * static_cast<int>(sizeof(T)), file, line));
}

// Runs past the last instruction of every class: leaving the code ends the run with a report.
int execoutofcode(vk_tpiminstruction *i) {
  vk_tpim *c = vk_pim_currentclass;
  // The sentinel is not a source line, so the report names the line of the last real instruction,
  // or 0 for an empty class.
  vk_pim_reporterror("Error: vk_pim_execute() end of code reached", c ? c->name : nullptr,
                     c && c->nbinstruction ? c->instructions[c->nbinstruction - 1].line : 0);
  (void)i;
  vk_pimstate.debugstate = 1;
  return -1;
}

// Operands each keyword reads; an instruction stored with fewer cannot run.
int minoperands(int code) {
  // The counts guard the handlers' direct access to their operands. For example "ifequ" (0x24)
  // needs 3, so one stored with 2 operands is given execbadoperands by vk_pim_basehandler. The
  // default of 0 covers keywords such as "nop" and "ret" as well as those without a handler.
  switch (code) {
    case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x08: case 0x0d: case 0x0e:
    case 0x0f: case 0x10: case 0x12: case 0x13: case 0x4d:
    case 0x16: case 0x1a: case 0x21: case 0x4e: case 0x4f: case 0x50: case 0x51: case 0x52:
      return 1;
    case 0x05: case 0x14: case 0x1b: case 0x1c:
    case 0x15: case 0x17: case 0x18: case 0x19: case 0x1d: case 0x1e: case 0x1f: case 0x20: case 0x22: case 0x23:
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37: case 0x38:
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46:
      return 2;
    case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
    case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: case 0x2f:
    case 0x39: case 0x3a: case 0x3b: case 0x3c: case 0x3d: case 0x3e: case 0x3f:
    case 0x47: case 0x48: case 0x49: case 0x4a: case 0x4b: case 0x4c:
      return 3;
    default:
      return 0;
  }
}

// Takes the place of the keyword's own handler, which would read operands that are not there. It
// reports the instruction's own line and ends like execoutofcode, with debugstate 1 and -1.
int execbadoperands(vk_tpiminstruction *i) {
  vk_tpim *c = vk_pim_currentclass;
  vk_pim_reporterror("Error: vk_pim_execute() operand missing", c ? c->name : nullptr, i->line);
  vk_pimstate.debugstate = 1;
  return -1;
}

// Creates the register variables as the first entries of the shared table. vk_pim_addclass calls
// it while the table is empty, so register r of prefix k sits at index r * 3 + k: $d0 is 0, $f0 is
// 1, $a0 is 2 and $a1 is 5. Names and variables are added in step because a name's index is also
// its variable's index.
void appendregisters() {
  vk_tpimstate &s = vk_pimstate;
  if (s.variablenames == nullptr) s.variablenames = vk_pim_namesnew();
  // The growth must cover three entries for each register, as the loop below fills them without
  // checking.
  s.variables = resize(s.variables, s.nbvariable + vk_pim_nbregistervariable, VK_HERE);
  static const char prefix[3] = {'d', 'f', 'a'};
  for (int r = 0; r < vk_pim_nbregister; r++)
    for (int k = 0; k < 3; k++) {
      char name[8];
      snprintf(name, sizeof name, "$%c%d", prefix[k], r);
      vk_pim_namesadd(s.variablenames, name);
      vk_tpimvariable &v = s.variables[s.nbvariable++];
      // The position in prefix is also the type number: 0 for d, 1 for f, 2 for a.
      v.type = k;
      v.value[0] = v.value[1] = 0;
    }
}

// The stacks are shared by all classes, so they only grow here and end up as large as the biggest
// request. With a capacity of 256, a request for 100 changes nothing and one for 1024 reallocates.
template <typename T>
void raisestack(int count, int *capacity, T **array) {
  if (count <= *capacity) return;
  *array = resize(*array, count, VK_HERE);
  *capacity = count;
}

// Lower-cases ASCII letters only ('C', 67, becomes 'c', 99); other bytes pass unchanged.
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when text starts with the class name followed by "::"; rest points after it.
bool qualified(const char *text, const char *name, const char **rest) {
  int n = vk_str_getsize(name);
  // A text shorter than the name stops here, because its closing zero differs from the name's
  // character, so nothing past its end is read.
  for (int i = 0; i < n; i++)
    if (fold(text[i]) != fold(name[i])) return false;
  // With the name "main", "Main::loop" passes and rest points at "loop" (index 6), while
  // "mainloop::x" fails because index 4 holds 'l'. On failure rest is left unset.
  if (text[n] != ':' || text[n + 1] != ':') return false;
  *rest = text + n + 2;
  return true;
}

// Address of table t of a data area, null for a table index or offset outside it.
void *tableaddress(uint8_t *data, int datasize, const int *tables, int nbtable, int t) {
  if (t < 0 || t >= nbtable || data == nullptr) return nullptr;
  // An offset equal to datasize is accepted, as it is by the loader: it belongs to an empty table
  // at the end of the area. With 16 bytes of data the offsets 0 to 16 pass.
  if (tables[t] < 0 || tables[t] > datasize) return nullptr;
  return data + tables[t];
}

// Writes the same number as integer and float so that either view of the operand agrees. The float
// is rounded for large values such as addresses; ivalue stays exact. The symbol is kept, so the
// operand can be looked up again on a later link.
void setconstant(vk_tpimoperand *o, int kind, int value, void *pointer) {
  o->kind = kind;
  o->ivalue = value;
  o->fvalue = static_cast<float>(value);
  o->pvalue = pointer;
}

// Marks an operand that has no target yet: -1 in both number fields and a null pointer. Later link
// passes leave it so until a target is found.
void unbound(vk_tpimoperand *o, int kind) {
  o->kind = kind;
  o->ivalue = -1;
  o->fvalue = -1.0f;
  o->pvalue = nullptr;
}

// What one pass over a class needs to know, filled by vk_pim_compilesetreference. first holds
// until the class carries vk_pim_flaglinked, and group is -1 for a class in no group.
struct linkcontext {
  vk_tpim *c;
  bool first;
  int group;
  int index;  // position of c among the loaded classes
};

// Decides which classes may supply a name. A first link sees all of them. A relink sees only
// classes outside the own group that were added later, since earlier ones were already searched.
// For example class 2 of group {2, 3}, with five classes loaded, sees only class 4.
bool visible(const linkcontext &x, int k) {
  if (x.first) return true;
  vk_tpim *candidate = vk_pimstate.classes[k];
  if (x.group >= 0) {
    const vk_tpimgroup &g = vk_pimstate.groups[x.group];
    for (int j = 0; j < g.nbclass; j++)
      if (g.classes[j] == candidate) return false;
  }
  return k >= x.index;
}

// "callpimfunction" operand 1: a class name, "::" and one of its labels.
void resolvepimlabel(const linkcontext &x, vk_tpiminstruction *i, vk_tpimoperand *o, const char *t) {
  // The search goes on after a match, so the last matching class would win. The loader refuses a
  // second class of the same name, which leaves one candidate.
  for (int k = 0; k < vk_pimstate.nbclass; k++) {
    if (!visible(x, k)) continue;
    vk_tpim *target = vk_pimstate.classes[k];
    const char *rest;
    if (!qualified(t, target->name, &rest)) continue;
    int l = vk_pim_namesfind(target->labelnames, rest);
    if (l < 0 || l >= target->nblabel) continue;
    int address = target->labels[l].instruction;
    // A label may stand just past the last instruction, where only the sentinel lies; such a label
    // is not taken as a call target.
    if (address < 0 || address >= target->nbinstruction) continue;
    // One text binds both operands: the class goes to operand 0 and the label to operand 1.
    // Operand 0 must therefore be linked first, or its reset to unbound would wipe out the class
    // stored here.
    setconstant(&i->operands[0], vk_pim_kindpimclass, static_cast<int>(vk_ptrtoword(target)), target);
    setconstant(o, vk_pim_kindpimlabel, address, &target->instructions[address]);
  }
}

// Looks the text up among the variables, then among the other classes' names.
void resolvename(const linkcontext &x, vk_tpimoperand *o, const char *t) {
  // The class's own variable is tried before a global of the same name: in class "menu" the text
  // "score" is first looked up as "menu::score" and then as "score". Class names come last.
  // Without a match the operand keeps what it held on entry.
  vk_tpimstate &s = vk_pimstate;
  int v = -1;
  int n = vk_str_getsize(x.c->name), m = vk_str_getsize(t);
  // The joined name has to fit a vk_tstring; when it is too long only the plain name is looked up.
  if (n + 2 + m <= vk_stringmax) {
    vk_tstring full;
    vk_str_copy(full, x.c->name);
    vk_str_append(full, "::");
    vk_str_append(full, t);
    v = vk_pim_namesfind(s.variablenames, full);
  }
  if (v < 0) v = vk_pim_namesfind(s.variablenames, t);
  if (v >= 0 && v < s.nbvariable) {
    // Types above vk_pim_typelong are lowered in the shared table itself, so every class that uses
    // the variable sees the change.
    if (s.variables[v].type > vk_pim_typelong) s.variables[v].type = vk_pim_typelong;
    // A kind of zero or more is the variable's index, which is how later passes recognise a
    // variable operand. pvalue points into the shared table and goes stale when that table is
    // reallocated, so the classes must be linked again after variables are added.
    o->kind = v;
    o->ivalue = s.variables[v].type;
    o->fvalue = static_cast<float>(v);
    o->pvalue = &s.variables[v].value[0];
    return;
  }
  if (o->kind >= 0) {
    // The variable went with its class: the operand no longer points into the table.
    setconstant(o, vk_pim_kindint, 0, nullptr);
    return;
  }
  for (int k = 0; k < s.nbclass; k++) {
    if (!visible(x, k)) continue;
    vk_tpim *target = s.classes[k];
    // "class::" alone is 7 characters, so a longer text is needed for a name to follow.
    // "class::menu" yields the class itself rather than something inside it.
    if (fold(t[0]) == 'c' && vk_str_getsize(t) > 7) {
      const char *rest;
      if (qualified(t, "class", &rest) && vk_str_cmpcase(rest, target->name) == 0) {
        setconstant(o, vk_pim_kindclass, static_cast<int>(vk_ptrtoword(target)), target);
        return;
      }
    }
    const char *rest;
    // Comparing the first letters is a cheap filter before the full comparison.
    if (fold(target->name[0]) != fold(t[0]) || !qualified(t, target->name, &rest)) continue;
    // Labels are tried before the two table lists, so a label hides a table of the same name in
    // that class.
    int l = vk_pim_namesfind(target->labelnames, rest);
    if (l >= 0 && l < target->nblabel) {
      int address = target->labels[l].instruction;
      if (address >= 0 && address < target->nbinstruction) {
        setconstant(o, vk_pim_kindclasslabel, address, &target->instructions[address]);
        return;
      }
    }
    int tb = vk_pim_namesfind(target->tablenames, rest);
    if (tb >= 0 && tb < target->nbtable) {
      setconstant(o, vk_pim_kindclasstable, tb,
                  tableaddress(target->data, target->datasize, target->tables, target->nbtable, tb));
      return;
    }
    tb = vk_pim_namesfind(target->tablenamesb, rest);
    if (tb >= 0 && tb < target->nbtableb) {
      setconstant(o, vk_pim_kindclasstableb, tb,
                  tableaddress(target->datab, target->datasizeb, target->tablesb, target->nbtableb, tb));
      return;
    }
  }
}

// Binds one operand, and may run many times on it. The first link replaces stored values with
// addresses of this process; later links refresh addresses that may have moved and try names
// against newer classes. The order of the tests matters, as each special form returns before the
// general lookup in resolvename.
void linkoperand(const linkcontext &x, vk_tpiminstruction *i, int k) {
  vk_tpim *c = x.c;
  vk_tpimoperand *o = &i->operands[k];
  const char *t = vk_pim_namesget(c->symbols, o->symbol);
  // Numbers written in the source already have their value from loading and need no lookup.
  if (vk_pim_isliteral(t)) return;
  // An operand whose text was dropped keeps what it was linked to.
  if ((c->flags & vk_pim_flagoptimized) && o->symbol == 0 && !x.first) return;
  if (i->code == vk_pim_codecallcfunction && k == 0) {
    // Reset on the first pass only, so a binding made after that survives each relink.
    if (x.first) unbound(o, vk_pim_kindimport);
    return;
  }
  if (i->code == vk_pim_codecallpimfunction && k <= 1) {
    if (o->kind >= 0) {
      // A class or address held in a variable: its value's address follows the table.
      resolvename(x, o, t);
      // The variable is gone and resolvename left a plain zero. The operand goes back to unbound
      // so that it still has a class or label kind.
      if (o->kind < 0) unbound(o, k == 0 ? vk_pim_kindpimclass : vk_pim_kindpimlabel);
    } else if (k == 0) {
      if (x.first) unbound(o, vk_pim_kindpimclass);
    } else {
      if (x.first) unbound(o, vk_pim_kindpimlabel);
      resolvepimlabel(x, i, o, t);
    }
    return;
  }
  if (o->kind == vk_pim_kindlabel) {
    // Recomputed on every pass from the stored index, because the instruction array can be
    // reallocated. An index outside the code gives null.
    o->pvalue = (o->ivalue >= 0 && o->ivalue < c->nbinstruction) ? &c->instructions[o->ivalue] : nullptr;
    return;
  }
  if (x.first) {
    if (o->kind == vk_pim_kindstring) {
      vk_pim_pointstring(o, t);
      return;
    }
    if (o->kind == vk_pim_kindthis) {
      setconstant(o, vk_pim_kindthis, static_cast<int>(vk_ptrtoword(c)), c);
      return;
    }
    // A script word takes four bytes, so both names become the integer 4, set in the pointer field
    // as well.
    if (vk_str_cmpcase(t, "sizeof::long") == 0 || vk_str_cmpcase(t, "sizeof::void") == 0) {
      setconstant(o, vk_pim_kindint, 4, reinterpret_cast<void *>(4));
      return;
    }
    if (o->kind == vk_pim_kindtable) {
      o->pvalue = tableaddress(c->data, c->datasize, c->tables, c->nbtable, o->ivalue);
      return;
    }
    if (o->kind == vk_pim_kindtableb) {
      o->pvalue = tableaddress(c->datab, c->datasizeb, c->tablesb, c->nbtableb, o->ivalue);
      return;
    }
    // Gives a name that matches nothing the value 0. It also clears the stored kind: one of zero
    // or more would make resolvename treat the operand as a lost variable and return before
    // searching the classes.
    setconstant(o, vk_pim_kindint, 0, nullptr);
  }
  resolvename(x, o, t);
}

// Frees the class only: its entries in the class list, the groups and the shared variable table
// stay as they are. The record itself goes last because the other blocks are reached through it.
void freeclassmemory(vk_tpim *c) {
  vk_textdocument_free(static_cast<vk_twbtexteditor *>(c->source.get()));
  c->source = nullptr;
  vk_pim_namesfree(c->imports);
  vk_mem_dealloc(c->variables, VK_HERE);
  vk_mem_dealloc(c->labels, VK_HERE);
  vk_pim_namesfree(c->labelnames);
  vk_mem_dealloc(c->instructions, VK_HERE);
  vk_mem_dealloc(c->operands, VK_HERE);
  vk_pim_namesfree(c->symbols);
  vk_mem_dealloc(c->tables, VK_HERE);
  vk_pim_namesfree(c->tablenames);
  vk_mem_dealloc(c->data, VK_HERE);
  vk_mem_dealloc(c->tablesb, VK_HERE);
  vk_pim_namesfree(c->tablenamesb);
  vk_mem_dealloc(c->datab, VK_HERE);
  vk_mem_dealloc(c->calltypes, VK_HERE);
  vk_mem_dealloc(c, VK_HERE);
}

}  // namespace

// Only the first character counts, so "12", "-5" and a lone "-" are literals while ".5" is looked
// up as a name. The text must not be null.
int vk_pim_isliteral(const char *text) { return (text[0] >= '0' && text[0] <= '9') || text[0] == '-'; }

int vk_pim_findclass(vk_tpim *c) {
  for (int k = 0; k < vk_pimstate.nbclass; k++)
    if (vk_pimstate.classes[k] == c) return k;
  return -1;
}

// Gives -1 for a class in no group, which visible reads as having no group to exclude.
int vk_pim_findgroup(vk_tpim *c) {
  for (int g = 0; g < vk_pimstate.nbgroup; g++)
    for (int k = 0; k < vk_pimstate.groups[g].nbclass; k++)
      if (vk_pimstate.groups[g].classes[k] == c) return g;
  return -1;
}

// Skips the first 8 characters of the symbol; a shorter symbol gives the empty string at its end.
// An 11-character symbol yields its last 3 characters. The operand points into the symbol's own
// storage, so that text must stay in place while the code can run.
void vk_pim_pointstring(vk_tpimoperand *o, const char *symboltext) {
  int n = vk_str_getsize(symboltext);
  const char *text = n >= 8 ? symboltext + 8 : symboltext + n;
  int address = static_cast<int>(vk_ptrtoword(text));
  o->ivalue = address;
  o->fvalue = static_cast<float>(address);
  o->pvalue = const_cast<char *>(text);
}

// Works in three passes: link the operands, choose a step for each instruction, then chain
// neighbouring steps. The steps are chosen last because they depend on the operand forms that
// linking settles. It can be repeated, and a class already linked follows the relink rules of
// visible and linkoperand.
void vk_pim_compilesetreference(vk_tpim *c) {
  if (c == nullptr) return;
  linkcontext x;
  x.c = c;
  x.first = (c->flags & vk_pim_flaglinked) == 0;
  x.group = vk_pim_findgroup(c);
  x.index = vk_pim_findclass(c);
  for (int n = 0; n < c->nbinstruction; n++) {
    vk_tpiminstruction *i = &c->instructions[n];
    for (int k = 0; k < i->nboperand; k++) linkoperand(x, i, k);
    // The error is reported but linking goes on; the instruction later runs as a nop.
    if (i->code < 0 || i->code >= vk_pim_nbkeyword || vk_tpimkeywordtable[i->code].execute == nullptr)
      vk_pim_reporterror("Internal error", "In function vk_pim_compilesetreference(), error #0", 0);
  }
  // Every operand linked: each instruction takes its keyword's handler, or the one made for its
  // operand forms (with the next instruction, for a loop's counting step).
  auto runsitskeyword = [c](int n) {
    // False when vk_pim_basehandler had to substitute a nop or an error handler. Those
    // instructions must get neither a fast step nor a place in a chain.
    int code = c->instructions[n].code;
    return code >= 0 && code < vk_pim_nbkeyword && vk_pim_basehandler(c, n) == vk_tpimkeywordtable[code].execute;
  };
  for (int n = 0; n < c->nbinstruction; n++) {
    vk_tpiminstruction *i = &c->instructions[n];
    vk_tpimstep e = nullptr;
    if (runsitskeyword(n)) {
      // The following instruction is offered only if it exists and runs its own keyword, so the
      // sentinel is not passed on.
      const vk_tpiminstruction *next = n + 1 < c->nbinstruction && runsitskeyword(n + 1) ? i + 1 : nullptr;
      e = vk_pim_faststep(i, next);
      if (e == nullptr) e = vk_pim_keywordstep;
    } else {
      e = vk_pim_basehandler(c, n) == execbadoperands ? vk_pim_handlerstep<execbadoperands>
                                                        : vk_pim_handlerstep<vk_pim_execnop>;
    }
    i->execute = e;
  }
  // Straight runs of plain operand work take the next instruction's step themselves, up to
  // vk_pim_maxthen in a row (a step that may jump, leave or report ends a run).
  int run = 0;
  // Going backwards, run counts the chained steps directly after the current instruction. At the
  // limit the instruction keeps its plain step and the count restarts. If the limit were 3, seven
  // chainable instructions would give 6, 5 and 4 chained, 3 plain, then 2, 1 and 0 chained.
  for (int n = c->nbinstruction - 1; n >= 0; n--) {
    vk_tpiminstruction *i = &c->instructions[n];
    vk_tpimstep t = run < vk_pim_maxthen && runsitskeyword(n) ? vk_pim_thenstep(i, i->execute) : nullptr;
    if (t) {
      i->execute = t;
      run++;
    } else {
      run = 0;
    }
  }
  // The sentinel after the last instruction.
  if (c->instructions) c->instructions[c->nbinstruction].execute = vk_pim_handlerstep<execoutofcode>;
}

// Picks the handler from the table without any of the fused steps. The address may be 0 to
// nbinstruction, the last being the sentinel.
vk_tpimexecute vk_pim_basehandler(vk_tpim *c, int address) {
  if (address == c->nbinstruction) return execoutofcode;
  const vk_tpiminstruction *i = &c->instructions[address];
  vk_tpimexecute e = nullptr;
  if (i->code >= 0 && i->code < vk_pim_nbkeyword) e = vk_tpimkeywordtable[i->code].execute;
  if (e == nullptr) return vk_pim_execnop;
  // Tested after the null handler, so a keyword that cannot run is a nop whatever its operands. An
  // "add" (0x1b) with one operand ends up here, since it needs two.
  if (i->nboperand < minoperands(i->code) || (i->nboperand > 0 && i->operands == nullptr)) return execbadoperands;
  return e;
}

int vk_pim_newgroup() {
  vk_tpimstate &s = vk_pimstate;
  s.groups = resize(s.groups, s.nbgroup + 1, VK_HERE);
  s.groups[s.nbgroup].nbclass = 0;
  s.groups[s.nbgroup].classes = nullptr;
  return s.nbgroup++;
}

// Groups are known by index, so only the last one can go without shifting others, and only while
// empty. Any other request is ignored. The loader uses it when a file gave no class.
void vk_pim_dropgroup(int group) {
  vk_tpimstate &s = vk_pimstate;
  if (group != s.nbgroup - 1 || s.groups[group].nbclass) return;
  vk_mem_dealloc(s.groups[group].classes, VK_HERE);
  if (--s.nbgroup == 0) {
    vk_mem_dealloc(s.groups, VK_HERE);
    s.groups = nullptr;
  }
}

// Registers a filled class, which vk_pim_uninstall then frees. The class has no execute steps yet
// and the shared table may have moved, so vk_pim_linkall must follow before anything runs.
void vk_pim_addclass(vk_tpim *c, int group, const vk_tpimnewvariable *variables, int nbvariable, int nbstack,
                     int nbstackdata) {
  vk_tpimstate &s = vk_pimstate;
  if (group < 0 || group >= s.nbgroup) group = vk_pim_newgroup();
  // Must come before the class's own variables so that the registers take the first indexes.
  if (s.nbvariable == 0) appendregisters();
  // Every class carries one record past its last instruction (see execoutofcode).
  c->instructions = resize(c->instructions.get(), c->nbinstruction + 1, VK_HERE);
  // nbinstruction is not raised, so loops over the code skip this record. It takes the last
  // instruction's line.
  memset(&c->instructions[c->nbinstruction], 0, sizeof(vk_tpiminstruction));
  c->instructions[c->nbinstruction].line = c->nbinstruction ? c->instructions[c->nbinstruction - 1].line : 0;
  if (nbvariable > 0) {
    s.variables = resize(s.variables, s.nbvariable + nbvariable, VK_HERE);
    c->variables = resize(c->variables.get(), c->nbvariable + nbvariable, VK_HERE);
    for (int k = 0; k < nbvariable; k++) {
      vk_pim_namesadd(s.variablenames, variables[k].name);
      vk_tpimvariable &v = s.variables[s.nbvariable];
      v.type = variables[k].type;
      v.value[0] = variables[k].value;
      v.value[1] = 0;
      // The class remembers the shared index of each variable it brought, not the address, which
      // may change.
      c->variables[c->nbvariable++] = s.nbvariable++;
    }
  }
  raisestack(nbstack, &s.stackcapacity, &s.stack);
  raisestack(nbstackdata, &s.datacapacity, &s.data);
  s.classes = resize(s.classes, s.nbclass + 1, VK_HERE);
  s.classes[s.nbclass++] = c;
  vk_tpimgroup &g = s.groups[group];
  g.classes = resize(g.classes.get(), g.nbclass + 1, VK_HERE);
  g.classes[g.nbclass++] = c;
  c->flags |= vk_pim_flagloaded;
}

// Goes over all classes, not just new ones: older ones need fresh variable addresses and may find
// names in the newcomers. Add every class of a load first, so that their instruction arrays have
// stopped moving and they can refer to each other.
void vk_pim_linkall() {
  for (int k = 0; k < vk_pimstate.nbclass; k++) {
    vk_tpim *c = vk_pimstate.classes[k];
    vk_pim_compilesetreference(c);
    c->flags |= vk_pim_flagloaded | vk_pim_flaglinked;
  }
}

// For a class that was not registered, such as one that failed to load; a registered one would
// leave dangling entries in the lists.
void vk_pim_discardclass(vk_tpim *c) {
  if (c) freeclassmemory(c);
}

// Ignores case, so "Menu" and "menu" count as the same class when the loader checks for
// duplicates.
vk_tpim *vk_pim_getnamedclass(const char *name) {
  for (int k = 0; k < vk_pimstate.nbclass; k++)
    if (vk_str_cmpcase(vk_pimstate.classes[k]->name, name) == 0) return vk_pimstate.classes[k];
  return nullptr;
}

// Gives -1 for a null class or an unknown label. The result can equal nbinstruction for a label at
// the end of the code, which is the sentinel's address.
int vk_pim_getlabeladdress(vk_tpim *c, const char *label) {
  if (c == nullptr) return -1;
  int l = vk_pim_namesfind(c->labelnames, label);
  if (l < 0 || l >= c->nblabel) return -1;
  return c->labels[l].instruction;
}

// Groups only refer to classes, so their arrays are freed but not the classes a second time.
// Clearing the state must wait until the end, as it wipes the pointers being freed.
void vk_pim_uninstall() {
  vk_tpimstate &s = vk_pimstate;
  for (int k = 0; k < s.nbclass; k++) freeclassmemory(s.classes[k]);
  for (int g = 0; g < s.nbgroup; g++) vk_mem_dealloc(s.groups[g].classes, VK_HERE);
  vk_mem_dealloc(s.classes, VK_HERE);
  vk_mem_dealloc(s.groups, VK_HERE);
  vk_mem_dealloc(s.variables, VK_HERE);
  vk_pim_namesfree(s.variablenames);
  vk_pim_namesfree(s.unbound);
  vk_mem_dealloc(s.stack, VK_HERE);
  vk_mem_dealloc(s.data, VK_HERE);
  vk_pim_freestringstack();
  vk_pim_freedeclarations();
  memset(&s, 0, sizeof s);
  vk_pim_currentclass = nullptr;
  vk_pim_currentaddress = 0;
  vk_pim_currentinstruction = nullptr;
}

namespace {

// An address that does not fit a script word, refused during a run: the line is printed, the run
// gets an execution error, the operation gives null and the script goes on.
int refuseinrun(const char *text) {
  // Outside a run it answers 0 and does nothing, leaving the refusal to the caller; 1 means it was
  // dealt with here.
  if (vk_pim_currentclass == nullptr) return 0;
  vk_consolsink_print(text, 0);
  vk_pim_executionerror(VK_HERE);
  return 1;
}

// The profiler's frame close: the instructions run since the last frame.
uint32_t frameinstructions() {
  // Read before the reset, so each instruction is counted in one frame only.
  uint32_t count = vk_pim_getnbexecutedinstruction();
  vk_pim_resetnbexecutedinstruction();
  return count;
}

}  // namespace

// Clears the state without freeing anything, so a previous installation must go through
// vk_pim_uninstall first. The zero variable count is what makes the first vk_pim_addclass create
// the registers, and the null current class keeps refuseinrun inactive until a run starts.
void vk_pim_install() {
  memset(&vk_pimstate, 0, sizeof vk_pimstate);
  vk_pim_currentclass = nullptr;
  vk_pim_setdebugger(vk_pim_debugger);
  vk_sys_setrefusehook(refuseinrun);
  vk_profile_setinstructioncounter(frameinstructions);
}
