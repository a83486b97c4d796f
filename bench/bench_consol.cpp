// Console lines per second: a line through the console road (standard output, then the console
// buffer, with the log file off and on) beside the same line written and flushed to standard
// output alone, and the logged line beside the line written and flushed to standard output and to
// a file. Standard output goes to /dev/null while the lines run. The log is named by its full path,
// and, as the engine names it by default, from the current directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "ui/vk_winbox.h"

namespace {

const char kline[] = "vk_bitmap_load() error: file not found: textures/wall_042.mtd";

// Standard output sent to /dev/null for the length of a run.
struct quietstdout {
  int saved;
  quietstdout() {
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quietstdout() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

enum logging { knolog, kfullpath, kcurrentdirectory };

// The engine with the toolkit installed, logging off, to a file named by its full path, or to
// "morvelanvk.log" in a directory made the current one.
struct consol {
  vk_texternplugin *table;
  std::string log;
  std::filesystem::path start, directory;
  explicit consol(logging how) {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 16 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_winbox_install();
    if (how == kfullpath) {
      log = "/tmp/bench_consol_" + std::to_string(getpid()) + ".log";
      vk_sys_setlogfilename(log.c_str());
      vk_sys_enablelog();
    } else if (how == kcurrentdirectory) {
      start = std::filesystem::current_path();
      directory = "/tmp/bench_consol_" + std::to_string(getpid());
      std::filesystem::create_directory(directory);
      std::filesystem::current_path(directory);
      log = (directory / "morvelanvk.log").string();
      vk_sys_setlogfilename("morvelanvk.log");
      vk_sys_enablelog();
    }
  }
  ~consol() {
    vk_sys_disablelog();
    vk_winbox_uninstall();
    vk_driver_stop(table);
    if (!log.empty()) unlink(log.c_str());
    if (!directory.empty()) {
      std::filesystem::current_path(start);
      std::filesystem::remove(directory);
    }
  }
};

void BM_StdoutLine(benchmark::State &state) {
  quietstdout quiet;
  for (auto _ : state) {
    fputs(kline, stdout);
    fputc('\n', stdout);
    fflush(stdout);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdoutLine)->Repetitions(5);

// The same line written and flushed to standard output and to a log file.
void BM_StdoutLineLogged(benchmark::State &state) {
  std::string name = "/tmp/bench_consol_ref_" + std::to_string(getpid()) + ".log";
  FILE *log = fopen(name.c_str(), "wb");
  quietstdout quiet;
  for (auto _ : state) {
    fputs(kline, stdout);
    fputc('\n', stdout);
    fflush(stdout);
    fwrite(kline, 1, sizeof kline - 1, log);
    fputc('\n', log);
    fflush(log);
  }
  fclose(log);
  unlink(name.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdoutLineLogged)->Repetitions(5);

void BM_ConsolLine(benchmark::State &state) {
  consol engine(knolog);
  quietstdout quiet;
  for (auto _ : state) vk_winbox_printconsol(kline);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsolLine)->Repetitions(5);

void BM_ConsolLineLogged(benchmark::State &state) {
  consol engine(kfullpath);
  quietstdout quiet;
  for (auto _ : state) vk_winbox_printconsol(kline);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsolLineLogged)->Repetitions(5);

void BM_ConsolLineLoggedHere(benchmark::State &state) {
  consol engine(kcurrentdirectory);
  quietstdout quiet;
  for (auto _ : state) vk_winbox_printconsol(kline);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsolLineLoggedHere)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *r : {"BM_ConsolLine", "BM_ConsolLineLogged"}) {
    double ratio = reporter.ratio(r, "BM_StdoutLine");
    if (ratio > 0) std::printf("%-20s console line / stdout line time ratio: %.2f\n", r, ratio);
  }
  double logged = reporter.ratio("BM_ConsolLineLogged", "BM_StdoutLineLogged");
  if (logged > 0) std::printf("logged console line / stdout line and log fwrite time ratio: %.2f\n", logged);
  double here = reporter.ratio("BM_ConsolLineLoggedHere", "BM_StdoutLineLogged");
  if (here > 0)
    std::printf("logged console line, log named from the current directory / stdout line and log fwrite time ratio: %.2f\n",
                here);
  benchmark::Shutdown();
  return 0;
}
