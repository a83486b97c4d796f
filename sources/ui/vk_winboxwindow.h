// Window toolkit: what the window units share about a window beyond its record.
#pragma once

#include "ui/vk_winbox.h"

// Saves the screen under the window at its current place (the on-screen part only), and puts the
// last saved part back where it was taken. Nothing for a window that is not alive.
void vk_winboxprivate_savebackground(vk_twbwindow *window);
// With keepclient the client area is left as it is (the display covers it with the client
// bitmap at once).
void vk_winboxprivate_restorebackground(vk_twbwindow *window, bool keepclient = false);
// Frees the window's menu (kill).
void vk_winboxprivate_freewindowmenu(vk_twbwindow *window);
// The parts of a window's frame that follow its menu and its widgets (display).
void vk_winboxprivate_displaymenuheadings(vk_twbwindow *window);
void vk_winboxprivate_displaywidgets(vk_twbwindow *window);
// The client x on which menu heading number i is centred (display, and the event passes' hit
// test of the menu strip).
int vk_winboxprivate_headingcentre(int heading);
