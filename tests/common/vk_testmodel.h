// Runs a Python model of tests/tools on the lines a test wrote and gives the lines it printed: the
// model reads an input file and writes an output file (both under the build folder, named by the
// process, removed after), with words of its own before the two files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"

inline std::vector<std::string> vk_test_runmodel(const std::string &tool, const std::string &words,
                                                 const std::string &input) {
  const std::string stem = vk_test_binarydir() + "/tests/" + tool.substr(0, tool.find('.')) + "_" + std::to_string(getpid());
  const std::string in = stem + "_in", out = stem + "_out";
  std::ofstream(in) << input;
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/" + tool + " " +
                              (words.empty() ? "" : words + " ") + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  unlink(in.c_str());
  unlink(out.c_str());
  return lines;
}
