// Test support of the paths and path-finding graphs: chunks written to a file of the build and
// read back by a module's loader, with what it printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"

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

// Runs a model of tests/tools with its leading arguments, the input file of the lines and the
// output file, and gives its output lines.
inline std::vector<std::string> runmodel(const std::string &script, const std::string &arguments,
                                         const std::string &input) {
  std::string in = filename("model-in"), out = filename("model-out");
  std::ofstream(in) << input;
  std::string command =
      "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/" + script + " " + arguments + " " + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return lines;
}

// Runs tests/tools/pathmodel.py in the mode on the lines and gives its output lines.
inline std::vector<std::string> model(const char *mode, const std::string &input) {
  return runmodel("pathmodel.py", mode, input);
}

}  // namespace vk_testpath

// The engine with the streams that octree chunks are read through.
class VkPathTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
};

// Programs built in memory with one module's operations imported.
template <int (*importcb)()>
class VkPathScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", importcb, 1);
  }
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
};
