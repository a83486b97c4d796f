// Platform hooks of this machine, called by the driver's start and stop.
#pragma once

#include "driver/vk_driver.h"

void vk_driver_linuxpreinstall();
void vk_driver_linuxinstall(vk_tdriverplatformextension *platformextension);
void vk_driver_linuxuninstall();
void vk_driver_linuxpostuninstall();

// Copies an engine file name into dst (512 bytes) in this platform's form, the caller's text
// left as it is; a null name gives an empty one.
void vk_driver_linuxtoplatform(char *dst, const char *src);
