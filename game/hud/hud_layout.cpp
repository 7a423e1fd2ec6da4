/*
 * Makes and frees the two HUD objects through one pair of templates, so both follow the same
 * ownership rule: the caller's pointer is null before creation and after destruction. The busy
 * query goes through the running battle's main object.
 */
#include "game/hud/hud_layout.h"

#include <cassert>

#include "engine/core/memory.h"
#include "game/battle/state/battle_state.h"

namespace {
constexpr u32 kLayoutHudTag = 45;

template <typename T>
bool CreateOne(orgl::IMemoryAllocator* heap, T** out) {
  // With asserts compiled out, the check below still refuses, leaving an existing object
  // untouched.
  assert(out && !*out && "one object of a kind per battle HUD");
  if (!heap || !out || *out) return false;
  *out = orgl::NewObject<T>(heap, kLayoutHudTag);
  return *out != nullptr;
}

template <typename T>
void DestroyOne(orgl::IMemoryAllocator* heap, T** out) {
  // An empty pointer is accepted, so destroying twice does nothing.
  if (!out || !*out) return;
  orgl::DeleteObject(heap, *out);
  *out = nullptr;
}
}  // namespace

bool CreateHudLayout(orgl::IMemoryAllocator* heap, CHudLayout** out) { return CreateOne(heap, out); }
bool CreateHudSupport(orgl::IMemoryAllocator* heap, CHudSupport** out) { return CreateOne(heap, out); }
void DestroyHudLayout(orgl::IMemoryAllocator* heap, CHudLayout** out) { DestroyOne(heap, out); }
void DestroyHudSupport(orgl::IMemoryAllocator* heap, CHudSupport** out) { DestroyOne(heap, out); }

CHudLayout* GetHudLayout() { return g_pBattleMain ? g_pBattleMain->m_hudLayoutObject : nullptr; }

bool IsHudLayoutBusy() {
  const CHudLayout* layout = GetHudLayout();
  return layout && layout->IsBusy();
}
