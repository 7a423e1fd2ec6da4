// Main of the fuzz binary, into which every target links; the first
// argument names the target (--list prints them all):
//   NAME --regress          every seed, its truncations and fixed-seed mutations
//   --regress NAME...       the regressions of several targets from one start:
//                           each runs in a child forked from the started
//                           process (loading this binary under the
//                           sanitizers costs more than most regressions; the
//                           targets' environments are one a process)
//   --sessions JOBS LIMIT WORK NAME... -- ARGS...
//                           a session for each NAME from one start, JOBS at
//                           once, each in a child forked from it: as
//                           NAME --with-seeds WORK/NAME/seeds ARGS, with each
//                           "{}" in ARGS replaced by NAME and the child's
//                           output in WORK/NAME/log, and the words of
//                           WORK/NAME/args (if there is one) after ARGS; a
//                           child still running LIMIT seconds after its fork
//                           is killed. One line
//                           a session on standard output, as it ends:
//                           "session NAME ok|failed HOW SECONDS"
//   NAME --write-seeds DIR  writes the seeds as files (a corpus for libFuzzer)
//   NAME --with-seeds DIR ARGS...
//                           writes the seeds into DIR, then runs ARGS with DIR
//                           as the last corpus folder: a session in one start
//                           of this (large, instrumented) binary
//   NAME ...                libFuzzer's own command line where its engine is
//                           linked (TALV_LIBFUZZER), else each FILE once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/fuzz_targets.h"

#if TALV_LIBFUZZER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const std::uint8_t*, std::size_t));
#endif

namespace {

const STalvFuzzTarget* g_target = nullptr;

void Run(const std::vector<std::uint8_t>& input) {
  // Copy into an exact-size heap block so the sanitizers see any overrun.
  std::vector<std::uint8_t> copy(input);
  g_target->testOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

void Mutate(std::vector<std::uint8_t>& v, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 5);
  int k = v.empty() ? 4 : kind(rng);
  auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng); };
  switch (k) {
    case 0: v[at()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    case 1: v[at()] = static_cast<std::uint8_t>(rng()); break;
    case 2: v[at()] = (rng() & 1) ? 0xFF : 0x00; break;
    case 3: {  // a 32-bit word set to an extreme
      std::size_t p = at();
      static const std::uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
      std::uint32_t w = extremes[rng() % std::size(extremes)];
      for (int i = 0; i < 4 && p + i < v.size(); ++i) v[p + i] = static_cast<std::uint8_t>(w >> (8 * i));
      break;
    }
    case 4: v.insert(v.begin() + (v.empty() ? 0 : at()), static_cast<std::uint8_t>(rng())); break;
    default: v.erase(v.begin() + at()); break;
  }
}

// A target starts from at least one valid input of its format: from the
// empty input alone, a regression run and a short session test little.
std::vector<std::vector<std::uint8_t>> Seeds() {
  return g_target->seeds ? g_target->seeds() : std::vector<std::vector<std::uint8_t>>{};
}

bool HasSeeds(const std::vector<std::vector<std::uint8_t>>& seeds) {
  if (!seeds.empty()) return true;
  std::fprintf(stderr, "this fuzz target writes no seeds\n");
  return false;
}

[[nodiscard]] bool WriteSeeds(const char* dir) {
  auto seeds = Seeds();
  if (!HasSeeds(seeds)) return false;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::string name = std::string(dir) + "/seed" + std::to_string(i);
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

// Every seed, its short prefixes, some of its long ones and fixed-seed
// mutations of it.
int Regress() {
  auto seeds = Seeds();
  if (!HasSeeds(seeds)) return 1;
  std::mt19937 rng(12345);
  // Sanitizer runs take fewer mutations: the libFuzzer session covers more.
  const char* env = std::getenv("TALV_FUZZ_MUTATIONS");
  const int cost = std::max(g_target->regressCost ? g_target->regressCost() : 1, 1);
  const int mutations = (env ? std::atoi(env) : 2000) / cost;
  // A costly input (a long run of frames) is costly in every long prefix
  // too: such a target takes fewer of them, as it takes fewer mutations.
  const std::size_t longPrefixes = std::max(64 / cost, 4);
  Run({});
  for (const auto& seed : seeds) {
    Run(seed);
    for (std::size_t n = 0; n < seed.size() && n < 96; ++n) Run({seed.begin(), seed.begin() + n});
    for (std::size_t n = 96; n < seed.size(); n += 1 + seed.size() / longPrefixes) Run({seed.begin(), seed.begin() + n});
    for (int i = 0; i < mutations; ++i) {
      std::vector<std::uint8_t> m(seed);
      int steps = 1 + static_cast<int>(rng() % 4);
      for (int s = 0; s < steps; ++s) Mutate(m, rng);
      Run(m);
    }
  }
  std::printf("%s: %zu seeds passed\n", g_target->name, seeds.size());
  std::fflush(stdout);
  return 0;
}

const STalvFuzzTarget* Find(const char* name) {
  for (std::size_t i = 0; i < g_TalvFuzzTargetCount; ++i)
    if (std::strcmp(name, g_TalvFuzzTargets[i].name) == 0) return &g_TalvFuzzTargets[i];
  return nullptr;
}

// How a child ended, for the report: "status N" or "signal N".
std::string HowEnded(int status) {
  return WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                           : "signal " + std::to_string(WTERMSIG(status));
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Waits for the child, through interruptions.
[[nodiscard]] bool WaitFor(pid_t child, int* status) {
  while (waitpid(child, status, 0) < 0)
    if (errno != EINTR) return false;
  return true;
}

int RegressGroup(int count, char** names) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) {
      g_target = Find(names[i]);
      // exit, not _exit: the leak check runs at exit.
      std::exit(Regress());
    }
    int status = 0;
    if (!WaitFor(child, &status)) {
      std::perror("waitpid");
      return 1;
    }
    if (!Succeeded(status)) {
      std::fprintf(stderr, "%s FAILED (%s)\n", names[i], HowEnded(status).c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

int RunTarget(int argc, char** argv);

// The child of one session: its output to WORK/NAME/log, then the target's
// seeds and libFuzzer as NAME --with-seeds would run them.
[[noreturn]] void SessionChild(const char* self, const std::string& name, const std::string& work,
                               const std::vector<std::string>& args) {
  const std::string log = work + "/" + name + "/log";
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) {
    std::perror(log.c_str());
    std::_Exit(1);
  }
  close(fd);
  std::vector<std::string> words = {self, name, "--with-seeds", work + "/" + name + "/seeds"};
  for (std::string arg : args) {
    for (std::size_t at = arg.find("{}"); at != std::string::npos; at = arg.find("{}", at + name.size()))
      arg.replace(at, 2, name);
    words.push_back(std::move(arg));
  }
  std::ifstream own(work + "/" + name + "/args");
  for (std::string word; own >> word;) words.push_back(std::move(word));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // exit, not _exit: the leak check runs at exit.
  std::exit(RunTarget(static_cast<int>(argv.size()) - 1, argv.data()));
}

// --sessions JOBS LIMIT WORK NAME... -- ARGS...: see the top of this file.
// The binary's start (loading and relocating a large instrumented image) is
// paid once instead of once a session.
int Sessions(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  if (argc < 6) return 2;
  const int jobs = std::max(std::atoi(argv[2]), 1);
  const double limit = std::atof(argv[3]);
  const std::string work = argv[4];
  std::vector<std::string> names, args;
  int i = 5;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!Find(argv[i])) {
      std::fprintf(stderr, "no fuzz target %s\n", argv[i]);
      return 2;
    }
    names.emplace_back(argv[i]);
  }
  for (++i; i < argc; ++i) args.emplace_back(argv[i]);

  struct SRunning {
    pid_t pid;
    std::size_t name;
    Clock::time_point start;
    bool killed;
  };
  std::vector<SRunning> running;
  std::size_t next = 0;
  int failed = 0;
  while (next < names.size() || !running.empty()) {
    while (next < names.size() && static_cast<int>(running.size()) < jobs) {
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child < 0) {
        std::perror("fork");
        return 1;
      }
      if (child == 0) SessionChild(argv[0], names[next], work, args);
      running.push_back({child, next++, Clock::now(), false});
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done < 0 && errno != EINTR) {
      std::perror("waitpid");
      return 1;
    }
    const Clock::time_point now = Clock::now();
    if (done <= 0) {
      // A hang guard, far past a session's length: a kept corpus replays
      // before any new input and is not bounded by it.
      for (SRunning& r : running)
        if (!r.killed && std::chrono::duration<double>(now - r.start).count() > limit) {
          kill(r.pid, SIGKILL);
          r.killed = true;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const auto it = std::find_if(running.begin(), running.end(), [&](const SRunning& r) { return r.pid == done; });
    if (it == running.end()) continue;
    const double seconds = std::chrono::duration<double>(now - it->start).count();
    const bool ok = !it->killed && Succeeded(status);
    failed += ok ? 0 : 1;
    std::printf("session %s %s%s %.1f\n", names[it->name].c_str(), ok ? "ok" : "failed ",
                ok ? "" : (it->killed ? std::string("timeout") : HowEnded(status)).c_str(), seconds);
    std::fflush(stdout);
    running.erase(it);
  }
  return failed ? 1 : 0;
}

int RunTarget(int argc, char** argv) {
  g_target = argc >= 2 ? Find(argv[1]) : nullptr;
  if (!g_target) {
    std::fprintf(stderr, "usage: %s --list | TARGET [--regress | --write-seeds DIR | ARGS...]\n", argv[0]);
    return 2;
  }
  // The rest of the command line is the target's, as if it were its own binary.
  argv[1] = argv[0];
  --argc;
  ++argv;
  if (argc >= 3 && std::strcmp(argv[1], "--write-seeds") == 0) return WriteSeeds(argv[2]) ? 0 : 1;
  std::vector<char*> session;
  if (argc >= 3 && std::strcmp(argv[1], "--with-seeds") == 0) {
    if (!WriteSeeds(argv[2])) return 1;
    // ARGS, then the seed folder; libFuzzer keeps new inputs in the first one.
    session.assign(argv + 3, argv + argc);
    session.insert(session.begin(), argv[0]);
    session.push_back(argv[2]);
    session.push_back(nullptr);
    argc = static_cast<int>(session.size()) - 1;
    argv = session.data();
  }
  if (argc >= 2 && std::strcmp(argv[1], "--regress") == 0) return Regress();
#if TALV_LIBFUZZER
  return LLVMFuzzerRunDriver(&argc, &argv, g_target->testOneInput);
#else
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Run(data);
  }
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
    for (std::size_t i = 0; i < g_TalvFuzzTargetCount; ++i) std::printf("%s\n", g_TalvFuzzTargets[i].name);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--sessions") == 0) return Sessions(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--regress") == 0) {
    // Every name is checked before any runs: a misspelt one fails at once.
    for (int i = 2; i < argc; ++i)
      if (!Find(argv[i])) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[i]);
        return 2;
      }
    if (argc == 3) {
      g_target = Find(argv[2]);
      return Regress();
    }
    return RegressGroup(argc - 2, argv + 2);
  }
  return RunTarget(argc, argv);
}
