/*
 * Answers what other battle code asks about a character, such as where a bone is, whether it
 * accepts input or when its action first hits, and applies small requests for actions, placement,
 * life and release. Most answers come from bits in the state words and from the model's two half
 * blocks: the next half is being prepared, the current half is shown. Requests only leave marks
 * and parameters for later steps to act on. World services are tested for null before use, and a
 * missing model or action has its own result in most queries. Free functions at the end bind
 * players, fill stats and look up tables.
 */
#include "game/battle/character.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/attachment_list.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/shot_param.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_services.h"

namespace {

constexpr u32 kNoShotTimeline = 0xFFFF;  // timeline and shot ids: none
constexpr u32 kShotFlagsDNoHitWindow = 1u << 0;

constexpr f32 kNearGroundHeight = 150.0f;
constexpr f32 kTickEndLimit = 16.65f;
constexpr f32 kNoTickEnd = -999.0f;
constexpr u32 kLastBone = CCharacter::kBoneCount - 1;
constexpr u32 kAttachmentBoneBase = 64;
constexpr u16 kActionSpecial = 160;
constexpr u32 kWorldFlagShowingBuffer = 1u << 4;
// The online session's option: sync values only for the other side's commands.
constexpr u32 kOnlineOptionOtherSideSync = 1u << 8;
// The aim: the joint a look and a shot aim at.
constexpr u32 kAimJoint = 11;
// The weight the active pose slot blends in above in the special stance.
constexpr f32 kSpecialStanceWeight = 0.1f;

}  // namespace

// The component records are built in field order and torn down in reverse:
// the action effect set, the afterimage holder, the body holder, then the
// embedded sub-object, as the holders expect.
CCharacter::CCharacter() = default;
CCharacter::~CCharacter() = default;

// Closes the frame by making the present placement the previous one. The distance has to be
// measured first, while the old position is still there. It is horizontal only: 3 in x and 4 in z
// give 5 whatever the height did.
void CCharacter::CommitFrame() {
  const f32 dx = m_position.x - m_previousPosition.x;
  const f32 dz = m_position.z - m_previousPosition.z;
  m_motion.movedDistance = std::sqrt(dx * dx + dz * dz);
  m_stepDistance = m_motion.movedDistance;
  m_previousGroundPosition = m_groundPosition;
  m_previousPosition = m_position;
  m_previousFacing = m_facing;
  // The movement step's safe place is the same record.
  m_movement.safeBasePosition = m_groundPosition;
  m_movement.safePosition = m_position;
  m_movement.safeFacing = m_facing;
}

// Four action classes accept input outright. Any other class needs a current record with a lock
// time above 0, so a character without a record is refused.
bool CCharacter::AcceptsInput() const {
  const u16 k = ActionClass();
  if (k == 0 || k == 1 || k == 4 || k == 11) return true;
  const ActionRecord* r = m_action.CurrentAction();
  return r && ActionLockTime(*r) > 0.0f;
}

f32 CCharacter::Tension() const {
  const f32 t = m_stats.gauge2.value;
  return std::isfinite(t) ? t : 0.0f;
}

f32 CCharacter::AimPitch() const {
  const f32 a = m_frame.pitchAngle;
  // The finite test comes before the clamp because std::clamp would pass a NaN through.
  return std::isfinite(a) ? std::clamp(a, -kAimPitchLimit, kAimPitchLimit) : 0.0f;
}

f32 CCharacter::AimHeight() const {
  const orgl::S_FLOAT_MATRIX44* aim = GetBoneMatrix(kAimJoint);
  // Row 3 of a joint matrix is its translation, so [3][1] is the joint's height. Without a bone
  // matrix the body centre stands in.
  const f32 h = aim ? aim->m[3][1] : m_bodyCentre.y;
  return std::isfinite(h) ? h : 0.0f;
}

bool CCharacter::IsInSpecialStance() const {
  constexpr u64 kPlaced = kCharaStateAVisible | kCharaStateAActive;
  if ((m_stateA & kPlaced) != kPlaced || (m_stateA & kCharaStateANotSorted)) return false;
  const CCharaModelSet* model = GetModel();
  if (!model) return false;
  // While the overlay bit is set the active pose sits in channel 1, otherwise in channel 0.
  const MotionChannel& slot = model->channels[(m_stateA & kCharaStateAOverlay) ? 1 : 0];
  // Written as a negated comparison so that a NaN weight is refused as well.
  if (!(slot.blendWeight > kSpecialStanceWeight)) return false;
  // Being culled in one view is not enough to fail; the character must be out of both.
  constexpr u32 kCulledBoth = ViewCulled(0) | ViewCulled(1);
  return (model->blocks[model->CurrentHalf()].state & kCulledBoth) != kCulledBoth;
}

bool CCharacter::IsNearGround() const {
  if (!(m_stateC & kCharaStateCNearGroundTest) || (m_figureBuff.buffWord & kCharaBuffNoNearGround)) return false;
  // The limit is exclusive: a height of 149 over the offset ground counts as near and 150 does
  // not. There is no lower bound, so a character below the ground counts too.
  return m_position.y - (m_groundPosition.y + m_groundOffset) < kNearGroundHeight;
}

bool CCharacter::SkipsGroundStep() const {
  return (m_stateA & (kCharaStateANoGroundStep | kCharaStateANoGroundStep2)) != 0 ||
         (m_kindFlags & kCharaKindNoGroundStep) != 0 || (m_stateC & kCharaStateCNoGroundStep) != 0;
}

bool CCharacter::IsKeyCharacter() const {
  return (m_kindFlags & (kCharaKindPlayer | kCharaKindLinkedFromPlayer)) != 0 || (m_stateA & kCharaStateAKey) != 0 ||
         m_stats.rankClass < 3;
}

bool CCharacter::HasGroupMode4() const {
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  // Without a command, without the service or without an officer for the command the answer is
  // false.
  const COfficer* o = m_stats.aiCommand && targets ? targets->Officer(m_stats.aiCommand) : nullptr;
  return o && o->moveMode == kOfficerMoveFollowsOfficer;
}

i32 CCharacter::IsModelDisplayFlagSet(i32 which) const {
  const CCharaModelSet* model = GetModel();
  // Without a model the flag reads as set.
  if (!model) return 1;
  const u32 flag = which == 0 ? kModelHalfDisplay4 : kModelHalfDisplay8;
  return (model->blocks[model->NextHalf()].state & flag) != 0 ? 1 : 0;
}

// No attachment list is kept yet, so an attachment id finds no slot and
// falls back to bone 0 as a missing slot does.
namespace {

// The model set of the attachment in slot (id - 64) / 64; null when none.
const CCharaModelSet* AttachmentBoneSet(const CAttachmentList& list, u32 id) {
  // Ids 64 to 127 belong to slot 0, 128 to 191 to slot 1. An id below 64 would wrap to a huge slot
  // number and give null.
  const u32 slot = (id - kAttachmentBoneBase) / kAttachmentBoneBase;
  if (slot >= CAttachmentList::kSlotCount) return nullptr;
  const CVisualObject* held = list.FindBySlot(static_cast<i32>(slot));
  return held ? held->modelSet : nullptr;
}

// A joint matrix that has been written: its fourth-row w is 1.
bool IsWrittenJointMatrix(const orgl::S_FLOAT_MATRIX44& m) { return std::fabs(m.m[3][3] - 1.0f) <= 1.1920929e-5f; }

}  // namespace

// Ids below 64 are the body's own joints, higher ones pack an attachment slot and a joint: 134 is
// slot 1, joint 6. Once there is a bone buffer, an attachment id never gives null; it falls back
// to body joint 0. A body id is clamped to the last bone and gives null if the model has fewer
// joints.
const orgl::S_FLOAT_MATRIX44* CCharacter::GetBoneMatrix(u32 id) const {
  if (!m_boneBuffer || m_boneCount == 0) return nullptr;
  if (id < kAttachmentBoneBase) {
    const u32 bone = std::min(id, kLastBone);
    return bone < m_boneCount ? &m_boneBuffer[bone] : nullptr;
  }
  // A joint of an attachment's model: the current matrices, else the
  // previous frame's, whichever holds a written matrix.
  const u32 bone = (id - kAttachmentBoneBase) % kAttachmentBoneBase;
  if (const CCharaModelSet* set = AttachmentBoneSet(m_attachments, id); set && bone < set->poseView.jointCount) {
    for (const orgl::S_FLOAT_MATRIX44* matrices : {set->poseView.jointMatrices, set->poseView.previousJointMatrices})
      if (matrices && IsWrittenJointMatrix(matrices[bone])) return &matrices[bone];
  }
  return &m_boneBuffer[0];
}

void CCharacter::TakeBoneBuffer(const CCharaModelSet* model) {
  // A null model empties the buffer, after which GetBoneMatrix returns null for every id.
  SetBoneBuffer(model ? model->poseView.jointMatrices : nullptr, model ? model->poseView.jointCount : 0);
}

// Returns the whole array, with id as both input and output. For an attachment it is rewritten to
// the joint's index in the returned array, so 134 comes back as 6, but only on success. Unlike
// GetBoneMatrix this needs a drawn model and has no fallback.
const orgl::S_FLOAT_MATRIX44* CCharacter::GetBoneArray(u32* id) const {
  assert(id);
  if (*id < kAttachmentBoneBase) return std::min(*id, kLastBone) < m_boneCount ? m_boneBuffer : nullptr;
  const CCharaModelSet* set = AttachmentBoneSet(m_attachments, *id);
  if (!set || !(set->flags & kModelSetDrawn) || !set->poseView.jointMatrices) return nullptr;
  const u32 bone = (*id - kAttachmentBoneBase) % kAttachmentBoneBase;
  if (bone >= set->poseView.jointCount) return nullptr;
  *id = bone;
  return set->poseView.jointMatrices;
}

void CCharacter::RequestPlacement(const orgl::S_FLOAT_VECTOR4& point, const orgl::S_FLOAT_VECTOR4& direction,
                                  bool withBit, bool hold) {
  m_action.placementPoint = point;
  m_action.placementDirection = direction;
  // The two warp bits exclude each other, so both are cleared before one is set. Otherwise a
  // second request of the other sort would leave both on.
  m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
  m_stateA |= withBit ? kCharaStateAWarp : kCharaStateAWarpSafe;
  if (hold) {
    m_stateB |= kCharaStateBPlacementHold;
  } else {
    m_stateB &= ~kCharaStateBPlacementHold;
  }
}

// The caller must know that an action is current. There is no fallback value here, unlike in
// GetActionTickEnd.
u16 CCharacter::GetCurrentActionId() const {
  const ActionRecord* record = m_action.CurrentAction();
  assert(record && "GetCurrentActionId needs a current action");
  return record->id;
}

f32 CCharacter::GetActionTickEnd() const {
  const ActionRecord* record = m_action.CurrentAction();
  // A window end of 16.65 or more counts as none, and so does a missing record; both give -999.
  return record && record->windowEnd < kTickEndLimit ? record->windowEnd : kNoTickEnd;
}

// The order decides: the no-colour bit beats everything, then a live afterimage, and only then the
// id.
i32 CCharacter::GetColourCode() const {
  if (m_stateC & kCharaStateCNoColour) return 0;
  if (m_afterimageVisual.inUse) return -1;
  const u32 id = m_spawnRecord.id;
  // These two ids give -3 only outside game mode 0 and with the variant bit clear; in every other
  // case they give -5.
  if (id == 58 || id == 686) return ((m_stateC & kCharaStateCVariantColour) == 0 && GetGameMode() != 0) ? -3 : -5;
  if (id == 69 || id == 621 || id == 697) return -5;
  if (IsVariantColourId(id)) return -3;
  return -1;
}

// Without a model nothing can have been requested.
bool CCharacter::IsReleaseRequested() const {
  // Reads the half still being prepared, so a request can show up here before
  // IsReleaseRequestedShown, which reads the half on display, reports it.
  const CCharaModelSet* model = GetModel();
  if (!(m_stateA & kCharaStateAActive) || !model) return false;
  return (model->blocks[model->NextHalf()].state & kModelRenderBlockRelease) != 0;
}

bool CCharacter::IsReleaseRequestedShown() const {
  const CCharaModelSet* model = GetModel();
  if (!(m_stateA & kCharaStateAActive) || !model) return false;
  return (model->blocks[model->CurrentHalf()].state & kModelRenderBlockRelease) != 0;
}

bool CCharacter::IsPoseReady() const {
  const CCharaModelSet* model = GetModel();
  return (m_stateA & (kCharaStateAVisible | kCharaStateAActive)) == (kCharaStateAVisible | kCharaStateAActive) &&
         model && model->poseView.previousJointMatrices;
}

u32 CCharacter::IsInPlay() const {
  const CCharaModelSet* model = GetModel();
  if ((m_stateA & (kCharaStateAVisible | kCharaStateAActive)) != (kCharaStateAVisible | kCharaStateAActive) || !model)
    return 0;
  IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics;
  // The result is the set of view layers the model shares with the current view, not a plain 1.
  // Without the graphics service every layer counts.
  return model->layerMask & (graphics ? graphics->CurrentViewMask() : ~0u);
}

// Gives the time from the current frame to the first hit, and a negative number once that has
// passed. It takes the first usable slot in table order, not the earliest one. With a start of 10,
// activeFrom 5, a window start of 20 and the model at frame 12, the result is min(15, 20) - 12 =
// 3.
f32 CCharacter::GetTimeToFirstHit() const {
  const ActionRecord* record = m_action.CurrentAction();
  if (!record) return 0.0f;
  const CCharaModelSet* model = GetModel();
  const f32 now = model ? model->channels[0].frame : 0.0f;
  IBattleShotServices* shots = g_BattleWorldServices.shots;
  const ShotTimeline* timeline =
      shots && ActionShotTimelineId(*record) < kNoShotTimeline ? shots->GetShotTimeline(static_cast<u16>(ActionShotTimelineId(*record)))
                                                         : nullptr;
  for (u32 i = 0; timeline && i < ShotTimeline::kSlots; ++i) {
    const ShotTimelineSlot& slot = timeline->slots[i];
    // An empty slot is passed over, since a later one may still hold a shot.
    if (slot.shotId == kNoShotTimeline) continue;
    const ShotParam* shot = shots->GetShotParam(slot.shotId);
    if (!shot || (shot->flagsD & kShotFlagsDNoHitWindow)) continue;
    const f32 t = slot.start + shot->activeFrom;
    // A negative hit time ends the search and leaves the answer to the record's window start.
    if (t < 0.0f) break;
    return std::min(t, record->windowStart) - now;
  }
  return record->windowStart - now;
}

void CCharacter::RequestAction(u16 actionId, f32 param1, f32 param2, const orgl::S_FLOAT_VECTOR4& travel, f32 facingX,
                               f32 facingZ) {
  const ActionRecord* current = m_action.CurrentAction();
  // Asking for the action already running changes nothing, not even the parameters of an earlier
  // request.
  if (current && current->id == actionId) return;
  m_stateB |= kCharaStateBRequest;
  m_requestedActionId = actionId;
  // The old travel has to be saved before the new one overwrites it below.
  m_previousRequestTravel = m_requestTravel;
  m_requestParams[0] = param1;
  m_requestParams[1] = param2;
  m_requestTravel = travel;
  m_requestFacing[0] = facingX;
  m_requestFacing[1] = facingZ;
}

void CCharacter::SetAiCommand(CAiCommand* command) {
  // Null is ignored, so this cannot be used to take a command away.
  if (command) m_stats.aiCommand = command;
}

CCharacter* CCharacter::SetEngagedTarget(const CAiCommand* command) {
  if (!command) return nullptr;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  // A command that resolves to no character clears the target, whereas a null command returned
  // above and left it as it was.
  m_engagedTarget = targets ? targets->Character(command) : nullptr;
  if (m_engagedTarget) m_stats.flags |= kCharaStatsEngaged;
  return m_engagedTarget;
}

void CCharacter::SetCommandSyncValue(CAiCommand* command, u16 value) {
  if (!(g_BattleGlobals.flags & eBF_ONLINE) || !command || value == 0) return;
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  IBattleWorldSession* session = g_BattleWorldServices.session;
  const u32 options = session ? session->OnlineOptions() : 0;
  if (options & kOnlineOptionOtherSideSync) {
    const u32 side = records ? records->PlayerBits(command) & 7u : 0;
    if (side == 0) return;
    // The lowest set bit names the player: bits 6 mean player 1. If that is the local player, no
    // value is written, and without any bit the method has already returned.
    const u32 named = (side & 1u) ? 0 : (side & 2u) ? 1 : 2;
    if (named == g_BattleGlobals.localPlayer) return;
  }
  if (records) records->SetSyncValue(command, value);
}

void CCharacter::SetLife(i32 life) {
  if (m_stateA & kCharaStateADefeated) return;
  // A negative maximum is raised to 0 first, because std::clamp needs its upper bound to be no
  // lower than the lower one.
  const i32 value = std::clamp(life, 0, std::max(m_stats.maxLife, 0));
  m_stats.life = value;
  // The shown life jumps along, so a direct set leaves no gap between the two.
  m_stats.shownLife = value;
}

void CCharacter::RequestRelease(u32 nextBuffer) {
  if (!(m_stats.flags & kCharaStatsInBattle)) return;
  // A character with this ground-step bit can be released only once it is defeated.
  if ((m_stateA & kCharaStateANoGroundStep) && !(m_stateA & kCharaStateADefeated)) return;
  CCharaModelSet* model = GetModel();
  if (!model) return;
  const u32 worldFlags = g_pBattleWorld ? g_pBattleWorld->m_flags : 0;
  // The next half is marked only when the caller asks for it and the world is not in its
  // showing-buffer state. In every other case the mark goes on the current half.
  const bool written = nextBuffer != 0 && !(worldFlags & kWorldFlagShowingBuffer);
  model->blocks[written ? model->NextHalf() : model->CurrentHalf()].state |= kModelRenderBlockRelease;
}

u32 CCharacter::IsNotInSpecialAction() const {
  if (m_stats.flags & kCharaStatsSpecial) return 0;
  const ActionRecord* record = m_action.CurrentAction();
  if (record && (record->id == kActionSpecial || record->FlagWordBit(3, kActionWord3Special))) return 0;
  return 1;
}

void SetModelStateBit19(CCharaModelSet* model, bool set) {
  if (!model) return;
  // Every block is written, so the bit does not change when the model switches halves.
  for (SCharaViewBlock& block : model->blocks) {
    block.state = set ? (block.state | kModelStateBit19) : (block.state & ~kModelStateBit19);
  }
}

void UnbindPlayerCharacter(CCharacter* character) {
  if (!(character->m_stats.flags & kCharaStatsInBattle)) return;
  character->m_kindFlags &= ~kCharaKindControlled;
  character->m_stats.flags &= ~kCharaStatsBound;
  character->m_playerSlot = CCharacter::kPlayerSlotNone;
  if (CCharaModelSet* model = character->GetModel()) {
    model->flags |= kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
    model->stateBits &= ~kModelDisplayWord2Bit4;
  }
  // This ends the figures alone; the character's other statuses stay in force.
  character->m_status.DismissFigures(character);
}

void BindPlayerCharacter(CCharacter* character, i16 playerSlot) {
  character->m_kindFlags |= kCharaKindPlayer;
  character->m_playerSlot = playerSlot;
  // Shows again the display links that unbinding hid. Without a model only the flags and the slot
  // change.
  if (CCharaModelSet* model = character->GetModel()) {
    model->flags &= ~(kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2);
  }
  character->m_stats.flags &= ~kCharaStatsBound;
}

bool IsVariantColourId(u32 id) {
  static constexpr u32 kIds[] = {11, 15, 19, 20, 21, 53, 56, 59, 60, 67};
  for (const u32 base : kIds) {
    // Each base id has two more forms, so 11 also matches 563 and 639.
    if (id == base || id == base + 552 || id == base + 628) return true;
  }
  return false;
}

bool IsDefaultGameMode() { return GetGameMode() == 0; }

bool HasFlagBits1To3(const u8* record) { return (record[0] & 0x0E) != 0; }

bool Vec4Equal(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  // Exact comparison: a NaN in any component makes the vectors unequal, while 0 and -0 are equal.
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool IsVec4Finite(f32 x, f32 y, f32 z, f32 w) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

void Mat44ScaleColumns(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44& matrix, f32 sx, f32 sy, f32 sz) {
  const orgl::S_FLOAT_MATRIX44 in = matrix;  // out may alias matrix
  // All four rows are scaled, so the translation in row 3 is scaled too. The fourth column is
  // copied as it is.
  for (u32 row = 0; row < 4; ++row) {
    out->m[row][0] = in.m[row][0] * sx;
    out->m[row][1] = in.m[row][1] * sy;
    out->m[row][2] = in.m[row][2] * sz;
    out->m[row][3] = in.m[row][3];
  }
}

// Bands of 4 rows of 3 columns; a row or column outside the table reads 0.
i32 GetStatsGradeValue(const SCharaStats& stats, i32 row) {
  static constexpr i32 kGrades[36] = {0, 1, 1, 2, 0, 1, 1, 1, 1, 3, 2, 0, 1, 1, 1, 2, 1, 1,
                                      2, 1, 1, 3, 3, 2, 2, 1, 1, 3, 2, 2, 3, 2, 2, 3, 3, 2};
  // The high flag wins when both are set.
  const i32 band = (stats.flags & kCharaStatsGradeHigh) ? 2 : (stats.flags & kCharaStatsGradeMid) ? 1 : 0;
  const i32 column = stats.resistanceRow;
  if (row < 0 || row > 3 || column > 2) return 0;
  // Row 2 in the high band with column 0 is (2 + 8) * 3 + 0 = 30, which holds 3.
  return kGrades[(row + band * 4) * 3 + column];
}

void SetRatingValue(SCharaStats* stats, u32 /*unusedId*/, f32 value) {
  // Always starts from the base rating, so repeated calls replace the value and do not add up.
  stats->ratingValue = static_cast<f32>(stats->rating) + value;
}

void InitStatsDefaults(SCharaStats* s, u32 /*unusedPlayer*/, u32 /*unusedRoster*/, u32 value, u32 powerBars) {
  s->value20 = 20.0f;
  s->speedFactor = 1.0f;
  s->speedFactor2 = 1.0f;
  s->value10 = 10.0f;
  s->value0 = 0.0f;
  s->attackPower = 1.0f;
  s->attackFactor = 1.0f;
  s->factorF = 1.0f;
  s->maxLife = 1000;
  s->life = 1000;
  s->gauge1.max = 1000.0f;  // the charge maximum
  // Every power bar is worth 200, so 3 bars give a maximum of 600, and the gauge starts empty.
  s->gauge2 = {static_cast<f32>(powerBars) * 200.0f, 0.0f};
  s->rosterLevel = value;
  s->gaugeLevel = 0;
  s->levelGauge = 0.0f;
  s->attack = 100;
  s->defence = 100;
  s->thirdCombatValue = 100;
  std::fill(std::begin(s->ones), std::end(s->ones), u8{1});
  std::fill(std::begin(s->fives), std::end(s->fives), u8{5});
  s->byte255 = 255;
  s->cleared[0] = s->cleared[1] = 0;
  s->clearedByte = 0;
  s->rating = 0;
  s->affinity[0] = s->affinity[1] = 0;
  s->ratingValue = 0.0f;
  s->word2 = 2;
  s->heightOffset = 0.0f;
  s->rage = 0;
  s->rating2 = 0;
  s->despawnStep = 0;
  s->tailByte = 0;
}

// Searches the table by key. Keys 55 to 58 have no entry and, like any key past 66, get 117.468,
// the height of key 0.
f32 GetBodyHeight(u16 key) {
  struct Entry {
    u16 key;
    f32 height;
  };
  static constexpr Entry kHeights[] = {
      {0, 117.468f},  {1, 133.326f},  {2, 120.64f},   {3, 111.12f},   {4, 121.513f},  {5, 125.691f},  {6, 102.476f},
      {7, 108.83f},   {8, 99.9f},     {9, 118.76f},   {10, 102.672f}, {11, 110.54f},  {12, 104.41f},  {13, 111.125f},
      {14, 112.91f},  {15, 108.585f}, {16, 106.299f}, {17, 133.33f},  {18, 104.42f},  {19, 100.25f},  {20, 112.42f},
      {21, 110.54f},  {22, 118.76f},  {23, 124.04f},  {24, 108.815f}, {25, 115.589f}, {26, 104.42f},  {27, 133.33f},
      {28, 111.125f}, {29, 120.66f},  {30, 114.3f},   {31, 104.31f},  {32, 123.224f}, {33, 111.12f},  {34, 117.468f},
      {35, 117.47f},  {36, 120.639f}, {37, 104.419f}, {38, 123.91f},  {39, 95.988f},  {40, 112.42f},  {41, 102.479f},
      {42, 120.586f}, {43, 119.824f}, {44, 111.728f}, {45, 127.324f}, {46, 119.467f}, {47, 116.676f}, {48, 112.466f},
      {49, 119.824f}, {50, 120.66f},  {51, 110.54f},  {52, 106.926f}, {53, 109.214f}, {54, 99.9f},    {59, 114.369f},
      {60, 114.369f}, {61, 112.332f}, {62, 104.011f}, {63, 104.011f}, {64, 108.0f},   {65, 116.706f}, {66, 106.769f},
  };
  static_assert(std::size(kHeights) == 63);
  for (const Entry& e : kHeights) {
    if (e.key == key) return e.height;
  }
  return 117.468f;
}

f32 GetFixedScale(u16 key) { return key == 103 ? 0.0f : -1.0f; }
