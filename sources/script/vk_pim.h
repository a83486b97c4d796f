// The pim virtual machine: argument accessors used by every bound operation.
#pragma once

#include "core/vk_types.h"

struct vk_tpim;

// Arguments of the running bound operation (argument n = operand n + 1 of the calling instruction),
// or of the parameter slots while a registry callback runs. 0 on success, -1 otherwise.
int vk_pim_getargumentstringonly(int index, char *buffer);
int vk_pim_getargumentstring(int index, char *buffer);
int vk_pim_getargumentint(int index, int *value);
int vk_pim_getargumentfloat(int index, float *value);
int vk_pim_getargumentlong(int index, long *value);
int vk_pim_getargumentvoid(int index, void **value);
int vk_pim_setargumentint(int index, int value);
int vk_pim_setargumentfloat(int index, float value);
int vk_pim_setargumentlong(int index, long value);
int vk_pim_setargumentvoid(int index, void *value);

// Plugin-argument mode: the accessors read and write the plugin parameter slots.
int vk_pim_ispluginargument();
void vk_pim_pluginargumentbegin();
void vk_pim_pluginargumentend();
