// mklevel: writes a game level (a world file of one sector whose USER chunk holds the BASE chunk)
// in the layout of a file version, from a text source (the statements of
// basechunktool::parselevel). A program statement names a pim text file (the assembler's form):
// it is assembled and stored plain, or packed (PAKF) with packedprogram.
// Usage: mklevel [--world FILE] input.txt output [input.txt output ...]
// Each pair is one level, all in one run.
// --world FILE: the level's world is the world file FILE (a WRLD chunk, made by another converter
// such as meshworld) in place of the text's world: its chunks are kept, a USER chunk it holds is
// replaced by the level's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "archivetool.h"
#include "basechunktool.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "pimasm.h"

namespace {

uint32_t readword(const basechunktool::bytes &b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// The world file's WRLD chunk with its USER chunk replaced by user; false with a line in error when
// the file is not one WRLD chunk whose sub-chunks fill it exactly.
bool withuser(const basechunktool::bytes &file, const basechunktool::bytes &user, basechunktool::bytes *out,
              std::string *error) {
  if (file.size() < 8 || memcmp(file.data(), "WRLD", 4) != 0) return *error = "not a world file (WRLD)", false;
  if (readword(file, 4) != file.size()) return *error = "the WRLD chunk's size is not the file's", false;
  basechunktool::bytes inside;
  for (size_t at = 8; at < file.size();) {
    if (file.size() - at < 8) return *error = "a chunk header is cut short at byte " + std::to_string(at), false;
    const uint32_t size = readword(file, at + 4);
    if (size < 8 || size > file.size() - at)
      return *error = "a chunk's size runs outside the file at byte " + std::to_string(at), false;
    if (memcmp(file.data() + at, "USER", 4) != 0) inside.insert(inside.end(), file.begin() + at, file.begin() + at + size);
    at += size;
  }
  mtrdtool::putchunk(inside, "USER", user);
  out->clear();
  mtrdtool::putchunk(*out, "WRLD", inside);
  return true;
}

// One level: the text input made into the file output; 0, or 1 after a line.
int make(const char *input, const char *output, const char *worldfile) {
  std::ifstream in(input);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  basechunktool::levelsource source;
  std::string error;
  int status = 0;
  std::string dir = input;
  dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
  if (!in || !basechunktool::parselevel(text, &source, &error, dir)) {
    fprintf(stderr, "mklevel: %s: %s\n", input, in ? error.c_str() : "cannot read");
    status = 1;
  }
  if (status == 0 && !source.program.empty()) {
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
  chunk3dtool::world world;
  if (status == 0 && !worldfile && !source.world.empty()) {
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
  if (status == 0 && worldfile) {
    std::ifstream w(worldfile, std::ios::binary);
    basechunktool::bytes file((std::istreambuf_iterator<char>(w)), std::istreambuf_iterator<char>());
    if (!w || !withuser(file, basechunktool::basechunk(source.l), &bytes, &error)) {
      fprintf(stderr, "mklevel: %s: %s\n", worldfile, w ? error.c_str() : "cannot read");
      status = 1;
    }
  } else if (status == 0 && !source.world.empty()) {
    world.writeuser = true;
    world.user = basechunktool::basechunk(source.l);
    bytes = chunk3dtool::wrld(world);
  } else if (status == 0) {
    bytes = basechunktool::levelfile(basechunktool::basechunk(source.l), source.sector);
  }
  if (status == 0 && !mtrdtool::writefile(output, bytes)) {
    fprintf(stderr, "mklevel: cannot write %s\n", output);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  const char *worldfile = nullptr;
  if (argc >= 5 && strcmp(argv[1], "--world") == 0) {
    worldfile = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || argc % 2 != 1 || argv[1][0] == '-') {
    fprintf(stderr, "usage: mklevel [--world FILE] input.txt output [input.txt output ...]\n");
    return 2;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  int status = 0;
  for (int i = 1; i + 1 < argc; i += 2)
    if (make(argv[i], argv[i + 1], worldfile) != 0) status = 1;
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  return status;
}
