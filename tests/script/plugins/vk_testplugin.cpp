// A plugin library for the tests, built on the plugin author's header and the native layer.
// Its install registers an import callback answering "morvelanvk.vk_testpluginN" (N is
// VK_TESTPLUGIN_ID), which binds "vk_testplugin_sum" (the sum of two int arguments read through the
// table); its uninstall appends N to the trace kept in parameter slot 15. Built without
// "vk_externplugin_ginstall" when VK_TESTPLUGIN_NOGINSTALL is set.
#include "script/vk_externplugin.h"
#include "shell/vk_morvelanlayer.h"

#define VK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace layer = vk_morvelanlayer;

vk_texternplugintable *g_table;
vk_texternplugintable *g_tables[2];  // the tables of the first two installs
int g_nbinstall, g_nbuninstall;
int g_static;  // an address of the library's own data

const char *importname() {
  static char name[] = "morvelanvk.vk_testpluginN";
  name[sizeof name - 2] = static_cast<char>('0' + VK_TESTPLUGIN_ID);
  return name;
}

int sum() {
  int a = 0, b = 0;
  g_table->getargumentint(0, &a);
  g_table->getargumentint(1, &b);
  return a + b;
}

int importcb() {
  const char *name = static_cast<const char *>(g_table->callbackgetvoidparameter(1));
  if (name == nullptr || layer::str::cmpcase(name, importname()) != 0) return 0;
  if (g_table->callbackgetintparameter(2) == 1) {
    auto *c = static_cast<vk_tpim *>(g_table->callbackgetvoidparameter(0));
    layer::pim::registerintfunction(vk_morvelanlayer_getholder(c), "vk_testplugin_sum", sum);
  }
  return 1;
}

int seven() { return 7; }
float half() { return 0.5f; }
int self() { return static_cast<int>(vk_ptrtoword(g_table)); }

}  // namespace

VK_EXPORT void vk_externplugin_install(vk_texternplugintable *table) {
  g_table = table;
  if (g_nbinstall < 2) g_tables[g_nbinstall] = table;
  g_nbinstall++;
  table->callbackinsert("vk_pim_importcb", importcb, 1);
}

VK_EXPORT void *vk_externplugin_uninstall() {
  g_nbuninstall++;
  g_table->callbacksetintparameter(15, g_table->callbackgetintparameter(15) * 10 + VK_TESTPLUGIN_ID);
  // Not the engine's memory: the engine must not release what this gives back.
  return &g_static;
}

#ifndef VK_TESTPLUGIN_NOGINSTALL
VK_EXPORT void vk_externplugin_ginstall() {}
#endif

VK_EXPORT int vk_testplugin_count(int which) { return which ? g_nbuninstall : g_nbinstall; }
VK_EXPORT vk_texternplugintable *vk_testplugin_table(int n) { return n >= 0 && n < 2 ? g_tables[n] : nullptr; }

// Calls every word of the table once (plugin-argument mode on, so that the argument accessors
// work on the parameter slots; slot 7 holds a low text "hello"); result[w] is 1 when word w had
// the effect it should. Frees the registry at the end (word 17).
VK_EXPORT void vk_testplugin_exercise(int *result) {
  vk_texternplugintable *t = g_table;
  char text[512];
  result[0] = t->handle != nullptr;
  t->callbacksetintparameter(3, 40);
  result[10] = t->callbackgetintparameter(3) == 40;
  int i = 0;
  result[3] = t->getargumentint(3, &i) >= 0 && i == 40;
  t->setargumentint(3, 41);
  result[6] = t->callbackgetintparameter(3) == 41;
  result[9] = t->callbackgetintparameter(16) == 0 && t->callbackgetintparameter(3) == 41;
  t->callbacksetfloatparameter(4, 1.5f);
  result[12] = t->callbackgetintparameter(4) == 0x3fc00000;
  float f = 0.0f;
  result[4] = t->getargumentfloat(4, &f) >= 0 && f == 1.5f;
  t->setargumentfloat(4, 2.5f);
  result[11] = t->callbackgetfloatparameter(4) == 2.5f;
  result[7] = result[11];
  // Pointers: the table is engine memory below 4 GiB; the library's own data may lie above it.
  bool wide = sizeof(void *) > 4 && reinterpret_cast<uintptr_t>(&g_static) > 0xffffffffu;
  t->callbacksetvoidparameter(5, t);
  t->callbacksetvoidparameter(6, t);
  t->callbacksetvoidparameter(6, &g_static);
  result[14] = t->callbackgetvoidparameter(5) == t && t->callbackgetvoidparameter(6) == (wide ? t : (void *)&g_static);
  result[13] = t->callbackgetvoidparameter(5) == t;
  void *p = nullptr;
  result[5] = t->getargumentvoid(5, &p) >= 0 && p == t;
  result[8] = t->setargumentvoid(5, &g_static) == (wide ? -1 : 0) && t->setargumentvoid(5, nullptr) >= 0 &&
              t->callbackgetvoidparameter(5) == nullptr;
  result[2] = t->getargumentstring(7, text) >= 0 && layer::str::cmp(text, "hello") == 0;
  result[1] = t->getargumentstringonly(7, text) >= 0;
  // The registry.
  vk_tplugincallback *a = t->callbackinsert("vk_testplugin_int", seven, 0);
  vk_tplugincallback *b = t->callbackinsert("vk_testplugin_float", reinterpret_cast<vk_texternpluginfunction>(reinterpret_cast<void (*)()>(half)), 0);
  vk_tplugincallback *c = t->callbackinsert("vk_testplugin_void", self, 0);
  result[15] = a && b && c && a != b;
  result[21] = t->callbackgetnamedfunction("vk_testplugin_int") == a;
  result[22] = t->callbackrunintfunction(a) == 7;
  result[23] = t->callbackrunfloatfunction(b) == 0.5f;
  result[24] = t->callbackrunvoidfunction(c) == t;
  vk_texternpluginfunction fn = nullptr;
  vk_tplugincallback *e = nullptr;
  for (int n = 0; (e = t->callbackgetindexedfunction(n, text, &fn)) != nullptr; n++)
    if (e == a) break;
  result[18] = e == a && fn != nullptr && layer::str::cmp(text, "vk_testplugin_int") == 0;
  result[20] = t->callbackgetnextfunction(a, text, &fn) == b && layer::str::cmp(text, "vk_testplugin_float") == 0;
  result[19] = t->callbackgetlastfunction(b, text, &fn) == a;
  t->callbackdelete(c);
  result[16] = t->callbackgetnamedfunction("vk_testplugin_void") == nullptr;
  t->callbackfree();
  result[17] = t->callbackgetindexedfunction(0, text, &fn) == nullptr && t->callbackgetnamedfunction("vk_testplugin_int") == nullptr;
}
