/*
 * Starts a second copy of the running program with an adjusted environment and waits for it with a
 * time limit. StartSelf puts the process id into a ChildProcess, and WaitChild consumes it,
 * setting the id back to -1 once the child is gone.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace plat::test {

bool StartSelf(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
               const std::vector<std::string>& drop, ChildProcess* out) {
  char self[4096] = {};
  // readlink does not add a terminator; the zeroed buffer and the byte held back provide it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  std::vector<std::string> argStore{self};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argStore, so they are taken only once it has stopped growing, and it
  // has to outlive the spawn call.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    // A variable the caller gives replaces the process's own.
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& given : env) replaced = replaced || given.first == name;
    for (const std::string& dropped : drop) replaced = replaced || dropped == name;
    for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
      replaced = replaced || name == shard;
    if (!replaced) envStore.push_back(entry);
  }
  // Added after the filtering, so a variable named in both env and drop is still passed.
  for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  out->id = pid;
  return true;
}

int WaitChild(ChildProcess* child, u32 timeoutMs) {
  // A child never started or already waited for gives -1 at once.
  if (child->id < 0) return -1;
  const pid_t pid = static_cast<pid_t>(child->id);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    // WNOHANG makes this a poll: 0 means still running, and the loop sleeps 10 ms between tries.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Once reaped, the id may be reused by the system, so it is forgotten.
      child->id = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (r < 0 && errno != EINTR) {
      child->id = -1;
      return -1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const i64 elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (elapsed >= timeoutMs) {
      ::kill(pid, SIGKILL);
      (void)::waitpid(pid, &status, 0);
      child->id = -1;
      return -1;
    }
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace plat::test
