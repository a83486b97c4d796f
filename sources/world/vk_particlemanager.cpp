// The particle emitter manager: the emitters of the running level, recycled by id, run and drawn
// every frame with the particles.
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "world/vk_particle.h"

namespace {

// The one state the functions here share. A non-null list marks the manager as installed: without
// it the launch and insert functions answer null or -1, and the manage and display calls do
// nothing.
struct manager {
  vk_tbase *base = nullptr;
  vk_txarray *list = nullptr;  // vk_tparticleemitter pointers (as references)
};
manager g;

int count() { return g.list ? vk_xarray_getnbcell(g.list) : 0; }

// An index below 0 or past the last cell gives null, so the public getter can pass a caller's
// number straight in.
vk_tparticleemitter *at(int index) {
  if (index < 0 || index >= count()) return nullptr;
  return static_cast<vk_tparticleemitter *>(vk_xarray_getcellvoid(g.list, index, 0));
}

// The last stopped emitter of that id, moved to the end of the list and restarted; else null.
vk_tparticleemitter *reuse(int id) {
  for (int k = count() - 1; k >= 0; k--) {
    vk_tparticleemitter *e = at(k);
    if (e == nullptr || e->userid != id || !(e->emitterstate & vk_particleemitter_stopped)) continue;
    // The cell holds just the address, already read into e. The loop returns after this deletion,
    // so the shifted indexes are not used again.
    vk_xarray_deletecell(g.list, k, VK_HERE);
    void *cell = vk_xarray_insertcellend(g.list, VK_HERE);
    if (cell) vk_xarray_setcellvoid(g.list, count() - 1, 0, e);
    vk_particle_emitterrestart(e);
    return e;
  }
  return nullptr;
}

// Takes over a freshly made emitter: it ends up in the list, or is freed when the insertion fails.
// A null one passes through as null.
vk_tparticleemitter *adopt(vk_tparticleemitter *e, int id) {
  if (e == nullptr) return nullptr;
  vk_particle_emitterrestart(e);
  // Clears the stopped bit with the rest, or reuse() would take this running emitter for a free
  // one.
  e->emitterstate = 0;
  if (vk_particle_managerinsertemitter(e, id) < 0) {
    vk_particle_emitterfree(e);
    return nullptr;
  }
  return e;
}

}  // namespace

void vk_particle_managerinstall(vk_tbase *base) {
  // A second install first frees the emitters of the previous one.
  vk_particle_manageruninstall();
  vk_particle_install();
  g.base = base;
  g.list = vk_xarray_newfastarray(4, VK_HERE);
}

void vk_particle_manageruninstall() {
  if (g.list) {
    for (int k = 0; k < count(); k++) vk_particle_emitterfree(at(k));
    vk_xarray_free(g.list, VK_HERE);
    g.list = nullptr;
    // Tied to the list, so calling this twice in a row does not uninstall the particles twice.
    vk_particle_uninstall();
  }
  g.base = nullptr;
}

int vk_particle_managerinsertemitter(vk_tparticleemitter *emitter, int id) {
  if (emitter == nullptr || g.list == nullptr) return -1;
  emitter->userid = id;
  if (vk_xarray_insertcellend(g.list, VK_HERE) == nullptr) return -1;
  vk_xarray_setcellvoid(g.list, count() - 1, 0, emitter);
  return count() - 1;
}

vk_tparticleemitter *vk_particle_managerlaunchfromfile(const char *filename, int id) {
  if (g.list == nullptr) return nullptr;
  // A stopped emitter of the same id saves reading the file again.
  if (vk_tparticleemitter *e = reuse(id)) return e;
  return adopt(vk_particle_emitterload(filename), id);
}

vk_tparticleemitter *vk_particle_managerlaunchfrombundle(int index) {
  if (g.list == nullptr) return nullptr;
  if (vk_tparticleemitter *e = reuse(index)) return e;
  return adopt(vk_particle_gethooks().createemitterfrombundle(g.base, index), index);
}

vk_tparticleemitter *vk_particle_managerlaunchfromemitter(vk_tparticleemitter *emitter, int id) {
  if (g.list == nullptr || emitter == nullptr) return nullptr;
  if (vk_tparticleemitter *e = reuse(id)) return e;
  // The list gets a copy; the emitter passed in stays the caller's.
  return adopt(vk_particle_emittercopy(emitter), id);
}

int vk_particle_managergetnbemitter() { return count(); }
vk_tparticleemitter *vk_particle_managergetindexedemitter(int index) { return at(index); }

void vk_particle_managermanage() {
  if (g.list == nullptr) return;
  // An emitter a script freed while the manager held it is passed over.
  for (int k = 0; k < count(); k++) {
    vk_tparticleemitter *e = at(k);
    if (vk_particle_emitterislive(e)) vk_particle_emittermanage(e, g.base);
  }
  vk_particle_manage(g.base);
}

void vk_particle_managerdisplay() {
  if (g.list) vk_particle_display(g.base);
}
