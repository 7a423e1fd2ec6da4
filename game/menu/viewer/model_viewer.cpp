/*
 * Shows one chara at a time from two slots, so that a new one can be loaded and spawned while the
 * old one still holds its slot. RequestCharacter hides the view and queues the loads; Update
 * spawns into the spare slot once they are in, then runs the flip, the release and the delayed
 * drawing on countdowns. Each slot keeps its own load list, which lets a release spare whatever
 * the other chara still needs. Load, Init, any number of requests and updates, then Unload is the
 * expected order of calls.
 */
#include "game/menu/viewer/model_viewer.h"

#include <cassert>
#include <cstring>

#include "engine/core/memory.h"
#include "game/data/campaign_services.h"
#include "game/data/costume.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/ui_services.h"

namespace model_viewer_local {
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kDegrees = kPi / 180.0f;
constexpr u32 kCharaWithModelA = 31, kCharaWithModelB = 52;

// Positions carry w = 1; ApplyFraming writes its up vector out by hand because a direction needs w
// = 0.
orgl::S_FLOAT_VECTOR4 Vec(f32 x, f32 y, f32 z) { return orgl::S_FLOAT_VECTOR4{x, y, z, 1.0f}; }

// The weapon class of the chara's equipped weapon; 0 without one.
u16 WeaponClassOf(u32 chara) {
  // The weapon is found through the owner named in the chara's record plus the slot equipped in
  // the roster. Both indices are range-checked before the array access. Class 0 still selects
  // motions: layout 115 and pack 108.
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  if (!record || chara >= kRosterCharaCount) return 0;
  const u32 owner = record->weaponOwner, slot = g_RosterData.m_growth[chara].m_equippedWeapon;
  if (owner >= kWeaponOwnerCount || slot >= kWeaponSlotCount) return 0;
  const CEquipItem& weapon = g_RosterData.m_weapons[owner][slot];
  const S_WEAPON_RECORD* w = weapon.IsEmpty() ? nullptr : g_CharaParamTable.GetWeapon(weapon.weaponId);
  return w ? w->weaponClass : 0;
}
}  // namespace model_viewer_local
namespace mvl = model_viewer_local;

// ---- the camera ---------------------------------------------------------------------------------

void CMenuViewerCamera::Setup(u32 padIndex) {
  SetupDefault(mvl::Vec(0, 110, 700), mvl::Vec(0, 100, 0), 16.0f / 9.0f);
  SetClipRange(4.0f, 4500.0f);
  CSceneCamera::Update(false, false);
  pad = padIndex;
}

void CMenuViewerCamera::ApplyStick(i32 x) {
  if (x <= static_cast<i32>(kStickDeadZone) && x >= -static_cast<i32>(kStickDeadZone)) return;
  // The division is between integers, so the turn is in whole degrees: 65 gives 2 and 127 gives 5.
  // Past the dead zone the step is thus at least 2 degrees.
  yaw += static_cast<f32>(x / kStickDegreesDivisor) * mvl::kDegrees;
  // The overshoot is dropped rather than carried over: 178 + 4 degrees becomes exactly -180, not
  // -178.
  if (yaw >= mvl::kPi) {
    yaw = -mvl::kPi;
  } else if (yaw <= -mvl::kPi) {
    yaw = mvl::kPi;
  }
}

void CMenuViewerCamera::ApplyFraming() {
  SetEye(mvl::Vec(10000, 120, 1100));
  SetTarget(mvl::Vec(9925, 120, 0));
  SetUp(orgl::S_FLOAT_VECTOR4{0, 1, 0, 0});
  SetFieldOfView(kFieldOfView);
}

void CMenuViewerCamera::Update(bool characterReady) {
  // Without a ready chara the pad is not even read, so yaw and the last framing stay as they were.
  if (!characterReady) return;
  const S_UI_PAD p = UiGetPad(pad);
  ApplyStick(static_cast<i32>(p.stick[2] * kStickScale));
  ApplyFraming();
  CSceneCamera::Update(false, false);
}

f32 CMenuViewerCamera::GetYawDegrees() const { return yaw / mvl::kDegrees; }

// ---- the viewer ---------------------------------------------------------------------------------

void CMenuModelViewer::SLoadList::Add(u32 kind, u32 id) {
  // The array holds kPreviewMaxParts + 3 = 11 loads, the most LoadsOf can make: one costume model,
  // eight parts and two motion loads. Anything beyond that would be dropped silently.
  if (count < sizeof loads / sizeof loads[0]) loads[count++] = SLoad{kind, id};
}

bool CMenuModelViewer::SLoadList::Has(u32 kind, u32 id) const {
  for (u32 i = 0; i < count; ++i)
    if (loads[i].kind == kind && loads[i].id == id) return true;
  return false;
}

// Covers the spinner and the work heap alone; the scene, the charas and their loads go back
// through Unload, which also nulls both pointers so that nothing is freed twice.
CMenuModelViewer::~CMenuModelViewer() {
  // Unload is the owner's; a viewer torn down without it keeps no memory.
  orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(allocator);
  if (!heap) return;
  if (m_spinner) CMenuObject::Destroy(allocator, m_spinner);
  if (m_workHeap) heap->Free(m_workHeap);
}

bool CMenuModelViewer::Load() {
  if (IMenuModelPreview* preview = menu::ModelPreview()) {
    if (!preview->OpenScene()) return false;
    // Set before the scene load is tried, so that Unload still closes the scene when
    // StartSceneLoad fails.
    m_sceneOpen = 1;
    if (!preview->IsSceneLoaded()) {
      if (!preview->StartSceneLoad(kSceneKind)) return false;
      m_sceneLoadStarted = 1;
    }
  }
  if (!m_spinner) m_spinner = CBusySpinner::Create(allocator);
  return m_spinner != nullptr;
}

bool CMenuModelViewer::Init() {
  m_camera.Setup(0);
  m_shown = 1;
  m_requested = m_swapPending = m_swapCountdown = m_visibleCountdown = 0;
  m_requestedChara = kNoChara;
  m_request = SPreviewRequest{};
  m_requestLoads = SLoadList{};
  // A heap kept from an earlier Init is reused; Unload is what gives it back.
  if (!m_workHeap) {
    orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(allocator);
    m_workHeap = heap ? heap->AllocAligned(kWorkHeapSize, 16, &orgl::kAllocInfoGame) : nullptr;
    if (!m_workHeap) return false;
  }
  if (m_spinner) {
    std::memcpy(m_spinner->rect, kSpinnerRect, sizeof kSpinnerRect);
    m_spinner->Open();
  }
  return true;
}

// A negative variant is the default look. Variants below kCostumeModelCount go through the
// model-info table, where index 17 gives model 862 + 17 = 879 and a missing entry gives
// kPreviewNoModel. Higher ones have a model for charas 31 and 52; for others the result is 0,
// which LoadsOf does not treat as "no model".
u16 CMenuModelViewer::CostumeModelOf(u32 chara, i32 variant, u16 defaultModel) {
  if (variant < 0) return defaultModel;
  if (variant < static_cast<i32>(kCostumeModelCount)) {
    const i32 index = GetCostumeModelInfoIndex(chara, static_cast<u32>(variant));
    return index < 0 ? kPreviewNoModel : static_cast<u16>(kCostumeModelBase + static_cast<u32>(index));
  }
  if (chara == mvl::kCharaWithModelA) return kSpecialCostumeModelA;
  if (chara == mvl::kCharaWithModelB) return kSpecialCostumeModelB;
  return 0;
}

SPreviewRequest CMenuModelViewer::MakeRequest(u32 chara, i32 variant) {
  SPreviewRequest r{};
  std::memcpy(r.position, kStandPosition, sizeof r.position);
  r.facing[2] = 1.0f;
  r.chara = chara;
  r.variant = variant;
  // Stays in place when the person or the appearance is missing, and LoadsOf then skips the loads
  // that depend on it.
  r.bodyModel = kPreviewNoModel;
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  r.personId = record ? record->person : 0;
  r.person = record ? g_PersonTable.GetRecord(record->person) : nullptr;
  if (r.person) {
    r.bodyType = CPersonTable::GetFoldedKind(r.person, false);
    r.bodyFlags = r.bodyType;
    if (const S_APPEARANCE_RECORD* look = g_PersonTable.GetAppearance(r.person->appearance)) r.bodyModel = look->asset;
  }
  // Has to follow the person lookup, since the default look takes its model from bodyModel.
  r.costumeModel = CostumeModelOf(chara, variant, r.bodyModel);
  r.weapon = mvl::WeaponClassOf(chara);
  if (IMenuModelPreview* preview = menu::ModelPreview())
    r.partCount = preview->GetPartModels(chara, variant, r.parts, kPreviewMaxParts);
  // Later loops run up to partCount, so a count above the capacity must not get through.
  if (r.partCount > kPreviewMaxParts) r.partCount = kPreviewMaxParts;
  return r;
}

// In game mode 0 the motions go by weapon class: class 3 gives layout 118 and pack 111. In other
// modes they go by the body model, and without one no motion is queued.
CMenuModelViewer::SLoadList CMenuModelViewer::LoadsOf(const SPreviewRequest& r, u32 gameMode) {
  SLoadList list;
  if (r.costumeModel != kPreviewNoModel) list.Add(ePREVIEW_LOAD_MODEL, r.costumeModel);
  for (u32 i = 0; i < r.partCount && i < kPreviewMaxParts; ++i) list.Add(ePREVIEW_LOAD_PART_MODEL, r.parts[i]);
  if (gameMode != 0) {
    if (r.bodyModel != kPreviewNoModel) {
      list.Add(ePREVIEW_LOAD_MOTION_SET, r.bodyModel);
      list.Add(ePREVIEW_LOAD_LAYOUT, r.bodyModel);
    }
  } else {
    list.Add(ePREVIEW_LOAD_LAYOUT, kMotionLayoutBase + r.weapon);
    list.Add(ePREVIEW_LOAD_MOTION_PACK, kMotionPackBase + r.weapon);
  }
  return list;
}

bool CMenuModelViewer::RequestCharacter(i32 chara, i32 variant) {
  // A negative variant passes, as it means the default look. m_shown is still 0 during a swap,
  // after m_requested has been cleared, so both flags are needed to refuse a second request.
  if (chara < 0 || chara >= kCharaLimit || variant >= kVariantLimit || !m_shown || m_requested) return false;
  m_shown = 0;
  if (m_spinner) m_spinner->Restart();
  m_requestedChara = static_cast<u32>(chara);
  m_request = MakeRequest(m_requestedChara, variant);
  m_requestLoads = LoadsOf(m_request, GetGameMode());
  if (IMenuModelPreview* preview = menu::ModelPreview()) {
    for (u32 i = 0; i < m_requestLoads.count; ++i)
      preview->QueueLoad(m_requestLoads.loads[i].kind, m_requestLoads.loads[i].id);
  }
  m_requested = 1;
  return true;
}

// False without a preview, which keeps a request waiting and the spinner turning.
bool CMenuModelViewer::AreLoaded(const SLoadList& loads) const {
  IMenuModelPreview* preview = menu::ModelPreview();
  if (!preview) return false;
  for (u32 i = 0; i < loads.count; ++i)
    if (!preview->IsLoaded(loads.loads[i].kind, loads.loads[i].id)) return false;
  return true;
}

// Loads also found in `kept` stay with the chara that still uses them; null releases the whole
// list.
void CMenuModelViewer::ReleaseLoads(const SLoadList& loads, const SLoadList* kept) {
  IMenuModelPreview* preview = menu::ModelPreview();
  if (!preview) return;
  for (u32 i = 0; i < loads.count; ++i) {
    const SLoad& l = loads.loads[i];
    if (!kept || !kept->Has(l.kind, l.id)) preview->ReleaseLoad(l.kind, l.id);
  }
}

void CMenuModelViewer::ReleaseSlot(u32 slot, const SLoadList* kept) {
  assert(slot < 2);
  // The character goes before the loads it was spawned from.
  if (m_slots[slot]) {
    if (IMenuModelPreview* preview = menu::ModelPreview()) preview->Release(m_slots[slot]);
    m_slots[slot] = nullptr;
  }
  ReleaseLoads(m_slotLoads[slot], kept);
  m_slotLoads[slot] = SLoadList{};
}

u32 CMenuModelViewer::Update(f32 dt) {
  IMenuModelPreview* preview = menu::ModelPreview();
  // Counted before the tests below. With the spawn in update n, the flip comes in n + 5, the
  // release in n + 10 and the first drawing in n + 15, because the visibility countdown of 10
  // starts at the flip.
  if (m_swapCountdown) --m_swapCountdown;
  if (m_visibleCountdown) --m_visibleCountdown;

  if (m_swapPending) {
    if (m_swapCountdown == kFlipAt) {
      m_current ^= 1;
      m_visibleCountdown = kVisibilityDelay;
    } else if (m_swapCountdown == 0) {
      // The loads the new chara shares with the old stay.
      ReleaseSlot(m_current ^ 1, &m_slotLoads[m_current]);
      m_swapPending = 0;
      m_shown = 1;
    }
  }

  if (m_requested && !m_shown && preview && AreLoaded(m_requestLoads)) {
    const u32 spare = m_current ^ 1;
    // A chara still in the spare slot (a swap cut short) goes first.
    if (m_slots[spare]) ReleaseSlot(spare, &m_requestLoads);
    // On null m_requested stays set, so the spawn is tried again in the next update.
    m_slots[spare] = preview->Spawn(m_request);
    if (m_slots[spare]) {
      m_slotLoads[spare] = m_requestLoads;
      m_swapCountdown = kSwapDelay;
      m_swapPending = 1;
      m_requested = 0;
    }
  }

  // The spinner takes its time in 60ths of a second: a dt of 1/60 advances it by 1.
  if (!m_shown && m_spinner) m_spinner->Step(dt * 60.0f);
  if (!preview) return m_shown;

  preview->PlaceListener(m_camera);
  preview->StepScene(dt);
  void* const current = m_slots[m_current];
  if (current) {
    // Both slots get the same place and yaw, so the new chara already faces the right way when the
    // slots flip. The yaw dates from the last camera update, so a stick move shows one update
    // later.
    for (void* c : m_slots)
      if (c) preview->Place(c, kStandPosition, m_camera.yaw);
  }
  m_camera.Update(current && preview->IsReady(current));
  preview->StepCharacters(dt);
  for (u32 n = 0; n < 2; ++n) {
    if (!m_slots[n]) continue;
    const bool drawn = n == m_current && m_shown && m_swapCountdown == 0 && m_visibleCountdown == 0;
    preview->SetDrawn(m_slots[n], drawn);
  }
  preview->FinishStep(dt);
  return m_shown;
}

void CMenuModelViewer::Draw() {
  OnDraw3D();
  if (IMenuModelPreview* preview = menu::ModelPreview(); preview && m_sceneOpen) preview->Draw(m_camera);
}

void CMenuModelViewer::Draw2D() {
  if (!m_shown && m_spinner) m_spinner->Render(kSpinnerLayer);
}

void CMenuModelViewer::ReleaseCharacters() {
  ReleaseSlot(0, nullptr);
  // With nothing kept, loads that both slots share are released once per slot.
  ReleaseSlot(1, nullptr);
  // A request still loading is dropped too, so the viewer takes the next.
  if (m_requested) ReleaseLoads(m_requestLoads, nullptr);
  m_requestLoads = SLoadList{};
  // Clearing the request and swap state together with the slots leaves no countdown that could act
  // on an empty slot.
  m_requested = m_swapPending = m_swapCountdown = m_visibleCountdown = 0;
  m_requestedChara = kNoChara;
  m_shown = 1;
}

void CMenuModelViewer::Unload() {
  IMenuModelPreview* preview = menu::ModelPreview();
  if (preview) {
    // Nothing queued may write into the heap returned below.
    if (preview->HasQueuedWork()) preview->WaitForQueuedWork();
    preview->CancelQueuedLoads();
  }
  CMenuObject::Destroy(allocator, m_spinner);
  m_spinner = nullptr;
  if (preview) preview->EndBackgroundReads();
  ReleaseCharacters();
  if (m_workHeap) CMenuObject::HeapOf(allocator)->Free(m_workHeap);
  m_workHeap = nullptr;
  if (preview && m_sceneOpen) {
    // A scene load begun by Load is ended here; a scene that was already loaded merely loses the
    // objects bound to it.
    if (m_sceneLoadStarted) {
      preview->EndSceneLoad();
    } else {
      preview->DropBoundObjects();
    }
    preview->CloseScene();
  }
  // With both flags cleared, a second Unload skips the scene.
  m_sceneLoadStarted = m_sceneOpen = 0;
}
