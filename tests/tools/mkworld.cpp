// mkworld: writes a world file (a WRLD chunk) in the layout of a file version from a text source
// (the statements of chunk3dtool::parseworld: version, name, sector, object, portal, occluder,
// nooctree, user, and mesh: an object of an OBJ file, named relative to the input's folder), or, with -o, the octree of the first sector alone (an OTRE chunk).
// Usage: mkworld [-o] input.txt output
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "chunk3dtool.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"

int main(int argc, char **argv) {
  bool octreeonly = argc == 4 && !strcmp(argv[1], "-o");
  if (argc != 3 && !octreeonly) {
    fprintf(stderr, "usage: mkworld [-o] input.txt output\n");
    return 2;
  }
  const char *input = argv[argc - 2], *output = argv[argc - 1];
  std::ifstream in(input);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  chunk3dtool::world w;
  std::string error;
  std::string dir = input;
  dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
  if (!in || !chunk3dtool::parseworld(text, &w, &error, dir)) {
    fprintf(stderr, "mkworld: %s: %s\n", input, in ? error.c_str() : "cannot read");
    return 1;
  }
  if (octreeonly && w.sectors.empty()) {
    fprintf(stderr, "mkworld: %s: no sector\n", input);
    return 1;
  }
  // The packed names of the newer layouts are made by the engine's packer.
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  chunk3dtool::octree tree = octreeonly ? w.sectors[0].tree : chunk3dtool::octree();
  tree.version = w.version;
  std::vector<uint8_t> bytes = octreeonly ? chunk3dtool::otre(tree) : chunk3dtool::wrld(w);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(output, bytes)) {
    fprintf(stderr, "mkworld: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
