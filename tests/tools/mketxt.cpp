// mketxt: writes a text document file (an ETXT chunk) in the layout of a file version.
// Usage: mketxt [-v version] [-p pack] [-n name] [-c colour] [-b picture.mtd]... input output
//   input   a plain text file: one line of the document per line ("\r" dropped, 511 characters
//           at most a line)
//   -v  the VERS value (default: the engine's)   -p  the PACK method 0..6 (default 0)
//   -n  the stored name (default: the output's file name without its extension)
//   -c  the colour of every line (default -1)     -b  an MTRD file for the next bitmap slot
//   -x  each line shows the bitmap of its index modulo the slots (default none)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "etxttool.h"

int main(int argc, char **argv) {
  etxttool::document d;
  int colour = -1;
  bool named = false, linked = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (!strcmp(argv[i], "-x")) {
      linked = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const char *value = argv[++i];
    if (!strcmp(argv[i - 1], "-v")) d.version = atoi(value);
    else if (!strcmp(argv[i - 1], "-p")) d.pack = atoi(value);
    else if (!strcmp(argv[i - 1], "-n")) d.name = value, named = true;
    else if (!strcmp(argv[i - 1], "-c")) colour = static_cast<int>(strtol(value, nullptr, 0));
    else if (!strcmp(argv[i - 1], "-b")) {
      std::ifstream in(value, std::ios::binary);
      d.bitmaps.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      i--;
      break;
    }
  }
  if (argc - i != 2 || d.pack < 0 || d.pack > 6) {
    fprintf(stderr, "usage: mketxt [-v version] [-p pack] [-n name] [-c colour] [-b picture.mtd]... [-x] input output\n");
    return 2;
  }
  const char *out = argv[i + 1];
  if (!named) d.name = std::filesystem::path(out).stem().string();
  std::ifstream in(argv[i], std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    d.lines.push_back(line.substr(0, 511));
  }
  for (size_t l = 0; l < d.lines.size(); l++) {
    int slot = linked && !d.bitmaps.empty() ? static_cast<int>(l % d.bitmaps.size()) : -1;
    d.xlin.emplace_back(colour, slot);
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  std::vector<uint8_t> bytes = etxttool::etxt(d);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(out, bytes)) {
    fprintf(stderr, "mketxt: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
