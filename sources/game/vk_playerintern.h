// What the player module's units share.
#pragma once

#include "game/vk_player.h"

namespace vk_playerintern {

// The player whose messages are being dispatched.
extern vk_tplayer *current;
// Writes the module's handlers (or the test's) into the two tables.
void fillhandlers();
// 1 for a player made by vk_player_new and not yet released.
int islive(vk_tplayer *player);
// Plays a sound at the automaton's actor with the level's camera as listener (255, 256, 2000).
void playsound(vk_tautomat *automat, const char *name);

// The damage of a melee strike dealt to another actor's automaton.
void killlife(vk_tautomat *victim, vk_tautomat *attacker, float damage, int hit);

}  // namespace vk_playerintern
