// The save command ("s" and the panel's Save): every file the editor
// changes, each written under a temporary name and renamed, and a status
// that says whether all of them were written.
#include "core/message_log.h"
#include "editor/editor.h"
#include "world/terrain.h"
#include "world/track.h"

int editor_save_track() {
  // Every file is tried even after one failed, so that as much as can be
  // saved is; each writer reports its own failure in the message log.
  int ok = track_billboards_write();
  ok = track_timing_gates_write() && ok;
  ok = (editor_state.terrain && terrain_save(editor_state.terrain)) && ok;
  ok = track_statues_write() && ok;
  ok = editor_save_edinfo() && ok;
  editor_state.status_text = ok ? "Saved!" : "Save failed!";
  return ok;
}
