// TCP connections of the platform: a client connect, a server connect that accepts one peer per
// call on a listening socket kept per port, non-blocking reads and writes, a status test and a
// host-name look-up. Addresses are texts of a dotted address and a port ("127.0.0.1,8000").
#pragma once

#include "core/vk_types.h"

// A connection: the address comes first, so the record also reads as the peer's address text.
struct vk_tdriverconnection {
  char address[vk_stringsize];  // the address given at connect; for an accepted peer its dotted address
  int port;                     // -1 once the connection is found broken
  int socket;
};
static_assert(sizeof(vk_tdriverconnection) == 520, "connection record layout");

int vk_driver_networkinstall();
void vk_driver_networkuninstall();
int vk_driver_networkisenabled();
// Null when no connection can be made; the client connect takes a dotted address only and waits
// at most 5 seconds. The server connect listens on field 0's address (0.0.0.0 for any) and the
// port, and returns the next waiting peer, or null when none waits (the port keeps listening).
vk_tdriverconnection *vk_driver_networkclientconnect(const char *address);
vk_tdriverconnection *vk_driver_networkserverconnect(const char *address);
void vk_driver_networkdisconnect(vk_tdriverconnection *connection);
// Bytes received or sent; 0 when none, when the record is null or broken, or on a failure
// (a closed peer marks the record broken).
int vk_driver_networkread(vk_tdriverconnection *connection, void *buffer, int size);
int vk_driver_networkwrite(vk_tdriverconnection *connection, const void *buffer, int size);
// 1 while the layer runs and the record is not broken.
int vk_driver_networkgetstatus(vk_tdriverconnection *connection);
// "address,port" of a record into address (512 bytes; cleared first, left empty for a null record).
void vk_driver_networkgetaddress(vk_tdriverconnection *connection, char *address);
// The first IPv4 address of a host name in dotted form, or empty.
void vk_driver_networkgetaddressbyname(const char *name, char *address);
