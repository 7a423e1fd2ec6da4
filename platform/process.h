#pragma once
// Test harness: a second process of the running binary, as thread-safe death
// tests start one (the binary re-executed with arguments of the caller's
// and environment variables added), and its end awaited with a hang guard.
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace plat::test {

struct ChildProcess {
  i64 id = -1;  // none
};

// Starts the running binary with `args` (its name first is added) and the
// process's environment without the variables named in `drop` and with
// `env` added (replacing same-named ones); false when it cannot be started.
// The child runs whatever its filter names: the test runner's shard
// variables are never passed on.
[[nodiscard]] bool StartSelf(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::vector<std::string>& drop, ChildProcess* out);
// Waits for the child's end: its exit status, or -1 when it did not end in
// `timeoutMs` (it is then killed) or was ended by a signal.
int WaitChild(ChildProcess* child, u32 timeoutMs);

}  // namespace plat::test
