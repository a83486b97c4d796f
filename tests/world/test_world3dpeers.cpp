// World sector search against its numpy model (tests/tools/sectormodel.py): random worlds of
// overlapping boxes whose bounding spheres reach beyond them, 5,000 random points with random
// hints (outside the sectors too).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

TEST_F(WorldDisplayTest, SectorSearchEqualsTheNumpyModel) {
  std::mt19937 random(6610);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto grid = [&](float a, float b) { return std::round(uniform(a, b) * 2.0f) / 2.0f; };
  std::ostringstream in;
  std::vector<int> mine;
  int queries = 0;
  for (int round = 0; round < 5; round++) {
    chunk3dtool::world d;
    in << "world\n";
    const int nbsector = 2 + round * 2;
    for (int i = 0; i < nbsector; i++) {
      in << "sector\n";
      std::vector<chunk3dtool::scenobject> objects;
      const int n = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < n; k++) {
        const float c[3] = {grid(-40, 40), grid(-10, 10), grid(-40, 40)}, h[3] = {grid(2, 15), grid(2, 8), grid(2, 15)};
        const float enclosing = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const float sphere = random() % 2 ? enclosing : std::round(enclosing * 1.5f);
        objects.push_back(box("b" + std::to_string(k), c[0], c[1], c[2], h[0], h[1], h[2], sphere));
        char line[200];
        snprintf(line, sizeof line, "box %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c[0], c[1], c[2], h[0], h[1], h[2],
                 static_cast<double>(sphere));
        in << line;
      }
      d.sectors.push_back(sector("s" + std::to_string(i), objects));
    }
    vk_tworld3d *w = load(d);
    ASSERT_NE(w, nullptr);
    for (int q = 0; q < 1000; q++, queries++) {
      const int hint = static_cast<int>(random() % (nbsector + 3)) - 2;
      const float x = uniform(-70, 70), y = uniform(-30, 30), z = uniform(-70, 70);
      mine.push_back(vk_world3d_testsector(w, hint, x, y, z));
      char line[120];
      snprintf(line, sizeof line, "query %d %.9g %.9g %.9g\n", hint, static_cast<double>(x), static_cast<double>(y),
               static_cast<double>(z));
      in << line;
    }
    vk_world3d_free(w);
  }
  const std::string input = vk_testmaterial::cachedirectory() + "/sectormodel.in";
  const std::string output = vk_testmaterial::cachedirectory() + "/sectormodel.out";
  std::ofstream(input) << in.str();
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/sectormodel.py " + input + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(output);
  int i = 0, differ = 0, none = 0, inside = 0;
  for (std::string line; std::getline(result, line); i++) {
    ASSERT_LT(i, queries);
    const int model = std::atoi(line.c_str());
    if (model != mine[i] && differ++ < 5) ADD_FAILURE() << "query " << i << ": model " << model << ", engine " << mine[i];
    none += model == -1;
    inside += model >= 0;
  }
  EXPECT_EQ(i, queries);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(none, 100) << "points in no sector";
  EXPECT_GT(inside, 1000) << "points in sectors";
  unlink(input.c_str());
  unlink(output.c_str());
}

}  // namespace
