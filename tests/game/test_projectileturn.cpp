// Straight shots move each frame by the weapon's speed times the frame's time along their axis,
// turned into the level's frame as the actors turn a vector, to the bit, while their angles, their
// weapons' speeds, the frame's time and the level's list of projectiles change between frames (the
// step reads a flight's turn back while its angles and move stay).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/vk_xarray.h"
#include "game/test_projectilefixture.h"
#include "game/vk_actorintern.h"

namespace {

using namespace vk_projectiletest;

class ProjectileTurnTest : public ProjectileFixture {};

// A change made before a frame: the shots live, the weapons and the random numbers at hand.
struct change {
  const char *name;
  std::function<void(ProjectileTurnTest &, std::vector<vk_tprojectile *> &, std::vector<vk_tweapon *> &,
                     std::mt19937 &)>
      make;
};

TEST_F(ProjectileTurnTest, StraightMovesEqualTheActorsTurn) {
  std::mt19937 rng(86);
  std::uniform_real_distribution<float> u(-150, 150);
  std::uniform_int_distribution<int> heading(0, 8191), pitch(-700, 700), roll(-8192, 8191);
  std::vector<vk_tweapon *> weapons = {weapon(0.03125f), weapon(0.03125f), weapon(0.015625f)};
  std::vector<vk_tprojectile *> shots;
  auto add = [&](int n) {
    for (int i = 0; i < n; i++) {
      // Every fourth shot at the angles of the one before it, on the other weapon of its speed.
      const bool twin = i % 4 == 3 && !shots.empty();
      vk_tprojectile *p =
          twin ? fire(weapons[1], u(rng), u(rng) * 0.5f, u(rng), shots.back()->actor.ang[0], shots.back()->actor.ang[1])
               : fire(weapons[static_cast<size_t>(i) % weapons.size()], u(rng), u(rng) * 0.5f, u(rng), pitch(rng),
                      heading(rng));
      ASSERT_NE(p, nullptr);
      if (twin) p->actor.ang[2] = shots.back()->actor.ang[2];
      shots.push_back(p);
    }
  };
  add(48);
  const std::vector<change> changes = {
      {"nothing", [](ProjectileTurnTest &, auto &, auto &, std::mt19937 &) {}},
      {"a roll on a third of the shots",
       [&](ProjectileTurnTest &, auto &s, auto &, std::mt19937 &r) {
         for (size_t i = 0; i < s.size(); i += 3) s[i]->actor.ang[2] = roll(r);
       }},
      {"a pitch on every fifth",
       [&](ProjectileTurnTest &, auto &s, auto &, std::mt19937 &r) {
         for (size_t i = 1; i < s.size(); i += 5) s[i]->actor.ang[0] = pitch(r);
       }},
      {"a heading a step on",
       [&](ProjectileTurnTest &, auto &s, auto &, std::mt19937 &) {
         for (size_t i = 2; i < s.size(); i += 4) s[i]->actor.ang[1] += 1;
       }},
      {"the roll back to 0",
       [&](ProjectileTurnTest &, auto &s, auto &, std::mt19937 &) {
         for (size_t i = 0; i < s.size(); i += 3) s[i]->actor.ang[2] = 0;
       }},
      {"a weapon's speed",
       [&](ProjectileTurnTest &, auto &, auto &w, std::mt19937 &) { w[0]->projectilespeed = 0.0390625f; }},
      {"the same speed on the other weapon",
       [&](ProjectileTurnTest &, auto &, auto &w, std::mt19937 &) { w[2]->projectilespeed = 0.0390625f; }},
      {"new shots at the list's head", [&](ProjectileTurnTest &, auto &, auto &, std::mt19937 &) { add(5); }},
      {"shots taken out of the list",
       [&](ProjectileTurnTest &t, auto &s, auto &, std::mt19937 &) {
         for (size_t i = 0; i < s.size(); i += 7) vk_xarray_deletecurrentcell(t.base->projectilexarray, s[i], VK_HERE);
         std::vector<vk_tprojectile *> kept;
         for (size_t i = 0; i < s.size(); i++)
           if (i % 7) kept.push_back(s[i]);
         s = kept;
       }},
      {"shots taken out and new ones in their cells",
       [&](ProjectileTurnTest &t, auto &s, auto &, std::mt19937 &) {
         // The freed cells are taken again at the list's head: the list's order is no longer the
         // cells' order in their blocks.
         std::vector<vk_tprojectile *> kept;
         for (size_t i = 0; i < s.size(); i++)
           if (i % 3 == 1)
             vk_xarray_deletecurrentcell(t.base->projectilexarray, s[i], VK_HERE);
           else
             kept.push_back(s[i]);
         s = kept;
         add(6);
       }},
      {"angles swapped between neighbours in the list",
       [&](ProjectileTurnTest &, auto &s, auto &, std::mt19937 &) {
         for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i]->actor.ang, s[i + 1]->actor.ang);
       }},
  };
  int frames = 0;
  for (int round = 0; round < 2; round++)
    for (const change &c : changes) {
      SCOPED_TRACE(c.name);
      c.make(*this, shots, weapons, rng);
      for (int t : {16, 16, 33, 16}) {
        std::vector<std::array<float, 3>> want;
        for (vk_tprojectile *p : shots) {
          float x = 0, y = 0, z = static_cast<float>(t) * p->weapon->projectilespeed;
          vk_actorintern::turn(&p->actor, &x, &y, &z);
          want.push_back({p->actor.pos[0] + x, p->actor.pos[1] + y, p->actor.pos[2] + z});
        }
        frame(t);
        frames++;
        for (size_t i = 0; i < shots.size(); i++) {
          ASSERT_FALSE(ended(shots[i])) << "shot " << i << " left the middle of the room";
          EXPECT_EQ(std::memcmp(shots[i]->actor.pos, want[i].data(), sizeof want[i]), 0)
              << "shot " << i << " frame " << frames;
        }
      }
    }
}

}  // namespace
