// Compiled programs, plain or packed: every class of the file is loaded and linked, every
// instruction disassembled (which reads every operand the linker kept), and everything freed.
// Programs are not run: what a program does with the addresses it holds is trusted by design.
#include "script/vk_pim.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.pex", data, size);
  int first = vk_pim_getnbclass();
  if (vk_pim_load("fuzz.pex")) {
    static char label[vk_stringsize], instruction[vk_stringsize], parameters[vk_stringsize], source[vk_stringsize];
    for (int n = first; n < vk_pim_getnbclass(); n++) {
      vk_tpim *c = vk_pim_getindexedclass(n);
      for (int a = 0; a < c->nbinstruction; a++) vk_pim_disassemble(c, a, label, instruction, parameters, source);
    }
  }
  // A fresh machine for the next input: every class, variable and stack goes.
  vk_pim_uninstall();
  vk_pim_install();
  vk_fuzz_uninstallfile("fuzz.pex");
  vk_fuzz_checkblocks(before, "program");
  return 0;
}
