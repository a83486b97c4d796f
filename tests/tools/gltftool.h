// A small writer of glTF 2.0 files for the tests of the mesh converters: one buffer embedded as a
// base64 data URI, float accessors added view by view, the JSON of nodes and meshes left to the
// caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace gltftool {

inline std::string base64(const std::vector<uint8_t> &d) {
  static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < d.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(d[i]) << 16;
    if (i + 1 < d.size()) v |= static_cast<uint32_t>(d[i + 1]) << 8;
    if (i + 2 < d.size()) v |= d[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < d.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < d.size() ? digits[v & 63] : '=';
  }
  return out;
}

struct buffer {
  std::vector<uint8_t> data;
  std::vector<std::string> views, accessors;
  // A float accessor of values.size() / width elements ("SCALAR", "VEC2", "VEC3", "VEC4"); bounds
  // gives it the min and max a POSITION needs.
  int add(const std::vector<float> &values, int width, const char *type, bool bounds = false) {
    const size_t offset = data.size();
    data.resize(offset + 4 * values.size());
    std::memcpy(&data[offset], values.data(), 4 * values.size());
    std::ostringstream v, a;
    v << "{\"buffer\":0,\"byteOffset\":" << offset << ",\"byteLength\":" << 4 * values.size() << "}";
    views.push_back(v.str());
    a << "{\"bufferView\":" << views.size() - 1 << ",\"componentType\":5126,\"count\":" << values.size() / width
      << ",\"type\":\"" << type << "\"";
    if (bounds) {
      std::vector<float> lo(values.begin(), values.begin() + width), hi = lo;
      for (size_t i = 0; i < values.size(); i++) {
        lo[i % width] = std::min(lo[i % width], values[i]);
        hi[i % width] = std::max(hi[i % width], values[i]);
      }
      a << ",\"min\":[" << lo[0] << "," << lo[1] << "," << lo[2] << "],\"max\":[" << hi[0] << "," << hi[1] << "," << hi[2] << "]";
    }
    a << "}";
    accessors.push_back(a.str());
    return static_cast<int>(accessors.size()) - 1;
  }
  // An accessor of unsigned 16-bit indices.
  int addindices(const std::vector<int> &indices) { return addshorts(indices, 1, "SCALAR"); }
  // An accessor of unsigned 16-bit values, width to an element ("VEC4" joints of a skin).
  int addshorts(const std::vector<int> &values, int width, const char *type) {
    const size_t offset = data.size();
    for (int i : values) data.insert(data.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    while (data.size() % 4) data.push_back(0);
    std::ostringstream v, a;
    v << "{\"buffer\":0,\"byteOffset\":" << offset << ",\"byteLength\":" << 2 * values.size() << "}";
    views.push_back(v.str());
    a << "{\"bufferView\":" << views.size() - 1 << ",\"componentType\":5123,\"count\":" << values.size() / width
      << ",\"type\":\"" << type << "\"}";
    accessors.push_back(a.str());
    return static_cast<int>(accessors.size()) - 1;
  }
  // The closing members: accessors, views and the buffer (to follow the caller's members and a comma).
  std::string json() const {
    std::ostringstream j;
    j << "\"accessors\":[";
    for (size_t i = 0; i < accessors.size(); i++) j << (i ? "," : "") << accessors[i];
    j << "],\"bufferViews\":[";
    for (size_t i = 0; i < views.size(); i++) j << (i ? "," : "") << views[i];
    j << "],\"buffers\":[{\"byteLength\":" << data.size() << ",\"uri\":\"data:application/octet-stream;base64," << base64(data)
      << "\"}]";
    return j.str();
  }
};

}  // namespace gltftool
