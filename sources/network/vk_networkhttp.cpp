// HTTP/1.0 requests: the request head, then one block per process call.
#include "network/vk_networkhttp.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_version.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "script/vk_pim.h"

namespace {

// Runs an HTTP request as a sequence of open, repeated process calls and close. Opening resolves
// the host, connects, sends the request head and makes a record that owns the connection, a block
// buffer and an optional file. Each process call moves at most one block between the connection
// and the caller's buffer or file, advancing the record's count; it returns that count while
// running, -1 when done and -2 when the connection ended early. Closing releases what the record
// owns and returns the final count, so it is needed after -1 and -2 as well.
enum { kmaxconnect = 2000, kconnecttime = 10000, kanswerpasses = 16, kanswerpause = 1000 };

int g_answerpause = kanswerpause;

// Blanks and control characters would change the request's lines.
bool plain(const char *text) {
  // An empty host or target is refused too, as it would leave a gap in the request line.
  if (text[0] == 0) return false;
  // The unsigned cast lets bytes above 0x7F pass: where char is signed, 0xE9 would be -23 and be
  // refused as a control character.
  for (const char *p = text; *p; p++)
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) return false;
  return true;
}

bool sendline(vk_tnetworkhandle *c, const char *text) {
  vk_tstring line;
  vk_str_copy(line, text);
  int n = static_cast<int>(strlen(line));
  return vk_network_write(c, line, n) == n && vk_network_write(c, "\r\n", 2) == 2;
}

vk_tnetworkhttp *open(const char *address, const char *filename, void *buffer, int size, bool upload) {
  vk_tstring host, target, port, dotted, connect, line;
  if (address == nullptr || vk_pim_getfield(host, address, 0) < 0 || vk_pim_getfield(target, address, 1) < 0 ||
      vk_pim_getfield(port, address, 2) < 0 || !plain(host) || !plain(target))
    return nullptr;
  vk_network_getaddressbyname(host, dotted);
  // The lookup leaves dotted empty when it has no result; the host text is then given to the
  // driver as it stands.
  vk_str_copy(connect, dotted[0] ? dotted : host);
  vk_str_append(connect, ",");
  vk_str_append(connect, port);
  // Connects back to back, as long as neither the count nor the time runs out.
  vk_tnetworkhandle *c = nullptr;
  // Up to 2000 attempts within 10 seconds. The time is checked between attempts, so one slow
  // attempt can run past the end.
  int end = vk_driver_gettimercount() + kconnecttime;
  for (int i = 0; i < kmaxconnect && c == nullptr && vk_driver_gettimercount() < end; i++) c = vk_network_clientconnect(connect);
  if (c == nullptr) return nullptr;
  vk_str_copy(line, upload ? "POST " : "GET ");
  vk_str_append(line, target);
  vk_str_append(line, " HTTP/1.0");
  sendline(c, line);
  vk_str_copy(line, "Host: ");
  vk_str_append(line, host);
  sendline(c, line);
  vk_str_copy(line, "User-Agent: Morvelan Vk v");
  vk_str_append(line, vk_morvelan_getstringfullversion());
  sendline(c, line);
  if (upload) {
    sendline(c, "Connection: close");
    sendline(c, "Accept: *");
    sendline(c, "Content-Type: application/x-www-form-urlencoded");
    // Announces exactly size bytes; the upload process call pads missing data with zeros to keep
    // to that length.
    vk_str_copy(line, "Content-length: ");
    vk_str_appenddec(line, size);
    sendline(c, line);
  } else {
    sendline(c, "Accept: *");
    sendline(c, "Connection: close");
  }
  // The empty line ends the request head.
  sendline(c, "");
  // The results of the single lines are not looked at; a connection lost while sending the head is
  // caught here, before anything is allocated.
  if (!vk_network_getstatus(c)) {
    vk_network_disconnect(c);
    return nullptr;
  }
  // The record is zero-filled, so count starts at 0. The caller's buffer is not copied and must
  // stay valid while process calls are made.
  auto *http = static_cast<vk_tnetworkhttp *>(vk_mem_clearalloc(sizeof(vk_tnetworkhttp), VK_HERE));
  http->connection = c;
  http->buffer = static_cast<uint8_t *>(buffer);
  http->size = size;
  http->block = static_cast<uint8_t *>(vk_mem_alloc(vk_networkhttp_blocksize, VK_HERE));
  http->file = -1;
  if (filename != nullptr && filename[0] != 0) {
    // A download removes an earlier file of that name first; an upload needs its file as the
    // source.
    if (!upload) vk_file_kill(filename);
    int f = -1;
    vk_file_open(filename, &f, upload ? 1 : 0);
    // A file that fails to open does not stop the request: -1 makes the process calls skip it.
    http->file = vk_file_error == 0 ? f : -1;
  }
  return http;
}

// A closed connection: done when every byte moved (or none was asked for), else failed.
int ended(vk_tnetworkhttp *http) { return http->size == 0 || http->count == http->size ? -1 : -2; }

int close(vk_tnetworkhttp *http) {
  // Taken before the record is freed. The record goes last because it holds the connection, file
  // and block.
  int count = http->count;
  vk_network_disconnect(http->connection);
  if (http->file >= 0) vk_file_close(http->file);
  vk_mem_dealloc(http->block, VK_HERE);
  vk_mem_dealloc(http, VK_HERE);
  return count;
}

}  // namespace

vk_tnetworkhttp *vk_network_httpdownloadopen(const char *address, const char *filename, void *buffer, int size) {
  return open(address, filename, buffer, size < 0 ? 0 : size, false);
}

vk_tnetworkhttp *vk_network_httpuploadopen(const char *address, const char *filename, void *buffer, int size) {
  return open(address, filename, buffer, size < 0 ? 0 : size, true);
}

int vk_network_httpdownloadprocess(vk_tnetworkhttp *http) {
  if (!vk_network_getstatus(http->connection)) return ended(http);
  // This blocks until a whole block has arrived, the connection ends or a stop rule of the
  // blocking read applies. The answer is stored as received, with its status line and headers,
  // since nothing here parses it.
  int n = vk_network_read(http->connection, http->block, vk_networkhttp_blocksize);
  // Bytes beyond the requested size are dropped: with size 1000 and count 900, a read of 300 keeps
  // 100.
  if (n > http->size - http->count) n = http->size - http->count;
  if (n > 0) {
    if (http->buffer.get() != nullptr) memcpy(http->buffer.get() + http->count, http->block, static_cast<size_t>(n));
    if (http->file >= 0) vk_file_write(http->file, http->block, n);
    http->count += n;
  }
  return http->count == http->size ? -1 : http->count;
}

int vk_network_httpuploadprocess(vk_tnetworkhttp *http) {
  if (!vk_network_getstatus(http->connection)) return ended(http);
  int piece = http->size - http->count;
  if (piece > vk_networkhttp_blocksize) piece = vk_networkhttp_blocksize;
  // Whatever neither the buffer nor the file gives goes out as zeros.
  memset(http->block, 0, static_cast<size_t>(piece));
  // The file is read after this copy into the same block, so its bytes replace the buffer's when
  // both are given.
  if (http->buffer.get() != nullptr) memcpy(http->block, http->buffer.get() + http->count, static_cast<size_t>(piece));
  if (http->file >= 0) vk_file_read(http->file, http->block, piece);
  int sent = vk_network_write(http->connection, http->block, piece);
  http->count += sent;
  if (http->count > http->size) http->count = http->size;
  return http->count == http->size ? -1 : http->count;
}

int vk_network_httpdownloadclose(vk_tnetworkhttp *http) { return close(http); }

int vk_network_httpuploadclose(vk_tnetworkhttp *http) {
  vk_network_write(http->connection, "\r\n", 2);
  // Gives the server time to answer before the disconnect. The answer is read into the block and
  // discarded, leaving count untouched. At the default pause, 16 passes sleep for up to 16
  // seconds, besides the time spent in the reads.
  for (int pass = 0; pass < kanswerpasses && vk_network_getstatus(http->connection); pass++) {
    vk_network_read(http->connection, http->block, vk_networkhttp_blocksize);
    vk_driver_sleep(g_answerpause);
  }
  return close(http);
}

// Zero or a negative value restores the default of 1000. The pause is shared by all uploads.
void vk_network_httpsetanswerpause(int milliseconds) { g_answerpause = milliseconds > 0 ? milliseconds : static_cast<int>(kanswerpause); }
