// HTTP/1.0 requests over a network connection: a download (GET) delivers the raw response, an
// upload (POST) sends a body and drops the answer. Each process call moves at most one block.
#pragma once

#include "core/vk_types.h"
#include "network/vk_network.h"

enum { vk_networkhttp_blocksize = 65536 };

struct vk_tnetworkhttp {
  vk_ref<vk_tnetworkhandle> connection;
  vk_ref<uint8_t> buffer;  // the caller's, or null
  int32_t size;            // download: bytes wanted; upload: the body's size
  int32_t file;            // file handle, or -1
  vk_ref<uint8_t> block;   // vk_networkhttp_blocksize bytes of its own
  int32_t count;           // bytes received or sent so far
};
static_assert(sizeof(vk_tnetworkhttp) == 24, "request record is six words");

// Address: "host target port" (fields split on blanks or commas). Null when the host or target
// holds blanks or control characters, when no connection can be made within 10 seconds, or when
// it is lost while the head goes out.
vk_tnetworkhttp *vk_network_httpdownloadopen(const char *address, const char *filename, void *buffer, int size);
// The count so far; -1 when done, -2 when the server closed before size bytes.
int vk_network_httpdownloadprocess(vk_tnetworkhttp *http);
int vk_network_httpdownloadclose(vk_tnetworkhttp *http);
vk_tnetworkhttp *vk_network_httpuploadopen(const char *address, const char *filename, void *buffer, int size);
int vk_network_httpuploadprocess(vk_tnetworkhttp *http);
int vk_network_httpuploadclose(vk_tnetworkhttp *http);
// Milliseconds the upload close waits for the answer per pass (0 restores 1000).
void vk_network_httpsetanswerpause(int milliseconds);
