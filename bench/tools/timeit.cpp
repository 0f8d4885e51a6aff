// Runs a command several times and reports its median wall time and its peak memory:
//
//   bench_timeit <runs> <stdout-file> <command> [arguments...]
//
// prints "<median s> <min s> <max s> <peak RSS KiB>" on one line. The command's standard output
// goes to <stdout-file> (/dev/null for timing); a run that exits with a non-zero status, or
// is killed, ends the tool with status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <runs> <stdout-file> <command> [arguments...]\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  if (runs < 1) runs = 1;
  std::vector<double> times;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) {
      perror("fork");
      return 1;
    }
    if (pid == 0) {
      int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
      close(fd);
      execvp(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
      perror("wait4");
      return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "%s: %s ended with status %d\n", argv[0], argv[3],
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return 1;
    }
    times.push_back(static_cast<double>(t1.tv_sec - t0.tv_sec) +
                    static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9);
    peak = std::max(peak, usage.ru_maxrss);
  }
  std::sort(times.begin(), times.end());
  size_t n = times.size();
  double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  printf("%.6f %.6f %.6f %ld\n", median, times.front(), times.back(), peak);
  return 0;
}
