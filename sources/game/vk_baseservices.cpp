// The services the game base asks of the modules beside it, and their stand-ins: a minimal model
// record (name, flags, light type, collision cylinder, skin, field, group animations) and
// operations that do nothing and give 0 or null.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_field.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "sound/vk_sound.h"
#include "world/vk_world3d.h"

namespace {

struct groupanim {
  char name[vk_stringsize];
  int32_t nbanim;
  vk_ref<int32_t> anims;
};
static_assert(sizeof(groupanim) == 512 + 8, "a group animation is its name and two words");

// The stand-in model.
struct standinmodel {
  char name[vk_stringsize];
  int32_t flags;
  int32_t dynamiclighttype;
  float colcylindersize, colcylinderradius;
  vk_ref<vk_tskin> skin;
  vk_ref<vk_tfield> field;
  int32_t index;
  int32_t nbgroup;
  vk_ref<groupanim> group;
};

standinmodel *M(vk_tmodel *m) { return reinterpret_cast<standinmodel *>(m); }

vk_tmodel *modelnew(const char *name) {
  standinmodel *m = static_cast<standinmodel *>(vk_mem_clearalloc(sizeof(standinmodel), VK_HERE));
  vk_str_copy(m->name, name);
  return reinterpret_cast<vk_tmodel *>(m);
}
void modelfree(vk_tworld3d *world, vk_tmodel *model) {
  standinmodel *m = M(model);
  if (m == nullptr) return;
  if (m->skin) vk_base_getservices().skinfree(world, m->skin);
  vk_field_free(m->field);
  for (int i = 0; i < m->nbgroup; i++) vk_mem_dealloc(m->group.get()[i].anims, VK_HERE);
  vk_mem_dealloc(m->group, VK_HERE);
  vk_mem_dealloc(m, VK_HERE);
}
int modelloadchunck(vk_tbase *, int, int, int) { return -1; }
const char *modelgetname(vk_tmodel *m) { return m ? M(m)->name : nullptr; }
int modelgetflag(vk_tmodel *m) { return m ? M(m)->flags : 0; }
void modelsetflag(vk_tmodel *m, int flag) {
  if (m) M(m)->flags = flag;
}
void modelsetdynamiclighttype(vk_tmodel *m, int type) {
  if (m) M(m)->dynamiclighttype = type;
}
int modelgetdynamiclighttype(vk_tmodel *m) { return m ? M(m)->dynamiclighttype : 0; }
void modelsetcolcylinder(vk_tmodel *m, float size, float radius) {
  if (m == nullptr) return;
  M(m)->colcylindersize = size;
  M(m)->colcylinderradius = radius;
}
vk_tskin *modelgetskin(vk_tmodel *m) { return m ? M(m)->skin.get() : nullptr; }
void modelsetskin(vk_tmodel *m, vk_tskin *skin) {
  if (m) M(m)->skin = skin;
}
int modelgetcustomskin(vk_tmodel *) { return 0; }
void modelsetfield(vk_tmodel *m, vk_tfield *field) {
  if (m == nullptr) return;
  vk_field_free(M(m)->field);
  M(m)->field = field;
}
void modeladdgroupanim(vk_tmodel *model, const char *name, int nbanim, int32_t *anims) {
  standinmodel *m = M(model);
  if (m == nullptr) {
    vk_mem_dealloc(anims, VK_HERE);
    return;
  }
  groupanim *g = static_cast<groupanim *>(
      vk_mem_alloc(static_cast<int>(sizeof(groupanim)) * (m->nbgroup + 1), VK_HERE));
  if (m->nbgroup) memcpy(g, m->group.get(), sizeof(groupanim) * m->nbgroup);
  vk_mem_dealloc(m->group, VK_HERE);
  m->group = g;
  groupanim *n = g + m->nbgroup++;
  memset(n, 0, sizeof *n);
  vk_str_copy(n->name, name);
  n->nbanim = nbanim;
  n->anims = anims;
}
void modelsetindex(vk_tmodel *m, int index) {
  if (m) M(m)->index = index;
}

vk_tskin *skinloadchunck(vk_tworld3d *, int, int, int) { return nullptr; }
void skinfree(vk_tworld3d *, vk_tskin *) {}
vk_tskin *skincopy(vk_tskin *) { return nullptr; }
vk_tscn3d *skingetscn3d(vk_tskin *, int) { return nullptr; }
int skingetnbweld(vk_tskin *, int) { return 0; }
void skininstall(vk_tworld3d *, vk_tskin *) {}
void skinuninstall(vk_tworld3d *, vk_tskin *) {}
int skingetnbanim(vk_tskin *) { return 0; }
int skininitanim(vk_tskin *, int) { return 0; }
int skinupdateanim(vk_tskin *, int, int, int *) { return 0; }
int skininitanimblendanim(vk_tskin *, int, int nextanim) { return nextanim; }
float skininitanimblend(vk_tskin *, int, int) { return 1.0f; }

void particlemanagerinstall(vk_tbase *) {}
void particlemanageruninstall() {}
void particlemanagerinsertemitter(vk_tparticleemitter *, int) {}
int particlemanagergetnbemitter() { return 0; }
vk_tparticleemitter *particlemanagergetindexedemitter(int) { return nullptr; }
void particlemanagermanage() {}
vk_tparticleemitter *particleemitterload(const char *) { return nullptr; }
vk_tactor *particleemittergetactor(vk_tparticleemitter *) { return nullptr; }
void particleemittersetactor(vk_tparticleemitter *, vk_tactor *) {}
void particleemitterenable(vk_tparticleemitter *, int) {}
void particleemittersetpos(vk_tparticleemitter *, float, float, float) {}
void particleemittersetang(vk_tparticleemitter *, int, int, int) {}
void particleemittermanage(vk_tparticleemitter *, vk_tbase *) {}
void particleemitterrestart(vk_tparticleemitter *) {}
const char *particleemittergetmodelname(vk_tparticleemitter *) { return ""; }
const char *particleemittergetmaterialname(vk_tparticleemitter *) { return ""; }
void particleemittersetmodel(vk_tparticleemitter *, vk_tmodel *) {}
void particleemittersetmaterial(vk_tparticleemitter *, int) {}
void particleemitterfree(vk_tparticleemitter *) {}

void physicinstall(vk_tbase *) {}
void physicuninstall() {}
void physicmanage(vk_tactor *) {}
void automatmanage(vk_tactor *) {}
void projectilemanage() {}

void lightanimate(vk_tbase *, vk_tlight *) {}

void worldmaterial(vk_tworld3d *, vk_tmaterial3d *) {}
void worldonly(vk_tworld3d *) {}
int worldgetnamedmaterial3dindex(vk_tworld3d *, const char *) { return -1; }
int worldissectorlinked(vk_tworld3d *, int, int) { return 1; }
int worldtestsector(vk_tworld3d *, int lastsector, float, float, float) { return lastsector; }
void worldsetcamera(vk_tworld3d *, float, float, float, int, int, int) {}
void worldstartdisplay(vk_tworld3d *, int) {}
void worldenddisplay(vk_tworld3d *, int) {}

const vk_tbaseservices standins = {
    modelnew, modelfree, modelloadchunck, modelgetname, modelgetflag, modelsetflag, modelsetdynamiclighttype,
    modelgetdynamiclighttype, modelsetcolcylinder, modelgetskin, modelsetskin, modelgetcustomskin, modelsetfield,
    modeladdgroupanim, modelsetindex,
    skinloadchunck, skinfree, skincopy, skingetscn3d, skingetnbweld, skininstall, skinuninstall, skingetnbanim,
    skininitanim, skinupdateanim, skininitanimblendanim, skininitanimblend,
    particlemanagerinstall, particlemanageruninstall, particlemanagerinsertemitter, particlemanagergetnbemitter,
    particlemanagergetindexedemitter, particlemanagermanage, particleemitterload, particleemittergetactor,
    particleemittersetactor, particleemitterenable, particleemittersetpos, particleemittersetang,
    particleemittermanage, particleemitterrestart, particleemittergetmodelname, particleemittergetmaterialname,
    particleemittersetmodel, particleemittersetmaterial, particleemitterfree,
    physicinstall, physicuninstall, physicmanage, automatmanage, projectilemanage,
    vk_actor_new, vk_actor_free, vk_actor_install, vk_actor_uninstall,
    worldmaterial, worldmaterial, worldmaterial, worldonly, worldonly, worldgetnamedmaterial3dindex,
    worldissectorlinked, worldtestsector, worldsetcamera, worldstartdisplay, worldenddisplay,
    lightanimate, vk_sound_mixer, vk_sound_play3d, vk_sound_update3d, vk_sound_stop,
};

vk_tbaseservices current = standins;

}  // namespace

void vk_base_setservices(const vk_tbaseservices *services) {
  if (services == nullptr) {
    current = standins;
    return;
  }
  // Every entry is a function pointer: copy the non-null ones.
  constexpr size_t n = sizeof(vk_tbaseservices) / sizeof(void (*)());
  static_assert(sizeof(vk_tbaseservices) % sizeof(void (*)()) == 0, "services are function pointers");
  using fn = void (*)();
  const fn *from = reinterpret_cast<const fn *>(services);
  fn *to = reinterpret_cast<fn *>(&current);
  for (size_t i = 0; i < n; i++)
    if (from[i]) to[i] = from[i];
}

const vk_tbaseservices &vk_base_getservices() { return current; }
