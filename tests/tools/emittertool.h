// A particle emitter written as text, one statement a line (";" starts a comment), read into the
// stored fields of an emitter file (chunk3dtool::emitterfields). Statements left out keep the
// values of a new emitter; numbers are decimal, texts are one word.
//
//   flags NAME ...            the flags set (every other one is cleared): collision, gravity,
//                             randomdirection, randomang, randomscale, randomvector,
//                             randomrotation, lockangx, lockangy, lockangz
//   lifecount MS              how long a particle lives
//   maxspeed F                the speed a direction is scaled by
//   locktocamera 0|1, cameraheight F
//   actor NAME, model NAME, material NAME
//   render N                  the render type (0 to 25)
//   map X Y SIZE              the texture square, sizemap
//   size F                    a particle's size
//   period MS, nbparticle N   N particles every MS
//   box X Y Z                 the half sizes of the box the particles start in
//   life MS, pause MS         the emitter runs MS, pauses, runs again (0: always)
//   vector X Y Z, rotation X Y Z
//   color R G B               the global color
//   colortime MS, alphatime MS
//   startcolor A R G B, endcolor A R G B
//   scale START END
//   gravity SPEED FACTOR GROUND
//   distancemax F             farther from the camera the emitter rests
//   pos X Y Z, sector N, ang X Y Z
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chunk3dtool.h"

namespace emittertool {

namespace detail {

inline bool number(const std::string &word, float *v) {
  if (word.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const double d = strtod(word.c_str(), &end);
  if (*end != '\0' || errno != 0 || !std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
  *v = static_cast<float>(d);
  return true;
}

inline bool integer(const std::string &word, int *v) {
  if (word.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const long long l = strtoll(word.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || l < -2147483647LL - 1 || l > 2147483647LL) return false;
  *v = static_cast<int>(l);
  return true;
}

}  // namespace detail

// Reads text into f (starting from a new emitter's values); false with "line N: ..." in error.
inline bool parseemitter(const std::string &text, chunk3dtool::emitterfields *f, std::string *error) {
  *f = chunk3dtool::emitterfields();
  static const char *const flagnames[10] = {"collision",      "gravity",  "randomdirection", "randomang",
                                            "randomscale",    "randomvector", "randomrotation", "lockangx",
                                            "lockangy",       "lockangz"};
  // Statements of numbers: the name, how many, int or float, where they go.
  struct numbers {
    const char *name;
    int count;
    int *ints;
    float *floats;
  };
  const numbers table[] = {
      {"lifecount", 1, &f->flags[10], nullptr},     {"maxspeed", 1, nullptr, &f->maxspeed},
      {"locktocamera", 1, &f->locktocamera, nullptr}, {"cameraheight", 1, nullptr, &f->cameraheight},
      {"render", 1, &f->render, nullptr},           {"map", 3, nullptr, &f->map[0]},
      {"size", 1, nullptr, &f->map[3]},             {"period", 1, &f->period, nullptr},
      {"box", 3, nullptr, f->box},                  {"life", 1, &f->life, nullptr},
      {"pause", 1, &f->pause, nullptr},             {"vector", 3, nullptr, &f->vectorrotation[0]},
      {"rotation", 3, nullptr, &f->vectorrotation[3]}, {"color", 3, &f->colors[0], nullptr},
      {"colortime", 1, &f->colors[3], nullptr},     {"alphatime", 1, &f->colors[4], nullptr},
      {"startcolor", 4, &f->colors[5], nullptr},    {"endcolor", 4, &f->colors[9], nullptr},
      {"scale", 2, nullptr, &f->scalegravity[0]},   {"gravity", 3, nullptr, &f->scalegravity[2]},
      {"nbparticle", 1, &f->nbparticle, nullptr},   {"distancemax", 1, nullptr, &f->distancepos[0]},
      {"pos", 3, nullptr, &f->distancepos[1]},      {"sector", 1, &f->sector, nullptr},
      {"ang", 3, nullptr, f->ang},
  };
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    number++;
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) continue;
    const std::string &name = words[0];
    auto fail = [&](const std::string &what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (name == "flags") {
      for (int k = 0; k < 10; k++) f->flags[k] = 0;
      for (size_t w = 1; w < words.size(); w++) {
        int k = 0;
        while (k < 10 && words[w] != flagnames[k]) k++;
        if (k == 10) return fail("unknown flag \"" + words[w] + "\"");
        f->flags[k] = 1;
      }
      continue;
    }
    if (name == "actor" || name == "model" || name == "material") {
      if (words.size() != 2) return fail(name + " takes one name");
      if (words[1].size() > 511) return fail(name + ": the name is longer than 511 characters");
      (name == "actor" ? f->actorname : name == "model" ? f->modelname : f->materialname) = words[1];
      continue;
    }
    const numbers *s = nullptr;
    for (const numbers &n : table)
      if (name == n.name) s = &n;
    if (s == nullptr) return fail("unknown statement \"" + name + "\"");
    if (static_cast<int>(words.size()) != s->count + 1)
      return fail(name + " takes " + std::to_string(s->count) + (s->count == 1 ? " number" : " numbers"));
    for (int k = 0; k < s->count; k++) {
      const std::string &w = words[static_cast<size_t>(k) + 1];
      if (s->ints ? !detail::integer(w, &s->ints[k]) : !detail::number(w, &s->floats[k]))
        return fail(name + ": \"" + w + "\" is not " + (s->ints ? "a whole number" : "a number"));
    }
    if (name == "render" && (f->render < 0 || f->render > 25)) return fail("render: the type is not 0 to 25");
  }
  return true;
}

}  // namespace emittertool
