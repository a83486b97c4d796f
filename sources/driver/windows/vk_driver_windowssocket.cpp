// TCP connections on WinSock 2.2. Every socket is non-blocking once made; the readiness tests are
// selects with a zero timeout, a connect waits a bounded time.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "core/vk_str.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driversocket.h"

namespace {

enum { kconnecttimeoutms = 5000 };

struct listener {
  SOCKET socket;
  int port;
};

struct socketstate {
  int installed;
  std::vector<listener> listeners;
};

socketstate g_net;

// The record keeps a socket as a 32-bit int: WinSock's handles are small numbers.
SOCKET sockof(const vk_tdriverconnection *c) { return static_cast<SOCKET>(static_cast<uintptr_t>(c->socket)); }
int wordof(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

bool setnonblocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

bool setoption(SOCKET s, int level, int name) {
  BOOL on = TRUE;
  return setsockopt(s, level, name, reinterpret_cast<const char *>(&on), sizeof on) == 0;
}

// A new record with field 0 of the text as its address and field 1 as its port; fills the
// socket address. Null (nothing made) when field 0 is not a dotted address.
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
  if (c->socket >= 0) closesocket(sockof(c));
  vk_driver_connectionfree(c);
}

// The listening socket of a port, made at the first server connect on it and bound to the
// address asked for. A socket that cannot listen is closed and nothing is kept.
SOCKET listenon(const sockaddr_in &sa, int port) {
  for (const listener &l : g_net.listeners)
    if (l.port == port) return l.socket;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  if (bind(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 || !setoption(s, IPPROTO_TCP, TCP_NODELAY) ||
      !setnonblocking(s) || listen(s, SOMAXCONN) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  g_net.listeners.push_back({s, port});
  return s;
}

// Waits for a non-blocking connect to finish; true when it did.
bool waitconnected(SOCKET s) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit = {kconnecttimeoutms / 1000, (kconnecttimeoutms % 1000) * 1000};
  if (select(0, nullptr, &writable, &failed, &limit) != 1 || !FD_ISSET(s, &writable)) return false;
  int error = 0;
  int len = sizeof error;
  return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &len) == 0 && error == 0;
}

bool usable(vk_tdriverconnection *c) { return g_net.installed && c != nullptr && c->port != -1; }

// The end of a receive or send (n its result, WinSock's last error its failure).
int transferred(vk_tdriverconnection *c, int n, bool closedwhenzero) {
  bool failed = n < 0 && WSAGetLastError() != WSAEWOULDBLOCK;
  return vk_driver_connectiontransferred(c, n, closedwhenzero, failed);
}

}  // namespace

int vk_driver_networkinstall() {
  if (g_net.installed) return 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  g_net.installed = 1;
  return 0;
}

int vk_driver_networkisenabled() { return g_net.installed; }

void vk_driver_networkuninstall() {
  if (!g_net.installed) return;
  while (vk_tdriverconnection *c = vk_driver_connectionlast()) dropconnection(c);
  for (const listener &l : g_net.listeners) closesocket(l.socket);
  g_net.listeners.clear();
  g_net.listeners.shrink_to_fit();
  vk_driver_connectiontrim();
  WSACleanup();
  g_net.installed = 0;
}

vk_tdriverconnection *vk_driver_networkclientconnect(const char *address) {
  if (!g_net.installed) return nullptr;
  sockaddr_in sa;
  vk_tdriverconnection *c = newconnection(address, &sa);
  if (c == nullptr) return nullptr;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  c->socket = wordof(s);
  bool ok = s != INVALID_SOCKET && setnonblocking(s);
  if (ok && connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
    ok = WSAGetLastError() == WSAEWOULDBLOCK && waitconnected(s);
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
  SOCKET l = listenon(sa, c->port);
  sockaddr_in peer;
  int len = sizeof peer;
  SOCKET s = l != INVALID_SOCKET ? accept(l, reinterpret_cast<sockaddr *>(&peer), &len) : INVALID_SOCKET;
  if (s == INVALID_SOCKET || !setnonblocking(s)) {
    if (s != INVALID_SOCKET) closesocket(s);
    dropconnection(c);
    return nullptr;
  }
  c->socket = wordof(s);
  inet_ntop(AF_INET, &peer.sin_addr, c->address, sizeof c->address);
  return c;
}

void vk_driver_networkdisconnect(vk_tdriverconnection *c) {
  if (g_net.installed && c != nullptr && vk_driver_connectionknown(c)) dropconnection(c);
}

int vk_driver_networkread(vk_tdriverconnection *c, void *buffer, int size) {
  if (!usable(c) || buffer == nullptr || size <= 0) return 0;
  return transferred(c, recv(sockof(c), static_cast<char *>(buffer), size, 0), true);
}

int vk_driver_networkwrite(vk_tdriverconnection *c, const void *buffer, int size) {
  if (!usable(c) || buffer == nullptr || size <= 0) return 0;
  return transferred(c, send(sockof(c), static_cast<const char *>(buffer), size, 0), false);
}

int vk_driver_networkgetstatus(vk_tdriverconnection *c) { return usable(c) ? 1 : 0; }

void vk_driver_networkgetaddressbyname(const char *name, char *address) {
  if (address == nullptr) return;
  address[0] = 0;
  if (name == nullptr || name[0] == 0) return;
  // The look-up needs WinSock running, whether or not the network module started it.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found != nullptr) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, address, vk_stringsize);
    freeaddrinfo(found);
  }
  WSACleanup();
}
