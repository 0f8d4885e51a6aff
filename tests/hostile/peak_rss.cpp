// Runs a command and writes the peak resident memory of that process, in kilobytes, to a file
// (getrusage of the waited-for child). Exits with the command's status, or 128 + the signal
// that ended it.
//
//   peak_rss KB_FILE COMMAND [ARG...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_rss KB_FILE COMMAND [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  FILE* out = fopen(argv[1], "w");
  if (out == nullptr) return 2;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
