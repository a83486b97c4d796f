# Writes a C++ source that holds a file's bytes as read-only data and hands them to a setter at
# program start: cmake -DINPUT=file -DOUTPUT=source.cpp -DSETTER=function -DHEADER=header -P vk_embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}: its ${size} bytes, handed to ${SETTER} at program start.
#include <cstdint>

#include \"${HEADER}\"

namespace {

alignas(4) const uint8_t block[${size}] = {
    ${bytes}};

struct registration {
  registration() { ${SETTER}(block, sizeof block); }
} registered;

}  // namespace
")
