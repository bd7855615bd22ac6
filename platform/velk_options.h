// VELK's own switches, read once from the VELK_OPTIONS variable as a free
// list of [name:value] items.
#pragma once

// 1 for "yes]"/"on]", 0 for "no]"/"off]", else the default (with a log line
// when the item is there but malformed).
int velk_option_bool(const char *name, int default_value);
// A decimal number right after "[name:", else the default.
int velk_option_int(const char *name, int default_value);
