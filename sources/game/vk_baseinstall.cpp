// Install, restart and uninstall of the game base: the stored program, the registry callbacks,
// the world and the models' scenes in the 3D engine, the level's settings, the run-time lists and
// the install passes of the scripts.
#include <cstdio>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driverext.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"
#include "file/vk_packfile.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "game/vk_projectile.h"
#include "game/vk_eventbox.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "world/vk_world3d.h"

using namespace vk_baseintern;

namespace {

// The order is a contract: setactorlabels and setbaselabels pair entry i with entry i of their own
// pointer arrays, so a label added or moved here must be added or moved in both.
const char *const labelnames[7] = {"install", "uninstall", "manage", "display3d", "display2d", "memorycardload",
                                   "memorycardsave"};

// Without a settings field the option reads as 0, which leaves render_shadow off and lets the
// level's program load.
int globaloption(const char *key) {
  vk_tfield *store = vk_sys_getfield();
  return store ? vk_field_getnamedkeyint(store, key, -1) : 0;
}

// A negative sequence changes only the text and leaves the bar at the sequence set before.
void progress(int sequence, const char *text) {
  if (sequence >= 0) vk_sys_setprogressbarsequence(sequence);
  vk_sys_launchprogressbar(text);
}

// The level's program from its stored buffer: a plain or packed program file registered in
// memory under a name of that kind, loaded and unregistered. The same for install and restart.
vk_tpim *loadprogram(vk_tbase *base) {
  if (!base->pezbuffer || base->pezsize <= 0) return nullptr;
  // The fixed name is registered only for the length of the load, so install and each later
  // restart can use it again.
  vk_filememory_directinstall("base.pez", base->pezbuffer, base->pezsize, 1);
  vk_tpim *program = vk_pim_load("base.pez");
  vk_filememory_uninstall("base.pez");
  return program;
}

void setactorlabels(vk_tactor *actor, vk_tpim *pimclass) {
  actor->pimclass = pimclass;
  // The walk lists in walkmarks hold actor indexes chosen by class and display3d label. Raising
  // this counter makes walkmarks.good() fail, so no later walk follows a list built from the old
  // labels.
  vk_actor_walkedits++;
  int32_t *labels[7] = {&actor->installlabel,  &actor->uninstalllabel,       &actor->managelabel,
                        &actor->display3dlabel, &actor->display2dlabel,      &actor->memorycardloadlabel,
                        &actor->memorycardsavelabel};
  // Without a class each label becomes -1, which runlabel and runactorlabel answer with 0 without
  // running anything.
  for (int i = 0; i < 7; i++) *labels[i] = pimclass ? vk_pim_getlabeladdress(pimclass, labelnames[i]) : -1;
}

// Unlike setactorlabels this leaves vk_actor_walkedits alone, because the walk lists hold nothing
// about the base's own class.
void setbaselabels(vk_tbase *base, vk_tpim *pimclass) {
  base->baseclass = pimclass;
  int32_t *labels[7] = {&base->installlabel,  &base->uninstalllabel,  &base->managelabel,
                        &base->display3dlabel, &base->display2dlabel, &base->memorycardloadlabel,
                        &base->memorycardsavelabel};
  for (int i = 0; i < 7; i++) *labels[i] = pimclass ? vk_pim_getlabeladdress(pimclass, labelnames[i]) : -1;
}

// Reads the level's settings from its field, each with its own default text. Without a field, the
// values set by vk_base_installgame and the install scripts stay.
void fieldsettings(vk_tbase *base) {
  vk_tfield *f = base->field;
  if (f == nullptr) return;
  vk_field_startheader(f);
  int far = vk_field_forcegetnamedkeyint(f, "farclipping", -1, "32767", "int1limit(17,8388607)");
  vk_eng3d_setclipping(0, vk_screen_getsizex() - 1, 0, vk_screen_getsizey() - 1, far);
  int rgb[3];
  // The key holds four values and the first is skipped: c = 0, 1, 2 reads values 1, 2, 3, so the
  // default gives 0, 0, 0. The shadow color below takes all four.
  for (int c = 0; c < 3; c++) rgb[c] = vk_field_forcegetnamedkeyint(f, "backgroundcolor", c + 1, "255,0,0,0", "color");
  vk_eng3d_setbackgroundcolor(rgb[0], rgb[1], rgb[2]);
  base->world3drendersequence = vk_field_forcegetnamedkeyint(f, "world3drendersequence", -1, "0", "id");
  vk_world3d_setflagnosubsector(base->world3d, vk_field_forcegetnamedkeyint(f, "nosubsector", -1, "0", "bool"));
  for (int c = 0; c < 4; c++)
    base->globalshadowcolor[c] = vk_field_forcegetnamedkeyint(f, "shadowcolor", c, "255,0,0,0", "color");
  char text[vk_stringsize];
  vk_field_forcegetnamedkeyvalue(f, "shadowrender", -1, "f", "string", text);
  base->globalshadowrender = vk_eng3d_getrendershortnameindex(text);
  vk_field_forcegetnamedkeyvalue(f, "shadowmaterial", -1, "", "string", text);
  int material = S().worldgetnamedmaterial3dindex(base->world3d, text);
  // A material name the world does not know gives a negative index, replaced by 0 so that the
  // stored index is never negative.
  base->globalshadowmaterial = material >= 0 ? material : 0;
  base->globalshadowcollisionid = vk_field_forcegetnamedkeyint(f, "shadowcollisionid", -1, "0x1", "int1");
  base->globalshadowprecision = vk_field_forcegetnamedkeyfloat(f, "shadowprecision", -1, "3.0", "float1");
  base->globalshadowdistance = vk_field_forcegetnamedkeyfloat(f, "shadowdistance", 0, "1024.0", "float1");
  // When the key is 0 nothing is touched, so fog enabled by an install script stays as it was.
  // Otherwise the targets are filled in the order vk_base_enablefog takes them: five numbers in
  // t[0] to t[4], then color values 1 to 3 in t[5] to t[7].
  if (vk_field_forcegetnamedkeyint(f, "fog", -1, "0", "bool")) {
    int32_t *t = base->fogtarget;
    t[0] = vk_field_forcegetnamedkeyint(f, "fogdepth", -1, "16", "int1");
    t[1] = vk_field_forcegetnamedkeyint(f, "fogdensitystart", -1, "4", "int1");
    t[2] = vk_field_forcegetnamedkeyint(f, "fogdensity", -1, "4", "int1");
    t[3] = vk_field_forcegetnamedkeyint(f, "fogstart", -1, "200", "int1");
    t[4] = vk_field_forcegetnamedkeyint(f, "fogstep", -1, "200", "int1");
    for (int c = 0; c < 3; c++)
      t[5 + c] = vk_field_forcegetnamedkeyint(f, "fogcolor", c + 1, "255,255,255,255", "color");
    vk_base_enablefog(base, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                      vk_field_forcegetnamedkeyint(f, "fogfadefactor", -1, "16", "int1"));
  }
  vk_field_insertheader(f);
}

}  // namespace

// Brings up one base at a time: a second is refused while `installed` is set, even if its own flag
// is clear. The program comes first because the preinstall labels need its classes, then the
// world, skins, materials and physics, and last vk_base_installgame, which looks up names in that
// world and runs the scripts.
void vk_base_install(vk_tbase *base) {
  if (base == nullptr) return;
  if ((base->flags & vk_base_flaginstalled) || installed != nullptr) {
    misuse("Error, base is allready installed!");
    return;
  }
  installed = base;
  // The marks recognise a base by its address and by edit counters, so results left from an
  // earlier base could seem to fit this one.
  walkmarks.reset();
  base->flags &= ~vk_base_flagquit;
  if (vk_tplugincallback *pre = vk_plugin_callbackgetnamedfunction("vk_base_preinstallcb")) runcallback(pre, base);
  progress(3, "Installing base classes...");
  if (!globaloption("baseeditor_fastrendering")) {
    base->program = loadprogram(base);
    for (int i = 0, n = vk_pim_getnbclass(); i < n; i++) {
      vk_tpim *c = vk_pim_getindexedclass(i);
      // Every class named "base" gets its preinstall run here, whereas vk_base_installgame binds
      // only the first of them as baseclass. The pass of -1 means that only the base pointer is
      // pushed.
      if (vk_str_cmpcase(vk_pim_getclassname(c), "base") != 0) continue;
      int label = vk_pim_getlabeladdress(c, "preinstall");
      if (label >= 0) runlabel(c, label, -1, base);
    }
  }
  // The loop below fills managecb and the ten slots that follow it as one array, so these names
  // must stand in the same order as those members of vk_tbase.
  const char *names[11] = {"vk_base_managecb",
                           "vk_base_display2dcb",
                           "vk_base_display3dbegincb",
                           "vk_base_display3dendcb",
                           "vk_base_display3dactorbegincb",
                           "vk_base_display3dactorendcb",
                           "vk_skin_initanimcb",
                           "vk_skin_updateanimcb",
                           "vk_skin_getnbanimcb",
                           "vk_base_testcol3dcylindercb",
                           "vk_base_testcol3dspherecb"};
  vk_ref<vk_tplugincallback> *slots = &base->managecb;
  for (int i = 0; i < 11; i++) slots[i] = vk_plugin_callbackgetnamedfunction(names[i]);

  progress(4, "Installing base bitmaps...");
  for (int i = 0; i < base->nbbitmap; i++) S().worldupdatematerial3d(base->world3d, base->bitmap.get()[i]);
  progress(-1, "Installing world3d...");
  vk_world3d_install(base->world3d);
  progress(5, "Installing base models...");
  int shown = 0;
  bool hardwareanim = vk_driver_extgetint(5) != 0;
  for (int i = 0; i < base->nbmodel; i++) {
    // Limits the bar to ten updates however many models there are. With 100 models it moves at i =
    // 0, 10, 20 up to 90; with 4 models the quotients 0, 2, 5, 7 each pass the test, giving four
    // updates. The division is reached only when nbmodel is above 0.
    if (shown < 10 && (10 * i) / base->nbmodel >= shown) {
      vk_sys_launchprogressbar("Installing skins...");
      shown++;
    }
    vk_tmodel *model = base->model.get()[i];
    vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
    // An empty slot is skipped but still counts, so the index given to modelsetindex is the
    // model's position in base->model.
    if (model == nullptr) continue;
    int modelflag = S().modelgetflag(model);
    for (int level = 0; skin && level < 3; level++) {
      vk_tscn3d *scene = S().skingetscn3d(skin, level);
      if (scene == nullptr) continue;
      int flag = vk_scn3d_flagnoloadmat;
      // Static geometry is left out when the driver value is 0, when this level of the skin has
      // welds, or when either bit of 0x18 is set. Bit 0x8 also leaves out dynamic geometry: a
      // model flag of 0x10 drops only the static kind, 0x8 drops both.
      if (!hardwareanim || S().skingetnbweld(skin, level) || (modelflag & 0x18)) flag |= vk_scn3d_flagnoloadstaticgeom;
      if (modelflag & 0x8) flag |= vk_scn3d_flagnoloaddynamicgeom;
      flag |= vk_scn3d_flagmatrixmul;
      vk_scn3d_setflag(scene, flag);
    }
    if (skin) S().skininstall(base->world3d, skin);
    S().modelsetindex(model, i);
  }
  progress(6, "Installing materials...");
  S().worldinstallmaterial3d(base->world3d);
  S().physicinstall(base);
  vk_base_installgame(base);
  // Has to come after vk_base_installgame, which assigns the flags afresh. While the install
  // scripts run, this flag is therefore still clear although `installed` already points to the
  // base.
  base->flags |= vk_base_flaginstalled;
}

// The part of the install that a restart repeats: it resets the run-time state, creates the lists,
// binds script classes and runs the install passes. The world must be installed and the program
// loaded before it, and vk_base_uninstallgame must have released the previous lists.
void vk_base_installgame(vk_tbase *base) {
  if (base == nullptr) return;
  progress(7, "Installing base...");
  vk_sys_launchprogressbar("Installing base parameters...");
  // A plain assignment, so every other flag is dropped, the installed flag included; both callers
  // set that one again afterwards.
  base->flags = globaloption("render_shadow") ? vk_base_flagshadow : 0;
  base->time = 0;
  base->camerasector = -1;
  base->globalshadowcolor[0] = 255;
  base->globalshadowcolor[1] = base->globalshadowcolor[2] = base->globalshadowcolor[3] = 128;
  base->globalshadowrender = 2;
  base->globalshadowmaterial = 0;
  base->globalshadowcollisionid = 1;
  base->globalshadowprecision = 3.0f;
  base->globalshadowdistance = 1024.0f;
  base->fogstate = 0;
  base->fogfadefactor = 0;
  memset(base->fogcurrent, 0, sizeof base->fogcurrent);
  memset(base->fogtarget, 0, sizeof base->fogtarget);
  memset(base->camerapos, 0, sizeof base->camerapos);
  memset(base->cameraang, 0, sizeof base->cameraang);

  vk_sys_launchprogressbar("Installing base actors...");
  base->messagepool = vk_xarray_newfreelist(sizeof(vk_tbasemessage), VK_HERE);
  for (int i = 0; i < base->nbactor; i++)
    if (base->actor.get()[i]) S().actorinstall(base->actor.get()[i]);

  vk_sys_launchprogressbar("Installing base lights...");
  for (int i = 0; i < base->nblight; i++) {
    vk_tlight *l = base->light.get()[i];
    if (l == nullptr) continue;
    // Lights return to their first position, so a restart undoes any move made during play.
    vk_light_setpos(l, l->firstpos[0], l->firstpos[1], l->firstpos[2]);
    l->currentsector = -1;
    l->animstate = 0;
    l->halomaterial = l->halomaterialname[0] ? S().worldgetnamedmaterial3dindex(base->world3d, l->halomaterialname) : 0;
    l->lensflarematerial =
        l->lensflarematerialname[0] ? S().worldgetnamedmaterial3dindex(base->world3d, l->lensflarematerialname) : 0;
    // An empty name and an unknown name both end as material 0.
    if (l->halomaterial < 0) l->halomaterial = 0;
    if (l->lensflarematerial < 0) l->lensflarematerial = 0;
  }

  vk_sys_launchprogressbar("Installing base shadows...");
  for (int i = 0; i < base->nbshadow; i++) {
    vk_tbaseshadow *s = base->shadow.get() + i;
    vk_tworld3dsector *sector = vk_world3d_getnamedsector(base->world3d, s->sectorname);
    // A null scn3d marks a record that could not be resolved, either because its sector is missing
    // or because its named object is not in the sector's scene. An obj3dindex of -1 with a scene
    // still set means that no object was named.
    s->scn3d = nullptr;
    if (sector == nullptr) continue;
    s->scn3d = vk_world3d_getsectorscn3d(sector);
    s->sectorindex = vk_world3d_getsectorindex(base->world3d, sector);
    if (s->obj3dname[0] == 0) {
      s->obj3dindex = -1;
    } else {
      vk_tobj3d *object = s->scn3d ? vk_scn3d_getnamedobj3d(s->scn3d, s->obj3dname) : nullptr;
      s->obj3dindex = object ? vk_scn3d_getobj3dindex(s->scn3d, object) : -1;
      if (s->obj3dindex < 0) s->scn3d = nullptr;
    }
    int material = S().worldgetnamedmaterial3dindex(base->world3d, s->materialname);
    s->material = material >= 0 ? material : 0;
  }

  vk_sys_launchprogressbar("Installing base eventboxes...");
  for (int i = 0, n = vk_base_getnbeventbox(base); i < n; i++) {
    vk_teventbox *b = vk_base_getindexedeventbox(base, i);
    if (b == nullptr) continue;
    b->currentsector = -1;
    vk_eventbox_setpos(b, b->firstpos[0], b->firstpos[1], b->firstpos[2]);
    vk_eventbox_enable(b);
  }

  vk_sys_launchprogressbar("Installing base Pim classes...");
  // All bindings are cleared first, because the matching below fills only empty ones and because
  // after a restart the actors still refer to classes of the previous program.
  setbaselabels(base, nullptr);
  int clonedsize = 0;
  for (int i = 0; i < base->nbactor; i++)
    if (base->actor.get()[i]) setactorlabels(base->actor.get()[i], nullptr);
  for (int i = 0, n = vk_pim_getnbclass(); i < n; i++) {
    vk_tpim *c = vk_pim_getindexedclass(i);
    // All projectiles share one pool of cloned variables, so its cells take the largest size among
    // the projectile classes: sizes of 64, 0 and 160 give 160. If none has cloned variables the
    // size stays 0 and no pool is made.
    if (vk_pim_getlabeladdress(c, "base::classprojectile") >= 0 && vk_pim_getsizeclonedvar(c) > clonedsize)
      clonedsize = vk_pim_getsizeclonedvar(c);
    const char *name = vk_pim_getclassname(c);
    if (vk_str_cmpcase(name, "base") == 0 && !base->baseclass) setbaselabels(base, c);
    for (int a = 0; a < base->nbactor; a++) {
      vk_tactor *actor = base->actor.get()[a];
      // The first class with a matching name wins. An actor that matches none keeps a null class
      // and labels of -1, and the install passes skip it.
      if (actor && !actor->pimclass && vk_str_cmpcase(actor->classname, name) == 0) setactorlabels(actor, c);
    }
  }

  vk_sys_launchprogressbar("Installing base projectiles...");
  base->projectilexarray = vk_xarray_newfreelist(sizeof(vk_tprojectile), VK_HERE);
  base->clonedvarpool = clonedsize > 0 ? vk_xarray_newfreelist(clonedsize, VK_HERE) : nullptr;

  vk_sys_launchprogressbar("Installing base particles...");
  S().particlemanagerinstall(base);
  for (int i = 0, n = vk_base_getnbbundle(base); i < n; i++) {
    vk_tbasebundle *b = vk_base_getindexedbundle(base, i);
    if (vk_str_cmpcase(b->type, "particleemitter") != 0 || !b->field) continue;
    int nbkey = vk_field_getnbkey(b->field);
    for (int k = 0; k < nbkey; k++) {
      char key[32];
      snprintf(key, sizeof key, "actor%d", k);
      const char *value = vk_field_getnamedkeyvalue(b->field, key);
      // Keys are read as actor0, actor1 and so on up to the first gap: with actor0, actor1 and
      // actor3, the last is not reached. A name that matches no actor skips only that key. Each
      // actor found gets its own emitter.
      if (value == nullptr) break;
      vk_tactor *actor = vk_base_getnamedactor(base, value);
      if (actor == nullptr) continue;
      vk_tparticleemitter *e = vk_base_createparticleemitterfrombundle(base, i);
      if (e == nullptr) continue;
      S().particlemanagerinsertemitter(e, i);
      S().particleemittersetactor(e, actor);
      S().particleemitterrestart(e);
    }
  }

  base->immediatelightxarray = vk_xarray_newfreelist(sizeof(vk_tlight), VK_HERE);

  vk_sys_launchprogressbar("Executing base Pim classes...");
  vk_tplugincallback *installcb = vk_plugin_callbackgetnamedfunction("vk_base_installcb");
  int lastcb = 1;
  // Passes repeat until every participant answers 0. The callback, the base class and each actor
  // run in pass 0, and again only while their last result was nonzero. If the base class answers
  // 1, 1, 0 and an actor 1, 0, three passes run and the actor sits out the third. One that has
  // answered 0 is not called again, even if others go on.
  for (int pass = 0;; pass++) {
    // A script that keeps answering nonzero would loop forever; at the limit the error is reported
    // and the install carries on with the settings.
    if (pass >= vk_base_maxpass) {
      vk_pim_executionerror(VK_HERE);
      break;
    }
    int bits = 0;
    // The callback is looked up in every pass it may run in, and not asked again once it gave 0.
    if (pass == 0 || lastcb) {
      if (pass > 0) installcb = vk_plugin_callbackgetnamedfunction("vk_base_installcb");
      lastcb = installcb ? runcallback(installcb, base, pass) : 0;
      bits |= lastcb;
    }
    if (base->baseclass && base->installlabel >= 0 && (pass == 0 || base->lastresult)) {
      base->lastresult = runlabel(base->baseclass, base->installlabel, pass, base);
      bits |= base->lastresult;
    }
    for (int a = 0; a < base->nbactor; a++) {
      vk_tactor *actor = base->actor.get()[a];
      if (actor == nullptr || !actor->pimclass || actor->installlabel < 0 || !(pass == 0 || actor->lastresult)) continue;
      actor->lastresult = runactorlabel(actor, actor->installlabel, pass, true);
      bits |= actor->lastresult;
    }
    if (bits == 0) break;
  }
  // Applied after the scripts, so where the level has a field its values replace what the install
  // passes set for the same settings.
  fieldsettings(base);
  vk_sys_purgeall();
  progress(8, "Base install finished...");
}

// Undoes vk_base_installgame but leaves the program, world, skins and materials to the caller. The
// uninstall labels run first, while the classes are bound and the lists still exist; the lists are
// freed after them.
void vk_base_uninstallgame(vk_tbase *base) {
  if (base == nullptr) return;
  if (vk_tplugincallback *cb = vk_plugin_callbackgetnamedfunction("vk_base_uninstallcb")) runcallback(cb, base);
  // No test is needed, since runlabel returns 0 for a null class or a negative label. Neither a
  // pass nor an object is pushed.
  runlabel(base->baseclass, base->uninstalllabel, -1, nullptr);
  for (int i = 0; i < base->nbactor; i++) {
    vk_tactor *actor = base->actor.get()[i];
    if (actor == nullptr) continue;
    runactorlabel(actor, actor->uninstalllabel, -1, false);
    S().actoruninstall(actor);
  }
  // Projectiles: cells of projectilexarray, each an actor record of the projectile module's.
  if (base->projectilexarray) {
    for (void *c = vk_xarray_getptrcell(base->projectilexarray); c;) {
      vk_tactor *p = static_cast<vk_tactor *>(c);
      // Taken before the cell is deleted, because the walk could not continue from a deleted cell.
      void *next = vk_xarray_getnextcell(base->projectilexarray, c);
      if (!(p->flags & vk_projectile_flagdeleted)) runactorlabel(p, p->uninstalllabel, -1, false);  // ended ones ran it
      if (p->parentclass && p->deleteparentclass) p->deleteparentclass(p->parentclass);
      p->parentclass = nullptr;
      p->deleteparentclass = nullptr;
      // Goes back to the pool only after the uninstall label has run, since runactorlabel loads
      // these variables before the run and stores them after it.
      if (p->clonedvar && base->clonedvarpool) vk_xarray_deletecurrentcell(base->clonedvarpool, p->clonedvar, VK_HERE);
      p->clonedvar = nullptr;
      vk_xarray_deletecurrentcell(base->projectilexarray, c, VK_HERE);
      c = next;
    }
  }
  vk_xarray_free(base->messagepool, VK_HERE);
  vk_xarray_free(base->projectilexarray, VK_HERE);
  vk_xarray_free(base->clonedvarpool, VK_HERE);
  // Users such as eachprojectile test for null to know that there is no list.
  base->messagepool = base->projectilexarray = base->clonedvarpool = nullptr;
  S().particlemanageruninstall();
  vk_xarray_free(base->immediatelightxarray, VK_HERE);
  base->immediatelightxarray = nullptr;
  vk_sys_purgeall();
}

// Refused while the base is managing, and for any base other than the installed one. `installed`
// stays set until the end, so no other base can be installed from a script or callback run on the
// way.
void vk_base_uninstall(vk_tbase *base) {
  if (base == nullptr) return;
  if (base->flags & vk_base_flagmanaging) {
    misuse("Error, base is managing!");
    return;
  }
  if (!(base->flags & vk_base_flaginstalled) || base != installed) {
    misuse("Error, base is not installed!");
    return;
  }
  base->flags &= ~vk_base_flaginstalled;
  vk_base_uninstallgame(base);
  S().physicuninstall();
  S().worlduninstallmaterial3d(base->world3d);
  vk_world3d_uninstall(base->world3d);
  for (int i = 0; i < base->nbmodel; i++) {
    vk_tskin *skin = base->model.get()[i] ? S().modelgetskin(base->model.get()[i]) : nullptr;
    if (skin) S().skinuninstall(base->world3d, skin);
  }
  if (vk_tplugincallback *cb = vk_plugin_callbackgetnamedfunction("vk_base_postuninstallcb")) runcallback(cb, base);
  // vk_base_uninstallgame leaves baseclass bound for this last label, which is why the program is
  // released only afterwards and the labels are cleared after that.
  if (base->baseclass) {
    int label = vk_pim_getlabeladdress(base->baseclass, "postuninstall");
    if (label >= 0) runlabel(base->baseclass, label, -1, base);
  }
  if (base->program) vk_pim_freelink(base->program);
  base->program = nullptr;
  setbaselabels(base, nullptr);
  installed = nullptr;
  walkmarks.reset();
  vk_sys_purgeall();
}

// Starts the level again from its stored program while the world, skins, materials, physics and
// callback slots stay in place. The preinstall and postuninstall steps do not run.
void vk_base_restart(vk_tbase *base) {
  if (base == nullptr) return;
  if (!(base->flags & vk_base_flaginstalled)) {
    misuse("Error, base is not installed!");
    return;
  }
  if (base->flags & vk_base_flagmanaging) {
    misuse("Error, base is managing!");
    return;
  }
  // Must precede the release of the program, because the uninstall labels it runs belong to that
  // program's classes.
  vk_base_uninstallgame(base);
  if (base->program) vk_pim_freelink(base->program);
  base->program = nullptr;
  setbaselabels(base, nullptr);
  if (!globaloption("baseeditor_fastrendering")) base->program = loadprogram(base);
  vk_base_installgame(base);
  base->flags |= vk_base_flaginstalled;
}
