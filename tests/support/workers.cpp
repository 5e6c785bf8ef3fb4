// Forked workers for the game-playing tools: each job's text goes back over a pipe, framed by
// its job number and length so that a text may hold any bytes.
#include "support/workers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/log.h"

namespace gb::testing {

namespace {

// A pipe may accept only part of a long text per write, so this loops until nothing is left.
bool WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

WorkerTexts RunInWorkers(int jobs, int workers, const std::function<std::string(int)>& job) {
  WorkerTexts out;
  out.texts.resize(static_cast<size_t>(std::max(0, jobs)));
  // At least 1 even for zero jobs, because the job loop below steps by this number.
  workers = std::max(1, std::min(workers, jobs));
  struct Worker {
    pid_t pid;
    int fd;
  };
  std::vector<Worker> started;
  for (int w = 0; w < workers && jobs > 0; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      out.failed = true;
      break;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      out.failed = true;
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      SetLogSink([](const std::string&) {});
      // With 10 jobs and 4 workers, worker 1 runs jobs 1, 5 and 9.
      for (int j = w; j < jobs; j += workers) {
        const std::string text = job(j);
        if (!WriteAll(fds[1], std::to_string(j) + " " + std::to_string(text.size()) + "\n" + text)) _exit(1);
      }
      close(fds[1]);
      // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
      // otherwise run or print twice.
      _exit(0);
    }
    // Closed before the next fork so no later worker inherits it; read sees the end only once
    // every write end is closed.
    close(fds[1]);
    started.push_back({pid, fds[0]});
  }
  for (const Worker& w : started) {
    std::string all;
    char buf[65536];
    for (ssize_t n; (n = read(w.fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
    close(w.fd);
    int status = 0;
    // Waits only after draining the pipe: a worker blocked on a full pipe could never exit.
    waitpid(w.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.failed = true;
    for (size_t at = 0; at < all.size();) {
      const size_t eol = all.find('\n', at);
      int j = -1;
      size_t length = 0;
      // For "5 3\nabc" at 0, eol is 3, the text starts at 4 and the next frame at 7.
      if (eol == std::string::npos || std::sscanf(all.c_str() + at, "%d %zu", &j, &length) != 2 || j < 0 || j >= jobs ||
          length > all.size() - eol - 1) {
        // Without a valid length the next frame can't be found, so this worker's remaining output
        // is dropped.
        out.failed = true;
        break;
      }
      out.texts[static_cast<size_t>(j)] = all.substr(eol + 1, length);
      at = eol + 1 + length;
    }
  }
  return out;
}

}  // namespace gb::testing
