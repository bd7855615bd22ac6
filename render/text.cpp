// Text drawing and measuring over the main font.
#include "render/text.h"

#include <GL/gl.h>

#include <cmath>

#include "render/font.h"

// The second eight are the first eight at full strength, with black unchanged. text_layout indexes
// with the low four bits of the state, so text_flag_bold must be the bit of value 8 for bold text
// to reach them.
const float text_palette[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0}, {0, 0, 0.75f}, {0.75f, 0, 0.75f},
    {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}, {0, 0, 0},  {1, 0, 0},         {0, 1, 0},     {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},        {1, 1, 1}};

namespace {

// Numbers beyond this saturate: no code the game knows is that large, and a
// long run of digits (a remote rider's name) cannot overflow.
const int escape_number_cap = 100000;

// Code 0 replaces the whole state, bold included, while 1 and 22 touch the bold bit alone. Codes
// not handled here leave the state as it is.
void apply_code(int n, int *state) {
  if (n == 0) {
    *state = text_flag_default;
  } else if (n == 1) {
    *state |= text_flag_bold;
  } else if (n == 22) {
    *state &= ~text_flag_bold;
  } else if (n >= 30 && n <= 37) {
    // Assigning without text_flag_default is what makes text_layout use the palette: code 31
    // leaves the bold bit plus 1, a red.
    if (!(*state & text_flag_shadow)) *state = (*state & text_flag_bold) + (n - 30);
  } else if (n >= 40 && n <= 47) {
    // Codes 40 to 47 colour the shadow pass and 30 to 37 the text pass, so one string can set
    // both.
    if (*state & text_flag_shadow) *state = (*state & text_flag_bold) + (n - 40);
  }
}

// The next tab stop strictly after x.
float tab_stop(float x, float space) {
  // A tab is eight spaces wide. With a space of 0.25 the step is 2, and both x = 2 and x = 3 move
  // to 4. A zero step would divide by zero, so x is returned unchanged.
  const float step = 8 * space;
  if (!(step > 0)) return x;
  return std::floor(x / step) * step + step;
}

// An empty string counts as blank. An escape character doesn't, so a string of escapes alone
// passes and simply yields no quads.
int blank(const char *text) {
  for (const char *p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\v' && *p != '\f') return 0;
  return 1;
}

}  // namespace

// Returns the position after the sequence, or the terminator if the string ends inside it, so
// callers' loops stop properly. From "[1;31mHi" after the escape character it applies 1 and 31 and
// returns at "H". Sequences with another final character are skipped without effect. A null state
// skips the codes too, as measuring needs.
const char *text_escape(const char *p, int *state) {
  ++p;  // the escape character
  int numbers[TEXT_MAX_ESCAPE_NUMBERS];
  int count = 0;
  const int bracket = *p == '[';
  if (bracket) {
    ++p;
    while (count < TEXT_MAX_ESCAPE_NUMBERS && *p >= '0' && *p <= '9') {
      int n = 0;
      // Below the cap n is at most 99999, so one more digit gives at most 999999, well within int.
      for (; *p >= '0' && *p <= '9'; ++p) n = n >= escape_number_cap ? escape_number_cap : n * 10 + (*p - '0');
      numbers[count++] = n;
      if (*p != ';') break;
      ++p;
    }
  }
  // Intermediate characters: below "@" (bytes 128 and up count as below)
  // or 127; then one final character from "@" to "~".
  for (;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!c) return p;
    if (c < '@' || c >= 127) continue;
    break;
  }
  if (bracket && *p == 'm' && state) {
    // A bare "[m" means the same as code 0.
    if (count == 0) *state = text_flag_default;
    for (int i = 0; i < count; ++i) apply_code(numbers[i], state);
  }
  return p + 1;
}

// Must advance x exactly as text_layout does, or centred and right-aligned text would shift. A
// line break resets x, so for several lines the result is the width of the last one.
float text_width(const char *text) {
  if (!text) return 0;
  const float space = main_font.advances[static_cast<unsigned char>(' ')];
  float x = 0;
  for (const char *p = text; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 27) {
      p = text_escape(p, nullptr);
      continue;
    }
    if (c == '\r' || c == '\n')
      x = 0;
    else if (c == '\t')
      x = tab_stop(x, space);
    else
      x += main_font.advances[c];
    ++p;
  }
  return x;
}

// Makes one quad per visible character, one unit high, with the first baseline at y = 0 and later
// lines below it. The arrays are local and reused after each full batch, so the sink must use or
// copy them before it returns. Returns the quads over all batches.
int32_t text_layout(float r, float g, float b, float a, const char *text, int state, text_batch_sink sink,
                    void *context) {
  if (!text || blank(text)) return 0;
  float positions[TEXT_BATCH_QUADS * 12];
  float texcoords[TEXT_BATCH_QUADS * 8];
  float colours[TEXT_BATCH_QUADS * 16];
  uint32_t indices[TEXT_BATCH_QUADS * 6];
  int32_t n = 0, total = 0;
  const float space = main_font.advances[static_cast<unsigned char>(' ')];
  float x = 0, y = 0;
  for (const char *p = text; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 27) {
      p = text_escape(p, &state);
      continue;
    }
    ++p;
    if (c == ' ') {
      x += space;
      continue;
    }
    if (c == '\r' || c == '\n') {
      x = 0;
      if (c == '\n') y -= 1;
      continue;
    }
    if (c == '\t') {
      x = tab_stop(x, space);
      continue;
    }
    const float w = main_font.advances[c];
    const float *box = main_font.boxes[c];
    const float corner[4][2] = {{x, y + 1}, {x + w, y + 1}, {x, y}, {x + w, y}};
    const float tex[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    float colour[4] = {0, 0, 0, a};
    // The caller's colour applies until a colour code clears the default flag. Bold then brightens
    // it by 0.25, capped at 1.
    if (state & text_flag_default) {
      const float add = state & text_flag_bold ? 0.25f : 0.0f;
      colour[0] = std::fmin(1.0f, r + add);
      colour[1] = std::fmin(1.0f, g + add);
      colour[2] = std::fmin(1.0f, b + add);
    } else {
      for (int k = 0; k < 3; ++k) colour[k] = text_palette[state & 15][k];
    }
    for (int k = 0; k < 4; ++k) {
      float *pos = positions + (n * 4 + k) * 3;
      pos[0] = corner[k][0];
      pos[1] = corner[k][1];
      pos[2] = 0;
      texcoords[(n * 4 + k) * 2] = tex[k][0];
      texcoords[(n * 4 + k) * 2 + 1] = tex[k][1];
      for (int j = 0; j < 4; ++j) colours[(n * 4 + k) * 4 + j] = colour[j];
    }
    // Triangles (3, 2, 1) and (3, 4, 2) of the corners numbered from 1.
    static const uint32_t order[6] = {2, 1, 0, 2, 3, 1};
    // Indices are relative to the current batch: the third quad, n = 2, gets 10, 9, 8, 10, 11, 9.
    for (int k = 0; k < 6; ++k) indices[n * 6 + k] = static_cast<uint32_t>(n * 4) + order[k];
    ++n;
    ++total;
    if (n == TEXT_BATCH_QUADS) {
      sink(n, positions, texcoords, indices, colours, context);
      n = 0;
    }
    x += w;
  }
  // Sends the remainder; a text that exactly fills its batches leaves n at 0 and sends no empty
  // one.
  if (n) sink(n, positions, texcoords, indices, colours, context);
  return total;
}

// The pointers refer to client memory that GL reads during glDrawElements, so the arrays must live
// until then. Disabling them afterwards keeps later draws from reading stale pointers.
void text_flush_quads(int32_t count, const float *positions, const float *texcoords, const uint32_t *indices,
                      const float *colours) {
  if (count <= 0) return;
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
  glColorPointer(4, GL_FLOAT, 0, colours);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT, indices);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// Draws from the current model-view origin, so callers place text by translating first. Blending
// and texturing stay enabled afterwards.
void text_draw(float r, float g, float b, float a, const char *text, int state) {
  if (!text || blank(text) || !main_font.texture) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, main_font.texture);
  text_layout(r, g, b, a, text, state,
              [](int32_t count, const float *positions, const float *texcoords, const uint32_t *indices,
                 const float *colours, void *) { text_flush_quads(count, positions, texcoords, indices, colours); },
              nullptr);
}

void text_draw_color(float r, float g, float b, float a, const char *text) {
  text_draw(r, g, b, a, text, text_flag_default);
}

void text_draw_white(const char *text) { text_draw_color(1, 1, 1, 1, text); }

namespace {

// The shadow goes first so that the text blends over it, offset by a sixteenth of a line to the
// right and down.
void shadowed(float r, float g, float b, float a, float shadow_alpha, const char *text) {
  glPushMatrix();
  glTranslatef(1.0f / 16, -1.0f / 16, 0);
  text_draw(0, 0, 0, shadow_alpha, text, text_flag_default | text_flag_shadow);
  glPopMatrix();
  text_draw(r, g, b, a, text, text_flag_default);
}

}  // namespace

void text_draw_shadow(float r, float g, float b, float a, const char *text) { shadowed(r, g, b, a, a / 2, text); }

void text_draw_grey_shadow(const char *text) { shadowed(0.75f, 0.75f, 0.75f, 1, 0.5f, text); }

void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text) {
  glPushMatrix();
  // A text of width 3 between 0 and 5 starts at 1. A wider one starts left of x0 and overhangs
  // both sides equally.
  glTranslatef(x0 + ((x1 - x0) - text_width(text)) / 2, 0, 0);
  text_draw(r, g, b, a, text, text_flag_default);
  glPopMatrix();
}

void text_draw_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char *text) {
  glPushMatrix();
  glTranslatef(x0 + ((x1 - x0) - text_width(text)) / 2, 0, 0);
  shadowed(r, g, b, a, a / 2, text);
  glPopMatrix();
}

void text_draw_right_shadow(float r, float g, float b, float a, float x, const char *text) {
  glPushMatrix();
  // Puts the right edge of the text at x; the shadow reaches a sixteenth beyond it.
  glTranslatef(x - text_width(text), 0, 0);
  shadowed(r, g, b, a, a / 2, text);
  glPopMatrix();
}
