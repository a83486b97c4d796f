// The projectiles' script operations and their joins to the game base.
#include "game/vk_base.h"
#include "game/vk_automat.h"
#include "game/vk_projectile.h"
#include "game/vk_weapon.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// A null weapon or class is no error here: a null weapon makes nothing, a null class runs nothing.
void *create() {
  return vk_projectile_create(I(0), static_cast<vk_tweapon *>(P(1)), static_cast<vk_tpim *>(P(2)), I(3), I(4),
                              I(5), F(6), F(7), F(8), I(9), I(10), I(11));
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_projectile_ginstall", vk_projectile_ginstall),
    vk_pim_bindvoid("vk_projectile_create", create),
    VK_PIMAUTO(vk_projectile_delete),
    vk_pim_bindint("vk_projectile_manage", call0<vk_projectile_manage>),
    VK_PIMAUTO(vk_projectile_getactor),
    VK_PIMAUTO(vk_projectile_getweapon),
};

// The weapons' shot: the projectile made, or null.
void *createforweapon(int nummodel, vk_tweapon *weapon, vk_tpim *pimclass, int labelinstall, int labeluninstall,
                      int labelmanage, float posx, float posy, float posz, int angx, int angy, int angz) {
  return vk_projectile_create(nummodel, weapon, pimclass, labelinstall, labeluninstall, labelmanage, posx, posy, posz,
                              angx, angy, angz);
}

}  // namespace

int vk_projectile_importcb() {
  return vk_pim_importmodule("vk_projectile", table, sizeof table / sizeof table[0]);
}
int vk_projectile_ginstall() { return vk_projectile_importcb(); }

void vk_projectile_connect() {
  vk_tbaseservices s{};
  s.projectilemanage = vk_projectile_manage;
  vk_base_setservices(&s);
  // The weapons fire projectiles and end theirs when they are freed; their other hooks stay their
  // module's own.
  vk_tweaponhooks w{};
  w.createprojectile = createforweapon;
  w.endprojectiles = vk_projectile_forgetweapon;
  vk_weapon_sethooks(&w);
  // Hits go through the automatons' damage rule (families, hit states, death).
  vk_tprojectilehooks p{};
  p.killlife = vk_automat_killlife;
  vk_projectile_sethooks(&p);
}
