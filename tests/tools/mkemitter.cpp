// mkemitter: writes a particle emitter file (PEMI) from its text form (emittertool.h).
// Usage: mkemitter input.txt output
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "chunk3dtool.h"
#include "emittertool.h"

int main(int argc, char **argv) {
  // An input name starting with a dash is refused as an option; "./-a.txt" gets through.
  if (argc != 3 || argv[1][0] == '-') {
    fprintf(stderr, "usage: mkemitter input.txt output\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "mkemitter: %s: cannot read\n", argv[1]);
    return 1;
  }
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  chunk3dtool::pemi p;
  std::string error;
  if (!emittertool::parseemitter(text, &p.fields, &error)) {
    fprintf(stderr, "mkemitter: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const chunk3dtool::bytes out = chunk3dtool::mkpemi(p);
  // Opening truncates the file, so it waits until parsing has succeeded: a bad input leaves an
  // earlier output intact.
  std::ofstream file(argv[2], std::ios::binary);
  file.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
  // Also catches a failed open, whose error state lasts through write and flush.
  if (!file.flush()) {
    fprintf(stderr, "mkemitter: %s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
