// Three programs run by the pim machine and by the Lua 5.4 interpreter in the same process: an
// integer loop, a recursive call-heavy function (fib 27) and a loop of calls of a native
// operation (the string length). After the runs the time ratio of each pair is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

const int loopcount = 1000000;
const int fibargument = 27;
const int callcount = 200000;

const char pimsource[] = R"(
class bench
import morvelanvk.vk_str
var i int 0
var sum int 0
var n int 0
var r int 0
var a int 0
loop:
  mov i, 0
  mov sum, 0
loopnext:
  add sum, i
  add i, 1
  iflow i, 1000000, loopnext
  end sum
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
)";

const char *const luasources[] = {
    "local sum = 0 for i = 0, 999999 do sum = sum + i end return sum",
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)",
    "local getsize, sum = getsize, 0 for i = 1, 200000 do sum = sum + getsize('hello') end return sum",
};
const char *const pimlabels[] = {"loop", "fib", "calls"};
const char *const names[] = {"loop", "fib27", "calls"};

int luagetsize(lua_State *l) {
  lua_pushinteger(l, vk_str_getsize(luaL_checkstring(l, 1)));
  return 1;
}

void BM_Pim(benchmark::State &state) {
  int program = static_cast<int>(state.range(0));
  vk_texternplugin *table = vk_driver_start("", 4194304, nullptr);
  vk_pim_install();
  vk_plugin_callbackinsert("vk_pim_importcb", vk_str_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(pimsource);
  vk_pim_processimport(c);
  int address = vk_pim_getlabeladdress(c, pimlabels[program]);
  for (auto _ : state) {
    vk_pim_execute(c, address, 0, 0.0f, nullptr);
    benchmark::DoNotOptimize(vk_pimstate.variables[0].value[0]);
  }
  state.counters["result"] = static_cast<int>(vk_pimstate.variables[0].value[0]);
  state.SetLabel(names[program]);
  vk_pim_uninstall();
  vk_driver_stop(table);
}

void BM_Lua(benchmark::State &state) {
  int program = static_cast<int>(state.range(0));
  lua_State *l = luaL_newstate();
  luaL_openlibs(l);
  lua_register(l, "getsize", luagetsize);
  luaL_loadstring(l, luasources[program]);
  int chunk = luaL_ref(l, LUA_REGISTRYINDEX);
  lua_Integer result = 0;
  for (auto _ : state) {
    lua_rawgeti(l, LUA_REGISTRYINDEX, chunk);
    lua_call(l, 0, 1);
    result = lua_tointeger(l, -1);
    lua_pop(l, 1);
  }
  state.counters["result"] = static_cast<double>(result);
  state.SetLabel(names[program]);
  lua_close(l);
}

BENCHMARK(BM_Pim)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, then prints pim time / Lua time per program.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int p = 0; p < 3; p++) {
    std::string suffix = "/" + std::to_string(p);
    auto pim = reporter.times.find("BM_Pim" + suffix);
    auto lua = reporter.times.find("BM_Lua" + suffix);
    if (pim == reporter.times.end() || lua == reporter.times.end() || lua->second <= 0) continue;
    std::printf("%-6s pim / lua time ratio: %.2f\n", names[p], pim->second / lua->second);
  }
  benchmark::Shutdown();
  return 0;
}
