// The engine's version.
#include "core/vk_version.h"

// Answers the version as one number and two separate texts; change them together.
int vk_morvelan_getversion() { return vk_engineversion; }
const char *vk_morvelan_getstringversion() { return "3400"; }
const char *vk_morvelan_getstringfullversion() { return "3.4.00.2014.07.26"; }
