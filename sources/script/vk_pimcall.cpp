// Calls of bound operations from scripts, and the report of an operation's invalid argument.
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

void vk_pim_setresultint(int v) {
  vk_tpimvariable *r = vk_pimstate.variables;
  if (r == nullptr) return;
  float f = static_cast<float>(v);
  r[0].value[0] = static_cast<uint32_t>(v);
  memcpy(&r[1].value[0], &f, 4);
  r[2].value[0] = static_cast<uint32_t>(v);
}

void vk_pim_setresultfloat(float f) {
  vk_tpimvariable *r = vk_pimstate.variables;
  if (r == nullptr) return;
  int v = vk_math_ftoi(f);
  r[0].value[0] = static_cast<uint32_t>(v);
  memcpy(&r[1].value[0], &f, 4);
  r[2].value[0] = static_cast<uint32_t>(v);
}

namespace {

// A call of an operation that no module bound is skipped; the first one of each name says so.
void reportunbound(const vk_tpim *c, const vk_tpimoperand *o) {
  vk_tpimstate &s = vk_pimstate;
  const char *name = c ? vk_pim_namesget(c->symbols, o->symbol) : "";
  if (s.unbound == nullptr) s.unbound = vk_pim_namesnew();
  if (vk_pim_namesfind(s.unbound, name) >= 0) return;
  vk_pim_namesadd(s.unbound, name);
  char text[vk_stringsize + 64];
  snprintf(text, sizeof text, "Warning: 'callcfunction' operation not bound: %s", name);
  vk_winbox_printmessage(text, 0xf800);
}

}  // namespace

int vk_pim_execcallcfunction(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  const vk_tpimoperand *o = &i->operands[0];
  vk_tanyfunction function = vk_wordtofn(o->pvalue.word());
  vk_tpim *self = vk_pim_currentclass;
  if (o->kind != vk_pim_kindimport) return vk_pim_advance();
  if (function == nullptr) {
    reportunbound(self, o);
    return vk_pim_advance();
  }
  vk_pim_growcallstack("Warning: 'callcfunction' stack overflow", self ? self->name : nullptr, i->line);
  int depth = s.stackdepth;
  s.stack[s.stackdepth++] = vk_pim_currentaddress;
  // The operation is called through the type it was bound with; the link kind spreads its
  // result. The registers are looked up after the call: it may have loaded classes and moved them.
  int calltype = self && self->calltypes ? self->calltypes[vk_pim_currentaddress] : o->ivalue;
  switch (o->ivalue) {
    case vk_pim_linkint:
    case vk_pim_linklong:
      if (calltype == vk_pim_callvoid)
        vk_pim_setresultint(static_cast<int>(vk_ptrtoword(vk_fncast<vk_tpimvoidfunction>(function)())));
      else if (calltype == vk_pim_calllong)
        vk_pim_setresultint(vk_fncast<vk_tpimlongfunction>(function)());
      else
        vk_pim_setresultint(vk_fncast<vk_tpimfunction>(function)());
      break;
    case vk_pim_linkfloat:
      vk_pim_setresultfloat(vk_fncast<vk_tpimfloatfunction>(function)());
      break;
    default:
      break;
  }
  vk_pim_currentclass = self;
  // The operation may have changed its return entry; an operation that emptied the stack below
  // its own entry leaves the run where it stands.
  int back = s.stackdepth > depth ? s.stack[--s.stackdepth] : vk_pim_currentaddress;
  s.stackdepth = depth < s.stackdepth ? depth : s.stackdepth;
  if (back < 0 || back + 1 > self->nbinstruction) back = self->nbinstruction - 1;
  vk_pim_currentaddress = back + 1;
  vk_pim_currentinstruction = &self->instructions[back + 1];
  return 0;
}

void vk_pim_executionerror(const char *file, int line) {
  char text[vk_stringsize + 32];
  vk_winbox_printconsol("Pim execution error detected:");
  snprintf(text, sizeof text, "  Error PIM namespace:\"%s\"", vk_pim_currentclass ? vk_pim_currentclass->name : "");
  vk_winbox_printconsol(text);
  snprintf(text, sizeof text, "  Error PIM line:%d",
           vk_pim_currentclass && vk_pim_currentinstruction ? vk_pim_currentinstruction->sourceline : 0);
  vk_winbox_printconsol(text);
  snprintf(text, sizeof text, "  Error C file:\"%s\"", file ? file : "");
  vk_winbox_printconsol(text);
  snprintf(text, sizeof text, "  Error C line:%d", line);
  vk_winbox_printconsol(text);
  vk_pimstate.debugstate = 1;
}

void vk_pim_getcurrentlocation(char *classname, vk_tpim **c, int *instruction, int *line) {
  if (vk_pim_currentclass == nullptr) return;
  if (classname) vk_str_copy(classname, vk_pim_currentclass->name);
  if (c) *c = vk_pim_currentclass;
  if (instruction) *instruction = vk_pim_currentaddress;
  if (line) *line = vk_pim_currentinstruction ? vk_pim_currentinstruction->sourceline : 0;
}
