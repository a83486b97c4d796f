// xskin: converts a skinned model that assimp reads (glTF, .x, ...) into a SKIN chunk file (the
// writers of chunk3dtool.h, the conversions of assetmesh.h).
//
//   xskin [--fps F] [--anim N] input output
//
// Skinning becomes rigid parts: every joint is an object, in depth-first order of the skeleton,
// its hierarchy the skeleton's. A vertex belongs to the joint that weighs it most and is stored in
// that joint's frame (the joint's inverse bind matrix times the vertex). A triangle goes to the
// part of its most firmly held corner (the greatest weight, the first corner of equals): a
// triangle across a seam of blended vertices goes to the part of its unblended corners. Its
// other corners, where they belong to another part, are copied into that part. Seams become
// welds of level 0: a copied corner is linked to the vertex it copies, and vertices of two parts
// that stand at the same place in the bind pose are linked together (posed, the skin's weld
// passes put both points of a link halfway between their joints' places: a vertex weighed half
// and half by two joints stands where they place it). Each joint's keys are its place, or one key
// a frame of each animation at F frames a second (default 30), the scene stepping one key a
// count; every animation is one clip, the clips one after the other (--anim N: animation N alone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assetmesh.h"
#include "driver/vk_driver.h"

namespace {

struct converter {
  const aiScene *source = nullptr;
  std::vector<const aiAnimation *> anims;
  double fps = 30;
  std::map<std::string, int> partof;      // joint name -> object
  std::vector<const aiNode *> joints;     // the object's joint node
  std::vector<aiMatrix4x4> offsets;       // the object's inverse bind matrix
  chunk3dtool::scene out;
  std::string error;

  bool isjoint(const aiNode *n) const {
    for (unsigned m = 0; m < source->mNumMeshes; m++)
      for (unsigned b = 0; b < source->mMeshes[m]->mNumBones; b++)
        if (source->mMeshes[m]->mBones[b]->mName == n->mName) return true;
    return false;
  }

  // A joint's keys: its place, or a key a frame of every clip (its place through a clip that does
  // not move it).
  std::vector<chunk3dtool::scenkey> keys(const aiNode *n) const {
    const std::vector<chunk3dtool::scenkey> rest = assetmesh::nodekeys(n, nullptr, fps);
    std::vector<chunk3dtool::scenkey> all;
    bool moved = false;
    for (const aiAnimation *a : anims) {
      std::vector<chunk3dtool::scenkey> k = assetmesh::nodekeys(n, a, fps);
      if (k.size() == 1 && assetmesh::framecount(a, fps) != 1) k.assign(static_cast<size_t>(assetmesh::framecount(a, fps)), rest[0]);
      else moved = true;
      all.insert(all.end(), k.begin(), k.end());
    }
    return moved ? all : rest;
  }

  // The joints under n, depth first; parent is the nearest joint above.
  void walk(const aiNode *n, int parent) {
    int self = parent;
    if (isjoint(n)) {
      if (parent < 0 && n->mParent && !assetmesh::global(n->mParent).IsIdentity()) {
        error = std::string("the skeleton above joint ") + n->mName.C_Str() + " is placed";
        return;
      }
      aiVector3D scale, position;
      aiQuaternion rotation;
      n->mTransformation.Decompose(scale, rotation, position);
      if (!assetmesh::unitscale(scale)) {
        error = std::string("joint ") + n->mName.C_Str() + " is scaled";
        return;
      }
      self = static_cast<int>(out.objects.size());
      chunk3dtool::scenobject o;
      o.name = n->mName.C_Str();
      o.collisionid = 1;
      o.parent = parent;
      o.pos[0] = position.x, o.pos[1] = position.y, o.pos[2] = position.z;
      o.keys = keys(n);
      out.nbmaxanim = std::max(out.nbmaxanim, static_cast<int>(o.keys.size()));
      out.objects.push_back(o);
      joints.push_back(n);
      offsets.push_back(aiMatrix4x4());
      partof[o.name] = self;
      if (parent < 0) out.roots.push_back(self);
      else out.objects[static_cast<size_t>(parent)].children.push_back(self);
    }
    for (unsigned c = 0; c < n->mNumChildren && error.empty(); c++) walk(n->mChildren[c], self);
  }

  // A part's point for a mesh vertex (added once), in the part's frame.
  struct placed {
    int part, point;
  };
  std::map<std::pair<int, unsigned>, int> points;  // (part, mesh vertex) -> point
  int pointof(int part, const aiMesh *mesh, unsigned v, unsigned meshindex) {
    auto key = std::make_pair(part, meshindex << 20 | v);
    auto found = points.find(key);
    if (found != points.end()) return found->second;
    const aiVector3D p = offsets[static_cast<size_t>(part)] * mesh->mVertices[v];
    chunk3dtool::scenobject &o = out.objects[static_cast<size_t>(part)];
    o.points.push_back({p.x, p.y, p.z});
    const int index = static_cast<int>(o.points.size()) - 1;
    points[key] = index;
    return index;
  }

  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> links;  // (part a < part b) -> links
  void link(placed a, placed b) {
    if (a.part == b.part) return;
    if (a.part > b.part) std::swap(a, b);
    auto &l = links[{a.part, b.part}];
    for (auto &x : l)
      if (x.first == a.point && x.second == b.point) return;
    l.push_back({a.point, b.point});
  }

  bool mesh(unsigned meshindex) {
    const aiMesh *m = source->mMeshes[meshindex];
    if (m->mNumBones == 0) return true;
    std::vector<int> owner(m->mNumVertices, -1);
    std::vector<float> weight(m->mNumVertices, -1.0f);
    for (unsigned b = 0; b < m->mNumBones; b++) {
      const aiBone *bone = m->mBones[b];
      auto part = partof.find(bone->mName.C_Str());
      if (part == partof.end()) {
        error = std::string("joint ") + bone->mName.C_Str() + " is not in the skeleton";
        return false;
      }
      offsets[static_cast<size_t>(part->second)] = bone->mOffsetMatrix;
      for (unsigned w = 0; w < bone->mNumWeights; w++) {
        const aiVertexWeight &vw = bone->mWeights[w];
        if (vw.mVertexId < m->mNumVertices && vw.mWeight > weight[vw.mVertexId]) {
          weight[vw.mVertexId] = vw.mWeight;
          owner[vw.mVertexId] = part->second;
        }
      }
    }
    for (unsigned v = 0; v < m->mNumVertices; v++)
      if (owner[v] < 0) {
        error = "vertex " + std::to_string(v) + " has no joint";
        return false;
      }
    // Vertices of one part at one place are one point (readers that give each corner of a face
    // its own vertex split a seam otherwise: a copied corner would be linked to one of them).
    std::vector<unsigned> same(m->mNumVertices);
    std::map<std::tuple<float, float, float, int>, unsigned> first;
    for (unsigned v = 0; v < m->mNumVertices; v++) {
      const aiVector3D &p = m->mVertices[v];
      same[v] = first.emplace(std::make_tuple(p.x, p.y, p.z, owner[v]), v).first->second;
    }
    for (unsigned f = 0; f < m->mNumFaces; f++) {
      const aiFace &face = m->mFaces[f];
      if (face.mNumIndices != 3) continue;
      unsigned firm = 0;
      for (unsigned k = 1; k < 3; k++)
        if (weight[face.mIndices[k]] > weight[face.mIndices[firm]]) firm = k;
      const int part = owner[face.mIndices[firm]];
      chunk3dtool::scenobject &o = out.objects[static_cast<size_t>(part)];
      chunk3dtool::scenface sf;
      sf.nbpoint = 3;
      sf.firstpointface = static_cast<int>(o.pointfaces.size());
      o.faces.push_back(sf);
      for (unsigned k = 0; k < 3; k++) {
        const unsigned v = face.mIndices[k];
        chunk3dtool::scenpointface pf;
        pf.pointindex = pointof(part, m, same[v], meshindex);
        pf.colordst[0] = 255;
        if (m->HasTextureCoords(0)) {
          pf.coordx[0] = m->mTextureCoords[0][v].x * 255.0f;
          pf.coordy[0] = (1.0f - m->mTextureCoords[0][v].y) * 255.0f;
        }
        out.objects[static_cast<size_t>(part)].pointfaces.push_back(pf);
        if (owner[v] != part) link({part, pf.pointindex}, {owner[v], pointof(owner[v], m, same[v], meshindex)});
      }
    }
    // Every vertex has its point in its own part (also one no triangle of its part uses).
    for (unsigned v = 0; v < m->mNumVertices; v++) pointof(owner[v], m, same[v], meshindex);
    // Vertices of two parts at one place in the bind pose.
    for (unsigned a = 0; a < m->mNumVertices; a++)
      for (unsigned b = a + 1; b < m->mNumVertices; b++)
        if (owner[a] != owner[b] && (m->mVertices[a] - m->mVertices[b]).SquareLength() < 1e-12f)
          link({owner[a], pointof(owner[a], m, same[a], meshindex)}, {owner[b], pointof(owner[b], m, same[b], meshindex)});
    return true;
  }
};

}  // namespace

int main(int argc, char **argv) {
  int animation = -1;
  double fps = 30;
  int a = 1;
  for (; a + 1 < argc && !strncmp(argv[a], "--", 2); a += 2) {
    if (!strcmp(argv[a], "--fps")) fps = atof(argv[a + 1]);
    else if (!strcmp(argv[a], "--anim")) animation = atoi(argv[a + 1]);
    else break;
  }
  if (argc - a != 2 || fps <= 0) {
    fprintf(stderr, "usage: xskin [--fps F] [--anim N] input output\n");
    return 2;
  }
  Assimp::Importer importer;
  std::string error;
  const aiScene *source = assetmesh::read(importer, argv[a], 0, &error);
  if (!source) {
    fprintf(stderr, "xskin: %s\n", error.c_str());
    return 1;
  }
  converter c;
  c.source = source;
  c.fps = fps;
  for (unsigned n = 0; n < source->mNumAnimations; n++)
    if (animation < 0 || static_cast<unsigned>(animation) == n) c.anims.push_back(source->mAnimations[n]);
  c.out.flag = 1;  // hierarchised
  c.out.quaternspeed = 65536;
  c.out.name = "skin";
  c.walk(source->mRootNode, -1);
  if (c.error.empty() && c.out.objects.empty()) c.error = "no skinned mesh";
  for (unsigned m = 0; m < source->mNumMeshes && c.error.empty(); m++) c.mesh(m);
  if (!c.error.empty()) {
    fprintf(stderr, "xskin: %s: %s\n", argv[a], c.error.c_str());
    return 1;
  }
  for (chunk3dtool::scenobject &o : c.out.objects) assetmesh::bound(o);
  chunk3dtool::skinchunk k;
  k.scenes = {c.out};
  std::vector<chunk3dtool::skinweld> welds;
  for (const auto &l : c.links) {
    chunk3dtool::skinweld w;
    w.src = l.first.first;
    w.dst = l.first.second;
    w.links = l.second;
    welds.push_back(w);
  }
  k.welds = {welds};
  int start = 0;
  for (const aiAnimation *an : c.anims) {
    chunk3dtool::skinclip clip;
    clip.name = an->mName.length ? an->mName.C_Str() : "clip" + std::to_string(k.clips.size());
    clip.start = start;
    clip.size = assetmesh::framecount(an, fps);
    clip.event = clip.size / 2;
    start += clip.size;
    k.clips.push_back(clip);
  }
  if (k.clips.empty() || c.out.nbmaxanim <= 1) {
    chunk3dtool::skinclip clip;
    clip.name = k.clips.empty() ? "rest" : k.clips[0].name;
    clip.size = 1;
    clip.event = 0;
    k.clips = {clip};
  }
  // The packed names and arrays of the newer layouts are made by the engine's packer.
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  chunk3dtool::bytes b = chunk3dtool::skin(k);
  const bool ok = mtrdtool::writefile(argv[a + 1], b);
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "xskin: cannot write %s\n", argv[a + 1]);
    return 1;
  }
  return 0;
}
