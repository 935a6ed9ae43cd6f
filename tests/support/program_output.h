// SPDX-License-Identifier: Apache-2.0
// A program's standard output, for the test programs that run the tool and read what it says.
#ifndef TESTS_SUPPORT_PROGRAM_OUTPUT_H_
#define TESTS_SUPPORT_PROGRAM_OUTPUT_H_

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs argv without a shell and gives all it wrote to standard output.
inline std::string programOutput(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

#endif  // TESTS_SUPPORT_PROGRAM_OUTPUT_H_
