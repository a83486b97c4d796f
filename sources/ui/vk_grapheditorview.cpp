// The native side of graph documents: the refs (type templates) applied to nodes and links.
#include "core/vk_str.h"
#include "file/vk_field.h"
#include "ui/vk_grapheditorprivate.h"

using namespace vk_grapheditorprivate;

namespace {

// Brings field f to the keys of template t, in t's order: a key of the same name at the same index
// takes t's control text and keeps its value; one found further on is moved there (its value kept);
// a missing one is inserted from t. Keys that t lacks end up last and are removed. A template
// without a field changes nothing.
void synchronise(vk_tfield *f, vk_tfield *t) {
  if (f == nullptr || t == nullptr) return;
  const int n = vk_field_getnbkey(t);
  for (int i = 0; i < n; i++) {
    const char *name = vk_field_getindexedkeyname(t, i);
    if (i < vk_field_getnbkey(f) && vk_str_cmpcase(vk_field_getindexedkeyname(f, i), name) == 0) {
      vk_field_setindexedkeycontrol(f, i, vk_field_getindexedkeycontrol(t, i));
      continue;
    }
    int j = vk_field_getkeyindex(f, name);
    if (j > i)
      vk_field_moveindexedkeytopos(f, j, i);
    else if (j < 0)
      vk_field_insertindexedkey(f, i, name, vk_field_getindexedkeyvalue(t, i), vk_field_getindexedkeycontrol(t, i));
  }
  while (vk_field_getnbkey(f) > n) vk_field_deletekey(f, vk_field_getnbkey(f) - 1);
}

}  // namespace

void vk_grapheditor_applyrefs(vk_tgrapheditor *graph) {
  if (graph == nullptr) return;
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tgrapheditornode *node = &nodes(graph)[i];
    for (int r = 0; r < graph->nbref; r++) {
      vk_tgrapheditorref *ref = &refs(graph)[r];
      if (vk_str_cmpcase(ref->type, node->type) != 0) continue;
      node->alpha = ref->alpha, node->red = ref->red, node->green = ref->green, node->blue = ref->blue;
      node->bitmap = ref->bitmap;
      synchronise(node->field, ref->field);
    }
    for (int k = 0; k < node->nblink; k++) {
      vk_tgrapheditorlink *link = &links(node)[k];
      for (int r = 0; r < graph->nbref; r++) {
        vk_tgrapheditorref *ref = &refs(graph)[r];
        if (vk_str_cmpcase(ref->type, link->type) != 0) continue;
        link->alpha = ref->alpha, link->red = ref->red, link->green = ref->green, link->blue = ref->blue;
        synchronise(link->field, ref->field);
      }
    }
  }
}
