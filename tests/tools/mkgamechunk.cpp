// mkgamechunk: writes a chunk of the game world from a text form.
// Usage: mkgamechunk evtb|pt3d|path input.txt output
//
// The text form of an event box has one value a line, a word and its numbers (lines starting
// with "#" and empty lines are skipped); what is not given keeps the default of the writer:
//   version 13312        name door_trigger       flag 1         pos 10 20 30
//   type 0               collisionid 0           size 50 60 70  radius 100
//   ang 0 1024 0         noversion               noangle
//   field <key> <value> [<control>]   (one line a key; the keys make the box's FIEL chunk)
//
// Paths and graphs, one statement a line ('#' starts a comment):
//   pt3d   version N | pack N | name TEXT | collisionid N | speed N |
//          key x y z angx angy angz [spare]
//   path   version N | name TEXT | flags N |
//          node NAME x y z radius [id [sector]] | link FROM TO radius |
//          way FROM TO NEXT radius distance | ways (the whole table by shortest ways)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "gamechunktool.h"
#if __has_include(<boost/graph/dijkstra_shortest_paths.hpp>)
#include "pathways.h"
#define VK_WAYS 1
#endif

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


std::string rest(std::istringstream &words) {
  std::string text;
  std::getline(words >> std::ws, text);
  return text;
}

bool parse(const char *kind, const char *input, gamechunktool::pt3d &p, gamechunktool::graph &g) {
  std::ifstream in(input);
  if (!in) return false;
  bool ways = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    if (!(words >> word)) continue;
    bool ok = true;
    if (!strcmp(kind, "pt3d")) {
      if (word == "version") ok = static_cast<bool>(words >> p.version);
      else if (word == "pack") ok = static_cast<bool>(words >> p.pack);
      else if (word == "name") p.name = rest(words);
      else if (word == "collisionid") ok = static_cast<bool>(words >> p.collisionid);
      else if (word == "speed") ok = static_cast<bool>(words >> p.speed);
      else if (word == "key") {
        gamechunktool::pathkey k;
        ok = static_cast<bool>(words >> k.pos[0] >> k.pos[1] >> k.pos[2] >> k.ang[0] >> k.ang[1] >> k.ang[2]);
        words >> k.spare;
        p.keys.push_back(k);
      } else ok = false;
    } else {
      if (word == "version") ok = static_cast<bool>(words >> g.version);
      else if (word == "name") g.name = rest(words);
      else if (word == "flags") ok = static_cast<bool>(words >> g.flags);
      else if (word == "node") {
        gamechunktool::graphnode n;
        ok = static_cast<bool>(words >> n.name >> n.pos[0] >> n.pos[1] >> n.pos[2] >> n.radius);
        words >> n.id >> n.sector;
        g.nodes.push_back(n);
      } else if (word == "link") {
        int from = -1, to = -1;
        float radius = 0;
        ok = static_cast<bool>(words >> from >> to >> radius) && from >= 0 && from < static_cast<int>(g.nodes.size());
        if (ok) g.nodes[from].links.push_back({to, radius});
      } else if (word == "way") {
        int from = -1, to = -1;
        gamechunktool::graphnode::way w{};
        ok = static_cast<bool>(words >> from >> to >> w.nextnode >> w.radius >> w.distance) && from >= 0 &&
             from < static_cast<int>(g.nodes.size()) && to >= 0;
        if (ok) {
          auto &row = g.nodes[from].ways;
          if (row.size() <= static_cast<size_t>(to)) row.resize(static_cast<size_t>(to) + 1, {-1, 0, 0});
          row[to] = w;
        }
      } else if (word == "ways") ways = true;
      else ok = false;
    }
    if (!ok) {
      fprintf(stderr, "mkgamechunk: %s:%d: cannot read '%s'\n", input, number, line.c_str());
      return false;
    }
  }
#ifdef VK_WAYS
  if (ways) gamechunktool::dijkstraways(g);
#else
  if (ways) {
    fprintf(stderr, "mkgamechunk: ways need Boost.Graph, absent from this build\n");
    return false;
  }
#endif
  return true;
}

}  // namespace

static int writeevtb(int argc, char **argv) {
  (void)argc;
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

static int writepath(int argc, char **argv) {
  (void)argc;
  gamechunktool::pt3d p;
  gamechunktool::graph g;
  if (!parse(argv[1], argv[2], p, g)) {
    fprintf(stderr, "mkgamechunk: cannot read %s\n", argv[2]);
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  std::vector<uint8_t> bytes = strcmp(argv[1], "pt3d") ? gamechunktool::pathchunk(g) : gamechunktool::pt3dchunk(p);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(argv[3], bytes)) {
    fprintf(stderr, "mkgamechunk: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4 && !strcmp(argv[1], "evtb")) return writeevtb(argc, argv);
  if (argc == 4 && (!strcmp(argv[1], "pt3d") || !strcmp(argv[1], "path"))) return writepath(argc, argv);
  fprintf(stderr, "usage: mkgamechunk evtb|pt3d|path input.txt output\n");
  return 2;
}
