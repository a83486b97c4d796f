// The line readers against a reference of their rules written apart (fixtures/readline_reference.py)
// on real texts, their CRLF copies (unix2dos) and their UTF-16LE copies (iconv): the file and
// memory forms of every reader give the reference's lines, line for line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"

namespace {

std::string shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

std::vector<uint8_t> readfile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line as the reference prints it: each unit as four hexadecimal digits, joined by blanks.
template <typename U>
std::string hexline(const U *line) {
  std::string s;
  char unit[8];
  for (const U *u = line; *u; u++) {
    snprintf(unit, sizeof unit, "%s%04x", s.empty() ? "" : " ", static_cast<unsigned>(static_cast<std::make_unsigned_t<U>>(*u)));
    s += unit;
  }
  return s;
}

class PimReadLineReferenceTest : public VkPimTest {
 protected:
  template <typename U>
  using filereader = int (*)(int, int, U *, int *);
  template <typename U>
  using memoryreader = int (*)(const U *, int, U *, int *);

  // Every line of a reader, through a memory file (file form) and straight from memory.
  template <typename U>
  static std::vector<std::string> read(const std::vector<uint8_t> &bytes, filereader<U> f, memoryreader<U> m) {
    static U line[vk_stringsize];
    VkLowBytes low(bytes);
    int size = static_cast<int>(bytes.size()), seek = 0, handle = -1;
    std::vector<std::string> lines;
    if (f) {
      vk_filememory_directinstall("reference.txt", low.data(), size, 1);
      vk_file_open("reference.txt", &handle, 1);
      while (f(handle, size, line, &seek) == 0) lines.push_back(hexline(line));
      vk_file_close(handle);
      vk_filememory_uninstall("reference.txt");
    } else {
      while (m(reinterpret_cast<const U *>(low.data()), size, line, &seek) == 0) lines.push_back(hexline(line));
    }
    return lines;
  }
};

TEST_F(PimReadLineReferenceTest, ReadersAgreeWithTheReferenceOnRealText) {
  const std::string source = vk_test_sourcedir();
  const std::string folder = vk_test_binarydir() + "/tests/readlinereference";
  const std::string reference = "python3 " + source + "/script/fixtures/readline_reference.py ";
  shell("mkdir -p " + folder);
  // Real texts: a program in the assembler's text form, a document with quotes and comments.
  std::vector<std::string> texts;
  const char *originals[] = {"/../examples/hello/hello.txt", "/tools/README.md", "/script/fixtures/readline_reference.py"};
  for (const char *original : originals) {
    std::string name = folder + "/text" + std::to_string(texts.size());
    shell("cp " + source + original + " " + name + ".txt && cp " + name + ".txt " + name + ".crlf && unix2dos -q " + name + ".crlf");
    texts.push_back(name);
  }
  std::map<std::string, std::vector<std::string>> widelines;
  for (const std::string &name : texts) {
    for (const char *copy : {".txt", ".crlf"}) {
      std::string path = name + copy;
      SCOPED_TRACE(path);
      std::vector<uint8_t> bytes = readfile(path);
      ASSERT_FALSE(bytes.empty());
      // The reference's lines of every kind of clean-up, by kind.
      auto reference_lines = [&](const std::string &file, int unit) {
        std::map<std::string, std::vector<std::string>> kinds;
        std::vector<std::string> *current = nullptr;
        for (const std::string &l : vk_test_lines(shell(reference + file + " " + std::to_string(unit) + " raw file filenohash memory"))) {
          if (l.rfind("== ", 0) == 0) current = &kinds[l.substr(3)];
          else if (current) current->push_back(l);
        }
        return kinds;
      };
      auto narrowlines = reference_lines(path, 1);
      auto expected = [&](const std::string &, int unit, const char *kind) { return (unit == 1 ? narrowlines : widelines)[kind]; };
      EXPECT_EQ(read<char>(bytes, vk_pim_readrawline, nullptr), expected(path, 1, "raw"));
      EXPECT_EQ(read<char>(bytes, nullptr, vk_pim_readvirtualrawline), expected(path, 1, "raw"));
      EXPECT_EQ(read<char>(bytes, vk_pim_readline, nullptr), expected(path, 1, "file"));
      EXPECT_EQ(read<char>(bytes, nullptr, vk_pim_readvirtualline), expected(path, 1, "memory"));
      // The UTF-16LE copy.
      std::string wide = path + ".utf16";
      shell("iconv -f UTF-8 -t UTF-16LE " + path + " > " + wide);
      widelines = reference_lines(wide, 2);
      std::vector<uint8_t> units = readfile(wide);
      ASSERT_EQ(units.size() % 2, 0u);
      EXPECT_EQ(read<uint16_t>(units, vk_pim_unicodereadrawline, nullptr), expected(wide, 2, "raw"));
      EXPECT_EQ(read<uint16_t>(units, nullptr, vk_pim_unicodereadvirtualrawline), expected(wide, 2, "raw"));
      EXPECT_EQ(read<uint16_t>(units, vk_pim_unicodereadline, nullptr), expected(wide, 2, "filenohash"));
      EXPECT_EQ(read<uint16_t>(units, nullptr, vk_pim_unicodereadvirtualline), expected(wide, 2, "memory"));
    }
  }
}

}  // namespace
