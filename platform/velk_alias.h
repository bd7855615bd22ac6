// The process-wide table of name aliases (input names and the like).
#pragma once

// 1 when added; 0 when refused (an alias of that name exists: the first wins).
int velk_alias_add(const char *name, const char *value);
// The alias's value, or the name itself; one level only.
const char *velk_alias_lookup(const char *name);
