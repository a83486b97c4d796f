// Test support of the window programs run inside the test program itself, as the engine executable
// runs them: the program's text (fixtures/<name>.txt of a test folder) is assembled in memory and
// written beside the build, and the engine's shell starts with the program and its words on the
// command line (the display kind, the file for the draw buffer, the file for a hardware window's
// read-back, then its own words). Standard input holds the line the program waits for after its
// last frame. Under Wine the "d3d9" kind's programs run this way: the shell opens the window in
// this process, and the program reads its device's back buffer itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/vk_testenv.h"
#include "common/vk_testkinds.h"
#include "common/vk_testmaterial.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_screenmode.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "shell/vk_morvelan.h"
#include "tools/pimasm.h"

namespace vk_d3d9program {

// What one run gave: the shell's result, the lines printed, the draw buffer saved and the
// hardware window's read-back (empty in the console and "gdi").
struct result {
  int installed = -1;
  std::string output;
  std::vector<uint16_t> buffer, capture;
};

inline std::vector<uint16_t> readpixels(const std::string &file, size_t count) {
  std::vector<uint16_t> pixels(count);
  std::ifstream raw(file, std::ios::binary);
  raw.read(reinterpret_cast<char *>(pixels.data()), static_cast<std::streamsize>(count * 2));
  if (raw.gcount() != static_cast<std::streamsize>(count * 2)) pixels.clear();
  return pixels;
}

// Assembles fixtures/<name>.txt of a test folder into <cache>/<name>.pex; its path, or empty when
// the text is refused or cannot be written.
inline std::string assembletext(const std::string &text, const std::string &name);
inline std::string assemble(const std::string &folder, const std::string &name) {
  std::ifstream in(vk_test_sourcedir() + "/" + folder + "/fixtures/" + name + ".txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return assembletext(text.str(), name);
}

// Assembles a program's text into <cache>/<name>.pex; its path, or empty when the text is refused
// or cannot be written.
inline std::string assembletext(const std::string &text, const std::string &name) {
  pimasm::program p = pimasm::parse(text);
  EXPECT_EQ(p.error, "") << name;
  if (!p.error.empty() || p.classes.empty()) return "";
  const std::string memory = name + ".assembled";
  vk_filememory_directcreate(memory.c_str());
  int f = -1;
  vk_file_open(memory.c_str(), &f, 0);
  bool ok = f >= 0 && pimasm::write(p, f);
  if (f >= 0) vk_file_close(f);
  void *bytes = nullptr;
  int size = 0;
  vk_filememory_getbuffer(memory.c_str(), &bytes, &size);
  const std::string path = vk_testmaterial::cachedirectory() + "/" + name + ".pex";
  std::ofstream out(path, std::ios::binary);
  ok = ok && bytes && size > 0 && out.write(static_cast<const char *>(bytes), size);
  out.close();
  vk_filememory_uninstall(memory.c_str());
  return ok ? path : "";
}

// Standard input read from a file of one line while it lives.
class inputline {
 public:
  explicit inputline(const std::string &line) {
    path_ = vk_testmaterial::cachedirectory() + "/programinput.txt";
    std::ofstream(path_, std::ios::binary) << line << "\n";
    FILE *f = fopen(path_.c_str(), "rb");
    if (f == nullptr) return;
#ifdef _WIN32
    saved_ = _dup(0);
    _dup2(_fileno(f), 0);
#else
    saved_ = dup(0);
    dup2(fileno(f), 0);
#endif
    fclose(f);
    clearerr(stdin);
  }
  ~inputline() {
    if (saved_ >= 0) {
#ifdef _WIN32
      _dup2(saved_, 0);
      _close(saved_);
#else
      dup2(saved_, 0);
      close(saved_);
#endif
    }
    clearerr(stdin);
    std::remove(path_.c_str());
  }
  inputline(const inputline &) = delete;
  inputline &operator=(const inputline &) = delete;

 private:
  std::string path_;
  int saved_ = -1;
};

// Whether the display lists a mode of the kind at this size and depth. The program sets its mode
// from the engine's table, which a set-mode fills anew from the display: a "d3d9" mode is one the
// adapter lists (Wine's virtual desktop lists 320 by 240; a bare X display only its own size, and
// a program asking for another gets the nearest listed, a larger frame).
inline bool listed(const std::string &kind, int sx, int sy, int bits) {
  for (int i = 0; i < vk_screen_getnbmode(); i++)
    if (vk_screen_getmodesizex(i) == sx && vk_screen_getmodesizey(i) == sy && vk_screen_getmodebitpixel(i) == bits &&
        vk_str_cmpcase(vk_screen_getmodedrivername(i), kind.c_str()) == 0)
      return true;
  return false;
}

// Runs the assembled program in the kind on a sx x sy screen with its own words.
inline result run(const std::string &program, const std::string &kind, const std::vector<std::string> &words, int sx,
                  int sy) {
  result r;
  const std::string base = vk_testmaterial::cachedirectory() + "/" + kind + "_program";
  const std::string saved = base + ".raw", captured = base + ".capture";
  std::remove(saved.c_str());
  std::remove(captured.c_str());
  std::string line = program + " " + kind + "," + saved + "," + captured;
  for (const std::string &w : words) line += "," + w;
  vk_sys_setcommandline(line.c_str());
  {
    inputline go("go");
    r.output = vk_test_capture([&] { r.installed = vk_morvelan_install(0); });
  }
  vk_morvelan_uninstall();
  // A Windows program's lines end with CR LF.
  std::string lines;
  for (char c : r.output)
    if (c != '\r') lines += c;
  r.output = lines;
  r.buffer = readpixels(saved, static_cast<size_t>(sx) * sy);
  if (kind != "console" && kind != "gdi") r.capture = readpixels(captured, static_cast<size_t>(sx) * sy);
  std::remove(saved.c_str());
  std::remove(captured.c_str());
  return r;
}

// The values the program printed on its lines "<mark>: <value>", in order.
inline std::vector<int> printed(const std::string &output, const std::string &mark) {
  std::vector<int> values;
  const std::string prefix = mark + ": ";
  for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
    int v = 0;
    if (sscanf(output.c_str() + at + prefix.size(), "%d", &v) == 1) values.push_back(v);
  }
  return values;
}

// The pixels of the read-back that differ from the draw buffer, the first of them described.
inline int differences(const std::vector<uint16_t> &capture, const std::vector<uint16_t> &buffer, int sx,
                       std::string *first) {
  int bad = 0;
  for (size_t i = 0; i < buffer.size(); i++) {
    const uint16_t got = i < capture.size() ? capture[i] : 0;
    if (got != buffer[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, the buffer 0x%04x", int(i % sx), int(i / sx), got, buffer[i]);
      *first = text;
    }
  }
  return bad;
}

// Runs the program in the kind: the shell ran it (0), with no error or leak line; it printed the
// expected checksums on its lines "<name> crc: <value>"; the draw buffer it saved is the last
// frame's, and a hardware kind's read-back of the window's back buffer shows it pixel for pixel.
// The run's output is given back.
inline std::string checkkind(const std::string &program, const std::string &name, const std::string &kind,
                             const std::vector<std::string> &words, int sx, int sy, const std::vector<int> &expected) {
  SCOPED_TRACE(kind);
  if (kind != "console" && !listed(kind, sx, sy, 32)) {
    ADD_FAILURE() << "the display lists no " << sx << " x " << sy << " 32-bit \"" << kind
                  << "\" mode (under Wine: run in a virtual desktop)";
    return "";
  }
  result r = run(program, kind, words, sx, sy);
  EXPECT_EQ(r.installed, 0) << r.output;
  for (const char *bad : {"error", "Error", "Memory block"}) EXPECT_EQ(r.output.find(bad), std::string::npos) << r.output;
  EXPECT_EQ(printed(r.output, name + " crc"), expected) << r.output;
  EXPECT_EQ(r.buffer.size(), static_cast<size_t>(sx) * sy) << "no draw buffer saved";
  if (kind != "console" && kind != "gdi") {
    EXPECT_EQ(r.capture.size(), r.buffer.size()) << "no read-back saved";
    std::string first;
    if (r.capture.size() == r.buffer.size() && !r.buffer.empty()) {
      EXPECT_EQ(differences(r.capture, r.buffer, sx, &first), 0) << "read-back: " << first;
    }
  }
  return r.output;
}

}  // namespace vk_d3d9program
