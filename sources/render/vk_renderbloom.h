// The bloom post effect: the frame rendered so far, copied into a material's texture and laid back
// over the clipping window as a slightly enlarged, blended full-window sprite.
#pragma once

// Inside a 3D frame, after the scene: materialindex of the engine's uploaded materials, render the
// overlay's render type, blendfactor 0..255 (4 or less draws nothing), zoomfactor 0..256 in
// sixteenths of a 2D unit. Leaves shader row 0 set for the overlay.
void vk_render_bloom(int materialindex, int render, int blendfactor, int zoomfactor);
