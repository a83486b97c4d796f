// The entries that the table handed to a plugin library and the table of the driver's start take
// alike: the argument accessors 1 to 7 and the registry 15 to 24, each the engine operation itself.
// Entries 0 and 8 to 14 differ between the two tables (word widths, slot index types, the refusal
// of addresses a script cannot hold) and each table fills them itself.
#pragma once

#include "script/vk_pim.h"
#include "script/vk_plugin.h"

template <class T>
void vk_plugin_fillcommonentries(T *t) {
  t->getargumentstringonly = vk_pim_getargumentstringonly;
  t->getargumentstring = vk_pim_getargumentstring;
  t->getargumentint = vk_pim_getargumentint;
  t->getargumentfloat = vk_pim_getargumentfloat;
  t->getargumentvoid = vk_pim_getargumentvoid;
  t->setargumentint = vk_pim_setargumentint;
  t->setargumentfloat = vk_pim_setargumentfloat;
  t->callbackinsert = vk_plugin_callbackinsert;
  t->callbackdelete = vk_plugin_callbackdelete;
  t->callbackfree = vk_plugin_callbackfree;
  t->callbackgetindexedfunction = vk_plugin_callbackgetindexedfunction;
  t->callbackgetlastfunction = vk_plugin_callbackgetlastfunction;
  t->callbackgetnextfunction = vk_plugin_callbackgetnextfunction;
  t->callbackgetnamedfunction = vk_plugin_callbackgetnamedfunction;
  t->callbackrunintfunction = vk_plugin_callbackrunintfunction;
  t->callbackrunfloatfunction = vk_plugin_callbackrunfloatfunction;
  t->callbackrunvoidfunction = vk_plugin_callbackrunvoidfunction;
}
