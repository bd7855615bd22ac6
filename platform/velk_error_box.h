// Modal message box with one OK button. With VELK_NO_MESSAGE_BOX set, or when
// no display can be had, the title and text go to standard error instead.
#pragma once

void velk_error_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
