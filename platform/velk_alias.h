// The process-wide table of name aliases (input names and the like).
#pragma once

// 1 when added; 0 when refused (an alias of that name exists: the first wins).
int velk_alias_add(const char *name, const char *value);
// A built-in default: added unless the name has an alias already, which then
// stays without a word (a window opened again finds its defaults there). 1
// when added.
int velk_alias_add_default(const char *name, const char *value);
// The alias's value, or the name itself; one level only.
const char *velk_alias_lookup(const char *name);
