/*
 * Carries out the talk's side jobs by forwarding them to a voice player, an effect player, a stage
 * loader and a model visual interface. Voice and effects are polled: calls store a request or a
 * tag, and the per-frame Update compares that with what the player reports. Stages go by place id,
 * which is looked up in the person table to get the stage id handed to the loader. The place model
 * owns one visual at a time and must give it back through the same interface. Most calls do
 * nothing when their player, table or visual is null.
 */
#include "game/event/talk/talk_holders.h"

#include <cstring>

#include "game/audio/voice_player.h"
#include "game/event/scene/event_actor_table.h"
#include "game/stage/stage_load.h"

// ---- place records ----------------------------------------------------------------------------

const STalkPlaceRecord* FindPlaceRecord(const CTalkPersonTable& table, u32 place) {
  // A linear scan in table order, so the first of two records with the same id wins. An empty
  // table gives null.
  const u32 count = table.GetRecordCount(CTalkPersonTable::ePLACES);
  for (u32 i = 0; i < count; ++i) {
    const auto* record = reinterpret_cast<const STalkPlaceRecord*>(table.GetRecord(CTalkPersonTable::ePLACES, i));
    if (record && record->placeId == place) return record;
  }
  return nullptr;
}

// ---- voice --------------------------------------------------------------------------------------

namespace {

// Reads the global on each call and keeps no copy, so a voice player that appears or goes away
// later is picked up without setting anything again.
class CGameTalkVoicePlayer final : public ITalkVoicePlayer {
 public:
  bool IsPlaying() override { return g_pVoicePlayer && g_pVoicePlayer->IsPlaying(); }
  void Cancel() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
  }
  void Request(i32 id) override {
    if (!g_pVoicePlayer) return;
    (void)g_pVoicePlayer->RequestVoice(0, id);
    g_pVoicePlayer->SetPlayParams(0, 1.0f, 0.0f, 0);
    g_pVoicePlayer->SetQuiet(0);
  }
};

CGameTalkVoicePlayer g_gameTalkVoicePlayer;

}  // namespace

ITalkVoicePlayer* GetGameTalkVoicePlayer() { return &g_gameTalkVoicePlayer; }

// The pending flag and the stored line are left alone: a line marked pending before the mute still
// starts after it, unless Set replaced it meanwhile.
void TalkVoiceRequest::SetMute(bool mute) {
  m_mute = mute ? 1 : 0;
  if (mute && m_player && m_player->IsPlaying()) m_player->Cancel();
}

void TalkVoiceRequest::Cancel() {
  if (m_player) m_player->Cancel();
}

bool TalkVoiceRequest::IsBusy() const { return m_player && m_player->IsPlaying(); }

void TalkVoiceRequest::Update() {
  if (m_mute || !m_pending || !m_player) return;
  if (m_player->IsPlaying()) m_player->Cancel();
  // The player is asked again because Cancel need not silence it at once. If it still plays, the
  // request stays pending and the next Update tries again. kNoVoice never gets past this test, so
  // it stays pending until Set gives a real line or Init clears it.
  if (m_voice != kNoVoice && !m_player->IsPlaying()) {
    m_player->Request(m_voice);
    m_pending = 0;
  }
}

// ---- effects ------------------------------------------------------------------------------------

void TalkEffectSet::Init(ITalkEffectPlayer* player, const orgl::S_FLOAT_MATRIX44* linkMatrix) {
  m_player = player;
  m_link = linkMatrix ? *linkMatrix : orgl::S_FLOAT_MATRIX44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  for (SEntry& e : m_entries) e = {};
  if (m_player) m_player->SetupView(0.0f);
}

// The player decides, not the tag: an entry whose effect ended by itself keeps its tag until the
// next Update.
bool TalkEffectSet::IsLive(const SEntry& e) const {
  return e.handle.index != kInvalidEffectHandle.index && m_player && m_player->IsAlive(e.handle);
}

bool TalkEffectSet::Spawn(i32 tag, const orgl::S_FLOAT_VECTOR4& position, f32 scale) {
  if (!m_player) return false;
  SEntry* free = nullptr;
  for (SEntry& e : m_entries)
    if (!IsLive(e)) {
      free = &e;
      break;
    }
  // Refused before Play, so a full set never starts an effect it could not track.
  if (!free) return false;
  const EffectHandle h = m_player->Play(static_cast<u32>(tag) + kEffectBase);
  // The position taken into the linked object's frame.
  orgl::S_FLOAT_MATRIX44 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const f32 p[3] = {position.x, position.y, position.z};
  // Only the three axis rows of the link are used. Its translation row is left out, and the pose
  // keeps identity axes, so just the offset is turned.
  for (u32 row = 0; row < 3; ++row)
    for (u32 c = 0; c < 3; ++c) pose.m[3][c] += m_link.m[row][c] * p[row];
  m_player->Place(h, pose, scale);
  free->handle = h;
  free->tag = tag;
  return true;
}

// Tags need not be unique, so the loop runs on after a match. The liveness test also keeps a stale
// handle from being released a second time.
void TalkEffectSet::Stop(i32 tag) {
  for (SEntry& e : m_entries) {
    if (e.tag != tag || !IsLive(e)) continue;
    m_player->Release(e.handle);
    e.tag = kFree;
  }
}

void TalkEffectSet::Update(f32 step) {
  if (!m_player) return;
  m_player->SetupView(step);
  // Only the tag is cleared. The dead handle stays in the entry until Spawn overwrites it.
  for (SEntry& e : m_entries)
    if (!IsLive(e)) e.tag = kFree;
}

void TalkEffectSet::QueueStageEffects(u32 stage, u32 variant) {
  if (!m_player) return;
  const i32 file = m_player->GetStageEffectFile(stage, variant);
  if (file != -1) m_player->QueueBank(static_cast<u32>(file));
}

// Loads the talk bank together with whatever was queued before, so QueueStageEffects has to come
// first for a stage's bank to be part of this load.
void TalkEffectSet::LoadBanks() {
  if (!m_player) return;
  m_player->QueueBank(kTalkBank);
  m_player->LoadQueuedBanks();
}

void TalkEffectSet::ReleaseBanks() {
  if (m_player) m_player->ReleaseBanks();
}

// ---- stage --------------------------------------------------------------------------------------

void CTalkStage::Init(const CTalkPersonTable* table) {
  m_loader.Clear();
  m_table = table;
  m_current = kNoPlace;
}

void CTalkStage::AddPlace(i32 place, u16 variant) {
  // This also keeps kNoPlace out: while a slot is free it equals that slot's value and returns
  // here, and with both slots held there is no room anyway.
  if (m_places[0] == place || m_places[1] == place) return;
  i32* slot = m_places[0] == kNoPlace ? &m_places[0] : m_places[1] == kNoPlace ? &m_places[1] : nullptr;
  if (!slot) return;
  *slot = place;
  // The slot is already taken at this point, so a place without a record is held but gives the
  // loader no stage. The sign test comes before the id is converted to unsigned.
  if (const STalkPlaceRecord* record = m_table && place >= 0 ? FindPlaceRecord(*m_table, place) : nullptr)
    m_loader.AddStage(record->stageId, variant);
}

i32 CTalkStage::Load(void* sceneView) {
  const i32 result = m_loader.Load();
  if (result && sceneView) m_loader.GetOverlayData(sceneView);
  return result;
}

void CTalkStage::SwitchPlace(i32 place) {
  // Set before the lookup, so a place without a record still becomes current, and Update and
  // SubmitView go on driving the stage that was there.
  m_current = place;
  if (place == kNoPlace || !m_table) return;
  if (const STalkPlaceRecord* record = FindPlaceRecord(*m_table, static_cast<u32>(place)))
    m_loader.SwitchStage(record->stageId);
}

void CTalkStage::Unload() {
  m_loader.Unload();
  m_places[0] = m_places[1] = kNoPlace;
  m_current = kNoPlace;
}

void CTalkStage::Update(f32 step, const CSceneView& view, const EventStageViewWords& words, i32 viewEnabled) {
  if (m_current != kNoPlace) m_loader.Update(step, view, words, viewEnabled);
}

void CTalkStage::SubmitView(const CSceneView& view) {
  if (m_current != kNoPlace) m_loader.SubmitView(view, EventStageViewWords{});
}

// ---- stage look overrides -----------------------------------------------------------------------

void SetStageOverrides(u32 a, u32 b, u32 c) {
  SetForcedLook(a, b, c);
  SetForcedOverrideLook(a, b, c);
}

void ClearStageOverrides() {
  ClearForcedLook();
  ClearForcedOverrideLook();
}

// ---- place model --------------------------------------------------------------------------------

bool CTalkPlaceModel::Create(i32 modelId, u32 partMask) {
  // A negative id is refused before the cast would turn it into a huge one. m_loaded is set only
  // once the visual exists, so a failed call can be repeated.
  if (m_loaded || !m_visuals || modelId < 0) return false;
  m_visual = m_visuals->CreateFromChara(static_cast<u32>(modelId));
  if (!m_visual) return false;
  m_partMask = partMask;
  m_loaded = 1;
  return true;
}

bool CTalkPlaceModel::Setup(i32 id, i32 modelId, const orgl::S_FLOAT_VECTOR4& at, const orgl::S_FLOAT_VECTOR4& face,
                            u32 partMask) {
  if (!Create(modelId, partMask)) return false;
  position = at;
  facing = face;
  const orgl::S_FLOAT_VECTOR4 up = {0.0f, 1.0f, 0.0f, 0.0f};
  // This first matrix leaves out the look offset. The next Update rebuilds it with the offset,
  // which by default raises the model by 150.
  MatrixLookAt(&m_world, &facing, &up, &position);
  m_id = id;
  return true;
}

void CTalkPlaceModel::Update(f32 step) {
  const orgl::S_FLOAT_VECTOR4 at = {position.x + lookOffset.x, position.y + lookOffset.y,
                                    position.z + lookOffset.z, 1.0f};
  const orgl::S_FLOAT_VECTOR4 towards = {facing.x + lookOffset.x, facing.y + lookOffset.y, facing.z + lookOffset.z,
                                         0.0f};
  const orgl::S_FLOAT_VECTOR4 up = {0.0f, 1.0f, 0.0f, 0.0f};
  MatrixLookAt(&m_world, &towards, &up, &at);
  Pose(step);
}

void CTalkPlaceModel::Pose(f32 step) {
  (void)step;
  if (!m_loaded || !m_visuals || !m_visual) return;
  EventActorPose pose;
  pose.world = m_world;
  pose.partMask = m_partMask;
  m_visuals->Pose(m_visual, pose);
}

// The visual goes back through the interface set now, so SetVisuals must not change it while a
// model is held, and it must outlive this object. Clearing the pointer makes a second call, such
// as the destructor's, harmless.
void CTalkPlaceModel::Release() {
  if (m_visual && m_visuals) m_visuals->Release(m_visual);
  m_visual = nullptr;
  m_loaded = 0;
  m_id = kNoModel;
}

void CTalkPlaceModel::Reset() {
  // Comes first, while the visual is still known. The interface pointer is kept, so Create works
  // again afterwards.
  Release();
  position = {0.0f, 0.0f, 0.0f, 1.0f};
  lookOffset = {0.0f, 150.0f, 0.0f, 1.0f};
  facing = {0.0f, 0.0f, 1.0f, 0.0f};
  m_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  m_partMask = 0xFFFFFFFF;
}
