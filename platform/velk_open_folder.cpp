#include "platform/velk_open_folder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

void velk_open_folder(const char *folder) {
  if (!folder || !folder[0]) return;
  // A detached grandchild would need a double fork; a direct child that is
  // reaped when it ends is enough for a browser launcher that exits at once.
  char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(folder), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  int status;
  waitpid(pid, &status, 0);
}
