// mkgrph: writes a graph document (a GRPH chunk) from a text description.
// Usage: mkgrph input.txt output
// One statement a line ('#' starts a comment); elements take the lines after them:
//   version N | name TEXT | flags N | back A R G B BITMAP | noback
//   ref TYPE A R G B BITMAP
//   node NAME TYPE X Y A R G B BITMAP
//   link TARGET NAME TYPE            (a link of the last node; '-' for an empty text)
//   bitmap NAME SIZEX SIZEY          (a 16-bit picture filled with one value)
//   event NAME X Y SIZEX SIZEY A R G B BITMAP
//   path NAME                        (a path of the current version)
//   key X Y Z                        (a key of the last path)
//   count refs|nodes|bitmaps|events|paths N   (the count written, whatever follows)
//   docfield KEY VALUE               (a key of the document's field; the value is the rest of the
//   field KEY VALUE                   line, '-' for an empty one; field: of the last event)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "mkgrph.h"

namespace {

using keys = std::vector<std::pair<std::string, std::string>>;

// A key and the rest of the line as its value.
std::pair<std::string, std::string> keyvalue(std::istringstream &in) {
  std::string key, value;
  in >> key;
  std::getline(in, value);
  size_t first = value.find_first_not_of(" \t");
  value = first == std::string::npos ? "" : value.substr(first);
  return {key, value == "-" ? "" : value};
}

std::string word(std::istringstream &in) {
  std::string w;
  in >> w;
  return w == "-" ? "" : w;
}

bool parse(const char *input, mkgrph::grph &g, keys &docfield, std::vector<keys> &eventfields) {
  std::ifstream in(input);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line.substr(0, line.find('#')));
    std::string k;
    if (!(w >> k)) continue;
    if (k == "version") w >> g.version;
    else if (k == "name") g.name = word(w);
    else if (k == "flags") w >> g.flags;
    else if (k == "back") w >> g.back.a >> g.back.r >> g.back.g >> g.back.b >> g.backbitmap;
    else if (k == "noback") g.writeback = false;
    else if (k == "ref") {
      mkgrph::ref r;
      r.type = word(w);
      w >> r.c.a >> r.c.r >> r.c.g >> r.c.b >> r.bitmap;
      g.refs.push_back(r);
    } else if (k == "node") {
      mkgrph::node n;
      n.name = word(w);
      n.type = word(w);
      w >> n.x >> n.y >> n.c.a >> n.c.r >> n.c.g >> n.c.b >> n.bitmap;
      g.nodes.push_back(n);
    } else if (k == "link" && !g.nodes.empty()) {
      mkgrph::link l;
      w >> l.target;
      l.name = word(w);
      l.type = word(w);
      g.nodes.back().links.push_back(l);
    } else if (k == "bitmap") {
      mtrdtool::picture p;
      p.name = word(w);
      w >> p.sizex >> p.sizey;
      p.bitpixel = 16;
      p.pict.assign(static_cast<size_t>(p.sizex * p.sizey * 2), 0x5a);
      g.bitmaps.push_back(p);
    } else if (k == "event") {
      mkgrph::event e;
      e.name = word(w);
      w >> e.x >> e.y >> e.sx >> e.sy >> e.c.a >> e.c.r >> e.c.g >> e.c.b >> e.bitmap;
      g.events.push_back(e);
      eventfields.emplace_back();
    } else if (k == "path") {
      gamechunktool::pt3d p;
      p.version = g.version;
      p.name = word(w);
      g.paths.push_back(p);
    } else if (k == "key" && !g.paths.empty()) {
      gamechunktool::pathkey key;
      w >> key.pos[0] >> key.pos[1] >> key.pos[2];
      g.paths.back().keys.push_back(key);
    } else if (k == "docfield") {
      docfield.push_back(keyvalue(w));
    } else if (k == "field" && !eventfields.empty()) {
      eventfields.back().push_back(keyvalue(w));
    } else if (k == "count") {
      std::string list;
      int n = 0;
      w >> list >> n;
      if (list == "refs") g.refcount = n;
      else if (list == "nodes") g.nodecount = n;
      else if (list == "bitmaps") g.bitmapcount = n;
      else if (list == "events") g.eventcount = n;
      else if (list == "paths") g.pathcount = n;
      else return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mkgrph input.txt output\n");
    return 2;
  }
  mkgrph::grph g;
  keys docfield;
  std::vector<keys> eventfields;
  if (!parse(argv[1], g, docfield, eventfields)) {
    fprintf(stderr, "mkgrph: cannot read %s\n", argv[1]);
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  // Fields are written by the engine's own saver.
  auto fieldof = [](const keys &k) {
    if (k.empty()) return mkgrph::bytes();
    vk_tfield *f = vk_field_new();
    for (const auto &[key, value] : k) vk_field_insertkey(f, key.c_str(), value.c_str(), "");
    mkgrph::bytes b = gamechunktool::fieldchunk(f);
    vk_field_free(f);
    return b;
  };
  g.field = fieldof(docfield);
  for (size_t i = 0; i < eventfields.size(); i++) g.events[i].field = fieldof(eventfields[i]);
  std::vector<uint8_t> bytes = mkgrph::grphchunk(g);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(argv[2], bytes)) {
    fprintf(stderr, "mkgrph: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
