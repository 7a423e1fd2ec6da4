// A pooled character's set-up from its spawn record, its defeat, the
// spawn that waits for the model, the despawn steps and the release.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_riding.h"
#include "game/battle/character_tables.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/model/model_pools.h"
#include "game/data/campaign_services.h"
#include "game/effect/effect_manager.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_sweep.h"
#include "game/data/resources/game_resource_manager.h"


namespace {

constexpr f32 kStandardHeight = 117.468f;
constexpr f32 kZero = 1.1920929e-5f;

constexpr u64 Bit(u32 n) { return u64{1} << n; }


f32 ModelSetF32(const ModelSetParams* params, u32 offset) {
  if (!params) return 0.0f;
  f32 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(params) + offset, sizeof v);
  return std::isfinite(v) ? v : 0.0f;
}

const ModelSetParams* ModelSetOf(u32 id) {
  return g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(id) : nullptr;
}

u32 CurrentScenario() { return g_CampaignServices.battle ? g_CampaignServices.battle->GetSummary().scenario : 0; }

// Body class heights 0-11; 12 or more counts as 1.0.
f32 BodyClassHeight(u32 bodyClass) {
  static constexpr f32 kHeights[12] = {133.326f, 113.342f, 117.468f, 120.586f, 99.9f,     102.476f,
                                       106.926f, 81.642f,  75.323f,  110.54f,  104.42f,   106.579f};
  return bodyClass < 12 ? kHeights[bodyClass] : 1.0f;
}

bool IsListedHeight(u16 key) {
  // The table's default equals the standard height; key 0 and 34 list it too.
  return GetBodyHeight(key) != kStandardHeight || key == 0 || key == 34;
}

void SetupRequestReaction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

}  // namespace

u32 DeriveSpawnKindFlags(const SCharacterSpawnParams& record, const SSpawnKindInputs& in) {
  const SCharaModelDescriptor& d = record.model;
  u32 kind = 0;
  if (in.forceFlag9 || (in.gameMode == 3 && d.spawnKind == 0 && (in.modelSetFlags & ModelSetParams::kFlagKind9))) {
    kind |= kCharaKindUnflinching9;
  }
  const u32 s = in.scenario;
  if (in.allowFlag8 && (in.gameMode == 1 || in.gameMode == 2) && (s == 4 || s == 17 || s == 21 || s == 39)) {
    kind |= kCharaKindUnflinching8;
  }
  switch (d.spawnKind) {
    case 0:
      if (in.gameMode == 0 || (kind & kCharaKindUnflinching9)) {
        kind |= kCharaKindLookSetup;
        if (d.modelId <= 58) kind |= kCharaKindLowModel;
      }
      break;
    case 1:
      kind |= kCharaKindLookSetup;
      break;
    case 2:
    case 3:
      kind |= kCharaKindLookSetup | kCharaKindSpecial23;
      break;
    case kSpawnKindMount:
      kind |= kCharaKindSpecial | kCharaKindFixedScale;
      break;
    case kSpawnKindStage:
      kind |= kCharaKindEvent;
      break;
    default: break;
  }
  switch (d.modelClass) {
    case 87:
    case 88:
      kind |= kCharaKindPitchOverride;
      break;
    case 89:
      kind |= kCharaKindParries;
      break;
    case 92:
      kind |= kCharaKindWheel;
      break;
    case 99:
      kind |= kCharaKindLarge | kCharaKindFixedScale;
      break;
    case 100:
    case 101:
    case 102:
      kind |= kCharaKindFixedScale;
      break;
    default: break;
  }
  if (in.typeByte0 & 0x08) kind |= kCharaKindTypeFlag8;
  return kind;
}

f32 GetSpawnScale(u16 scaleMode, f32 typeScale, f32 given) {
  switch (scaleMode) {
    case 1: return 0.85f + static_cast<f32>((StepSharedRandom() >> 16) & 15) * 0.01f;
    case 2: return 1.3f;
    case 4: return given;
    default: return typeScale;
  }
}

namespace {

constexpr u32 kGameModeWithKind9Table = 3;

// Whether the action table of data set `set` is loaded among the resource
// manager's data sets. Without the data tables (tests, tools) every set
// counts.
bool IsActionSetReady(u32 set) { return !g_BattleWorldServices.characterTables || IsActionSetLoaded(set); }

// The load descriptor of a spawn record's model.
ModelDescriptor LoadDescriptorOf(const SCharaModelDescriptor& d) {
  ModelDescriptor descriptor;
  descriptor.modelId = d.modelId;
  descriptor.motionSet = d.modelClass;
  descriptor.bodyClass = d.bodyClass;
  descriptor.sourceKind = d.spawnKind;
  descriptor.group = d.group;
  descriptor.colour = static_cast<u8>(d.colour);
  descriptor.customIndex = d.customIndex;
  return descriptor;
}

}  // namespace

void SetModelCategory(SCharaStats* stats, const SCharaModelDescriptor& d, u8 defaultByte) {
  switch (d.spawnKind) {
    case 0: stats->modelCategory = defaultByte; return;
    case 1: stats->modelCategory = kModelInfoEntryClass < 2 ? 0 : 2; return;
    case 2:
    case 3: stats->modelCategory = 2; return;
    default: stats->modelCategory = 255; return;
  }
}

bool CCharacter::ModelTakesUnitSideBits() const {
  // Model-info entries of classes 7 and 8, or with this flag, fight as their own side.
  constexpr u32 kModelInfoOwnSide = 0x8000;
  const SCharaModelDescriptor& d = m_spawnParams.model;
  switch (d.spawnKind) {
    case 1: {
      if (kModelInfoEntryClass == 7 || kModelInfoEntryClass == 8) return true;
      IModelDescriptorSources* sources = g_BattleWorldServices.modelDescriptors;
      return sources && sources->ModelInfoHasFlags(d.modelId, kModelInfoOwnSide);
    }
    case 2:
    case 3: return kCustomObjectUnitByte == 1;
    default: return false;
  }
}

u32 CCharacter::ReadyActionSet() const {
  // Not the choice BindActionTables makes: kind flag 8 alone, the campaign
  // for anything but a mount, or game mode 3 with kind flag 9.
  const SCharaModelDescriptor& d = m_spawnParams.model;
  const bool bodyClass =
      (m_kindFlags & kCharaKindUnflinching8) ||
      (IsDefaultGameMode() && d.spawnKind != kSpawnKindMount &&
       !(m_kindFlags & (kCharaKindWheel | kCharaKindFixedScale))) ||
      (GetGameMode() == kGameModeWithKind9Table && (m_kindFlags & kCharaKindUnflinching9));
  return bodyClass ? u32{d.bodyClass} + kBodyClassActionSetBase : d.modelClass;
}

bool CCharacter::IsModelReady() const {
  const SCharaModelDescriptor& d = m_spawnParams.model;
  if (d.spawnKind == kSpawnKindMount && d.modelClass == 97) return true;
  if (!g_BattleWorldServices.modelQueries) return true;
  const ModelDescriptor descriptor = LoadDescriptorOf(d);
  IModelLoadQueries& queries = *g_BattleWorldServices.modelQueries;
  if (!IsModelDescriptorLoaded(descriptor, queries)) return false;
  if (!IsActionSetReady(ReadyActionSet())) return false;
  if (g_pBattleParamTables && !AreModelEntriesLoaded(*g_pBattleParamTables, descriptor, queries)) return false;
  // A load still queued for the unit would change its tables under it.
  if (d.spawnKind == 0) return !queries.IsUnitLoadQueued(d.modelId, d.modelClass);
  if (d.spawnKind == 1) return !queries.AreUnitModelsQueued(d.group, d.modelId, d.colour, d.customIndex);
  return true;
}

void CCharacter::InitStats() {
  CAiCommand* command = m_stats.aiCommand;
  m_stats = SCharaStats{};
  m_stats.aiCommand = command;
  // Player-controlled characters take the roster's level and power bars
  // once the roster is wired; everyone else gets 5 and 5.
  InitStatsDefaults(&m_stats, m_kindFlags & kCharaKindPlayer, 0, 5, 5);
  m_stats.flags = kCharaStatsInBattle;
  m_guardCounter = (m_kindFlags & kCharaKindParries) ? m_stats.life : -1;
  if (m_kindFlags & kCharaKindPlayer) m_stats.flags |= kCharaStatsPlayerSetUp;
}

void CCharacter::PlaceAtSpawn(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing) {
  const ModelSetParams* modelSet = ModelSetOf(m_spawnParams.model.modelId);
  const f32 lift = ModelSetF32(modelSet, 8);
  m_motion = SCharaMotionState{};
  m_bodyCentre = position;
  m_position = position;
  m_position.y += lift;
  m_groundPosition = position;
  orgl::S_FLOAT_VECTOR4 f = facing;
  if (std::fabs(f.y) >= kZero) {
    f.y = 0.0f;
    const f32 len = std::sqrt(f.x * f.x + f.z * f.z);
    f = len > kZero ? orgl::S_FLOAT_VECTOR4{f.x / len, 0.0f, f.z / len, 0.0f}
                    : orgl::S_FLOAT_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
  }
  m_facing = f;
  m_actionFacing = f;
  m_drawScale = (!IsDefaultGameMode() && m_spawnParams.model.modelClass == 103) ? m_altScale : m_modelScale;
  const f32 dx = m_position.x - m_previousPosition.x;
  const f32 dz = m_position.z - m_previousPosition.z;
  m_motion.movedDistance = std::sqrt(dx * dx + dz * dz);
  m_previousGroundPosition = m_groundPosition;
  m_previousPosition = m_position;
  m_previousFacing = m_facing;
  m_swayAngle = 0.0f;
  if (!(m_kindFlags & kCharaKindPlayer)) {
    const f32 r = static_cast<f32>((StepSharedRandom() >> 16) % 65535u) / 65536.0f;
    m_swayAngle = (r * 2.0f * orgl::trig::kPi - orgl::trig::kPi) * 0.25f;
  }
  if (m_swayAngle > 0.0f) {
    for (f32& s : m_sway) {
      const f32 r = static_cast<f32>((StepSharedRandom() >> 16) % 65535u) / 65536.0f - 0.5f;
      s = r * 0.9424779f * 2.0f / m_swayAngle;
    }
  }
  m_swayPhase = 0.0f;
  m_lookRate = orgl::trig::kPi;
}

void CCharacter::ComputeScaleFactors(const SCharacterSpawnParams& record, const ModelSetParams* modelSet) {
  const SCharaModelDescriptor& d = record.model;
  const bool wide = IsDefaultGameMode() || (m_kindFlags & (kCharaKindUnflinching8 | kCharaKindUnflinching9));
  const u32 flags = modelSet ? modelSet->flags : 0;
  if (d.spawnKind != 0) return;  // model-info and custom records give their own heights
  if (flags & ModelSetParams::kFlagTalks) {
    const f32 ht = GetBodyHeight(d.modelClass);
    m_heightRatio = ht / kStandardHeight;
    m_modelScale = IsListedHeight(d.modelId) ? GetBodyHeight(d.modelId) / ht : kStandardHeight / ht;
    m_altScale = 0.0f;
    return;
  }
  const f32 f = ModelSetF32(modelSet, 20);
  if (f != 0.0f) {
    m_stats.flags |= kCharaStatsHeightOffset;
    m_stats.heightOffset = f;
  }
  m_modelScale = 1.0f;
  const f32 h = ModelSetF32(modelSet, 8);
  m_altScale = 0.0f;
  m_heightRatio = h / kStandardHeight;
  if (d.modelId >= 59 && d.modelId <= 61) m_modelScale = h / 114.369f;
  if (!wide) {
    const i32 k = static_cast<i32>(GetFixedScale(d.modelClass));
    if (k >= 0) m_altScale = h / GetBodyHeight(static_cast<u16>(k));
    return;
  }
  m_modelScale = h / BodyClassHeight(d.bodyClass);
  m_heightRatio = h / BodyClassHeight((flags & ModelSetParams::kFlagTallBody) ? 4 : 2);
  if (m_kindFlags & kCharaKindFixedScale) m_modelScale = m_heightRatio = 1.0f;
}

void CCharacter::ResetSlotGrades() {
  std::fill(std::begin(m_slotGrades), std::end(m_slotGrades), u8{18});
  std::fill(std::begin(m_slotGrades2), std::end(m_slotGrades2), u8{18});
  for (auto& limits : m_slotLimits) std::fill(std::begin(limits), std::end(limits), u8{32});
  m_slotFactor = 1.0f;
  m_slotWord = 18;
}

namespace {

constexpr u8 kCreateModelId = 0, kCreateModelInfo = 1, kCreateCustom = 3, kCreateMount = 4, kCreateStageModel = 5;

// Set-up's default model category: the model set's first byte for a model
// id, 2 for the generic models (above 70, outside 862-1216) where the
// campaign's (or kind flag 9's) rules apply; 0 for other creation kinds.
u8 ModelCategoryDefault(const SCharaModelDescriptor& d, const ModelSetParams* modelSet, u32 kindFlags) {
  if (d.spawnKind != kCreateModelId) return 0;
  const bool generic = d.modelId > 70 && (d.modelId < 862 || d.modelId > 1216);
  if (generic && (IsDefaultGameMode() || (kindFlags & kCharaKindUnflinching9))) return 2;
  return modelSet ? modelSet->category : 0;
}

// Charas 0-72 and the generic models take their support-joint rig.
bool HasCharaRig(u32 modelId) {
  const i32 chara = CharacterModelIdMap(static_cast<i32>(modelId), true);
  const u32 id = chara >= 0 ? static_cast<u32>(chara) : modelId;
  return id <= 72 || (id >= 862 && id <= 1216);
}

}  // namespace

bool CCharacter::CreateBodyModel(const SCharaModelDescriptor& d, bool look) {
  CCharaVisual& body = m_bodyVisual;
  if (!g_pModelPoolSet || !g_BattleWorldServices.modelResources) return true;
  bool built = false;
  switch (d.spawnKind) {
    case kCreateModelId:
    case kCreateStageModel:
    {
      // Officers and soldiers (the rigged bodies) stand on the ground with leg IK.
      const bool rigged = HasCharaRig(d.modelId);
      built = body.CreateFromModelId(d.modelId, rigged, false, d.param, rigged);
      break;
    }
    case kCreateModelInfo:
      built = body.CreateFromModelInfo(d.group, d.modelId, static_cast<u8>(d.colour), d.customIndex, false, d.param);
      break;
    case kCreateMount:
      built = body.CreateMount(d.modelId, d.param);
      break;
    case kCreateCustom:
      // Without its record (a custom index alone) the character has no body.
      if (!d.customRecord) return true;
      // Its layers are composed by the frame loop, not in the middle of a set-up.
      built = body.CreateFromCustomRecord(d.customRecord, false, d.param);
      break;
    default: return true;  // model-info records: not built
  }
  if (!built) return false;
  for (u32 slot = 0; slot < kJointSlotCount; ++slot) m_jointTable[slot] = static_cast<i16>(body.GetSkeletonJoint(slot));
  CCharaModelSet* set = body.modelSet;
  if (look) {
    set->flags &= ~(kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2);
    set->stateBits |= kModelDisplayWord2Bit4;
  } else {
    set->flags |= kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
  }
  return true;
}

bool CCharacter::Setup(const SCharacterSpawnParams& record, u32 ordinal, u32 again, u32 /*customFlag*/, f32 scale,
                       i32 forceFlag9, u32 allowFlag8) {
  m_ordinal = ordinal;
  ResetCollisionProxy(this);
  m_collisionProxy.characterNumber = ordinal;
  m_lastSpawnValue = 0;
  m_kindFlags = 0;
  const SCharaModelDescriptor& d = record.model;
  const ModelSetParams* modelSet = ModelSetOf(d.modelId);
  SSpawnKindInputs in;
  in.gameMode = GetGameMode();
  in.scenario = CurrentScenario();
  in.modelSetFlags = modelSet ? modelSet->flags : 0;
  in.forceFlag9 = forceFlag9 != 0;
  in.allowFlag8 = allowFlag8 != 0;
  const SCharaTypeRecord type = ReadCharaTypeRecord(d.modelClass);
  in.typeByte0 = static_cast<u8>(type.flags);
  m_kindFlags = DeriveSpawnKindFlags(record, in);
  m_movement.weight = SeparationWeight(m_kindFlags);
  m_status.Reset();
  m_auxBlock.Reset();
  m_speech = SCharaSpeech{};  // a pooled character speaks no line of its last life
  // Nor keeps its last life's fade.
  m_execution.fadeRate = kChannelFadeRate;
  m_fadeTrigger = 0;
  m_fadeState = 0;
  if (!again) {
    // Copy first: the record may be the character's own copy.
    const SCharacterSpawnParams copy = record;
    m_spawnParams = copy;
    m_spawnRecord.logicalPosition = copy.position;
    m_spawnRecord.id = copy.model.modelId;
    m_spawnRecord.type = copy.model.modelClass;
    m_spawnRecord.charaClass = copy.model.bodyClass;
  }
  const SCharacterSpawnParams r = m_spawnParams;
  if (!IsModelReady()) {
    if (!(m_stats.flags & kCharaStatsParked)) {
      InitStats();
      m_stats.flags &= ~kCharaStatsInBattle;
      ResetActionComponent();
      m_position = m_groundPosition = r.position;
      m_facing = r.facing;
      m_commands = SCharaPlayerCommands{};
      m_stats.flags |= kCharaStatsParked;
    }
    return true;
  }
  if (again) {
    m_stats.flags &= ~kCharaStatsParked;
    m_stats.flags |= kCharaStatsInBattle;
  } else {
    InitStats();
  }
  if (!CreateBodyModel(r.model, r.isPlayerSlot != 0)) {
    m_stateA &= ~kCharaStateAActive;
    return false;
  }
  SetModelCategory(&m_stats, d, ModelCategoryDefault(d, modelSet, m_kindFlags));
  if (d.modelClass == 90 || d.modelClass == 94) m_stats.flags |= kCharaStatsGuardStrong;
  const f32 s = GetSpawnScale(r.scaleMode, 1.0f, scale);
  // Type parameters: height and radius from the model set, scaled.
  const f32 h = ModelSetF32(modelSet, 8);
  m_height = h * s;
  m_groundOffset = h * s;
  m_bodyRadius = 50.0f * s * (IsDefaultGameMode() ? 0.7f : 1.0f);
  m_playerSlot = kPlayerSlotNone;
  m_scale = s;
  m_heightRatio = h / 111.0f;
  // A type that scales its model by its height keeps 1.0 for a height that
  // gives no usable scale.
  const bool heightScale = (type.flags & SCharaTypeRecord::kFlagHeightScale) && std::isfinite(m_heightRatio) &&
                           m_heightRatio > 0.0f;
  m_modelScale = heightScale ? m_heightRatio : 1.0f;
  m_typeRecord = type.bytes;
  m_typeIndex = type.typeIndex;
  m_typeWord2 = type.word2;
  // The type and the model id the pose code keys on.
  m_poseAdjust.characterType = d.modelClass;
  m_poseAdjust.modelKind = static_cast<i16>(d.modelId);
  // The model information bytes of the type parameters. The bit-10 byte is
  // one byte read by two components: the voice display and the colour
  // pairs cleared when a special ends.
  const u32 modelFlags = modelSet ? modelSet->flags : 0;
  m_voiceDisplay = (modelFlags & ModelSetParams::kFlagVoiceDisplay) ? 1 : 0;
  m_execution.modelFlag10 = m_voiceDisplay;
  m_locomotion.modelFlag14 = (modelFlags & ModelSetParams::kFlagSlowGaits) ? 1 : 0;
  ComputeScaleFactors(r, modelSet);
  PlaceAtSpawn(r.position, r.facing);
  // Per-life behaviour state.
  m_behaviour.killer = nullptr;
  m_hits.lastAttacker = nullptr;
  m_hits.lastAttackerClass = 0;
  m_lastStriker = m_lastPlayerStriker = nullptr;
  m_hits.receivedHitCount = 0;
  m_hits.reportCount = 0;
  for (SRehitEntry& e : m_hits.rehitRing) e = SRehitEntry{};
  m_hits.rehitRingIndex = 0;
  m_hits.typeFlags = type.flags;
  ResetSlotGrades();
  m_subObject = SCharaSubObject{};
  m_link = SCharaLink{};
  m_poseSource = SCharaPoseSource{};
  for (auto& figures : m_linkedFigures) std::fill(std::begin(figures), std::end(figures), nullptr);
  m_figureCount = 0;
  m_figureBuff = SCharaFigureBuff{};
  m_commands = SCharaPlayerCommands{};
  SetupSkeletonLinks();
  BindActionTables();
  BindMotionCache(0);
  if (CCharaEffectState* state = GetEffectState(*this)) ReleaseAllStateEffects(state);
  m_sounds.Restart();
  UpdateGroundHeight(this, g_pBattleMain ? g_pBattleMain->m_stage : nullptr, nullptr);
  SetupUnitParams(nullptr);
  m_lockOnTarget = nullptr;
  m_engagedTarget = nullptr;
  m_stateA &= ~kCharaStateANoGroundStep;
  m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  return true;
}

namespace {

constexpr u16 kSecondTableReaction = 900;
constexpr i32 kDespawnEffect = 132;
constexpr f32 kDespawnEffectDrop = 75.0f;
// The table index and player slot a despawned unit's descriptor is built with.
constexpr u32 kDespawnDescriptorTable = 1934;
constexpr u32 kDespawnDescriptorSlot = 2;
constexpr u16 kReloadedAction = 65;
constexpr u16 kReloadAttachmentSet = 79;

// The AI command of a character that came back or took new tables starts
// over: its route and target were for the character as it was.
void ResetCommand(CAiCommand* command) {
  if (IAiCommandRecords* records = g_BattleWorldServices.aiRecords; command && records) records->Reset(command);
}

}  // namespace

void CCharacter::SetupSkeletonLinks() {
  static constexpr u32 kLinkLogical[2] = {193, 194};
  CCharaModelSet* model = GetModel();
  if (model) CCharaVisual::ClearJointMapRecords(model->poseRecord);
  TakeBoneBuffer(model);
  for (u32 i = 0; i < 2; ++i) {
    const i32 joint = m_bodyVisual.GetSkeletonJoint(kLinkLogical[i]);
    m_linkJoints[i] = static_cast<i16>(joint >= 0 ? joint : static_cast<i32>(i + 1));
  }
  SetupLookAt(this);
}

void CCharacter::ResetActionComponent() {
  m_action = CCharaAction{};
  m_stateA = m_stateB = m_stateC = 0;
}

void CCharacter::BindActionTables() {
  const SCharaModelDescriptor& d = m_spawnParams.model;
  const bool wide = IsDefaultGameMode() || (m_kindFlags & (kCharaKindUnflinching8 | kCharaKindUnflinching9));
  const u32 secondSet = u32{d.bodyClass} + kBodyClassActionSetBase;
  ResetActionComponent();
  if (wide && !(m_kindFlags & (kCharaKindWheel | kCharaKindFixedScale)) && IsActionSetLoaded(secondSet)) {
    (void)BindActionRecords(true);
    if (!(m_kindFlags & kCharaKindSpecial)) SetupRequestReaction(this, kSecondTableReaction);
    return;
  }
  (void)BindActionRecords(false);
}

void CCharacter::ReloadActionTables() {
  const SCharaModelDescriptor& d = m_spawnParams.model;
  if (CCharaModelSet* model = GetModel()) {
    for (MotionChannel& channel : model->channels) channel.motionIn = channel.motion = nullptr;
  }
  // The type's own records and motions, the running slot on their first
  // record (nothing of the old tables stays selected).
  if (IsActionSetLoaded(d.modelClass)) (void)BindActionRecords(false, true);
  BindMotionCache(0);
  m_action.requestedRecord = nullptr;
  m_action.pendingId = 65535;
  m_stateA &= ~kCharaStateAStarted;
  m_stateB &= ~kCharaStateBTargetRange;
  if (m_attachments.objects || m_attachments.IsSetUp()) m_attachments.ReleaseAll();
  SetAttachmentIfNone(this, kReloadAttachmentSet, d.attachmentVariant);
  ResetCommand(m_stats.aiCommand);
  SetupRequestReaction(this, kReloadedAction);
}

void CCharacter::Kill(CCharacter* killer) {
  if (m_stateA & kCharaStateADefeated) return;
  const i32 life = std::min(m_stats.maxLife, 0);
  m_stats.life = life;
  m_stats.shownLife = life;
  m_behaviour.killer = killer;
  m_stateA &= ~kCharaStateAKeepHidden;
  m_stateA |= kCharaStateADefeated;
  if (m_kindFlags & kCharaKindPlayer) return;  // a player keeps its current action
  static constexpr u16 kDefeatReactions[4] = {1080, 1082, 1084, 1086};
  SetupRequestReaction(this, kDefeatReactions[m_frameRandom & 3]);
}

void CCharacter::RequestModelLoad() {
  IModelLoadQueries* queries = g_BattleWorldServices.modelQueries;
  if (!queries) return;
  // The loader's command kinds: a model-info unit's models, else a unit.
  constexpr u32 kLoadUnitModels = 14, kLoadUnit = 16;
  const SCharaModelDescriptor& d = m_spawnParams.model;
  bool queued = false;
  if (d.spawnKind == kCreateModelInfo) {
    const i64 words[4] = {d.group, d.modelId, d.colour, d.customIndex};
    queued = queries->RequestModelLoad(kLoadUnitModels, words, 4);
  } else {
    // Creation kind, model id, type, variant (none here), custom index, 0,
    // colour, player slot, body class, person flag (none here).
    const i64 words[10] = {d.spawnKind, d.modelId, d.modelClass, 0, d.customIndex, 0, d.colour,
                           m_spawnParams.isPlayerSlot, d.bodyClass, 0};
    queued = queries->RequestModelLoad(kLoadUnit, words, 10);
  }
  if (queued) m_modelRequested = 1;
}

namespace {

// Whether another character of the pool, set up or parked, runs on what a
// release of `d` would unload: for a unit, its model or its type's action
// tables; for a model-info unit, the same unit's part models. The loader's
// own check would read the pool from its read thread, so it is made here.
bool IsUnitInUseByOthers(const CCharacter* self, const SCharaModelDescriptor& d) {
  const CUnitManager* units = g_pUnitManager;
  for (const CCharacter* c = units ? units->GetActiveHead() : nullptr; c; c = c->m_poolNext) {
    if (c == self) continue;
    const SCharaModelDescriptor& o = c->m_spawnParams.model;
    if (d.spawnKind == kCreateModelId) {
      if (o.modelClass == d.modelClass) return true;
      if ((o.spawnKind == kCreateModelId || o.spawnKind == kCreateStageModel) && o.modelId == d.modelId) return true;
    } else if (o.spawnKind == kCreateModelInfo && o.modelId == d.modelId) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CCharacter::QueueModelRelease() {
  IModelLoadQueries* queries = g_BattleWorldServices.modelQueries;
  if (!queries) return;
  // The loader's release kinds: a model-info unit's models, else a unit
  // (checked: the loader keeps the action tables of the shared characters
  // 59-63 and of the kept model sets).
  constexpr u32 kReleaseUnitModels = 15, kReleaseUnit = 17;
  constexpr u32 kModelInfoOwnModels = 0x40000;
  const SCharaModelDescriptor& d = m_spawnParams.model;
  if (d.spawnKind != kCreateModelId && d.spawnKind != kCreateModelInfo) return;
  if (!IsModelDescriptorLoaded(LoadDescriptorOf(d), *queries)) return;
  if (IsUnitInUseByOthers(this, d)) return;
  if (d.spawnKind == kCreateModelId) {
    // 0, model id, type, variant (none, as loaded), custom index, checked, colour.
    const i64 words[7] = {0, d.modelId, d.modelClass, 0, d.customIndex, 1, d.colour};
    queries->QueueModelRelease(kReleaseUnit, words, 7);
    return;
  }
  IModelDescriptorSources* sources = g_BattleWorldServices.modelDescriptors;
  if (!sources || !sources->ModelInfoHasFlags(d.modelId, kModelInfoOwnModels)) return;
  const i64 words[4] = {d.group, d.modelId, d.colour, d.customIndex};  // as loaded
  queries->QueueModelRelease(kReleaseUnitModels, words, 4);
}

void CCharacter::UpdatePendingSpawn() {
  if (m_stats.despawnStep != 0) {
    UpdateDespawn();
    return;
  }
  if (m_stateA & kCharaStateAActive) return;
  if (!IsModelReady()) {
    RequestModelLoad();
    return;
  }
  const SCharacterSpawnParams own = m_spawnParams;
  if (Setup(own, m_ordinal, 1, 0, 1.0f, 0, 0) && (m_stateA & kCharaStateAActive)) {
    (void)ResetReservedProjectiles();
    SetAttachmentIfNone(this, own.model.modelClass, own.model.attachmentVariant);
    if (own.isPlayerSlot) BindPlayerSlot(this, m_ordinal, own.playerSetupByte);
  }
}

void CCharacter::UpdateDespawn() {
  assert(m_stats.despawnStep >= 1 && m_stats.despawnStep <= 4);
  if (m_stats.despawnStep == 1) {
    if (IsInPlay()) {
      CCharaModelSet* model = GetModel();
      model->flags &= ~(kModelSetDrawn | kModelSetNearRange);
      m_attachments.SetShown(0);
    }
    // The character leaves in a puff at its feet.
    if (CEffectManager* effects = CEffectManager::Get()) {
      const EffectHandle puff = PlayEffect(effects, nullptr, kDespawnEffect);
      if (IsEffectAlive(effects, puff)) {
        const f32 y = std::max(m_position.y - kDespawnEffectDrop, m_groundHeight);
        SetEffectPosition(effects, puff, m_position.x, y, m_position.z);
      }
    }
  }
  if (m_stats.despawnStep < 4) {
    ++m_stats.despawnStep;
    return;
  }
  m_spawnParams.position = m_groundPosition;
  m_spawnParams.facing = m_facing;
  m_spawnRecord.logicalPosition = m_groundPosition;
  ReleaseResources(1);
  m_stats.flags &= ~kCharaStatsInBattle;
  ResetActionComponent();
  m_commands = SCharaPlayerCommands{};
  m_stats.flags |= kCharaStatsParked;
  RebuildCommandDescriptor();
  ResetCommand(m_stats.aiCommand);
  m_stats.despawnStep = 0;
}

void CCharacter::RebuildCommandDescriptor() {
  // The unit may have changed its looks while the character was away: it
  // comes back as its AI command's person is now.
  const SBattleWorldServices& s = g_BattleWorldServices;
  CAiCommand* command = m_stats.aiCommand;
  if (!command || !s.modelDescriptors || !s.aiTargets) return;
  const void* person = s.aiTargets->Person(command);
  ModelDescriptor descriptor;
  if (!person || !BuildModelDescriptor(&descriptor, person, kDespawnDescriptorTable, kDespawnDescriptorSlot,
                                       *s.modelDescriptors))
    return;
  m_spawnParams.model = MakeSpawnDescriptor(descriptor);
}

void CCharacter::ReleaseResources(u32 unload) {
  // A released rider or mount must not stay linked to the other one.
  if (m_shot.mount) ReleaseMount(*this);
  if (CCharacter* rider = m_shot.rider) {
    if (rider->m_shot.mount == this) {
      ReleaseMount(*rider);
    } else {
      m_shot.rider = nullptr;
    }
  }
  if (!(m_stateA & kCharaStateAActive)) {
    if (m_carrier) BreakHold();
  } else {
    m_status.EndAll(this);
    if (m_partner) m_partner->BreakHold();
    if (m_carrier) BreakHold();
    if (CCharaEffectState* state = GetEffectState(*this)) DetachAllStateEffects(&m_effects, state);
    m_actionEffects.StopAll();
    if (m_voiceRecord) m_sounds.StopManaged(m_voiceRecord);
    m_sounds.Reset();
    TrimProjectiles();
    m_attachments.ReleaseAll();
    m_stateA &= ~kCharaStateAActive;
  }
  // The body model and its afterimage go back to the pools with the record
  // (a model set handed in from elsewhere stays).
  m_afterimageVisual.Release();
  m_bodyVisual.Release();
  ResetCollisionProxy(this);  // its body goes with the model
  if (!unload && !m_modelRequested) {
    m_stats.flags &= ~(kCharaStatsInBattle | kCharaStatsParked);
    return;
  }
  QueueModelRelease();
  m_modelRequested = 0;
  m_stats.flags &= ~(kCharaStatsInBattle | kCharaStatsParked);
}

void CCharacter::BreakHold() {
  CCharacter* carrier = m_carrier;
  if (carrier && !(carrier->m_kindFlags & kCharaKindSpecial)) ReturnBehindStageWall(carrier->m_movement.safePosition);
  if (carrier) {
    if (carrier->m_partner == this) carrier->m_partner = nullptr;
    carrier->m_stateA |= kCharaStateAVisible;
  }
  m_carrier = nullptr;
  m_stateA &= ~kCharaStateALinkedFigure;
}

void CCharacter::ReturnBehindStageWall(const orgl::S_FLOAT_VECTOR4& carrierPlace) {
  // The carrier may have walked the character into a wall: the path back
  // from where the carrier stood last frame must be open.
  constexpr f32 kRadius = 50.0f;
  const SStageSweepGrids& grids = GetStageSweepGrids();
  if (!grids.walls && !grids.stage) return;
  orgl::S_FLOAT_VECTOR4 hit, normal;
  if (!(QueryStageWalls(&hit, &normal, m_position, carrierPlace, kRadius) & kSweepBlocked)) return;
  const orgl::S_FLOAT_VECTOR4 place{carrierPlace.x, carrierPlace.y - kRadius, carrierPlace.z, 1.0f};
  m_locomotion.horizontalSpeed = 0.0f;
  m_locomotion.fallVelocity = 0.0f;
  m_locomotion.moveVelocity = orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  m_movement.upVector = orgl::S_FLOAT_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 facing{m_facing.x, 0.0f, m_facing.z, 0.0f};
  const f32 length = std::sqrt(facing.x * facing.x + facing.z * facing.z);
  if (length > 1.1920929e-5f) {
    facing.x /= length;
    facing.z /= length;
  } else {
    facing = orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
  }
  m_facing = facing;
  RequestPlacement(place, facing, true, false);
  m_movement.safePosition = place;
}

void CCharacter::SetStatValue(i32 id, u32 value) {
  const u8 byte = static_cast<u8>(std::min<u32>(value, 255));
  if (id >= 4 && id <= 9) {
    m_statGrades[id - 4] = byte;
    return;
  }
  switch (id) {
    case 1: m_stats.rating = static_cast<u8>(std::min<u64>(u64{value} * 3 / 4, 75)); return;
    case 2: m_stats.rating2 = byte; return;
    case 3: m_stats.rage = byte; return;
    case 21: m_stats.affinity[0] = byte; return;
    case 22: m_stats.affinity[1] = byte; return;
    default: AddAbility(static_cast<u8>(id), static_cast<u8>(value)); return;
  }
}

void CCharacter::AddAbility(u8 id, u8 value) {
  if (id >= 64) return;
  SAbilitySet& set = m_hits.abilities;
  u32 count;
  std::memcpy(&count, set.counts, sizeof count);
  count = std::min<u32>(count, 48);
  for (u32 i = 0; i < count; ++i) {
    if (set.ids[i] == id) {
      set.levels[i] = static_cast<u8>(std::min<u32>(u32{set.levels[i]} + value, 255));
      return;
    }
  }
  if (count >= 48) return;  // a 49th ability is dropped
  set.ids[count] = id;
  set.levels[count] = value;
  ++count;
  std::memcpy(set.counts, &count, sizeof count);
  set.mask |= Bit(id);
}

void CCharacter::SetupUnitParams(const SUnitParamRecord* record) {
  m_kindFlags |= kCharaKindUnitParams;
  m_stateA |= kCharaStateANotSorted;
  if (record) {
    SCharaUnitParams& u = m_unitParams;
    u.counts[0] = record->count;
    u.counts[1] = (record->flags & SUnitParamRecord::kFlagNoSecondCount) ? 0 : record->count;
    std::copy(std::begin(record->values), std::end(record->values), std::begin(u.values));
    u.speedFactor = m_stats.speedFactor;
    std::copy(std::begin(record->values16), std::end(record->values16), std::begin(u.values16));
    for (u32 i = 0; i < 4; ++i) {
      u.times[i] = record->frames[i] == 65535 ? 999.0f : static_cast<f32>(record->frames[i]) / 60.0f;
    }
    for (u32 pair = 0; pair < 2; ++pair) {
      const u16 first = record->frames[pair * 2];
      const u16 second = record->frames[pair * 2 + 1];
      u.pairTimes[pair] = (second < 65535 && second > first) ? u.times[pair * 2 + 1] : u.times[pair * 2];
    }
  }
  if ((m_kindFlags & kCharaKindPlayer) && !(m_kindFlags & kCharaKindSpecial)) {
    m_kindFlags |= kCharaKindPlayerOnFoot;
  } else {
    m_kindFlags &= ~kCharaKindPlayerOnFoot;
  }
  m_kindFlags &= ~kCharaKindSide;
  m_stateA &= ~kCharaStateATables1600B;
  if (ModelTakesUnitSideBits()) {
    m_kindFlags |= kCharaKindSide;
    m_stateA |= kCharaStateATables1600B;
  }
}
