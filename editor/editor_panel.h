// The panel's rows as the last layout found them: what the drawing shows,
// top to bottom, with each row's layout cursor in panel units.
#pragma once
#include <cstdint>

enum {
  EDITOR_PANEL_ROWS = 48,
  EDITOR_PANEL_WIDTH = 20,  // panel units of a row's widget
};

enum editor_panel_row_kind {
  EDITOR_ROW_BUTTON,
  EDITOR_ROW_CHOICE,
  EDITOR_ROW_NUMBER,
  EDITOR_ROW_LABEL,
  EDITOR_ROW_TILE_PREVIEW,  // hit holds the ground type shown
};

struct editor_panel_row {
  editor_panel_row_kind kind;
  float cursor[2];
  void *record;   // the widget record; null for labels
  int32_t hit;    // hit index of the widget, or the preview's ground type
  char text[128]; // a label's text
};

struct editor_panel_rows_record {
  editor_panel_row rows[EDITOR_PANEL_ROWS];
  int32_t count;
  int32_t height;  // window height the layout was made for
};
extern editor_panel_rows_record editor_panel_rows;
