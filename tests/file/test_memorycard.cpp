// Memory-card saves: SAVE blocks written, read back, and refused when damaged or misnamed.
#include <cstdlib>
#include <cstring>

#include "core/vk_mem.h"
#include "file/test_file_support.h"

namespace {

// Saves data through vk_file_memorycardsave into a private XDG_DATA_HOME, inspects or alters
// slot.sav on disk, and reads it back through load(). The tests rely on a 20-byte header before
// the data: SAVE at 0, checksum at 4, unpacked size at 8, method at 12 and stored size at 16.
// Loading gives 0 on success, 3 for a damaged block, and 1 when there is no save, the magic is
// wrong or the name is refused. Tests that damage a save keep a good image and write a changed
// copy over the card file before each load.
class MemoryCardTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    const char *v = getenv("XDG_DATA_HOME");
    hadxdg = v != nullptr;
    if (v) savedxdg = v;
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    cardfile = dir + "/xdg/morvelanvk/slot.sav";
  }
  void TearDown() override {
    if (hadxdg)
      setenv("XDG_DATA_HOME", savedxdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    FileTest::TearDown();
  }
  // Loads name: the result, and the bytes when it succeeded.
  int load(const char *name, std::vector<uint8_t> *bytes) {
    // Both outputs start with values a failed load must not leave behind, so the checks for
    // nullptr and 0 prove that the loader set them.
    void *buffer = reinterpret_cast<void *>(1);
    int size = -1;
    int result = vk_file_memorycardload(name, &buffer, &size);
    bytes->clear();
    if (result == 0) {
      bytes->assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
      // On success the buffer belongs to the caller and goes back through vk_mem_dealloc.
      vk_mem_dealloc(buffer, VK_HERE);
    } else {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(size, 0);
    }
    return result;
  }
  std::string cardfile;
  std::string savedxdg;
  bool hadxdg = false;
};

// Reads four bytes, lowest first: B8 0B 00 00 gives 0x0BB8, which is 3000. The caller must make
// sure that at + 3 is inside b. The top byte is made unsigned first so that its shift cannot
// overflow an int.
int32_t word(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(MemoryCardTest, SavesRoundTripInEveryMethod) {
  std::vector<uint8_t> data = vk_test_pattern(3000);
  for (int i = 0; i < 1000; i++) data[i] = 'r';  // something for the packers to shrink
  std::vector<uint8_t> back;
  for (int crunch : {-4, 0, 1, 2, 3, 4, 5, 6, 9}) {
    ASSERT_EQ(vk_file_memorycardsave("slot", data.data(), static_cast<int>(data.size()), crunch), 0) << crunch;
    std::string raw = vk_test_readfile(cardfile);
    std::vector<uint8_t> block(raw.begin(), raw.end());
    // Has to be fatal, because the lines below read fixed header offsets.
    ASSERT_GT(block.size(), 20u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "SAVE");
    EXPECT_EQ(word(block, 8), 3000);
    // Methods outside 0 to 6 are clamped when saving: -4 is stored as 0 and 9 as 6.
    EXPECT_EQ(word(block, 12), crunch < 0 ? 0 : crunch > 6 ? 6 : crunch);
    EXPECT_EQ(static_cast<size_t>(word(block, 16)) + 20, block.size());
    ASSERT_EQ(load("slot", &back), 0) << crunch;
    EXPECT_EQ(back, data) << crunch;
  }
}

TEST_F(MemoryCardTest, ALongerOlderSaveLeavesNoTail) {
  std::vector<uint8_t> big = vk_test_pattern(5000), small = {1, 2, 3};
  ASSERT_EQ(vk_file_memorycardsave("slot", big.data(), 5000, 0), 0);
  ASSERT_EQ(vk_file_memorycardsave("slot", small.data(), 3, 0), 0);
  // 20 header bytes and 3 of data; without truncation the file would keep the 5020 bytes of the
  // first save.
  EXPECT_EQ(vk_test_readfile(cardfile).size(), 23u);
  std::vector<uint8_t> back;
  ASSERT_EQ(load("slot", &back), 0);
  EXPECT_EQ(back, small);
}

TEST_F(MemoryCardTest, DamagedSavesAreRefused) {
  std::vector<uint8_t> data = vk_test_pattern(600);
  ASSERT_EQ(vk_file_memorycardsave("slot", data.data(), 600, 0), 0);
  std::string raw = vk_test_readfile(cardfile);
  const std::vector<uint8_t> good(raw.begin(), raw.end());
  std::vector<uint8_t> back;

  // A flipped byte in each region after the magic: checksum, sizes, method, data.
  for (size_t at : {4u, 7u, 8u, 11u, 12u, 15u, 16u, 19u, 20u, 300u, 619u}) {
    // Each round starts from the good image, so one byte alone is wrong. Offsets 4 to 19 are the
    // first and last bytes of the four header words, and 619 is the last byte of the 20 + 600 in
    // the file.
    std::vector<uint8_t> b = good;
    // XOR with a nonzero value changes the byte whatever it held.
    b[at] ^= 0x41;
    vk_test_writefile(cardfile, b);
    EXPECT_EQ(load("slot", &back), 3) << "byte " << at;
  }
  // Keeping 400 bytes leaves 380 of the 600 data bytes. A single byte cannot hold the magic, yet
  // it counts as damage (3), not as a missing save (1).
  const struct {
    const char *what;
    size_t keep;
    int expected;
  } cuts[] = {{"header only", 20, 3}, {"short data", 400, 3}, {"one byte", 1, 3}};
  for (const auto &c : cuts) {
    vk_test_writefile(cardfile, std::vector<uint8_t>(good.begin(), good.begin() + c.keep));
    EXPECT_EQ(load("slot", &back), c.expected) << c.what;
  }
  std::vector<uint8_t> b = good;
  b[0] = 'X';
  vk_test_writefile(cardfile, b);
  EXPECT_EQ(load("slot", &back), 1);  // no save at all
  EXPECT_EQ(load("never", &back), 1);
}

// Blocks whose checksum is right but whose sizes do not fit what they hold.
TEST_F(MemoryCardTest, SizesAreCheckedAgainstTheBlock) {
  std::vector<uint8_t> data = vk_test_pattern(64);
  ASSERT_EQ(vk_file_memorycardsave("slot", data.data(), 64, 6), 0);
  std::string raw = vk_test_readfile(cardfile);
  const std::vector<uint8_t> good(raw.begin(), raw.end());
  // Replaces the unpacked size and the method, then recomputes the checksum, so that a refusal
  // must come from the checks on the values themselves.
  auto withunpacked = [&](int32_t unpacked, int32_t method) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) {
      b[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(unpacked) >> (8 * i));
      b[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(method) >> (8 * i));
    }
    // A CRC-32 that starts at 0 and is not inverted at the end, unlike the common form. It covers
    // everything from offset 8 on, leaving out the magic and the checksum itself.
    uint32_t crc = 0;
    for (size_t i = 8; i < b.size(); i++) {
      crc ^= b[i];
      // The term 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the
      // polynomial is applied without a branch.
      for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    for (int i = 0; i < 4; i++) b[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    vk_test_writefile(cardfile, b);
  };
  std::vector<uint8_t> back;
  // Writing the true values back must still load. This shows that the checksum above matches the
  // loader's; otherwise every bad case would give 3 for the wrong reason.
  withunpacked(64, 6);
  ASSERT_EQ(load("slot", &back), 0);
  EXPECT_EQ(back, data);
  // 65 is just one more than the block unpacks to. Methods 7 and -1 are refused here, although
  // saving would clamp them.
  const struct {
    int32_t unpacked, method;
  } bad[] = {{0, 6}, {-5, 6}, {0x7fffffff, 6}, {65, 6}, {100000, 6}, {64, 7}, {64, -1}};
  for (const auto &c : bad) {
    withunpacked(c.unpacked, c.method);
    EXPECT_EQ(load("slot", &back), 3) << c.unpacked << " " << c.method;
  }
}

TEST_F(MemoryCardTest, NamesStayInsideTheSaveFolder) {
  uint8_t byte = 7;
  std::vector<uint8_t> back;
  for (const char *name : {"../escape", "a/b", "..", "sub\\x", "c:x", ""}) {
    std::string out = vk_test_capture([&] { EXPECT_EQ(vk_file_memorycardsave(name, &byte, 1, 0), 5) << name; });
    EXPECT_NE(out.find("vk_file_memorycardsave() error: invalid save name"), std::string::npos) << name;
    out = vk_test_capture([&] { EXPECT_EQ(load(name, &back), 1) << name; });
    EXPECT_NE(out.find("vk_file_memorycardload() error"), std::string::npos) << name;
  }
  // From the morvelanvk folder, "../escape" would have ended up here.
  EXPECT_FALSE(std::filesystem::exists(dir + "/xdg/escape.sav"));
  // A dot within a name is allowed. Empty or null data gives 1, unlike the 5 for a bad name.
  EXPECT_EQ(vk_file_memorycardsave("ok.name", &byte, 1, 0), 0);
  EXPECT_EQ(vk_file_memorycardsave("slot", &byte, 0, 0), 1);
  EXPECT_EQ(vk_file_memorycardsave("slot", nullptr, 1, 0), 1);
}

}  // namespace
