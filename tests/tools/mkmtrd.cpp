// mkmtrd: writes a bitmap file (an MTRD chunk) in the layout of a file version.
// Usage: mkmtrd [-v version] [-m method] [-s state] [-n name] input sizex sizey bitpixel output
//   input    a file of the raw picture (sizex x sizey pixels of the depth), or "pattern" for a
//            made-up one; an 8-bit picture gets the default ramp palette
//   -v  the VERS value (default: the engine's)   -m  store the picture packed with method 1..6
//   -s  store a codec-coded picture of crunch state 7..19: input is then a text file of the
//       stream's bytes in hexadecimal ('#' starts a comment); the states whose decoder reads a
//       packed payload get its unpacked length and the packer's best method (state 7: the first
//       byte is the texture-compression kind)
//   -n  the stored name (default: the output's file name without its extension)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "mtrdtool.h"

int main(int argc, char **argv) {
  mtrdtool::picture p;
  int method = 0, state = 0;
  bool named = false;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-v")) p.version = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-m")) method = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-s")) state = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-n")) p.name = argv[i + 1], named = true;
    else break;
  }
  if (argc - i != 5 || method < 0 || method > 6 || (state != 0 && (state < 7 || state > 19 || method != 0))) {
    fprintf(stderr, "usage: mkmtrd [-v version] [-m method] [-s state] [-n name] input sizex sizey bitpixel output\n");
    return 2;
  }
  p.sizex = atoi(argv[i + 1]);
  p.sizey = atoi(argv[i + 2]);
  p.bitpixel = atoi(argv[i + 3]);
  const char *out = argv[i + 4];
  if (!named) p.name = std::filesystem::path(out).stem().string();
  std::vector<uint8_t> raw;
  if (state != 0) {
    std::ifstream in(argv[i]);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string word;
      while (words >> word) raw.push_back(static_cast<uint8_t>(strtoul(word.c_str(), nullptr, 16)));
    }
  } else if (!strcmp(argv[i], "pattern")) {
    raw = mtrdtool::pattern(p.sizex, p.sizey, p.bitpixel);
  } else {
    std::ifstream in(argv[i], std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (p.bitpixel == 8) p.palette = mtrdtool::rampPalette();
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  p.crunch = state != 0 ? state : method;
  if (state != 0)
    p.pict = mtrdtool::blockpicture(raw, state);
  else
    p.pict = method == 0 ? raw : mtrdtool::packed(raw, method);
  std::vector<uint8_t> bytes = mtrdtool::mtrd(p);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(out, bytes)) {
    fprintf(stderr, "mkmtrd: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
