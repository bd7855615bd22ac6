// The small value records the settings are held in: a number with its
// range, a choice of option texts, a bounded text, and a control binding.
// The settings file, the bike setup and (later) the menus all read and
// change settings through these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct config_number {
  double value;
  double min, max, step;
};

struct config_choice {
  std::vector<const char *> options;  // interned texts
  int32_t index;
};

struct config_text {
  std::string text;
  size_t max_length;
};

// A control: a key by name, or an axis by name with the range of it that
// maps to 0..1. Key codes and axis handles are resolved when the controls
// are bound.
struct control_binding {
  const char *key_name;  // interned; null: none
  int32_t key_code;
  const char *axis_name;  // interned; null: none
  void *axis;
  float axis_min, axis_max;
};

// "%f" into a single-precision value, refusing what does not parse and NaN
// or infinity; clamps to the range. 1 when the number changed hands.
int config_values_number_set(config_number *n, const char *text);
// The option whose text equals text becomes current; 1 when one did.
int config_values_choice_set(config_choice *c, const char *text);
// Copies text, cut at the record's maximum length.
void config_values_text_set(config_text *t, const char *text);
// The current option's text ("" when the choice has no options).
const char *config_values_choice_text(const config_choice &c);
// A choice over the given texts (interned) with the named option current
// (0 when none matches).
config_choice config_values_choice(const std::vector<const char *> &options, const char *current);
