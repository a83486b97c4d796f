// Window toolkit: hooks of the event passes.
#pragma once

// The colour selector a click on a colour well opens (the selector dialogs install it): it edits
// the four components in place. Null: the well keeps its colour and is only repainted.
extern int (*vk_winbox_selectcolorhook)(int *alpha, int *red, int *green, int *blue);
