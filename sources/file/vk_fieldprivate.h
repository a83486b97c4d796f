// Shared between the units of the field module.
#pragma once

// Copies text into a buffer of size bytes, cut to size - 1 characters and terminated.
void vk_fieldprivate_copytext(char *dst, const char *src, int size);
// The graph document hooks registered from above (null when none), and the release of a field's
// document through them (the handle is dropped either way).
struct vk_tfieldgraphops;
const vk_tfieldgraphops *vk_fieldprivate_graphops();
struct vk_tfield;
void vk_fieldprivate_freegraph(vk_tfield *field);
