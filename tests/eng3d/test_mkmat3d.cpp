// The chunk tool mkmat3d: text sources of a material, a texture cache (quality figures of three
// versions), render geometry with and without buffer indices, and lights in the three name forms
// give the bytes of the chunk writers for the same values, which the engine's readers load; bad
// sources give one line naming the line and exit code 1. The scene tool mkscen likewise: a scene
// source (materials, camera keys, a hierarchy, quads, points, normals, faces, keys, morph frames,
// an octree) at several versions, PACK 0 and 6, gives the bytes of the scene writer, which the
// scene reader loads.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "eng3d/vk_geom.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dtest.h"

#ifdef VK_TEST_MKMAT3DASSET
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <sstream>
#endif

namespace {

// Both tools are driven through this one fixture as child processes: run() starts mkmat3d unless a
// caller passes another tool, as the scene tests do with VK_TEST_MKSCEN. The sources, the output
// and the messages travel through files in the test's cache directory.
class Mkmat3dTest : public VkScn3dTest {
 protected:
  // Runs the tool on the source; its exit code, what it printed on standard error, the bytes.
  int run(const std::string &text, std::string *printed, chunk3dtool::bytes *out, const char *tool = VK_TEST_MKMAT3D,
          const std::string &options = "") {
    // The three file names are the same for every call, so a run overwrites the files of the one
    // before. That is why the messages and the bytes are copied out to the caller before
    // returning.
    std::string dir = vk_testmaterial::cachedirectory();
    std::string source = dir + "/mkmat3d.txt", output = dir + "/mkmat3d.out", errors = dir + "/mkmat3d.err";
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the source before the tool opens it.
    std::ofstream(source) << text;
    // Without this, a tool that fails before writing would leave the bytes of an earlier run to be
    // read below, and the tests of bad sources, which expect no output, would see them.
    std::remove(output.c_str());
    // The shell splits this line and nothing in it is quoted, so the directory must hold no spaces
    // or shell characters. The options follow the output path directly and must bring their own
    // leading space, as " --prefix 0x41" does.
    std::string command =
        std::string(VK_TEST_RUN) + " " + tool + " " + source + " " + output + options + " 2>" + errors;
    int rc = std::system(command.c_str());
    std::ifstream e(errors);
    *printed = std::string((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    // When the tool wrote no file the stream is in a failed state, its iterator equals the end at
    // once, and the result is an empty vector rather than an error.
    std::ifstream o(output, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
    // The value from std::system is a wait status, not an exit code: an exit with 1 normally
    // arrives as 256 and is turned back into 1 here. A command ended by a signal gives -1, which
    // matches neither the 0 nor the 1 that the tests expect.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

// The expected side of a picture statement. The text names only sizes, depth and name, so the tool
// has to arrive at the same pixels as mtrdtool::pattern by itself.
mtrdtool::picture pattern(int size, int bits, const std::string &name) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = p.sizey = size;
  p.bitpixel = bits;
  p.pict = mtrdtool::pattern(size, size, bits);
  return p;
}

// Must stay in step with the "triangle" text in the test below: the corners are (0, 0, -5), (1, 0,
// -5) and (2, 1, -5), and the list has render 7. The members not set here rely on the record's
// defaults being those the tool uses for numbers left out.
chunk3dtool::geometry onetriangle(int version) {
  chunk3dtool::geometry g;
  g.version = version;
  chunk3dtool::mesh m;
  m.obj = 0;
  m.nbface = 1;
  m.nbtriangle = 1;
  chunk3dtool::facelist l;
  l.render = 7;
  for (int i = 0; i < 3; i++) {
    chunk3dtool::vertex v;
    v.pointface = i;
    v.point = i;
    v.buffer = i;
    v.x = static_cast<float>(i);
    v.y = i == 2 ? 1.0f : 0.0f;
    v.z = -5;
    // Only the middle corner has a colour and a coordinate of its own, so one source covers both
    // the short triangle statement and the long one ("255 10 255 255 0.5 0", with red as the
    // second colour number).
    if (i == 1) v.r = 10, v.u = 0.5f;
    l.triangles.push_back(v);
  }
  // The list and the mesh are stored as copies, so they have to be complete before these two
  // assignments.
  m.lists = {l};
  g.meshes = {m};
  return g;
}

TEST_F(Mkmat3dTest, SourcesGiveTheWritersBytes) {
  chunk3dtool::material mate;
  mate.picture = pattern(32, 16, "stone");
  const int pmat[5] = {2, 0, 300, 3, 1};
  std::copy(pmat, pmat + 5, mate.pmat);
  // Copied after the pmat numbers are filled in, so the 1301 case differs only in its version and
  // in the order of its parts.
  chunk3dtool::material mate1301 = mate;
  mate1301.version = 1301;
  mate1301.pmatfirst = true;
  // One source text serves all three versions, so any difference between the expected chunks comes
  // from the version given to the writer. Only the quality figures 0 and 8 are set; the others
  // stay at the record's defaults, as they are absent from the text.
  auto cache = [](int version) {
    chunk3dtool::texturecache t;
    t.version = version;
    t.alpha = 1;
    t.quality[0] = 5;
    t.quality[8] = 7;
    chunk3dtool::cachedtexture c;
    c.type = 4;
    c.size = 16;
    c.picture = pattern(16, 16, "texture");
    t.textures = {c};
    return t;
  };
  // The members skipped here must default to what the light text spells out: 0 for the middle
  // position and 255 for the first and third colour.
  auto lamp = [](int version) {
    chunk3dtool::light l;
    l.version = version;
    l.name = "hall lamp";
    l.flags = 3;
    l.pos[0] = 1.5f;
    l.pos[2] = -4;
    l.radius = 60;
    l.color[1] = 128;
    l.anim[0] = 1;
    l.anim[7] = 20;
    l.halo = "halo";
    l.haloradius = 2;
    l.halodistance = 1;
    return l;
  };
  // The numbers are FACE POINTFACE POINT BUFFER CHANNEL X Y Z, then optionally four colour numbers
  // and two coordinates. In "0 1 1 1 0 1 0 -5" the corner is number 1 of face 0, in channel 0, at
  // (1, 0, -5).
  const std::string triangle =
      "mesh 0 1 1\nlist 7 0\ntriangle 0 0 0 0 0 0 0 -5\ntriangle 0 1 1 1 0 1 0 -5 255 10 255 255 0.5 0\n"
      "triangle 0 2 2 2 0 2 1 -5\n";
  const std::string light =
      "name hall lamp\nflags 3\npos 1.5 0 -4\nradius 60\ncolor 255 128 255\nanim 1 0 0 0 0 0 0 20\nhalo halo 2 1\n";
  const std::string txch = "alpha 1\nquality 0 5\nquality 8 7\ntexture 4 16 16\n";
  // Where loads is null the case is settled by comparing bytes alone; the others are also read
  // back by the engine.
  const struct {
    const char *label;
    std::string source;
    chunk3dtool::bytes expected;
    std::function<bool(const std::string &)> loads;
  } cases[] = {
      {"material", "mate\npicture 32 32 16 stone\npmat 2 0 300 3 1\n", chunk3dtool::mate(mate),
       [](const std::string &f) {
         // The null test comes first so that the getters do not run on a failed load. The speed of
         // 300 is the third pmat number of the source.
         vk_tmaterial3d *m = vk_material3d_load(f.c_str());
         bool ok = m && vk_material3d_isanimationtypescroll(m) && vk_material3d_getanimationspeed(m) == 300;
         vk_material3d_free(m);
         return ok;
       }},
      {"material 1301, PMAT first", "mate\nversion 1301\npicture 32 32 16 stone\npmatfirst\npmat 2 0 300 3 1\n",
       chunk3dtool::mate(mate1301), nullptr},
      {"cache 8279", "txch\nversion 8279\n" + txch, chunk3dtool::txch(cache(8279)), nullptr},
      {"cache 12881", "txch\nversion 12881\n" + txch, chunk3dtool::txch(cache(12881)), nullptr},
      {"cache 13136", "txch # comment\nversion 13136\n" + txch, chunk3dtool::txch(cache(13136)), nullptr},
      {"geometry with buffer indices", "geom\n" + triangle, chunk3dtool::geom(onetriangle(13312)),
       [](const std::string &f) {
         vk_tgeom *g = vk_geom_load(f.c_str());
         bool ok = g && vk_geom_getnbmesh(g) == 1 && vk_geom_getnbtriangle(g) == 1;
         vk_geom_free(g);
         return ok;
       }},
      {"geometry without buffer indices", "geom\nversion 13137\n" + triangle, chunk3dtool::geom(onetriangle(13137)),
       nullptr},
      {"light, packed name", "light\n" + light, chunk3dtool::ligh(lamp(13312)),
       [](const std::string &f) {
         // The name holds a space, so this also shows that the name statement takes the rest of
         // its line and not just one word. 60 is exact in a float, which makes the plain
         // comparison sound.
         vk_tlight *l = vk_light_load(f.c_str());
         bool ok = l && std::string(vk_light_getname(l)) == "hall lamp" && vk_light_getradius(l) == 60.0f;
         vk_light_free(l);
         return ok;
       }},
      {"light, older packed name", "light\nversion 8529\n" + light, chunk3dtool::ligh(lamp(8529)), nullptr},
      {"light, name field", "light\nversion 6000\n" + light, chunk3dtool::ligh(lamp(6000)), nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string printed;
    chunk3dtool::bytes out;
    EXPECT_EQ(run(c.source, &printed, &out), 0) << printed;
    EXPECT_EQ(printed, "");
    // Compared inside EXPECT_TRUE, so a mismatch reports the two sizes instead of printing both
    // byte vectors.
    EXPECT_TRUE(out == c.expected) << out.size() << " bytes, expected " << c.expected.size();
    if (c.loads) {
      std::string path = write(out, "mkmat3d.chunk");
      std::string said;
      bool loaded = false;
      // The load runs inside the capture so that whatever the reader prints is at hand as the
      // message when the check fails.
      said = vk_test_capture([&] { loaded = c.loads(path); });
      EXPECT_TRUE(loaded) << said;
    }
  }
}

TEST_F(Mkmat3dTest, BadSourcesGiveOneLine) {
  const struct {
    const char *source;
    const char *line;
  } cases[] = {
      {"", "no statement"},
      {"sky\n", "line 1: the first statement must be mate, txch, geom or light"},
      {"mate\npicture 0 16 16 x\n", "line 2: picture needs SIZEX SIZEY BITS NAME"},
      {"mate\npicture 16 16 12 x\n", "line 2: picture needs SIZEX SIZEY BITS NAME"},
      {"mate\npmat 1 2\n", "line 2: pmat needs five numbers"},
      {"txch\nquality 11 0\n", "line 2: quality needs an index 0-10 and a value"},
      {"geom\nlist 7 0\n", "line 2: list before any mesh"},
      {"geom\nmesh 0 1 1\nlist 7 0\ntriangle 0 0 0\n", "line 4: triangle needs FACE POINTFACE POINT BUFFER CHANNEL X Y Z"},
      {"light\nradius far\n", "line 2: radius needs a number"},
      {"light\ncone 3\n", "line 2: unknown statement \"cone\" in a light source"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    std::string printed;
    chunk3dtool::bytes out;
    EXPECT_EQ(run(c.source, &printed, &out), 1);
    EXPECT_NE(printed.find(std::string("mkmat3d: ")), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    // The searches above would also pass with further output around the expected text; counting
    // the line ends holds the tool to a single line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    // Meaningful only because run() removes the previous output first. It holds both for a missing
    // file and for an empty one.
    EXPECT_TRUE(out.empty());
  }
}

#ifdef VK_TEST_MKMAT3DASSET
// A bumpy grid of n x n points with texture coordinates, its triangles numbering the points in
// the order they first appear (as a reader that joins equal corners numbers them), written as an
// OBJ and as a PLY of the same mesh.
struct gridmesh {
  std::vector<std::array<float, 5>> points;  // x y z u v
  std::vector<std::array<int, 3>> triangles;
};

// With n = 5 this gives 25 points and 4 x 4 cells of two triangles, 32 in all. Every point has its
// own x and z, so joining equal corners cannot merge two of them.
gridmesh grid(int n) {
  gridmesh g;
  // The number given to each grid position, or -1 while no triangle has used it.
  std::vector<int> place(static_cast<size_t>(n * n), -1);
  auto point = [&](int x, int y) {
    // A reference, so that the assignment below records the number for later calls. The vector is
    // never resized, which keeps the reference valid.
    int &p = place[static_cast<size_t>(y * n + x)];
    if (p < 0) {
      p = static_cast<int>(g.points.size());
      // For n = 5 the coordinates are quarters, and positions and heights are multiples of 0.5 and
      // 0.25. Such values are exact in a float and print in full as decimals, so they survive the
      // text files and can later be compared with ==.
      const float u = static_cast<float>(x) / static_cast<float>(n - 1), v = static_cast<float>(y) / static_cast<float>(n - 1);
      g.points.push_back({static_cast<float>(x) * 0.5f, static_cast<float>((x * 7 + y * 3) % 5) * 0.25f, static_cast<float>(-y), u, v});
    }
    return p;
  };
  for (int y = 0; y + 1 < n; y++)
    for (int x = 0; x + 1 < n; x++) {
      // The declarations run from left to right, and that order numbers the points: the first cell
      // gets 0, 1, 2, 3 and the triangles 0 1 2 and 0 2 3. Reordering them would break the rule
      // that points are numbered as the triangles first use them.
      const int a = point(x, y), b = point(x + 1, y), c = point(x + 1, y + 1), d = point(x, y + 1);
      g.triangles.push_back({a, b, c});
      g.triangles.push_back({a, c, d});
    }
  return g;
}

std::string objtext(const gridmesh &g) {
  std::ostringstream o;
  o << "# grid\no grid\n";
  for (const auto &p : g.points) o << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
  for (const auto &p : g.points) o << "vt " << p[3] << " " << p[4] << "\n";
  // OBJ counts from 1, hence the + 1. Position and texture coordinate share a number, so the
  // triangle 0 1 2 becomes "f 1/1 2/2 3/3".
  for (const auto &t : g.triangles)
    o << "f " << t[0] + 1 << "/" << t[0] + 1 << " " << t[1] + 1 << "/" << t[1] + 1 << " " << t[2] + 1 << "/" << t[2] + 1 << "\n";
  return o.str();
}

std::string plytext(const gridmesh &g) {
  std::ostringstream o;
  // The counts in the header tell the reader how many lines of each kind follow, so they come from
  // the same vectors as the loops below. Unlike OBJ, PLY counts its points from 0.
  o << "ply\nformat ascii 1.0\nelement vertex " << g.points.size()
    << "\nproperty float x\nproperty float y\nproperty float z\nproperty float s\nproperty float t\n"
    << "element face " << g.triangles.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto &p : g.points) o << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << "\n";
  for (const auto &t : g.triangles) o << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
  return o.str();
}

// The triangles of every mesh of a loaded geometry, vertex by vertex.
std::vector<std::vector<vk_tgeomvertex>> geomtriangles(vk_tgeom *g) {
  std::vector<std::vector<vk_tgeomvertex>> out;
  for (int m = 0; m < vk_geom_getnbmesh(g); m++) {
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(g, m);
    // Added before the face lists are looked at, so a mesh without any still has its place and the
    // outer index stays the mesh number.
    out.emplace_back();
    // The face lists of a mesh are joined in order. Their vertices are copied by value, so the
    // result can be used after the geometry is freed.
    for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
      for (int v = 0; v < vk_geom_facelistgetnbtriangle(list); v++)
        out.back().push_back(*vk_geom_facelistgetindexedtriangle(list, v));
    }
  }
  return out;
}

// An OBJ and a PLY of one mesh made into GEOM by mkmat3d: each loads, its vertices (points,
// buffer indices, positions, coordinates) are those assimp reads from its file, and the two
// geometries are the same vertex for vertex. A file assimp cannot read gives one line.
TEST_F(Mkmat3dTest, InterchangeMeshesGiveTheGeometryAssimpReads) {
  const gridmesh mesh = grid(5);
  const std::string dir = vk_testmaterial::cachedirectory();
  // The render text is pasted straight after the path, so it carries its own space. Left empty, it
  // makes the tool use its default, which the check below expects to be 7.
  const struct {
    const char *name, *render;
    std::string text;
  } files[] = {{"grid.obj", "", objtext(mesh)}, {"grid.ply", " 9", plytext(mesh)}};
  std::vector<std::vector<vk_tgeomvertex>> loaded[2];
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(files[i].name);
    const std::string path = dir + "/" + files[i].name;
    std::ofstream(path) << files[i].text;
    std::string printed;
    chunk3dtool::bytes out;
    ASSERT_EQ(run("geom\nasset " + path + files[i].render + "\n", &printed, &out), 0) << printed;
    EXPECT_EQ(printed, "");
    vk_tgeom *g = nullptr;
    const std::string said = vk_test_capture([&] { g = vk_geom_load(write(out, "asset.geom").c_str()); });
    ASSERT_NE(g, nullptr) << said;
    EXPECT_EQ(vk_geom_getnbface(g), static_cast<int>(mesh.triangles.size()));
    EXPECT_EQ(vk_geom_facelistgetrender(vk_geom_meshgetindexedfacelist(vk_geom_getindexedmesh(g, 0), 0)), i ? 9 : 7);
    loaded[i] = geomtriangles(g);
    vk_geom_free(g);

    Assimp::Importer importer;
    // The reference must be read with joined corners: the 32 triangles have 96 corners, which come
    // down to the 25 points of the grid. Triangulated faces have three indices each, which the v /
    // 3 and v % 3 below depend on.
    const aiScene *scene =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_JoinIdenticalVertices);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(loaded[i].size(), scene->mNumMeshes);
    const aiMesh *am = scene->mMeshes[0];
    const std::vector<vk_tgeomvertex> &t = loaded[i][0];
    // These assertions stop the test before the loop could index past assimp's faces or read a
    // missing set of coordinates.
    ASSERT_EQ(t.size(), 3 * am->mNumFaces);
    ASSERT_EQ(am->mNumVertices, mesh.points.size());
    ASSERT_TRUE(am->HasTextureCoords(0));
    // Counts failed checks instead of reporting each vertex. A vertex can add two: one against
    // assimp's data and one against the grid.
    int bad = 0;
    for (size_t v = 0; v < t.size(); v++) {
      // Vertex 7, for example, is corner 1 of face 2.
      const unsigned p = am->mFaces[v / 3].mIndices[v % 3];
      // Coordinates are scaled to 255 and the second is flipped: 0.25 and 0.25 in the file become
      // 63.75 and 191.25. The point and buffer indices are both assimp's vertex number, while the
      // point face index simply counts the corners.
      const bool ok = t[v].pointindex == static_cast<int>(p) && t[v].bufferindex == static_cast<int>(p) &&
                      t[v].faceindex == static_cast<int>(v / 3) && t[v].pointfaceindex == static_cast<int>(v) &&
                      t[v].flag == 0 && t[v].channel == 0 && t[v].x == am->mVertices[p].x &&
                      t[v].y == am->mVertices[p].y && t[v].z == am->mVertices[p].z &&
                      t[v].u == am->mTextureCoords[0][p].x * 255.0f &&
                      t[v].v == (1.0f - am->mTextureCoords[0][p].y) * 255.0f && t[v].a == 255 && t[v].r == 255;
      bad += !ok;
      // And the grid as written: the points keep their numbers.
      bad += t[v].pointindex != mesh.triangles[v / 3][v % 3];
    }
    EXPECT_EQ(bad, 0);
  }
  ASSERT_EQ(loaded[0].size(), loaded[1].size());
  // Equal lengths are asserted first because the memcmp takes its size from the first geometry
  // only. Comparing whole records also covers members that the loop above does not look at.
  ASSERT_EQ(loaded[0][0].size(), loaded[1][0].size());
  EXPECT_EQ(std::memcmp(loaded[0][0].data(), loaded[1][0].data(), loaded[0][0].size() * sizeof(vk_tgeomvertex)), 0);

  std::string printed;
  chunk3dtool::bytes out;
  std::ofstream(dir + "/broken.ply") << "hello\n";  // (a truncated header would hang the reader)
  EXPECT_EQ(run("geom\nasset " + dir + "/broken.ply\n", &printed, &out), 1);
  EXPECT_NE(printed.find("mkmat3d: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("line 2: cannot read " + dir + "/broken.ply"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_TRUE(out.empty());
}
#endif

// The scene of the source below, built with the writers' records as mkscen reads the statements.
chunk3dtool::scene hallscene(int version, int pack) {
  // Every value here has its statement in hallsource, so the two must be changed together. The
  // four numbers of "speeds" are, in order, nbmaxanim and the camera, quatern and morph speeds.
  chunk3dtool::scene s;
  s.version = version;
  s.pack = pack;
  s.name = "great hall";
  s.flag = 1;
  s.nbmaxanim = 30;
  s.cameraspeed = 0x800;
  s.quaternspeed = 0x2000;
  s.morphspeed = 0x400;
  chunk3dtool::scenmaterial m;
  // The material statement gives no name, so the tool has to make up this one itself.
  m.picture.name = "material0";
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  const int pmat[5] = {2, 0, 300, 3, 1};
  std::copy(pmat, pmat + 5, m.pmat);
  s.materials = {m};
  // The first key is left at its defaults, which must therefore equal "camera 0 0 0 0 0 0 1". In
  // the second, 0.6 and 0.8 keep the last four numbers at unit length (0.36 + 0.64 = 1).
  chunk3dtool::scenkey c0, c1;
  c1.w[0] = 3;
  c1.w[5] = 0.6f;
  c1.w[6] = 0.8f;
  s.camera = {c0, c1};
  s.roots = {0};
  chunk3dtool::scenobject base = chunk3dtool::quadobject("base", 1, 2, 3, 2);
  base.flag = 4;
  // Objects are known by their place in s.objects: base is 0 and top is 1. This child, the parent
  // of top and the root list all use those numbers, so the order at the end of this function
  // matters.
  base.children = {1};
  base.writezlim = true;
  base.zlimitmin = 10;
  base.zlimitmax = 20;
  base.collisionid = 5;
  chunk3dtool::scenkey k0, k1;
  k0.w[0] = 1, k0.w[1] = 2, k0.w[2] = 3;
  // Copied once the position is set, so both keys share it and only the rotation differs.
  k1 = k0;
  k1.w[3] = 0.6f;
  k1.w[6] = 0.8f;
  base.keys = {k0, k1};
  // The source has just the word "octree", so the tool must derive this node from the object. Its
  // sizes come from base.sphere, which is why it is built after quadobject has made the object.
  chunk3dtool::octree t;
  chunk3dtool::octreenode n;
  n.size[0] = n.size[1] = n.size[2] = base.sphere;
  n.sphere = base.sphere * 1.75f;
  n.include = {0, 1};
  t.nodes = {n};
  base.otre = chunk3dtool::otre(t);
  chunk3dtool::scenobject top;
  top.name = "top";
  top.parent = 0;
  top.pos[1] = 1;
  top.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  top.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  chunk3dtool::scenface f;
  f.render[0] = 7;
  f.material[0] = 0;
  // The result of "twosided", which in the source applies to the face stated just before it.
  f.flag = 1;
  top.faces = {f};
  for (int p = 0; p < 3; p++) {
    chunk3dtool::scenpointface pf;
    pf.pointindex = p;
    // The face statement gives no coordinates, so the tool has to produce these: (0, 0), (255, 0)
    // and (0, 255) for corners 0, 1 and 2.
    pf.coordx[0] = static_cast<float>((p & 1) * 255);
    pf.coordy[0] = (p & 2) ? 255.0f : 0.0f;
    top.pointfaces.push_back(pf);
  }
  // Each frame starts as a copy of the object's points, so the points must be in place first.
  // "morphpoint 1 2 0 0" then moves point 1 of the latest frame to (2, 0, 0).
  top.morphs = {top.points, top.points};
  top.morphs[1][1] = {2, 0, 0};
  top.morphnormals = {top.normals, top.normals};
  top.spherepos[0] = top.spherepos[1] = 0.5f;
  top.sphere = 1;
  top.size[0] = 1, top.size[1] = 1, top.size[2] = 0.25f;
  s.objects = {base, top};
  return s;
}

// Carries no version or pack statement: the test puts both in front, so one text serves every
// case. Several statements act on what came before them, such as "twosided" and "morphpoint", so
// the order of lines is part of the meaning.
const char *const hallsource = R"(# a room of two objects
name great hall
flag 1
speeds 30 0x800 0x2000 0x400
material 16 2 0 300 3 1
camera 0 0 0 0 0 0 1
camera 3 0 0 0 0 0.6 0.8
roots 0
object base
  flag 4
  pos 1 2 3
  quad 2
  children 1
  zlim 10 20
  coll 5
  key 1 2 3 0 0 0 1
  key 1 2 3 0.6 0 0 0.8
  octree
end
object top
  parent 0
  pos 0 1 0
  point 0 0 0
  point 1 0 0
  point 0 1 0
  normal 0 0 1
  normal 0 0 1
  normal 0 0 1
  face 7 0 0 1 2
  twosided
  morph
  morph
  morphpoint 1 2 0 0
  morphnormals
  sphere 0.5 0.5 0 1 1 1 0.25
end
)";

TEST_F(Mkmat3dTest, SceneSourcesGiveTheSceneWritersBytes) {
  const struct {
    int version, pack;
    const char *options;  // a prefix byte before the scene
  } cases[] = {{13312, 0, ""}, {13312, 6, ""}, {8529, 0, ""},
               {5000, 6, ""},  {4096, 0, ""},  {13312, 0, " --prefix 0x41"}};
  for (const auto &c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", pack " + std::to_string(c.pack) + c.options);
    std::string source =
        "version " + std::to_string(c.version) + "\npack " + std::to_string(c.pack) + "\n" + hallsource;
    std::string printed;
    chunk3dtool::bytes out, expected = chunk3dtool::scen(hallscene(c.version, c.pack));
    // The prefix option must add exactly this one byte and leave the rest of the scene unchanged.
    if (*c.options) expected.insert(expected.begin(), 0x41);
    EXPECT_EQ(run(source, &printed, &out, VK_TEST_MKSCEN, c.options), 0) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(out == expected) << out.size() << " bytes, expected " << expected.size();
    // With a byte in front the file no longer begins with the scene, so this case ends with the
    // byte comparison.
    if (*c.options) continue;
    std::string path = write(out, "mkscen.scn");
    vk_tscn3d *s = nullptr;
    std::string said = vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    ASSERT_NE(s, nullptr) << said;
    // A scene can be returned even though the reader complained on the way, so the printed text is
    // checked as well as the pointer.
    EXPECT_EQ(said.find("error"), std::string::npos) << said;
    EXPECT_EQ(vk_scn3d_getnbobj3d(s), 2);
    EXPECT_EQ(vk_scn3d_getnbmaterial3d(s), 1);
    // The link is checked from both ends, since the source states it twice: once as the parent of
    // top and once as a child of base.
    EXPECT_EQ(vk_scn3d_getobj3dparent(s, 1), 0);
    EXPECT_EQ(vk_scn3d_getobj3dchild(s, 0, 0), 1);
    EXPECT_EQ(vk_scn3d_getnbcameraanim(s), 2);
    EXPECT_EQ(s->obj3d[0].nbquaternanim, 2);
    EXPECT_EQ(s->obj3d[1].nbmorphanim, 2);
    EXPECT_EQ(s->obj3d[0].octree.nbnode, 1);
    vk_scn3d_free(s);
  }
}

TEST_F(Mkmat3dTest, BadSceneSourcesGiveOneLine) {
  // The last two cases show both ways a morphpoint can be refused: no frame has been started, or
  // the point number is too high, as 1 is for an object whose only point is number 0.
  const struct {
    const char *source;
    const char *line;
  } cases[] = {
      {"sky 1\n", "mkscen: line 1: unknown scene statement sky"},
      {"version 13312\nobject a\n  wobble\nend\n", "mkscen: line 3: unknown object statement wobble"},
      {"object a\n  twosided\nend\n", "mkscen: line 2: twosided before any face"},
      {"object a\n  point 0 0 0\n  morphpoint 0 1 1 1\nend\n", "mkscen: line 3: morphpoint without a frame or point"},
      {"object a\n  point 0 0 0\n  morph\n  morphpoint 1 1 1 1\nend\n",
       "mkscen: line 4: morphpoint without a frame or point"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    std::string printed;
    chunk3dtool::bytes out;
    EXPECT_EQ(run(c.source, &printed, &out, VK_TEST_MKSCEN), 1);
    // The expected texts here include the tool's name, so this one search also covers the prefix
    // that the mkmat3d test looks for separately.
    EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
