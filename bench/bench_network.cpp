// 256 MiB over loopback through the network module's blocking write and read (128 MiB each way)
// beside a plain blocking send/recv loop over the same kind of connection; the far end is a
// thread with plain sockets in both cases. Then 64 MiB as mode-0 messages of 64 KiB between two
// transfers beside the plain loop moving the same bytes. Last, an HTTP GET of 100 MiB from nginx
// beside curl fetching the same file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "network/vk_networkhttp.h"
#include "network/vk_networktransfert.h"

namespace {

// Bytes sent each way in a pass. 128 << 20 is 134,217,728 and fits an int; the total of both ways
// is computed as long long.
const int khalf = 128 << 20;

// A listening socket on 127.0.0.1 and a free port.
int listener(int *port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The port stays 0, which lets bind pick a free one; getsockname then writes the chosen port
  // into the same structure.
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
  // From here the kernel completes connections by itself, so one thread can connect first and
  // accept afterwards.
  listen(s, 4);
  *port = ntohs(sa.sin_port);
  return s;
}

int plainconnect(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  return s;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process. An error ends the loop without a
// report.
void sendall(int s, const uint8_t *p, int n) {
  while (n > 0) {
    ssize_t k = send(s, p, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (k <= 0) return;
    p += k;
    n -= static_cast<int>(k);
  }
}

// Loops until n bytes have arrived, as recv returns whatever is there. A result of 0 means the
// peer closed; the rest of the buffer is then left as it was.
void recvall(int s, uint8_t *p, int n) {
  while (n > 0) {
    ssize_t k = recv(s, p, static_cast<size_t>(n), 0);
    if (k <= 0) return;
    p += k;
    n -= static_cast<int>(k);
  }
}

void BM_network_readwrite(benchmark::State &state) {
  heaps h;
  vk_network_install();
  // Static because 384 MiB would not fit on a stack; both sides of the comparison use the same
  // buffers.
  static uint8_t out[khalf], in[khalf], peerbuffer[khalf];
  for (int i = 0; i < khalf; i++) out[i] = static_cast<uint8_t>(i * 7);
  int port;
  int l = listener(&port);
  std::string address = "127.0.0.1," + std::to_string(port);
  vk_tnetworkhandle *engine = vk_network_clientconnect(address.c_str());
  // Each accept follows its own connect, so the queue holds one connection at a time and the peers
  // cannot be swapped.
  int enginepeer = accept(l, nullptr, nullptr);
  int plain = plainconnect(port);
  int plainpeer = accept(l, nullptr, nullptr);
  versus(
      state,
      [&] {
        // The far end must read while this thread writes: 128 MiB is more than the socket buffers
        // hold, and a blocking write with no reader would never finish. The join keeps the two
        // directions from overlapping in peerbuffer.
        std::thread drain([&] { recvall(enginepeer, peerbuffer, khalf); });
        vk_network_write(engine, out, khalf);
        drain.join();
        std::thread fill([&] { sendall(enginepeer, peerbuffer, khalf); });
        vk_network_read(engine, in, khalf);
        fill.join();
      },
      [&] {
        std::thread drain([&] { recvall(plainpeer, peerbuffer, khalf); });
        sendall(plain, out, khalf);
        drain.join();
        std::thread fill([&] { sendall(plainpeer, peerbuffer, khalf); });
        recvall(plain, in, khalf);
        fill.join();
      },
      2LL * khalf);
  close(plain);
  close(plainpeer);
  close(enginepeer);
  close(l);
  vk_network_disconnect(engine);
  vk_network_uninstall();
}
// With manual time the library uses the time reported through state instead of its own clock.
BENCHMARK(BM_network_readwrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The total is exactly 1,024 messages, so counters that advance by kmessage land on kmessages
// without overshooting.
const int kmessage = 64 << 10, kmessages = 64 << 20;

void BM_network_transfert(benchmark::State &state) {
  heaps h;
  vk_stream_install();
  vk_network_install();
  static uint8_t out[kmessage], in[kmessages];
  for (int i = 0; i < kmessage; i++) out[i] = static_cast<uint8_t>(i * 7);
  int port;
  int l = listener(&port);
  // The listener served only to find a free port; it is closed so that the engine's server can
  // take that port.
  close(l);
  std::string address = "127.0.0.1," + std::to_string(port);
  // The result is not used here; after the client connects, the same call is repeated until it
  // yields the server's handle.
  vk_network_serverconnect(address.c_str());
  vk_tnetworkhandle *client = vk_network_clientconnect(address.c_str()), *server = nullptr;
  while (server == nullptr) server = vk_network_serverconnect(address.c_str());
  vk_tnetworktransfert *a = vk_network_inserttransfert(3 * 64 + 1), *b = vk_network_inserttransfert(3 * 64 + 1);
  vk_network_transfertsethandle(a, server);
  vk_network_transfertsethandle(b, client);
  vk_network_transfertsetstreamsyncmode(a, 1);
  // Overwrites port, which is harmless to the engine's pair because address was already built from
  // the earlier value.
  int l2 = listener(&port);
  int plain = plainconnect(port);
  int plainpeer = accept(l2, nullptr, nullptr);
  versus(
      state,
      [&] {
        // Both count bytes: queued what a has accepted, received what b has delivered. One thread
        // drives both ends, so each round fills a, runs a and b once, then empties b.
        int queued = 0, received = 0;
        while (received < kmessages) {
          while (queued < kmessages) {
            vk_tstream *s = vk_network_transfertallocstream(a);
            memcpy(vk_stream_writebuffer(s, kmessage), out, kmessage);
            // When a refuses the message, the stream is still the caller's and is given back.
            // queued has not moved, so the next round builds the same message again.
            if (!vk_network_transfertwritestream(a, 1, queued, s)) {
              vk_network_transfertdeallocstream(a, s);
              break;
            }
            queued += kmessage;
          }
          vk_network_transfertmanagestream(a);
          vk_network_transfertmanagestream(b);
          int type, id;
          while (vk_tstream *s = vk_network_transfertreadstream(b, &type, &id)) received += vk_stream_getsize(s);
          // The turn comes back to a through b's empty turns.
        }
      },
      [&] {
        std::thread drain([&] { recvall(plainpeer, in, kmessages); });
        // Sends the same 64 KiB block 1,024 times, matching the message size of the engine's side.
        for (int sent = 0; sent < kmessages; sent += kmessage) sendall(plain, out, kmessage);
        drain.join();
      },
      kmessages);
  close(plain);
  close(plainpeer);
  close(l2);
  vk_network_deletetransfert(a);
  vk_network_deletetransfert(b);
  vk_network_uninstall();
  vk_stream_uninstall();
}
BENCHMARK(BM_network_transfert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const int khttp = 100 << 20;

void BM_network_httpget(benchmark::State &state) {
  heaps h;
  vk_network_install();
  // A writable array, because mkdtemp replaces the X's in place.
  char dir[] = "/tmp/vkbenchhttpXXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  std::string file = std::string(dir) + "/big";
  FILE *f = fopen(file.c_str(), "wb");
  static uint8_t chunk[1 << 20];
  for (int i = 0; i < (1 << 20); i++) chunk[i] = static_cast<uint8_t>(i * 13);
  // khttp >> 20 is 100, so the 1 MiB chunk is written 100 times.
  for (int i = 0; i < khttp >> 20; i++) fwrite(chunk, 1, sizeof chunk, f);
  fclose(f);
  int port;
  close(listener(&port));
  pid_t server = fork();
  if (server == 0) {
    // exec keeps the process id, so the kill and waitpid below reach the process started here.
    execl("/bin/bash", "bash", VK_BENCH_NGINX, dir, std::to_string(port).c_str(), static_cast<char *>(nullptr));
    // Reached only if execl fails. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it copied from the parent.
    _exit(127);
  }
  std::string address = "127.0.0.1,/big," + std::to_string(port);
  std::string url = "curl -s -o /dev/null http://127.0.0.1:" + std::to_string(port) + "/big";
  // The response head comes on top of the file.
  int size = khttp + 4096;
  // Waits for the server to start: up to 200 tries with 20 ms between them, about 4 seconds,
  // ending at the first open that succeeds.
  for (int i = 0; i < 200; i++) {
    vk_tnetworkhttp *probe = vk_network_httpdownloadopen(address.c_str(), "", nullptr, 1);
    if (probe != nullptr) {
      vk_network_httpdownloadclose(probe);
      break;
    }
    usleep(20000);
  }
  versus(
      state,
      [&] {
        vk_tnetworkhttp *http = vk_network_httpdownloadopen(address.c_str(), "", nullptr, size);
        if (http == nullptr) return;
        // Polls without sleeping until the result turns negative, so no wait is added to the
        // transfer.
        while (vk_network_httpdownloadprocess(http) >= 0) {
        }
        vk_network_httpdownloadclose(http);
      },
      [&] {
        // Each pass also pays for starting a shell and curl.
        if (system(url.c_str()) != 0) fprintf(stderr, "curl failed\n");
      },
      khttp);
  kill(server, SIGTERM);
  // Waits for the server process to end before its directory is removed, and leaves no zombie
  // behind.
  waitpid(server, nullptr, 0);
  std::string command = std::string("rm -rf ") + dir;
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir);
  vk_network_uninstall();
}
BENCHMARK(BM_network_httpget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
