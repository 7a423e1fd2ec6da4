#include "engine/core/not_built.h"

#include <atomic>
#include <cassert>
#include <cstdio>

namespace {

constexpr SStandInInfo kStandIns[] = {
#define TALV_STAND_IN(id, slot, where, why) {&#id[1], slot, where, why},
#include "engine/core/stand_ins.inc"
#undef TALV_STAND_IN
};
static_assert(std::size(kStandIns) == kStandInCount);

std::atomic<u64> g_standInCalls[kStandInCount];
#ifdef TALV_DEBUG_BUILD
std::atomic<bool> g_standInNamed[kStandInCount];
#endif

}  // namespace

void NotBuilt(EStandIn id) {
  const u32 index = static_cast<u32>(id);
  assert(index < kStandInCount);
  g_standInCalls[index].fetch_add(1, std::memory_order_relaxed);
#ifdef TALV_DEBUG_BUILD
  // The exchange lets exactly one thread see false and print; ResetStandInCalls leaves this flag
  // set, so a reset does not bring the message back.
  if (!g_standInNamed[index].exchange(true, std::memory_order_relaxed))
    std::fprintf(stderr, "talvaren: not built: %s (%s)\n", kStandIns[index].name, kStandIns[index].where);
#endif
}

const SStandInInfo& StandInInfo(EStandIn id) {
  const u32 index = static_cast<u32>(id);
  assert(index < kStandInCount);
  return kStandIns[index];
}

u64 StandInCalls(EStandIn id) {
  const u32 index = static_cast<u32>(id);
  assert(index < kStandInCount);
  return g_standInCalls[index].load(std::memory_order_relaxed);
}

void ResetStandInCalls() {
  for (std::atomic<u64>& calls : g_standInCalls) calls.store(0, std::memory_order_relaxed);
}
