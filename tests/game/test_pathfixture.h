// Test support of the paths and path-finding graphs: chunks written to a file of the build and
// read back by a module's loader, with what it printed.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"

namespace vk_testpath {

// A file of this process in the build directory.
inline std::string filename(const char *stem) {
  static const std::string tag = [] {
    std::random_device r;
    return std::to_string(r()) + "-" + std::to_string(r());
  }();
  return vk_test_binarydir() + "/" + stem + "-" + tag + ".chk";
}

inline std::string write(const std::vector<uint8_t> &bytes, const char *stem = "path") {
  std::string name = filename(stem);
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return name;
}

// The object the loader makes of the bytes, and the lines it printed.
template <typename T>
T *load(T *(*loader)(const char *), const std::vector<uint8_t> &bytes, std::string *printed = nullptr) {
  std::string name = write(bytes);
  T *object = nullptr;
  std::string out = vk_test_capture([&] { object = loader(name.c_str()); });
  if (printed) *printed = out;
  std::remove(name.c_str());
  return object;
}

}  // namespace vk_testpath
