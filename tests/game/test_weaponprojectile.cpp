// Weapons firing real projectiles into an installed level: the shots join the level's projectile
// list with their weapon, and a weapon freed while its projectiles fly ends them and clears their
// weapon, so that the next frames never read the freed record.
#include <gtest/gtest.h>

#include "game/test_projectilefixture.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"

namespace {

using namespace vk_projectiletest;

class WeaponProjectileTest : public ProjectileFixture {
 public:
  std::vector<placed> actors() override { return {{"shooter", guardmodel, -300, 200, 0}}; }
  vk_tautomat *shooter = nullptr;
  void SetUp() override {
    ProjectileFixture::SetUp();
    vk_weapon_link();
    shooter = vk_actor_createautomat(actor(0));
    ASSERT_NE(shooter, nullptr);
  }
  vk_tweapon *gun(const char *name) {
    vk_tweapon *w = vk_automat_insertweapon(shooter, name);
    vk_weapon_setprojectilemodel(w, shotmodel);
    vk_weapon_setprojectilespeed(w, 1.0f);
    vk_weapon_setprojectilelife(w, 100000);
    vk_weapon_setprojectiledisplay(w, 1);
    return w;
  }
  std::vector<vk_tprojectile *> flying() {
    std::vector<vk_tprojectile *> list;
    for (void *c = vk_xarray_getptrcell(base->projectilexarray); c; c = vk_xarray_getnextcell(base->projectilexarray, c))
      list.push_back(static_cast<vk_tprojectile *>(c));
    return list;
  }
};

TEST_F(WeaponProjectileTest, AFreedWeaponEndsItsProjectiles) {
  vk_tweapon *w = gun("first"), *v = gun("second");
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(vk_weapon_getlastfiretype(w), vk_weapon_firetypeproj);
  vk_weapon_fire(v, 0, 0, 0, 0, 0, 0);
  std::vector<vk_tprojectile *> shots = flying();
  ASSERT_EQ(shots.size(), 3u);
  // The newest first; each is displayed and carries its weapon.
  EXPECT_EQ(shots[0]->weapon.get(), v);
  EXPECT_EQ(shots[1]->weapon.get(), w);
  EXPECT_EQ(shots[2]->weapon.get(), w);
  EXPECT_NE(shots[1]->actor.flags & vk_actor_flagdisplay, 0u);
  EXPECT_EQ(rec().sounds.size(), 3u);  // one fire sound a shot, through the level's services
  frame(16);
  // Deleting the first weapon from the automaton frees it.
  vk_automat_deleteweapon(shooter, 0);
  EXPECT_TRUE(ended(shots[1]));
  EXPECT_TRUE(ended(shots[2]));
  EXPECT_EQ(shots[1]->weapon.get(), nullptr);
  EXPECT_EQ(shots[2]->weapon.get(), nullptr);
  EXPECT_FALSE(ended(shots[0]));
  EXPECT_EQ(shots[0]->weapon.get(), v);
  float z = shots[0]->actor.pos[2];
  for (int f = 0; f < 3; f++) frame(16);
  EXPECT_NE(shots[0]->actor.pos[2], z);  // the other weapon's shot flies on
}

}  // namespace
