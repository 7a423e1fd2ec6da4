/*
 * Answers what the stage code asks of the rest of the game: shots, events and player positions
 * from the battle, breaks and hits in an online battle, effects, rivers, light map values and the
 * material table. The stage gets the adapters through the getters at the end and calls back
 * through them. The adapters hold no battle state of their own; they read the battle's globals
 * during each call, so they can exist before a battle does, and where a global they need is null
 * they do nothing or give a neutral answer. Rivers are the exception to this statelessness: each
 * is an object that owns its engine resource.
 */
#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/battle.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/session/sequence_queue.h"
#include "engine/core/not_built.h"
#include "game/audio/se_manager.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/event_characters.h"
#include "game/battle/projectile.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/world_state.h"
#include "game/event/scene/event_scene.h"
#include "game/online/net_battle.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "engine/environment/river.h"
#include "engine/shader/pb_parameters.h"
#include "game/effect/effect_manager.h"
#include "game/render/scene_root.h"
#include "game/render/stage_shadow_shaders.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage.h"
#include "game/stage/stage_services.h"
#include "game/stage/stage_turrets.h"
#include "game/session/frame_services.h"

namespace adapters {
namespace {

// Projectile flag bit 1 of a part's launch shot.
constexpr u32 kStageLaunchShotFlag = 1u << 1;

class CStageBattleAdapter final : public IStageBattleServices {
 public:
  // Fires through the battle world first, then fills in what only the stage knows about the shot.
  // False means that no projectile exists: there was no world, or the world gave none.
  bool SpawnShot(const StageShotRequest& shot) override {
    if (!g_pBattleWorld) return false;
    CProjectile* p = FireWorldShot(*g_pBattleWorld, shot.side, shot.shotId, shot.position, shot.direction);
    if (!p) return false;
    p->SetPosition(shot.position);
    // The owner arrives untyped and must be a CCharacter. A null owner leaves whatever the firing
    // call set.
    if (shot.owner) p->SetOwner(static_cast<CCharacter*>(shot.owner));
    // The source and the word are written after the shot is fired, so code that runs inside
    // FireWorldShot does not see them yet.
    p->stageSource = shot.source;
    p->stageShotWord = shot.stageShotWord;
    if (shot.launch) p->flags |= kStageLaunchShotFlag;
    return true;
  }

  // A stage event goes to the world's event list with value -1 and no
  // further words; none without a world.
  bool PostWorldEvent(u32 kind, const orgl::S_FLOAT_VECTOR4& position) override {
    return g_pBattleWorld && g_pBattleWorld->PostWorldEvent(kind, position, -1, 0, 0, 0);
  }

  bool GetPlayerPosition(u32 player, bool requireActive, orgl::S_FLOAT_VECTOR4* out) override {
    // Two players exist, 0 and 1; the bound keeps the forceOfPlayer lookup inside those two. On
    // every false return the output is left untouched.
    if (player > 1 || !g_pForceTable) return false;
    const CForce* f = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[player]);
    if (!f || (requireActive && !f->IsActive())) return false;
    // A character on the field gives its live position. With none, or one that is not present, the
    // force's stored position answers instead, and the call still succeeds.
    const CCharacter* c = f->character;
    *out = c && c->IsPresent() ? c->m_position : f->storedPosition;
    return true;
  }

  bool IsOnlineBattle() override { return (g_BattleGlobals.flags & kNetBattleOnline) != 0; }
  u32 GetCurrentPlayerIndex() override { return adapters::LocalPlayerIndex(); }
  // No table of the scenarios' flag bytes is loaded: every flag reads clear.
  u8 GetScenarioFlags() override { NotBuilt(EStandIn::kGetScenarioFlags); return 0; }

  u32 GetEventSceneNumber() override {
    const CEventScene* scene = CEventScene::Get();
    const i32 event = scene ? scene->GetCurrentEvent() : CEventScene::kNoEvent;
    // Negative numbers are sorted out before the cast, which would turn -1 into 4294967295 and
    // pass it off as a real event.
    return event >= 0 && event != CEventScene::kNoEvent ? static_cast<u32>(event) : kNoEventScene;
  }

  bool IsWorldSitePendingOrComplete(u32 site) override {
    return IsWorldSitePending(site) || IsWorldSiteComplete(site);
  }
  // The current sequence's unlock category; none without one.
  u32 GetSequenceCategory() override {
    const i32 category = GetCurrentSequenceRecord();
    // Every negative category becomes the one value 0xFFFFFFFF, so the stage has a single "none"
    // to compare with.
    return category >= 0 ? static_cast<u32>(category) : 0xFFFFFFFFu;
  }

  void CountHudTrigger(u32 recordIndex) override {
    if (!g_pBattleEventHudState) return;
    SBattleEventHudData& d = g_pBattleEventHudState->Data();
    // The count rises on every call, also for a repeated record or one past the bit table, so it
    // can exceed the number of bits set.
    ++d.stageObjectsSetOff;
    // The bits are two 64-bit words. Record 70 sets bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is
    // 6. The one being shifted must be 64 bits wide, as the shift goes up to 63.
    if (recordIndex < 128) d.stageObjectBits[recordIndex >> 6] |= u64{1} << (recordIndex & 63);
  }

  // The battle stage's focus record, when it has one.
  bool GetFocusPosition(orgl::S_FLOAT_VECTOR4* out) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    // Without a stage or a focus the output is not written, so the caller must test the result.
    // When written, w is set to 1 whatever the record holds.
    if (!stage || !stage->m_focus) return false;
    const orgl::S_FLOAT_VECTOR4& p = stage->m_focus->position;
    *out = {p.x, p.y, p.z, 1.0f};
    return true;
  }

  f32 GetTerrainHeight(f32 x, f32 z) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    // Without a stage the height is 0, which a caller cannot tell from ground that lies at 0.
    return stage ? stage->GetTerrainHeight(x, z) : 0.0f;
  }
  CRouteGrid* GetRouteGrid() override { return GetBattleRouteGrid(); }
  // The sound manager's positioned starts skip the listener test and the
  // repeat guard while the flags are up.
  void SetSoundFlags(bool directPosition, bool unthrottled) override {
    // Both flags are set on the shared sound manager and stay until the next call, so a caller
    // that raises them has to lower them after its own sounds.
    if (!g_pSeManager) return;
    g_pSeManager->m_usePositionDirectly = directPosition ? 1 : 0;
    g_pSeManager->m_noRepeatGuard = unthrottled ? 1 : 0;
  }
};

CStageBattleAdapter g_stageBattle;

// The damage side of the stage: it tells whether a part may break here, reports hits to the other
// member and fires a part's shots.
class CStageDamageAdapter final : public IStageDamageServices {
 public:
  bool IsOnlineBattle() override { return (g_BattleGlobals.flags & kNetBattleOnline) != 0; }
  // Online only the host breaks parts; the other member hears of each
  // object brought to 0 (type 24).
  bool OnlineBreaksAllowed() override { return (g_NetSharedState.NetStatusFlags & kNetStatusHost) != 0; }
  void ReportHit(u32 listIndex, u32 part, const orgl::S_FLOAT_VECTOR4& position,
                 const orgl::S_FLOAT_VECTOR4& direction) override {
    // The message carries a 16-bit index. A larger one would wrap, 65536 becoming object 0, and
    // name the wrong object, so it is not sent. Offline nothing is sent either.
    if (!IsOnlineBattle() || listIndex > 0xFFFFu) return;
    // The sender takes three floats for each vector, so w is left out.
    const f32 p[3] = {position.x, position.y, position.z};
    const f32 d[3] = {direction.x, direction.y, direction.z};
    (void)SendStageObject(static_cast<u16>(listIndex), static_cast<u16>(part), p, d);
  }
  // A part fires the shots of its shot record (none: the record's index
  // is not placed in the stage file, so nothing flies).
  void SpawnPartBreakShots(CStageObject* object, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction, void* character) override {
    SpawnPartShots(object, part, side, position, direction, character);
  }
  void SpawnPartEventShots(CStageObject* object, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction, void* character) override {
    // Event shots and break shots take the same path; only the caller's occasion differs.
    SpawnPartShots(object, part, side, position, direction, character);
  }

 private:
  static void SpawnPartShots(CStageObject* object, u32 part, u8 side, const orgl::S_FLOAT_VECTOR4& position,
                             const orgl::S_FLOAT_VECTOR4& direction, void* character) {
    // A null object is treated like a part without a shot record: nothing is fired and nothing is
    // reported back.
    if (const StageShotRecord* record = object ? FindPartShotRecord(*object, part) : nullptr)
      (void)SpawnStagePartShots(*record, side, object, position, direction, character);
  }
};

CStageDamageAdapter g_stageDamage;

// The stage's effect handle is the manager's with its fields swapped; the
// manager's invalid handle is the stage's "none".
SStageEffectHandle ToStageHandle(EffectHandle h) {
  // Only the index decides whether a handle is invalid. Otherwise index 2 with serial 5 becomes
  // {2, 5} here and {5, 2} on the way back, so the brace order in the two functions must stay
  // opposite.
  return h.index == kInvalidEffectHandle.index ? SStageEffectHandle{} : SStageEffectHandle{h.index, h.serial};
}
EffectHandle ToEffectHandle(SStageEffectHandle h) {
  return h.IsNone() ? kInvalidEffectHandle : EffectHandle{h.serial, h.index};
}

}  // namespace

CStageRiverObject::~CStageRiverObject() {
  // The object owns one reference to its river. A null river is a normal state, for a river that
  // has a level but draws nothing.
  if (m_river) orgl::ReleaseResourceRef(m_river);
}

void CStageRiverObject::SetLevel(f32 level) {
  // The level is kept even without an engine river, so the object can still hold one for a river
  // that is not drawn.
  m_level = level;
  if (m_river) m_river->fWaterLevel = level;
}

void CStageRiverObject::Update(f32 step) {
  if (m_river) (void)m_river->Update(step);
}

namespace {

// Reads a float at a byte offset. The copy avoids any demand on the record's alignment; no length
// is checked, so the caller must know that four bytes exist at that offset.
f32 RecordF32(const u8* record, u32 at) {
  f32 v = 0.0f;
  std::memcpy(&v, record + at, 4);
  return v;
}

}  // namespace

// Gives the river the record's wind and wave values. They are all checked before the river is
// touched, so false means that its parameters are unchanged. The record must reach at least byte
// 231.
bool ApplyRiverFlow(orgl::CRiver* river, const u8* record) {
  assert(river && record);
  // The wind is horizontal: the record holds x and z, and y is 0.
  const orgl::S_FLOAT_VECTOR4 wind{RecordF32(record, 120), 0.0f, RecordF32(record, 124), 0.0f};
  const f32 height = RecordF32(record, 132), choppy = RecordF32(record, 136), small = RecordF32(record, 140),
            gravity = RecordF32(record, 228);
  // The tile's spectrum divides by the gravity: a record without a flow
  // (or with values no water has) keeps the tile's calm defaults.
  constexpr f32 kMaxFlowValue = 1.0e6f;
  const f32 values[] = {wind.x, wind.z, height, choppy, small, gravity};
  // The finite test catches NaN, which would slip through the size comparison because every
  // ordered comparison with NaN is false.
  for (f32 v : values)
    if (!std::isfinite(v) || std::fabs(v) > kMaxFlowValue) return false;
  // Gravity must be above 0 because it is a divisor, so an all-zero record is refused here. The
  // height and the small-wave value may be 0; wind and choppiness may also be negative.
  if (!(gravity > 0.0f) || height < 0.0f || small < 0.0f) return false;
  river->SetWaveParameters(&wind, height, choppy, small, gravity, true);
  return true;
}

// Builds the stage's river from its record and spline points. Null means failure only; a river too
// short to draw still gives an object. The caller owns the result.
IStageRiver* CreateStageRiver(const SStageRiverCreate& create) {
  f32 level = 0.0f;
  std::memcpy(&level, create.record + 116, 4);
  // The engine's river needs a spline; a river of fewer than two points
  // keeps its level and draws nothing.
  if (create.pointCount < 2) return new CStageRiverObject(nullptr, level);
  // Tested after the point count, so a river without a usable spline can be made with no device at
  // all.
  if (!create.device) return nullptr;
  f32 distance = 0.0f;
  // The farthest field read here: the record must hold at least 240 bytes.
  std::memcpy(&distance, create.record + 236, 4);
  const orgl::S_PD_OCEAN_INIT_PARAMS workers{3, 8, 0, nullptr};
  orgl::CRiver* river =
      orgl::CRiver::CreateRiver(create.device, create.allocator, 64, 64, 10000.0f, 10000.0f, 100.0f, 3, distance, 3,
                                workers, create.points, create.pointCount, nullptr, nullptr);
  if (!river) return nullptr;
  if (!river->EnableVertexUV(1, create.allocator, nullptr)) {
    // No CStageRiverObject holds the river yet, so its reference has to be dropped here or it
    // would leak.
    orgl::ReleaseResourceRef(river);
    return nullptr;
  }
  river->fWaterLevel = level;
  // The result is ignored on purpose of the defaults: a record whose flow is refused still gives a
  // river, with calm water.
  ApplyRiverFlow(river, create.record);
  return new CStageRiverObject(river, level);
}

orgl::CLightMapParameter* SetUpLightMapParameter(const SStageLightMapSetup& setup) {
  // A current parameter is reused and its values overwritten; a new one is made only when there is
  // none. Null comes back only if that creation fails.
  orgl::CLightMapParameter* parameter = orgl::CLightMapParameter::AcquireCurrent();
  if (!parameter) parameter = orgl::CLightMapParameter::Create(nullptr);
  if (!parameter) return nullptr;
  parameter->m_useAlbedo = setup.enable[0];
  parameter->m_ownScalerMask = setup.enable[1];
  parameter->SetDiffuseScalers(setup.groupA[0], setup.groupA[1], setup.groupA[2], setup.groupA[3]);
  parameter->SetSpecularScalers(setup.groupB[0], setup.groupB[1], setup.groupB[2]);
  parameter->SetShadowScaler(setup.single);
  parameter->SetStageSize(setup.pair[0], setup.pair[1]);
  // Made current once its values are in, so the next call finds this same object.
  orgl::CLightMapParameter::SetCurrent(parameter);
  // Mask 0: the shaders see the apply defaults until the view sets its own.
  parameter->Apply(0, false);
  return parameter;
}

namespace {

// Fills the table with functions that capture nothing. Each one looks up the effect manager when
// it is called, because the table is built at program start, and without a manager it does nothing
// or returns the "none" handle.
IStageRecordServices MakeStageRecordServices() {
  IStageRecordServices s;
  s.playEffect = [](u32 record, u32 bank, u32 layer) {
    CEffectManager* effects = CEffectManager::Get();
    if (!effects) return SStageEffectHandle{};
    return ToStageHandle(effects->Play({static_cast<i32>(record), 0, bank, layer}));
  };
  s.setEffectTransform = [](SStageEffectHandle h, const orgl::S_FLOAT_MATRIX44& m) {
    if (CEffectManager* effects = CEffectManager::Get()) SetEffectTransform(effects, ToEffectHandle(h), m);
  };
  s.notifyEffectEmitters = [](SStageEffectHandle h) {
    if (CEffectManager* effects = CEffectManager::Get()) (void)NotifyEffectEmitters(effects, ToEffectHandle(h));
  };
  s.setUpLightMap = SetUpLightMapParameter;
  s.createRiver = CreateStageRiver;
  return s;
}

// Resolves against whichever scene the scene root holds when a model loads.
class CSceneRootModelStore final : public IStageModelStore {
 public:
  orgl::CDX11GraphicsDevice* GetDevice() override { return Store().GetDevice(); }
  void RegisterModel(orgl::CModelData* model) override { Store().RegisterModel(model); }

 private:
  // A new store is made for every call. Keeping one would tie later models to a scene that may
  // since have been replaced.
  static CSceneStageModelStore Store() { return CSceneStageModelStore(g_pSceneRoot ? g_pSceneRoot->scene : nullptr); }
};

const IStageRecordServices g_stageRecords = MakeStageRecordServices();
CSceneRootModelStore g_stageModels;

}  // namespace

CStageMaterialTable* CreateStageMaterialTable(orgl::IMemoryAllocator* allocator) {
  if (!g_pSceneRoot) return nullptr;
  // The shadow adapter and the setup that points to it live on this stack, so they serve only
  // until Create returns.
  CRenderSystemStageShadows shadows(g_pSceneRoot->renderSystem);
  StageMaterialSetup setup;
  setup.scene = g_pSceneRoot->scene;
  setup.shadows = &shadows;
  setup.renderSetup = g_pSceneRoot;
  return CStageMaterialTable::Create(setup, allocator);
}

namespace {

// Tells the stage about the battle that loads and runs it. Without a battle main, a load is
// neither aborted nor a re-entry.
class CStageBattleHost final : public IStageBattleHost {
 public:
  bool IsLoadAborted() const override { return g_pBattleMain && g_pBattleMain->m_loadCancel != 0; }
  bool IsReentry() const override { return g_pBattleMain && g_pBattleMain->m_keepStage != 0; }
  u32 GetGameMode() const override { return g_BattleGlobals.gameMode; }
  const StageEventEntry* GetEventEntries(u32* count) const override {
    NotBuilt(EStandIn::kStageEventEntries);
    *count = 0;
    return nullptr;
  }
  bool IsResuming() const override { return g_BattleGlobals.resumeFromSuspend != 0; }
  void FlushGraphics() override {
    // Without an engine the flush is skipped.
    if (g_FrameServices.engine) g_FrameServices.engine->FlushGraphics();
  }
  f32 GetBattleClock() const override { return g_BattleGlobals.clock; }
};

CStageBattleHost g_stageHost;

}  // namespace

// This getter and the two after it return program-long objects, which the caller must not delete.
IStageBattleHost* StageBattleHost() { return &g_stageHost; }
IStageBattleServices* StageBattle() { return &g_stageBattle; }
IStageDamageServices* StageDamage() { return &g_stageDamage; }

// The sky model resolves against the battle scene the stage draws in.
StageObjectLoadServices StageObjectLoad() {
  // The scene in the last field is fixed at the time of this call, while the model store looks it
  // up on each use. After a change of scene the services have to be fetched again.
  return {&g_stageModels, CreateStageMaterialTable, &g_stageRecords, g_pSceneRoot ? g_pSceneRoot->scene : nullptr};
}

}  // namespace adapters
