// HTTP/1.0 requests against servers started on 127.0.0.1: python3's http.server for downloads
// into a buffer and a file, and one-request peers that record a POST or close early.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/vk_xsession.h"
#include "network/vk_networkhttp.h"
#include "network/vk_networktest.h"

namespace {

// Moves known bytes over real connections to helper processes and compares what arrived byte for
// byte. Test content is written to a temporary directory, served or sent from there, and read back
// from the caller's buffer, the sink file or the peer's record. Each transfer is opened, driven by
// repeated process calls until the result is negative, then closed for the byte count. A result of
// -1 means the requested size is done, and -2 that the other end closed first. Peers must be
// listening before the open, and a record is read only after its peer has exited.
std::vector<uint8_t> content(int size) {
  std::vector<uint8_t> b(static_cast<size_t>(size));
  // i * 13 alone repeats every 256 bytes; the shifted term changes it every 2048, so a block out
  // of place shows. Byte 0 is 0, byte 2048 is 1.
  for (int i = 0; i < size; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + (i >> 11));
  return b;
}

std::vector<uint8_t> readfile(const std::string &name) {
  // A file that cannot be opened gives an empty vector, so the failure shows up in the caller's
  // comparison.
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writefile(const std::string &name, const std::vector<uint8_t> &bytes) {
  // The stream is closed when the function returns, so the file is complete before a server or an
  // upload reads it.
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class HttpTest : public VkNetworkPairTest {
 protected:
  void SetUp() override {
    VkNetworkPairTest::SetUp();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vkhttpXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    vk_network_httpsetanswerpause(10);
  }
  void TearDown() override {
    // Put back to 0 here because the setting lives in the module, not in this fixture.
    vk_network_httpsetanswerpause(0);
    std::string command = "rm -rf " + dir;
    EXPECT_EQ(system(command.c_str()), 0);
    VkNetworkPairTest::TearDown();
  }
  // Returns once the peer has printed its ready line, so the caller can connect without retrying.
  // The caller owns the process object and must keep it alive for the transfer.
  bool startpeer(vk_xtest::Process &peer, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/httppeer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return peer.start(argv, {}) && peer.waitline("ready", 30000) == "ready";
  }
  std::string dir;
};

// The body of a raw response: what follows the empty line.
std::vector<uint8_t> body(const uint8_t *response, int n) {
  std::string text(reinterpret_cast<const char *>(response), static_cast<size_t>(n));
  size_t at = text.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  return std::vector<uint8_t>(response + at + 4, response + n);
}

// GETs of 0 bytes, 100 kB and 1 MiB from a server on port that serves dir: the status line and
// headers come first, the body equals the file, in the buffer and in the file sink; a 404 is still
// done, and a longer answer stops at the size asked for. version is the server's HTTP version.
void checkdownloads(const std::string &dir, int port, const std::string &version) {
  // Fields as script operands split: the host ends at a blank or comma, the others at commas.
  std::string address = "localhost /f0," + std::to_string(port);
  // The servers are started without waiting for a ready line, so the open is retried until one
  // accepts.
  vk_tnetworkhttp *probe = nullptr;
  for (int i = 0; i < 200 && probe == nullptr; i++) {
    probe = vk_network_httpdownloadopen(address.c_str(), "", nullptr, 0);
    if (probe == nullptr) vk_driver_sleep(50);
  }
  ASSERT_NE(probe, nullptr) << "the server starts";
  EXPECT_EQ(vk_network_httpdownloadprocess(probe), -1) << "size 0 is done at once";
  EXPECT_EQ(vk_network_httpdownloadclose(probe), 0);

  // The extra 4096 bytes leave room for the status line and headers around the 1 MiB body. With
  // space left over, the transfer ends by the server's close (-2) and not by a full buffer (-1).
  static uint8_t buffer[(1 << 20) + 4096];
  for (int size : {0, 100000, 1 << 20}) {
    SCOPED_TRACE(size);
    std::string target = "127.0.0.1,/f" + std::to_string(size) + "," + std::to_string(port);
    std::string file = dir + "/got" + std::to_string(size);
    vk_tnetworkhttp *http = vk_network_httpdownloadopen(target.c_str(), file.c_str(), buffer, sizeof buffer);
    ASSERT_NE(http, nullptr);
    // The call limit turns a stalled transfer into a failed check instead of an endless loop.
    int result = 0, calls = 0;
    while ((result = vk_network_httpdownloadprocess(http)) >= 0 && calls < 100000) calls++;
    EXPECT_EQ(result, -2) << "the server closes before the buffer is full";
    int n = vk_network_httpdownloadclose(http);
    // 17 is the length of the whole status line: 8 for the version, 7 for " 200 OK" and 2 for the
    // line end.
    std::string text(reinterpret_cast<const char *>(buffer), 17);
    EXPECT_EQ(text, "HTTP/" + version + " 200 OK\r\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print up to a megabyte of bytes.
    EXPECT_TRUE(body(buffer, n) == content(size));
    EXPECT_TRUE(readfile(file) == std::vector<uint8_t>(buffer, buffer + n)) << "the file holds the same bytes";
    std::string response(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
    EXPECT_NE(response.find("Content-Length: " + std::to_string(size) + "\r\n"), std::string::npos);
  }
  vk_tnetworkhttp *http = vk_network_httpdownloadopen(("127.0.0.1,/missing," + std::to_string(port)).c_str(), "", buffer, sizeof buffer);
  ASSERT_NE(http, nullptr);
  while (vk_network_httpdownloadprocess(http) >= 0) {
  }
  int n = vk_network_httpdownloadclose(http);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer), 12), "HTTP/" + version + " 404");
  EXPECT_GT(n, 12);
  // The size limit counts headers and body together, so 1000 bytes are reached long before the
  // file's 100000.
  http = vk_network_httpdownloadopen(("127.0.0.1,/f100000," + std::to_string(port)).c_str(), "", buffer, 1000);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(vk_network_httpdownloadprocess(http), -1);
  EXPECT_EQ(vk_network_httpdownloadclose(http), 1000);
}

TEST_F(HttpTest, DownloadsFromHttpServers) {
  // The names carry the size, /f0, /f100000 and /f1048576, and checkdownloads builds its request
  // paths the same way.
  for (int size : {0, 100000, 1 << 20}) writefile(dir + "/f" + std::to_string(size), content(size));
  {
    SCOPED_TRACE("python3 http.server");
    int port = freeport();
    vk_xtest::Process server;
    ASSERT_TRUE(server.start({"/usr/bin/python3", "-u", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", dir}, {}));
    checkdownloads(dir, port, "1.0");
  }
  {
    SCOPED_TRACE("nginx");
    int port = freeport();
    vk_xtest::Process server;
    ASSERT_TRUE(server.start({"/bin/bash", std::string(VK_TEST_SOURCE_DIR) + "/tools/nginx-serve.sh", dir, std::to_string(port)}, {}));
    // This server states 1.1 in its status line, so the expected version differs from the first
    // block.
    checkdownloads(dir, port, "1.1");
  }
}

TEST_F(HttpTest, UploadHeadAndPieces) {
  int port = freeport();
  std::string record = dir + "/post";
  vk_xtest::Process peer;
  ASSERT_TRUE(startpeer(peer, {"record", std::to_string(port), record}));
  static uint8_t buffer[100000];
  std::vector<uint8_t> fromfile = content(100000);
  // The buffer holds different bytes from the file, so the record shows which source was sent.
  for (int i = 0; i < 100000; i++) buffer[i] = 'b';
  writefile(dir + "/body", fromfile);
  vk_tnetworkhttp *http = vk_network_httpuploadopen(("127.0.0.1,/form.cgi," + std::to_string(port)).c_str(), (dir + "/body").c_str(), buffer, 100000);
  ASSERT_NE(http, nullptr);
  // The first call sends a piece of 65536 bytes; the second sends the remaining 34464 and reports
  // the end.
  EXPECT_EQ(vk_network_httpuploadprocess(http), 65536);
  EXPECT_EQ(vk_network_httpuploadprocess(http), -1);
  EXPECT_EQ(vk_network_httpuploadclose(http), 100000);
  // The record is complete only after the peer is done, so both waits come before it is read.
  EXPECT_EQ(peer.waitline("done", 30000), "done");
  EXPECT_EQ(peer.wait(30000), 0);
  std::vector<uint8_t> got = readfile(record);
  std::string head =
      "POST /form.cgi HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Morvelan Vk v3.4.00.2014.07.26\r\nConnection: close\r\n"
      "Accept: *\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-length: 100000\r\n\r\n";
  // The 2 extra bytes are the line end sent after the body; Content-length does not count them.
  ASSERT_EQ(got.size(), head.size() + 100000 + 2);
  EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<long>(head.size())), head);
  EXPECT_TRUE(std::vector<uint8_t>(got.begin() + static_cast<long>(head.size()), got.end() - 2) == fromfile) << "the file wins";
  EXPECT_EQ(std::string(got.end() - 2, got.end()), "\r\n");
}

TEST_F(HttpTest, UploadWithoutSourceSendsZeros) {
  int port = freeport();
  std::string record = dir + "/post";
  vk_xtest::Process peer;
  ASSERT_TRUE(startpeer(peer, {"record", std::to_string(port), record}));
  vk_tnetworkhttp *http = vk_network_httpuploadopen(("127.0.0.1,/," + std::to_string(port)).c_str(), nullptr, nullptr, 70000);
  ASSERT_NE(http, nullptr);
  while (vk_network_httpuploadprocess(http) >= 0) {
  }
  EXPECT_EQ(vk_network_httpuploadclose(http), 70000);
  EXPECT_EQ(peer.wait(30000), 0);
  std::vector<uint8_t> got = readfile(record);
  // Keeps the iterator arithmetic below inside the vector: 70000 body bytes and the closing line
  // end must be there, with a head before them.
  ASSERT_GT(got.size(), 70002u);
  EXPECT_TRUE(std::vector<uint8_t>(got.end() - 70002, got.end() - 2) == std::vector<uint8_t>(70000, 0));
}

TEST_F(HttpTest, EarlyCloseAndRefusedAddresses) {
  int port = freeport();
  vk_xtest::Process peer;
  ASSERT_TRUE(startpeer(peer, {"short", std::to_string(port), "5000"}));
  static uint8_t buffer[100000];
  vk_tnetworkhttp *http = vk_network_httpdownloadopen(("127.0.0.1,/," + std::to_string(port)).c_str(), nullptr, buffer, sizeof buffer);
  ASSERT_NE(http, nullptr);
  int result, last = 0;
  while ((result = vk_network_httpdownloadprocess(http)) >= 0) last = result;
  EXPECT_EQ(result, -2);
  EXPECT_EQ(last, 5000);
  EXPECT_EQ(vk_network_httpdownloadclose(http), 5000);
  EXPECT_EQ(peer.wait(30000), 0);
  // Texts that would change the request's lines, and a port nothing listens on.
  for (const char *address : {"127.0.0.1,/a\rb,80", "127.0.0.1,/a\nHost:x,80", "127.0.0.1\x01,/,80", "127.0.0.1", ""})
    EXPECT_EQ(vk_network_httpdownloadopen(address, nullptr, buffer, 10), nullptr) << address;
  // freeport is asked for a fresh port that no peer was started on, so the connection fails and
  // the open returns null.
  EXPECT_EQ(vk_network_httpuploadopen(("127.0.0.1,/," + std::to_string(freeport())).c_str(), nullptr, buffer, 10), nullptr);
}

}  // namespace
