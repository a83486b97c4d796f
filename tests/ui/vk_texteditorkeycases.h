// The script editor's table of key sequences: the state before, the keys and menu choices, the
// state after with the clipboard and the line records. The console-mode pass, a program feeding
// one key a pass and X key presses into an engine window all run it.
#ifndef VK_TEXTEDITORKEYCASES_H
#define VK_TEXTEDITORKEYCASES_H

#include <string>
#include <vector>

#include "ui/vk_winboxtexteditor.h"

namespace vk_texteditorkeys {

using lines = std::vector<std::string>;

// The attributes kept beside one line of text. Joining lines with backspace in the table turns the
// records (1, -1) and (2, 5) into the single record (2, 5).
struct record {
  // Enter separates the two: a line with (0x1234, 0) becomes two lines of colour 0x1234, the upper
  // one with bitmap 0 and the lower one with -1.
  int color, numbitmap;
  // Comparing two vectors of records with == needs this operator; both fields must match.
  bool operator==(const record &o) const { return color == o.color && numbitmap == o.numbitmap; }
};

// A step: a key (0 for a pass without one), or a menu item chosen in the window.
struct step {
  // Characters and the key codes below share this one number, so 'x' and HOME can stand in the
  // same list.
  int key;
  // Both stay null for a key step. A menu step also has key 0, so test heading before taking 0 for
  // an idle pass. The pointers are not owned; string literals outlive the table.
  const char *heading = nullptr, *item = nullptr;
  // Left implicit on purpose: lists such as {HOME, 'x', 0} and the character range in typed()
  // convert through it.
  step(int k) : key(k) {}
  step(const char *h, const char *i) : key(0), heading(h), item(i) {}
};

// Unscoped, so that the codes convert to int and then to step. F1 to F12 run from 0x80 to 0x8b,
// above the ASCII characters; inserting a name in the middle shifts the ones after it.
enum : int {
  F1 = 0x80, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  // These codes all lie below 0x20, so none can be mistaken for a printable character.
  ENTER = 0x0d, ESC = 0x1b, BS = 0x08, DEL = 0x04, TAB = 0x09, INS = 0x01,
  LEFT = 0x13, RIGHT = 0x14, UP = 0x11, DOWN = 0x12, PGUP = 0x16, PGDN = 0x17, HOME = 0x02, END = 0x03,
};

// One step for each character, in order. Keep to ASCII: where char is signed, a byte above 0x7f
// would become a negative key.
inline std::vector<step> typed(const std::string &s) { return std::vector<step>(s.begin(), s.end()); }
// The left list is taken by value and extended, so neither argument of the caller changes.
// typed("abc") + {HOME, 'x'} gives five steps; in code the right side must name its vector type,
// since a bare brace list cannot follow an operator.
inline std::vector<step> operator+(std::vector<step> a, const std::vector<step> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Rows fill this aggregate by position: the state before, the input, then the state wanted. Moving
// or inserting a field shifts the meaning of every row.
struct keycase {
  const char *name;
  lines before;
  std::vector<record> recordsbefore;  // empty: (-1, -1) everywhere
  // The cursor's column and line, then the block's other end, which may lie before or after the
  // cursor. With the cursor at (1, 0) and the mark at (4, 1), deleting from "abcdef", "ghijkl"
  // leaves "a" + "kl".
  int cx, cy, bx, by;                 // by -1: no block
  // 1 inserts, 0 overwrites. It also turns TAB on a block round: 1 adds two blanks to each line, 0
  // takes away up to two.
  int insert;
  int flag;
  // One string per line: a single string pastes within the line, while three strings spread over
  // three lines.
  lines clipbefore;
  // The replacement goes in whole even in overwrite mode: "cat" to "dogs" turns "a cat sat" into
  // "a dogs sat", and the mode is 0 again at the end.
  const char *find, *replace;
  // With 1, a line whose first match is inside a word is passed over entirely: "xxab ab" is
  // skipped despite its second "ab", and the match is found in "zz ab".
  int wordonly;
  // Trailing zeros matter: a search or a replacement finishes over the passes after its key, so
  // cutting them short would check a state halfway.
  std::vector<step> keys;
  lines after;
  std::vector<record> recordsafter;  // empty: not checked
  int wantx, wanty, wantblockx, wantblocky;
  // An empty list is a result here: copying an empty block turns {"old"} into {}.
  lines clipafter;
  int wantinsert;  // -1: not checked
};

// The longest line the rows use. Typing 'x' at column 0 pushes out the last character, leaving "x"
// and 510 of 'a'; at column 511 nothing is typed.
inline const std::string full511(511, 'a');

// Builds a new table at each call, so keep the returned vector alive while using references to its
// rows.
inline std::vector<keycase> keycases() {
  return {
      {"insert mode types before the rest", {""}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0,
       typed("abc") + std::vector<step>{HOME, 'x'}, {"xabc"}, {}, 1, 0, 0, -1, {}, 1},
      {"overwrite mode replaces", {""}, {}, 0, 0, 0, -1, 0, 0, {}, "", "", 0,
       typed("abc") + std::vector<step>{HOME, 'x'}, {"xbc"}, {}, 1, 0, 0, -1, {}, 0},
      {"insert toggles", {"ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {INS, 'z', INS, 'y'}, {"zyb"}, {}, 2, 0, 0, -1,
       {}, 1},
      {"enter keeps the indent", {"    foo(bar)"}, {{0x1234, 0}}, 4, 0, 0, -1, 1, 0, {}, "", "", 0, {ENTER},
       {"    ", "    foo(bar)"}, {{0x1234, 0}, {0x1234, -1}}, 4, 1, 0, -1, {}, -1},
      {"enter at column 0 moves the line down", {"abc"}, {{0x1234, 0}}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {ENTER},
       {"", "abc"}, {{0x1234, 0}, {0x1234, -1}}, 0, 1, 0, -1, {}, -1},
      {"enter drops the blanks after the cut", {"a  b"}, {}, 1, 0, 0, -1, 1, 0, {}, "", "", 0, {ENTER}, {"a", "b"}, {},
       0, 1, 0, -1, {}, -1},
      {"backspace joins with the lower record", {"ab", "cd"}, {{1, -1}, {2, 5}}, 0, 1, 0, -1, 1, 0, {}, "", "", 0,
       {BS}, {"abcd"}, {{2, 5}}, 2, 0, 0, -1, {}, -1},
      {"backspace at the start does nothing", {"ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {BS, BS}, {"ab"}, {}, 0, 0,
       0, -1, {}, -1},
      {"delete joins the next line", {"ab", "cd", "ef"}, {}, 2, 0, 0, -1, 1, 0, {}, "", "", 0, {DEL, DEL}, {"abd", "ef"},
       {}, 2, 0, 0, -1, {}, -1},
      {"typing over a block of three lines", {"l0", "abcdef", "ghijkl", "mnopqr", "tail"}, {}, 3, 3, 2, 1, 1, 0, {},
       "", "", 0, {'z'}, {"l0", "abzpqr", "tail"}, {}, 3, 1, 0, -1, {}, -1},
      {"backspace deletes a block marked upward", {"abcdef", "ghijkl"}, {{1, -1}, {2, -1}}, 1, 0, 4, 1, 1, 0, {}, "", "",
       0, {BS}, {"akl"}, {{2, -1}}, 1, 0, 0, -1, {}, -1},
      {"cut of three lines", {"abc", "def", "ghi"}, {}, 2, 2, 1, 0, 1, 0, {}, "", "", 0, {F2}, {"ai"}, {}, 1, 0, 0, -1,
       {"bc", "def", "gh"}, -1},
      {"paste of three lines into an empty text", {""}, {}, 0, 0, 0, -1, 1, 0, {"bc", "def", "gh"}, "", "", 0, {F4},
       {"bc", "def", "gh"}, {}, 2, 2, 0, -1, {"bc", "def", "gh"}, -1},
      {"paste of one line mid-line keeps the line's record", {"hello"}, {{0x1f, 0}}, 2, 0, 0, -1, 1, 0, {"XY"}, "", "",
       0, {F4, F4}, {"heXYXYllo"}, {{0x1f, 0}}, 6, 0, 0, -1, {"XY"}, -1},
      {"copy works read-only, cut and paste do not", {"abcdef"}, {}, 0, 0, 0, -1, 1, vk_winbox_texteditor_flagreadonly,
       {}, "", "", 0, {F1, RIGHT, RIGHT, RIGHT, F3, F1, RIGHT, F2, F4, 'q', ENTER, BS, DEL}, {"abcdef"}, {}, 4, 0, 3, 0,
       {"abc"}, -1},
      {"copy of an empty block empties the clipboard", {"abc"}, {}, 1, 0, 1, 0, 1, 0, {"old"}, "", "", 0, {F3}, {"abc"},
       {}, 1, 0, 0, -1, {}, -1},
      {"tab indents the block range upward", {"ln0", "ln1", "ln2", "ln3", "ln4", "ln5", "ln6"}, {}, 3, 2, 0, 5, 1, 0, {},
       "", "", 0, {TAB}, {"ln0", "ln1", "  ln2", "  ln3", "  ln4", "ln5", "ln6"}, {}, 3, 2, 0, 5, {}, -1},
      {"tab in overwrite mode unindents", {"   a", " b", "c"}, {}, 1, 2, 0, 0, 0, 0, {}, "", "", 0, {TAB},
       {" a", "b", "c"}, {}, 1, 2, 0, 0, {}, -1},
      {"tab without a block types two blanks", {"ab"}, {}, 1, 0, 0, -1, 1, 0, {}, "", "", 0, {TAB}, {"a  b"}, {}, 3, 0,
       0, -1, {}, -1},
      {"a full line drops its last character", {full511}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {'x'},
       {"x" + std::string(510, 'a')}, {}, 1, 0, 0, -1, {}, -1},
      {"typing at column 511 does nothing", {full511}, {}, 511, 0, 0, -1, 1, 0, {}, "", "", 0, {'x'}, {full511}, {}, 511,
       0, 0, -1, {}, -1},
      {"page down leaves the text until the display", {"a", "b", "c"}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {PGDN},
       {"a", "b", "c"}, {}, 0, 48, 0, -1, {}, -1},
      {"cursor keys", {"abc", "de"}, {}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {END, RIGHT, DOWN, HOME, RIGHT, LEFT, LEFT, UP},
       {"abc", "de"}, {}, 0, 0, 0, -1, {}, -1},
      {"escape unmarks", {"abc"}, {}, 2, 0, 0, 0, 1, 0, {}, "", "", 0, {ESC}, {"abc"}, {}, 2, 0, 0, -1, {}, -1},
      {"delete line", {"a", "b", "c"}, {}, 0, 1, 0, -1, 1, 0, {}, "", "", 0, {F12}, {"a", "c"}, {}, 0, 1, 0, -1, {}, -1},
      {"delete line of a one-line text empties it", {"abc"}, {{7, -1}}, 0, 0, 0, -1, 1, 0, {}, "", "", 0, {F12}, {""},
       {{7, -1}}, 0, 0, 0, -1, {}, -1},
      {"select all then copy two passes later", {"ab", "cd"}, {}, 1, 1, 0, -1, 1, 0, {}, "", "", 0,
       {step("Edit", "Select all"), 0, F3}, {"ab", "cd"}, {}, 2, 1, 0, -1, {"ab", "cd"}, -1},
      {"uppercase a block", {"abc", "def"}, {}, 2, 1, 1, 0, 1, 0, {}, "", "", 0, {step("Format", "Uppercase")},
       {"aBC", "DEf"}, {}, 2, 1, 1, 0, {}, -1},
      {"lowercase in a read-only editor does nothing", {"ABC"}, {}, 2, 0, 0, 0, 1, vk_winbox_texteditor_flagreadonly, {},
       "", "", 0, {step("Format", "Lowercase")}, {"ABC"}, {}, 2, 0, 0, 0, {}, -1},
      {"indent from the menu", {"a", "b"}, {}, 1, 1, 0, 0, 1, 0, {}, "", "", 0, {step("Format", "Indent")},
       {"  a", "  b"}, {}, 1, 1, 0, 0, {}, -1},
      // Searching: the occurrence becomes the block over the following passes.
      {"find next twice", {"xx ab ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "ab", "", 0, {F6, 0, 0, 0}, {"xx ab ab"}, {}, 5, 0, 3, 0,
       {}, -1},
      {"find next finds the second", {"xx ab ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "ab", "", 0, {F6, 0, 0, 0, F6, 0, 0, 0},
       {"xx ab ab"}, {}, 8, 0, 6, 0, {}, -1},
      {"word only refuses the line", {"xxab ab", "zz ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "ab", "", 1, {F6, 0, 0, 0},
       {"xxab ab", "zz ab"}, {}, 5, 1, 3, 1, {}, -1},
      {"no match changes nothing", {"abc"}, {}, 1, 0, 0, -1, 1, 0, {}, "zz", "", 0, {F6, 0}, {"abc"}, {}, 1, 0, 0, -1, {},
       -1},
      {"find ignores case unless asked", {"x AB"}, {}, 0, 0, 0, -1, 1, 0, {}, "ab", "", 0, {F6, 0, 0, 0}, {"x AB"}, {}, 4,
       0, 2, 0, {}, -1},
      {"replace in overwrite mode", {"a cat sat"}, {}, 0, 0, 0, -1, 0, 0, {}, "cat", "dogs", 0,
       {F7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"a dogs sat"}, {}, 6, 0, 0, -1, {}, 0},
      {"replace finding nothing keeps overwrite", {"a cat"}, {}, 0, 0, 0, -1, 0, 0, {}, "dog", "x", 0, {F7, 0},
       {"a cat"}, {}, 0, 0, 0, -1, {}, 0},
      {"replace queues characters only", {"ab"}, {}, 0, 0, 0, -1, 1, 0, {}, "a", "\x02z\x0d\x83", 0,
       {F7, 0, 0, 0, 0, 0}, {"zb"}, {}, 1, 0, 0, -1, {}, 1},
      {"goto begin and end", {"a", "bb", "ccc"}, {}, 1, 1, 0, -1, 1, 0, {}, "", "", 0,
       {step("Find", "Goto end"), 0}, {"a", "bb", "ccc"}, {}, 0, 2, 0, -1, {}, -1},
  };
}

}  // namespace vk_texteditorkeys

#endif
