// Network data: the input is what a peer sends over a loopback connection before it hangs up.
// The first byte chooses the reader: message transfers in cipher modes 0 to 4, with or without
// crunching, managed until the peer is gone, every message read; or the typed raw reads (values,
// strings, data blocks plain and packed) in an order the second byte picks.
#include <cstring>
#include <string>

#include "core/vk_scratchbuffer.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "network/vk_networktransfert.h"
#include "vk_fuzz.h"

namespace {

std::string g_address;

// A listening port of the engine's own, found once.
void listen() {
  if (g_address.empty()) g_address = vk_fuzz_listen(47000);
}

void transfert(vk_tnetworkhandle *h, int mode, int crunch) {
  vk_tnetworktransfert *t = vk_network_inserttransfert(16);
  vk_network_transfertsethandle(t, h);
  vk_network_transfertsetencryption(t, mode, "read key", "write key");
  vk_network_transfertsetcrunch(t, crunch);
  for (int i = 0; i < 2000 && vk_network_transfertgetstate(t) != vk_networktransfertstate_disconnected; i++) {
    vk_network_transfertmanagestream(t);
    int type, id;
    while (vk_tstream *s = vk_network_transfertreadstream(t, &type, &id)) {
      const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
      int n = vk_stream_getsize(s), sum = 0;
      for (int k = 0; k < n; k++) sum += p[k];
      (void)sum;
    }
  }
  vk_network_deletetransfert(t);
}

void raw(vk_tnetworkhandle *h, int order) {
  static char text[1024];
  static uint8_t block[70000];
  for (int k = 0; k < 8 && vk_network_getstatus(h); k++) {
    int value = 0;
    float f = 0;
    vk_long l = vk_long(0);
    switch ((order >> (k % 4)) % 6) {
      case 0: vk_network_readint8(h, &value); vk_network_readuint16(h, &value); break;
      case 1: vk_network_readint(h, &value); vk_network_readfloat(h, &f); break;
      case 2: vk_network_readlong(h, &l); break;
      case 3: vk_network_readstring(h, text); break;
      case 4: vk_network_readdata(h, 1000 + (order & 7) * 8000, block, 0); break;
      default: vk_network_readdata(h, 1000 + (order & 7) * 8000, block, 1); break;
    }
  }
}

// One connection: the peer's bytes, then the reader the form chooses.
void run(int form, int order, const uint8_t *data, size_t size) {
  vk_tnetworkhandle *peer = vk_network_clientconnect(g_address.c_str()), *h = nullptr;
  for (int i = 0; i < 1000 && h == nullptr && peer != nullptr; i++) h = vk_network_serverconnect(g_address.c_str());
  if (h != nullptr) {
    // The peer says everything at once and goes: the socket buffers hold up to a few hundred KiB.
    if (size > 0) vk_network_write(peer, data, static_cast<int>(size < 200000 ? size : 200000));
    vk_network_disconnect(peer);
    peer = nullptr;
    if (form % 11 < 10)
      transfert(h, form % 11 % 5, form % 11 >= 5 ? 5 : 0);
    else
      raw(h, order);
    vk_network_disconnect(h);
  }
  if (peer != nullptr) vk_network_disconnect(peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool warm = false;
  if (!warm) {
    // The module keeps what its first transfers set up (its transfer list, cipher and stream
    // pools): one message in every form before anything is counted.
    warm = true;
    listen();
    static const uint8_t message[] = {'H', 'E', 'A', 'D', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 'x'};
    for (int form = 0; form < 11; form++) run(form, 0, message, sizeof message);
    vk_stream_purgeall();
    vk_scratchbuffer_purge();
  }
  if (g_address.empty()) return 0;
  vk_fuzzinput in{data, size};
  int form = in.byte(), order = in.byte();
  int before = vk_fuzz_blocks();
  run(form, order, in.data, in.size);
  // The streams and scratch buffers kept for later transfers go back before the count.
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "network");
  return 0;
}
