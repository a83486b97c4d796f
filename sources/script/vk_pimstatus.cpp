// The machine's status display, breakpoints, the compiler error count and the current-class query.
#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "script/vk_pim.h"

namespace {

// "0x" and the address in 8 lower-case hexadecimal digits.
void appendaddress(char *line, const void *pointer) {
  // The address is narrowed to a 32-bit word and passed on as a signed value, so the word
  // 0xffffffff arrives as -1.
  vk_str_appendlonghex(line, vk_long(static_cast<int32_t>(vk_ptrtoword(pointer))));
}

// A null class is accepted: its address is still printed, followed by an empty pair of quotes,
// which is how the status shows that no class is current.
void printclass(const char *label, vk_tpim *c) {
  vk_tstring line;
  vk_str_copy(line, label);
  appendaddress(line, c);
  vk_str_append(line, " \"");
  if (c) vk_str_append(line, c->name);
  vk_str_append(line, "\"");
  vk_winbox_printconsol(line);
}

// A value with its type: "(float)" and the float, "(void)" and the hexadecimal word, or "(int)"
// and the decimal value.
void appendvalue(char *line, const vk_tpimvariable &v) {
  // The type alone decides how the word value[0] is read, and any type other than float or long
  // falls through to the integer form: the word 0xffffffff then prints as "(int)-1".
  if (v.type == vk_pim_typefloat) {
    vk_str_append(line, "(float)");
    vk_str_appendfloat(line, vk_pim_wordfloat(v.value[0]));
  } else if (v.type == vk_pim_typelong) {
    vk_str_append(line, "(void)");
    vk_str_appendlonghex(line, vk_long(static_cast<int32_t>(v.value[0])));
  } else {
    vk_str_append(line, "(int)");
    vk_str_appenddec(line, static_cast<int>(v.value[0]));
  }
}

// The width is not measured from the title, so a caller passes the title's length itself, as 11
// for "Stack state"; change both together.
void printtitle(const char *title, int width) {
  vk_winbox_printconsol(title);
  vk_tstring rule;
  int n = 0;
  // Stopping at vk_stringmax bounds the index of the terminating zero as well; a width of zero or
  // less gives an empty rule.
  for (; n < width && n < vk_stringmax; n++) rule[n] = '-';
  rule[n] = 0;
  vk_winbox_printconsol(rule);
}

void printstacks() {
  const vk_tpimstate &s = vk_pimstate;
  vk_tstring line;
  printtitle("Stack state", 11);
  if (s.stackdepth <= 0) vk_winbox_printconsol("(Empty)");
  for (int k = s.stackdepth - 1; k >= 0; k--) {
    vk_str_copy(line, "Index:(");
    vk_str_appenddec(line, k);
    vk_str_append(line, ")=");
    vk_str_appenddec(line, s.stack[k]);
    vk_winbox_printconsol(line);
  }
  printtitle("Stackdata state", 15);
  if (s.datacount <= 0) vk_winbox_printconsol("(Empty)");
  for (int k = s.datacount - 1; k >= 0; k--) {
    vk_str_copy(line, "Index:(");
    vk_str_appenddec(line, k);
    vk_str_append(line, ")=");
    appendvalue(line, s.data[k]);
    vk_winbox_printconsol(line);
  }
  printtitle("Variables state", 15);
  // Names and values are parallel, so index k must mean the same variable in variablenames and in
  // variables.
  for (int k = 0; k < s.nbvariable; k++) {
    vk_str_copy(line, vk_pim_namesget(s.variablenames, k));
    vk_str_append(line, "=");
    appendvalue(line, s.variables[k]);
    vk_winbox_printconsol(line);
  }
}

}  // namespace

void vk_pim_displaystatus() {
  printtitle("Pim state informations", 22);
  for (int k = 0; k < vk_pimstate.nbclass; k++) printclass("Loaded class: ", vk_pimstate.classes[k]);
  printclass("Current class: ", vk_pim_currentclass);
  vk_tstring line;
  vk_str_copy(line, "Adress:line:");
  vk_str_appenddec(line, vk_pim_currentaddress);
  vk_str_append(line, ":");
  // The instruction may be null, and the line is then given as 0, while the address is printed as
  // it stands.
  vk_str_appenddec(line, vk_pim_currentinstruction ? vk_pim_currentinstruction->sourceline : 0);
  vk_winbox_printconsol(line);
  if (vk_sys_getdebugmode() == 2) printstacks();
}

void vk_pim_setbreakpoint() { vk_pim_setdebugstate(1); }

void vk_pim_setuserbreakpoint(vk_tpim *c, int address) {
  // The address is an index into the class's instructions, so a class with 10 of them accepts 0 to
  // 9. A refused call leaves the debug state and the earlier target as they were.
  if (c == nullptr || address < 0 || address >= c->nbinstruction) return;
  // State, class and address are set together and there is one target, so a second call replaces
  // the first.
  vk_pimstate.debugstate = 3;
  vk_pimstate.runtoclass = c;
  vk_pimstate.runtoaddress = address;
}

int vk_pim_getnberrorfound() { return vk_pimstate.nberror; }
void vk_pim_clearerrorfound() { vk_pimstate.nberror = 0; }

void vk_pim_getcurrentclass(char *classname, vk_tpim **c, int *address, int *line) {
  // Both the class and the instruction must be present before either is read. Otherwise the
  // pointer and number outputs become null and 0, but the classname buffer is left untouched, so a
  // caller should not read it without checking the class. Each output may be null when it is not
  // wanted.
  bool running = vk_pim_currentclass != nullptr && vk_pim_currentinstruction != nullptr;
  if (running && classname) vk_str_copy(classname, vk_pim_currentclass->name);
  if (c) *c = running ? vk_pim_currentclass : nullptr;
  if (address) *address = running ? vk_pim_currentaddress : 0;
  if (line) *line = running ? vk_pim_currentinstruction->sourceline : 0;
}
