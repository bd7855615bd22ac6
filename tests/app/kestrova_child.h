// The built game program run as a child process, for the tests whose
// target defines KV_KESTROVA (its path). The child's standard output and
// error go to files in the test's folder and come back whole.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/kv_test.h"

struct kestrova_result {
  int status = -1;  // the exit status; -1 when the child did not exit normally
  std::string out, err;
};

// Runs kestrova with the arguments on the game data in `data` (the build's
// generated data when null); without `display` the child has no display to
// open.
inline kestrova_result run_kestrova(std::vector<std::string> args, const char *data = nullptr, bool display = true) {
  const std::string out = kv_test_home() + "/stdout", err = kv_test_home() + "/stderr";
  args.insert(args.begin(), KV_KESTROVA);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KV_HOME", data ? data : kv_test_data_dir().c_str(), 1);
    if (!display) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  kestrova_result r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = kv_test_read_file(out);
  r.err = kv_test_read_file(err);
  return r;
}
