/*
 * Keeps a single block of effect parameters behind a global pointer, built on first request and
 * filled from constant defaults. The pointer is set only after the defaults are in, and the block
 * remembers its allocator so that destruction can hand it back to the same one.
 */
#include "game/data/shared_effect_params.h"

#include <algorithm>
#include <array>
#include <cstring>

CSharedEffectParams* g_pSharedEffectParams = nullptr;

namespace {

// Neutral rows: every factor 1 until an effect sets its own.
template <size_t N>
constexpr std::array<orgl::S_FLOAT_VECTOR4, N> NeutralRows() {
  std::array<orgl::S_FLOAT_VECTOR4, N> rows{};
  for (orgl::S_FLOAT_VECTOR4& r : rows) r = {1, 1, 1, 1};
  return rows;
}

constexpr auto kDefaultTableA = NeutralRows<CSharedEffectParams::kRowsA>();
constexpr auto kDefaultTableB = NeutralRows<CSharedEffectParams::kRowsB>();
constexpr auto kDefaultTableC = NeutralRows<CSharedEffectParams::kRowsC>();
constexpr f32 kDefaultValues[CSharedEffectParams::kValues] = {0, 0, 0, 0.1f, 0, 0, 1, 1, 1, 1, 0.7f, 0.8f};

}  // namespace

void SetSharedEffectDefaults(CSharedEffectParams* params) {
  std::copy(kDefaultTableA.begin(), kDefaultTableA.end(), params->tableA);
  std::copy(kDefaultTableB.begin(), kDefaultTableB.end(), params->tableB);
  std::copy(kDefaultTableC.begin(), kDefaultTableC.end(), params->tableC);
  std::memcpy(params->values, kDefaultValues, sizeof kDefaultValues);
}

CSharedEffectParams* CreateSharedEffectParams(orgl::IMemoryAllocator* allocator) {
  // A later call gets the existing object, and the allocator it passes is ignored.
  if (g_pSharedEffectParams) return g_pSharedEffectParams;
  CSharedEffectParams* params = orgl::NewObject<CSharedEffectParams>(allocator, orgl::kAllocTagGame);
  // A failed allocation leaves the global null, so a later call can try again.
  if (!params) return nullptr;
  params->allocator = allocator;
  SetSharedEffectDefaults(params);
  return g_pSharedEffectParams = params;
}

void DestroySharedEffectParams() {
  CSharedEffectParams* params = g_pSharedEffectParams;
  // The global is cleared before the delete, and a call with no object does nothing.
  g_pSharedEffectParams = nullptr;
  if (params) orgl::DeleteObject(params->allocator, params);
}
