/*
 * Translates between key names, key codes, SDL scancodes and typed control characters by searching
 * constant tables from front to back. An SDL scancode becomes a bare scan code k, and adding
 * VELK_CODE_KEY to k gives the event code that the name functions work with. Keys without a
 * built-in name are written as hexadecimal text, which the name lookup reads back to the same
 * code. The tables are never changed, and the order of their entries matters wherever a k or a
 * name could match more than once.
 */
#include "platform/velk_keys.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "platform/velk_names.h"

namespace {

// In special_names k is a complete event code; in builtin_keys it is the bare scan code, to which
// VELK_CODE_KEY must be added. The two tables therefore need different handling.
struct key_entry {
  int32_t k;
  const char *name;
};

const key_entry special_names[] = {
    {VELK_CODE_CLOSE, "Close"},
    {VELK_CODE_MOUSE_LEFT, "Mouse Left"},
    {VELK_CODE_MOUSE_MIDDLE, "Mouse Middle"},
    {VELK_CODE_MOUSE_RIGHT, "Mouse Right"},
};

// Searched in this order; the first name of a k is the one it is shown by.
const key_entry builtin_keys[] = {
    {0x01, "Esc"},        {0x02, "1"},           {0x03, "2"},           {0x04, "3"},
    {0x05, "4"},          {0x06, "5"},           {0x07, "6"},           {0x08, "7"},
    {0x09, "8"},          {0x0A, "9"},           {0x0B, "0"},           {0x0C, "-"},
    {0x0D, "="},          {0x1E, "A"},           {0x30, "B"},           {0x2E, "C"},
    {0x20, "D"},          {0x12, "E"},           {0x21, "F"},           {0x22, "G"},
    {0x23, "H"},          {0x17, "I"},           {0x24, "J"},           {0x25, "K"},
    {0x26, "L"},          {0x31, "M"},           {0x32, "N"},           {0x18, "O"},
    {0x19, "P"},          {0x10, "Q"},           {0x13, "R"},           {0x1F, "S"},
    {0x14, "T"},          {0x16, "U"},           {0x2F, "V"},           {0x11, "W"},
    {0x2D, "X"},          {0x15, "Y"},           {0x2C, "Z"},           {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},           {0x28, "'"},           {0x29, "`"},
    {0x2B, "\\"},         {0x33, ","},           {0x34, "."},           {0x35, "/"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},         {0x1C, "Enter"},       {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"},       {0x39, " "},
    {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},     {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},        {0x149, "Page Up"},    {0x151, "Page Down"},
    {0x148, "Up"},        {0x150, "Down"},       {0x14B, "Left"},       {0x14D, "Right"},
    {0x3B, "F1"},         {0x3C, "F2"},          {0x3D, "F3"},          {0x3E, "F4"},
    {0x3F, "F5"},         {0x40, "F6"},          {0x41, "F7"},          {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},         {0x57, "F11"},         {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},   {0x135, "Keypad /"},   {0x37, "Keypad *"},
    {0x4A, "Keypad -"},   {0x47, "Keypad 7"},    {0x48, "Keypad 8"},    {0x49, "Keypad 9"},
    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},    {0x4C, "Keypad 5"},    {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"},   {0x50, "Keypad 2"},    {0x51, "Keypad 3"},    {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"},   {0x53, "Keypad ."},
};

// The bound that velk_keys_builtin checks against; it follows the table when entries are added.
const int32_t builtin_count = int32_t(sizeof builtin_keys / sizeof builtin_keys[0]);

// SDL scancodes (USB usage ids) to PC set-1 scan codes, extended keys + 0x100.
struct scancode_entry {
  int32_t scancode;
  int32_t k;
};

// Two scancodes may share one k: BACKSLASH and NONUSHASH both give 0x2B. A k here need not have a
// built-in name either: left Alt gives 0x38, which velk_keys_name shows as "0x38".
const scancode_entry scancode_map[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x31}, {SDL_SCANCODE_N, 0x32}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_INSERT, 0x152}, {SDL_SCANCODE_HOME, 0x147}, {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_DELETE, 0x153}, {SDL_SCANCODE_END, 0x14F}, {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_RIGHT, 0x14D}, {SDL_SCANCODE_LEFT, 0x14B}, {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_UP, 0x148}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x11C}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0x15D}, {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69}, {SDL_SCANCODE_F19, 0x6A}, {SDL_SCANCODE_F20, 0x6B},
    {SDL_SCANCODE_F21, 0x6C}, {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E}, {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x15B}, {SDL_SCANCODE_RCTRL, 0x11D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x138}, {SDL_SCANCODE_RGUI, 0x15C},
};

// Reads "0x" and hex digits that make up the whole name; -1 otherwise.
int64_t parse_hex_name(const char *name) {
  // An empty name fails on its first character, so the second is not read past the end.
  if (name[0] != '0' || (name[1] != 'x' && name[1] != 'X')) return -1;
  const char *p = name + 2;
  // A bare "0x" has no digits and is refused instead of counting as 0.
  if (!*p) return -1;
  int64_t v = 0;
  for (; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else return -1;
    // For "0x1E" v goes 0, 1, then 1 * 16 + 14 = 30.
    v = v * 16 + d;
    // Testing after each digit keeps v small however long the name is, so the multiplication
    // cannot overflow. Leading zeros do no harm.
    if (v > 0xFFFFFF) return -1;  // far beyond any key
  }
  return v;
}

}  // namespace

// Both tables are searched for an exact match before either is searched tolerantly, so an exact
// built-in name wins over a loose match with a special one. On 0, *code is left unwritten.
int velk_keys_code(const char *name, uint32_t *code) {
  if (!name || !*name) return 0;
  for (const key_entry &e : special_names)
    if (strcmp(e.name, name) == 0) return *code = uint32_t(e.k), 1;
  // "A" has k 0x1E and gives 0x101E.
  for (const key_entry &e : builtin_keys)
    if (strcmp(e.name, name) == 0) return *code = VELK_CODE_KEY + uint32_t(e.k), 1;
  for (const key_entry &e : special_names)
    if (velk_name_compare(e.name, name) == 0) return *code = uint32_t(e.k), 1;
  for (const key_entry &e : builtin_keys)
    if (velk_name_compare(e.name, name) == 0) return *code = VELK_CODE_KEY + uint32_t(e.k), 1;
  // Tried last, as a fallback for keys without a name; "0x1E" gives the same code as "A".
  int64_t v = parse_hex_name(name);
  // The lower bound turns away the -1 of a failed parse. The upper one keeps codes at or below
  // 0x11FF, clear of the mouse codes that start at 0x2000.
  if (v >= 0 && v <= 0x1FF) return *code = VELK_CODE_KEY + uint32_t(v), 1;
  return 0;
}

// Special codes are looked up first because they lie outside the key range tested next, which
// would turn them into null.
const char *velk_keys_name(uint32_t code) {
  for (const key_entry &e : special_names)
    if (uint32_t(e.k) == code) return e.name;
  if (code < VELK_CODE_KEY || code > VELK_CODE_KEY + 0x1FF) return nullptr;
  int32_t k = int32_t(code - VELK_CODE_KEY);
  // The first match wins: k 0x39 gives "Space" because that entry stands before " ".
  for (const key_entry &e : builtin_keys)
    if (e.k == k) return e.name;
  // The longest text is "0x1ff", five characters and the terminator, so it always fits.
  char text[16];
  snprintf(text, sizeof text, "0x%x", unsigned(k));
  // The buffer ends with this call, so the caller gets the interned string instead.
  return velk_intern(text);
}

// The result is the bare k, not an event code. Test for -1 before adding VELK_CODE_KEY, or an
// unmapped key would turn into 0xFFF.
int32_t velk_keys_from_scancode(int32_t scancode) {
  for (const scancode_entry &e : scancode_map)
    if (e.scancode == scancode) return e.k;
  return -1;
}

// Takes the bare k as velk_keys_from_scancode returns it; a full event code such as 0x101C matches
// no case and gives -1.
int32_t velk_keys_control_char(int32_t k) {
  switch (k) {
    case 0x0E: return 8;     // Backspace
    case 0x0F: return 9;     // Tab
    case 0x1C:               // Enter
    case 0x11C: return 13;   // Keypad Enter
    case 0x01: return 27;    // Esc
    case 0x153: return 127;  // Delete
    default: return -1;
  }
}

// Call with i counting up from 0 until it returns 0, at which point *name and *k are left
// untouched. A k can come up twice: 0x39 is listed as "Space" and again as " ".
int velk_keys_builtin(int32_t i, const char **name, int32_t *k) {
  if (i < 0 || i >= builtin_count) return 0;
  *name = builtin_keys[i].name;
  *k = builtin_keys[i].k;
  return 1;
}
