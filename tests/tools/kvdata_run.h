// Runs the built kvdata in the test's own folder, as a data maker would.
#pragma once
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/kv_test.h"

struct run_result {
  int status;
  std::string out;
  std::string err;
};

inline std::string kvdata_path() { return kv_test_data_dir() + "/../tools/kvdata/kvdata"; }

// The arguments come already quoted for the shell; env, when given, is
// placed before the command ("NAME=value").
inline run_result kvdata(const std::string &args, const std::string &env = "") {
  std::string err_path = kv_test_home() + ".stderr";  // beside the test folder, never listed
  std::string cmd =
      "cd '" + kv_test_home() + "' && " + env + " '" + kvdata_path() + "' " + args + " 2> '" + err_path + "'";
  run_result r;
  FILE *p = popen(cmd.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = kv_test_read_file(err_path);
  remove(err_path.c_str());
  return r;
}
