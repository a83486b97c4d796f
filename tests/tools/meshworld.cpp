// meshworld: converts a mesh file that assimp reads (OBJ, PLY, glTF, ...) into a world file (a
// WRLD chunk, the writers of chunk3dtool.h), or into one octree over every triangle.
//
//   meshworld [--version V] [--twosided] input output
//   meshworld -o [--depth D] [--leaf L] [--spread] [--triangles FILE] input output
//
// World: each node under the root (the root itself when it holds meshes) whose subtree holds a
// mesh is a sector, named after the node. Every node of its subtree that holds meshes is a root
// object of the sector's scene, in world space with its points about the centre of their box
// (the object's position); a node named "portal_NAME" is a portal's opening (hidden, without
// collision) and a portal of the sector to the sector NAME; a node without meshes or children
// is an occluder (type 0) at its place, its scale the box's half sizes. Each sector's octree
// holds its objects' boxes. --twosided makes every face two-sided (collided from both sides, as
// mkworld's OBJ reader makes them; a format such as OBJ does not say).
// -o: an OTRE (version V) whose elements are the file's triangles in world space, in depth-first
// node order, an octree of D levels (default 6) with at most L triangles a leaf (default 8);
// --spread cuts a node only across the axes on which its triangles spread (a terrain's tree is
// then cut in x and z alone); --triangles writes them as text, one a line of nine numbers, in
// the element order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assetmesh.h"
#include "driver/vk_driver.h"

namespace {

bool holdsmesh(const aiNode *n) {
  if (n->mNumMeshes) return true;
  for (unsigned c = 0; c < n->mNumChildren; c++)
    if (holdsmesh(n->mChildren[c])) return true;
  return false;
}

struct converter {
  const aiScene *source;
  chunk3dtool::world out;
  std::vector<std::vector<std::array<float, 6>>> boxes;
  std::vector<std::vector<std::pair<std::string, int>>> portals;  // target name, object

  void add(const aiNode *n) {
    chunk3dtool::worldsector &s = out.sectors.back();
    const aiMatrix4x4 m = assetmesh::global(n);
    const std::string name = n->mName.C_Str();
    if (n->mNumMeshes) {
      chunk3dtool::scenobject o = assetmesh::nodeobject(source, n);
      o.normals.clear();
      o.morphs.clear();
      o.morphnormals.clear();
      for (chunk3dtool::scenpoint &p : o.points) {
        const aiVector3D w = m * aiVector3D(p.x, p.y, p.z);
        p = {w.x, w.y, w.z};
      }
      assetmesh::bound(o);
      o = assetmesh::centred(o);
      if (name.compare(0, 7, "portal_") == 0) {
        o.flag |= 0x2;  // a portal's opening: hidden, no collision
        o.collisionid = 0;
        portals.back().push_back({name.substr(7), static_cast<int>(s.scn.objects.size())});
      }
      s.scn.roots.push_back(static_cast<int>(s.scn.objects.size()));
      s.scn.objects.push_back(o);
      boxes.back().push_back({o.pos[0] - o.size[0], o.pos[1] - o.size[1], o.pos[2] - o.size[2], o.pos[0] + o.size[0],
                              o.pos[1] + o.size[1], o.pos[2] + o.size[2]});
    } else if (n->mNumChildren == 0) {
      aiVector3D scale, position;
      aiQuaternion rotation;
      m.Decompose(scale, rotation, position);
      chunk3dtool::worldoccluder c;
      c.pos[0] = position.x, c.pos[1] = position.y, c.pos[2] = position.z;
      c.size[0] = std::fabs(scale.x), c.size[1] = std::fabs(scale.y), c.size[2] = std::fabs(scale.z);
      c.radius = std::sqrt(c.size[0] * c.size[0] + c.size[1] * c.size[1] + c.size[2] * c.size[2]);
      s.occluders.push_back(c);
    }
    for (unsigned c = 0; c < n->mNumChildren; c++) add(n->mChildren[c]);
  }
  void sector(const aiNode *n) {
    out.sectors.emplace_back();
    out.sectors.back().scn.name = n->mName.length ? n->mName.C_Str() : "sector";
    boxes.emplace_back();
    portals.emplace_back();
    add(n);
  }
};

int usage() {
  fprintf(stderr,
          "usage: meshworld [--version V] [--twosided] input output\n"
          "       meshworld -o [--version V] [--depth D] [--leaf L] [--spread] [--triangles FILE] input output\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  int version = 13312, depth = 6, leaf = 8, a = 1;
  bool octreeonly = false, twosided = false, spread = false;
  const char *trianglefile = nullptr;
  while (a < argc && argv[a][0] == '-') {
    if (!strcmp(argv[a], "-o")) octreeonly = true, a++;
    else if (!strcmp(argv[a], "--twosided")) twosided = true, a++;
    else if (!strcmp(argv[a], "--spread")) spread = true, a++;
    else if (a + 1 < argc && !strcmp(argv[a], "--version")) version = atoi(argv[a + 1]), a += 2;
    else if (a + 1 < argc && !strcmp(argv[a], "--depth")) depth = atoi(argv[a + 1]), a += 2;
    else if (a + 1 < argc && !strcmp(argv[a], "--leaf")) leaf = atoi(argv[a + 1]), a += 2;
    else if (a + 1 < argc && !strcmp(argv[a], "--triangles")) trianglefile = argv[a + 1], a += 2;
    else return usage();
  }
  if (argc - a != 2 || depth < 1 || leaf < 1) return usage();
  const char *input = argv[a], *output = argv[a + 1];
  Assimp::Importer importer;
  std::string error;
  const aiScene *source = assetmesh::read(importer, input, 0, &error);
  if (!source) {
    fprintf(stderr, "meshworld: %s\n", error.c_str());
    return 1;
  }
  chunk3dtool::bytes bytes;
  if (octreeonly) {
    std::vector<std::array<aiVector3D, 3>> triangles;
    assetmesh::worldtriangles(source, source->mRootNode, &triangles);
    if (triangles.empty()) {
      fprintf(stderr, "meshworld: %s: no triangle\n", input);
      return 1;
    }
    std::vector<std::array<float, 6>> boxes;
    FILE *text = trianglefile ? fopen(trianglefile, "w") : nullptr;
    if (trianglefile && !text) {
      fprintf(stderr, "meshworld: cannot write %s\n", trianglefile);
      return 1;
    }
    for (const auto &t : triangles) {
      std::array<float, 6> b = {t[0].x, t[0].y, t[0].z, t[0].x, t[0].y, t[0].z};
      for (int v = 1; v < 3; v++) {
        const float p[3] = {t[v].x, t[v].y, t[v].z};
        for (int c = 0; c < 3; c++) b[c] = std::min(b[c], p[c]), b[c + 3] = std::max(b[c + 3], p[c]);
      }
      boxes.push_back(b);
      if (text)
        fprintf(text, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z,
                t[2].x, t[2].y, t[2].z);
    }
    if (text) fclose(text);
    chunk3dtool::octree tree = chunk3dtool::buildoctree(boxes, depth, leaf, spread);
    tree.version = version;
    bytes = chunk3dtool::otre(tree);
  } else {
    converter c{source, {}, {}, {}};
    c.out.version = version;
    c.out.name = source->mRootNode->mName.length ? source->mRootNode->mName.C_Str() : "world";
    const aiNode *root = source->mRootNode;
    if (root->mNumMeshes) {
      c.sector(root);
    } else {
      for (unsigned i = 0; i < root->mNumChildren; i++)
        if (holdsmesh(root->mChildren[i])) c.sector(root->mChildren[i]);
    }
    if (c.out.sectors.empty()) {
      fprintf(stderr, "meshworld: %s: no mesh\n", input);
      return 1;
    }
    for (size_t s = 0; s < c.out.sectors.size(); s++) {
      c.out.sectors[s].tree = chunk3dtool::buildoctree(c.boxes[s], 6, 2);
      for (const auto &p : c.portals[s]) {
        int target = -1;
        for (size_t t = 0; t < c.out.sectors.size(); t++)
          if (c.out.sectors[t].scn.name == p.first) target = static_cast<int>(t);
        if (target < 0) {
          fprintf(stderr, "meshworld: %s: a portal to %s, which is no sector\n", input, p.first.c_str());
          return 1;
        }
        c.out.sectors[s].portals.push_back({target, p.second});
      }
    }
    if (twosided)
      for (chunk3dtool::worldsector &s : c.out.sectors)
        for (chunk3dtool::scenobject &o : s.scn.objects)
          for (chunk3dtool::scenface &f : o.faces) f.flag |= 0x1;
    // The packed names of the newer layouts are made by the engine's packer.
    vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
    bytes = chunk3dtool::wrld(c.out);
    vk_driver_stop(table);
  }
  if (!mtrdtool::writefile(output, bytes)) {
    fprintf(stderr, "meshworld: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
