// The editor's entries in the world's service table (it opens with each
// track load and closes with each unload while "--editor" is on) and in
// the shell's controls hooks (its keys, steps and frames in view mode 2).
#include "editor/editor_install.h"

#include "app/controls.h"
#include "editor/editor.h"
#include "world/world_services.h"

void editor_install() {
  editor_reset();
  world_services.editor_open = editor_open;
  world_services.editor_close = editor_close;
  // The shell's controls hand the editor its events, steps and frames in
  // the editor view.
  controls_hooks.editor_key = editor_key;
  controls_hooks.editor_tool_update = editor_tool_update;
  controls_hooks.editor_draw = editor_draw;
}
