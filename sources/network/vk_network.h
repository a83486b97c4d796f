// Network module.
#pragma once

#include "core/vk_types.h"

// Closes and frees every transfer.
void vk_network_transfertpurgeall();
