// Extension calls of the platform: capability queries, the window title, machine names, the
// registry stand-in, opening addresses and documents, and menu and desktop shortcuts. Keys this
// platform does not serve are ignored (queries give 0 or null).
//
// Stand-ins on this machine: the registry is the text file "registry" in the engine's folder of
// the user's data folder, one line "ROOT\key\name=value" per value (roots in capitals); the
// shortcuts are desktop entries of type Link ("<name>.desktop") in the user's applications
// folder (in a sub-folder named by slot 3) and in the desktop folder ($XDG_DESKTOP_DIR, else
// ~/Desktop); addresses and documents open with xdg-open.
#pragma once

#include "core/vk_types.h"

enum {
  vk_driver_extnone = 0,
  vk_driver_extishardwarerender = 1,
  vk_driver_extishardwaresoundstreaming = 2,
  vk_driver_extishardwaretransform = 3,
  vk_driver_extishardwarestaticgeom = 4,
  vk_driver_extishardwareanimatedgeom = 5,
  vk_driver_extishardwaredynamicgeom = 6,
  vk_driver_extishardwarescreencapture = 7,
  vk_driver_extishardwaredynamictexture = 8,
  vk_driver_extishardwarerendertotexture = 9,
  // 10 is vk_driver_extfullscreenmode (vk_driver.h).
  vk_driver_extsetwindowname = 11,
  vk_driver_extgetvramusage = 12,
  vk_driver_extopenurl = 13,
  vk_driver_extgetosname = 14,
  vk_driver_extgetcpuname = 15,
  vk_driver_extgetgpuname = 16,
  vk_driver_extwindowsopenconsolewindow = 17,
  vk_driver_extwindowscloseconsolewindow = 18,
  vk_driver_extwindowssetcurrentregkey = 19,
  vk_driver_extwindowssetcurrentreglocation = 20,
  vk_driver_extwindowssetcurrentregkeyname = 21,
  vk_driver_extwindowssetcurrentregkeytargetbuffer = 22,
  vk_driver_extwindowsreadreg = 23,
  vk_driver_extwindowswritereg = 24,
  vk_driver_extwindowssetlinksourcefile = 25,
  vk_driver_extwindowssetlinksourceicon = 26,
  vk_driver_extwindowssetlinktargetdir = 27,
  vk_driver_extwindowssetlinktargetfile = 28,
  vk_driver_extwindowswritestartmenulink = 29,
  vk_driver_extwindowsdeletestartmenulink = 30,
  vk_driver_extwindowswritedesktoplink = 31,
  vk_driver_extwindowsdeletedesktoplink = 32,
  vk_driver_extnumber = 46,
};

int vk_driver_extgetint(int type);
float vk_driver_extgetfloat(int type);
// Key 14, 15 or 16: a text in the driver's result buffer (overwritten by the next query); else null.
void *vk_driver_extgetvoid(int type);
vk_long vk_driver_extgetlong(int type);
void vk_driver_extsetfloat(int type, float value);
// Key 11 names the engine window (when there is one); the slot keys (19 to 22, 25 to 28) keep a copy of the text. Key 22
// also keeps the text's address as the destination of the registry read.
void vk_driver_extsetvoid(int type, void *value);
void vk_driver_extsetlong(int type, vk_long value);
// Runs key 13 (open the address or file in the sys module's extension slot 0: http, https and
// mailto addresses and existing files only), 23, 24 (registry read and write; writes to HKLM and
// HKCR are refused) and 29 to 32 (shortcuts; names with separators or "..", and texts with line
// ends, are refused). Keys 17 and 18 do nothing here.
void vk_driver_extrun(int type);
