// The keyboard module: state bytes, translations, characters and the typed-key queue, and keys
// pushed into the engine window's queue through the pump.
#include <gtest/gtest.h>

#include <string>

#include "common/vk_testenv.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_inputtest.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"

namespace {

using KeyboardTest = VkEngineTest;

// Every engine key: the SDL key that types it (none for the two keys this keyboard lacks) and
// its platform code.
struct enginekey {
  int key;
  // SDL_SCANCODE_UNKNOWN marks a row that no key event can produce, so the tests check its
  // translation but never push it.
  SDL_Scancode scancode;
  // Several rows may carry the same code: left and right Alt both have 56, so a code alone does
  // not identify its key.
  int code;
};

// Rows stand in key order, 0 to 97, and the array takes its size from the keyboard module. A
// surplus row would not compile, while a missing one would be filled with zeros, read as key 0
// with code 0, and fail the translation check because key 0 has code 1.
const enginekey kkeys[vk_keyboard_virtualkeynumber] = {
    {0, SDL_SCANCODE_ESCAPE, 1},         {1, SDL_SCANCODE_RETURN, 28},       {2, SDL_SCANCODE_KP_ENTER, 28},
    {3, SDL_SCANCODE_TAB, 15},           {4, SDL_SCANCODE_SPACE, 57},        {5, SDL_SCANCODE_BACKSPACE, 14},
    {6, SDL_SCANCODE_INSERT, 82},        {7, SDL_SCANCODE_DELETE, 83},       {8, SDL_SCANCODE_UP, 72},
    {9, SDL_SCANCODE_RIGHT, 77},         {10, SDL_SCANCODE_DOWN, 80},        {11, SDL_SCANCODE_LEFT, 75},
    {12, SDL_SCANCODE_PAGEUP, 73},       {13, SDL_SCANCODE_PAGEDOWN, 81},    {14, SDL_SCANCODE_HOME, 71},
    {15, SDL_SCANCODE_END, 79},          {16, SDL_SCANCODE_MINUS, 12},       {17, SDL_SCANCODE_EQUALS, 13},
    {18, SDL_SCANCODE_BACKSLASH, 43},    {19, SDL_SCANCODE_LEFTBRACKET, 26}, {20, SDL_SCANCODE_RIGHTBRACKET, 27},
    {21, SDL_SCANCODE_SEMICOLON, 39},    {22, SDL_SCANCODE_APOSTROPHE, 40},  {23, SDL_SCANCODE_COMMA, 51},
    {24, SDL_SCANCODE_PERIOD, 52},       {25, SDL_SCANCODE_SLASH, 53},       {26, SDL_SCANCODE_GRAVE, 41},
    {27, SDL_SCANCODE_LSHIFT, 42},       {28, SDL_SCANCODE_RSHIFT, 54},      {29, SDL_SCANCODE_LALT, 56},
    {30, SDL_SCANCODE_RALT, 56},         {31, SDL_SCANCODE_LCTRL, 29},       {32, SDL_SCANCODE_RCTRL, 29},
    {33, SDL_SCANCODE_UNKNOWN, 0},       {34, SDL_SCANCODE_UNKNOWN, 0},      {35, SDL_SCANCODE_F1, 59},
    {36, SDL_SCANCODE_F2, 60},           {37, SDL_SCANCODE_F3, 61},          {38, SDL_SCANCODE_F4, 62},
    {39, SDL_SCANCODE_F5, 63},           {40, SDL_SCANCODE_F6, 64},          {41, SDL_SCANCODE_F7, 65},
    {42, SDL_SCANCODE_F8, 66},           {43, SDL_SCANCODE_F9, 67},          {44, SDL_SCANCODE_F10, 68},
    {45, SDL_SCANCODE_F11, 87},          {46, SDL_SCANCODE_F12, 88},         {47, SDL_SCANCODE_0, 11},
    {48, SDL_SCANCODE_1, 2},             {49, SDL_SCANCODE_2, 3},            {50, SDL_SCANCODE_3, 4},
    {51, SDL_SCANCODE_4, 5},             {52, SDL_SCANCODE_5, 6},            {53, SDL_SCANCODE_6, 7},
    {54, SDL_SCANCODE_7, 8},             {55, SDL_SCANCODE_8, 9},            {56, SDL_SCANCODE_9, 10},
    {57, SDL_SCANCODE_KP_0, 82},         {58, SDL_SCANCODE_KP_1, 79},        {59, SDL_SCANCODE_KP_2, 80},
    {60, SDL_SCANCODE_KP_3, 81},         {61, SDL_SCANCODE_KP_4, 75},        {62, SDL_SCANCODE_KP_5, 76},
    {63, SDL_SCANCODE_KP_6, 77},         {64, SDL_SCANCODE_KP_7, 71},        {65, SDL_SCANCODE_KP_8, 72},
    {66, SDL_SCANCODE_KP_9, 73},         {67, SDL_SCANCODE_KP_DIVIDE, 53},   {68, SDL_SCANCODE_KP_MULTIPLY, 55},
    {69, SDL_SCANCODE_KP_MINUS, 74},     {70, SDL_SCANCODE_KP_PLUS, 78},     {71, SDL_SCANCODE_KP_PERIOD, 83},
    {72, SDL_SCANCODE_Q, 16},            {73, SDL_SCANCODE_W, 17},           {74, SDL_SCANCODE_E, 18},
    {75, SDL_SCANCODE_R, 19},            {76, SDL_SCANCODE_T, 20},           {77, SDL_SCANCODE_Y, 21},
    {78, SDL_SCANCODE_U, 22},            {79, SDL_SCANCODE_I, 23},           {80, SDL_SCANCODE_O, 24},
    {81, SDL_SCANCODE_P, 25},            {82, SDL_SCANCODE_A, 30},           {83, SDL_SCANCODE_S, 31},
    {84, SDL_SCANCODE_D, 32},            {85, SDL_SCANCODE_F, 33},           {86, SDL_SCANCODE_G, 34},
    {87, SDL_SCANCODE_H, 35},            {88, SDL_SCANCODE_J, 36},           {89, SDL_SCANCODE_K, 37},
    {90, SDL_SCANCODE_L, 38},            {91, SDL_SCANCODE_Z, 44},           {92, SDL_SCANCODE_X, 45},
    {93, SDL_SCANCODE_C, 46},            {94, SDL_SCANCODE_V, 47},           {95, SDL_SCANCODE_B, 48},
    {96, SDL_SCANCODE_N, 49},            {97, SDL_SCANCODE_M, 50},
};

// Both directions are checked against the table: key to code for every row, SDL key to code where
// the row has one. The inverse can keep only one key per code, and the higher key number wins: 28
// belongs to keys 1 and 2 and gives 2.
TEST_F(KeyboardTest, PlatformStartWritesThePartsCodesAndSharedCodesGiveTheLaterKey) {
  for (const enginekey &k : kkeys) {
    EXPECT_EQ(vk_keyboard_gettranslation(k.key), k.code) << "key " << k.key;
    if (k.scancode != SDL_SCANCODE_UNKNOWN) {
      EXPECT_EQ(vk_driver_scancodetoplatform(k.scancode), k.code) << "key " << k.key;
    }
  }
  // Pairs of code and expected key. Code 0 gives 34, the later of the two keys without a scancode.
  // Code 76 is the exception in this list, since key 62 alone has it.
  const int later[][2] = {{28, 2}, {56, 30}, {29, 32}, {0, 34}, {53, 67}, {71, 64}, {72, 65}, {73, 66}, {75, 61},
                          {76, 62}, {77, 63}, {79, 58}, {80, 59}, {81, 60}, {82, 57}, {83, 71}};
  for (const auto &l : later) EXPECT_EQ(vk_keyboard_getinverttranslation(l[0]), l[1]) << "code " << l[0];
}

TEST_F(KeyboardTest, KeysAndCharactersFollowThePartsEdgeCases) {
  // States are stored by platform code, not by engine key. Code 77 is the translation of key 9 and
  // code 75 that of key 11, so the reads by key below must find these two values.
  vk_keyboard_settablevalue(77, 2);
  vk_keyboard_settablevalue(75, 3);
  EXPECT_EQ(vk_keyboard_getkey(9), 2);
  EXPECT_EQ(vk_keyboard_getkey(11), 3);
  // Key 98 is one past the last key and -1 is below the first; both must read as 0.
  EXPECT_EQ(vk_keyboard_getkey(98), 0);
  EXPECT_EQ(vk_keyboard_getkey(-1), 0);
  EXPECT_EQ(vk_keyboard_gettranslation(-1), 0);
  // The write to key 98 is out of range and must be harmless; the one to key 4 lands on code 57.
  vk_keyboard_setkey(98, 1);
  vk_keyboard_setkey(4, 1);
  // Codes wrap at 256: 57 + 256 is 313, which reaches the same state byte as 57.
  EXPECT_EQ(vk_keyboard_gettablevalue(57 + 256), 1);
  struct {
    // The flag decides between the key's own character and lastkey for some keys: key 72 gives 'q'
    // with 0 and the passed 65 with 1. Keys such as 45 and 8 give their own code even with the
    // flag set. A key without a character (27) and numbers out of range (98, -1) hand lastkey
    // back.
    int value, lastkey, flag, character;
  } characters[] = {{72, 65, 0, 'q'}, {72, 65, 1, 65}, {5, 0, 1, 8},     {0, 7, 0, 27},   {0, 7, 1, 7},
                    {27, 7, 0, 7},    {45, 7, 1, 0x8a}, {8, 7, 1, 0x11}, {98, 7, 0, 7},   {-1, 7, 0, 7},
                    {70, 7, 0, '+'},  {26, 7, 0, '~'},  {47, 7, 0, '0'}, {97, 7, 0, 'm'}, {7, 7, 1, 4}};
  for (const auto &c : characters)
    EXPECT_EQ(vk_keyboard_virtualkeytokey(c.value, c.lastkey, c.flag), c.character) << "key " << c.value;
  vk_keyboard_settranslation(98, 5);
  // The code is cut to a byte, 300 & 255 = 44, and the inverse lookup accepts 300 as well. Key 91
  // also has code 44 in the table, so the inverse answer of 3 shows that the latest translation
  // set takes the slot.
  vk_keyboard_settranslation(3, 300);
  EXPECT_EQ(vk_keyboard_gettranslation(3), 300 & 255);
  EXPECT_EQ(vk_keyboard_getinverttranslation(300), 3);
}

TEST_F(KeyboardTest, AnInjectedKeyIsTakenOnceAndLostToATypedOne) {
  vk_keyboard_outkey(32);
  EXPECT_EQ(vk_keyboard_inkey(), 32);
  // The last key follows each read, so the empty read below sets it back to 0.
  EXPECT_EQ(vk_keyboard_getlastkey(), 32);
  EXPECT_EQ(vk_keyboard_inkey(), 0);
  EXPECT_EQ(vk_keyboard_getlastkey(), 0);
  vk_driver_linuxtypecharacter('x', 0);
  // The injected key arrives while 'x' is still waiting. The read takes the typed character and
  // the injected one is gone, not postponed, hence the 0 on the second read.
  vk_keyboard_outkey(32);
  EXPECT_EQ(vk_keyboard_inkey(), 'x');
  EXPECT_EQ(vk_keyboard_inkey(), 0);
}

TEST_F(KeyboardTest, InstallCapturesOnceAndClearsTheTable) {
  vk_keyboard_settablevalue(10, 2);
  vk_keyboard_install();
  EXPECT_EQ(vk_keyboard_isinstalled(), 1);
  EXPECT_EQ(vk_driver_iskeyboardinstalled(), 1);
  EXPECT_EQ(vk_keyboard_gettablevalue(10), 0);
  // The value 2 serves as a marker: a repeated install that did its work again would clear it, as
  // the first one did.
  vk_keyboard_settablevalue(10, 2);
  vk_keyboard_install();
  EXPECT_EQ(vk_keyboard_gettablevalue(10), 2) << "a second install reached the platform";
  vk_keyboard_uninstall();
  EXPECT_EQ(vk_keyboard_isinstalled(), 0);
  EXPECT_EQ(vk_driver_iskeyboardinstalled(), 0);
}

using KeyboardWindowTest = VkInputWindowTest;

// Each read of the input moves a key one step: 1 on the read that sees the press, 2 while it stays
// down, 3 on the read that sees the release, then 0.
TEST_F(KeyboardWindowTest, EveryEngineKeyGoesThroughItsFourStates) {
  for (const enginekey &k : kkeys) {
    if (k.scancode == SDL_SCANCODE_UNKNOWN) continue;
    key(k.scancode, true);
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k.key), 1) << "key " << k.key;
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k.key), 2) << "key " << k.key;
    key(k.scancode, false);
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k.key), 3) << "key " << k.key;
    // This last read must bring the state back to 0 before the next row, because neighbouring rows
    // can share a code, as keys 1 and 2 do, and would otherwise start from a leftover state.
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_getkey(k.key), 0) << "key " << k.key;
  }
  EXPECT_EQ(vk_driver_linuxisfullscreen(), 0) << "F11 switched a gdi window";
}

TEST_F(KeyboardWindowTest, TypedTextAndKeysWithoutTextGiveTheirCharacters) {
  struct {
    SDL_Scancode scancode;
    const char *text;  // the text event that follows the key, if any
    int character;
  } typed[] = {
      {SDL_SCANCODE_A, "a", 'a'},          {SDL_SCANCODE_0, "0", '0'},          {SDL_SCANCODE_E, "\xc3\xa9", 0xe9},
      {SDL_SCANCODE_ESCAPE, nullptr, 27},  {SDL_SCANCODE_RETURN, nullptr, 13},  {SDL_SCANCODE_TAB, nullptr, 9},
      {SDL_SCANCODE_BACKSPACE, nullptr, 8}, {SDL_SCANCODE_RIGHT, nullptr, 0x14}, {SDL_SCANCODE_F1, nullptr, 0x80},
      {SDL_SCANCODE_DELETE, nullptr, 4},
  };
  // Press, text and release are all queued before a single read. The second inkey must give 0, so
  // a key with a text event yields one character, not one for the key and another for the text.
  // Text is UTF-8: the bytes c3 a9 decode to 0xe9.
  for (const auto &t : typed) {
    key(t.scancode, true);
    if (t.text) text(t.text);
    key(t.scancode, false);
    vk_driver_readinput();
    EXPECT_EQ(vk_keyboard_inkey(), t.character) << SDL_GetScancodeName(t.scancode);
    EXPECT_EQ(vk_keyboard_inkey(), 0);
  }
  // A character outside Latin-1 is dropped.
  text("\xe2\x82\xac");
  // These three bytes decode to 0x20ac, which does not fit the single byte a character has here.
  vk_driver_readinput();
  EXPECT_EQ(vk_keyboard_inkey(), 0);
}

TEST_F(KeyboardWindowTest, EveryCharacterTypedWithinOneFrameIsTakenInOrder) {
  // Keys a tool sends at once all reach the queue before one read of the input: none is lost.
  const struct {
    SDL_Scancode scancode;
    const char *text;
  } keys[] = {{SDL_SCANCODE_H, "h"}, {SDL_SCANCODE_I, "i"}, {SDL_SCANCODE_ESCAPE, nullptr}, {SDL_SCANCODE_SPACE, " "},
              {SDL_SCANCODE_RIGHT, nullptr}, {SDL_SCANCODE_1, "1"}};
  for (const auto &k : keys) {
    key(k.scancode, true);
    if (k.text) text(k.text);
    key(k.scancode, false);
  }
  text("\xc3\xa9");  // text without a key event of its own
  vk_driver_readinput();
  std::string typed;
  while (int c = vk_keyboard_inkey()) typed += static_cast<char>(c);
  // Keys without text keep their place among the typed ones: Escape gives 0x1b and Right 0x14. The
  // literal is split after \x14 because a hex escape would otherwise swallow the following digit
  // 1.
  EXPECT_EQ(typed, std::string("hi\x1b \x14" "1\xe9"));
  // A full queue keeps its first characters.
  for (int i = 0; i < 40; i++) text(i < 20 ? "a" : "b");
  vk_driver_readinput();
  typed.clear();
  while (int c = vk_keyboard_inkey()) typed += static_cast<char>(c);
  // The queue holds 32 characters: of the 40 sent, the 20 a's and the first 12 b's remain, and the
  // last 8 are dropped.
  EXPECT_EQ(typed, std::string(20, 'a') + std::string(12, 'b'));
}

TEST_F(KeyboardWindowTest, TheModalLoopsFrameLeavesEveryWaitingKeyInItsPlace) {
  // The pointer's frame of the modal loops looks for a waiting key without taking it: several
  // typed characters, or an injected key, all reach the loop's reads in order.
  for (const char *t : {"a", "b", "c"}) text(t);
  vk_driver_readinput();
  // Two frames run, so a frame that took even one character would shorten the text read below.
  for (int frame = 0; frame < 2; frame++) vk_mouse_displaydynamic();
  EXPECT_EQ(vk_keyboard_haskey(), 1);
  std::string typed;
  while (int c = vk_keyboard_inkey()) typed += static_cast<char>(c);
  EXPECT_EQ(typed, "abc");
  EXPECT_EQ(vk_keyboard_haskey(), 0);
  // An injected key is held apart from typed ones, yet haskey must report it too and the frame
  // must leave it alone.
  vk_keyboard_outkey(27);
  vk_mouse_displaydynamic();
  EXPECT_EQ(vk_keyboard_haskey(), 1);
  EXPECT_EQ(vk_keyboard_inkey(), 27);
  EXPECT_EQ(vk_keyboard_haskey(), 0);
}

TEST_F(KeyboardWindowTest, AKeyUpNeverSeenDownReleasesOnlyAStateThatWasSet) {
  key(SDL_SCANCODE_Q, false);
  vk_driver_readinput();
  EXPECT_EQ(vk_keyboard_getkey(72), 0);
  // The state is set by hand, without a press event; the release that follows then has something
  // to end and gives 3 instead of leaving 0.
  vk_keyboard_setkey(72, 2);
  key(SDL_SCANCODE_Q, false);
  vk_driver_readinput();
  EXPECT_EQ(vk_keyboard_getkey(72), 3);
}

}  // namespace
