// Replays inputs through a fuzz target without the fuzzer: fuzz_replay TARGET INPUT... runs every
// file named, and every file of every folder named (in name order), through the target named.
// Exits 0 when every input ran.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

#include "vk_fuzzreplay.h"

namespace {

bool readfile(const std::string &path, std::vector<uint8_t> *bytes) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buffer[65536];
  size_t n;
  bytes->clear();
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  fclose(f);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const vk_fuzztarget *target = vk_fuzztargets;
  while (target->name != nullptr && (argc < 2 || strcmp(target->name, argv[1]) != 0)) target++;
  if (target->name == nullptr) {
    fprintf(stderr, "usage: fuzz_replay TARGET INPUT...; targets:");
    for (const vk_fuzztarget *t = vk_fuzztargets; t->name != nullptr; t++) fprintf(stderr, " %s", t->name);
    fprintf(stderr, "\n");
    return 2;
  }
  std::vector<std::string> inputs;
  for (int a = 2; a < argc; a++) {
    std::string path = argv[a];
    struct stat s;
    if (stat(path.c_str(), &s) != 0) continue;  // a target may have no findings yet
    if (!S_ISDIR(s.st_mode)) {
      inputs.push_back(path);
      continue;
    }
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    inputs.insert(inputs.end(), names.begin(), names.end());
  }
  std::vector<uint8_t> bytes;
  for (const std::string &input : inputs) {
    if (!readfile(input, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 1;
    }
    fprintf(stderr, "replay: %s\n", input.c_str());
    target->run(bytes.data(), bytes.size());
  }
  fprintf(stderr, "replay: %zu input(s) ran\n", inputs.size());
  return 0;
}
