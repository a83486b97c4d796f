// Message transfers between two transfers of the engine over one loopback connection: every
// cipher mode with and without crunching, messages of 0 bytes to 1 MiB, the turn and seed
// headers, the capacity of the queues, and peers whose headers or payloads cannot be right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vk_sys.h"
#ifndef _WIN32
#include "driver/vk_xsession.h"
#endif
#include "core/vk_dsp.h"
#include "file/vk_stream.h"
#include "network/vk_networktest.h"
#include "network/vk_networktransfert.h"

namespace {

// Two transfers, a on the server handle and b on the client handle, are driven in turn from one
// thread, so nothing moves unless a test manages both ends. Tests queue messages, then call
// frames(), which manages both until one end has received enough or the connection broke. The turn
// decides who sends: a gets it at the start and after each reconnect(), and tests that play the
// peer by hand take it away so that a listens. The second fixture replaces one end, or the wire
// between them, with a python3 process and has to wait for connections by polling.
struct message {
  int type, id;
  std::vector<uint8_t> bytes;
};

// Runs of three equal bytes, stepping by seed and by one more every 1024: payload(10, 1) is 0 0 0
// 1 1 1 2 2 2 3. A size of 0 gives an empty vector, which queue() sends without a stream.
std::vector<uint8_t> payload(int size, int seed) {
  std::vector<uint8_t> b(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 3) * seed + (i >> 10));
  return b;
}

class TransfertTest : public VkNetworkPairTest {
 protected:
  // pair() has to come first, since it supplies the server and client handles that the transfers
  // are given.
  void SetUp() override {
    VkNetworkPairTest::SetUp();
    pair();
    a = vk_network_inserttransfert(64);
    b = vk_network_inserttransfert(64);
    vk_network_transfertsethandle(a, server);
    vk_network_transfertsethandle(b, client);
    vk_network_transfertsetstreamsyncmode(a, 1);
  }
  // The transfers go before the base class tears down the connection they use. The count of 0 also
  // catches a test that left a transfer of its own behind.
  void TearDown() override {
    vk_network_deletetransfert(a);
    vk_network_deletetransfert(b);
    EXPECT_EQ(vk_network_getnbtransfert(), 0);
    VkNetworkPairTest::TearDown();
  }

  // A new connection for both transfers, a holding the turn; keys and crunch stay.
  void reconnect() {
    unpair();
    pair();
    vk_network_transfertsethandle(a, server);
    vk_network_transfertsethandle(b, client);
    vk_network_transfertsetstreamsyncmode(a, 1);
    // b may hold the turn from the exchange before, so it is cleared explicitly; otherwise both
    // ends would start out sending.
    vk_network_transfertsetstreamsyncmode(b, 0);
  }

  // The first password is for reading and the second for writing, so the two calls cross over:
  // what a writes with, "from a", is what b reads with.
  void setboth(int mode, int crunch) {
    vk_network_transfertsetencryption(a, mode, "from b", "from a");
    vk_network_transfertsetencryption(b, mode, "from a", "from b");
    vk_network_transfertsetcrunch(a, crunch);
    vk_network_transfertsetcrunch(b, crunch);
  }

  // False means that the transfer refused the message, which the capacity test uses to find out
  // how many fit.
  bool queue(vk_tnetworktransfert *t, const message &m) {
    vk_tstream *s = nullptr;
    if (!m.bytes.empty()) {
      s = vk_network_transfertallocstream(t);
      if (!m.bytes.empty()) memcpy(vk_stream_writebuffer(s, static_cast<int>(m.bytes.size())), m.bytes.data(), m.bytes.size());
    }
    return vk_network_transfertwritestream(t, m.type, m.id, s) == 1;
  }

  // Frames of both ends until `to` has received n messages (or 20 s have gone by).
  std::vector<message> frames(vk_tnetworktransfert *to, size_t n) {
    std::vector<message> got;
    for (int end = vk_driver_gettimercount() + 20000; vk_driver_gettimercount() < end && got.size() < n;) {
      // Both ends are managed in each round, because one end's sending only gets on while the
      // other receives.
      for (vk_tnetworktransfert *t : {a, b}) {
        vk_network_transfertmanagestream(t);
        int type, id;
        while (vk_tstream *s = vk_network_transfertreadstream(t, &type, &id)) {
          // Messages for the other end are still taken out of its transfer, but dropped.
          if (t != to) continue;
          const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
          got.push_back({type, id, std::vector<uint8_t>(p, p + vk_stream_getsize(s))});
          // A received stream is handed over with its position at the start, ready for reading.
          EXPECT_EQ(vk_stream_getpos(s), 0);
        }
      }
      // A broken connection returns what has come so far at once instead of using up the 20 s;
      // WrongKeys depends on this.
      if (vk_network_transfertgetstate(a) == vk_networktransfertstate_disconnected ||
          vk_network_transfertgetstate(b) == vk_networktransfertstate_disconnected)
        break;
    }
    return got;
  }

  vk_tnetworktransfert *a = nullptr, *b = nullptr;
};

TEST_F(TransfertTest, ModesAndCrunchBothWays) {
  for (int mode = 0; mode <= 4; mode++)
    for (int crunch : {0, 5}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " crunch " + std::to_string(crunch));
      // Keys and crunching are set before the new connection, so both ends agree on them from its
      // first byte.
      setboth(mode, crunch);
      reconnect();
      // The first message has no payload and is delivered as its header, so the loop below starts
      // at 1 and message 0 gets checks of its own.
      std::vector<message> out = {{7, 1, {}}, {8, 2, payload(1, 3)}, {9, 3, payload(1000, 5)}, {10, 4, payload(1 << 20, 7)}};
      for (const message &m : out) ASSERT_TRUE(queue(a, m));
      std::vector<message> got = frames(b, out.size());
      ASSERT_EQ(got.size(), out.size());
      for (size_t i = 1; i < out.size(); i++) {
        EXPECT_EQ(got[i].type, out[i].type);
        EXPECT_EQ(got[i].id, out[i].id);
        EXPECT_TRUE(got[i].bytes == out[i].bytes) << i;
      }
      // The header-only message comes with its own header, less any check value.
      ASSERT_EQ(got[0].bytes.size(), mode == 0 ? 16u : 24u);
      // Four fields of four bytes, numbers with the high byte first: the mark HEAD, type 7, id 1
      // and size 0. The check values in the last 8 of the 24 bytes are left out of the comparison.
      EXPECT_EQ(memcmp(got[0].bytes.data(), "HEAD\0\0\0\7\0\0\0\1\0\0\0\0", 16), 0);
      // And back: b has the turn now.
      message reply = {11, 5, payload(70000, 9)};
      ASSERT_TRUE(queue(b, reply));
      got = frames(a, 1);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(got[0].bytes == reply.bytes);
      EXPECT_NE(vk_network_transfertgetstate(a), vk_networktransfertstate_disconnected);
      EXPECT_NE(vk_network_transfertgetstate(b), vk_networktransfertstate_disconnected);
    }
  EXPECT_GT(vk_network_get()->sendturns + vk_network_get()->lastsendturns, 0);
}

TEST_F(TransfertTest, QueueCapacityTurnsAndSeeds) {
  // Four commands carry one message per turn, seven carry two.
  for (int nbcommand : {4, 7}) {
    // This transfer shares the server handle with a but is never managed; it only takes messages
    // until one is refused.
    vk_tnetworktransfert *t = vk_network_inserttransfert(nbcommand);
    vk_network_transfertsethandle(t, server);
    int queued = 0;
    while (queue(t, {1, queued, payload(10, 1)})) queued++;
    // Three commands count for each message and one is left over: (4 - 1) / 3 = 1 and (7 - 1) / 3
    // = 2.
    EXPECT_EQ(queued, (nbcommand - 1) / 3) << nbcommand;
    vk_network_deletetransfert(t);
  }
  // Types -1 and -2 with a payload are ordinary messages.
  setboth(3, 0);
  // Nothing has been sent on this connection yet, so the mode could be changed on both ends
  // without a reconnect.
  ASSERT_TRUE(queue(a, {-1, 5, payload(3, 1)}));
  ASSERT_TRUE(queue(a, {-2, 6, payload(3, 1)}));
  std::vector<message> got = frames(b, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, -1);
  EXPECT_EQ(got[1].type, -2);
  EXPECT_EQ(vk_network_transfertgetreadcryptseed(b), 0);
  // A seed change: its header goes under the old seed, everything after it under the new one.
  vk_network_transfertchangecryptseed(b, 1234);
  ASSERT_TRUE(queue(b, {3, 3, payload(500, 2)}));
  got = frames(a, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].bytes == payload(500, 2));
  EXPECT_EQ(vk_network_transfertgetwritecryptseed(b), 1234);
  // The test never sets a's read seed; a took 1234 over from what b sent.
  EXPECT_EQ(vk_network_transfertgetreadcryptseed(a), 1234);
  // Both ends holding the turn send together and stay in step.
  vk_network_transfertsetstreamsyncmode(a, 1);
  // Setting the mode on a live connection gives b the turn as well, without taking it from a.
  vk_network_transfertsetstreamsyncmode(b, 1);
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(queue(a, {20, round, payload(100, 4)}));
    ASSERT_TRUE(queue(b, {21, round, payload(100, 6)}));
    // frames() returns as soon as a has its message; the one for b is dropped in this round or a
    // later one. Type 21 shows that a got b's message and not its own.
    got = frames(a, 1);
    ASSERT_EQ(got.size(), 1u) << round;
    EXPECT_EQ(got[0].type, 21);
  }
  EXPECT_NE(vk_network_transfertgetstate(a), vk_networktransfertstate_disconnected);
}

TEST_F(TransfertTest, CrunchedPayloadToAReceiverThatDoesNotDecrunch) {
  setboth(4, 5);
  // Only b stops decrunching, so it hands the payload over in the form in which it travelled.
  // 20000 equal bytes shrink well, which makes the size check clear.
  vk_network_transfertsetcrunch(b, 0);
  std::vector<uint8_t> bytes(20000, 'z');
  ASSERT_TRUE(queue(a, {1, 1, bytes}));
  std::vector<message> got = frames(b, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LT(got[0].bytes.size(), bytes.size()) << "still crunched";
}

TEST_F(TransfertTest, EncipheringModesNeedPasswords) {
  std::string printed = vk_test_capture([&] { vk_network_transfertsetencryption(a, 3, "", "key"); });
  // The refused call leaves the mode at 0. Mode 1 takes empty passwords, as the next call shows.
  EXPECT_NE(printed.find("needs both passwords"), std::string::npos) << printed;
  EXPECT_EQ(a->cryptmode, 0);
  vk_network_transfertsetencryption(a, 1, "", "");
  EXPECT_EQ(a->cryptmode, 1);
}

// Raw bytes from a peer that plays b's part badly: a's transfer ends with its line, the program
// goes on, and a new connection works.
TEST_F(TransfertTest, HostilePeers) {
  // Appends x with its high byte first, the order of the header fields: 100 becomes 00 00 00 64.
  auto be = [](std::vector<uint8_t> &v, uint32_t x) {
    for (int k = 3; k >= 0; k--) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
  };
  // size is passed apart from data, so a header can announce a payload that never comes. Mode 0
  // ends after 16 bytes. From mode 1 on, the CRC of the payload follows (0 when there is none),
  // then a CRC over the 20 bytes so far, which covers the payload's CRC too.
  auto header = [&](int mode, int type, int id, uint32_t size, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> h = {'H', 'E', 'A', 'D'};
    be(h, static_cast<uint32_t>(type));
    be(h, static_cast<uint32_t>(id));
    be(h, size);
    if (mode >= 1) {
      be(h, data.empty() ? 0 : static_cast<uint32_t>(vk_dsp_getcrc(0, data.data(), static_cast<int>(data.size()))));
      be(h, static_cast<uint32_t>(vk_dsp_getcrc(0, h.data(), 20)));
    }
    return h;
  };
  std::vector<uint8_t> data = payload(100, 3), changed = data;
  // One flipped bit. The header sent with it is built from the unchanged data, so the header
  // passes and only the payload check fails.
  changed[50] ^= 1;
  // The sizes stand on both sides of the limit: 0x1000000 is accepted and 0x1000001 is refused as
  // soon as the header is in. 0x80000000 would be negative as a signed 32-bit number and must be
  // refused as well.
  struct {
    const char *name;
    int mode;
    std::vector<uint8_t> bytes;
    // True for the two cases that leave a waiting for more: an accepted size with no payload
    // behind it, and 10 of the 24 header bytes. Only the peer's closing ends those.
    bool close;
    const char *line;  // null: no line, the transfer ends when the peer closes
  } cases[] = {
      {"size 0x1000001", 0, header(0, 1, 1, 0x1000001, {}), false, "invalid data size!"},
      {"size with the top bit", 0, header(0, 1, 1, 0x80000000u, {}), false, "invalid data size!"},
      {"size 0x1000000 is taken", 0, header(0, 1, 1, 0x1000000, {}), true, nullptr},
      {"not a header", 0, std::vector<uint8_t>(16, 'x'), false, "invalid header!"},
      {"changed header", 1, [&] { auto h = header(1, 1, 1, 0, {}); h[9] ^= 1; return h; }(), false, "invalid header!"},
      {"changed payload byte", 1, header(1, 1, 1, 100, data) + changed, false, "invalid data!"},
      {"half a header, then close", 1, std::vector<uint8_t>(10, 0), true, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before reconnect(), which keeps the keys, so a expects the header length of this mode
    // from the first byte.
    vk_network_transfertsetencryption(a, c.mode, "", "");
    reconnect();
    // reconnect() gave a the turn; it is taken away so that a reads what the peer sends.
    vk_network_transfertsetstreamsyncmode(a, 0);
    send(c.bytes);
    if (c.close) {
      vk_network_disconnect(client);
      // The handle is gone after the disconnect, so the fixture must not keep it for the
      // reconnect() below.
      client = nullptr;
    }
    std::string printed = vk_test_capture([&] {
      // The frame limit keeps a transfer that never ends from hanging the test; the state check
      // below then fails.
      for (int frame = 0; frame < 5000 && vk_network_transfertgetstate(a) != vk_networktransfertstate_disconnected; frame++) {
        vk_network_transfertmanagestream(a);
        vk_driver_sleep(0);
      }
    });
    EXPECT_EQ(vk_network_transfertgetstate(a), vk_networktransfertstate_disconnected);
    if (c.line != nullptr) {
      EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    } else {
      // A peer that simply goes away is no error, so nothing may be printed.
      EXPECT_EQ(printed, "");
    }
    // Nothing more happens on the ended transfer.
    int type, id;
    vk_network_transfertmanagestream(a);
    EXPECT_EQ(vk_network_transfertreadstream(a, &type, &id), nullptr);
    // A new connection works.
    vk_network_transfertsetencryption(a, 0, "", "");
    vk_network_transfertsetencryption(b, 0, "", "");
    // The same transfer object is used again: a new handle is enough to bring it back from the
    // disconnected state.
    reconnect();
    ASSERT_TRUE(queue(a, {1, 2, payload(10, 1)}));
    EXPECT_EQ(frames(b, 1).size(), 1u);
  }
}

// A peer that sends one byte every 50 ms: each manage call takes what has come and returns, and
// the message arrives whole.
TEST_F(TransfertTest, SlowPeer) {
  // Without the turn a only listens, and the bytes sent by hand play the other end.
  vk_network_transfertsetstreamsyncmode(a, 0);
  // Type 9, id 8 and size 2, then the two payload bytes: 18 bytes in all, so about 0.9 s at this
  // pace.
  std::vector<uint8_t> bytes = {'H', 'E', 'A', 'D', 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 2, 'o', 'k'};
  int type = 0, id = 0;
  vk_tstream *s = nullptr;
  for (uint8_t byte : bytes) {
    send({byte});
    vk_driver_sleep(50);
    vk_network_transfertmanagestream(a);
    EXPECT_NE(vk_network_transfertgetstate(a), vk_networktransfertstate_disconnected);
    // s is overwritten after every byte, so the check after the loop passes only if the message
    // became complete with the very last one.
    s = vk_network_transfertreadstream(a, &type, &id);
  }
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(type, 9);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(std::string(static_cast<const char *>(vk_stream_getbuffer(s)), 2), "ok");
}

// Enciphered with another password, or with another seed: the first failure ends the transfer
// and the header is not examined further.
TEST_F(TransfertTest, WrongKeys) {
  // Starts at 2, since mode 1 adds check values but does not encipher.
  for (int mode = 2; mode <= 4; mode++)
    for (int wrongseed = 0; wrongseed <= 1; wrongseed++) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (wrongseed ? " seed" : " password"));
      setboth(mode, 0);
      // Only b's reading side is put out of step: a goes on writing with its own seed and
      // password.
      if (wrongseed) vk_network_transfertsetreadcryptseed(b, 99);
      else vk_network_transfertsetencryption(b, mode, "another", "from b");
      ASSERT_TRUE(queue(a, {1, 1, payload(50, 1)}));
      // The returned messages are ignored; what counts is the printed text, and frames() comes
      // back when b disconnects.
      std::string printed = vk_test_capture([&] { frames(b, 1); });
      EXPECT_EQ(vk_network_transfertgetstate(b), vk_networktransfertstate_disconnected);
      EXPECT_NE(printed.find("corrupted encrypted data found."), std::string::npos) << printed;
      EXPECT_EQ(printed.find("invalid header!"), std::string::npos) << printed;
      // setboth() restores the password in the next round but does not touch the seed explicitly,
      // so it is put back here.
      vk_network_transfertsetreadcryptseed(b, 0);
      reconnect();
    }
}

TEST_F(TransfertTest, PoolRawCommandsAndPurge) {
  vk_tstream *s = vk_network_transfertallocstream(a);
  vk_network_transfertdeallocstream(a, s);
  // The returned stream is handed out again: the same pointer comes back.
  EXPECT_EQ(vk_network_transfertallocstream(a), s) << "last in, first out";
  // Raw commands through the queue.
  static char out[] = "raw bytes", in[sizeof out];
  // sizeof counts the terminating zero, so 10 bytes travel and the string comparison below finds
  // its end.
  EXPECT_EQ(vk_network_transfertwrite(a, out, sizeof out), 1);
  // The read is only queued here; in is filled by the manage calls below and has to stay valid
  // until then.
  EXPECT_EQ(vk_network_transfertread(b, in, sizeof in), 1);
  EXPECT_EQ(vk_network_transfertread(b, nullptr, 4), 0);
  EXPECT_EQ(vk_network_transfertread(b, in, 0), 0);
  // The state is nonzero as long as commands are pending, so the loop ends once both queues have
  // run empty.
  for (int i = 0; i < 1000 && (vk_network_transfertgetstate(a) || vk_network_transfertgetstate(b)); i++) {
    vk_network_transfertmanage(a);
    vk_network_transfertmanage(b);
  }
  EXPECT_STREQ(in, "raw bytes");
  // s goes back to the pool first, so that the purge has a recycled stream to release.
  vk_network_transfertdeallocstream(a, s);
  vk_network_transfertpurge(a);
  EXPECT_EQ(a->recycledstreams.get(), nullptr);
  EXPECT_EQ(a->streams.get(), nullptr);
  vk_network_transfertpurgeall();
  // Purging drops streams, not transfers: both are still listed in the order of their insertion,
  // and an index past the end gives null.
  EXPECT_EQ(vk_network_gettransfertindex(b), 1);
  EXPECT_EQ(vk_network_getindexedtransfert(0), a);
  EXPECT_EQ(vk_network_getindexedtransfert(2), nullptr);
}

}  // namespace

// The python3 ends run on Linux only.
#ifndef _WIN32
namespace {

// Transfers with python3 ends: a model of the framing, and a relay that looks at the bytes.
class TransfertPeerTest : public VkNetworkPairTest {
 protected:
  // vk_network_serverconnect returns null until a peer has dialled in, so it is called again and
  // again for up to 30 s. The result may still be null, and the caller has to disconnect the
  // handle.
  vk_tnetworkhandle *serve(int port) {
    vk_tnetworkhandle *h = nullptr;
    for (int end = vk_driver_gettimercount() + 30000; h == nullptr && vk_driver_gettimercount() < end;) {
      h = vk_network_serverconnect(here(port).c_str());
      if (h == nullptr) vk_driver_sleep(1);
    }
    return h;
  }
  // Frames of the transfers until `to` has received n messages; the messages.
  static std::vector<message> run(std::vector<vk_tnetworktransfert *> ends, vk_tnetworktransfert *to, size_t n) {
    std::vector<message> got;
    for (int end = vk_driver_gettimercount() + 20000; vk_driver_gettimercount() < end && got.size() < n;) {
      for (vk_tnetworktransfert *t : ends) {
        vk_network_transfertmanagestream(t);
        int type, id;
        while (vk_tstream *s = vk_network_transfertreadstream(t, &type, &id)) {
          const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
          if (t == to) got.push_back({type, id, std::vector<uint8_t>(p, p + vk_stream_getsize(s))});
        }
      }
    }
    return got;
  }
  // A failed ASSERT leaves only this function, not the test that called it; the missing message
  // then shows up in the count that run() returns.
  static void send(vk_tnetworktransfert *t, const message &m) {
    vk_tstream *s = nullptr;
    if (!m.bytes.empty()) {
      s = vk_network_transfertallocstream(t);
      memcpy(vk_stream_writebuffer(s, static_cast<int>(m.bytes.size())), m.bytes.data(), m.bytes.size());
    }
    ASSERT_EQ(vk_network_transfertwritestream(t, m.type, m.id, s), 1);
  }
};

TEST_F(TransfertPeerTest, FramingModel) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    int port = freeport();
    vk_xtest::Process peer;
    ASSERT_TRUE(peer.start({"/usr/bin/python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/transfertpeer.py", "model",
                            std::to_string(mode), std::to_string(port)},
                           {}));
    // The peer may still be starting at this point; serve() polls until it dials in.
    vk_tnetworkhandle *h = serve(port);
    ASSERT_NE(h, nullptr);
    vk_tnetworktransfert *t = vk_network_inserttransfert(16);
    vk_network_transfertsethandle(t, h);
    vk_network_transfertsetencryption(t, mode, "", "");
    vk_network_transfertsetstreamsyncmode(t, 1);
    std::vector<message> out = {{1, 10, {}}, {2, 20, payload(1000, 3)}, {3, 30, payload(1 << 20, 5)}};
    for (const message &m : out) send(t, m);
    std::vector<message> got = run({t}, t, out.size());
    ASSERT_EQ(got.size(), out.size());
    for (size_t i = 0; i < out.size(); i++) {
      // The model answers with the type raised by 100, so a message that t merely got back
      // unchanged would fail.
      EXPECT_EQ(got[i].type, out[i].type + 100);
      EXPECT_EQ(got[i].id, out[i].id);
      if (i > 0) {
        EXPECT_TRUE(got[i].bytes == out[i].bytes) << i;
      }
    }
    EXPECT_EQ(got[0].bytes.size(), mode == 0 ? 16u : 24u) << "a header-only message brings its header";
    // The turn goes back to the model, which closes.
    for (int end = vk_driver_gettimercount() + 20000;
         vk_network_transfertgetstate(t) != vk_networktransfertstate_disconnected && vk_driver_gettimercount() < end;)
      vk_network_transfertmanagestream(t);
    EXPECT_EQ(peer.waitline("model", 30000), "model ok 3");
    EXPECT_EQ(peer.wait(30000), 0);
    vk_network_deletetransfert(t);
    vk_network_disconnect(h);
  }
}

TEST_F(TransfertPeerTest, RelaySeesCipheredBytes) {
  std::vector<uint8_t> marked = payload(4000, 3);
  // The same eight bytes as the hex text given to the relay, which looks for them in the traffic;
  // keep the two equal.
  const uint8_t marker[] = {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88};
  memcpy(marked.data() + 1000, marker, sizeof marker);
  for (int mode : {0, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    // b dials the relay on near, and the relay connects to a, which serves on far. The relay must
    // be ready before b dials.
    int near = freeport(), far = freeport();
    vk_xtest::Process relay;
    ASSERT_TRUE(relay.start({"/usr/bin/python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/transfertpeer.py", "relay",
                             std::to_string(near), std::to_string(far), "f1e2d3c4b5a69788"},
                            {}));
    ASSERT_EQ(relay.waitline("ready", 30000), "ready");
    vk_tnetworkhandle *hb = vk_network_clientconnect(here(near).c_str());
    ASSERT_NE(hb, nullptr);
    vk_tnetworkhandle *ha = serve(far);
    ASSERT_NE(ha, nullptr);
    vk_tnetworktransfert *a = vk_network_inserttransfert(16), *b = vk_network_inserttransfert(16);
    vk_network_transfertsethandle(a, ha);
    vk_network_transfertsethandle(b, hb);
    vk_network_transfertsetencryption(a, mode, "ba", "ab");
    vk_network_transfertsetencryption(b, mode, "ab", "ba");
    vk_network_transfertsetstreamsyncmode(a, 1);
    send(a, {5, 6, marked});
    std::vector<message> got = run({a, b}, b, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].bytes == marked);
    vk_network_deletetransfert(a);
    vk_network_deletetransfert(b);
    vk_network_disconnect(ha);
    vk_network_disconnect(hb);
    // Read only after both ends have hung up, so the report covers the whole exchange.
    std::string seen = relay.waitline("relay", 30000);
    if (mode == 0) {
      EXPECT_NE(seen.find("relay head 0"), 0u) << seen;
    } else {
      EXPECT_EQ(seen.rfind("relay head 0 ", 0), 0u) << "headers enciphered: " << seen;
    }
    // Modes 2 and 3 encipher the headers but leave the marker readable in the payload, as mode 0
    // does; only mode 4 hides it.
    EXPECT_EQ(seen.find("marker 0") != std::string::npos, mode == 4) << seen;
  }
}

}  // namespace
#endif
