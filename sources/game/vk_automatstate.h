// What the automatons' state and message handlers share: the random tests, the group choices, the
// forward motion, sight, fire, heading turns and the walk along a path-finding graph.
#pragma once

#include "game/vk_automatprivate.h"

struct vk_tpathfind;

namespace vk_automatstate {

const vk_tautomathooks &hooks();
// Milliseconds of the last frame.
int frametime();
// Passes with a chance of about t / 2^(31 - s) per frame: t > (random & 0x7fffffff) >> s.
int chance(int shift);
// The same test on a value already drawn.
int chanceof(int value, int shift);
int isagressive(vk_tautomat *a);
// The model's group of one of the 46 group animations.
int group(vk_tautomat *a, int numgroupanim);
int idlegroup(vk_tautomat *a);
int walkgroup(vk_tautomat *a);
// From the look difference: forward, up-left, left, down-left or backward of the walk or run set.
int directionalgroup(vk_tautomat *a, int run);
// The walk set while the target is nearer than runlimit, else the run set.
int chasegroup(vk_tautomat *a);
float chasespeed(vk_tautomat *a);
// The wanted velocity of a walk straight along the heading.
void forward(vk_tautomat *a, float speed);
// 1 when nothing lies on the line from the eyes to the target's eyes.
int lineofsight(vk_tautomat *a);
// Fires the current weapon along the target angles.
void fire(vk_tautomat *a);
// The heading away from the target, spread by up to 512 units.
int fleeheading(vk_tautomat *a);
// One step of the heading toward the goal angles: 1 when they are reached.
int headingturn(vk_tautomat *a);
void getpos(vk_tautomat *a, float *x, float *y, float *z);
void floorhold(vk_tautomat *a);
// The heading from the actor to a node of the graph (unchanged for a node that is not there).
int headingtonode(vk_tautomat *a, vk_tpathfind *graph, int node, int heading);
// The nodes nearest to the destination and to the automaton: 1 when both exist, differ and the
// distance exceeds the two ways to them (a detour worth taking).
int nodesearch(vk_tautomat *a, vk_tpathfind *graph, float dx, float dy, float dz, float x, float y, float z,
               float distance);
// The node to reach next and its radius (-1 when there is none).
int nextnode(vk_tautomat *a, vk_tpathfind *graph, float *radius);
// 0: the node was not reached; 1: it was, and it ends the walk; 2: it was, and the way goes on
// (the heading turned toward the following node, state turnrunpathfind).
int reachnode(vk_tautomat *a, vk_tpathfind *graph, int node, float radius);
// The sight test of the chase: the target within the detection distances, in plain sight.
int plainsight(vk_tautomat *a);

}  // namespace vk_automatstate
