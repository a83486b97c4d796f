// The OpenGL back end's scene geometry: a scene's render geometry uploaded once (display lists on
// "opengl1", buffer objects on "opengl4") and drawn per object with its matrix, or kept with the
// addresses of the objects' live points, colours and mapping and refreshed before each draw.
#include <cstring>
#include <vector>

#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"

namespace {

// Loading walks a scene's meshes, takes those whose object is static or dynamic as asked, and
// turns each face list's triangles, fans and strips into vertex and index records or, for static
// geometry on "opengl1", a display list. The records hang on the mesh and its face lists as
// untyped pointers, so drawing and unloading choose the type by the same indexed test as loading.
// Dynamic records also hold the addresses of live values, which drawing copies in first. The two
// scene lists outlive an unload made while the window is inactive, so the scenes can be loaded
// again.
enum { kprimitivekinds = 3 };  // triangles, fans, strips

// The scenes whose geometry is loaded, to release and load again around a focus loss.
std::vector<vk_tscn3d *> g_staticscenes, g_dynamicscenes;

// The answer is not stored in a record, so a geometry has to be unloaded under the driver it was
// loaded with: a buffer name is deleted only when this is true.
bool isopengl4() { return vk_screen_getdriverid() == vk_driver_screentypeopengl4; }

// Adding a scene that is already listed changes nothing, so loading the listed scenes again does
// not grow the list while it is being walked.
void remember(std::vector<vk_tscn3d *> &list, vk_tscn3d *scene) {
  for (vk_tscn3d *s : list)
    if (s == scene) return;
  list.push_back(scene);
}

// Removes the scene of a geometry from a list (the geometry names its scene once bound).
void forget(std::vector<vk_tscn3d *> &list, vk_tgeom *geom) {
  for (size_t i = 0; i < list.size(); i++)
    if (vk_scn3d_getgeom(list[i]) == geom) {
      list.erase(list.begin() + static_cast<long>(i));
      return;
    }
}

// The result is used as a number of vertices: callers step from 0 to n - 1 and fetch one vertex
// for each.
int nbprimitive(vk_tgeomfacelist *list, int kind) {
  return kind == 0 ? vk_geom_facelistgetnbtriangle(list) : kind == 1 ? vk_geom_facelistgetnbfan(list) : vk_geom_facelistgetnbstrip(list);
}

vk_tgeomvertex *primitivevertex(vk_tgeomfacelist *list, int kind, int index) {
  return kind == 0 ? vk_geom_facelistgetindexedtriangle(list, index)
         : kind == 1 ? vk_geom_facelistgetindexedfan(list, index)
                     : vk_geom_facelistgetindexedstrip(list, index);
}

// The slot holds a vertex record for plain geometry and an index record for indexed geometry.
// Nothing in the pointer tells which, so callers ask indexed() before they cast.
void *getpointer(vk_tgeomfacelist *list, int kind) {
  return kind == 0 ? vk_geom_facelistgettrianglepointer(list) : kind == 1 ? vk_geom_facelistgetfanpointer(list) : vk_geom_facelistgetstrippointer(list);
}

void setpointer(vk_tgeomfacelist *list, int kind, void *pointer) {
  if (kind == 0)
    vk_geom_facelistsettrianglepointer(list, pointer);
  else if (kind == 1)
    vk_geom_facelistsetfanpointer(list, pointer);
  else
    vk_geom_facelistsetstrippointer(list, pointer);
}

// The vertices of one primitive array in drawing order: triangles as they are, fans as
// triangles, strips joined into one.
std::vector<vk_tgeomvertex *> drawingorder(vk_tgeomfacelist *list, int kind) {
  // The work arrays are sized for the worst case of three indices out for each vertex in. A fan
  // vertex closes at most one triangle, and the first vertex of a strip is written at most three
  // times. A count of 0 or less gives an empty result.
  int n = nbprimitive(list, kind);
  std::vector<vk_tgeomvertex *> source(static_cast<size_t>(n > 0 ? n : 0)), out;
  std::vector<int> flags(source.size()), order(source.size() * 3);
  for (int k = 0; k < n; k++) {
    source[k] = primitivevertex(list, kind, k);
    // Flag 0 marks the first vertex of a fan or strip; another value continues the current one.
    flags[k] = vk_geom_vertexgetflag(source[k]);
  }
  int m = n;
  if (kind == 1) m = vk_driver_openglfantotriangles(flags.data(), n, order.data());
  if (kind == 2) m = vk_driver_opengljoinstrips(flags.data(), n, order.data());
  for (int i = 0; i < m; i++) out.push_back(source[kind == 0 ? i : order[i]]);
  return out;
}

vk_topenglvertex convert(vk_tgeomvertex *v) {
  vk_topenglvertex o;
  float a = 0, r = 0, g = 0, b = 0, u = 0, w = 0;
  vk_geom_vertexgetpos(v, &o.x, &o.y, &o.z);
  vk_geom_vertexgetcolor(v, &a, &r, &g, &b);
  vk_geom_vertexgetcoordmap(v, &u, &w);
  // Clamping first keeps the narrowing to 8 bits from wrapping: 300 becomes 255, -5 becomes 0, and
  // 127.9 is cut to 127.
  auto byte = [](float f) { return static_cast<uint8_t>(f < 0 ? 0 : f > 255 ? 255 : static_cast<int>(f)); };
  o.r = byte(r);
  o.g = byte(g);
  o.b = byte(b);
  o.a = byte(a);
  // Mapping values count 256 to one whole texture, so 128 becomes 0.5. refresh divides the live
  // values by the same 256.
  o.u = u * 0.00390625f;
  o.v = w * 0.00390625f;
  return o;
}

template <typename T>
T *newarray(int n) {
  // Callers count on cleared memory: a new record's buffer name and source arrays must read as
  // zero until they are set. A count of 0 still gets a block of 4 bytes.
  return static_cast<T *>(vk_mem_clearalloc(n > 0 ? n * static_cast<int>(sizeof(T)) : 4, VK_HERE));
}

vk_topenglprimitivebuffer *newrecord(int n) {
  vk_topenglprimitivebuffer *record = newarray<vk_topenglprimitivebuffer>(1);
  record->nbvertex = n;
  record->vertex = newarray<vk_topenglvertex>(n);
  return record;
}

// Dynamic geometry: where every vertex's live values are.
void setsources(vk_topenglprimitivebuffer *record, int at, vk_tgeommesh *mesh, vk_tgeomvertex *v) {
  // The first vertex allocates the address arrays for the whole record. Static records never come
  // here, and refresh takes a missing array to mean there is nothing to copy.
  if (!record->possrc.get()) {
    record->possrc = newarray<vk_ref<float>>(record->nbvertex);
    record->colorsrc = newarray<vk_ref<uint8_t>>(2 * record->nbvertex);
    record->mapsrc = newarray<vk_ref<float>>(record->nbvertex);
  }
  record->possrc.get()[at] = static_cast<float *>(vk_geom_vertexgetpospointer(mesh, v));
  // Each vertex has two colour addresses, the face's at the even place and its own at the odd one,
  // so vertex 3 uses places 6 and 7.
  record->colorsrc.get()[2 * at] = static_cast<uint8_t *>(vk_geom_vertexgetfacecolorpointer(mesh, v));
  record->colorsrc.get()[2 * at + 1] = static_cast<uint8_t *>(vk_geom_vertexgetcolorpointer(mesh, v));
  float *map = static_cast<float *>(vk_geom_vertexgetcoordmappointer(mesh, v));
  int channel = vk_geom_vertexgetchannel(v);
  // The mapping block is read as four u values followed by four v values, one pair per channel.
  // Channel 2 stores the address of float 2, and refresh finds its v four floats on, at float 6. A
  // channel outside 0 to 3, or no block, stores null and leaves the mapping as loaded.
  record->mapsrc.get()[at] = map && channel >= 0 && channel < 4 ? map + channel : nullptr;
}

void uploadvertices(vk_topenglprimitivebuffer *record, bool dynamic) {
  if (!isopengl4()) return;
  int bytes = record->nbvertex * static_cast<int>(sizeof(vk_topenglvertex));
  vk_gl.glGenBuffers(1, &record->buffer);
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, record->buffer);
  // glBufferData copies the array, which is why load can release the vertices of static records
  // afterwards.
  vk_gl.glBufferData(GL_ARRAY_BUFFER, bytes, record->vertex.get(), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  vk_driver_opengladdmemory(bytes);
}

void freerecord(vk_topenglprimitivebuffer *record) {
  if (record == nullptr) return;
  if (record->buffer && isopengl4()) vk_gl.glDeleteBuffers(1, &record->buffer);
  vk_mem_dealloc(record->vertex.get(), VK_HERE);
  vk_mem_dealloc(record->possrc.get(), VK_HERE);
  vk_mem_dealloc(record->colorsrc.get(), VK_HERE);
  vk_mem_dealloc(record->mapsrc.get(), VK_HERE);
  vk_mem_dealloc(record, VK_HERE);
}

void freeindex(vk_topenglindexbuffer *record) {
  if (record == nullptr) return;
  if (record->buffer && isopengl4()) vk_gl.glDeleteBuffers(1, &record->buffer);
  vk_mem_dealloc(record->index.get(), VK_HERE);
  vk_mem_dealloc(record, VK_HERE);
}

// Relies on the order of the type numbers: the indexed types have to stay numbered from this
// constant upwards.
bool indexed(vk_tgeom *geom) { return vk_geom_gettype(geom) >= vk_geom_typetrianglelistindexed; }

// Indexed geometry: the mesh's shared vertices, each stored at its own buffer index, and per face
// list and primitive kind the indices in drawing order. A mesh whose indices reach a place no
// vertex was stored at (or lie below 0) is refused: nothing of it is built.
vk_topenglprimitivebuffer *buildindexed(vk_tgeommesh *mesh, bool dynamic, bool keepindices) {
  int nblist = vk_geom_meshgetnbfacelist(mesh);
  std::vector<std::vector<vk_tgeomvertex *>> orders;
  int count = 0;
  for (int l = 0; l < nblist; l++)
    for (int kind = 0; kind < kprimitivekinds; kind++) {
      // The orders are gathered first and used again below for the index arrays. Checking them all
      // before anything is allocated lets a refusal return with nothing to free.
      orders.push_back(drawingorder(vk_geom_meshgetindexedfacelist(mesh, l), kind));
      for (vk_tgeomvertex *v : orders.back()) {
        int index = vk_geom_vertexgetbufferindex(v);
        if (index < 0) return nullptr;
        // The count is the highest index plus one, not the number of different vertices. Indices
        // 0, 2 and 3 give 4; place 1 then stays empty and the mesh is refused.
        if (index >= count) count = index + 1;
      }
    }
  if (count == 0) return nullptr;
  std::vector<vk_tgeomvertex *> shared(static_cast<size_t>(count), nullptr);
  // Where several vertices carry the same buffer index, the last one visited supplies the stored
  // values.
  for (const auto &order : orders)
    for (vk_tgeomvertex *v : order) shared[vk_geom_vertexgetbufferindex(v)] = v;
  for (vk_tgeomvertex *v : shared)
    if (v == nullptr) return nullptr;
  vk_topenglprimitivebuffer *record = newrecord(count);
  for (int i = 0; i < count; i++) {
    record->vertex.get()[i] = convert(shared[i]);
    if (dynamic) setsources(record, i, mesh, shared[i]);
  }
  // o follows the list-then-kind sequence in which the orders were pushed, so it has to advance
  // past empty ones too.
  size_t o = 0;
  for (int l = 0; l < nblist; l++)
    for (int kind = 0; kind < kprimitivekinds; kind++, o++) {
      const auto &order = orders[o];
      if (order.empty()) continue;
      vk_topenglindexbuffer *ib = newarray<vk_topenglindexbuffer>(1);
      ib->nbindex = static_cast<int>(order.size());
      ib->index = newarray<int32_t>(ib->nbindex);
      for (int i = 0; i < ib->nbindex; i++) ib->index.get()[i] = vk_geom_vertexgetbufferindex(order[i]);
      if (isopengl4()) {
        vk_gl.glGenBuffers(1, &ib->buffer);
        vk_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->buffer);
        vk_gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ib->nbindex * 4, ib->index.get(), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        vk_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        vk_driver_opengladdmemory(ib->nbindex * 4);
        // The array may go only where a buffer object has its copy; the "opengl1" draw hands this
        // very array to glDrawElements.
        if (!keepindices) {
          vk_mem_dealloc(ib->index.get(), VK_HERE);
          ib->index = nullptr;
        }
      }
      setpointer(vk_geom_meshgetindexedfacelist(mesh, l), kind, ib);
    }
  uploadvertices(record, dynamic);
  return record;
}

// "opengl1" static geometry: one display list per face list.
void compilelist(vk_tgeomfacelist *list) {
  // The list's name is kept as the face list's triangle id, where drawing and unloading look for
  // it. An id of 0 there means no list.
  GLuint id = vk_gl.glGenLists(1);
  vk_gl.glNewList(id, GL_COMPILE);
  const GLenum modes[kprimitivekinds] = {GL_TRIANGLES, GL_TRIANGLE_FAN, GL_TRIANGLE_STRIP};
  for (int kind = 0; kind < kprimitivekinds; kind++) {
    int n = nbprimitive(list, kind);
    bool open = false;
    for (int k = 0; k < n; k++) {
      vk_tgeomvertex *v = primitivevertex(list, kind, k);
      // Triangles share one glBegin, since each three vertices stand alone. A fan or strip is
      // closed at every flag 0, or its vertices would join onto the primitive before it. The first
      // vertex opens a primitive whatever its flag.
      if (!open || (kind > 0 && vk_geom_vertexgetflag(v) == 0)) {
        if (open) vk_gl.glEnd();
        vk_gl.glBegin(modes[kind]);
        open = true;
      }
      vk_topenglvertex c = convert(v);
      // Colour and mapping go before the position, because glVertex3f emits the vertex with the
      // values current at that moment.
      vk_gl.glColor4ub(c.r, c.g, c.b, c.a);
      vk_gl.glTexCoord2f(c.u, c.v);
      vk_gl.glVertex3f(c.x, c.y, c.z);
    }
    if (open) vk_gl.glEnd();
    vk_driver_opengladdmemory(n * 24);
  }
  vk_gl.glEndList();
  vk_geom_facelistsettriangleid(list, static_cast<int>(id));
}

vk_tgeom *load(vk_tscn3d *scene, bool dynamic) {
  // This comes before the geometry is looked up, so a scene that has none is listed as well.
  remember(dynamic ? g_dynamicscenes : g_staticscenes, scene);
  vk_tgeom *geom = vk_scn3d_getgeom(scene);
  if (geom == nullptr) return nullptr;
  vk_geom_updatescn3d(geom, scene);
  bool four = isopengl4();
  for (int m = 0; m < vk_geom_getnbmesh(geom); m++) {
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(geom, m);
    vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
    // A pass takes only the objects of its own kind and leaves the slots of the other meshes as
    // they are.
    if (obj == nullptr || !(dynamic ? vk_obj3d_isdynamicgeom(obj) : vk_obj3d_isstaticgeom(obj))) continue;
    if (!dynamic && !four) {
      // The display lists replace the records altogether. Past this branch, static geometry always
      // means "opengl4".
      for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) compilelist(vk_geom_meshgetindexedfacelist(mesh, l));
      continue;
    }
    if (indexed(geom)) {
      // A refused mesh gives null, which is stored on the mesh and makes the draw functions pass
      // over it.
      vk_topenglprimitivebuffer *record = buildindexed(mesh, dynamic, dynamic || !four);
      if (record && !dynamic && four) {
        vk_mem_dealloc(record->vertex.get(), VK_HERE);
        record->vertex = nullptr;
      }
      if (dynamic)
        vk_geom_meshsetdynamicpointer(mesh, record);
      else
        vk_geom_meshsetstaticpointer(mesh, record);
      continue;
    }
    for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
      for (int kind = 0; kind < kprimitivekinds; kind++) {
        // Without shared vertices, each face list and kind gets its own record with repeated
        // vertices written out in full: a fan of 4 vertices becomes 6.
        std::vector<vk_tgeomvertex *> order = drawingorder(list, kind);
        if (order.empty()) continue;
        vk_topenglprimitivebuffer *record = newrecord(static_cast<int>(order.size()));
        for (size_t i = 0; i < order.size(); i++) {
          record->vertex.get()[i] = convert(order[i]);
          if (dynamic) setsources(record, static_cast<int>(i), mesh, order[i]);
        }
        uploadvertices(record, dynamic);
        // uploadvertices counts buffer objects only, so the kept array's 24 bytes a vertex (12 for
        // position, 4 for colour, 8 for mapping) are added here.
        if (dynamic && !four) vk_driver_opengladdmemory(record->nbvertex * 24);
        if (!dynamic) {
          vk_mem_dealloc(record->vertex.get(), VK_HERE);
          record->vertex = nullptr;
        }
        setpointer(list, kind, record);
      }
    }
  }
  return geom;
}

void unload(vk_tgeom *geom, bool dynamic) {
  if (geom) {
    bool four = isopengl4();
    for (int m = 0; m < vk_geom_getnbmesh(geom); m++) {
      vk_tgeommesh *mesh = vk_geom_getindexedmesh(geom, m);
      for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) {
        vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
        if (!dynamic && !four) {
          int id = vk_geom_facelistgettriangleid(list);
          // Deleting the list needs a GL context. The id is set to 0 with or without one, so a
          // later draw or unload finds no list.
          if (id > 0 && vk_driver_linuxglhascontext()) vk_gl.glDeleteLists(static_cast<GLuint>(id), 1);
          vk_geom_facelistsettriangleid(list, 0);
          continue;
        }
        for (int kind = 0; kind < kprimitivekinds; kind++) {
          void *p = getpointer(list, kind);
          // This has to match the choice made in load, because the two record types own different
          // arrays and the slot does not say which it holds.
          if (indexed(geom))
            freeindex(static_cast<vk_topenglindexbuffer *>(p));
          else
            freerecord(static_cast<vk_topenglprimitivebuffer *>(p));
          setpointer(list, kind, nullptr);
        }
      }
      if (dynamic) {
        // The shared vertices of an indexed mesh hang on the mesh and not on its face lists, so
        // they are freed once, outside the loop over the lists.
        freerecord(static_cast<vk_topenglprimitivebuffer *>(vk_geom_meshgetdynamicpointer(mesh)));
        vk_geom_meshsetdynamicpointer(mesh, nullptr);
      } else {
        freerecord(static_cast<vk_topenglprimitivebuffer *>(vk_geom_meshgetstaticpointer(mesh)));
        vk_geom_meshsetstaticpointer(mesh, nullptr);
      }
    }
  }
  // A focus loss releases every scene and keeps the lists to load them again; otherwise the scene
  // is gone for good.
  if (vk_driver_openglwindowisactive()) forget(dynamic ? g_dynamicscenes : g_staticscenes, geom);
  vk_driver_openglsetmemory(vk_driver_openglframememory());
}

// Draws one record ("opengl4": from its buffer objects; "opengl1": from its arrays).
void drawrecord(vk_topenglprimitivebuffer *vertices, vk_topenglindexbuffer *indices, int kind, int render) {
  if (vertices == nullptr || vertices->nbvertex <= 0) return;
  // Fans were rewritten as triangles at load and strips were joined into one, so two modes cover
  // the three kinds.
  GLenum mode = kind == 2 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
  if (isopengl4()) {
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, vertices->buffer);
    // The offsets follow vk_topenglvertex: position at 0, colour bytes at 12, mapping at 16. A
    // render number of 11 or less passes -1 instead of the mapping offset.
    vk_driver_openglsetattributes(sizeof(vk_topenglvertex), 0, 12, render > 11 ? 16 : -1);
    if (indices) {
      vk_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer);
      // With an element buffer bound, the null pointer means offset 0 in that buffer, so the
      // binding has to come first.
      vk_gl.glDrawElements(mode, indices->nbindex, GL_UNSIGNED_INT, nullptr);
      vk_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
      vk_gl.glDrawArrays(mode, 0, vertices->nbvertex);
    }
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }
  vk_topenglvertex *v = vertices->vertex.get();
  if (v == nullptr) return;
  // These pointers lead into the record's own memory, which GL reads during the draw call. The
  // three client arrays have to be enabled by the caller.
  vk_gl.glVertexPointer(3, GL_FLOAT, sizeof(vk_topenglvertex), &v->x);
  vk_gl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vk_topenglvertex), &v->r);
  vk_gl.glTexCoordPointer(2, GL_FLOAT, sizeof(vk_topenglvertex), &v->u);
  if (indices)
    vk_gl.glDrawElements(mode, indices->nbindex, GL_UNSIGNED_INT, indices->index.get());
  else
    vk_gl.glDrawArrays(mode, 0, vertices->nbvertex);
}

bool drawn(vk_tobj3d *obj, bool dynamic) {
  // A static object with dynamic light set is not drawn from its static record, whose colours stay
  // as they were at load.
  return obj && (dynamic ? vk_obj3d_isdynamicgeom(obj) : vk_obj3d_isstaticgeom(obj) && !vk_obj3d_isdynamiclightset(obj)) &&
         !vk_obj3d_ishidden(obj) && vk_obj3d_isdisplay(obj);
}

void countmesh(vk_tgeommesh *mesh) {
  vk_profile_addelementcount(4, vk_geom_meshgetnbface(mesh));
  vk_profile_addelementcount(5, vk_geom_meshgetnbtriangle(mesh));
}

// The refresh of a dynamic record from the live values it points at.
void refresh(vk_topenglprimitivebuffer *record, bool colours, bool mapping) {
  vk_topenglvertex *v = record->vertex.get();
  if (v == nullptr || record->possrc.get() == nullptr) return;
  for (int i = 0; i < record->nbvertex; i++) {
    // A null address leaves the value already in the record, separately for position, colour and
    // mapping. Positions are copied on every refresh, the other two only when asked for.
    const float *p = record->possrc.get()[i].get();
    if (p) {
      v[i].x = p[0];
      v[i].y = p[1];
      v[i].z = p[2];
    }
    // The two colours are multiplied and divided by 256, so 255 with 255 gives 254 and 128 with
    // 255 gives 127. The sources begin with alpha and the record with red, so the parts cannot be
    // copied as one block.
    const uint8_t *face = record->colorsrc.get()[2 * i].get(), *own = record->colorsrc.get()[2 * i + 1].get();
    if (colours && face && own) {
      // Both are a, r, g, b.
      v[i].a = static_cast<uint8_t>(own[0] * face[0] / 256);
      v[i].r = static_cast<uint8_t>(own[1] * face[1] / 256);
      v[i].g = static_cast<uint8_t>(own[2] * face[2] / 256);
      v[i].b = static_cast<uint8_t>(own[3] * face[3] / 256);
    }
    const float *map = record->mapsrc.get()[i].get();
    if (mapping && map) {
      v[i].u = map[0] / 256.0f;
      v[i].v = map[4] / 256.0f;
    }
  }
  // The whole record is sent again, whichever values changed. On "opengl1" nothing is sent, as the
  // draw reads this array itself.
  if (isopengl4() && record->buffer) {
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, record->buffer);
    vk_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, record->nbvertex * static_cast<int>(sizeof(vk_topenglvertex)), v);
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
}

// Relies on the numbering of the render constants: one closed range, then everything from
// vk_render_gourmap upwards.
bool gouraud(int render) { return (render >= vk_render_gour && render <= vk_render_gourmul) || render >= vk_render_gourmap; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

int vk_driver_openglfantotriangles(const int *flags, int n, int *out) {
  // s is the hub of the current fan. A flag 0 sets it and skips one more vertex, because the hub
  // and the first rim vertex close no triangle yet. Flags 0 1 1 1 0 1 1 give the triangles 0 1 2,
  // 0 2 3 and 4 5 6. The caller provides room for 3 * n indices.
  int m = 0, s = 0;
  for (int k = 0; k < n;) {
    if (flags[k] == 0) {
      s = k;
      k += 2;
      continue;
    }
    // k is 0 here only when the first flag is not 0; the test then keeps k - 1 from falling below
    // 0.
    if (k >= 1) {
      out[m++] = s;
      out[m++] = k - 1;
      out[m++] = k;
    }
    k++;
  }
  return m;
}

// Strips are linked by repeating indices, which makes triangles without area that draw nothing.
// Flags 0 1 1 1 0 1 1 give 0 1 2 3 3 4 4 5 6. The caller provides room for 3 * n indices.
int vk_driver_opengljoinstrips(const int *flags, int n, int *out) {
  int m = 0;
  for (int k = 0; k < n; k++) {
    int before = m;
    out[m++] = k;
    if ((k == 0 || flags[k] != 0) && k + 1 < n && flags[k + 1] == 0) out[m++] = k;
    if (k > 0 && flags[k] == 0) {
      out[m++] = k;
      // Winding alternates along a strip and back faces are culled, so each joined strip has to
      // begin at an even place. After a strip of three vertices, 0 1 2 2 fills places 0 to 3, and
      // a third copy of vertex 3 makes its triangles start at place 6.
      if (before % 2 == 0) out[m++] = k;
    }
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Static and dynamic geometry

vk_tgeom *vk_driver_openglloadstaticgeom(vk_tscn3d *scene) { return load(scene, false); }
vk_tgeom *vk_driver_openglloaddynamicgeom(vk_tscn3d *scene) { return load(scene, true); }
void vk_driver_openglunloadstaticgeom(vk_tgeom *handle) { unload(handle, false); }
void vk_driver_openglunloaddynamicgeom(vk_tgeom *handle) { unload(handle, true); }

void vk_driver_opengldrawstaticgeom(vk_tgeom *handle) {
  if (handle == nullptr) return;
  vk_driver_openglflushbatch();
  vk_gl.glEnable(GL_CULL_FACE);
  vk_gl.glCullFace(GL_BACK);
  bool four = isopengl4();
  const float *projection = vk_driver_openglgetprojection();
  for (int m = 0; m < vk_geom_getnbmesh(handle); m++) {
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(handle, m);
    vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
    if (!drawn(obj, false)) continue;
    vk_topenglprimitivebuffer *shared = static_cast<vk_topenglprimitivebuffer *>(vk_geom_meshgetstaticpointer(mesh));
    // A refused mesh is passed over before countmesh, so it does not enter the profile counts.
    if (four && indexed(handle) && shared == nullptr) continue;
    countmesh(mesh);
    float object[16] = {0}, px = 0, py = 0, pz = 0;
    const float *r = vk_obj3d_getmatrix(obj);
    vk_obj3d_getposdst(obj, &px, &py, &pz);
    // The object's 3 by 3 matrix is stored row by row and GL wants columns, so it is transposed:
    // r[1] goes to object[4]. The position fills the fourth column, places 12 to 14.
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) object[j * 4 + i] = r[i * 3 + j];
    object[12] = px;
    object[13] = py;
    object[14] = pz;
    object[15] = 1;
    if (four) {
      float product[16];
      for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
          float sum = 0;
          // This is projection times object, both stored by columns, so the object's matrix acts
          // on a vertex first. product[12], for example, sums projection[0], [4], [8] and [12]
          // times object[12] to object[15].
          for (int k = 0; k < 4; k++) sum += projection[k * 4 + row] * object[c * 4 + k];
          product[c * 4 + row] = sum;
        }
      vk_driver_openglsetmatrix(product);
    } else {
      vk_gl.glMatrixMode(GL_MODELVIEW);
      vk_gl.glLoadMatrixf(object);
    }
    for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
      // Display lists and records hold only positions, colours and mapping, so the face list's own
      // state has to be set before its geometry is drawn.
      vk_geom_facelistshader(list, 1);
      if (!four) {
        int id = vk_geom_facelistgettriangleid(list);
        if (id > 0) vk_gl.glCallList(static_cast<GLuint>(id));
        continue;
      }
      int render = vk_geom_facelistgetrender(list);
      for (int kind = 0; kind < kprimitivekinds; kind++) {
        void *p = getpointer(list, kind);
        if (p == nullptr) continue;
        if (indexed(handle))
          drawrecord(shared, static_cast<vk_topenglindexbuffer *>(p), kind, render);
        else
          drawrecord(static_cast<vk_topenglprimitivebuffer *>(p), nullptr, kind, render);
      }
    }
  }
  // Without this, whatever is drawn next would still be moved by the last object's matrix.
  if (four) {
    vk_driver_openglsetmatrix(projection);
  } else {
    vk_gl.glMatrixMode(GL_MODELVIEW);
    vk_gl.glLoadIdentity();
  }
  vk_gl.glDisable(GL_CULL_FACE);
}

// No object matrix is set here: the live points are drawn under the matrix already in force.
void vk_driver_opengldrawdynamicgeom(vk_tgeom *handle) {
  if (handle == nullptr) return;
  vk_driver_openglflushbatch();
  vk_gl.glEnable(GL_CULL_FACE);
  vk_gl.glCullFace(GL_BACK);
  bool four = isopengl4();
  if (!four) {
    vk_gl.glEnableClientState(GL_VERTEX_ARRAY);
    vk_gl.glEnableClientState(GL_COLOR_ARRAY);
    vk_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  for (int m = 0; m < vk_geom_getnbmesh(handle); m++) {
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(handle, m);
    vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
    if (!drawn(obj, true)) continue;
    countmesh(mesh);
    // The colours are also copied while the reset flag is set, not only while dynamic light is on.
    bool lights = vk_obj3d_isdynamiclightset(obj) || vk_obj3d_isresetdynamiclightset(obj);
    bool uv = vk_obj3d_isdynamicuvset(obj) != 0;
    vk_topenglprimitivebuffer *shared = static_cast<vk_topenglprimitivebuffer *>(vk_geom_meshgetdynamicpointer(mesh));
    if (indexed(handle)) {
      if (shared == nullptr) continue;
      // All face lists of an indexed mesh draw from one vertex record, so it is refreshed once
      // before them, without regard to their render numbers, which may differ.
      refresh(shared, lights, uv);
    }
    for (int l = 0; l < vk_geom_meshgetnbfacelist(mesh); l++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, l);
      int render = vk_geom_facelistgetrender(list);
      vk_geom_facelistshader(list, 2);
      for (int kind = 0; kind < kprimitivekinds; kind++) {
        void *p = getpointer(list, kind);
        if (p == nullptr) continue;
        if (indexed(handle)) {
          drawrecord(shared, static_cast<vk_topenglindexbuffer *>(p), kind, render);
        } else {
          vk_topenglprimitivebuffer *record = static_cast<vk_topenglprimitivebuffer *>(p);
          // A record of its own can skip what its render number does not use: colours outside the
          // gouraud ranges and, on "opengl4", mapping at 11 or less, where drawrecord passes no
          // mapping offset.
          refresh(record, gouraud(render) && lights, uv && (!four || render > 11));
          drawrecord(record, nullptr, kind, render);
        }
      }
    }
  }
  if (!four) vk_driver_openglrender3dpointarrays();
  vk_gl.glDisable(GL_CULL_FACE);
}

int vk_driver_openglgetnbstaticscene() { return static_cast<int>(g_staticscenes.size()); }
// An index outside the list gives null. Indices hold only until a scene is removed, since the
// later ones then move down by one.
vk_tscn3d *vk_driver_openglgetstaticscene(int index) {
  return index >= 0 && index < vk_driver_openglgetnbstaticscene() ? g_staticscenes[index] : nullptr;
}
int vk_driver_openglgetnbdynamicscene() { return static_cast<int>(g_dynamicscenes.size()); }
vk_tscn3d *vk_driver_openglgetdynamicscene(int index) {
  return index >= 0 && index < vk_driver_openglgetnbdynamicscene() ? g_dynamicscenes[index] : nullptr;
}
