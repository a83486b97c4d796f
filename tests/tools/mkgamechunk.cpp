// mkgamechunk: writes a chunk of the game world from a text form.
// Usage: mkgamechunk evtb input.txt output
// The text form of an event box has one value a line, a word and its numbers (lines starting
// with "#" and empty lines are skipped); what is not given keeps the default of the writer:
//   version 13312        name door_trigger       flag 1         pos 10 20 30
//   type 0               collisionid 0           size 50 60 70  radius 100
//   ang 0 1024 0         noversion               noangle
//   field <key> <value> [<control>]   (one line a key; the keys make the box's FIEL chunk)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/vk_driver.h"
#include "gamechunktool.h"

namespace {

bool readevtb(std::istream &in, gamechunktool::eventbox &e, vk_tfield **field) {
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "version") words >> e.version;
    else if (word == "noversion") e.writeversion = false;
    else if (word == "noangle") e.writeangle = false;
    else if (word == "name") std::getline(words >> std::ws, e.name);
    else if (word == "flag") words >> e.flag;
    else if (word == "pos") words >> e.pos[0] >> e.pos[1] >> e.pos[2];
    else if (word == "type") words >> e.type;
    else if (word == "collisionid") words >> e.collisionid;
    else if (word == "size") words >> e.size[0] >> e.size[1] >> e.size[2];
    else if (word == "radius") words >> e.radius;
    else if (word == "ang") words >> e.ang[0] >> e.ang[1] >> e.ang[2];
    else if (word == "field") {
      std::string key, value, control;
      if (!(words >> key >> value)) {
        fprintf(stderr, "mkgamechunk: bad values in line: %s\n", text.c_str());
        return false;
      }
      words >> control;  // optional
      if (*field == nullptr) *field = vk_field_new();
      vk_field_insertkey(*field, key.c_str(), value.c_str(), control.c_str());
      continue;
    } else {
      fprintf(stderr, "mkgamechunk: unknown line: %s\n", text.c_str());
      return false;
    }
    if (words.fail()) {
      fprintf(stderr, "mkgamechunk: bad values in line: %s\n", text.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 || strcmp(argv[1], "evtb") != 0) {
    fprintf(stderr, "usage: mkgamechunk evtb input.txt output\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    fprintf(stderr, "mkgamechunk: cannot read %s\n", argv[2]);
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  gamechunktool::eventbox e;
  vk_tfield *field = nullptr;
  bool ok = readevtb(in, e, &field);
  if (ok && field) e.field = gamechunktool::fieldchunk(field);
  vk_field_free(field);
  gamechunktool::bytes b;
  if (ok) b = gamechunktool::evtb(e);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) return 1;
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out) {
    fprintf(stderr, "mkgamechunk: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
