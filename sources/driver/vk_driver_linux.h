// Platform hooks of this machine, called by the driver's start and stop.
#pragma once

#include "driver/vk_driver.h"

void vk_driver_linuxpreinstall();
void vk_driver_linuxinstall(vk_tdriverplatformextension *platformextension);
void vk_driver_linuxuninstall();
void vk_driver_linuxpostuninstall();

// Low handle records for native pointers that may lie above 4 GiB (C streams, libraries): the
// handle is what the engine and scripts hold.
void *vk_driver_linuxhandlenew(void *native);
void *vk_driver_linuxhandleget(void *handle);
void vk_driver_linuxhandlefree(void *handle);

// Copies an engine file name into dst (512 bytes) in this platform's form, the caller's text
// left as it is; a null name gives an empty one.
void vk_driver_linuxtoplatform(char *dst, const char *src);
