// VELK log file: time-stamped lines, opened on the first call.
#pragma once
#include <cstdarg>

// printf-style; writes one stamped line (callers give their own line end).
// A null format closes the log for good. A first message "VELK_LOGFILE=name"
// names the file when the VELK_LOGFILE variable does not. A message starting
// with 0x13 is a control: "\x13" "FLUSH" / "\x13" "NOFLUSH".
void velk_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void velk_logv(const char *format, va_list args);
// Logs "Error: %s\n".
void velk_error(const char *text);
