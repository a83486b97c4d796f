// What the parts of the graph module share: list access and the hooks of the layers above.
#pragma once

#include "ui/vk_grapheditor.h"

namespace vk_grapheditorprivate {

extern const vk_tgrapheditorpathops *pathops;
extern const vk_tgrapheditorbaseops *baseops;
// Bumped by every change of a node list, a link list or a link's target: a hint for the copy of
// the links that reachability keeps (which checks what it relies on in any case).
extern uint32_t linkedits;

vk_tgrapheditorref *refs(vk_tgrapheditor *g);
vk_tgrapheditornode *nodes(vk_tgrapheditor *g);
vk_tgrapheditorlink *links(vk_tgrapheditornode *n);
vk_ref<vk_tbitmap> *bitmaps(vk_tgrapheditor *g);
vk_tgrapheditorevent *event(vk_tgrapheditor *g, int i);
int nbevent(vk_tgrapheditor *g);
vk_tpath *path(vk_tgrapheditor *g, int i);
int nbpath(vk_tgrapheditor *g);
char *pathname(vk_tpath *p);
void freepath(vk_tpath *p);

}  // namespace vk_grapheditorprivate
