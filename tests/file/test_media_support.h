// Test support for files made by the media tools (sox, ffmpeg) and the other programs the tests
// compare with: commands run in the current directory, their output, the files they leave, and
// seeded corruptions of such files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Runs a command line; true when it exits with 0.
inline bool vk_testmedia_make(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The standard output of a command; false when it does not exit with 0.
inline bool vk_testmedia_outputbytes(const std::string &command, std::vector<uint8_t> *out) {
  out->clear();
  FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return false;
  uint8_t block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, p)) > 0) out->insert(out->end(), block, block + n);
  return pclose(p) == 0;
}

inline bool vk_testmedia_output(const std::string &command, std::string *out) {
  std::vector<uint8_t> bytes;
  bool ok = vk_testmedia_outputbytes(command, &bytes);
  out->assign(bytes.begin(), bytes.end());
  return ok;
}

inline std::vector<uint8_t> vk_testmedia_read(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void vk_testmedia_write(const std::string &name, const std::string &text) {
  std::ofstream(name, std::ios::binary) << text;
}

// One to eight random changes: bytes overwritten, runs of noise inserted or removed, the end cut.
inline std::vector<uint8_t> vk_testmedia_mutate(const std::vector<uint8_t> &original, std::mt19937 &random) {
  std::vector<uint8_t> d = original;
  for (int k = 1 + random() % 8; k > 0 && !d.empty(); k--) {
    size_t at = random() % d.size();
    switch (random() % 5) {
      case 0:
      case 1:
        d[at] = static_cast<uint8_t>(random());
        break;
      case 2:
        for (int n = random() % 16; n > 0; n--) d.insert(d.begin() + at, static_cast<uint8_t>(random()));
        break;
      case 3:
        d.erase(d.begin() + at, d.begin() + std::min(d.size(), at + 1 + random() % 16));
        break;
      default:
        d.resize(at);
        break;
    }
  }
  return d;
}
