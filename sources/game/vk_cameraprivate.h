// What the camera's units share: the state, the hooks and the smoothing.
#pragma once

#include "game/vk_camera.h"

namespace vk_cameraprivate {

extern vk_tcamera *g_camera;
extern vk_tcamerahooks g_hooks;

// The position smoothed from old toward p (the shock offset added to p), per axis.
void smoothpos(const vk_tcamera *c, const float old[3], const float p[3], float out[3]);
// currentang smoothed toward the wanted angles, per axis.
void smoothang(vk_tcamera *c, const int wanted[3]);
// The camera placed from old toward p and turned to currentang.
void place(vk_tcamera *c, const float old[3], const float p[3]);

// The message step of the frame (its frame time in ms), run after the mode step.
void messagestep(vk_tcamera *c, const float old[3], int frametime);
// Frees the queue with its references.
void freemessages(vk_tcamera *c);

}  // namespace vk_cameraprivate
