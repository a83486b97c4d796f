// Window toolkit: the selectors, the file selector and the console window, in the forms they take
// while the toolkit draws no windows (console mode, or the toolkit not installed): nothing is
// shown, every selector answers "none chosen".
#pragma once

// Appends an entry to the global selection list (kept until the next selector clears it).
void vk_winbox_addselect(int level, const char *text, int colour);
// Number of entries of the global selection list.
int vk_winbox_getnbselect();
// Modal selector over the global selection list: the chosen index, or -1. The list is cleared.
int vk_winbox_select(const char *title, int *index, char *text, int x, int y, int flag);
int vk_winbox_listselect(int *index, char *text, int x, int y, int flag);
// Modal file selector: the name (512 bytes) stays empty when nothing is chosen.
void vk_winbox_fileselect(const char *title, const char *extensions, char *filename, int x, int y);
// The console window "Winbox console" until it is closed; nothing in console mode or without the
// toolkit (the progress unit).
void vk_winbox_consol(int x, int y);
