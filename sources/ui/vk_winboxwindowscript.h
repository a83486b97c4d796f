// Window toolkit: the window operations of the module's script table.
#pragma once

struct vk_tpimbinding;
extern const vk_tpimbinding vk_winboxwindow_bindings[];
extern const int vk_winboxwindow_nbbinding;
