// HTTP requests: the input is what the server answers. The first byte chooses the request: a
// download (GET) into a buffer of the size the next two bytes give (x16), a download of that many
// bytes without a buffer, or an upload (POST) of that many zero bytes (at most 4 KiB) whose close
// reads the answer; or, with no connection at all, a transfer message's payload as it comes off
// the wire, decrunched as a transfer with crunching does. The server is a listener of the
// engine's own on 127.0.0.1: it takes the request's connection, reads the request head, sends the
// rest of the input and hangs up, one connection per input.
#include <cstring>
#include <string>

#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "network/vk_networkhttp.h"
#include "network/vk_networktransfert.h"
#include "vk_fuzz.h"

namespace {

enum { kupload = 4096, kpasses = 100000 };
const size_t kanswer = 200000;

std::string g_address, g_port;

// A listening port of the engine's own, found once.
void listen() {
  if (!g_address.empty()) return;
  g_address = vk_fuzz_listen(48000);
  g_port = g_address.substr(g_address.find(',') + 1);
  vk_network_httpsetanswerpause(1);
}

// The server's side of one request: the head read, the answer sent, the connection closed.
void answer(const uint8_t *data, size_t size) {
  vk_tnetworkhandle *h = nullptr;
  for (int i = 0; i < 1000 && h == nullptr; i++) h = vk_network_serverconnect(g_address.c_str());
  if (h == nullptr) return;
  static uint8_t head[4096];
  void *at = head;
  int room = sizeof head;
  vk_network_asyncread(h, &at, &room);
  if (size > 0) vk_network_write(h, data, static_cast<int>(size < kanswer ? size : kanswer));
  vk_network_disconnect(h);
}

// Connections the listener still holds from an earlier request (one whose open gave up after
// connecting) are taken and closed: the listener queues one at most, and a full queue would keep
// the next request's connect waiting.
void drain() {
  while (vk_tnetworkhandle *h = vk_network_serverconnect(g_address.c_str())) vk_network_disconnect(h);
}

void request(int form, int size, const uint8_t *data, size_t length) {
  drain();
  const std::string address = "127.0.0.1,/fuzz," + g_port;
  if (form == 2) {
    if (size > kupload) size = kupload;
    vk_tnetworkhttp *http = vk_network_httpuploadopen(address.c_str(), nullptr, nullptr, size);
    if (http == nullptr) return;
    answer(data, length);
    for (int i = 0; i < kpasses && vk_network_httpuploadprocess(http) >= 0; i++) {
    }
    vk_network_httpuploadclose(http);
    return;
  }
  uint8_t *buffer = form == 0 && size > 0 ? static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE)) : nullptr;
  vk_tnetworkhttp *http = vk_network_httpdownloadopen(address.c_str(), nullptr, buffer, size);
  if (http != nullptr) {
    answer(data, length);
    int got = 0;
    for (int i = 0; i < kpasses && (got = vk_network_httpdownloadprocess(http)) >= 0; i++) {
    }
    int count = vk_network_httpdownloadclose(http);
    if (count < 0 || count > size || (got == -1 && count != size)) __builtin_trap();
  }
  vk_mem_dealloc(buffer, VK_HERE);
}

// A received payload as a transfer with crunching takes it.
void payload(const uint8_t *data, size_t size) {
  vk_tnetworktransfert *t = vk_network_inserttransfert(16);
  vk_network_transfertsetcrunch(t, 5);
  vk_tstream *s = vk_network_transfertallocstream(t);
  if (s != nullptr) {
    if (size > 0) memcpy(vk_stream_writebuffer(s, static_cast<int>(size)), data, size);
    vk_stream_start(s);
    vk_network_transfertdecrunchstream(t, s);
    const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
    int n = vk_stream_getsize(s), sum = 0;
    for (int k = 0; k < n; k++) sum += p[k];
    (void)sum;
    vk_network_transfertdeallocstream(t, s);
  }
  vk_network_deletetransfert(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool warm = false;
  if (!warm) {
    // The modules keep what their first use sets up (the transfer list, the stream pools).
    warm = true;
    listen();
    static const uint8_t reply[] = "HTTP/1.0 200 OK\r\n\r\nx";
    for (int form = 0; form < 4; form++) {
      if (form < 3 && !g_address.empty()) request(form, 16, reply, sizeof reply);
      if (form == 3) payload(reply, sizeof reply);
    }
    vk_stream_purgeall();
    vk_scratchbuffer_purge();
  }
  vk_fuzzinput in{data, size};
  int form = in.byte() % 4, wanted = in.word16() * 16;
  int before = vk_fuzz_blocks();
  if (form == 3)
    payload(in.data, in.size);
  else if (!g_address.empty())
    request(form, wanted, in.data, in.size);
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "http");
  return 0;
}
