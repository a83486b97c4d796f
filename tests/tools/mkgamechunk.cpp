// mkgamechunk: writes a chunk of the game world from a text description.
// Usage: mkgamechunk pt3d|path input.txt output
// One statement a line ('#' starts a comment):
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

// Leading blanks are skipped, while blanks inside or after the text are kept. With nothing left on
// the line the result is empty and no error is raised.
std::string rest(std::istringstream &words) {
  std::string text;
  std::getline(words >> std::ws, text);
  return text;
}

// Fills p when kind is "pt3d" and g for any other kind, so main checks the kind first. The first
// refused statement ends the reading with false, leaving whatever was already stored.
bool parse(const char *kind, const char *input, gamechunktool::pt3d &p, gamechunktool::graph &g) {
  std::ifstream in(input);
  if (!in) return false;
  bool ways = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a name cuts the
    // name there too.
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
        // Read after ok is settled, so a line without a spare value is still accepted and k.spare
        // keeps its initial value.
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
        // Both are optional: the result of this read is not tested.
        words >> n.id >> n.sector;
        g.nodes.push_back(n);
      } else if (word == "link") {
        int from = -1, to = -1;
        float radius = 0;
        // from must index a node already read, so a node line comes before its links. to is not
        // compared with the node list and may name a later node.
        ok = static_cast<bool>(words >> from >> to >> radius) && from >= 0 && from < static_cast<int>(g.nodes.size());
        if (ok) g.nodes[from].links.push_back({to, radius});
      } else if (word == "way") {
        int from = -1, to = -1;
        gamechunktool::graphnode::way w{};
        ok = static_cast<bool>(words >> from >> to >> w.nextnode >> w.radius >> w.distance) && from >= 0 &&
             from < static_cast<int>(g.nodes.size()) && to >= 0;
        if (ok) {
          auto &row = g.nodes[from].ways;
          // The row is indexed by destination and grows on demand. With an empty row, to = 3 makes
          // four entries: 0 to 2 hold {-1, 0, 0} and 3 receives w. A repeated pair overwrites the
          // earlier way.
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
  // Run after the last line, so nodes and links written below the "ways" statement count as well.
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

int main(int argc, char **argv) {
  // strcmp gives 0 on a match, so the inner test holds only when the kind is neither word.
  if (argc != 4 || (strcmp(argv[1], "pt3d") && strcmp(argv[1], "path"))) {
    fprintf(stderr, "usage: mkgamechunk pt3d|path input.txt output\n");
    return 2;
  }
  gamechunktool::pt3d p;
  gamechunktool::graph g;
  if (!parse(argv[1], argv[2], p, g)) {
    fprintf(stderr, "mkgamechunk: cannot read %s\n", argv[2]);
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  // A nonzero strcmp here means "path". The bytes are built while the driver runs and written
  // after it has stopped.
  std::vector<uint8_t> bytes = strcmp(argv[1], "pt3d") ? gamechunktool::pathchunk(g) : gamechunktool::pt3dchunk(p);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(argv[3], bytes)) {
    fprintf(stderr, "mkgamechunk: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
