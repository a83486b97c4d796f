// Players: one actor driven from nine input values that the game's script writes each frame
// (four directions, two signed turn amounts, run, jump and fire) in place of its automaton's
// artificial intelligence. The player has no body of its own: the actor's automaton gives it its
// life, speeds, turning speed, jump, gravity, collision sizes, group animations, weapons and
// sounds. While a player is linked to an automaton and enabled, the automaton's own states stand
// still and the player's eight states run instead, right after the automaton's frame.
//
// Game space: y points down (a fall makes y grow); speeds are world units per millisecond and the
// smoothing runs once per millisecond of the frame; angles are 8192 units a turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vk_types.h"

struct vk_tactor;
struct vk_tautomat;
struct vk_tstream;
struct vk_tbasemessage;

enum {
  vk_player_flagmove = 0x1,      // a direction input is set
  vk_player_flagrun = 0x2,       // the run input is set
  vk_player_flagjump = 0x4,      // a jumping state ran this frame
  vk_player_flagdisable = 0x10,  // the frame step does nothing
};

enum {
  vk_player_statestandard = 0,
  vk_player_statejumpstart = 1,
  vk_player_statejump = 2,
  vk_player_statejumpend = 3,
  vk_player_statefight = 4,
  vk_player_statehit = 5,
  vk_player_statedeath = 6,
  vk_player_statedead = 7,
  vk_player_numstate = 8,
};

struct vk_tplayer {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;  // 0 = one holder
  int32_t flag;   // vk_player_flag*
  int32_t state;  // vk_player_state*
  vk_ref<vk_tactor> actor;
  int32_t headangxmin, headangxmax;  // limits of the actor's head pitch, masked with 0x1fff
  int32_t keyup, keydown, keyleft, keyright;
  int32_t keyturnx;  // turns the head pitch
  int32_t keyturny;  // turns the heading
  int32_t keyrun, keyjump, keyfire;
};
static_assert(sizeof(vk_tplayer) == 17 * 4, "a player is 17 words");
static_assert(offsetof(vk_tplayer, flag) == 12 && offsetof(vk_tplayer, actor) == 20 &&
                  offsetof(vk_tplayer, keyup) == 32 && offsetof(vk_tplayer, keyfire) == 64,
              "the header, the state, the actor, the limits and the nine inputs in this order");

// A state handler runs once a frame; a message handler answers non-zero to keep its message queued
// (the dispatch then stops for this frame), 0 once it has removed it.
typedef void (*vk_tplayerstatehandler)(vk_tplayer *player);
typedef int (*vk_tplayermessagehandler)(vk_tautomat *automat, void *message);

// Object protocol. new and free need an installed level (otherwise a line, null or nothing). free
// unlinks the player from the automaton that refers to it.
vk_tplayer *vk_player_new();
void vk_player_free(vk_tplayer *player);
void vk_player_addref(vk_tplayer *player);
int vk_player_getref(vk_tplayer *player);
void *vk_player_getparentclass(vk_tplayer *player);
void vk_player_setparentclass(vk_tplayer *player, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Linking: an actor with an automaton becomes the player's; its field's key "angxlimit" gives the
// head pitch limits. The automaton the player drove before is unlinked. An actor without an
// automaton leaves the player as it is.
vk_tactor *vk_player_getactor(vk_tplayer *player);
void vk_player_setactor(vk_tplayer *player, vk_tactor *actor);
// The automaton of the player's actor, or null.
vk_tautomat *vk_player_getautomat(vk_tplayer *player);

int vk_player_getflag(vk_tplayer *player);
int vk_player_getstate(vk_tplayer *player);
// A state outside 0..7 is refused with an execution error.
void vk_player_setstate(vk_tplayer *player, int state);
void vk_player_enable(vk_tplayer *player);
void vk_player_disable(vk_tplayer *player);
int vk_player_isenabled(vk_tplayer *player);
void vk_player_setheadangxlimit(vk_tplayer *player, int min, int max);
void vk_player_getheadangxlimit(vk_tplayer *player, int *min, int *max);

// Inputs: the player keeps what was last written.
#define VK_PLAYER_KEYS(X) X(up) X(down) X(left) X(right) X(turnx) X(turny) X(run) X(jump) X(fire)
#define VK_PLAYER_DECLAREKEY(k)                  \
  int vk_player_getkey##k(vk_tplayer *player); \
  void vk_player_setkey##k(vk_tplayer *player, int value);
VK_PLAYER_KEYS(VK_PLAYER_DECLAREKEY)
#undef VK_PLAYER_DECLAREKEY

// The automaton's life set and the standard state, for a player with an actor and an automaton.
void vk_player_ressurect(vk_tplayer *player, float life);

// The frame step (the base frame runs it after the actor's automaton) and the message dispatch
// (non-zero when a handler kept its message).
void vk_player_manage(vk_tplayer *player);
int vk_player_managemessage(vk_tplayer *player);
// The player whose messages are being dispatched (the two message handlers act on it).
vk_tplayer *vk_player_getcurrentplayer();

// The tables, filled by every vk_player_new. The test setter replaces them (null restores the
// module's own). The getters answer null outside the tables and for an empty slot.
void vk_player_sethandlers(const vk_tplayerstatehandler *states, const vk_tplayermessagehandler *messages);
vk_tplayerstatehandler vk_player_getstatehandler(int state);
vk_tplayermessagehandler vk_player_getmessagehandler(int type);

// The player's own message handlers.
int vk_player_domessagedisable(vk_tautomat *automat, void *message);
int vk_player_domessagekilllife(vk_tautomat *automat, void *message);

// The eight state handlers.
void vk_player_dostatestandard(vk_tplayer *player);
void vk_player_dostatejumpstart(vk_tplayer *player);
void vk_player_dostatejump(vk_tplayer *player);
void vk_player_dostatejumpend(vk_tplayer *player);
void vk_player_dostatefight(vk_tplayer *player);
void vk_player_dostatehit(vk_tplayer *player);
void vk_player_dostatedeath(vk_tplayer *player);
void vk_player_dostatedead(vk_tplayer *player);

// The memory-card block of a player: "PLYR", its enabled state (1 or 0), "plyr" (12 bytes).
enum { vk_player_memorycardsize = 12 };
void vk_player_memorycardsave(vk_tplayer *player, vk_tstream *stream);
// Parses a block from bytes at *pos: 0 and *pos past it, or -1 (markers wrong, too short, a value
// other than 0 and 1) with *pos unchanged. Nothing is applied.
int vk_player_memorycardparse(const uint8_t *bytes, int size, int *pos, int32_t *enabled);
// Applies a parsed block: enable for 1, disable for 0.
void vk_player_memorycardapply(vk_tplayer *player, int32_t enabled);
// Reads a block at the stream's position and applies it; -1 with a line when it does not fit
// (the stream's position and the player are then unchanged).
int vk_player_memorycardload(vk_tplayer *player, vk_tstream *stream);

// Joins the players to the automatons, the actors and the base frame (the shell calls install
// after vk_automat_install); uninstall gives the automatons their stand-ins back.
void vk_player_install();
void vk_player_uninstall();

// Script binding.
int vk_player_importcb();
int vk_player_ginstall();
