// Test support of the programs that draw through the 3D engine in the engine executable: a
// program assembled by pimasm runs in one display kind ("console", "gdi", "opengl1") on a private
// X server; it draws, presents, prints "<name> crc: <value>" for its draw buffer, saves the buffer
// into the file the test names and, in an OpenGL window, what the window shows read back through
// the driver into a second file; then it says "shown" and waits for a line, while the test reads
// its window back through Xlib.
//
// Every such program takes its words in this order after its own name (separated by commas): the
// display kind, the file for the draw buffer, the file for the OpenGL read-back, then words of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace vk_windowprogram {

// One X server for the window programs of a test program, started at first use.
inline vk_xtest::XServer &xserver() {
  static vk_xtest::XServer server(1024, 768);
  return server;
}

// The engine's command line for a compiled program and its words (one argument: the program, a
// blank, the words separated by commas), through the 32-bit launcher where needed.
inline std::vector<std::string> command(const std::string &program, const std::vector<std::string> &words) {
  std::vector<std::string> argv;
  if (std::string(VK_TEST_RUN).size()) argv.push_back(VK_TEST_RUN);
  argv.push_back(VK_TEST_ENGINE);
  std::string line = program;
  for (size_t i = 0; i < words.size(); i++) line += (i ? "," : " ") + words[i];
  argv.push_back(line);
  return argv;
}

// Assembles fixtures/<name>.txt of a test folder into <binary>/tests/<name>.pex; its path, or
// empty when pimasm refused it.
inline std::string assemble(const std::string &folder, const std::string &name) {
  std::string program = vk_test_binarydir() + "/tests/" + name + ".pex";
  std::vector<std::string> argv;
  if (std::string(VK_TEST_RUN).size()) argv.push_back(VK_TEST_RUN);
  argv.push_back(VK_TEST_PIMASM);
  argv.push_back(vk_test_sourcedir() + "/" + folder + "/fixtures/" + name + ".txt");
  argv.push_back(program);
  vk_xtest::Process p;
  if (!p.start(argv, {}) || p.wait(60000) != 0) return "";
  return program;
}

inline std::vector<uint16_t> readpixels(const std::string &file, size_t count) {
  std::vector<uint16_t> pixels(count);
  std::ifstream raw(file, std::ios::binary);
  raw.read(reinterpret_cast<char *>(pixels.data()), static_cast<std::streamsize>(count * 2));
  if (raw.gcount() != static_cast<std::streamsize>(count * 2)) pixels.clear();
  return pixels;
}

// What one run gave: the lines printed, the draw buffer saved, the OpenGL read-back (empty in
// other kinds) and the window's pixels (empty in console mode).
struct result {
  int exitcode = -1;
  std::string output;
  std::vector<uint16_t> buffer, capture;
  std::vector<uint32_t> shown;
};

// Runs the program in a kind with its own words on a sx x sy display.
inline result run(const std::string &program, const std::string &kind, const std::vector<std::string> &words, int sx,
                  int sy) {
  result r;
  std::string base = vk_test_binarydir() + "/tests/" + kind + "_window";
  std::string saved = base + ".raw", captured = base + ".gl";
  std::remove(saved.c_str());
  std::remove(captured.c_str());
  std::vector<std::string> all = {kind, saved, captured};
  all.insert(all.end(), words.begin(), words.end());
  vk_xtest::Process engine;
  std::vector<std::string> settings = {"LP_NUM_THREADS=0"};
  if (kind != "console") settings.push_back(xserver().setting());
  if (!engine.start(command(program, all), settings)) return r;
  if (engine.waitline("shown", 300000).empty()) {
    r.output = engine.output();
    return r;
  }
  if (kind != "console") {
    Window w = xserver().findwindow(engine.pid());
    if (w != 0) r.shown = xserver().pixels(w, sx, sy);
  }
  engine.send("go");
  r.exitcode = engine.wait(120000);
  r.output = engine.output();
  r.buffer = readpixels(saved, static_cast<size_t>(sx) * sy);
  if (kind != "console" && kind != "gdi") r.capture = readpixels(captured, static_cast<size_t>(sx) * sy);
  std::remove(saved.c_str());
  std::remove(captured.c_str());
  return r;
}

// The values the program printed on its lines "<name> crc: <value>", in order.
inline std::vector<int> printedcrcs(const std::string &output, const std::string &name) {
  std::vector<int> crcs;
  std::string mark = name + " crc: ";
  for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
    int v = 0;
    if (sscanf(output.c_str() + at + mark.size(), "%d", &v) == 1) crcs.push_back(v);
  }
  return crcs;
}

// A window pixel (0x00RRGGBB) with each channel cut to the bits of a 16-bit pixel: a window shows
// a draw buffer pixel when this gives the pixel back, whichever way it widened the channels.
inline uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// Pixels of the window (or of the OpenGL read-back) that do not show the draw buffer, the first
// of them described.
inline int differences(const std::vector<uint32_t> &shown, const std::vector<uint16_t> &buffer, int sx,
                       std::string *first) {
  int bad = 0;
  for (size_t i = 0; i < buffer.size(); i++) {
    uint16_t got = i < shown.size() ? to565(shown[i]) : 0;
    if (got != buffer[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, the buffer 0x%04x", int(i % sx), int(i / sx), got, buffer[i]);
      *first = text;
    }
  }
  return bad;
}
inline int differences(const std::vector<uint16_t> &capture, const std::vector<uint16_t> &buffer, int sx,
                       std::string *first) {
  std::vector<uint32_t> widened;
  for (uint16_t p : capture) widened.push_back((p >> 11) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3);
  return differences(widened, buffer, sx, first);
}

// Runs the program in console mode, in a "gdi" and in an "opengl1" window: each run ends with
// exit code 0 and no error or leak line, prints the same checksums, which are the given ones (the
// software renderer draws the same buffer in every kind), and its window (and the OpenGL
// read-back) shows its draw buffer pixel for pixel. The runs' outputs are given back in that order.
inline std::vector<std::string> checkkinds(const std::string &program, const std::string &name, const std::vector<std::string> &words,
                              int sx, int sy, const std::vector<int> &expected) {
  std::vector<std::string> outputs;
  for (const char *kind : {"console", "gdi", "opengl1"}) {
    SCOPED_TRACE(kind);
    result r = run(program, kind, words, sx, sy);
    EXPECT_EQ(r.exitcode, 0) << r.output;
    for (const char *bad : {"error", "Error", "Memory block"})
      EXPECT_EQ(r.output.find(bad), std::string::npos) << r.output;
    EXPECT_EQ(printedcrcs(r.output, name), expected) << r.output;
    EXPECT_EQ(r.buffer.size(), static_cast<size_t>(sx) * sy) << "no draw buffer saved";
    std::string first;
    if (std::string(kind) != "console") {
      EXPECT_EQ(r.shown.size(), r.buffer.size()) << "the window was not read back";
      if (r.shown.size() == r.buffer.size()) {
        EXPECT_EQ(differences(r.shown, r.buffer, sx, &first), 0) << "window: " << first;
      }
    }
    if (std::string(kind) == "opengl1") {
      EXPECT_EQ(r.capture.size(), r.buffer.size()) << "no OpenGL read-back saved";
      if (r.capture.size() == r.buffer.size()) {
        EXPECT_EQ(differences(r.capture, r.buffer, sx, &first), 0) << "read-back: " << first;
      }
    }
    outputs.push_back(r.output);
  }
  return outputs;
}

}  // namespace vk_windowprogram

#define VK_NEED_WINDOWSERVER() \
  if (!vk_windowprogram::xserver().ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on"
