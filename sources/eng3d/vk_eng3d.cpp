// The 3D scene engine's services to the platform driver: engine state, material flags and
// prepared-texture descriptions, object flags, scenes and the navigation of render geometry.
#include "eng3d/vk_eng3d.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "driver/vk_drivergl.h"
#include "screen/vk_screen.h"

namespace {

struct enginestate {
  int flag;
  int fov;
  int xmin, ymin, xmax, ymax, zmax;
  int red, green, blue;
};

enginestate g_engine = {vk_eng3d_flagdisplay, 2048, 0, 0, 0, 0, 0x7fff, 0, 0, 0};

int inrange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine state

void vk_eng3d_install() {
  g_engine = {vk_eng3d_flagdisplay, 2048, 0, 0, vk_screen_getsizex() - 1, vk_screen_getsizey() - 1, 0x7fff, 0, 0, 0};
}

int vk_eng3d_getflag() { return g_engine.flag; }
void vk_eng3d_setflag(int flag) { g_engine.flag = flag; }

void vk_eng3d_getbackgroundcolor(int *red, int *green, int *blue) {
  *red = g_engine.red;
  *green = g_engine.green;
  *blue = g_engine.blue;
}

void vk_eng3d_setbackgroundcolor(int red, int green, int blue) {
  g_engine.red = red;
  g_engine.green = green;
  g_engine.blue = blue;
}

int vk_eng3d_getfov() { return g_engine.fov; }
void vk_eng3d_setfov(int fov) { g_engine.fov = fov; }
int vk_eng3d_getclippingxmin() { return g_engine.xmin; }
int vk_eng3d_getclippingxmax() { return g_engine.xmax; }
int vk_eng3d_getclippingymin() { return g_engine.ymin; }
int vk_eng3d_getclippingymax() { return g_engine.ymax; }
int vk_eng3d_getclippingzmax() { return g_engine.zmax; }

void vk_eng3d_setclipping(int xmin, int ymin, int xmax, int ymax) {
  g_engine.xmin = xmin;
  g_engine.ymin = ymin;
  g_engine.xmax = xmax;
  g_engine.ymax = ymax;
}

void vk_eng3d_setclippingzmax(int zmax) { g_engine.zmax = zmax; }

// ---------------------------------------------------------------------------------------------
// Materials

vk_tmaterial3d *vk_material3d_arraygetmaterial(int count, vk_tmaterial3d *array, int index) {
  return array && inrange(index, count) ? array + index : nullptr;
}

void *vk_material3d_gethandle3d(vk_tmaterial3d *material) { return material ? material->handle3d.get() : nullptr; }

void vk_material3d_sethandle3d(vk_tmaterial3d *material, void *handle) {
  if (material) material->handle3d = handle;
}

int vk_material3d_getmipmap(vk_tmaterial3d *material) {
  return material && !(material->flags & (vk_material3d_flagnomipmap | vk_material3d_flagdynamic));
}

int vk_material3d_getfiltering(vk_tmaterial3d *material) {
  return material && !(material->flags & vk_material3d_flagnofiltering);
}

int vk_material3d_getcompression(vk_tmaterial3d *material) {
  return material && !(material->flags & (vk_material3d_flagnocompression | vk_material3d_flagdynamic));
}

int vk_material3d_isdynamic(vk_tmaterial3d *material) {
  return material && (material->flags & vk_material3d_flagdynamic) ? 1 : 0;
}

void vk_material3d_getcachedtextureinfo(vk_tmaterial3d *material, int *alpha, int *size) {
  vk_tmaterial3dtexture *texture = material ? material->bitmap.get() : nullptr;
  *alpha = texture ? texture->alpha : 0;
  *size = texture ? texture->size : 0;
}

void *vk_material3d_opencachedtexturequality(vk_tmaterial3d *material) {
  return material ? material->bitmap.get() : nullptr;
}

int vk_material3d_readtexturequality(void *record, int type) {
  vk_tmaterial3dtexture *texture = static_cast<vk_tmaterial3dtexture *>(record);
  if (texture == nullptr || !inrange(type, vk_material3d_nbqualitytype)) return vk_bitmap_qualitylimit;
  return texture->quality[type];
}

void vk_material3d_closetexturequality(void *record) { (void)record; }

namespace {

// The picture's texel nearest to (x, y) of a size x size grid over it.
uint32_t sample(const vk_tmaterial3dtexture *texture, int x, int y, int size) {
  int64_t edge = texture->pictureedge;
  return texture->picture.get()[(y * edge / size) * edge + x * edge / size];
}

uint16_t rgb565(uint32_t c) { return static_cast<uint16_t>(((c >> 8) & 0xf800) | ((c >> 5) & 0x07e0) | ((c >> 3) & 0x1f)); }

// One 4 x 4 block of one colour (its top-left texel): DXT1 colour block, with the alpha block
// first for DXT5.
void solidblock(uint8_t *out, uint32_t c, bool withalpha) {
  if (withalpha) {
    out[0] = out[1] = static_cast<uint8_t>(c >> 24);
    memset(out + 2, 0, 6);
    out += 8;
  }
  uint16_t colour = rgb565(c);
  out[0] = out[2] = static_cast<uint8_t>(colour);
  out[1] = out[3] = static_cast<uint8_t>(colour >> 8);
  memset(out + 4, 0, 4);
}

}  // namespace

vk_tbitmap *vk_material3d_getcachedtexture(vk_tmaterial3d *material, int type, int size) {
  vk_tmaterial3dtexture *texture = material ? material->bitmap.get() : nullptr;
  if (texture == nullptr || texture->picture.get() == nullptr || texture->pictureedge < 1 || size < 1) return nullptr;
  bool compressed = type == vk_material3d_texturetypes3t1 || type == vk_material3d_texturetypes3t5;
  int bytes = 2;
  if (type == vk_material3d_texturetype24bit) bytes = 3;
  if (type == vk_material3d_texturetype32bitrgba) bytes = 4;
  if (!compressed && type != vk_material3d_texturetype16bit && type != vk_material3d_texturetype24bit &&
      type != vk_material3d_texturetype12bitrgba && type != vk_material3d_texturetype15bitrgba &&
      type != vk_material3d_texturetype32bitrgba)
    return nullptr;
  int blocks = (size + 3) / 4;
  int blockbytes = type == vk_material3d_texturetypes3t5 ? 16 : 8;
  int datasize = compressed ? blocks * blocks * blockbytes : size * size * bytes;
  // A raw 8-bit bitmap large enough for the data, then sized to the texture.
  int edge = 4 * blocks;
  while (edge * edge < datasize) edge *= 2;
  vk_tbitmap *bitmap = vk_bitmap_create("texture", edge, edge, 8);
  if (bitmap == nullptr) return nullptr;
  bitmap->sizex = size;
  bitmap->sizey = size;
  bitmap->size = datasize;
  uint8_t *out = static_cast<uint8_t *>(vk_bitmap_getpicture(bitmap));
  if (compressed) {
    for (int by = 0; by < blocks; by++)
      for (int bx = 0; bx < blocks; bx++, out += blockbytes)
        solidblock(out, sample(texture, bx * 4 < size ? bx * 4 : 0, by * 4 < size ? by * 4 : 0, size),
                   type == vk_material3d_texturetypes3t5);
    return bitmap;
  }
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++, out += bytes) {
      uint32_t c = sample(texture, x, y, size);
      uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      uint16_t v = 0;
      switch (type) {
        case vk_material3d_texturetype16bit:
          v = rgb565(c);
          break;
        case vk_material3d_texturetype12bitrgba:
          v = static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4);
          break;
        case vk_material3d_texturetype15bitrgba:
          v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | a >> 7);
          break;
        case vk_material3d_texturetype24bit:
          out[0] = static_cast<uint8_t>(r);
          out[1] = static_cast<uint8_t>(g);
          out[2] = static_cast<uint8_t>(b);
          continue;
        default:
          out[0] = static_cast<uint8_t>(r);
          out[1] = static_cast<uint8_t>(g);
          out[2] = static_cast<uint8_t>(b);
          out[3] = static_cast<uint8_t>(a);
          continue;
      }
      memcpy(out, &v, 2);
    }
  return bitmap;
}

// ---------------------------------------------------------------------------------------------
// Scenes and objects

void *vk_scn3d_getstaticgeomhandle(vk_tscn3d *scene) { return scene ? scene->staticgeomhandle.get() : nullptr; }
void *vk_scn3d_getdynamicgeomhandle(vk_tscn3d *scene) { return scene ? scene->dynamicgeomhandle.get() : nullptr; }
vk_tgeom *vk_scn3d_getgeom(vk_tscn3d *scene) { return scene ? scene->geom.get() : nullptr; }

void vk_scn3d_setstaticgeomhandle(vk_tscn3d *scene, void *handle) {
  if (scene) scene->staticgeomhandle = handle;
}

void vk_scn3d_setdynamicgeomhandle(vk_tscn3d *scene, void *handle) {
  if (scene) scene->dynamicgeomhandle = handle;
}

void vk_obj3d_getposdst(vk_tobj3d *obj, float *x, float *y, float *z) {
  *x = obj ? obj->posdst[0] : 0;
  *y = obj ? obj->posdst[1] : 0;
  *z = obj ? obj->posdst[2] : 0;
}

float *vk_obj3d_getmatrix(vk_tobj3d *obj) { return obj ? obj->matrix : nullptr; }

namespace {
int hasflag(vk_tobj3d *obj, int flag) { return obj && (obj->flags & flag) ? 1 : 0; }
}  // namespace

int vk_obj3d_isdisplay(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdisplay); }
int vk_obj3d_ishidden(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaghidden); }
int vk_obj3d_isstaticgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagstaticgeom); }
int vk_obj3d_isdynamicgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicgeom); }
int vk_obj3d_isdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamiclightset); }
int vk_obj3d_isresetdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagresetdynamiclightset); }
int vk_obj3d_isdynamicuvset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicuvset); }

// ---------------------------------------------------------------------------------------------
// Render geometry

int vk_geom_updatescn3d(vk_tgeom *geom, vk_tscn3d *scene) {
  if (geom == nullptr || scene == nullptr) return 0;
  geom->scn3d = scene;
  int resolved = 1;
  for (int i = 0; i < geom->nbmesh; i++) {
    vk_tgeommesh *mesh = geom->mesh + i;
    mesh->obj3d = inrange(mesh->numobj3d, scene->nbobj3d) ? scene->obj3d + mesh->numobj3d : nullptr;
    if (mesh->obj3d == nullptr) resolved = 0;
    for (int j = 0; j < mesh->nbfacelist; j++) {
      vk_tgeomfacelist *list = mesh->facelist + j;
      list->material3d = inrange(list->nummaterial3d, scene->nbmaterial3d) ? scene->material3d + list->nummaterial3d
                                                                            : nullptr;
      if (list->material3d == nullptr) resolved = 0;
    }
  }
  return resolved;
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

void *vk_geom_facelistgettrianglepointer(vk_tgeomfacelist *list) { return list ? list->trianglepointer.get() : nullptr; }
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

void vk_geom_facelistshader(vk_tgeomfacelist *list, int mode) {
  if (list) vk_driver_render3dshader(list->material3d, list->render, mode);
}

int vk_geom_vertexgetflag(vk_tgeomvertex *vertex) { return vertex ? vertex->flag : 0; }
int vk_geom_vertexgetbufferindex(vk_tgeomvertex *vertex) { return vertex ? vertex->bufferindex : 0; }
int vk_geom_vertexgetchannel(vk_tgeomvertex *vertex) { return vertex ? vertex->channel : 0; }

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

vk_tobj3dface *vertexface(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  return obj && vertex && inrange(vertex->faceindex, obj->nbface) ? obj->face + vertex->faceindex : nullptr;
}

vk_tobj3dpointface *vertexpointface(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dface *face = vertexface(mesh, vertex);
  if (face == nullptr) return nullptr;
  int index = face->firstpointface + vertex->pointfaceindex;
  vk_tobj3d *obj = mesh->obj3d;
  return inrange(index, obj->nbpointface) ? obj->pointface + index : nullptr;
}

}  // namespace

void *vk_geom_vertexgetpospointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3d *obj = vk_geom_meshgetobj3d(mesh);
  return obj && vertex && inrange(vertex->pointindex, obj->nbpoint) ? obj->pointdst3d + 3 * vertex->pointindex
                                                                    : nullptr;
}

void *vk_geom_vertexgetfacecolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex) {
  vk_tobj3dface *face = vertexface(mesh, vertex);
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
