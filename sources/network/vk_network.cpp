// Network module.
#include "network/vk_network.h"

// No transfer is kept yet: there is nothing to close.
void vk_network_transfertpurgeall() {}
