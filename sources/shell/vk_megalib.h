// The megalib module: four script operations, built on the native interface layer.
#pragma once

// The module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_megalib_importcb();
int vk_megalib_ginstall();
// Registers the import callback once more, up to the pair that start-up makes (the list of the
// modules' callbacks and this second registration): further calls add nothing.
void vk_megalib_registerimport();
void vk_megalib_install();
void vk_megalib_uninstall();
void vk_megalib_tokamakinstall();
void vk_megalib_tokamakuninstall();
