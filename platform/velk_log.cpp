// The log file. One lock makes each stamped line a single write, so lines
// from the window and audio threads never interleave.
#include "platform/velk_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/velk_time.h"

namespace {

struct log_state {
  std::mutex lock;
  FILE *stream = nullptr;
  bool first_done = false;
  bool closed = false;
  bool flush = true;
  bool failure_reported = false;  // a log that cannot be written says so once
  std::string name;               // of the log file
};

// Standard error hears once that the log file cannot be written, so a run
// without a log is not a silent one.
void report_failure(log_state &s, const std::string &name) {
  if (s.failure_reported) return;
  s.failure_reported = true;
  fprintf(stderr, "velk: cannot write the log file %s: %s\n", name.c_str(), strerror(errno));
}

log_state &state() {
  static log_state *s = new log_state;  // never destroyed: threads may log at exit
  return *s;
}

std::string format_text(const char *format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&big[0], big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

// Writes one stamped line; the lock is held by the caller.
void write_line(log_state &s, const std::string &text) {
  if (!text.empty() && text[0] == 0x13) {
    if (text.compare(1, std::string::npos, "FLUSH") == 0) s.flush = true;
    else if (text.compare(1, std::string::npos, "NOFLUSH") == 0) s.flush = false;
    return;
  }
  if (!s.stream) return;
  int64_t ms = velk_time_ms();
  char stamp[64];
  snprintf(stamp, sizeof stamp, "[%lld:%02d:%02d.%02d] ", static_cast<long long>(ms / 3600000),
           static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 / 10));
  std::string line = stamp;
  line += text;
  bool ok = fwrite(line.data(), 1, line.size(), s.stream) == line.size();
  if (s.flush) {
    ok = fflush(s.stream) == 0 && ok;
    fsync(fileno(s.stream));
  }
  if (!ok) report_failure(s, s.name);
}

void open_log(log_state &s, const std::string &first_text, bool *first_was_request) {
  static const char request[] = "VELK_LOGFILE=";
  const size_t request_len = sizeof request - 1;
  const char *env_name = getenv("VELK_LOGFILE");
  const char *env_flags = getenv("VELK_LOGFILE_FLAGS");
  std::string name;
  bool have_name = false;
  *first_was_request = first_text.compare(0, request_len, request) == 0;
  if (env_name) {
    name = env_name;
    have_name = true;
  } else if (*first_was_request) {
    name = first_text.substr(request_len);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    have_name = true;
  }
  if (!have_name) return;
  const char *mode = "w";
  if (name.compare(0, 2, ">>") == 0) {
    mode = "a";
    name.erase(0, 2);
  } else if (name.compare(0, 1, ">") == 0) {
    name.erase(0, 1);
  }
  if (env_flags) mode = env_flags;
  s.stream = fopen(name.c_str(), mode);
  s.name = name;
  if (!s.stream) {
    report_failure(s, name);
    return;
  }
  write_line(s, "Logfile \"" + name + "\" opened\n");
  write_line(s, "VELK 0.31\n");
}

}  // namespace

void velk_logv(const char *format, va_list args) {
  log_state &s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!format) {
    if (s.stream) fclose(s.stream);
    s.stream = nullptr;
    s.first_done = true;
    s.closed = true;
    return;
  }
  if (s.closed) return;
  std::string text = format_text(format, args);
  if (!s.first_done) {
    s.first_done = true;
    bool was_request = false;
    open_log(s, text, &was_request);
    if (was_request) return;
  }
  write_line(s, text);
}

void velk_log(const char *format, ...) {
  va_list args;
  va_start(args, format);
  velk_logv(format, args);
  va_end(args);
}

void velk_error(const char *text) { velk_log("Error: %s\n", text ? text : "(null)"); }
