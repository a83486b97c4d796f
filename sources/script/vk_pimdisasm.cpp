// Disassembly of one instruction of a loaded class: its address, line and label, the instruction,
// its parameters with their current values, and its source line.
#include "core/vk_str.h"
#include "file/vk_textdocument.h"
#include "script/vk_pim.h"

namespace {

const char *const accessnames[] = {"",      ".int",   ".float", ".longvoid", ".int8", ".uint8",
                                   ".int16", ".uint16", ".uint",  ".ulong",    ".float64"};

// Kinds whose value is a pointer: class, table and string references, labels of other classes.
bool pointerkind(int kind) {
  return (kind >= vk_pim_kindpimclass && kind <= vk_pim_kindclasstable) || (kind >= -10 && kind <= -5) || kind == -3;
}

void appendhex(char *text, uint32_t word) {
  vk_tstring hex;
  vk_str_longtohex(hex, vk_long(static_cast<int32_t>(word)));
  vk_str_append(text, hex);
}

// An operand's value as the parentheses show it.
void appendvalue(char *text, const vk_tpimoperand &o) {
  vk_tstring number;
  number[0] = 0;
  if (o.kind >= 0) {
    if (o.kind >= vk_pimstate.nbvariable) return;
    const vk_tpimvariable &v = vk_pimstate.variables[o.kind];
    if (v.type == vk_pim_typeint) vk_str_inttodec(number, static_cast<int>(v.value[0]));
    else if (v.type == vk_pim_typefloat) vk_str_floattodec(number, vk_pim_wordfloat(v.value[0]));
    else if (v.type == vk_pim_typelong) return appendhex(text, v.value[0]);
  } else if (pointerkind(o.kind)) {
    return appendhex(text, o.pvalue.word());
  } else if (o.kind == vk_pim_kindfloat) {
    vk_str_floattodec(number, o.fvalue);
  } else {
    vk_str_inttodec(number, o.ivalue);
  }
  vk_str_append(text, number);
}

// The operand's text, its memory access, and its value in parentheses (for the instruction text of
// a call, operand 0's int value: the bound operation's result kind).
void appendoperand(char *text, const vk_tpim *c, const vk_tpimoperand &o, bool call) {
  vk_str_append(text, vk_pim_namesget(c->symbols, o.symbol));
  if (o.access != vk_pim_accessnone) {
    vk_str_append(text, ".");
    vk_str_appenddec(text, o.offset);
    if (o.access > 0 && o.access <= vk_pim_accessfloat64) vk_str_append(text, accessnames[o.access]);
  }
  vk_str_append(text, "(");
  if (call) vk_str_appenddec(text, o.ivalue);
  else appendvalue(text, o);
  vk_str_append(text, ")");
}

}  // namespace

int vk_pim_disassemble(vk_tpim *c, int address, char *label, char *instruction, char *parameters, char *source) {
  label[0] = instruction[0] = parameters[0] = source[0] = 0;
  if (c == nullptr || address < 0 || address >= c->nbinstruction) {
    vk_str_inttodec(label, address);
    vk_str_append(label, ":0");
    vk_str_copy(instruction, "(out of code)");
    return -1;
  }
  vk_str_inttodec(label, address);
  if (c->flags & vk_pim_flagenciphered) {
    vk_str_copy(instruction, "encrypted_code");
    return 0;
  }
  const vk_tpiminstruction &i = c->instructions[address];
  vk_str_append(label, ":");
  vk_str_appenddec(label, i.line);
  for (int l = 0; l < c->nblabel; l++) {
    if (c->labels[l].instruction != address) continue;
    vk_str_append(label, " ");
    vk_str_append(label, vk_pim_namesget(c->labelnames, l));
    break;
  }
  int first = 0;
  if (i.code == vk_pim_codecallfunction || i.code == vk_pim_codecallpimfunction || i.code == vk_pim_codecallcfunction) {
    if (i.nboperand > 0) appendoperand(instruction, c, i.operands[0], true);
    first = i.code == vk_pim_codecallpimfunction ? 2 : 1;
  } else if (i.code >= 0 && i.code < vk_pim_nbkeyword) {
    vk_str_copy(instruction, vk_tpimkeywordtable[i.code].name);
  }
  for (int k = first; k < i.nboperand; k++) {
    if (k > first) vk_str_append(parameters, ",");
    appendoperand(parameters, c, i.operands[k], false);
  }
  // The source column: the document's line, once per source line.
  vk_twbtexteditor *doc = static_cast<vk_twbtexteditor *>(c->source.get());
  if (doc && (address == 0 || c->instructions[address - 1].sourceline != i.sourceline)) {
    const char *text = vk_textdocument_getline(doc, i.sourceline - 1);
    if (text) vk_str_copy(source, text);
  }
  return 0;
}
