/*
 * Changes setting records from text: an unreadable number or unknown option leaves the old value
 * standing, while an out-of-range number is clamped and an overlong text cut.
 */
#include "app/config_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/intern.h"

int config_values_number_set(config_number *n, const char *text) {
  float parsed = 0.0f;
  if (!text || sscanf(text, "%f", &parsed) != 1 || !std::isfinite(parsed)) return 0;
  double v = parsed;
  // Clamping still counts as success: "200" for a range of 10 to 170 stores 170 and returns 1.
  if (v < n->min) v = n->min;
  if (v > n->max) v = n->max;
  n->value = v;
  return 1;
}

int config_values_choice_set(config_choice *c, const char *text) {
  for (size_t k = 0; k < c->options.size(); k++)
    if (c->options[k] && strcmp(c->options[k], text) == 0) {
      c->index = static_cast<int32_t>(k);
      return 1;
    }
  return 0;
}

void config_values_text_set(config_text *t, const char *text) {
  t->text = text;
  if (t->text.size() > t->max_length) t->text.resize(t->max_length);
}

const char *config_values_choice_text(const config_choice &c) {
  if (c.index < 0 || static_cast<size_t>(c.index) >= c.options.size() || !c.options[c.index]) return "";
  return c.options[c.index];
}

config_choice config_values_choice(const std::vector<const char *> &options, const char *current) {
  // The index starts at 0, so a current text that matches no option leaves the first one chosen.
  config_choice c{{}, 0};
  for (const char *o : options) c.options.push_back(intern_string(o));
  config_values_choice_set(&c, current);
  return c;
}
