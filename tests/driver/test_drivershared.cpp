// The logic both platform layers share, tested directly: the fields of connection texts, the list
// of open connection records and the outcome of a transfer, the symbol look-up of libraries and
// the directory names' closing slash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/vk_testenv.h"
#include "driver/vk_driver_shared.h"

namespace {

struct fieldcase {
  const char *text;
  const char *address;
  int port;
};

TEST(DriverSharedConnection, FieldsOfConnectionTexts) {
  const fieldcase cases[] = {
      {"127.0.0.1,8000", "127.0.0.1", 8000},
      {"0.0.0.0, 80", "0.0.0.0", 80},
      {"192.168.1.20,65535", "192.168.1.20", 65535},
      {"127.0.0.1", "127.0.0.1", 0},
      {"127.0.0.1,", "127.0.0.1", 0},
      {"127.0.0.1,port", "127.0.0.1", 0},
      {"localhost,21", "localhost", 21},
      {"", "", 0},
      {nullptr, "", 0},
  };
  for (const fieldcase &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    vk_tstring address;
    memset(address, 'x', sizeof address);
    EXPECT_EQ(vk_driver_connectionfields(c.text, address), c.port);
    EXPECT_STREQ(address, c.address);
  }
}

TEST(DriverSharedConnection, LongTextsAreCutToOneString) {
  std::string text(2000, '1');
  text += ",7";
  vk_tstring address;
  EXPECT_EQ(vk_driver_connectionfields(text.c_str(), address), 7);
  EXPECT_EQ(strlen(address), size_t{vk_stringmax});
}

class DriverSharedRecords : public VkEngineTest {};

TEST_F(DriverSharedRecords, RecordsAreListedUntilFreed) {
  EXPECT_EQ(vk_driver_connectionlast(), nullptr);
  vk_tdriverconnection *a = vk_driver_connectionnew("127.0.0.1", 8000);
  vk_tdriverconnection *b = vk_driver_connectionnew("10.0.0.1", 21);
  EXPECT_STREQ(a->address, "127.0.0.1");
  EXPECT_EQ(a->port, 8000);
  EXPECT_EQ(a->socket, -1);
  EXPECT_TRUE(vk_driver_connectionknown(a));
  EXPECT_TRUE(vk_driver_connectionknown(b));
  EXPECT_EQ(vk_driver_connectionlast(), b);
  vk_driver_connectionfree(b);
  EXPECT_FALSE(vk_driver_connectionknown(b));
  EXPECT_EQ(vk_driver_connectionlast(), a);
  vk_driver_connectionfree(a);
  EXPECT_EQ(vk_driver_connectionlast(), nullptr);
  EXPECT_FALSE(vk_driver_connectionknown(nullptr));
  vk_driver_connectiontrim();
}

struct transfercase {
  long n;
  bool closedwhenzero;
  bool failed;
  int result;
  bool broken;
};

TEST_F(DriverSharedRecords, TransferOutcomes) {
  const transfercase cases[] = {
      {512, true, false, 512, false},  // bytes received
      {512, false, true, 512, false},  // a stale error does not count after a transfer
      {0, true, false, 0, true},       // the peer closed
      {0, false, false, 0, false},     // nothing sent
      {-1, true, false, 0, false},     // would block
      {-1, false, true, 0, true},      // failed
  };
  for (const transfercase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.closedwhenzero << " " << c.failed);
    vk_tdriverconnection *connection = vk_driver_connectionnew("127.0.0.1", 9);
    EXPECT_EQ(vk_driver_connectiontransferred(connection, c.n, c.closedwhenzero, c.failed), c.result);
    EXPECT_EQ(connection->port, c.broken ? -1 : 9);
    vk_driver_connectionfree(connection);
  }
  vk_driver_connectiontrim();
}

// A loader that knows "plain" and "_decorated" only, and counts its look-ups.
int g_lookups;
char g_plain, g_decorated;
void *fakefind(void *, const char *name) {
  g_lookups++;
  if (strcmp(name, "plain") == 0) return &g_plain;
  if (strcmp(name, "_decorated") == 0) return &g_decorated;
  return nullptr;
}

TEST(DriverSharedLibrary, SymbolsByNameThenWithAnUnderscore) {
  struct symbolcase {
    const char *name;
    void *found;
    int lookups;
  };
  const symbolcase cases[] = {
      {"plain", &g_plain, 1},
      {"decorated", &g_decorated, 2},
      {"missing", nullptr, 2},
  };
  for (const symbolcase &c : cases) {
    SCOPED_TRACE(c.name);
    g_lookups = 0;
    EXPECT_EQ(vk_driver_librarysymbol(nullptr, c.name, fakefind), c.found);
    EXPECT_EQ(g_lookups, c.lookups);
  }
}

TEST(DriverSharedFile, DirectoryNamesEndWithOneSlash) {
  const char *const cases[][2] = {{"", "/"}, {"/", "/"}, {"/usr", "/usr/"}, {"a/b/", "a/b/"}};
  for (const auto &c : cases) {
    vk_tstring name;
    strcpy(name, c[0]);
    vk_driver_endwithslash(name);
    EXPECT_STREQ(name, c[1]);
  }
  // A name of the longest size has no room left and stays as it is.
  vk_tstring full;
  memset(full, 'a', vk_stringmax);
  full[vk_stringmax] = 0;
  vk_driver_endwithslash(full);
  EXPECT_EQ(strlen(full), size_t{vk_stringmax});
}

}  // namespace
