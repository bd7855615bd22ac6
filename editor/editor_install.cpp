// The editor's entries in the world's service table: it opens with each
// track load and closes with each unload while "--editor" is on.
#include "editor/editor_install.h"

#include "editor/editor.h"
#include "world/world_services.h"

void editor_install() {
  editor_reset();
  world_services.editor_open = editor_open;
  world_services.editor_close = editor_close;
}
