// Render geometry: the GEOM reader, the binding to a scene, the release of the driver's pointers
// and vertex arrays, and every accessor the platform driver and scripts call.
#include "eng3d/vk_geom.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"

namespace {

// A count of zero refuses every index, so an array emptied by freevertices (null, count 0) is
// turned down here before its pointer is used.
int inrange(int index, int count) { return index >= 0 && index < count; }

// ---------------------------------------------------------------------------------------------
// The mesh stream

// A reader of the mesh stream that refuses counts the bytes left cannot hold.
struct meshreader {
  vk_tstream *stream;
  int version;
  // Sticky: once set, the later integer, float and count reads fail too. A caller can therefore
  // read several fields in a row and test the flag once at the end.
  bool failed = false;

  int left() { return vk_stream_getsize(stream) - vk_stream_getpos(stream); }
  int readint() {
    // A short read yields 0 and leaves the stream where it is. The 0 looks like an ordinary value,
    // so only the flag tells the two apart.
    if (failed || left() < 4) {
      failed = true;
      return 0;
    }
    return vk_stream_readint(stream);
  }
  float readfloat() {
    if (failed || left() < 4) {
      failed = true;
      return 0;
    }
    return vk_stream_readfloat(stream);
  }
  // A count of records of at least minimum bytes each: refused (-1) when negative or beyond the
  // bytes left.
  int readcount(int minimum) {
    int n = readint();
    // The product is taken in 64 bits because a damaged count could overflow an int: 100000000
    // records of 60 bytes make 6000000000. With 120 bytes left and a minimum of 60, a count of 2
    // passes and 3 is refused. Allocations sized by the count come after this test.
    if (failed || n < 0 || static_cast<int64_t>(n) * minimum > left()) {
      failed = true;
      return -1;
    }
    return n;
  }
  // Fifteen words of four bytes, or fourteen in the streams that leave out the buffer index.
  int vertexbytes() const { return version >= vk_geom_bufferversion ? 60 : 56; }
};

template <typename T>
T *newarray(int n) {
  // An empty array is a null pointer, not an allocation of zero bytes. The records must start
  // cleared, because after a failed read freemeshes walks all of them, including those the reader
  // never reached.
  return n > 0 ? static_cast<T *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(T)), VK_HERE)) : nullptr;
}

// Reads a vertex array (count, then the vertices) with buffer indices numbered by counter below
// the version that stores them.
bool readvertices(meshreader &r, int32_t *count, vk_ref<vk_tgeomvertex> *array, int *counter) {
  int n = r.readcount(r.vertexbytes());
  // On a refused count neither the count nor the array is written, so the face list keeps the zero
  // and null it was allocated with.
  if (n < 0) return false;
  *count = n;
  if (n == 0) {
    *array = nullptr;
    return !r.failed;
  }
  // The count fits in the bytes left (checked above): the vertices are decoded straight from the
  // stream's bytes, big-endian words, every field of each vertex written.
  const int stride = r.vertexbytes();
  // n * stride cannot overflow: readcount has already shown that it is no larger than the bytes
  // left, which is an int.
  const uint8_t *in = static_cast<const uint8_t *>(vk_stream_readbuffer(r.stream, n * stride));
  if (in == nullptr) {
    r.failed = true;
    *array = nullptr;
    return false;
  }
  // This memory is not cleared, since the copy below fills each vertex. That holds only while
  // vk_tgeomvertex consists of fifteen 32-bit fields in the order of the stream, so a field added,
  // moved or resized there has to be matched here.
  vk_tgeomvertex *v = static_cast<vk_tgeomvertex *>(vk_mem_alloc(n * static_cast<int>(sizeof(vk_tgeomvertex)), VK_HERE));
  *array = v;
  const bool stored = r.version >= vk_geom_bufferversion;
  for (int i = 0; i < n; i++, in += stride) {
    uint32_t w[15];
    const uint8_t *p = in;
    for (int k = 0; k < 15; k++) {
      // Word 4 is the buffer index. When the stream does not hold it, the running number takes its
      // place and p stays put, so the fourteen other words use exactly the 56 bytes of the stride.
      // The counter runs on through the arrays of a mesh: 6 triangle vertices followed by 4 fan
      // vertices get 0 to 5 and 6 to 9.
      if (k == 4 && !stored) {
        w[k] = static_cast<uint32_t>((*counter)++);
        continue;
      }
      // Each byte is widened to unsigned before its shift, as a high byte of 128 or more would
      // otherwise reach the sign bit of an int. The bytes 3F 80 00 00 give 0x3F800000, the bits of
      // 1.0f, on a host of either byte order.
      w[k] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
      p += 4;
    }
    // Copying the bits lets the integer and the float fields share one decoding loop, with no
    // conversion of values and no aliasing through a cast pointer.
    memcpy(&v[i], w, sizeof w);
  }
  return true;
}

// Pointers and counts are reset together, so the indexed accessors answer null afterwards and a
// second release passes null to vk_mem_dealloc instead of an old address. The ids and the driver's
// pointers of the list are left as they are.
void freevertices(vk_tgeomfacelist *list) {
  vk_mem_dealloc(list->triangle, VK_HERE);
  vk_mem_dealloc(list->fan, VK_HERE);
  vk_mem_dealloc(list->strip, VK_HERE);
  list->triangle = list->fan = list->strip = nullptr;
  list->nbtriangle = list->nbfan = list->nbstrip = 0;
}

void freemeshes(vk_tgeom *geom) {
  // Works on a half-read geometry as well: a mesh that the reader did not reach has a null face
  // list and is skipped. Vertex arrays go first, then the face lists that point to them, then the
  // meshes.
  for (int i = 0; geom->mesh && i < geom->nbmesh; i++) {
    vk_tgeommesh *mesh = geom->mesh + i;
    for (int j = 0; mesh->facelist && j < mesh->nbfacelist; j++) freevertices(mesh->facelist + j);
    vk_mem_dealloc(mesh->facelist, VK_HERE);
  }
  vk_mem_dealloc(geom->mesh, VK_HERE);
  geom->mesh = nullptr;
  geom->nbmesh = 0;
}

// The meshes of the stream; false when a count runs past it.
bool readmeshes(meshreader &r, vk_tgeom *geom) {
  // The smallest mesh is its four counts; the smallest face list its two values, three counts
  // and three ids.
  int nbmesh = r.readcount(16);
  // The count is stored only once accepted, so the -1 of a refusal never reaches geom->nbmesh.
  if (nbmesh < 0) return false;
  geom->nbmesh = nbmesh;
  geom->mesh = newarray<vk_tgeommesh>(nbmesh);
  for (int i = 0; i < nbmesh; i++) {
    vk_tgeommesh *mesh = geom->mesh + i;
    mesh->numobj3d = r.readint();
    mesh->nbface = r.readint();
    mesh->nbtriangle = r.readint();
    int nblist = r.readcount(32);
    if (nblist < 0) return false;
    mesh->nbfacelist = nblist;
    mesh->facelist = newarray<vk_tgeomfacelist>(nblist);
    // Restarts for each mesh and is shared by all its face lists, so generated buffer indices are
    // unique within a mesh but not across meshes.
    int counter = 0;
    for (int j = 0; j < nblist; j++) {
      vk_tgeomfacelist *list = mesh->facelist + j;
      list->render = r.readint();
      list->nummaterial3d = r.readint();
      // The three arrays follow each other in the stream, so this order is part of the format. The
      // first failure ends the chain, and the arrays already read stay attached to the list for
      // freemeshes to release.
      if (!readvertices(r, &list->nbtriangle, &list->triangle, &counter) ||
          !readvertices(r, &list->nbfan, &list->fan, &counter) ||
          !readvertices(r, &list->nbstrip, &list->strip, &counter))
        return false;
      list->triangleid = r.readint();
      list->fanid = r.readint();
      list->stripid = r.readint();
    }
  }
  // Catches a stream that ends among plain integers, such as the last three ids: those reads
  // return 0 without stopping the loops.
  return !r.failed;
}

// ---------------------------------------------------------------------------------------------
// Binding

// The scene's object and material of an index (the scene module's lookups).
vk_tobj3d *sceneobj3d(vk_tscn3d *scene, int index) {
  return scene->obj3d && inrange(index, scene->nbobj3d) ? scene->obj3d + index : nullptr;
}
vk_tmaterial3d *scenematerial3d(vk_tscn3d *scene, int index) {
  return scene->material3d && inrange(index, scene->nbmaterial3d) ? scene->material3d + index : nullptr;
}

// Prints the detail with the offending index, then interrupts with a fixed text. The result is
// always 0, so that a check can report and fail in one return statement.
int refuse(const char *what, int index) {
  char text[160];
  snprintf(text, sizeof text, "vk_geom_updatescn3d() error, %s: %d", what, index);
  vk_consolsink_print(text, vk_chunk3d::colour);
  vk_sys_interrupt("vk_geom_updatescn3d() error!", VK_HERE);
  return 0;
}

// Whether every vertex of the array names a face, a face point, a point and a channel of obj.
int checkvertices(vk_tobj3d *obj, int count, const vk_tgeomvertex *vertices) {
  for (int i = 0; i < count; i++) {
    const vk_tgeomvertex &v = vertices[i];
    // This test has to come first, because the next line uses the index to reach the face.
    if (!inrange(v.faceindex, obj->nbface)) return refuse("indexed face not found", v.faceindex);
    const vk_tobj3dface &face = obj->face[v.faceindex];
    // The face point index is relative to the first face point of the face. A negative one is
    // refused on its own, since the sum could hide it: first 10 with index -3 gives 7, a valid
    // entry that belongs to an earlier position in the table.
    if (v.pointfaceindex < 0 || !inrange(face.firstpointface + v.pointfaceindex, obj->nbpointface))
      return refuse("indexed face point not found", v.pointfaceindex);
    if (!inrange(v.pointindex, obj->nbpoint)) return refuse("indexed point not found", v.pointindex);
    if (!inrange(v.channel, vk_obj3d_nbchannel)) return refuse("indexed channel not found", v.channel);
  }
  // Normals are not covered by this check; the normal accessors test the point index against
  // nbnormal at each call.
  return 1;
}

// The primitive that starts at index: 1 and the vertices after it that continue it.
int primitivecount(int count, const vk_tgeomvertex *vertices, int index) {
  // Flag 0 marks the first vertex of a primitive. For the flags 0 1 1 0 1, index 0 gives 3, index
  // 3 gives 2, and index 1 gives 0 because it lies inside a primitive. Adding each result to the
  // index walks the array until index 5, past the end, gives 0.
  if (vertices == nullptr || !inrange(index, count) || vertices[index].flag != 0) return 0;
  int n = 1;
  while (index + n < count && vertices[index + n].flag != 0) n++;
  return n;
}

// A value that is not a number fails both comparisons and would pass through unchanged, hence the
// explicit test that turns it into 0.
float clampcolour(float v) { return std::isnan(v) || v < 0 ? 0.0f : v > 255 ? 255.0f : v; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object protocol and loading

void vk_geom_free(vk_tgeom *geom) {
  // ref counts the holders beyond the first. A loaded geometry starts at 0, so a single free
  // brings it to -1 and releases it; with ref at 1 the call only lowers it to 0.
  if (geom == nullptr || --geom->ref >= 0) return;
  freemeshes(geom);
  // The callback runs while geom itself is still allocated, but its meshes are already gone.
  if (geom->parentclass && geom->deleteparentclass) geom->deleteparentclass(geom->parentclass);
  vk_mem_dealloc(geom, VK_HERE);
}

void vk_geom_addref(vk_tgeom *geom) { vk_object_addref(geom); }
int vk_geom_getref(vk_tgeom *geom) { return vk_object_getref(geom); }
void *vk_geom_getparentclass(vk_tgeom *geom) { return vk_object_getparentclass(geom); }
void vk_geom_setparentclass(vk_tgeom *geom, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(geom, parentclass, deleteparentclass);
}

vk_tgeom *vk_geom_load(const char *filename) { return vk_chunk3d::load<vk_tgeom, vk_geom_loadchunck>(filename); }

vk_tgeom *vk_geom_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  // When the chunk does not open there is nothing to close. From here on, every way out has to
  // close it.
  if (!open(filenum, filelen, "GEOM", offset)) {
    say("vk_geom_loadchunck() error: [GEOM] not found!");
    return nullptr;
  }
  int version = 0, pack = 0, type = vk_geom_typetrianglefan;
  readints(filenum, "VERS", &version);
  const char *refusal = nullptr;
  // PACK is looked for only once the version is accepted, and only its presence matters to the
  // load.
  if (version > vk_geom_lastversion)
    refusal = "vk_geom_loadchunck() error: newer version found.";
  else if (version < vk_geom_firstversion)
    refusal = "vk_geom_loadchunck() warning: obsolete version found.";
  else if (!readints(filenum, "PACK", &pack))
    refusal = "vk_geom_loadchunck() error: [PACK] not found!";
  if (refusal) {
    vk_filechunck_close(filenum);
    say(refusal);
    return nullptr;
  }
  vk_tgeom *geom = static_cast<vk_tgeom *>(vk_mem_clearalloc(sizeof(vk_tgeom), VK_HERE));
  int stored = 0;
  // Read into a variable of its own, so the triangle fan default stands when the chunk has no
  // TYPE.
  if (readints(filenum, "TYPE", &stored)) type = stored;
  geom->type = type;
  bool ok = true;
  // A missing MESH is no error: the geometry is returned with no meshes.
  if (vk_filechunck_openread(filenum, filelen, "MESH", 0) >= 0) {
    vk_tstream *stream = vk_stream_loadchunck(filenum, filelen, 0);
    if (stream == nullptr) {
      ok = false;
    } else {
      vk_stream_start(stream);
      meshreader r{stream, version};
      ok = readmeshes(r, geom);
      vk_stream_stop(stream);
      vk_stream_free(stream);
    }
    // Chunks are closed from the inside out, MESH and then GEOM, whether or not the meshes could
    // be read.
    vk_filechunck_close(filenum);
  }
  vk_filechunck_close(filenum);
  // Freed directly rather than through vk_geom_free, as nothing else can hold a reference or have
  // set a parent class yet. The partly filled tree is what freemeshes is built to accept.
  if (!ok) {
    say("vk_geom_loadchunck() error: damaged [MESH] stream!");
    freemeshes(geom);
    vk_mem_dealloc(geom, VK_HERE);
    return nullptr;
  }
  return geom;
}

vk_tgeom *vk_geom_new(vk_tscn3d *, int) { return nullptr; }
int vk_geom_save(vk_tgeom *, const char *) { return 0; }
int vk_geom_savechunck(vk_tgeom *, int) { return 0; }

// ---------------------------------------------------------------------------------------------
// Binding and release

int vk_geom_updatescn3d(vk_tgeom *geom, vk_tscn3d *scene) {
  if (geom == nullptr || scene == nullptr) return 0;
  // The scene is recorded before anything is checked, and the meshes bound before a failure keep
  // their objects and materials. After a result of 0 the geometry is only partly bound.
  geom->scn3d = scene;
  for (int i = 0; i < geom->nbmesh; i++) {
    vk_tgeommesh *mesh = geom->mesh + i;
    // The stored number is kept beside the pointer, so calling this again with another scene
    // resolves every object and material afresh.
    mesh->obj3d = sceneobj3d(scene, mesh->numobj3d);
    if (mesh->obj3d == nullptr) return refuse("indexed object not found", mesh->numobj3d);
    for (int j = 0; j < mesh->nbfacelist; j++) {
      vk_tgeomfacelist *list = mesh->facelist + j;
      list->material3d = scenematerial3d(scene, list->nummaterial3d);
      if (list->material3d == nullptr) return refuse("indexed material3d not found", list->nummaterial3d);
      // The vertices are checked against the object just bound to their mesh. Once the vertex
      // arrays have been released their counts are 0, and rebinding then checks only objects and
      // materials.
      if (!checkvertices(mesh->obj3d, list->nbtriangle, list->triangle) ||
          !checkvertices(mesh->obj3d, list->nbfan, list->fan) ||
          !checkvertices(mesh->obj3d, list->nbstrip, list->strip))
        return 0;
    }
  }
  return 1;
}

// Only forgets the pointers: whatever they refer to has to be released by its owner beforehand.
// The triangle, fan and strip ids are not touched.
void vk_geom_clearpointer(vk_tgeom *geom) {
  for (int i = 0; geom && i < geom->nbmesh; i++) {
    vk_tgeommesh *mesh = geom->mesh + i;
    mesh->staticpointer = mesh->dynamicpointer = nullptr;
    for (int j = 0; j < mesh->nbfacelist; j++) {
      vk_tgeomfacelist *list = mesh->facelist + j;
      list->trianglepointer = list->fanpointer = list->strippointer = nullptr;
    }
  }
}

// Drops the vertices but keeps the face lists with their materials, ids and driver pointers, so a
// mesh can still be drawn from data held elsewhere.
void vk_geom_meshfreevertex(vk_tgeommesh *mesh) {
  for (int j = 0; mesh && j < mesh->nbfacelist; j++) freevertices(mesh->facelist + j);
}

void vk_geom_freevertex(vk_tgeom *geom) {
  for (int i = 0; geom && i < geom->nbmesh; i++) vk_geom_meshfreevertex(geom->mesh + i);
}

// ---------------------------------------------------------------------------------------------
// Accessors

vk_tscn3d *vk_geom_getscn3d(vk_tgeom *geom) { return geom ? geom->scn3d.get() : nullptr; }

// Adds up the totals stored with the meshes, not the arrays, so the result is unchanged after
// vk_geom_freevertex.
int vk_geom_getnbface(vk_tgeom *geom) {
  int n = 0;
  for (int i = 0; geom && i < geom->nbmesh; i++) n += geom->mesh[i].nbface;
  return n;
}

// The nbtriangle of a mesh is a stored total; the nbtriangle of a face list is the number of
// vertices in its triangle array.
int vk_geom_getnbtriangle(vk_tgeom *geom) {
  int n = 0;
  for (int i = 0; geom && i < geom->nbmesh; i++) n += geom->mesh[i].nbtriangle;
  return n;
}

int vk_geom_meshgetnumobj3d(vk_tgeommesh *mesh) { return mesh ? mesh->numobj3d : 0; }
// A plain step to the next record with no knowledge of the end: past the last list the result is
// not null. The caller has to count with vk_geom_meshgetnbfacelist.
vk_tgeomfacelist *vk_geom_getnextfacelist(vk_tgeomfacelist *list) { return list ? list + 1 : nullptr; }
int vk_geom_facelistgetnummaterial3d(vk_tgeomfacelist *list) { return list ? list->nummaterial3d : 0; }
vk_tmaterial3d *vk_geom_facelistgetmaterial3d(vk_tgeomfacelist *list) {
  return list ? list->material3d.get() : nullptr;
}

int vk_geom_facelistgettriangleprimitivecount(vk_tgeomfacelist *list, int index) {
  return list ? primitivecount(list->nbtriangle, list->triangle, index) : 0;
}
int vk_geom_facelistgetfanprimitivecount(vk_tgeomfacelist *list, int index) {
  return list ? primitivecount(list->nbfan, list->fan, index) : 0;
}
int vk_geom_facelistgetstripprimitivecount(vk_tgeomfacelist *list, int index) {
  return list ? primitivecount(list->nbstrip, list->strip, index) : 0;
}

int vk_geom_facelistgetfanid(vk_tgeomfacelist *list) { return list ? list->fanid : 0; }
void vk_geom_facelistsetfanid(vk_tgeomfacelist *list, int id) {
  if (list) list->fanid = id;
}
int vk_geom_facelistgetstripid(vk_tgeomfacelist *list) { return list ? list->stripid : 0; }
void vk_geom_facelistsetstripid(vk_tgeomfacelist *list, int id) {
  if (list) list->stripid = id;
}

// The 0 given for a null vertex is also a valid index, so callers that need to tell them apart
// test the vertex first.
int vk_geom_vertexgetfaceindex(vk_tgeomvertex *vertex) { return vertex ? vertex->faceindex : 0; }
int vk_geom_vertexgetpointfaceindex(vk_tgeomvertex *vertex) { return vertex ? vertex->pointfaceindex : 0; }
int vk_geom_vertexgetpointindex(vk_tgeomvertex *vertex) { return vertex ? vertex->pointindex : 0; }

// The arguments come in the order alpha, red, green, blue, each on a scale of 0 to 255 and clamped
// to it.
void vk_geom_vertexsetcolor(vk_tgeomvertex *vertex, float a, float r, float g, float b) {
  if (vertex == nullptr) return;
  vertex->a = clampcolour(a);
  vertex->r = clampcolour(r);
  vertex->g = clampcolour(g);
  vertex->b = clampcolour(b);
}

// Unlike the colours, map coordinates are stored without any clamping.
void vk_geom_vertexsetcoordmap(vk_tgeomvertex *vertex, float u, float v) {
  if (vertex == nullptr) return;
  vertex->u = u;
  vertex->v = v;
}

int vk_geom_gettype(vk_tgeom *geom) { return geom ? geom->type : 0; }
int vk_geom_getnbmesh(vk_tgeom *geom) { return geom ? geom->nbmesh : 0; }

vk_tgeommesh *vk_geom_getindexedmesh(vk_tgeom *geom, int index) {
  return geom && inrange(index, geom->nbmesh) ? geom->mesh + index : nullptr;
}

vk_tobj3d *vk_geom_meshgetobj3d(vk_tgeommesh *mesh) { return mesh ? mesh->obj3d.get() : nullptr; }
int vk_geom_meshgetnbface(vk_tgeommesh *mesh) { return mesh ? mesh->nbface : 0; }
int vk_geom_meshgetnbtriangle(vk_tgeommesh *mesh) { return mesh ? mesh->nbtriangle : 0; }
int vk_geom_meshgetnbfacelist(vk_tgeommesh *mesh) { return mesh ? mesh->nbfacelist : 0; }

vk_tgeomfacelist *vk_geom_meshgetindexedfacelist(vk_tgeommesh *mesh, int index) {
  return mesh && inrange(index, mesh->nbfacelist) ? mesh->facelist + index : nullptr;
}

void *vk_geom_meshgetstaticpointer(vk_tgeommesh *mesh) { return mesh ? mesh->staticpointer.get() : nullptr; }
void *vk_geom_meshgetdynamicpointer(vk_tgeommesh *mesh) { return mesh ? mesh->dynamicpointer.get() : nullptr; }

// The geometry stores the pointer without owning it; neither vk_geom_clearpointer nor vk_geom_free
// releases what it refers to.
void vk_geom_meshsetstaticpointer(vk_tgeommesh *mesh, void *pointer) {
  if (mesh) mesh->staticpointer = pointer;
}

void vk_geom_meshsetdynamicpointer(vk_tgeommesh *mesh, void *pointer) {
  if (mesh) mesh->dynamicpointer = pointer;
}

int vk_geom_facelistgetrender(vk_tgeomfacelist *list) { return list ? list->render : 0; }
int vk_geom_facelistgetnbtriangle(vk_tgeomfacelist *list) { return list ? list->nbtriangle : 0; }
int vk_geom_facelistgetnbfan(vk_tgeomfacelist *list) { return list ? list->nbfan : 0; }
int vk_geom_facelistgetnbstrip(vk_tgeomfacelist *list) { return list ? list->nbstrip : 0; }

// The result points into the list's own array and dangles once the vertices are released.
vk_tgeomvertex *vk_geom_facelistgetindexedtriangle(vk_tgeomfacelist *list, int index) {
  return list && inrange(index, list->nbtriangle) ? list->triangle + index : nullptr;
}

vk_tgeomvertex *vk_geom_facelistgetindexedfan(vk_tgeomfacelist *list, int index) {
  return list && inrange(index, list->nbfan) ? list->fan + index : nullptr;
}

vk_tgeomvertex *vk_geom_facelistgetindexedstrip(vk_tgeomfacelist *list, int index) {
  return list && inrange(index, list->nbstrip) ? list->strip + index : nullptr;
}

int vk_geom_facelistgettriangleid(vk_tgeomfacelist *list) { return list ? list->triangleid : 0; }

void vk_geom_facelistsettriangleid(vk_tgeomfacelist *list, int id) {
  if (list) list->triangleid = id;
}

void *vk_geom_facelistgettrianglepointer(vk_tgeomfacelist *list) {
  return list ? list->trianglepointer.get() : nullptr;
}
void *vk_geom_facelistgetfanpointer(vk_tgeomfacelist *list) { return list ? list->fanpointer.get() : nullptr; }
void *vk_geom_facelistgetstrippointer(vk_tgeomfacelist *list) { return list ? list->strippointer.get() : nullptr; }

void vk_geom_facelistsettrianglepointer(vk_tgeomfacelist *list, void *pointer) {
  if (list) list->trianglepointer = pointer;
}

void vk_geom_facelistsetfanpointer(vk_tgeomfacelist *list, void *pointer) {
  if (list) list->fanpointer = pointer;
}

void vk_geom_facelistsetstrippointer(vk_tgeomfacelist *list, void *pointer) {
  if (list) list->strippointer = pointer;
}

// The material is null until vk_geom_updatescn3d has bound the geometry, so binding comes first.
void vk_geom_facelistshader(vk_tgeomfacelist *list, int mode) {
  if (list) vk_driver_render3dshader(list->material3d, list->render, mode);
}

int vk_geom_vertexgetflag(vk_tgeomvertex *vertex) { return vertex ? vertex->flag : 0; }
int vk_geom_vertexgetbufferindex(vk_tgeomvertex *vertex) { return vertex ? vertex->bufferindex : 0; }
int vk_geom_vertexgetchannel(vk_tgeomvertex *vertex) { return vertex ? vertex->channel : 0; }

// The three outputs are written unconditionally and must not be null, unlike those of
// vk_geom_vertexgetnormal.
void vk_geom_vertexgetpos(vk_tgeomvertex *vertex, float *x, float *y, float *z) {
  *x = vertex ? vertex->x : 0;
  *y = vertex ? vertex->y : 0;
  *z = vertex ? vertex->z : 0;
}

void vk_geom_vertexgetcolor(vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b) {
  *a = vertex ? vertex->a : 0;
  *r = vertex ? vertex->r : 0;
  *g = vertex ? vertex->g : 0;
  *b = vertex ? vertex->b : 0;
}

void vk_geom_vertexgetcoordmap(vk_tgeomvertex *vertex, float *u, float *v) {
  *u = vertex ? vertex->u : 0;
  *v = vertex ? vertex->v : 0;
}

namespace {

// The index is tested at each call, so a mesh not yet bound to an object gives null instead of a
// stray address.
vk_tobj3dface *vertexface(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  return obj && vertex && inrange(vertex->faceindex, obj->nbface) ? obj->face + vertex->faceindex : nullptr;
}

vk_tobj3dpointface *vertexpointface(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dface *face = vertexface(mesh, vertex);
  if (face == nullptr) return nullptr;
  // Same sum as in checkvertices: the first face point of the face plus the vertex's offset, so
  // first 12 and offset 2 name entry 14 of the object's table.
  int index = face->firstpointface + vertex->pointfaceindex;
  vk_tobj3d *obj = mesh->obj3d;
  return inrange(index, obj->nbpointface) ? obj->pointface + index : nullptr;
}

}  // namespace

// Gives an address inside the object's own array, so later changes to the points are seen through
// it, and it lasts only as long as that array.
void *vk_geom_vertexgetpospointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  return obj && vertex && inrange(vertex->pointindex, obj->nbpoint) ? &obj->pointdst3d[vertex->pointindex] : nullptr;
}

void *vk_geom_vertexgetfacecolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dface *face = vertexface(mesh, vertex);
  // Gives the address of channel 0 whatever channel the vertex names; vk_geom_vertexgetfacecolor
  // is the one that follows the vertex's channel.
  return face ? face->color[0] : nullptr;
}

void *vk_geom_vertexgetcolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dpointface *point = vertexpointface(mesh, vertex);
  return point ? point->colordst : nullptr;
}

void *vk_geom_vertexgetcoordmappointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dpointface *point = vertexpointface(mesh, vertex);
  return point ? point->coordx : nullptr;
}

void *vk_geom_vertexgetnormalpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  // Normals are looked up by point index, but an object may have none or fewer than its points,
  // hence the tests of the array and of its own count.
  return obj && vertex && obj->normaldst && inrange(vertex->pointindex, obj->nbnormal)
             ? &obj->normaldst[vertex->pointindex]
             : nullptr;
}

namespace {

// The bytes lie in the order alpha, red, green, blue and keep their 0 to 255 scale as floats. A
// null source gives zeros, and a null output is skipped, so a caller can ask for some components
// only.
void bytesasfloats(const uint8_t *c, float *a, float *r, float *g, float *b) {
  if (a) *a = c ? c[0] : 0;
  if (r) *r = c ? c[1] : 0;
  if (g) *g = c ? c[2] : 0;
  if (b) *b = c ? c[3] : 0;
}

}  // namespace

void vk_geom_vertexgetfacecolor(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b) {
  vk_tobj3dface *face = vertexface(mesh, vertex);
  // The channel is checked before it selects a colour, because the face lookup tests only the face
  // index.
  bool ok = face && inrange(vertex->channel, vk_obj3d_nbchannel);
  bytesasfloats(ok ? face->color[vertex->channel] : nullptr, a, r, g, b);
}

void vk_geom_vertexgetpointcolor(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b) {
  // Reads the source colour, while vk_geom_vertexgetcolorpointer hands out the destination one;
  // the two can differ.
  vk_tobj3dpointface *point = vertexpointface(mesh, vertex);
  bytesasfloats(point ? point->colorsrc : nullptr, a, r, g, b);
}

void vk_geom_vertexgetnormal(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *x, float *y, float *z) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  // Takes the source normals, whereas vk_geom_vertexgetnormalpointer points into the destination
  // array.
  const vk_tvector3 *n = obj && vertex && obj->normalsrc && inrange(vertex->pointindex, obj->nbnormal)
                             ? &obj->normalsrc[vertex->pointindex]
                             : nullptr;
  if (x) *x = n ? n->x : 0;
  if (y) *y = n ? n->y : 0;
  if (z) *z = n ? n->z : 0;
}
