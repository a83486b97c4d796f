// System module: command line, debug level, log switch, fatal report and the shared checksums.
#pragma once

#include "core/vk_types.h"

void vk_sys_install();
void vk_sys_uninstall();

const char *vk_sys_getcommandline();
void vk_sys_setcommandline(const char *command);

int vk_sys_getdebugmode();
void vk_sys_setdebugmode(int mode);

const char *vk_sys_getlogfilename();
void vk_sys_setlogfilename(const char *filename);
int vk_sys_islogenabled();

// The fatal report: prints, and unless the debug level is 0 shows a box and may end the process.
void vk_sys_interrupt(const char *message, const char *file, int line);

// One step of the reflected CRC-32 (polynomial 0xEDB88320), no inversion.
uint32_t vk_sys_getcrc(uint32_t crc, uint8_t byte);
extern const uint32_t vk_sys_crctable[256];
