// The pim machine on an integer counting loop, against a plain switch-dispatch interpreter of the
// same three instructions. Items per second = executed instructions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "script/vk_pim.h"

namespace {

// main: mov i, 0 / again: add i, 1 / iflow i, n, again / end i
vk_tpim *buildloop(int n) {
  vk_tpim *c = static_cast<vk_tpim *>(vk_mem_clearalloc(sizeof(vk_tpim), VK_HERE));
  vk_str_copy(c->name, "loop");
  // Operand texts: literals are written as numbers, so the linker keeps their values.
  char number[16];
  snprintf(number, sizeof number, "%d", n);
  c->symbols = vk_pim_namesnew();
  // The order here fixes the symbol numbers used by ops below: 0 is i, 1 and 2 are the literals 0
  // and 1, 3 is n as text, 4 is the label.
  const char *texts[] = {"i", "0", "1", number, "again"};
  for (const char *t : texts) vk_pim_namesadd(c->symbols, t);
  c->labelnames = vk_pim_namesnew();
  vk_pim_namesadd(c->labelnames, "again");
  c->nblabel = 1;
  c->labels = static_cast<vk_tpimlabel *>(vk_mem_clearalloc(sizeof(vk_tpimlabel), VK_HERE));
  // Instruction 1 is the add, so the jump skips the mov at 0 and the counter is cleared once per
  // run.
  c->labels[0].instruction = 1;
  struct op {
    int symbol, kind, value;
  };
  // Rows are symbol, kind and value, laid out flat in instruction order: two for mov, two for add,
  // three for iflow, one for end. Adding or removing a row means changing counts below as well.
  const op ops[] = {{0, -1, 0}, {1, -1, 0}, {0, -1, 0}, {2, -1, 1}, {0, -1, 0}, {3, -1, n}, {4, -4, 1}, {0, -1, 0}};
  c->operands = static_cast<vk_tpimoperand *>(vk_mem_clearalloc(sizeof ops / sizeof ops[0] * sizeof(vk_tpimoperand), VK_HERE));
  for (size_t k = 0; k < sizeof ops / sizeof ops[0]; k++) {
    vk_tpimoperand &o = c->operands[k];
    o.symbol = ops[k].symbol;
    o.kind = ops[k].kind;
    // The same number is stored in its int, float and pointer forms, so the operand reads alike
    // whichever field is used.
    o.ivalue = ops[k].value;
    o.fvalue = static_cast<float>(ops[k].value);
    o.pvalue = reinterpret_cast<void *>(static_cast<intptr_t>(ops[k].value));
  }
  const int codes[] = {0x14, 0x1b, 0x28, 0x0b};
  const int counts[] = {2, 2, 3, 1};
  c->nbinstruction = 4;
  // The fifth, zeroed entry lies past the four real instructions.
  c->instructions = static_cast<vk_tpiminstruction *>(vk_mem_clearalloc(5 * sizeof(vk_tpiminstruction), VK_HERE));
  int first = 0;
  for (int k = 0; k < 4; k++) {
    c->instructions[k].line = k + 1;
    c->instructions[k].code = codes[k];
    c->instructions[k].nboperand = counts[k];
    // Each instruction points into the shared operand array; first takes the values 0, 2, 4 and 7.
    c->instructions[k].operands = c->operands + first;
    first += counts[k];
  }
  vk_tpimnewvariable i = {"i", 0, 0};
  vk_pim_addclass(c, -1, &i, 1, 16, 16);
  vk_pim_linkall();
  return c;
}

void BM_PimLoop(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  vk_texternplugin *table = vk_driver_start("", 4194304, nullptr);
  vk_pim_install();
  vk_tpim *c = buildloop(n);
  uint64_t executed = 0;
  for (auto _ : state) {
    // The counter restarts before each execution, so the value added below belongs to that run
    // alone.
    vk_pim_resetnbexecutedinstruction();
    vk_pim_execute(c, 0, 0, 0.0f, nullptr);
    executed += vk_pim_getnbexecutedinstruction();
    benchmark::DoNotOptimize(vk_pimstate.variables[0].value[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
  vk_pim_uninstall();
  vk_driver_stop(table);
}
BENCHMARK(BM_PimLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
// One execution is long enough to time here, so the iteration count is fixed instead of being
// searched for.
BENCHMARK(BM_PimLoop)->Arg(100000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: the same program as a switch over opcodes with operand indexes.
struct refop {
  // The fields a and b index values, while target indexes the code array and is read by the branch
  // alone.
  int code, a, b, target;
};

void BM_SwitchLoop(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  // Being volatile, the limit is loaded again at each comparison, which keeps the compiler from
  // folding the loop into a constant.
  volatile int limit = n;
  int values[3] = {0, 0, 1};
  // The branch row has b = -1 because it compares with limit and not with a slot of values.
  const refop code[] = {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, -1, 1}, {3, 0, 0, 0}};
  uint64_t executed = 0;
  for (auto _ : state) {
    int pc = 0;
    for (bool running = true; running;) {
      const refop &o = code[pc];
      // The final stop counts too: a run executes 2n + 2 instructions, 2,000,002 for n =
      // 1,000,000.
      executed++;
      switch (o.code) {
        case 0:
          values[o.a] = values[o.b];
          pc++;
          break;
        case 1:
          values[o.a] += values[o.b];
          pc++;
          break;
        case 2:
          pc = values[o.a] < limit ? o.target : pc + 1;
          break;
        default:
          running = false;
      }
    }
    benchmark::DoNotOptimize(values[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
}
BENCHMARK(BM_SwitchLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
