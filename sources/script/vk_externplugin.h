/* Plugin libraries: what a native plugin library exports and the table of engine entry points it
 * receives. This header is for plugin authors; it needs nothing else of the engine and compiles
 * as C or C++.
 *
 * A plugin library exports three functions with C linkage:
 *
 *   void vk_externplugin_install(vk_texternplugintable *table);   called once after loading
 *   void *vk_externplugin_uninstall(void);                        called before unloading
 *   void vk_externplugin_ginstall(void);                          must exist; never called
 *
 * The table is the library's own (each load gets a new one) and stays valid until the library's
 * uninstall entry has returned; the engine frees it afterwards, whatever that entry returns.
 *
 * The table holds 25 words of the platform's own width (8 bytes on x86-64, 4 on i386); every
 * entry is a plain function of the platform's C calling convention. Entries 1 to 8 read and write
 * the arguments of the running script operation (or the parameter slots while a registry callback
 * runs), 9 to 14 the 16 parameter slots, 15 to 24 work on the named-callback registry.
 *
 * Scripts hold 32-bit words: a pointer handed to a script or a slot (entries 8 and 14) must lie
 * below 4 GiB (the engine's own memory does; a library's static data or the C library's heap
 * usually does not). Entry 8 refuses any other with -1; entry 14 ignores it.
 *
 * Everything here runs on the engine's main thread only.
 *
 * When the library is unloaded, every registry entry whose function lies in the library is
 * removed and every script operation bound to such a function is unbound.
 *
 * A library written in C++ may also call the engine directly through the native interface layer
 * (shell/vk_morvelanlayer.h: the registry, memory files, the scripting runtime with class holders,
 * strings): the program that loads it exports its vk_ symbols. A bare file name is looked for in
 * the current directory and the executable's only. */
#ifndef VK_EXTERNPLUGIN_H
#define VK_EXTERNPLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* A registry entry (opaque) and a registry function: no machine arguments; its arguments are read
 * through entries 1 to 14. */
struct vk_tplugincallback;
typedef int (*vk_texternpluginfunction)(void);

typedef struct vk_texternplugintable {
  void *handle; /* 0: the library's handle */
  int (*getargumentstringonly)(int index, char *buffer512);           /* 1 */
  int (*getargumentstring)(int index, char *buffer512);               /* 2 */
  int (*getargumentint)(int index, int *value);                       /* 3 */
  int (*getargumentfloat)(int index, float *value);                   /* 4 */
  int (*getargumentvoid)(int index, void **value);                    /* 5 */
  int (*setargumentint)(int index, int value);                        /* 6 */
  int (*setargumentfloat)(int index, float value);                    /* 7 */
  int (*setargumentvoid)(int index, void *value);                     /* 8 */
  int (*callbackgetintparameter)(unsigned slot);                      /* 9 */
  void (*callbacksetintparameter)(unsigned slot, int value);          /* 10 */
  float (*callbackgetfloatparameter)(unsigned slot);                  /* 11 */
  void (*callbacksetfloatparameter)(unsigned slot, float value);      /* 12 */
  void *(*callbackgetvoidparameter)(unsigned slot);                   /* 13 */
  void (*callbacksetvoidparameter)(unsigned slot, void *value);       /* 14 */
  struct vk_tplugincallback *(*callbackinsert)(const char *name, vk_texternpluginfunction function,
                                               int flag);             /* 15 */
  void (*callbackdelete)(struct vk_tplugincallback *entry);           /* 16 */
  void (*callbackfree)(void);                                         /* 17 */
  struct vk_tplugincallback *(*callbackgetindexedfunction)(int index, char *name512,
                                                           vk_texternpluginfunction *function); /* 18 */
  struct vk_tplugincallback *(*callbackgetlastfunction)(struct vk_tplugincallback *entry, char *name512,
                                                        vk_texternpluginfunction *function);    /* 19 */
  struct vk_tplugincallback *(*callbackgetnextfunction)(struct vk_tplugincallback *entry, char *name512,
                                                        vk_texternpluginfunction *function);    /* 20 */
  struct vk_tplugincallback *(*callbackgetnamedfunction)(const char *name); /* 21 */
  int (*callbackrunintfunction)(struct vk_tplugincallback *entry);          /* 22 */
  float (*callbackrunfloatfunction)(struct vk_tplugincallback *entry);      /* 23 */
  void *(*callbackrunvoidfunction)(struct vk_tplugincallback *entry);       /* 24 */
} vk_texternplugintable;

#ifdef __cplusplus
static_assert(sizeof(vk_texternplugintable) == 25 * sizeof(void *), "the plugin table is 25 native words");
#else
_Static_assert(sizeof(vk_texternplugintable) == 25 * sizeof(void *), "the plugin table is 25 native words");
#endif

#ifdef __cplusplus
}
#endif

#endif
