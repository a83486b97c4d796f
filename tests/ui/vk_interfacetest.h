// 2D interfaces of the toolkit's tests and benchmarks: a document of that size, its widgets, the
// interface over it built through every stage without a level, and its release.
#pragma once

#include "file/vk_field.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"

// A document of a 2D interface of that size ("640 480").
inline vk_tgrapheditor *vk_interfacetest_document(const char *size) {
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_tfield *f = vk_field_new();
  vk_field_insertkey(f, "interfacetype", "2d", "");
  vk_field_insertkey(f, "interfacesize", size, "");
  vk_grapheditor_setfield(g, f);
  return g;
}

// A new enabled widget of that type, place and size; its keys, which the caller may add to.
inline vk_tfield *vk_interfacetest_widget(vk_tgrapheditor *g, const char *type, int x, int y, int sizex, int sizey) {
  vk_grapheditor_insertevent(g);
  vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, vk_grapheditor_getnbevent(g) - 1);
  vk_grapheditor_eventsetpos(e, x, y);
  vk_grapheditor_eventsetsize(e, sizex, sizey);
  vk_tfield *k = vk_field_new();
  vk_field_insertkey(k, "type", type, "");
  vk_field_insertkey(k, "enabled", "1", "");
  vk_grapheditor_eventsetfield(e, k);
  return k;
}

// The interface over the document (which it owns from then on), with that input mode (-1: the
// default), built through every stage without a level.
inline vk_tinterface *vk_interfacetest_make(vk_tgrapheditor *g, int inputmode = -1) {
  vk_tinterface *itf = vk_interface_new();
  vk_interface_setgrapheditor(itf, g);
  if (inputmode >= 0) vk_interface_setinputmode(itf, inputmode);
  vk_interface_preinstall(itf, nullptr);
  vk_interface_install(itf, nullptr);
  return itf;
}

inline void vk_interfacetest_release(vk_tinterface *itf) {
  vk_interface_uninstall(itf, nullptr);
  vk_interface_postuninstall(itf, nullptr);
  vk_interface_free(itf);
}
