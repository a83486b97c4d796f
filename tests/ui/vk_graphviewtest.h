// A graph document that holds every element kind the view draws, shared by the console and the
// window tests of the graph view.
#pragma once

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "game/vk_path.h"
#include "ui/vk_grapheditor.h"

// Nodes "alpha" (10, 100) red and "beta" (200, 100) green joined by the yellow link "go"; "gamma"
// (10, 180) white with the blue bitmap 0 and a link to no node; the event "ev" (220, 10, 60 x 30) in
// (90, 60, 150), the event "bm" (150, 10, 40 x 20) with bitmap 0; the path "route" through (20,
// 20), (80, 60), (140, 20) in the plane; a background of (10, 20, 30).
inline vk_tgrapheditor *vk_graphviewtest_document() {
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_grapheditor_setbackgroundcolor(g, 255, 10, 20, 30);
  vk_tbitmap *blue = vk_bitmap_create("blue", 2, 2, 32);
  vk_bitmap_drawbox(blue, 0, 0, 2, 2, 255, 0, 0, 255, 0, 255, 255, 255, 255);
  vk_grapheditor_insertbitmap(g, blue);
  const struct {
    const char *name;
    int x, y, r, gr, b, bitmap;
  } nodes[] = {{"alpha", 10, 100, 200, 40, 40, -1}, {"beta", 200, 100, 40, 200, 40, -1}, {"gamma", 10, 180, 255, 255, 255, 0}};
  for (int i = 0; i < 3; i++) {
    vk_grapheditor_insertnode(g);
    vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, i);
    vk_grapheditor_nodesetname(n, nodes[i].name);
    vk_grapheditor_nodesetpos(n, nodes[i].x, nodes[i].y);
    vk_grapheditor_nodesetcolor(n, 255, nodes[i].r, nodes[i].gr, nodes[i].b);
    vk_grapheditor_nodesetbitmap(g, n, nodes[i].bitmap);
  }
  vk_tgrapheditornode *alpha = vk_grapheditor_getindexednode(g, 0);
  vk_grapheditor_nodeinsertlink(g, alpha, 1);
  vk_tgrapheditorlink *go = vk_grapheditor_nodegetindexedlink(alpha, 0);
  vk_grapheditor_linksetname(go, "go");
  vk_grapheditor_linksetcolor(go, 255, 250, 250, 0);
  vk_tgrapheditornode *gamma = vk_grapheditor_getindexednode(g, 2);
  vk_grapheditor_nodeinsertlink(g, gamma, 0);
  vk_grapheditor_linksettargetnode(vk_grapheditor_nodegetindexedlink(gamma, 0), 7);
  const struct {
    const char *name;
    int x, y, sx, sy, r, gr, b, bitmap;
  } events[] = {{"ev", 220, 10, 60, 30, 90, 60, 150, -1}, {"bm", 150, 10, 40, 20, 255, 255, 255, 0}};
  for (int i = 0; i < 2; i++) {
    vk_grapheditor_insertevent(g);
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    vk_grapheditor_eventsetname(e, events[i].name);
    vk_grapheditor_eventsetpos(e, events[i].x, events[i].y);
    vk_grapheditor_eventsetsize(e, events[i].sx, events[i].sy);
    vk_grapheditor_eventsetcolor(e, 255, events[i].r, events[i].gr, events[i].b);
    vk_grapheditor_eventsetbitmap(g, e, events[i].bitmap);
  }
  vk_tpath *route = vk_path_new();
  vk_path_setname(route, "route");
  const float keys[3][2] = {{20, 20}, {80, 60}, {140, 20}};
  for (int k = 0; k < 3; k++) {
    vk_path_insertkey(route, k);
    vk_path_setkey(route, k, keys[k][0], 0, keys[k][1], 0, 0, 0);
  }
  vk_grapheditor_insertpath(g, route);
  return g;
}
