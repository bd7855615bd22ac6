// Text drawing with the main font: units of the glyph height at the current
// model-view matrix, ANSI colour escapes (ESC "[" n ";" ... "m") choosing
// from a 16-colour palette.
#pragma once
#include <cstdint>

// The text state while a string is drawn: the low 4 bits are a palette
// index (bit 3 also means bold).
enum { text_flag_bold = 8, text_flag_default = 16, text_flag_shadow = 32 };
enum { TEXT_BATCH_QUADS = 256, TEXT_MAX_ESCAPE_NUMBERS = 64 };

extern const float text_palette[16][3];

// Skips the escape sequence at p (p[0] is ESC) and returns what follows
// (the end of the text when it ends inside). With state non-null, an
// ESC "[" ... "m" sequence is applied to *state.
const char *text_escape(const char *p, int *state);

// Width of the text's last line in glyph heights.
float text_width(const char *text);

// Receives each batch of quads: 4 corners per quad, 3 position, 2 texture
// and 4 colour floats per corner, 6 indices per quad.
using text_batch_sink = void (*)(int32_t count, const float *positions, const float *texcoords,
                                 const uint32_t *indices, const float *colours, void *context);
// The quads text_draw would draw, handed over batch by batch. Returns the
// number of quads (0 for an empty or blank text).
int32_t text_layout(float r, float g, float b, float a, const char *text, int state, text_batch_sink sink,
                    void *context);

void text_draw(float r, float g, float b, float a, const char *text, int state);
void text_draw_color(float r, float g, float b, float a, const char *text);
void text_draw_white(const char *text);
void text_draw_shadow(float r, float g, float b, float a, const char *text);
void text_draw_grey_shadow(const char *text);
void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text);
void text_draw_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char *text);
void text_draw_right_shadow(float r, float g, float b, float a, float x, const char *text);
void text_flush_quads(int32_t count, const float *positions, const float *texcoords, const uint32_t *indices,
                      const float *colours);
