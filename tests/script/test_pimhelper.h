// Test support: classes built in memory from the text form, the way the loader builds them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "script/vk_pim.h"
#include "tools/pimasm.h"
#include "file/vk_filechunck.h"

// Builds every class of the text as one link group, links all classes and returns the first
// (null when the text is refused).
// The number of execution errors a program's run reported in its captured output.
inline size_t vk_test_executionerrors(const std::string &out) {
  size_t n = 0;
  // Each search resumes one character after the last hit, so the loop moves forward until npos.
  // Output without the text gives 0.
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    n++;
  return n;
}

// Each class is filled in by hand (names, labels, symbols, code, tables) and handed to
// vk_pim_addclass. Linking waits until the last class is registered, because an operand may name a
// class further down the text. Callers must check for null before using the result.
inline vk_tpim *vk_test_pimbuild(const std::string &source) {
  pimasm::program p = pimasm::parse(source);
  EXPECT_EQ(p.error, "");
  // EXPECT_EQ records a failure but does not leave the function, so a refused text needs this
  // explicit return. A text with no classes also ends here, without a failed expectation.
  if (!p.error.empty() || p.classes.empty()) return nullptr;
  int group = vk_pim_newgroup();
  vk_tpim *first = nullptr;
  for (const pimasm::pimclass &k : p.classes) {
    vk_tpim *c = static_cast<vk_tpim *>(vk_mem_clearalloc(sizeof(vk_tpim), VK_HERE));
    vk_str_copy(c->name, k.name.c_str());
    c->labelnames = vk_pim_namesnew();
    c->nblabel = static_cast<int>(k.labels.size());
    // The extra byte keeps the request above zero for a class without labels. Entry l of this
    // array belongs to name l of labelnames, so the loop must fill both in the same order.
    c->labels = static_cast<vk_tpimlabel *>(vk_mem_clearalloc(c->nblabel * sizeof(vk_tpimlabel) + 1, VK_HERE));
    for (int l = 0; l < c->nblabel; l++) {
      c->labels[l].instruction = k.labels[l].value;
      vk_pim_namesadd(c->labelnames, k.labels[l].name.c_str());
    }
    c->symbols = vk_pim_namesnew();
    for (size_t s = 0; s < k.symbols.size(); s++) {
      int n = vk_pim_namesadd(c->symbols, k.symbols[s].c_str());
      vk_pim_namessetuser(c->symbols, n, k.symboluse[s].first, k.symboluse[s].second);
    }
    // A class without imports keeps the null list that the cleared allocation gave it.
    if (!k.imports.empty()) {
      c->imports = vk_pim_namesnew();
      for (const std::string &i : k.imports) vk_pim_namesadd(c->imports, i.c_str());
    }
    // Operands of the whole class are counted first so that they fit in one block. Instructions
    // then point into that block, which must not be reallocated afterwards.
    int nbop = 0;
    for (const pimasm::instruction &i : k.code) nbop += static_cast<int>(i.operands.size());
    c->nbinstruction = static_cast<int>(k.code.size());
    c->instructions = static_cast<vk_tpiminstruction *>(
        vk_mem_clearalloc(c->nbinstruction * sizeof(vk_tpiminstruction) + 1, VK_HERE));
    c->operands = nbop ? static_cast<vk_tpimoperand *>(vk_mem_clearalloc(nbop * sizeof(vk_tpimoperand), VK_HERE))
                       : nullptr;
    vk_tpimoperand *o = c->operands;
    for (int n = 0; n < c->nbinstruction; n++) {
      const pimasm::instruction &i = k.code[n];
      vk_tpiminstruction &r = c->instructions[n];
      r.line = r.sourceline = i.line;
      r.code = i.code;
      r.nboperand = static_cast<int>(i.operands.size());
      // The cursor o moves on through the shared block: with operand counts 2, 0 and 1, the
      // instructions get entry 0, null and entry 2.
      r.operands = r.nboperand ? o : nullptr;
      for (const pimasm::operand &a : i.operands) {
        // Symbols were added to the class in the order of k.symbols, so the index found from the
        // operand's text is meant for that list.
        o->symbol = pimasm::symbolindex(k, a.text);
        o->kind = a.kind;
        o->ivalue = a.ivalue;
        o->fvalue = a.fvalue;
        o->pvalue = vk_ref<void>::fromword(static_cast<uint32_t>(a.pvalue));
        o->access = a.access;
        o->offset = a.offset;
        o++;
      }
    }
    // One routine serves both table sets. It fills the start offsets, the matching names and one
    // byte block shared by the tables of the set; a set without bytes keeps a null data pointer.
    auto tables = [](const std::vector<pimasm::named> &list, const std::vector<uint8_t> &bytes, int *nb, vk_ref<int> *offs,
                     vk_ref<vk_tpimnames> *names, int *size, vk_ref<uint8_t> *data) {
      *nb = static_cast<int>(list.size());
      *offs = static_cast<int *>(vk_mem_clearalloc(*nb * 4 + 4, VK_HERE));
      *names = vk_pim_namesnew();
      for (int t = 0; t < *nb; t++) {
        (*offs)[t] = list[t].value;
        vk_pim_namesadd(*names, list[t].name.c_str());
      }
      *size = static_cast<int>(bytes.size());
      *data = nullptr;
      if (*size) {
        *data = static_cast<uint8_t *>(vk_mem_alloc(*size, VK_HERE));
        memcpy(*data, bytes.data(), *size);
      }
    };
    tables(k.tables, k.data, &c->nbtable, &c->tables, &c->tablenames, &c->datasize, &c->data);
    tables(k.tablesb, k.datab, &c->nbtableb, &c->tablesb, &c->tablenamesb, &c->datasizeb, &c->datab);
    std::vector<vk_tpimnewvariable> vars;
    // The entries borrow their name pointers from the parsed program, which stays alive until this
    // function returns.
    for (const pimasm::variable &v : k.variables) vars.push_back({v.name.c_str(), v.type, v.value});
    vk_pim_addclass(c, group, vars.data(), static_cast<int>(vars.size()), k.nbstack, k.nbstackdata);
    if (first == nullptr) first = c;
  }
  vk_pim_linkall();
  return first;
}

// A fixture with the machine installed and everything it holds freed before the leak check.
class VkPimTest : public VkEngineTest {
 protected:
  // The base environment comes up before the machine and, in TearDown, goes down after it, so the
  // machine's memory is released before the base class finishes.
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_pim_install();
  }
  void TearDown() override {
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }

  // Value words of the shared variable table by name.
  static vk_tpimvariable *var(const char *name) {
    // The result points into the shared table, which can move when a later class adds variables.
    // Look the name up again after each build instead of keeping the pointer.
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    return v < 0 ? nullptr : &vk_pimstate.variables[v];
  }
  // Word 0 is read as a signed int whatever the variable's type. The name must exist, since the
  // lookup result is dereferenced directly.
  static int ivar(const char *name) { return static_cast<int>(var(name)->value[0]); }
  static float fvar(const char *name) {
    float f;
    // Copies the bits of word 0 without converting them, so this suits variables of float type
    // only.
    memcpy(&f, &var(name)->value[0], 4);
    return f;
  }
  // Runs a label of a class.
  static int run(vk_tpim *c, const char *label = "main", int d = 0, float f = 0.0f, void *a = nullptr) {
    return vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d, f, a);
  }
};
