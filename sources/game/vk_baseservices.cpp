// The services the game base asks of the modules beside it: the actor, model, skin and sound
// modules' own operations, and stand-ins that do nothing and give 0 or null for the modules not
// built yet (physics bodies, automatons, projectiles, the world's material list and
// display).
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_field.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "sound/vk_sound.h"
#include "game/vk_baseintern.h"
#include "world/vk_model.h"
#include "world/vk_particle.h"
#include "world/vk_modelbase.h"
#include "world/vk_worldarray.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

// Models and skins are the world modules' own; the entries the base reads or writes while it
// loads old flat models adapt their operations.
vk_tmodel *modelnew(const char *name) {
  vk_tmodel *m = vk_model_new();
  vk_model_setname(m, name);
  return m;
}
void modelfree(vk_tworld3d *world, vk_tmodel *model) { vk_model_free(model, world); }
int modelloadchunck(vk_tbase *base, int filenum, int filelen, int offset) {
  return vk_model_loadchunck(base, filenum, filelen, offset) ? 0 : -1;
}
const char *modelgetname(vk_tmodel *m) { return vk_model_getname(m); }
int modelgetflag(vk_tmodel *m) { return m ? m->flag : 0; }
void modelsetflag(vk_tmodel *m, int flag) {
  if (m) m->flag = flag;
}
int modelgetcustomskin(vk_tmodel *m) { return vk_model_getcustomskin(m) ? 1 : 0; }
void modelsetskin(vk_tmodel *m, vk_tskin *skin) {
  if (m) m->skin = skin;
}
void modeladdgroupanim(vk_tmodel *model, const char *name, int nbanim, int32_t *anims) {
  for (int i = 0; model && i < nbanim; i++) vk_model_insertgroupanim(model, name, anims[i]);
  vk_mem_dealloc(anims, VK_HERE);
}
void modelsetindex(vk_tmodel *, int) {}
vk_tskin *skincopy(vk_tskin *) { return nullptr; }

// Particles are the particle module's own; a few entries adapt its signatures.
void particlemanagerinsertemitter(vk_tparticleemitter *e, int id) { vk_particle_managerinsertemitter(e, id); }
void particleemittersetang(vk_tparticleemitter *e, int angx, int angy, int angz) {
  vk_particle_emittersetang(e, static_cast<float>(angx), static_cast<float>(angy), static_cast<float>(angz));
}
const char *particleemittergetmodelname(vk_tparticleemitter *e) { return vk_particle_emittergetmodelname(e); }
const char *particleemittergetmaterialname(vk_tparticleemitter *e) { return vk_particle_emittergetmaterialname(e); }

void physicinstall(vk_tbase *) {}
void physicuninstall() {}
void physicmanage(vk_tactor *) {}
void automatmanage(vk_tactor *) {}
void projectilemanage() {}

void worldmaterial(vk_tworld3d *, vk_tmaterial3d *) {}
void worldonly(vk_tworld3d *) {}
int worldgetnamedmaterial3dindex(vk_tworld3d *, const char *) { return -1; }
int worldissectorlinked(vk_tworld3d *, int, int) { return 1; }
int worldtestsector(vk_tworld3d *, int lastsector, float, float, float) { return lastsector; }
void worldsetcamera(vk_tworld3d *, float, float, float, int, int, int) {}
void worldstartdisplay(vk_tworld3d *, int) {}
void worldenddisplay(vk_tworld3d *, int) {}

int skinanimframe(vk_tskin *, int) { return 0; }

const vk_tbaseservices standins = {
    modelnew, modelfree, modelloadchunck, modelgetname, modelgetflag, modelsetflag, vk_model_setdynamiclighttype,
    vk_model_getdynamiclighttype, vk_model_setcolcylinder, vk_model_getskin, modelsetskin, modelgetcustomskin,
    vk_model_setfield, modeladdgroupanim, modelsetindex,
    vk_skin_loadchunck, vk_skin_free, skincopy, vk_skin_getscn3d, vk_skin_getnbweld, vk_skin_install,
    vk_skin_uninstall, vk_skin_getnbanim, vk_skin_initanim, vk_skin_updateanim, vk_skin_initanimblendanim,
    vk_skin_initanimblend,
    vk_particle_managerinstall, vk_particle_manageruninstall, particlemanagerinsertemitter,
    vk_particle_managergetnbemitter, vk_particle_managergetindexedemitter, vk_particle_managermanage,
    vk_particle_emitterload, vk_particle_emittergetactor, vk_particle_emittersetactor, vk_particle_emitterenable,
    vk_particle_emittersetpos, particleemittersetang, vk_particle_emittermanage, vk_particle_emitterrestart,
    particleemittergetmodelname, particleemittergetmaterialname, vk_particle_emittersetmodel,
    vk_particle_emittersetmaterial, vk_particle_emitterfree,
    physicinstall, physicuninstall, physicmanage, automatmanage, projectilemanage,
    vk_actor_new, vk_actor_free, vk_actor_install, vk_actor_uninstall,
    worldmaterial, worldmaterial, worldmaterial, worldonly, worldonly, worldgetnamedmaterial3dindex,
    worldissectorlinked, worldtestsector, worldsetcamera, worldstartdisplay, worldenddisplay,
    vk_base_animatelight, vk_sound_mixer, vk_sound_play3d, vk_sound_update3d, vk_sound_stop,
    skinanimframe, skinanimframe,
};

vk_tbaseservices current = standins;

void noteidle() {
  vk_baseintern::idle.physicmanage = current.physicmanage == physicmanage;
  vk_baseintern::idle.automatmanage = current.automatmanage == automatmanage;
  vk_baseintern::idle.worldissectorlinked = current.worldissectorlinked == worldissectorlinked;
}

}  // namespace

vk_baseintern::tidleservices vk_baseintern::idle;

// The model reader and the skins read the game base's record through these. They are registered
// again at each base made or loaded: whoever set the stand-in's back in between (a program that
// used stand-in bases) would otherwise leave this base read through the wrong layout, its name's
// bytes taken for its world.
void vk_baseintern::hookmodels() {
  vk_tmodelbasehooks h = {};
  h.getflags = [](void *b) { return static_cast<uint32_t>(static_cast<vk_tbase *>(b)->flags); };
  h.getworld3d = [](void *b) { return static_cast<vk_tbase *>(b)->world3d.get(); };
  h.isinstalled = [](void *b) { return vk_base_isinstalled(static_cast<vk_tbase *>(b)); };
  h.appendmodel = [](void *b, vk_tmodel *m) {
    vk_tbase *base = static_cast<vk_tbase *>(b);
    *vk_worldarray::insert(&base->nbmodel, &base->model, base->nbmodel) = m;
  };
  h.removelastmodel = [](void *b) {
    vk_tbase *base = static_cast<vk_tbase *>(b);
    if (base->nbmodel > 0) vk_worldarray::remove(&base->nbmodel, &base->model, base->nbmodel - 1);
  };
  vk_modelbase_sethooks(&h);
}

void vk_base_setservices(const vk_tbaseservices *services) {
  if (services == nullptr) {
    current = standins;
    noteidle();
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
  noteidle();
}

const vk_tbaseservices &vk_base_getservices() { return current; }
