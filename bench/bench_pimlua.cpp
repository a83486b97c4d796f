// Six programs run by the pim machine and by the Lua 5.4 interpreter in the same process: an
// integer loop, a float arithmetic loop, a recursive call-heavy function (fib 27), a loop of
// calls of a native operation (the string length; for Lua a C function), string building
// (copies and appends of 512-byte strings) and table reads and writes (a pim data area against a
// Lua array). Each program runs the way the engine runs one, with the shell's options applied
// (their default debug level), and once more at debug level 0. Each pair must give the same
// result; after the runs the time ratio of each pair (medians of repetitions) is printed, and the
// program fails when a pair's results differ. The repetitions run interleaved in a random order.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench_ratio.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "shell/vk_morvelanmodules.h"

namespace {

const int nbprogram = 6;

std::string pimsource() {
  std::string table = "data int";
  for (int k = 0; k < 1000; k++) table += " 0";
  return R"(
class bench
import morvelanvk.vk_str
var i int 0
var k int 0
var sum int 0
var n int 0
var r int 0
var a int 0
var v int 0
var p long 0
var x float 0.0
var y float 0.0
var s long 0
var t long 0
table values
)" + table + R"(
loop:
  mov i, 0
  mov sum, 0
loopnext:
  add sum, i
  add i, 1
  iflow i, 1000000, loopnext
  end sum
floats:
  mov i, 0
  mov x, 0.0
  mov y, 0.0
floatnext:
  mul x, 0.5
  add x, 1.25
  add y, 0.25
  add i, 1
  iflow i, 1000000, floatnext
  add x, y
  end x
fib:
  mov n, 27
  gosub fibn
  end r
fibn:
  iflow n, 2, fibbase
  push n
  sub n, 1
  gosub fibn
  pop n
  push r
  sub n, 2
  gosub fibn
  pop a
  add r, a
  add n, 2
  ret
fibbase:
  mov r, n
  ret
calls:
  mov i, 0
  mov sum, 0
callnext:
  callcfunction vk_str_getsize, "hello"
  add sum, $d0
  add i, 1
  iflow i, 200000, callnext
  end sum
strings:
  pushstring s
  pushstring t
  callcfunction vk_str_copy, t, "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
  mov i, 0
  mov sum, 0
stringnext:
  callcfunction vk_str_copy, s, "abc"
  callcfunction vk_str_append, s, "defghij"
  callcfunction vk_str_append, s, t
  callcfunction vk_str_getsize, s
  add sum, $d0
  add i, 1
  iflow i, 100000, stringnext
  popstring t
  popstring s
  end sum
tables:
  mov p, values
  mov k, 0
tablezero:
  mov p.int, 0
  add p, 4
  add k, 1
  iflow k, 1000, tablezero
  mov i, 0
tablerow:
  mov p, values
  mov k, 1
tablenext:
  mov v, p.int
  add v, k
  mov p.int, v
  add p, 4
  add k, 1
  iflowequ k, 1000, tablenext
  add i, 1
  iflow i, 1000, tablerow
  mov p, values
  mov sum, p.int+3996
  end sum
)";
}

const char *const luasources[nbprogram] = {
    "local sum = 0 for i = 0, 999999 do sum = sum + i end return sum",
    "local x, y = 0.0, 0.0 for i = 1, 1000000 do x = x * 0.5 x = x + 1.25 y = y + 0.25 end return x + y",
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)",
    "local getsize, sum = getsize, 0 for i = 1, 200000 do sum = sum + getsize('hello') end return sum",
    "local t = '0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789' "
    "local sum = 0 for i = 1, 100000 do local s = 'abc' s = s .. 'defghij' s = s .. t sum = sum + #s end return sum",
    "local a = {} for k = 1, 1000 do a[k] = 0 end "
    "for i = 1, 1000 do for k = 1, 1000 do a[k] = a[k] + k end end return a[1000]",
};
const char *const pimlabels[nbprogram] = {"loop", "floats", "fib", "calls", "strings", "tables"};
const char *const names[nbprogram] = {"loop", "float", "fib27", "calls", "string", "table"};

int luagetsize(lua_State *l) {
  lua_pushinteger(l, vk_str_getsize(luaL_checkstring(l, 1)));
  return 1;
}

// Results of the last run of each program, pim's and Lua's, as numbers.
double g_pimresult[nbprogram], g_luaresult[nbprogram];
bool g_pimran[nbprogram], g_luaran[nbprogram];

// The debug level the shell's options give a run (-1 until a run has read it).
int g_shelllevel = -1;

// Arguments: the program, then 1 to apply the shell's options as the engine does before it runs
// a program, 0 to run at debug level 0.
void BM_Pim(benchmark::State &state) {
  int program = static_cast<int>(state.range(0));
  bool shell = state.range(1) != 0;
  vk_texternplugin *table = vk_driver_start("", 4194304, nullptr);
  if (shell) {
    vk_morvelan_updateoption();
    g_shelllevel = vk_sys_getdebugmode();
  } else {
    vk_sys_setdebugmode(0);
  }
  vk_pim_install();
  vk_plugin_callbackinsert("vk_pim_importcb", vk_str_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(pimsource());
  vk_pim_processimport(c);
  int address = vk_pim_getlabeladdress(c, pimlabels[program]);
  for (auto _ : state) {
    vk_pim_execute(c, address, 0, 0.0f, nullptr);
    benchmark::DoNotOptimize(vk_pimstate.variables[0].value[0]);
  }
  double result =
      program == 1 ? static_cast<double>(vk_pim_getvariablefresult()) : static_cast<double>(vk_pim_getvariabledresult());
  if (g_pimran[program] && result != g_pimresult[program]) g_pimresult[program] = NAN;  // the levels differ
  else g_pimresult[program] = result;
  g_pimran[program] = true;
  state.counters["result"] = result;
  state.SetLabel(names[program]);
  vk_pim_uninstall();
  if (shell) vk_morvelan_freeoptions();
  vk_sys_setdebugmode(0);
  vk_driver_stop(table);
}

void BM_Lua(benchmark::State &state) {
  int program = static_cast<int>(state.range(0));
  lua_State *l = luaL_newstate();
  luaL_openlibs(l);
  lua_register(l, "getsize", luagetsize);
  luaL_loadstring(l, luasources[program]);
  int chunk = luaL_ref(l, LUA_REGISTRYINDEX);
  double result = 0;
  for (auto _ : state) {
    lua_rawgeti(l, LUA_REGISTRYINDEX, chunk);
    lua_call(l, 0, 1);
    // Integer results as pim's 32-bit words hold them (the loop's sum wraps there).
    if (lua_isinteger(l, -1))
      result = static_cast<int32_t>(static_cast<uint32_t>(lua_tointeger(l, -1)));
    else
      result = lua_tonumber(l, -1);
    lua_pop(l, 1);
  }
  g_luaresult[program] = result;
  g_luaran[program] = true;
  state.counters["result"] = result;
  state.SetLabel(names[program]);
  lua_close(l);
}

BENCHMARK(BM_Pim)
    ->ArgsProduct({benchmark::CreateDenseRange(0, nbprogram - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_Lua)->DenseRange(0, nbprogram - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  // The repetitions of every program and level run in a random order among each other, so that
  // a change of the machine's load during the run weighs on all of them alike (a flag given on
  // the command line still wins).
  std::vector<char *> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int nbarg = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&nbarg, args.data());
  RatioReporter reporter;
  reporter.cputime = true;  // one thread each: the processor time is what a busy machine leaves intact
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int differ = 0;
  for (int p = 0; p < nbprogram; p++) {
    if (g_pimran[p] && g_luaran[p] && g_pimresult[p] != g_luaresult[p]) {
      std::printf("%-6s results differ: pim %.17g, lua %.17g\n", names[p], g_pimresult[p], g_luaresult[p]);
      differ = 1;
    }
    std::string suffix = "/" + std::to_string(p);
    double shell = reporter.ratio("BM_Pim" + suffix + "/1", "BM_Lua" + suffix);
    double plain = reporter.ratio("BM_Pim" + suffix + "/0", "BM_Lua" + suffix);
    double levels = reporter.ratio("BM_Pim" + suffix + "/1", "BM_Pim" + suffix + "/0");
    if (shell > 0)
      std::printf("%-6s pim / lua time ratio at the shell's debug level %d: %.2f\n", names[p], g_shelllevel, shell);
    if (plain > 0) std::printf("%-6s pim / lua time ratio at debug level 0: %.2f\n", names[p], plain);
    if (levels > 0) std::printf("%-6s debug level %d / level 0: %.2f\n", names[p], g_shelllevel, levels);
  }
  benchmark::Shutdown();
  return differ;
}
