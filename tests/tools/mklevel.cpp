// mklevel: writes a game level (a world file of one sector whose USER chunk holds the BASE chunk)
// in the layout of a file version, from a text source (the statements of
// basechunktool::parselevel). A program statement names a pim text file (the assembler's form):
// it is assembled and stored plain, or packed (PAKF) with packedprogram.
// Usage: mklevel input.txt output
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "archivetool.h"
#include "basechunktool.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "pimasm.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mklevel input.txt output\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  basechunktool::levelsource source;
  std::string error;
  int status = 0;
  std::string textdir = argv[1];
  textdir = textdir.find('/') == std::string::npos ? "" : textdir.substr(0, textdir.rfind('/') + 1);
  if (!in || !basechunktool::parselevel(text, &source, &error, textdir)) {
    fprintf(stderr, "mklevel: %s: %s\n", argv[1], in ? error.c_str() : "cannot read");
    status = 1;
  }
  if (status == 0 && !source.program.empty()) {
    std::string dir = argv[1];
    dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
    std::string path = source.program[0] == '/' ? source.program : dir + source.program;
    std::ifstream p(path);
    std::string ptext((std::istreambuf_iterator<char>(p)), std::istreambuf_iterator<char>());
    pimasm::program program = pimasm::parse(ptext, dir);
    if (!p || !program.error.empty()) {
      fprintf(stderr, "mklevel: %s: %s\n", path.c_str(), p ? program.error.c_str() : "cannot read");
      status = 1;
    } else {
      basechunktool::bytes plain = archivetool::inmemory([&](int f) { pimasm::write(program, f); });
      if (source.packed) {
        archivetool::packoptions o;
        o.name = "base.pex";
        source.l.program = archivetool::inmemory(
            [&](int f) { archivetool::writepack(f, plain.data(), static_cast<int>(plain.size()), o); });
      } else {
        source.l.program = plain;
      }
    }
  }
  std::string dir = argv[1];
  dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
  chunk3dtool::world world;
  if (status == 0 && !source.world.empty()) {
    std::string path = source.world[0] == '/' ? source.world : dir + source.world;
    std::ifstream w(path);
    std::string wtext((std::istreambuf_iterator<char>(w)), std::istreambuf_iterator<char>());
    std::string wdir = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    if (!w || !chunk3dtool::parseworld(wtext, &world, &error, wdir)) {
      fprintf(stderr, "mklevel: %s: %s\n", path.c_str(), w ? error.c_str() : "cannot read");
      status = 1;
    }
  }
  basechunktool::bytes bytes;
  if (status == 0 && !source.world.empty()) {
    world.writeuser = true;
    world.user = basechunktool::basechunk(source.l);
    bytes = chunk3dtool::wrld(world);
  } else if (status == 0) {
    bytes = basechunktool::levelfile(basechunktool::basechunk(source.l), source.sector);
  }
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (status == 0 && !mtrdtool::writefile(argv[2], bytes)) {
    fprintf(stderr, "mklevel: cannot write %s\n", argv[2]);
    status = 1;
  }
  return status;
}
