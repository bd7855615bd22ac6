// VELK_OPTIONS: a free list of [name:value] items, read once.
#include "platform/velk_options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/velk_log.h"

namespace {

// The first call copies the variable; later changes to the environment are not seen.
const std::string &option_text() {
  static const std::string *text = [] {
    const char *env = getenv("VELK_OPTIONS");
    return new std::string(env ? env : "");
  }();
  return *text;
}

// The characters right after "[name:", or null when the item is absent.
const char *find_value(const char *name) {
  char key[80];
  // The bracket and colon keep "vol" from matching "[volume:"; the first of duplicate items wins,
  // and names are cut to 60 bytes, so the key fits.
  snprintf(key, sizeof key, "[%.60s:", name);
  const char *hit = strstr(option_text().c_str(), key);
  return hit ? hit + strlen(key) : nullptr;
}

bool starts_with(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

int velk_option_bool(const char *name, int default_value) {
  const char *value = find_value(name);
  if (!value) return default_value;
  // The closing bracket must follow at once, so "[x:yes please]" is logged and gives the default.
  if (starts_with(value, "yes]") || starts_with(value, "on]")) return 1;
  if (starts_with(value, "no]") || starts_with(value, "off]")) return 0;
  velk_log("unrecognized setting for %.60s\n", name);
  return default_value;
}

int velk_option_int(const char *name, int default_value) {
  const char *value = find_value(name);
  if (!value) return default_value;
  const char *p = value;
  if (*p == '+' || *p == '-') ++p;
  // Without this check strtoll would skip leading blanks, or turn a word into 0 instead of the
  // default.
  if (*p < '0' || *p > '9') {
    velk_log("unrecognized setting for %.60s\n", name);
    return default_value;
  }
  errno = 0;
  long long n = strtoll(value, nullptr, 10);
  // Clamping keeps the cast in range: 3000000000 gives 2147483647.
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return static_cast<int>(n);
}
