// Ciphers: the standard ciphers against published vectors and the openssl command line, the
// engine's own stream ciphers, the seed after each type, and the types that must not decipher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "file/test_filechunck_support.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"

namespace {

class CryptTest : public VkSuiteTest {};

typedef std::vector<uint8_t> bytes;

bytes hex(const std::string &h) {
  bytes out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string tohex(const uint8_t *p, size_t n) {
  static const char *digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string text(const bytes &b) { return std::string(b.begin(), b.end()); }

bytes randombytes(std::mt19937 &rng, size_t n) {
  bytes b(n);
  for (auto &v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// A key text of n characters without a terminator inside.
std::string randomkey(std::mt19937 &rng, size_t n) {
  std::string k;
  while (k.size() < n) k += static_cast<char>(1 + rng() % 255);
  return k;
}

// Runs "openssl enc -d" with the given cipher arguments over data and returns its output.
bytes openssl(const std::string &args, const bytes &data) {
  char in[] = "/tmp/vkcryptinXXXXXX";
  int fd = mkstemp(in);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  std::string out = std::string(in) + ".out";
  std::string command = "openssl enc -d " + args + " -in " + in + " -out " + out + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string messages;
  char line[256];
  while (p && fgets(line, sizeof line, p)) messages += line;
  int status = p ? pclose(p) : -1;
  EXPECT_EQ(status, 0) << command << "\n" << messages;
  bytes result;
  if (FILE *f = fopen(out.c_str(), "rb")) {
    int c;
    while ((c = fgetc(f)) != EOF) result.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  unlink(in);
  unlink(out.c_str());
  return result;
}

const char *klegacy = " -provider legacy -provider default";

// ---- Published vectors ----

struct vector {
  const char *name;
  int type;            // the crypt type that deciphers it
  const char *key;     // hex
  const char *iv;      // hex, AES only
  const char *cipher;  // hex
  const char *plain;   // hex
};

const vector kvectors[] = {
    // FIPS-197, appendix C.3 (a single block: CBC with a zero vector).
    {"aes256 fips197", vk_crypt_typeaes, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00000000000000000000000000000000", "8ea2b7ca516745bfeafc49904b496089", "00112233445566778899aabbccddeeff"},
    // SP 800-38A, F.2.6 CBC-AES256.Decrypt.
    {"aes256 cbc sp800-38a", vk_crypt_typeaes, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9"
     "fcda6c19078c6a9d1b",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b"
     "17ad2b417be66c3710"},
    {"des worked example", vk_crypt_typedes, "133457799bbcdff1", "", "85e813540f0ab405", "0123456789abcdef"},
    {"des zero block", vk_crypt_typedes, "0e329232ea6d0d73", "", "0000000000000000", "8787878787878787"},
    {"blowfish zero key", vk_crypt_typeblowfish, "0000000000000000", "", "4ef997456198dd78", "0000000000000000"},
    {"blowfish ones", vk_crypt_typeblowfish, "ffffffffffffffff", "", "51866fd5b85ecb8a", "ffffffffffffffff"},
    {"rc4 Key", vk_crypt_typearcfour, "4b6579", "", "bbf316e8d940af0ad3", "506c61696e74657874"},
    {"rc4 Wiki", vk_crypt_typearcfour, "57696b69", "", "1021bf0420", "7065646961"},
    {"rc4 Secret", vk_crypt_typearcfour, "536563726574", "", "45a01f645fc35b383552544b9bf5",
     "41747461636b206174206461776e"},
};

TEST_F(CryptTest, PublishedVectors) {
  for (const vector &v : kvectors) {
    SCOPED_TRACE(v.name);
    bytes key = hex(v.key), data = hex(v.cipher);
    switch (v.type) {
      case vk_crypt_typeaes: {
        vk_tcryptaeskey schedule;
        vk_crypt_aesdecryptkey(key.data(), &schedule);
        bytes iv = hex(v.iv);
        vk_crypt_aesdecryptcbc(&schedule, iv.data(), data.data(), static_cast<int>(data.size()));
        break;
      }
      case vk_crypt_typedes:
        vk_crypt_desdecrypt(key.data(), data.data(), static_cast<int>(data.size()));
        break;
      case vk_crypt_typeblowfish:
        vk_crypt_blowfishdecrypt(key.data(), static_cast<int>(key.size()), data.data(), static_cast<int>(data.size()));
        break;
      case vk_crypt_typearcfour:
        vk_crypt_rc4(key.data(), static_cast<int>(key.size()), data.data(), static_cast<int>(data.size()));
        break;
    }
    EXPECT_EQ(tohex(data.data(), data.size()), v.plain);
    // Through the key text as well, where the key has no zero byte.
    if (v.type != vk_crypt_typeaes && std::find(key.begin(), key.end(), 0) == key.end()) {
      bytes again = hex(v.cipher);
      std::string k = text(key);
      EXPECT_EQ(vk_crypt_decrypt(static_cast<int>(again.size()), again.data(), k.c_str(), v.type), 0);
      EXPECT_EQ(tohex(again.data(), again.size()), v.plain);
    }
  }
}

// ---- The openssl command line on random buffers ----

TEST_F(CryptTest, AesCbcAgreesWithOpenssl) {
  std::mt19937 rng(11);
  for (size_t size : {16u, 48u, 4096u}) {
    bytes key = randombytes(rng, 32), iv = randombytes(rng, 16), data = randombytes(rng, size);
    bytes expected = openssl("-aes-256-cbc -nopad -K " + tohex(key.data(), 32) + " -iv " + tohex(iv.data(), 16), data);
    vk_tcryptaeskey schedule;
    vk_crypt_aesdecryptkey(key.data(), &schedule);
    vk_crypt_aesdecryptcbc(&schedule, iv.data(), data.data(), static_cast<int>(size));
    EXPECT_EQ(data, expected) << size;
  }
}

struct sslcase {
  int type;
  size_t keysize;
  const char *cipher;
  bool legacy;
};

TEST_F(CryptTest, DesBlowfishRc4AgreeWithOpenssl) {
  const sslcase cases[] = {{vk_crypt_typedes, 8, "-des-ecb -nopad", true},
                           {vk_crypt_typeblowfish, 16, "-bf-ecb -nopad", true},
                           {vk_crypt_typearcfour, 16, "-rc4", true}};
  std::mt19937 rng(12);
  for (const sslcase &c : cases)
    for (size_t size : {8u, 4096u, 40000u}) {
      SCOPED_TRACE(std::string(c.cipher) + " " + std::to_string(size));
      std::string key = randomkey(rng, c.keysize);
      bytes data = randombytes(rng, size);
      bytes expected = openssl(std::string(c.cipher) + " -K " +
                                   tohex(reinterpret_cast<const uint8_t *>(key.data()), key.size()) +
                                   (c.legacy ? klegacy : ""),
                               data);
      int seed = vk_crypt_getseed();
      EXPECT_EQ(vk_crypt_decrypt(static_cast<int>(size), data.data(), key.c_str(), c.type), 0);
      EXPECT_EQ(data, expected);
      EXPECT_EQ(vk_crypt_getseed(), seed);
    }
}

// ---- Block tails, key folding, types that do nothing ----

TEST_F(CryptTest, BlockCiphersLeaveTheTailAndRc4ReachesEveryByte) {
  std::mt19937 rng(13);
  const std::string key = "tail test key";
  struct {
    int type;
    int size;
    int untouched;  // the last bytes left as they are
  } cases[] = {{vk_crypt_typedes, 8 * 5 + 7, 7}, {vk_crypt_typeblowfish, 8 * 3 + 1, 1}, {vk_crypt_typedes, 5, 5}};
  for (auto &c : cases) {
    bytes data = randombytes(rng, c.size), before = data;
    vk_crypt_decrypt(c.size, data.data(), key.c_str(), c.type);
    EXPECT_TRUE(std::equal(data.end() - c.untouched, data.end(), before.end() - c.untouched)) << c.type;
    if (c.size > c.untouched) {
      EXPECT_NE(data, before);
    }
  }
  // RC4 is one keystream over the whole buffer: the bytes past the first 16,384 differ from the
  // start of a fresh keystream and match a one-go decipher of a longer buffer.
  bytes zeros(40000, 0), part(20000, 0);
  vk_crypt_decrypt(40000, zeros.data(), key.c_str(), vk_crypt_typearcfour);
  vk_crypt_decrypt(20000, part.data(), key.c_str(), vk_crypt_typearcfour);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), zeros.begin()));
  EXPECT_FALSE(std::equal(zeros.begin() + 16384, zeros.begin() + 16400, zeros.begin()));
  EXPECT_NE(std::count(zeros.begin() + 30000, zeros.end(), 0), 10000);
}

TEST_F(CryptTest, LongDesKeysFoldByXor) {
  std::string nine = "ABCDEFGHI";
  std::string folded = "ABCDEFGH";
  folded[0] = static_cast<char>('A' ^ 'I');
  std::mt19937 rng(14);
  bytes a = randombytes(rng, 64), b = a;
  vk_crypt_decrypt(64, a.data(), nine.c_str(), vk_crypt_typedes);
  vk_crypt_decrypt(64, b.data(), folded.c_str(), vk_crypt_typedes);
  EXPECT_EQ(a, b);
  // A short key repeats: "AB" is the key ABABABAB.
  bytes c = randombytes(rng, 64), d = c;
  vk_crypt_decrypt(64, c.data(), "AB", vk_crypt_typedes);
  vk_crypt_decrypt(64, d.data(), "ABABABAB", vk_crypt_typedes);
  EXPECT_EQ(c, d);
}

TEST_F(CryptTest, NothingToDoLeavesBufferAndSeed) {
  std::mt19937 rng(15);
  const bytes original = randombytes(rng, 100);
  struct {
    const char *name;
    int type;
    const char *key;
    int size;
    int result;
  } cases[] = {
      {"type none", vk_crypt_typenone, "key", 100, 0},
      {"empty key type 1", vk_crypt_typepublickey, "", 100, 0},
      {"empty key type 3", vk_crypt_typeaes, "", 100, 0},
      {"empty key type 8", vk_crypt_typearcfour, "", 100, 0},
      {"null key", vk_crypt_typeblowfish, nullptr, 100, 0},
      {"size 0", vk_crypt_typeprivatekey, "key", 0, 0},
      {"negative size", vk_crypt_typeaesprivatekey, "key", -4, 0},
      {"triple DES cannot decipher", vk_crypt_typetripledes, "key", 100, -1},
      {"unknown type", 9, "key", 100, -1},
      {"negative type", -1, "key", 100, -1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    bytes data = original;
    vk_crypt_setseed(12345);
    EXPECT_EQ(vk_crypt_decrypt(c.size, data.data(), c.key, c.type), c.result);
    EXPECT_EQ(data, original);
    EXPECT_EQ(vk_crypt_getseed(), 12345);
  }
  // Only types 1 and 2 encipher.
  for (int type = 3; type < vk_crypt_nbtype; type++) {
    bytes data = original;
    EXPECT_EQ(vk_crypt_encrypt(100, data.data(), "key", type), -1) << type;
    EXPECT_EQ(data, original);
  }
  bytes data = original;
  EXPECT_EQ(vk_crypt_encrypt(100, data.data(), "", vk_crypt_typepublickey), 0);
  EXPECT_EQ(data, original);
}

// ---- The engine's own ciphers and the seed ----

TEST_F(CryptTest, TypeOneRoundTripNeedsTheSameSeed) {
  std::mt19937 rng(16);
  const bytes original = randombytes(rng, 1000);
  bytes data = original;
  vk_crypt_setseed(777);
  EXPECT_EQ(vk_crypt_encrypt(1000, data.data(), "secret", vk_crypt_typepublickey), 0);
  EXPECT_NE(data, original);
  const int afterencrypt = vk_crypt_getseed();
  EXPECT_NE(afterencrypt, 777);
  bytes copy = data;
  vk_crypt_setseed(777);
  EXPECT_EQ(vk_crypt_decrypt(1000, data.data(), "secret", vk_crypt_typepublickey), 0);
  EXPECT_EQ(data, original);
  EXPECT_EQ(vk_crypt_getseed(), afterencrypt);
  // Without setting the seed back the stream is another one.
  vk_crypt_decrypt(1000, copy.data(), "secret", vk_crypt_typepublickey);
  EXPECT_NE(copy, original);
  // Key bytes count unsigned: "\xff" and "\x7f" give different streams.
  bytes e = original, f = original;
  vk_crypt_setseed(1);
  vk_crypt_encrypt(100, e.data(), "\xff", vk_crypt_typepublickey);
  vk_crypt_setseed(1);
  vk_crypt_encrypt(100, f.data(), "\x7f", vk_crypt_typepublickey);
  EXPECT_NE(e, f);
}

// Type 2 enciphers to what its decipherment restores, for every length (odd and even halves of
// the shuffle), leaving the seed where the decipherment leaves it.
TEST_F(CryptTest, TypeTwoRoundTrip) {
  std::mt19937 rng(18);
  for (int size : {1, 2, 3, 28, 1000, 1001}) {
    const bytes original = randombytes(rng, size);
    bytes data = original;
    vk_crypt_setseed(-99);
    EXPECT_EQ(vk_crypt_encrypt(size, data.data(), "s\xe9" "cret", vk_crypt_typeprivatekey), 0);
    if (size > 2) {
      EXPECT_NE(data, original) << size;
    }
    const int afterencrypt = vk_crypt_getseed();
    vk_crypt_setseed(-99);
    EXPECT_EQ(vk_crypt_decrypt(size, data.data(), "s\xe9" "cret", vk_crypt_typeprivatekey), 0);
    EXPECT_EQ(data, original) << size;
    EXPECT_EQ(vk_crypt_getseed(), afterencrypt) << size;
  }
  // Another key does not restore the bytes.
  const bytes original = randombytes(rng, 64);
  bytes data = original;
  vk_crypt_setseed(5);
  vk_crypt_encrypt(64, data.data(), "one", vk_crypt_typeprivatekey);
  vk_crypt_setseed(5);
  vk_crypt_decrypt(64, data.data(), "two", vk_crypt_typeprivatekey);
  EXPECT_NE(data, original);
}

TEST_F(CryptTest, AesTypesSplitBlocksAndTail) {
  std::mt19937 rng(17);
  const char *key = "archive key";
  uint8_t k[32];
  vk_crypt_keydigest(key, k);
  vk_tcryptaeskey schedule;
  vk_crypt_aesdecryptkey(k, &schedule);
  const int s0 = 0x10203040;
  auto iv = [](uint32_t seed, uint32_t step) {
    bytes v(16);
    for (uint32_t i = 0; i < 16; i++) v[i] = static_cast<uint8_t>(seed + i * step);
    return v;
  };

  // Type 3, 37 bytes: AES over 32, type 1 over the last 5 from the same seed; the seed ends D3 lower.
  const bytes original = randombytes(rng, 37);
  bytes data = original, expected = original;
  vk_crypt_setseed(s0);
  EXPECT_EQ(vk_crypt_decrypt(37, data.data(), key, vk_crypt_typeaes), 0);
  EXPECT_EQ(static_cast<uint32_t>(vk_crypt_getseed()), static_cast<uint32_t>(s0) - vk_crypt_aesseeddrop);
  bytes v3 = iv(s0, vk_crypt_aesivstep);
  vk_crypt_aesdecryptcbc(&schedule, v3.data(), expected.data(), 32);
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(5, expected.data() + 32, key, vk_crypt_typepublickey);
  EXPECT_EQ(data, expected);

  // Under 16 bytes, type 3 is type 1 alone (but the seed still ends D3 lower).
  bytes small = bytes(original.begin(), original.begin() + 10), smallexpected = small;
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(10, small.data(), key, vk_crypt_typeaes);
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(10, smallexpected.data(), key, vk_crypt_typepublickey);
  EXPECT_EQ(small, smallexpected);

  // Type 4, 37 bytes: type 2 over everything, then AES over 32; the seed ends where type 2 left it.
  data = original;
  expected = original;
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(37, expected.data(), key, vk_crypt_typeprivatekey);
  const int s2 = vk_crypt_getseed();
  bytes v4 = iv(s0, vk_crypt_aesprivateivstep);
  vk_crypt_aesdecryptcbc(&schedule, v4.data(), expected.data(), 32);
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(37, data.data(), key, vk_crypt_typeaesprivatekey);
  EXPECT_EQ(data, expected);
  EXPECT_EQ(vk_crypt_getseed(), s2);

  // Under 16 bytes, type 4 is type 2 alone.
  small = bytes(original.begin(), original.begin() + 10);
  smallexpected = small;
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(10, small.data(), key, vk_crypt_typeaesprivatekey);
  vk_crypt_setseed(s0);
  vk_crypt_decrypt(10, smallexpected.data(), key, vk_crypt_typeprivatekey);
  EXPECT_EQ(small, smallexpected);
}

TEST_F(CryptTest, TypeTwoDependsOnSeedAndKeyAndMovesTheSeed) {
  std::mt19937 rng(18);
  const bytes original = randombytes(rng, 64);
  auto run = [&](int seed, const char *key) {
    bytes d = original;
    vk_crypt_setseed(seed);
    vk_crypt_decrypt(64, d.data(), key, vk_crypt_typeprivatekey);
    return d;
  };
  bytes a = run(5, "key");
  EXPECT_EQ(a, run(5, "key"));
  EXPECT_NE(a, run(6, "key"));
  EXPECT_NE(a, run(5, "kez"));
  EXPECT_NE(vk_crypt_getseed(), 5);
  // The digest of a key depends on every character.
  uint8_t d1[32], d2[32];
  vk_crypt_keydigest("key1", d1);
  vk_crypt_keydigest("key2", d2);
  EXPECT_NE(memcmp(d1, d2, 32), 0);
  // The AES key is the 256-bit digest of the key text from eight zero words, least significant
  // byte first: archive builders derive it the same way.
  int w[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], "key1", 4);
  for (int i = 0; i < 32; i++) EXPECT_EQ(d1[i], static_cast<uint8_t>(static_cast<uint32_t>(w[i / 4]) >> (8 * (i % 4)))) << i;
}

TEST_F(CryptTest, PowerMod) {
  struct {
    int value, power, modulus, result;
  } cases[] = {{4, 13, 497, 445}, {5, 0, 7, 1}, {5, -3, 7, 1}, {2, 10, 1000, 24}, {3, 1, 0, 0}, {-2, 3, 5, -3}};
  for (auto &c : cases)
    EXPECT_EQ(vk_crypt_rsadecryptvalue(c.value, c.power, c.modulus), c.result)
        << c.value << "^" << c.power << " mod " << c.modulus;
}

}  // namespace
