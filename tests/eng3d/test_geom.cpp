// Render geometry: the GEOM reader by version and layout, counts that run past the stream, the
// binding to a scene with its index checks, primitive lengths, colours and the release of the
// vertex arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_mem.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_stream.h"
#include "tools/chunk3dtool.h"

namespace {

using chunk3dtool::vertex;

// Writes small geometries, built by the chunk tool, to a scratch file, reads them back through the
// engine's loader and checks what the accessors return. Each test goes through load(), which turns
// a description into bytes, the bytes into g.geo and the file into a vk_tgeom, and captures the
// text printed on the way. twomeshes() gives most of them their data, and testscene is the scene
// that the binding test resolves indices against. The stream module has to be installed before a
// load. A geometry that load() returns belongs to the test, which releases it with vk_geom_free.
class GeomTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    // The reverse of SetUp: the stream module goes while the environment it was installed into
    // still stands.
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  // Null means that the reader refused the chunk, and the reason is then in out. Every call
  // overwrites the same g.geo.
  vk_tgeom *load(const chunk3dtool::geometry &g, std::string *out = nullptr) {
    chunk3dtool::bytes b = chunk3dtool::geom(g);
    std::string path = vk_testmaterial::cachedirectory() + "/g.geo";
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before the loader opens the path. A named stream could still hold bytes in its buffer.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    vk_tgeom *geom = nullptr;
    std::string printed = vk_test_capture([&] { geom = vk_geom_load(path.c_str()); });
    if (out) *out = printed;
    return geom;
  }
};

// In the lists below flag 0 opens a primitive and flag 1 continues it. The point index also goes
// into x, so vertices of different points differ in position too.
vertex at(int flag, int face, int pointface, int point, int buffer = 0, int channel = 0) {
  vertex v;
  v.flag = flag;
  v.face = face;
  v.pointface = pointface;
  v.point = point;
  v.buffer = buffer;
  v.channel = channel;
  v.x = static_cast<float>(point);
  return v;
}

// Two meshes: the first with two face lists (a triangle, a fan of four; a strip of five), the
// second with one face list of one triangle.
chunk3dtool::geometry twomeshes(int version) {
  chunk3dtool::geometry g;
  g.version = version;
  chunk3dtool::mesh m0;
  m0.obj = 0;
  // These counts are set by hand and must agree with the lists: with the second mesh they add up
  // to 2 + 1 faces and 3 + 1 triangles, the totals the loader test expects.
  m0.nbface = 2;
  m0.nbtriangle = 3;
  chunk3dtool::facelist a;
  a.render = 7;
  a.material = 1;
  // The buffer indices start at 10, so a stored index cannot be mistaken for a running count from
  // 0.
  a.triangles = {at(0, 0, 0, 0, 10), at(1, 0, 1, 1, 11), at(1, 0, 2, 2, 12)};
  // The fourth vertex has flag 0 again, so it opens a second fan of a single vertex after the fan
  // of three.
  a.fans = {at(0, 1, 0, 0, 13), at(1, 1, 1, 2, 14), at(1, 1, 2, 3, 15), at(0, 0, 0, 0, 16)};
  a.triangleid = 5;
  a.stripid = 9;
  chunk3dtool::facelist b;
  // Flags 0 1 1 0 1 make a strip of three vertices followed by one of two. The buffer index stays
  // 0 here.
  b.strips = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2), at(0, 1, 0, 0), at(1, 1, 1, 2)};
  m0.lists = {a, b};
  chunk3dtool::mesh m1;
  m1.obj = 1;
  m1.nbface = 1;
  m1.nbtriangle = 1;
  chunk3dtool::facelist c;
  c.triangles = {at(0, 0, 0, 0, 3), at(1, 0, 1, 1, 4), at(1, 0, 2, 2, 5)};
  m1.lists = {c};
  g.meshes = {m0, m1};
  return g;
}

TEST_F(GeomTest, GeomChunksByVersionAndLayout) {
  struct geomcase {
    const char *what;
    int version;
    bool writepack, writetype, writemesh;
    bool loads;
    int type, nbmesh;
    const char *message;
  };
  // 8529 and 13312 are the two ends of the range that loads, with 8528 and 13313 one step outside.
  // A missing PACK refuses the whole chunk, a missing TYPE reads as type 2, and a missing MESH
  // gives a geometry with no meshes.
  const geomcase cases[] = {
      {"current", 13312, true, true, true, true, 1, 2, ""},
      {"first readable", 8529, true, true, true, true, 1, 2, ""},
      {"obsolete", 8528, true, true, true, false, 0, 0, "vk_geom_loadchunck() warning: obsolete version found."},
      {"newer", 13313, true, true, true, false, 0, 0, "vk_geom_loadchunck() error: newer version found."},
      {"no PACK", 13312, false, true, true, false, 0, 0, "vk_geom_loadchunck() error: [PACK] not found!"},
      {"no TYPE", 13312, true, false, true, true, 2, 2, ""},
      {"no MESH", 13312, true, true, false, true, 1, 0, ""},
  };
  for (const geomcase &c : cases) {
    SCOPED_TRACE(c.what);
    chunk3dtool::geometry g = twomeshes(c.version);
    g.writepack = c.writepack;
    g.writetype = c.writetype;
    g.writemesh = c.writemesh;
    std::string out;
    vk_tgeom *geom = load(g, &out);
    EXPECT_EQ(geom != nullptr, c.loads) << out;
    // An empty message means that the output is not checked, not that it must be empty.
    if (*c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // A refused chunk leaves nothing to inspect or free.
    if (geom == nullptr) continue;
    EXPECT_EQ(vk_geom_gettype(geom), c.type);
    EXPECT_EQ(vk_geom_getnbmesh(geom), c.nbmesh);
    EXPECT_EQ(vk_geom_getnbface(geom), c.nbmesh ? 3 : 0);
    EXPECT_EQ(vk_geom_getnbtriangle(geom), c.nbmesh ? 4 : 0);
    vk_geom_free(geom);
  }
}

TEST_F(GeomTest, BufferIndicesAreStoredFrom13138AndCountedBefore) {
  // The two versions on either side of the change.
  for (int version : {13137, 13138}) {
    vk_tgeom *geom = load(twomeshes(version));
    ASSERT_NE(geom, nullptr);
    vk_tgeommesh *m0 = vk_geom_getindexedmesh(geom, 0);
    vk_tgeomfacelist *a = vk_geom_meshgetindexedfacelist(m0, 0);
    vk_tgeomfacelist *b = vk_geom_getnextfacelist(a);
    EXPECT_EQ(b, vk_geom_meshgetindexedfacelist(m0, 1));
    std::vector<int> got;
    // The count is of vertices, not triangles: 3 for the single triangle of this list. With 4 fan
    // vertices and the first strip vertex of the next list, eight indices are gathered.
    for (int i = 0; i < vk_geom_facelistgetnbtriangle(a); i++)
      got.push_back(vk_geom_vertexgetbufferindex(vk_geom_facelistgetindexedtriangle(a, i)));
    for (int i = 0; i < vk_geom_facelistgetnbfan(a); i++)
      got.push_back(vk_geom_vertexgetbufferindex(vk_geom_facelistgetindexedfan(a, i)));
    got.push_back(vk_geom_vertexgetbufferindex(vk_geom_facelistgetindexedstrip(b, 0)));
    // Before 13138 the index is the vertex's position in its mesh, counted through triangles and
    // fans and on into the next face list: 0 to 2, then 3 to 6, then 7 for the first strip vertex
    // of b. From 13138 the stored 10 to 16 come back, and the strip's 0.
    std::vector<int> want =
        version >= 13138 ? std::vector<int>{10, 11, 12, 13, 14, 15, 16, 0} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(got, want) << version;
    vk_tgeomfacelist *c = vk_geom_meshgetindexedfacelist(vk_geom_getindexedmesh(geom, 1), 0);
    EXPECT_EQ(vk_geom_vertexgetbufferindex(vk_geom_facelistgetindexedtriangle(c, 0)), version >= 13138 ? 3 : 0)
        << "the count starts again for every mesh";
    EXPECT_EQ(vk_geom_facelistgetrender(a), 7);
    EXPECT_EQ(vk_geom_facelistgetnummaterial3d(a), 1);
    EXPECT_EQ(vk_geom_facelistgettriangleid(a), 5);
    EXPECT_EQ(vk_geom_facelistgetstripid(a), 9);
    vk_geom_free(geom);
  }
}

TEST_F(GeomTest, EveryWordOfEveryVertexComesBackInPlace) {
  // Each vertex's fifteen words all differ from one another and from the other vertices', with
  // signs, large values and a negative zero, in lists of every kind (the reader decodes the
  // stream's big-endian words straight into the records).
  std::vector<vertex> made;
  // Makes the next vertex and records it in made, so that made[k] is what the reader must give
  // back as the mesh's vertex k.
  auto next = [&made]() {
    const int k = static_cast<int>(made.size());
    vertex v;
    v.flag = k % 3 == 0 ? 0 : -k;
    v.face = 100000 + k;
    // The four bytes of this value differ, so a word left in the wrong byte order cannot pass.
    v.pointface = 0x01020304 + k;
    v.point = -70000 - k;
    v.buffer = 0x7f000000 + k;
    v.channel = k % 4;
    v.x = -0.0f + static_cast<float>(k) * 1.5f;
    // Vertex 1 holds a negative zero. It equals plain zero under ==, and only a comparison of the
    // bytes tells them apart.
    v.y = k == 1 ? -0.0f : -1e30f * static_cast<float>(k + 1);
    v.z = 3.25e-20f * static_cast<float>(k + 1);
    v.a = static_cast<float>(k);
    v.r = 255.0f - static_cast<float>(k);
    v.g = 0.5f + static_cast<float>(k);
    v.b = -static_cast<float>(k) - 0.25f;
    v.u = 1e6f + static_cast<float>(k);
    v.v = -1e-6f * static_cast<float>(k + 1);
    made.push_back(v);
    return v;
  };
  chunk3dtool::geometry g;
  chunk3dtool::mesh m;
  m.nbface = 4;
  m.nbtriangle = 9;
  chunk3dtool::facelist a, b;
  // The order of these loops matters: made must fill up in the order the lists are walked when
  // reading back, which is triangles, fans and strips of a, then of b. That gives 6 + 5 + 7 = 18
  // vertices.
  for (int i = 0; i < 6; i++) a.triangles.push_back(next());
  for (int i = 0; i < 5; i++) a.fans.push_back(next());
  for (int i = 0; i < 7; i++) b.strips.push_back(next());
  m.lists = {a, b};
  g.meshes = {m};
  for (int version : {13137, 13138, 13312}) {
    SCOPED_TRACE(version);
    g.version = version;
    vk_tgeom *geom = load(g);
    ASSERT_NE(geom, nullptr);
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(geom, 0);
    std::vector<const vk_tgeomvertex *> got;
    // Both lists are asked for all three kinds. The empty kinds add nothing, so the result lines
    // up with made.
    for (int l = 0; l < 2; l++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
      for (int i = 0; i < vk_geom_facelistgetnbtriangle(list); i++) got.push_back(vk_geom_facelistgetindexedtriangle(list, i));
      for (int i = 0; i < vk_geom_facelistgetnbfan(list); i++) got.push_back(vk_geom_facelistgetindexedfan(list, i));
      for (int i = 0; i < vk_geom_facelistgetnbstrip(list); i++) got.push_back(vk_geom_facelistgetindexedstrip(list, i));
    }
    ASSERT_EQ(got.size(), made.size());
    for (size_t k = 0; k < made.size(); k++) {
      const vertex &w = made[k];
      // The six integers in the order the record holds them. Before 13138 the buffer word is the
      // running count k, which goes on from the first list into the second because both are in one
      // mesh.
      const int32_t words[6] = {w.flag, w.face, w.pointface, w.point,
                                version >= 13138 ? w.buffer : static_cast<int32_t>(k), w.channel};
      const float floats[9] = {w.x, w.y, w.z, w.a, w.r, w.g, w.b, w.u, w.v};
      // Comparing raw bytes relies on the record starting with six adjacent 32-bit integers and
      // having nine adjacent floats from x on. Reordering the fields of vk_tgeomvertex breaks
      // these two checks.
      EXPECT_EQ(memcmp(got[k], words, sizeof words), 0) << "vertex " << k;
      EXPECT_EQ(memcmp(&got[k]->x, floats, sizeof floats), 0) << "vertex " << k;
    }
    vk_geom_free(geom);
  }
}

TEST_F(GeomTest, PrimitiveLengthsColoursAndFreedVertices) {
  vk_tgeom *geom = load(twomeshes(13312));
  ASSERT_NE(geom, nullptr);
  vk_tgeommesh *m0 = vk_geom_getindexedmesh(geom, 0);
  vk_tgeomfacelist *b = vk_geom_meshgetindexedfacelist(m0, 1);
  // Pairs of start index and expected length over the flags 0 1 1 0 1. A start inside a primitive
  // (1), past the end (5) or below zero (-1) gives 0.
  const std::pair<int, int> strips[] = {{0, 3}, {3, 2}, {1, 0}, {5, 0}, {-1, 0}};
  for (const auto &s : strips) EXPECT_EQ(vk_geom_facelistgetstripprimitivecount(b, s.first), s.second) << s.first;
  vk_tgeomfacelist *a = vk_geom_meshgetindexedfacelist(m0, 0);
  // Flags 0 1 1 0: the first fan ends where the next flag 0 stands, and the last one ends with the
  // list.
  EXPECT_EQ(vk_geom_facelistgetfanprimitivecount(a, 0), 3);
  EXPECT_EQ(vk_geom_facelistgetfanprimitivecount(a, 3), 1);
  EXPECT_EQ(vk_geom_facelistgettriangleprimitivecount(nullptr, 0), 0);
  vk_tgeomvertex *v = vk_geom_facelistgetindexedtriangle(a, 0);
  // Components are held to 0..255 without rounding: 300 becomes 255, -4 becomes 0 and 12.5 stays.
  vk_geom_vertexsetcolor(v, 300, -4, 12.5f, 255);
  float c[4];
  vk_geom_vertexgetcolor(v, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 12.5f);
  EXPECT_EQ(c[3], 255);
  // NaN compares false with both limits, so a clamp made of comparisons alone could let it
  // through.
  vk_geom_vertexsetcolor(v, NAN, 1, 2, 3);
  vk_geom_vertexgetcolor(v, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(c[0], 0) << "not a number becomes 0";
  // The vertex only lends a non-null address. Clearing must reset the pointers of the lists as
  // well as those of the meshes.
  vk_geom_facelistsettrianglepointer(a, v);
  vk_geom_meshsetstaticpointer(m0, v);
  vk_geom_clearpointer(geom);
  EXPECT_EQ(vk_geom_facelistgettrianglepointer(a), nullptr);
  EXPECT_EQ(vk_geom_meshgetstaticpointer(m0), nullptr);
  // From here on a and b are still valid but v is not: the vertex arrays go, while the meshes, the
  // face lists and their ids stay.
  vk_geom_freevertex(geom);
  EXPECT_EQ(vk_geom_facelistgetnbtriangle(a) + vk_geom_facelistgetnbfan(a) + vk_geom_facelistgetnbstrip(b), 0);
  EXPECT_EQ(vk_geom_getnbmesh(geom), 2);
  EXPECT_EQ(vk_geom_meshgetnbfacelist(m0), 2);
  EXPECT_EQ(vk_geom_facelistgettriangleid(a), 5);
  vk_geom_free(geom);
}

TEST_F(GeomTest, CountsBeyondTheStreamRefuseTheChunk) {
  chunk3dtool::geometry g = twomeshes(13312);
  // The stream still holds two meshes, so the reader runs out of data long before the announced
  // thousand.
  g.meshcount = 1000;
  std::string out;
  EXPECT_EQ(load(g, &out), nullptr);
  EXPECT_NE(out.find("vk_geom_loadchunck() error: damaged [MESH] stream!"), std::string::npos) << out;
  g.meshcount = -1;
  chunk3dtool::bytes stream = chunk3dtool::meshstream(g);
  // Cuts of three words, of 100 bytes, and of all but the first two bytes, which are too few for
  // even one 32-bit word.
  for (size_t cut : {size_t(12), size_t(100), stream.size() - 2}) {
    g.rawstream.assign(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(load(g, &out), nullptr) << cut;
    EXPECT_NE(out.find("damaged [MESH] stream"), std::string::npos) << out;
  }
}

// A scene of two objects: the first with two faces of three corners over four points (with
// normals), the second with one face and no normals; two materials.
struct testscene {
  vk_tscn3d s = {};
  vk_tobj3d obj[2] = {};
  vk_tvector3 points[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  vk_tvector3 normals[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  vk_tobj3dface faces[2] = {};
  vk_tobj3dpointface pointfaces[6] = {};
  vk_tmaterial3d materials[2] = {};
  // The scene and its objects point into this same struct, so a testscene must stay where it was
  // built: a copy would still refer to the arrays of the original.
  testscene() {
    for (int f = 0; f < 2; f++) {
      faces[f].nbpoint = 3;
      // Face 0 owns face points 0 to 2 and face 1 owns 3 to 5, so corner 2 of face 1 is record 3 +
      // 2 = 5.
      faces[f].firstpointface = 3 * f;
      faces[f].color[0][2] = static_cast<uint8_t>(40 + f);
    }
    // Each record is marked with its own number, which lets the colour checks tell which one was
    // reached.
    for (int k = 0; k < 6; k++) pointfaces[k].colorsrc[3] = static_cast<uint8_t>(k);
    for (vk_tobj3d &o : obj) {
      o.nbpoint = 4;
      o.pointdst3d = points;
      o.nbface = 2;
      o.face = faces;
      o.nbpointface = 6;
      o.pointface = pointfaces;
    }
    obj[0].nbnormal = 4;
    obj[0].normalsrc = normals;
    obj[0].normaldst = normals;
    // The second object shares the face array but admits to one face, so face 1 is valid for the
    // first object and out of range here.
    obj[1].nbface = 1;
    s.nbobj3d = 2;
    s.obj3d = obj;
    s.nbmaterial3d = 2;
    s.material3d = materials;
  }
};

TEST_F(GeomTest, BindingResolvesAndChecksEveryIndex) {
  // In engine memory: the records refer to each other through 32-bit references.
  testscene &sc = *new (vk_mem_clearalloc(sizeof(testscene), VK_HERE)) testscene;
  vk_tgeom *geom = load(twomeshes(13312));
  ASSERT_NE(geom, nullptr);
  EXPECT_EQ(vk_geom_updatescn3d(geom, &sc.s), 1);
  EXPECT_EQ(vk_geom_getscn3d(geom), &sc.s);
  vk_tgeommesh *m0 = vk_geom_getindexedmesh(geom, 0);
  EXPECT_EQ(vk_geom_meshgetobj3d(m0), &sc.obj[0]);
  vk_tgeomfacelist *a = vk_geom_meshgetindexedfacelist(m0, 0);
  // The first face list names material 1.
  EXPECT_EQ(vk_geom_facelistgetmaterial3d(a), &sc.materials[1]);
  vk_tgeomvertex *v = vk_geom_facelistgetindexedfan(a, 2);  // face 1, corner 2, point 3
  EXPECT_EQ(vk_geom_vertexgetpospointer(m0, v), &sc.points[3]);
  // Face 1 starts at face point 3 and the vertex is its corner 2, hence record 5.
  EXPECT_EQ(vk_geom_vertexgetcolorpointer(m0, v), sc.pointfaces[5].colordst);
  EXPECT_EQ(vk_geom_vertexgetcoordmappointer(m0, v), sc.pointfaces[5].coordx);
  EXPECT_EQ(vk_geom_vertexgetfacecolorpointer(m0, v), sc.faces[1].color[0]);
  EXPECT_EQ(vk_geom_vertexgetnormalpointer(m0, v), &sc.normals[3]);
  float x, y, z, c[4];
  vk_geom_vertexgetnormal(m0, v, &x, &y, &z);
  // Normals are looked up by point: point 3 has the normal (0, 0, -1).
  EXPECT_EQ(z, -1);
  vk_geom_vertexgetpointcolor(m0, v, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(c[3], 5);
  vk_geom_vertexgetfacecolor(m0, v, &c[0], &c[1], &c[2], &c[3]);
  // The mark of face 1, 40 + 1.
  EXPECT_EQ(c[2], 41);
  vk_tgeommesh *m1 = vk_geom_getindexedmesh(geom, 1);
  // The vertex comes from the first mesh, but the mesh passed in decides which object is
  // consulted.
  EXPECT_EQ(vk_geom_vertexgetnormalpointer(m1, v), nullptr) << "an object without normals";
  vk_geom_vertexgetnormal(m1, v, &x, &y, &z);
  EXPECT_EQ(z, 0);
  // The scene outlives the geometry bound to it and serves again for the cases below.
  vk_geom_free(geom);

  // Indices beyond the scene: 0 after a line, what came before stays bound.
  struct badcase {
    const char *what;
    int mesh, list, vertex;  // which vertex to spoil (-1: the mesh's object, -2: the list's material)
    int face, pointface, point, channel;
    const char *message;
  };
  // Each row spoils one index of the second mesh and leaves the others valid. Its object has 1
  // face, 6 face points and 4 points, so 1, 6 and 4 are the first indices past the end, while the
  // scene has 2 objects and 2 materials, far short of 5.
  const badcase cases[] = {
      {"object", 1, 0, -1, 0, 0, 0, 0, "indexed object not found: 5"},
      {"material", 1, 0, -2, 0, 0, 0, 0, "indexed material3d not found: 5"},
      {"face", 1, 0, 0, 1, 0, 0, 0, "indexed face not found: 1"},
      {"face point", 1, 0, 0, 0, 6, 0, 0, "indexed face point not found: 6"},
      {"negative face point", 1, 0, 0, 0, -1, 0, 0, "indexed face point not found: -1"},
      {"point", 1, 0, 0, 0, 0, 4, 0, "indexed point not found: 4"},
      {"channel", 1, 0, 0, 0, 0, 0, 4, "indexed channel not found: 4"},
      {"negative point", 1, 0, 0, 0, 0, -1, 0, "indexed point not found: -1"},
  };
  for (const badcase &b : cases) {
    SCOPED_TRACE(b.what);
    chunk3dtool::geometry g = twomeshes(13312);
    // A reference into g, so the changes below reach the geometry that is written. g is built anew
    // for every row.
    chunk3dtool::facelist &l = g.meshes[b.mesh].lists[b.list];
    if (b.vertex == -1)
      g.meshes[b.mesh].obj = 5;
    else if (b.vertex == -2)
      l.material = 5;
    else
      l.triangles[b.vertex] = at(0, b.face, b.pointface, b.point, 0, b.channel);
    // The loader does not check indices against a scene, so the geometry still loads and the
    // refusal is left to the binding.
    vk_tgeom *bad = load(g);
    ASSERT_NE(bad, nullptr);
    // Neither 0 nor 1, so the 0 expected below has to come from the call.
    int result = 9;
    std::string out = vk_test_capture([&] { result = vk_geom_updatescn3d(bad, &sc.s); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find(std::string("vk_geom_updatescn3d() error, ") + b.message), std::string::npos) << out;
    EXPECT_NE(out.find("vk_geom_updatescn3d() error!"), std::string::npos) << out;
    EXPECT_EQ(vk_geom_meshgetobj3d(vk_geom_getindexedmesh(bad, 0)), &sc.obj[0]) << "the first mesh stays bound";
    vk_geom_free(bad);
  }
  EXPECT_EQ(vk_geom_updatescn3d(nullptr, &sc.s), 0);
  // The scene was constructed in place in engine memory, so it goes back to that allocator and not
  // through delete.
  vk_mem_dealloc(&sc, VK_HERE);
}

}  // namespace
