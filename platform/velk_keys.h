// Key codes and their names: the close box, the window's mouse buttons and
// keyboard keys (0x1000 + PC set-1 scan code, + 0x100 for extended keys).
// Device buttons are named by the input layer (velk_input.h).
#pragma once
#include <cstdint>

enum : uint32_t {
  VELK_CODE_KEY = 0x1000,  // + k, k = 0 .. 0x1FF
  VELK_CODE_MOUSE_LEFT = 0x2000,
  VELK_CODE_MOUSE_MIDDLE = 0x2001,
  VELK_CODE_MOUSE_RIGHT = 0x2002,
  VELK_CODE_CLOSE = 0xDEAD,
};

// Resolves a name (no alias lookup here): the special names, then the
// built-in key names, exactly and then blank- and case-tolerant, then the
// form "0x%x" up to 0x1FF. 1 and the code, or 0.
int velk_keys_code(const char *name, uint32_t *code);
// The name of a special or key code (the first built-in name of the key, or
// "0x%x"); null for any other code. Names are shared, never freed.
const char *velk_keys_name(uint32_t code);

// k of an SDL scancode, or -1 when the key has no PC scan code.
int32_t velk_keys_from_scancode(int32_t scancode);
// The typed control character a key press makes (8, 9, 13, 27, 127), or -1.
int32_t velk_keys_control_char(int32_t k);

// The built-in key table, for listing: entry i's name and k; 0 past the end.
int velk_keys_builtin(int32_t i, const char **name, int32_t *k);
