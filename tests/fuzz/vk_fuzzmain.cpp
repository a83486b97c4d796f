// The fuzzing build's one program: every target is linked in, and the program's name,
// fuzz_<target> (a link to it made by the build), says which one is fuzzed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vk_fuzzreplay.h"

namespace {
const vk_fuzztarget *g_target = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  const char *name = *argc > 0 ? (*argv)[0] : "";
  if (const char *slash = strrchr(name, '/')) name = slash + 1;
  if (strncmp(name, "fuzz_", 5) == 0) name += 5;
  for (const vk_fuzztarget *t = vk_fuzztargets; t->name != nullptr; t++)
    if (strcmp(t->name, name) == 0) g_target = t;
  if (g_target == nullptr) {
    fprintf(stderr, "fuzz: run this program as fuzz_TARGET (a link beside it); targets:");
    for (const vk_fuzztarget *t = vk_fuzztargets; t->name != nullptr; t++) fprintf(stderr, " %s", t->name);
    fprintf(stderr, "\n");
    exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return g_target->run(data, size); }
