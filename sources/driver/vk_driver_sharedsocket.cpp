// Connection records of the TCP layers: the connection text's fields, the list of open records and
// the outcome of a transfer. The sockets themselves are each platform's.
#include <vector>

#include "core/vk_mem.h"
#include "core/vk_pimfield.h"
#include "core/vk_str.h"
#include "driver/vk_driver_shared.h"

namespace {

// Keeps the connection records in creation order and turns transfer results into byte counts. A
// record joins the list in vk_driver_connectionnew and leaves it in vk_driver_connectionfree, and
// vk_driver_connectionknown checks a pointer against that list without reading through it. A port
// of -1 marks a connection that has ended.
std::vector<vk_tdriverconnection *> g_connections;

}  // namespace

int vk_driver_connectionfields(const char *text, char *address) {
  vk_pim_getfield(address, text ? text : "", 0);
  vk_tstring port;
  if (text == nullptr || vk_pim_getfield(port, text, 1) < 0) port[0] = 0;
  return vk_str_dectoint(port);
}

vk_tdriverconnection *vk_driver_connectionnew(const char *address, int port) {
  auto *c = static_cast<vk_tdriverconnection *>(vk_mem_clearalloc(sizeof(vk_tdriverconnection), VK_HERE));
  vk_str_copy(c->address, address);
  c->port = port;
  // Zero from the cleared block could be a real descriptor, so -1 stands for no socket.
  c->socket = -1;
  g_connections.push_back(c);
  return c;
}

bool vk_driver_connectionknown(const vk_tdriverconnection *connection) {
  for (vk_tdriverconnection *k : g_connections)
    if (k == connection) return true;
  return false;
}

// Frees the memory even when the record is not listed; the socket is not closed here.
void vk_driver_connectionfree(vk_tdriverconnection *connection) {
  for (size_t i = 0; i < g_connections.size(); i++)
    if (g_connections[i] == connection) {
      g_connections.erase(g_connections.begin() + static_cast<long>(i));
      break;
    }
  vk_mem_dealloc(connection, VK_HERE);
}

vk_tdriverconnection *vk_driver_connectionlast() { return g_connections.empty() ? nullptr : g_connections.back(); }

void vk_driver_connectiontrim() {
  if (g_connections.empty()) g_connections.shrink_to_fit();
}

// Gives the byte count when n is above 0 and otherwise 0. The port turns -1 on a zero n with
// closedwhenzero or a negative n with failed; a negative n without failed leaves the record
// unchanged.
int vk_driver_connectiontransferred(vk_tdriverconnection *connection, long n, bool closedwhenzero, bool failed) {
  if (n > 0) return static_cast<int>(n);
  if (n == 0) {
    if (closedwhenzero) connection->port = -1;
    return 0;
  }
  if (failed) connection->port = -1;
  return 0;
}

void vk_driver_networkgetaddress(vk_tdriverconnection *c, char *address) {
  if (address == nullptr) return;
  address[0] = 0;
  if (c == nullptr) return;
  vk_str_copy(address, c->address);
  vk_str_append(address, ",");
  vk_str_appenddec(address, c->port);
}
