// Modal error box through SDL; standard error when asked or when no display.
#include "platform/velk_error_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

void velk_error_box(const char *title, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  bool shown = false;
  if (!getenv("VELK_NO_MESSAGE_BOX")) shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
  if (!shown) {
    fprintf(stderr, "%.200s: %s", title ? title : "", text);  // text is cut at 1023 already
    size_t n = 0;
    while (text[n]) ++n;
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
    fflush(stderr);
  }
}
