// mkscen: writes a SCEN file of any version from a text source (the writers of chunk3dtool.h).
//
//   mkscen source.txt out.scn [--prefix byte]
//
// The source has one statement a line ('#' starts a comment); numbers are decimal or 0x hex.
// Scene statements: version V, name TEXT, pack P (0 or a crunch method), flag F,
// speeds NANI CAMS QUTS MPHS, material SIZE [A B C D E] (a SIZE x SIZE 16-bit picture and the
// five PMAT values), camera PX PY PZ X Y Z W (a camera key), roots I J ..., geom (an empty render
// geometry). Object statements follow "object NAME" up to "end": flag F, parent P, children I J ...,
// pos X Y Z, sphere CX CY CZ R [SX SY SZ], zlim MIN MAX, coll ID, quad HALF [quad] (a square of
// two triangles or one quad), point X Y Z, normal X Y Z, face RENDER MATERIAL P0 P1 P2 ... (face
// points on those points), twosided (the last face), key PX PY PZ X Y Z W, morph (a frame of the
// current points), morphpoint I X Y Z (of the last frame), morphnormals (a frame of the normals per
// morph frame), octree (one node holding every face). --prefix writes a byte first (the fuzz
// targets' choice byte).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "chunk3dtool.h"
#include "driver/vk_driver.h"

namespace {

using namespace chunk3dtool;

bool fail(int line, const std::string &text) {
  fprintf(stderr, "mkscen: line %d: %s\n", line, text.c_str());
  return false;
}

float num(std::istringstream &in) {
  std::string w;
  in >> w;
  return w.empty() ? 0.0f : strtof(w.c_str(), nullptr);
}
int inum(std::istringstream &in) {
  std::string w;
  in >> w;
  return w.empty() ? 0 : static_cast<int>(strtol(w.c_str(), nullptr, 0));
}

bool parse(std::istream &src, scene &s) {
  std::string text;
  scenobject *o = nullptr;
  bool inobject = false;
  for (int line = 1; std::getline(src, text); line++) {
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream in(text);
    std::string w;
    if (!(in >> w)) continue;
    if (!inobject) {
      if (w == "version") s.version = inum(in);
      else if (w == "name") std::getline(in >> std::ws, s.name);
      else if (w == "pack") s.pack = inum(in);
      else if (w == "flag") s.flag = static_cast<uint32_t>(inum(in));
      else if (w == "speeds") {
        s.nbmaxanim = inum(in);
        s.cameraspeed = inum(in);
        s.quaternspeed = inum(in);
        s.morphspeed = inum(in);
      } else if (w == "material") {
        scenmaterial m;
        int size = inum(in);
        m.picture.name = "material" + std::to_string(s.materials.size());
        m.picture.sizex = m.picture.sizey = size;
        m.picture.pict = mtrdtool::pattern(size, size, 16);
        for (int &v : m.pmat) v = inum(in);
        s.materials.push_back(m);
      } else if (w == "camera") {
        scenkey k;
        for (float &v : k.w) v = num(in);
        s.camera.push_back(k);
      } else if (w == "roots") {
        for (int r; in >> r;) s.roots.push_back(r);
      } else if (w == "geom") {
        geometry g;
        s.geom = geom(g);
      } else if (w == "object") {
        s.objects.emplace_back();
        o = &s.objects.back();
        std::getline(in >> std::ws, o->name);
        inobject = true;
      } else {
        return fail(line, "unknown scene statement " + w);
      }
      continue;
    }
    if (w == "end") inobject = false;
    else if (w == "flag") o->flag = static_cast<uint32_t>(inum(in));
    else if (w == "parent") o->parent = inum(in);
    else if (w == "children") {
      for (int c; in >> c;) o->children.push_back(c);
    } else if (w == "pos") {
      for (float &v : o->pos) v = num(in);
    } else if (w == "sphere") {
      for (float &v : o->spherepos) v = num(in);
      o->sphere = num(in);
      for (float &v : o->size) v = o->sphere;
      for (float &v : o->size) {
        std::string more;
        if (!(in >> more)) break;
        v = strtof(more.c_str(), nullptr);
      }
    } else if (w == "zlim") {
      o->writezlim = true;
      o->zlimitmin = inum(in);
      o->zlimitmax = inum(in);
    } else if (w == "coll") {
      o->collisionid = inum(in);
    } else if (w == "quad") {
      float half = num(in);
      std::string kind;
      in >> kind;
      scenobject q = quadobject(o->name, o->pos[0], o->pos[1], o->pos[2], half, kind == "quad");
      o->points = q.points;
      o->faces = q.faces;
      o->pointfaces = q.pointfaces;
      o->sphere = q.sphere;
      for (int k = 0; k < 3; k++) o->size[k] = q.size[k];
    } else if (w == "point") {
      o->points.push_back({num(in), num(in), num(in)});
    } else if (w == "normal") {
      o->normals.push_back({num(in), num(in), num(in)});
    } else if (w == "face") {
      scenface f;
      f.render[0] = static_cast<uint8_t>(inum(in));
      f.material[0] = inum(in);
      f.firstpointface = static_cast<int>(o->pointfaces.size());
      f.nbpoint = 0;
      for (int p; in >> p; f.nbpoint++) {
        scenpointface pf;
        pf.pointindex = p;
        pf.coordx[0] = static_cast<float>((p & 1) * 255);
        pf.coordy[0] = static_cast<float>((p & 2) ? 255 : 0);
        o->pointfaces.push_back(pf);
      }
      o->faces.push_back(f);
    } else if (w == "twosided") {
      if (o->faces.empty()) return fail(line, "twosided before any face");
      o->faces.back().flag |= 1;
    } else if (w == "key") {
      scenkey k;
      for (float &v : k.w) v = num(in);
      o->keys.push_back(k);
    } else if (w == "morph") {
      o->morphs.push_back(o->points);
    } else if (w == "morphpoint") {
      int i = inum(in);
      if (o->morphs.empty() || i < 0 || i >= static_cast<int>(o->morphs.back().size()))
        return fail(line, "morphpoint without a frame or point");
      o->morphs.back()[static_cast<size_t>(i)] = {num(in), num(in), num(in)};
    } else if (w == "morphnormals") {
      o->morphnormals.assign(o->morphs.size(), o->normals);
    } else if (w == "octree") {
      octree t;
      octreenode n;
      n.size[0] = n.size[1] = n.size[2] = o->sphere;
      n.sphere = o->sphere * 1.75f;
      for (size_t f = 0; f < o->faces.size(); f++) n.include.push_back(static_cast<int>(f));
      t.nodes = {n};
      o->otre = otre(t);
    } else {
      return fail(line, "unknown object statement " + w);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--prefix")) {
    fprintf(stderr, "usage: mkscen source.txt out.scn [--prefix byte]\n");
    return 2;
  }
  std::ifstream src(argv[1]);
  if (!src) {
    fprintf(stderr, "mkscen: cannot read %s\n", argv[1]);
    return 1;
  }
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  scene s;
  bool ok = parse(src, s);
  if (ok) {
    bytes out;
    if (argc == 5) out.push_back(static_cast<uint8_t>(strtol(argv[4], nullptr, 0)));
    bytes b = scen(s);
    out.insert(out.end(), b.begin(), b.end());
    ok = mtrdtool::writefile(argv[2], out);
    if (!ok) fprintf(stderr, "mkscen: cannot write %s\n", argv[2]);
  }
  vk_driver_stop(table);
  return ok ? 0 : 1;
}
