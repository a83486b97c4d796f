// Network module: TCP connections for scripts, with blocking and one-attempt raw transfers of
// bytes, typed values (little-endian on the wire), strings and packed data blocks. The module is
// installed by the script itself (vk_network_install) before any other network operation.
#pragma once

#include "core/vk_types.h"
#include "driver/vk_driversocket.h"

struct vk_txarray;

// The module state, one zero-filled record made at install.
struct vk_tnetwork {
  int32_t flags;                  // bit 0: debug mode
  vk_ref<vk_txarray> transfers;   // the transfers' records, made with the first one
  int32_t nberrorretry;           // empty attempts after which a blocking transfer gives up; 0 = never
  int32_t sendturns, lastsendturns;
  int32_t readblocks, lastreadblocks;
  int32_t writeblocks, lastwriteblocks;
  int32_t bytesread, lastbytesread;
  int32_t byteswritten, lastbyteswritten;
  int32_t milliseconds;
};
static_assert(sizeof(vk_tnetwork) == 56, "module state is fourteen words");

enum {
  vk_network_maxretry = 65535,
  vk_network_stringsize = 512,    // bytes of a string on the wire at most, terminator included
  vk_network_stalllimit = 30000,  // milliseconds without progress after which a blocking transfer stops
};

// The handle scripts hold: the driver's connection record.
typedef vk_tdriverconnection vk_tnetworkhandle;

void vk_network_install();
void vk_network_uninstall();
// The module state, or null when the module is not installed.
vk_tnetwork *vk_network_get();
int vk_network_isenabled();
int vk_network_getnberrorretry();
void vk_network_setnberrorretry(int nbretry);
int vk_network_getdebugmode();
void vk_network_setdebugmode(int flag);
// Milliseconds without a byte moved after which a blocking transfer stops even when nberrorretry
// is 0 (0 restores the default).
void vk_network_setstalllimit(int milliseconds);

vk_tnetworkhandle *vk_network_clientconnect(const char *address);
vk_tnetworkhandle *vk_network_serverconnect(const char *address);
void vk_network_disconnect(vk_tnetworkhandle *handle);
int vk_network_getstatus(vk_tnetworkhandle *handle);
void vk_network_getaddress(vk_tnetworkhandle *handle, char *address);
void vk_network_getaddressbyname(const char *name, char *address);
// Marks a handle broken: every later transfer on it moves nothing.
void vk_network_breakhandle(vk_tnetworkhandle *handle);

// Blocking transfers: the bytes moved (fewer when the connection closes, breaks or stays empty
// past the retry rule).
int vk_network_read(vk_tnetworkhandle *handle, void *buffer, int size);
int vk_network_write(vk_tnetworkhandle *handle, const void *buffer, int size);
// One attempt: *buffer and *size follow the bytes moved; 1 once *size has reached 0.
int vk_network_asyncread(vk_tnetworkhandle *handle, void **buffer, int *size);
int vk_network_asyncwrite(vk_tnetworkhandle *handle, const void **buffer, int *size);

int vk_network_readint8(vk_tnetworkhandle *handle, int *value);
int vk_network_readuint8(vk_tnetworkhandle *handle, int *value);
int vk_network_readint16(vk_tnetworkhandle *handle, int *value);
int vk_network_readuint16(vk_tnetworkhandle *handle, int *value);
int vk_network_readint(vk_tnetworkhandle *handle, int *value);
int vk_network_readfloat(vk_tnetworkhandle *handle, float *value);
int vk_network_readlong(vk_tnetworkhandle *handle, vk_long *value);
// A 32-bit script word, as a pointer.
int vk_network_readvoid(vk_tnetworkhandle *handle, void **value);
int vk_network_writeint8(vk_tnetworkhandle *handle, int value);
int vk_network_writeint16(vk_tnetworkhandle *handle, int value);
int vk_network_writeint(vk_tnetworkhandle *handle, int value);
int vk_network_writefloat(vk_tnetworkhandle *handle, float value);
int vk_network_writelong(vk_tnetworkhandle *handle, vk_long value);
int vk_network_writevoid(vk_tnetworkhandle *handle, void *value);

// A count n (text length + 1, at most 512) and the n bytes of the text with its terminator.
// Reading a count outside 1..512 reads nothing more, empties the string and breaks the handle.
int vk_network_readstring(vk_tnetworkhandle *handle, char *string);
int vk_network_writestring(vk_tnetworkhandle *handle, const char *string);
// size bytes, or with a crunch method (1-6) a packed size and the packed bytes. Reading a packed
// size below 0 or above the packer's room for size bytes reads nothing more and breaks the handle.
int vk_network_readdata(vk_tnetworkhandle *handle, int size, void *pointer, int pack);
int vk_network_writedata(vk_tnetworkhandle *handle, int size, const void *pointer, int pack);

// Closes and frees every transfer.
void vk_network_transfertpurgeall();

// Script binding.
int vk_network_importcb();
int vk_network_ginstall();
