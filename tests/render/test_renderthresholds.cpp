// The texel offset matrix of the floating-point path against the 4 x 4 ordered (dispersed)
// threshold map that ImageMagick ships in thresholds.xml: the engine's matrix is that map minus 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "render/vk_rendertexture.h"

namespace {

const char kthresholds[] = "/etc/ImageMagick-6/thresholds.xml";

// The levels of the named map, row by row, with its width and height; empty when the map or its
// levels are not there.
std::vector<int> thresholdmap(const std::string &xml, const std::string &name, int *width, int *height) {
  std::vector<int> levels;
  size_t map = xml.find("map=\"" + name + "\"");
  if (map == std::string::npos) return levels;
  size_t open = xml.find("<levels", map), close = xml.find("</levels>", map);
  size_t body = xml.find('>', open);
  if (open == std::string::npos || close == std::string::npos || body == std::string::npos || body > close)
    return levels;
  std::string tag = xml.substr(open, body - open);
  auto attribute = [&tag](const char *key) {
    size_t at = tag.find(key);
    return at == std::string::npos ? 0 : std::atoi(tag.c_str() + at + std::strlen(key));
  };
  *width = attribute("width=\"");
  *height = attribute("height=\"");
  std::istringstream numbers(xml.substr(body + 1, close - body - 1));
  for (int v; numbers >> v;) levels.push_back(v);
  return levels;
}

TEST(RenderThresholds, OffsetMatrixIsImageMagicksO4x4MapMinusOne) {
  std::ifstream in(kthresholds);
  if (!in.good()) GTEST_SKIP() << kthresholds << " is absent (package imagemagick-6-common)";
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0;
  std::vector<int> map = thresholdmap(xml, "o4x4", &width, &height);
  ASSERT_EQ(width, 4);
  ASSERT_EQ(height, 4);
  ASSERT_EQ(map.size(), 16u);
  // The offsets of a level of one texel are (B + 0.53) / 16 of a texel in 8.24 form, 0 where B is
  // 0: B comes back from them exactly.
  for (int i = 0; i < 16; i++) {
    int32_t offset = vk_render_texeldither[1][0][i];
    int b = offset == 0 ? 0 : (offset - 559104) / 1048576;
    if (offset != 0) {
      EXPECT_EQ((offset - 559104) % 1048576, 0) << "entry " << i;
    }
    EXPECT_EQ(b, map[i] - 1) << "row " << i / 4 << ", column " << i % 4;
  }
}

}  // namespace
