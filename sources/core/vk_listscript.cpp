// Script operations of the linked lists. A script holds a list as a variable with its head node:
// init, add, addlast and delete all take that variable as their first argument and write the new
// head back into it, so an empty list (a null head) is accepted. Other null nodes are reported.
#include "core/vk_list.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;
typedef vk_tlist node;

inline node *N(int n) { return static_cast<node *>(P(n)); }

#define VK_LISTNODE(name, n, result) \
  node *name = N(n);                 \
  VK_PIMSCRIPT_NULL(name, result)

template <node *(*op)(node *)>
void *neighbour() {
  VK_LISTNODE(n, 0, nullptr);
  return op(n);
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_list_ginstall", vk_list_ginstall),
    vk_pim_bindint("vk_list_init", [] {
      vk_tlisthandle head = N(0);
      vk_list_init(&head);
      out(0, head.get());
      return 0;
    }),
    vk_pim_bindint("vk_list_setpointer", [] {
      VK_LISTNODE(n, 0, 0);
      vk_list_setpointer(n, P(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_list_getpointer", []() -> void * {
      VK_LISTNODE(n, 0, nullptr);
      return vk_list_getpointer(n);
    }),
    vk_pim_bindint("vk_list_add", [] {
      vk_tlisthandle head = N(0);
      VK_LISTNODE(n, 1, 0);
      vk_list_add(&head, n);
      out(0, head.get());
      return 0;
    }),
    vk_pim_bindint("vk_list_addlast", [] {
      vk_tlisthandle head = N(0);
      VK_LISTNODE(n, 1, 0);
      VK_LISTNODE(fresh, 2, 0);
      vk_list_addlast(&head, n, fresh);
      out(0, head.get());
      return 0;
    }),
    vk_pim_bindint("vk_list_addnext", [] {
      VK_LISTNODE(n, 0, 0);
      VK_LISTNODE(fresh, 1, 0);
      vk_list_addnext(n, fresh);
      return 0;
    }),
    vk_pim_bindint("vk_list_delete", [] {
      VK_LISTNODE(first, 0, 0);
      VK_LISTNODE(n, 1, 0);
      vk_tlisthandle head = first;
      vk_list_delete(&head, n);
      out(0, head.get());
      return 0;
    }),
    vk_pim_bindvoid("vk_list_getlast", neighbour<vk_list_getlast>),
    vk_pim_bindvoid("vk_list_getnext", neighbour<vk_list_getnext>),
};

}  // namespace

int vk_list_importcb() { return vk_pim_importmodule("vk_list", table, sizeof table / sizeof table[0]); }
int vk_list_ginstall() { return vk_list_importcb(); }
