// TCP connections on POSIX sockets. Every socket is non-blocking once connected; the readiness
// tests are polls with a zero timeout. Writes never raise SIGPIPE: a closed peer shows as a
// broken record.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/vk_str.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driversocket.h"

namespace {

enum { kconnecttimeoutms = 5000 };

struct listener {
  int socket;
  int port;
};

struct socketstate {
  int installed;
  std::vector<listener> listeners;
};

socketstate g_net;

bool setnonblocking(int s) {
  int flags = fcntl(s, F_GETFL, 0);
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setoption(int s, int level, int name) {
  int on = 1;
  return setsockopt(s, level, name, &on, sizeof on) == 0;
}

// A new record with field 0 of the text as its address and field 1 as its port; fills the
// socket address. False (nothing made) when field 0 is not a dotted address.
vk_tdriverconnection *newconnection(const char *text, sockaddr_in *sa) {
  vk_tstring field;
  int port = vk_driver_connectionfields(text, field);
  memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  if (inet_pton(AF_INET, field, &sa->sin_addr) != 1) return nullptr;
  sa->sin_port = htons(static_cast<uint16_t>(port));
  return vk_driver_connectionnew(field, port);
}

void dropconnection(vk_tdriverconnection *c) {
  if (c->socket >= 0) close(c->socket);
  vk_driver_connectionfree(c);
}

// The listening socket of a port, made at the first server connect on it: bound to the address
// asked for, address reuse set before the bind. -1 when it cannot be made (nothing is kept).
int listenon(const sockaddr_in &sa, int port) {
  for (const listener &l : g_net.listeners)
    if (l.port == port) return l.socket;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (!setoption(s, SOL_SOCKET, SO_REUSEADDR) || bind(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 ||
      !setoption(s, IPPROTO_TCP, TCP_NODELAY) || !setnonblocking(s) || listen(s, 0) != 0) {
    close(s);
    return -1;
  }
  g_net.listeners.push_back({s, port});
  return s;
}

// Waits for a non-blocking connect to finish; true when it did.
bool waitconnected(int s) {
  pollfd p = {s, POLLOUT, 0};
  int r;
  do r = poll(&p, 1, kconnecttimeoutms);
  while (r < 0 && errno == EINTR);
  if (r != 1) return false;
  int error = 0;
  socklen_t len = sizeof error;
  return getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

bool usable(vk_tdriverconnection *c) { return g_net.installed && c != nullptr && c->port != -1; }

// The end of a receive or send (n its result, errno its failure).
int transferred(vk_tdriverconnection *c, ssize_t n, bool closedwhenzero) {
  bool failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  return vk_driver_connectiontransferred(c, n, closedwhenzero, failed);
}

bool ready(vk_tdriverconnection *c, short events) {
  pollfd p = {c->socket, events, 0};
  if (poll(&p, 1, 0) < 0 && errno != EINTR) {
    c->port = -1;
    return false;
  }
  return true;
}

}  // namespace

int vk_driver_networkinstall() {
  g_net.installed = 1;
  return 0;
}

int vk_driver_networkisenabled() { return g_net.installed; }

void vk_driver_networkuninstall() {
  if (!g_net.installed) return;
  while (vk_tdriverconnection *c = vk_driver_connectionlast()) dropconnection(c);
  for (const listener &l : g_net.listeners) close(l.socket);
  g_net.listeners.clear();
  g_net.listeners.shrink_to_fit();
  vk_driver_connectiontrim();
  g_net.installed = 0;
}

vk_tdriverconnection *vk_driver_networkclientconnect(const char *address) {
  if (!g_net.installed) return nullptr;
  sockaddr_in sa;
  vk_tdriverconnection *c = newconnection(address, &sa);
  if (c == nullptr) return nullptr;
  c->socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = c->socket >= 0 && setnonblocking(c->socket);
  if (ok && connect(c->socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
    ok = errno == EINPROGRESS && waitconnected(c->socket);
  if (ok) ok = setoption(c->socket, SOL_SOCKET, SO_REUSEADDR);
  if (!ok) {
    dropconnection(c);
    return nullptr;
  }
  return c;
}

vk_tdriverconnection *vk_driver_networkserverconnect(const char *address) {
  if (!g_net.installed) return nullptr;
  sockaddr_in sa;
  vk_tdriverconnection *c = newconnection(address, &sa);
  if (c == nullptr) return nullptr;
  int l = listenon(sa, c->port);
  sockaddr_in peer;
  socklen_t len = sizeof peer;
  if (l >= 0) c->socket = accept4(l, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (c->socket < 0) {
    dropconnection(c);
    return nullptr;
  }
  inet_ntop(AF_INET, &peer.sin_addr, c->address, sizeof c->address);
  return c;
}

void vk_driver_networkdisconnect(vk_tdriverconnection *c) {
  if (g_net.installed && c != nullptr && vk_driver_connectionknown(c)) dropconnection(c);
}

int vk_driver_networkread(vk_tdriverconnection *c, void *buffer, int size) {
  if (!usable(c) || buffer == nullptr || size <= 0 || !ready(c, POLLIN)) return 0;
  return transferred(c, recv(c->socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT), true);
}

int vk_driver_networkwrite(vk_tdriverconnection *c, const void *buffer, int size) {
  if (!usable(c) || buffer == nullptr || size <= 0 || !ready(c, POLLOUT)) return 0;
  return transferred(c, send(c->socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL), false);
}

int vk_driver_networkgetstatus(vk_tdriverconnection *c) { return usable(c) ? 1 : 0; }

void vk_driver_networkgetaddressbyname(const char *name, char *address) {
  if (address == nullptr) return;
  address[0] = 0;
  if (name == nullptr || name[0] == 0) return;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return;
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, address, vk_stringsize);
  freeaddrinfo(found);
}
