// Models: the MDEL reader, life cycle, accessors, skin insertion, cylinder fitting, clip
// operations and the groups of clips.
#include "world/vk_model.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_worldarray.h"

namespace {

enum { kred = 0xf800 };

using group = vk_tmodelgroupanim;

// Index check shared by the group accessors: a null model, a missing table or an index outside
// 0..nbgroupanim-1 gives null, so their callers may pass any number.
group *groupat(vk_tmodel *m, int index) {
  return m && m->groupanim && index >= 0 && index < m->nbgroupanim ? m->groupanim.get() + index : nullptr;
}

// Releases only the clip list; the group record stays in the model's table and has to be removed
// or freed by the caller.
void freegroup(group &g) { vk_worldarray::free(&g.nbanim, &g.anim); }

// The clip list goes first because the record holds the pointer to it. The index is not checked,
// and the groups behind it move down by one, so loops that remove groups run from the last index
// to the first or stop right after.
void removegroup(vk_tmodel *m, int index) {
  freegroup(m->groupanim[index]);
  vk_worldarray::remove(&m->nbgroupanim, &m->groupanim, index);
}

// Any nonzero flag sets the bit, and the other bits of the word keep their values.
void setbit(vk_tmodel *m, int bit, int flag) {
  if (m == nullptr) return;
  if (flag) m->flag |= bit;
  else m->flag &= ~bit;
}
// Reduces the masked bit to 0 or 1: with flag 0x14, asking for bit 0x4 gives 1, not 4.
int getbit(vk_tmodel *m, int bit) { return m && (m->flag & bit) ? 1 : 0; }

// A name in the form of the version.
bool readname(int filenum, int version, char *name) {
  // Three encodings by version: up to 6226 a plain string, 6227 to 8529 the old packed form, from
  // 8530 the current packed form.
  int r = version < 6227   ? vk_filechunck_readstring(filenum, name)
          : version < 8530 ? vk_filechunck_readpackedstringold(filenum, name)
                           : vk_filechunck_readpackedstring(filenum, name);
  // Terminates the name even after a failed read. The buffer therefore needs at least vk_stringmax
  // + 1 characters.
  name[vk_stringmax] = 0;
  return r >= 0;
}

// The groups of GANI (the open chunk); false when damaged.
bool readgroups(vk_tmodel *m, int filenum, int version, int room) {
  int count = 0;
  // The count is bounded by the bytes of the chunk before the table is allocated: with a room of
  // 600, a count of 101 is refused.
  if (vk_filechunck_readint(filenum, &count) != 4 || count < 0 || count > room / 6) return false;
  vk_worldarray::create(&m->nbgroupanim, &m->groupanim, count);
  for (int i = 0; i < count; i++) {
    group &g = m->groupanim[i];
    int n = 0;
    // The same bound for the clip list, at four bytes per index. Returning false leaves the groups
    // in the model; the caller's refusal frees them with it.
    if (!readname(filenum, version, g.name) || vk_filechunck_readint(filenum, &n) != 4 || n < 0 || n > room / 4)
      return false;
    int32_t *t = vk_worldarray::create(&g.nbanim, &g.anim, n);
    // n is at most room / 4 here, so 4 * n neither overflows nor exceeds the room. A short read
    // counts as damage.
    if (n > 0 && vk_filechunck_read(filenum, t, 4 * n) != 4 * n) return false;
  }
  return true;
}

// The reader's refusal: the console line; the model (when made) leaves the base's list.
vk_tmodel *refuse(void *base, vk_tmodel *m, int filenum, const char *line) {
  // Closes the MDEL chunk, the only one that may still be open when this is called.
  vk_filechunck_close(filenum);
  vk_winbox_printmessage(line, vk_chunk3d::colour);
  // Removing the last entry is right only while nothing else has been appended since this model.
  // Freeing it also releases the skin and groups read so far.
  if (m) {
    vk_model_free(m, vk_modelbase_getworld3d(base));
    vk_modelbase_removelastmodel(base);
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

vk_tmodel *vk_model_new() { return static_cast<vk_tmodel *>(vk_mem_clearalloc(sizeof(vk_tmodel), VK_HERE)); }

// Reads in two stages. Version and name are checked while no model exists, then the model enters
// the base's list and is filled from the other chunks. NAME and GANI are required; the cylinder,
// skin and field chunks may be absent.
vk_tmodel *vk_model_loadchunck(void *base, int filenum, int filelen, int offset) {
  if (base == nullptr) return nullptr;
  if (vk_modelbase_isinstalled(base)) vk_sys_interrupt("Error, base is allready installed!", VK_HERE);
  int start = vk_filechunck_openread(filenum, filelen, "MDEL", offset);
  // No chunk is open yet, so this path must not go through refuse, which closes one.
  if (start < 0) {
    vk_winbox_printmessage("vk_model_loadchunck() error: [MDEL] not found!", vk_chunk3d::colour);
    return nullptr;
  }
  int version = 0;
  vk_chunk3d::readints(filenum, "VERS", &version);
  if (version > vk_model_lastversion)
    return refuse(base, nullptr, filenum, "vk_model_loadchunck() warning: newer version found.");
  // The name is read into a local buffer first, so a chunk without a usable name is refused before
  // the base's list is touched.
  vk_tstring name;
  int at = vk_filechunck_openread(filenum, filelen, "NAME", 0);
  bool named = false;
  if (at >= 0) {
    // The open call gives the chunk's start; its data begin after the header.
    vk_filechunck_seek(filenum, at + vk_chunk3d::header, 0);
    named = readname(filenum, version, name);
    vk_filechunck_close(filenum);
  }
  if (!named) return refuse(base, nullptr, filenum, "vk_model_loadchunck() error: [NAME] not found in [MDEL]!");
  vk_tmodel *m = vk_model_new();
  // From here on a refusal must pass m, or the half-read model would stay in the base's list.
  vk_modelbase_appendmodel(base, m);
  vk_str_copy(m->name, name);
  vk_chunk3d::readints(filenum, "FLAG", &m->flag);
  vk_chunk3d::readints(filenum, "DYNL", &m->dynamiclighttype);
  at = vk_filechunck_openread(filenum, filelen, "CYLD", 0);
  if (at >= 0) {
    vk_filechunck_seek(filenum, at + vk_chunk3d::header, 0);
    // The file holds the radius before the size, the reverse of the order in vk_tmodel and in
    // vk_model_setcolcylinder.
    vk_filechunck_readfloat(filenum, &m->colcylinderradius);
    vk_filechunck_readfloat(filenum, &m->colcylindersize);
    // The mass is present only after version 6231: a 6231 chunk ends with the size, a 6232 chunk
    // has the mass too.
    if (version > vk_model_massversion) vk_filechunck_readint(filenum, &m->mass);
    vk_filechunck_close(filenum);
  }
  // This only tests whether SKIN exists. It is closed again so that the skin reader starts from
  // the open MDEL chunk; FIEL below is handled the same way.
  if (vk_filechunck_openread(filenum, filelen, "SKIN", 0) >= 0) {
    vk_filechunck_close(filenum);
    m->skin = vk_skin_loadchunck(vk_modelbase_getworld3d(base), filenum, filelen, 0);
  }
  at = vk_filechunck_openread(filenum, filelen, "GANI", 0);
  if (at < 0) return refuse(base, m, filenum, "vk_model_loadchunck() error: [GANI] not found in [MDEL]!");
  vk_filechunck_seek(filenum, at + vk_chunk3d::header, 0);
  // The end belongs to the chunk now open, so the room must be worked out before GANI is closed.
  // It counts from the chunk's start, header included.
  const bool groups = readgroups(m, filenum, version, vk_filechunck_getcurrentend(filenum) - at);
  vk_filechunck_close(filenum);
  if (!groups) return refuse(base, m, filenum, "vk_model_loadchunck() error: damaged [GANI] chunck!");
  // Groups name clips of the skin's table: the others go, and so do groups left without any.
  vk_model_checkgroupanim(m);
  if (vk_filechunck_openread(filenum, filelen, "FIEL", 0) >= 0) {
    vk_filechunck_close(filenum);
    m->field = vk_field_loadchunck(filenum, filelen, 0);
  }
  vk_filechunck_close(filenum);
  return m;
}

// The file is closed whether or not a model came out of it. A model that is returned is also in
// the base's list.
vk_tmodel *vk_model_load(void *base, const char *filename) {
  if (base == nullptr || filename == nullptr || vk_file_getsize(filename) <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tmodel *m = vk_model_loadchunck(base, file, vk_file_getsize(filename), 0);
  vk_file_close(file);
  return m;
}

// While other references remain, only the count drops and nothing else happens. On the last one
// the groups, skin and field go before the record that points to them. The custom skin is not
// released here.
void vk_model_free(vk_tmodel *model, vk_tworld3d *world) {
  if (model == nullptr || !vk_object_release(&model->header)) return;
  vk_model_freegroupanim(model);
  if (model->skin) vk_skin_free(world, model->skin.get());
  if (model->field) vk_field_free(model->field.get());
  vk_mem_dealloc(model, VK_HERE);
}

void vk_model_addref(vk_tmodel *model) {
  if (model) vk_object_addref(&model->header);
}
int vk_model_getref(vk_tmodel *model) { return model ? vk_object_getref(&model->header) : 0; }
void *vk_model_getparentclass(vk_tmodel *model) { return model ? vk_object_getparentclass(&model->header) : nullptr; }
void vk_model_setparentclass(vk_tmodel *model, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (model) vk_object_setparentclass(&model->header, parentclass, deleteparentclass);
}
// Gives the model's own buffer, not a copy: a later vk_model_setname changes what the caller sees,
// and the pointer ends with the model.
char *vk_model_getname(vk_tmodel *model) { return model ? model->name : nullptr; }
void vk_model_setname(vk_tmodel *model, const char *name) {
  if (model && name) vk_str_copy(model->name, name);
}

// ---------------------------------------------------------------------------------------------
// Accessors

vk_tfield *vk_model_getfield(vk_tmodel *model) { return model ? model->field.get() : nullptr; }
// The model takes the field over, since vk_model_free releases whichever one is set at the end. A
// field that was set before is not released here.
void vk_model_setfield(vk_tmodel *model, vk_tfield *field) {
  if (model) model->field = field;
}
vk_tskin *vk_model_getskin(vk_tmodel *model) { return model ? model->skin.get() : nullptr; }
void *vk_model_getcustomskin(vk_tmodel *model) { return model ? model->customskin.get() : nullptr; }
// Only the pointer is stored; no function here frees it, so its lifetime is the caller's concern.
void vk_model_setcustomskin(vk_tmodel *model, void *customskin) {
  if (model) model->customskin = customskin;
}
int vk_model_getdynamiclighttype(vk_tmodel *model) { return model ? model->dynamiclighttype : 0; }
void vk_model_setdynamiclighttype(vk_tmodel *model, int type) {
  if (model) model->dynamiclighttype = type;
}
int vk_model_getflagmirrorcolcylinder(vk_tmodel *model) { return getbit(model, vk_model_flagmirrorcolcylinder); }
void vk_model_setflagmirrorcolcylinder(vk_tmodel *model, int flag) {
  setbit(model, vk_model_flagmirrorcolcylinder, flag);
}
int vk_model_getflagdynamiccolcylinder(vk_tmodel *model) { return getbit(model, vk_model_flagdynamiccolcylinder); }
void vk_model_setflagdynamiccolcylinder(vk_tmodel *model, int flag) {
  setbit(model, vk_model_flagdynamiccolcylinder, flag);
}
int vk_model_getflagdynamiccollision(vk_tmodel *model) { return getbit(model, vk_model_flagdynamiccollision); }
void vk_model_setflagdynamiccollision(vk_tmodel *model, int flag) {
  setbit(model, vk_model_flagdynamiccollision, flag);
}
int vk_model_getflagdynamicgeom(vk_tmodel *model) { return getbit(model, vk_model_flagdynamicgeom); }
void vk_model_setflagdynamicgeom(vk_tmodel *model, int flag) { setbit(model, vk_model_flagdynamicgeom, flag); }
int vk_model_getflagnostaticgeom(vk_tmodel *model) { return getbit(model, vk_model_flagnostaticgeom); }
void vk_model_setflagnostaticgeom(vk_tmodel *model, int flag) { setbit(model, vk_model_flagnostaticgeom, flag); }
int vk_model_getmass(vk_tmodel *model) { return model ? model->mass : 0; }
// Clamps to 0..255: -5 is stored as 0 and 300 as 255.
void vk_model_setmass(vk_tmodel *model, int mass) {
  if (model) model->mass = mass < 0 ? 0 : mass > 255 ? 255 : mass;
}
// Either output may be null. A null model writes 0 to both, so the caller's variables are set in
// every case.
void vk_model_getcolcylinder(vk_tmodel *model, float *size, float *radius) {
  if (size) *size = model ? model->colcylindersize : 0.0f;
  if (radius) *radius = model ? model->colcylinderradius : 0.0f;
}
// These values last until the next vk_model_insertskin, which measures the cylinder again from its
// scene.
void vk_model_setcolcylinder(vk_tmodel *model, float size, float radius) {
  if (model == nullptr) return;
  model->colcylindersize = size;
  model->colcylinderradius = radius;
}

// ---------------------------------------------------------------------------------------------
// Skin and clips

namespace {

// Only prints; an insertion goes on with the scene as it is.
void warnscene(vk_tscn3d *scene, const char *notoptimized, const char *notwelded) {
  if (vk_scn3d_isngonifyed(scene, -1) == 0) vk_winbox_printmessage(notoptimized, kred);
  if (!vk_scn3d_iswelded(scene)) vk_winbox_printmessage(notwelded, kred);
}

}  // namespace

// Takes the scene over in every case: it goes into the skin or is freed, so the caller must not
// use it afterwards.
void vk_model_insertskin(void *base, vk_tmodel *model, vk_tscn3d *scene) {
  if (scene == nullptr) return;
  if (base == nullptr || model == nullptr) {
    vk_scn3d_free(scene);
    return;
  }
  warnscene(scene, "vk_model::insertskin() warning, the scene is not optimized.",
            "vk_model::insertskin() warning, the scene is not welded.");
  // The old skin and its groups go before the new skin is stored, since the groups hold clip
  // numbers of the old one.
  vk_model_deleteskin(base, model);
  model->skin = vk_skin_new();
  // The cylinder is measured while the scene is still certain to exist: below it is handed to the
  // skin or freed.
  vk_model_autocol3dcylinder(model, scene);
  vk_tworld3d *world = vk_modelbase_getworld3d(base);
  // Without a world the scene cannot enter the skin. It is freed, and the model keeps a skin
  // without it.
  if (world) vk_skin_setscn3d(world, model->skin.get(), scene);
  else vk_scn3d_free(scene);
  if (vk_skin_getscn3d(model->skin.get(), 1) == nullptr)
    vk_winbox_printmessage("vk_model::insertskin() warning, no level of detail is present.", kred);
}

void vk_model_insertskinlod(void *base, vk_tmodel *model, vk_tscn3d *scene) {
  if (base == nullptr || model == nullptr || scene == nullptr) return;
  warnscene(scene, "vk_model::insertskinlod() warning, the scene is not optimized.",
            "vk_model::insertskinlod() warning, the scene is not welded.");
  // This run-time generates no levels of detail: the model keeps its skin, the scene stays with
  // the caller.
  vk_winbox_printmessage("vk_model::insertskinlod() warning, levels of detail are not generated.", kred);
}

void vk_model_deleteskin(void *base, vk_tmodel *model) {
  if (base == nullptr || model == nullptr) return;
  vk_tworld3d *world = vk_modelbase_getworld3d(base);
  if (model->skin) {
    // The scenes are released while the skin that holds them still exists.
    vk_skin_freescn3d(world, model->skin.get());
    vk_skin_free(world, model->skin.get());
  }
  // Cleared so that a later vk_model_free or vk_model_insertskin does not release the same skin
  // again. The groups follow because their clip numbers meant this skin's table.
  model->skin = nullptr;
  vk_model_freegroupanim(model);
}

// Fits an upright cylinder around the origin, not around the middle of the box. With x -1..2, y
// -0.2..1.8 and z -3..1 the radius is 3 + 0.5 = 3.5 and the size 1.8 + 0.5 = 2.3.
void vk_model_autocol3dcylinder(vk_tmodel *model, vk_tscn3d *scene) {
  if (model == nullptr || scene == nullptr) return;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  vk_scn3d_calculatebox(scene, &xmin, &xmax, &ymin, &ymax, &zmin, &zmax);
  float radius = 0.0f, size = 0.0f;
  // The largest distance along a single axis, not that of a corner: x 2 and z -3 give 3, though
  // the corner lies about 3.6 away.
  for (float v : {xmin, xmax, zmin, zmax}) radius = std::fabs(v) > radius ? std::fabs(v) : radius;
  for (float v : {ymin, ymax}) size = std::fabs(v) > size ? std::fabs(v) : size;
  model->colcylinderradius = radius + 0.5f;
  model->colcylindersize = size + 0.5f;
  // Set when the box lies wholly at or above the origin, or rises above it by more than a quarter
  // of its depth below. With ymin -4, a ymax of 1.5 sets the flag, while 0.5 clears it.
  setbit(model, vk_model_flagmirrorcolcylinder,
         ymin >= 0.0f || (ymax >= 0.0f && std::fabs(ymax) > 0.25f * std::fabs(ymin)));
}

// The scene is freed whether or not the clip went in, and a clip needs a skin that already has its
// scene at level 0.
void vk_model_insertanim(vk_tmodel *model, vk_tscn3d *scene, const char *name) {
  if (scene == nullptr) return;
  if (model && vk_skin_getscn3d(model->skin.get(), 0)) vk_skin_insertanim(model->skin.get(), scene, name);
  vk_scn3d_free(scene);
}

void vk_model_replaceanim(vk_tmodel *model, vk_tscn3d *scene, int numanim, const char *name) {
  if (scene == nullptr) return;
  if (model) vk_skin_replaceanim(model->skin.get(), numanim, scene, name);
  vk_scn3d_free(scene);
  // The clip table may have changed, so group entries outside it are taken out.
  if (model) vk_model_checkgroupanim(model);
}

void vk_model_deleteanim(vk_tmodel *model, int numanim) {
  if (model == nullptr || model->skin == nullptr) return;
  vk_skin_deleteanim(model->skin.get(), numanim);
  const int left = vk_skin_getnbanim(model->skin.get());
  if (numanim == left) {
    if (left == 0) vk_model_freegroupanim(model);
    return;
  }
  // The clips behind the deleted one moved down by one, so the groups follow: after deleting clip
  // 2, a group of 1, 2, 5 becomes 1, 4. Both loops run backwards because they remove entries as
  // they go.
  for (int g = model->nbgroupanim - 1; g >= 0; g--) {
    group &gr = model->groupanim[g];
    for (int k = gr.nbanim - 1; k >= 0; k--) {
      if (gr.anim[k] == numanim) vk_worldarray::remove(&gr.nbanim, &gr.anim, k);
      else if (gr.anim[k] > numanim) gr.anim[k]--;
    }
    if (gr.nbanim == 0) removegroup(model, g);
  }
  vk_model_checkgroupanim(model);
}

// A model cloned onto itself is refused, as freeing the target's groups would destroy the
// source's.
void vk_model_cloneanim(vk_tmodel *model, vk_tmodel *target) {
  if (model == nullptr || target == nullptr || model == target) return;
  vk_skin_cloneanim(model->skin.get(), target->skin.get());
  vk_model_freegroupanim(target);
  target->nbgroupanim = model->nbgroupanim;
  // For a moment both models share one table. The copies below give the target its own records
  // first and then its own clip lists; with shared lists, freeing one model would break the other.
  target->groupanim = model->groupanim.get();
  vk_worldarray::copy(&target->nbgroupanim, &target->groupanim);
  for (int g = 0; g < target->nbgroupanim; g++) vk_worldarray::copy(&target->groupanim[g].nbanim, &target->groupanim[g].anim);
}

void vk_model_uncloneanim(vk_tmodel *model) {
  if (model == nullptr) return;
  vk_skin_uncloneanim(model->skin.get());
  // The groups numbered the cloned clips, so they are dropped with them.
  vk_model_freegroupanim(model);
}

void vk_model_deleteweld(vk_tmodel *model) {
  if (model && model->skin) vk_skin_deleteweld(model->skin.get(), -1, -1);
}

// ---------------------------------------------------------------------------------------------
// Groups

int vk_model_getnbgroupanim(vk_tmodel *model) { return model ? model->nbgroupanim : 0; }
char *vk_model_getindexedgroupanim(vk_tmodel *model, int numgroupanim) {
  group *g = groupat(model, numgroupanim);
  return g ? g->name : nullptr;
}
char *vk_model_getgroupanimname(vk_tmodel *model, int index) { return vk_model_getindexedgroupanim(model, index); }
// The first match wins; -1 stands for a missing name as well as a null argument.
int vk_model_getnamedgroupanim(vk_tmodel *model, const char *name) {
  for (int g = 0; model && name && g < model->nbgroupanim; g++)
    if (vk_str_cmpcase(model->groupanim[g].name, name) == 0) return g;
  return -1;
}
int vk_model_getgroupanimindex(vk_tmodel *model, const char *name) { return vk_model_getnamedgroupanim(model, name); }
int vk_model_getgroupanimnbanim(vk_tmodel *model, int numgroup) {
  group *g = groupat(model, numgroup);
  return g ? g->nbanim : 0;
}
// 0 is also a valid clip number, so only the count from vk_model_getgroupanimnbanim tells a real
// entry from one out of range.
int vk_model_getgroupanimindexanim(vk_tmodel *model, int numgroup, int index) {
  group *g = groupat(model, numgroup);
  return g && index >= 0 && index < g->nbanim ? g->anim[index] : 0;
}
int vk_model_getrandomgroupanim(vk_tmodel *model, int numgroup) {
  group *g = groupat(model, numgroup);
  if (g == nullptr || g->nbanim <= 0) return -1;
  // The mask clears the sign bit, so the remainder is never negative. A draw of 7 in a group of 3
  // clips picks entry 1.
  return g->anim[(vk_sys_getrandom() & 0x7fffffff) % g->nbanim];
}

// The clip must exist in the skin. That is checked before a group is made, so a refused clip never
// leaves an empty group behind.
void vk_model_insertgroupanim(vk_tmodel *model, const char *name, int numanim) {
  if (model == nullptr || name == nullptr || numanim < 0 || numanim >= vk_skin_getnbanim(model->skin.get())) return;
  int g = vk_model_getnamedgroupanim(model, name);
  if (g < 0) {
    group *n = vk_worldarray::insert(&model->nbgroupanim, &model->groupanim, model->nbgroupanim);
    vk_str_copy(n->name, name);
    g = model->nbgroupanim - 1;
  }
  // Taken only after the insertion above, which may move the table. A clip already in the group is
  // not added twice.
  group &gr = model->groupanim[g];
  for (int k = 0; k < gr.nbanim; k++)
    if (gr.anim[k] == numanim) return;
  *vk_worldarray::insert(&gr.nbanim, &gr.anim, gr.nbanim) = numanim;
}

// Takes out one entry. Names in a file may repeat, so the search goes on to later groups of that
// name when the first lacks the clip.
void vk_model_deletegroupanim(vk_tmodel *model, const char *name, int numanim) {
  if (model == nullptr || name == nullptr) return;
  for (int g = 0; g < model->nbgroupanim; g++) {
    group &gr = model->groupanim[g];
    if (vk_str_cmpcase(gr.name, name) != 0) continue;
    for (int k = 0; k < gr.nbanim; k++) {
      if (gr.anim[k] != numanim) continue;
      vk_worldarray::remove(&gr.nbanim, &gr.anim, k);
      // gr is no longer valid once its group is removed; the return follows at once.
      if (gr.nbanim == 0) removegroup(model, g);
      return;
    }
  }
}

void vk_model_freegroupanim(vk_tmodel *model) {
  if (model == nullptr) return;
  // The clip lists are reachable only through the records, so they go before the table.
  for (int g = 0; model->groupanim && g < model->nbgroupanim; g++) freegroup(model->groupanim[g]);
  vk_worldarray::free(&model->nbgroupanim, &model->groupanim);
}

// Restores the rule that each entry lies in 0..n-1 and that no group is empty. With 4 clips, a
// group of 0, 3, 4, 7 keeps 0, 3, and a group holding only 5 disappears.
void vk_model_checkgroupanim(vk_tmodel *model) {
  if (model == nullptr) return;
  const int n = vk_skin_getnbanim(model->skin.get());
  for (int g = model->nbgroupanim - 1; g >= 0; g--) {
    group &gr = model->groupanim[g];
    for (int k = gr.nbanim - 1; k >= 0; k--)
      if (gr.anim[k] < 0 || gr.anim[k] >= n) vk_worldarray::remove(&gr.nbanim, &gr.anim, k);
    if (gr.nbanim == 0) removegroup(model, g);
  }
}
