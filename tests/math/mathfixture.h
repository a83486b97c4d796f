// Reading the committed math fixtures (written by gen_mathfixtures.py).
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"

// The bytes of a binary fixture.
inline std::vector<char> vk_mathfixture_bytes(const char *name) {
  std::ifstream in(vk_test_sourcedir() + "/math/" + name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One line of a text fixture: a kind word and its numbers.
struct vk_mathfixturerow {
  std::string kind;
  std::vector<double> values;
};

inline std::vector<vk_mathfixturerow> vk_mathfixture_rows(const char *name) {
  std::ifstream in(vk_test_sourcedir() + "/math/" + name);
  std::vector<vk_mathfixturerow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    vk_mathfixturerow row;
    s >> row.kind;
    double v;
    while (s >> v) row.values.push_back(v);
    rows.push_back(row);
  }
  return rows;
}
