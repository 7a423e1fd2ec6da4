/*
 * Keeps the models that hang from a character's joints: a fixed pool lends them out as linked
 * chains, and each list holds one chain for the character and a second for its afterimage. SetUp
 * takes and loads the main chain; after that the list's Update poses each object from its parent's
 * joint matrices, turns the wheel of a wheeled owner and decides whether the body itself shows.
 * The afterimage chain is paired with the main one by position and copies its poses. The pool must
 * exist before SetUp, and lists must give their chains back before it is destroyed, since their
 * pointers lead into its storage.
 */
#include "game/battle/attachment_list.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cstring>
#include <memory>

#include "engine/core/not_built.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_locomotion.h"
#include "game/battle/character_tables.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/pose_step.h"
#include "game/battle/model/skeleton_matrices.h"

// Null until CVisualObjectPool::Create succeeds and null again after Destroy; the list methods
// that take or return chains test it first.
CVisualObjectPool* g_pVisualObjectPool = nullptr;

namespace {

// Model-set flags: drawn, shadow casting, out of the model update.
constexpr u32 kModelDrawnBits = (1u << 0) | (1u << 11);
constexpr u32 kModelExcluded = 1u << 15;
// A root scale within these bounds counts as none.
constexpr f32 kUnitScaleLow = 0.9999881f, kUnitScaleHigh = 1.0000119f;
// Attachment models that carry the two figure planes.
constexpr i32 kFigurePlaneModels[] = {87, 91, 123, 126, 1238, 1242, 1246, 1292, 1295, 1298};
// A wheeled owner's actions that leave its attachments' matrices as they are.
constexpr u16 kWheelHeldFirst = 1010, kWheelHeldLast = 1013;
// The armour piece (joint 21) of a parrying owner shows while it has armour.
constexpr i16 kArmourJoint = 21;
constexpr u32 kWheelJoint = 3;
// Ten times pi, so a wheel ten units across: travel of 31.415928 units is one turn of 360 degrees.
constexpr f32 kWheelCircumference = 31.415928f;
constexpr f32 kClampBelowLength = 1.1920929e-5f;
// This bounds the squared length: TurnWheelRows compares against its square root, about 0.00345.
constexpr f32 kFacingNearZero = 1.1920929e-5f;

// Without the resource manager's flag word each flag reads as off.
u32 ResourceFlags() {
  IResourceFlagWord* flags = g_BattleWorldServices.resourceFlags;
  return flags ? flags->Word() : 0;
}

// Copying bytes lets a field sit at any alignment in the packed table. The caller must have
// checked that offset plus the size of T lies within the data.
template <typename T>
T LoadAt(const u8* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}

// The afterimage takes the main model's joint matrices and the root of its
// first view block.
void CopyPose(CCharaModelSet* to, const CCharaModelSet& from) {
  // The root is copied even when either side has no joint matrices and the function stops below.
  to->blocks[0].root = from.blocks[0].root;
  if (!to->poseView.jointMatrices || !from.poseView.jointMatrices) return;
  // The two skeletons may differ in size, so the smaller count bounds both the read and the write.
  const u32 n = std::min(to->poseView.jointCount, from.poseView.jointCount);
  std::memcpy(to->poseView.jointMatrices, from.poseView.jointMatrices, sizeof(orgl::S_FLOAT_MATRIX44) * n);
}

void HideModelSet(CCharaModelSet* model) {
  if (model) model->flags &= ~kModelDrawnBits;
}

// The class motion of one object: entry m sampled in step with the body's
// motion (or on its own clock without a body), blended from entry p while
// the body's own blend runs and the action asks for it.
void PlayClassMotion(CCharaModelSet& set, PoseJobContext* ctx, const MotionEntry* table, u32 m, u32 p, bool blend,
                     const CCharaModelSet* body, f32 slotBlendTime, f32 t) {
  MotionChannel& ch = set.channels[0];
  const MotionEntry& entry = table[m];
  ch.stepSeconds = t;
  if (body) {
    const MotionChannel& bodyChannel = body->channels[0];
    // With a body, its channel is the only clock: this one's blend time stays at zero and its
    // frame is overwritten on each call.
    ch.blendElapsed = 0.0f;
    ch.motionIn = nullptr;
    ch.motion = &entry.motion;
    ch.endFrame = entry.length;
    ch.frame = bodyChannel.frame;
    // The body's motion may be longer than this one. With a length of 30 and the body at frame 42,
    // the object holds just below 30, on its last pose, and does not loop.
    if (ch.frame >= entry.length) ch.frame = entry.length - kClampBelowLength;
    const f32 clock = bodyChannel.blendElapsed;
    // A blend needs two different motions and a body clock still short of the blend time. With a
    // blend time of 0.2 and a clock of 0.05 the weight is 1 - 0.25 = 0.75, and it falls to 0 as
    // the clock reaches 0.2.
    if (blend && p != m && slotBlendTime > 0.0f && slotBlendTime > clock) {
      ch.motionIn = &table[p].motion;
      ch.blendWeight = std::clamp(1.0f - clock / slotBlendTime, 0.0f, 1.0f);
      ch.frame = bodyChannel.frameAtBlend;
      ch.frameAtBlend = 0.0f;
      // The context names run opposite to what one may expect: current takes the motion being left
      // (p) and previous the one being entered (m). If either is unusable nothing is sampled, and
      // the pose stays as the caller reset it.
      if (IsMotionUsable(ch.motionIn) && IsMotionUsable(ch.motion)) {
        ctx->current = ch.motionIn->data;
        ctx->previous = ch.motion->data;
        BlendTwoMotions(ctx);
      }
      return;
    }
  } else if (ch.motion == &entry.motion) {
    // The same entry is still playing, so its own clock runs on and wraps: at length 2.0, frame
    // 1.9 plus 0.2 becomes 0.1. A length of zero skips the wrap, as fmod by zero gives NaN.
    ch.frame += t;
    if (entry.length > 0.0f) ch.frame = std::fmod(ch.frame, entry.length);
  } else {
    // A different entry starts from frame 0, and this call's time step is not added to it.
    ch.motionIn = nullptr;
    ch.blendElapsed = 0.0f;
    ch.frame = 0.0f;
    ch.motion = &entry.motion;
    ch.endFrame = entry.length;
  }
  if (!IsMotionUsable(ch.motion)) return;
  // A single motion goes through the previous slot, because that is the one SamplePreviousMotion
  // reads.
  ctx->previous = ch.motion->data;
  SamplePreviousMotion(ctx);
}

// Goes further than hiding: the excluded bit also makes CopyForAfterimage treat the set as not
// live, until BuildAfterimage clears the bit for a reused chain.
void DetachModelSet(CCharaModelSet* model) {
  if (!model) return;
  model->flags |= kModelExcluded;
  HideModelSet(model);
}

}  // namespace

SAttachmentMotionOfAction AttachmentMotionOf(const ActionRecord* record, i8) {
  if (record) NotBuilt(EStandIn::kAttachmentMotionOfAction);
  return {};
}

// Returns the new wheel angle in degrees after t seconds. Players turn by their speed or, failing
// that, by distance capped at the move speed; others turn only in motion modes 35 and 36, so
// without a record they stand still.
f32 SpinWheel(f32 angle, const SWheelTravel& w, f32 t) {
  constexpr f32 kC = kWheelCircumference;
  // Action id 0 stops the wheel, while having no record at all counts as moving.
  const bool moving = !w.hasRecord || w.actionId != 0;
  if (w.player) {
    // At a speed of 31.415928 and t of 0.5 the travel is half a turn, 180 degrees, and the factor
    // 1.5 makes it 270.
    if (w.horizontalSpeed > 0.0f && moving)
      angle += w.horizontalSpeed * 360.0f * t / kC * 1.5f;
    else if (w.distance > 0.0f && moving)
      angle += std::min(w.distance * t * 360.0f / kC, w.moveSpeed * 360.0f * t / kC);
  } else if (w.hasRecord && (w.motionMode == 35 || w.motionMode == 36)) {
    const f32 s = w.statMoveSpeed * w.statusSpeedFactor * (t * 60.0f);
    if (s > 0.0f && moving) angle += s * t * 360.0f / kC * 2.0f;
  }
  // A full turn restarts at zero and drops the excess: 350 plus 20 gives 0, not 10.
  if (angle <= -360.0f || angle >= 360.0f) angle = 0.0f;
  return angle;
}

// Tilts the first two rows of the wheel's matrix by the angle, about a level axis set by the
// facing. The yaw turns before and after cancel each other, so an angle of 0 leaves the rows as
// they were.
void TurnWheelRows(orgl::S_FLOAT_MATRIX44* wheel, f32 angleDegrees, const orgl::S_FLOAT_VECTOR4& facing) {
  orgl::S_FLOAT_VECTOR4 f{facing.x, facing.y, facing.z, 0.0f};
  const f32 length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  // A facing too short to divide by is replaced by straight along Z, which gives a yaw of zero.
  if (length < std::sqrt(kFacingNearZero))
    f = {0.0f, 0.0f, 1.0f, 0.0f};
  else
    f = {f.x / length, f.y / length, f.z / length, 0.0f};
  // Rounding can push a normalised component slightly past 1, where acos would return NaN, hence
  // the clamp. As acos yields only 0 to pi, the sign has to come from x.
  f32 yaw = std::acos(std::clamp(f.z, -1.0f, 1.0f));
  if (f.x >= 0.0f) yaw = -yaw;
  const f32 a = angleDegrees * 0.017453292f;
  // Row vectors: about Y by the yaw, about X by the angle, about Y back.
  auto turnY = [](f32 v[3], f32 r) {
    const f32 c = std::cos(r), s = std::sin(r), x = v[0], z = v[2];
    v[0] = x * c - z * s;
    v[2] = x * s + z * c;
  };
  auto turnX = [](f32 v[3], f32 r) {
    const f32 c = std::cos(r), s = std::sin(r), y = v[1], z = v[2];
    v[1] = y * c + z * s;
    v[2] = -y * s + z * c;
  };
  for (u32 row = 0; row < 2; ++row) {
    f32 v[3] = {wheel->m[row][0], wheel->m[row][1], wheel->m[row][2]};
    turnY(v, yaw);
    turnX(v, a);
    turnY(v, -yaw);
    for (u32 k = 0; k < 3; ++k) wheel->m[row][k] = v[k];
  }
}

// Decodes one entry field by field from fixed offsets; bytes 6, 7 and 17 are not read. Input
// shorter than an entry gives nullopt, and bytes past the entry are ignored.
std::optional<AttachmentEntry> ReadAttachmentEntry(std::span<const u8> bytes) {
  if (bytes.size() < AttachmentEntry::kSize) return std::nullopt;
  const u8* b = bytes.data();
  AttachmentEntry e;
  e.key = LoadAt<u16>(b, 0);
  e.slot = LoadAt<i8>(b, 2);
  e.channel = LoadAt<i8>(b, 3);
  e.joint = LoadAt<i16>(b, 4);
  e.scale = LoadAt<f32>(b, 8);
  e.alpha = LoadAt<f32>(b, 12);
  e.flags = LoadAt<u8>(b, 16);
  e.defaultMotion = LoadAt<i16>(b, 18);
  return e;
}

// Linear search in which the first entry matching key, state and channel wins. A table too short
// for its header counts as empty.
std::optional<AttachmentOverride> FindAttachmentOverride(std::span<const u8> table, u16 key, i8 channel,
                                                         i8 stateId) {
  if (table.size() < AttachmentOverride::kTableHeader) return std::nullopt;
  const u32 count = LoadAt<u32>(table.data(), 0);
  // The count may claim more entries than the bytes hold: read only those.
  const size_t fit = (table.size() - AttachmentOverride::kTableHeader) / AttachmentOverride::kSize;
  const size_t n = count < fit ? count : fit;
  for (size_t i = 0; i < n; ++i) {
    const u8* e = table.data() + AttachmentOverride::kTableHeader + i * AttachmentOverride::kSize;
    // The table stores the channel unsigned, so a channel of -1 is compared as 255.
    if (LoadAt<u16>(e, 0) != key || LoadAt<i8>(e, 2) != stateId || LoadAt<u8>(e, 3) != static_cast<u8>(channel)) {
      continue;
    }
    AttachmentOverride o;
    o.key = key;
    o.stateId = stateId;
    o.channel = static_cast<u8>(channel);
    o.joint = LoadAt<u16>(e, 6);
    o.scale = LoadAt<f32>(e, 8);
    o.alpha = LoadAt<f32>(e, 12);
    return o;
  }
  return std::nullopt;
}

// Returns the object to its blank state but leaves next alone, because GiveBack still has to walk
// the chain after releasing each object.
void CVisualObject::Release() {
  // A model set the object made goes back to the pools.
  CCharaVisual::Release();
  modelSet = nullptr;
  modelId = -1;
  inUse = false;
  ownerList = nullptr;
  descriptor = nullptr;
  override.reset();
}

// Binds the object to a model, its table entry and its list. If the model is not loaded the object
// is left untouched, and if creation fails it is released; a blank object of either kind is
// skipped by Update, having no model set.
void CVisualObject::LoadModel(const AttachmentEntry* entry, CAttachmentList* list, i32 id, u32 param) {
  if (!g_BattleWorldServices.attachmentModels || !g_BattleWorldServices.attachmentModels->IsModelLoaded(id)) return;
  // Its model set comes from the model pools; without them or the loaded
  // resources (tools, tests) the object records the model only.
  if (g_pModelPoolSet && g_BattleWorldServices.modelResources) {
    if (!CreateFromModelId(static_cast<u32>(id), false, false, param)) {
      Release();
      return;
    }
    if (id == kStageResourceAttachmentModel && modelSet) {
      // Every drawn part takes the stage environment's extra resource.
      IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics;
      if (orgl::CResource* resource = graphics ? graphics->StageExtraResource() : nullptr)
        modelSet->sharedDrawResource = resource;
    }
    if (std::find(std::begin(kFigurePlaneModels), std::end(kFigurePlaneModels), id) != std::end(kFigurePlaneModels))
      AcquireFigurePlanes();
  }
  modelId = static_cast<i16>(id);
  inUse = true;
  ownerList = list;
  descriptor = entry;
  override.reset();
}

// Places and poses the object for this frame and returns 1 when it stands in for the owner's body.
// The early exits differ on purpose in what they return and in how much of the view block they
// have already written.
u32 CVisualObject::Update(f32 seconds, const ActionRecord* record, i8 stateId, u32 shown) {
  if (!modelSet || !ownerList || !descriptor) return 0;
  CCharaModelSet& set = *modelSet;
  CAttachmentList& list = *ownerList;
  const CCharacter* owner = list.owner;
  if (stateId == 0) {
    // State 0 uses the entry's own values. A found override is kept until the state changes, while
    // a failed search is repeated on the next call.
    override.reset();
  } else if (!override || override->stateId != stateId) {
    IAttachmentModelTable* table = g_BattleWorldServices.attachmentModels;
    override = table ? FindAttachmentOverride(table->GetOverrideTable(), descriptor->key, descriptor->channel, stateId)
                     : std::nullopt;
  }
  // The override stores its joint unsigned, so 65535 turns into -1 here, which hides the object
  // like a negative joint in the entry.
  const i16 joint = override ? static_cast<i16>(override->joint) : descriptor->joint;
  const f32 alpha = override ? override->alpha : descriptor->alpha;
  const f32 scale = override ? override->scale : descriptor->scale;
  const bool hidden = joint < 0;
  const u32 standsIn = (descriptor->flags & AttachmentEntry::kFlagStandsInForBody) && !hidden ? 1 : 0;
  if (hidden) HideModelSet(&set);
  const CCharaModelSet* body = owner ? owner->GetModel() : nullptr;
  if (body && !(body->flags & kModelSetDrawn)) {
    HideModelSet(&set);
    // While the body is hidden the objects stay put, unless the resource
    // manager or the owner keeps them updating (then shown nowhere).
    const bool keep = (ResourceFlags() & kResourceFlagsKeepAttachments) ||
                      (owner->m_stateA & kCharaStateAKeepAttachments);
    // Returns standsIn and not 0: otherwise an object that replaces the body would let the list
    // show the body again on the next frame.
    if (!keep) return standsIn;
    shown = 0;
  }
  // Returns 0 even for an object that stands in for the body, so it no longer holds the body
  // hidden.
  if (owner && (owner->m_kindFlags & kCharaKindWheel) && (owner->m_stateA & kCharaStateADefeated)) {
    HideModelSet(&set);
    return 0;
  }
  if (owner && joint == kArmourJoint && (owner->m_kindFlags & kCharaKindParries) && owner->m_hits.armourPoints == 0) {
    HideModelSet(&set);
    return 0;
  }

  // The parent: the body, or the model of another slot.
  const CCharaVisual* parentVisual = owner ? &owner->m_bodyVisual : nullptr;
  const CCharaModelSet* parent = body;
  i32 parentJoint = joint;
  // High joint numbers encode a slot and a joint of that slot's model. The parent's matrices are
  // read as they stand, so a parent later in the chain still has those from before this pass.
  if (joint >= AttachmentEntry::kJointOfSlotBase) {
    const AttachmentJoint at = ResolveAttachmentJoint(joint);
    const bool inSlots = at.slot >= 0 && at.slot < static_cast<i32>(CAttachmentList::kSlotCount);
    parentVisual = inSlots ? list.FindBySlot(at.slot) : nullptr;
    parent = inSlots ? list.slotModels[at.slot] : nullptr;
    parentJoint = at.joint;
  }

  // When the action or owner asks to keep the show state, the drawn bits stay as they are, apart
  // from the hides already applied above.
  const bool keepShow = (record && (record->flags2 & kActionRecord2KeepsAttachmentShow)) ||
                        (owner && (owner->m_stateB & kCharaStateBReleaseFigure));
  if (!keepShow) {
    if (hidden)
      HideModelSet(&set);
    else if (shown)
      set.flags |= kModelDrawnBits;
    else
      set.flags &= ~kModelDrawnBits;
  }

  // Opacity multiplies down the chain: a parent at 0.5 with an alpha of 0.5 here gives 0.25.
  // Without a parent the object's alpha stands alone.
  SCharaViewBlock& block = set.DrawBlock();
  if (parent) {
    const SCharaViewBlock& from = parent->DrawBlock();
    block.state = from.state & ~kViewStateRelease;
    for (u32 v = 0; v < 2; ++v) {
      block.colour[v].w = from.colour[v].w * alpha;
      block.depth[v] = from.depth[v];
      block.axial[v] = from.axial[v];
    }
    block.bias = from.bias;
  } else {
    block.state = 0;
    block.colour[0].w = block.colour[1].w = alpha;
  }
  if (alpha < 1.0f) block.state |= ViewFaded(0) | ViewFaded(1);

  // This exit comes after the show flags and view state are written but before the matrices, so
  // visibility and fading still follow the owner.
  if (owner && (owner->m_kindFlags & kCharaKindWheel) && record && record->id >= kWheelHeldFirst &&
      record->id <= kWheelHeldLast)
    return 0;

  SCharaPoseView& view = set.poseView;
  if (!view.jointMatrices) {
    block.partMask = 0;
    return 0;
  }
  view.jointMatrices[0] = orgl::kIdentityMatrix;
  // With no parent pose there is nowhere to hang the object, so an empty part mask keeps its parts
  // from being drawn.
  if (!parent || !parent->poseView.jointMatrices) {
    block.partMask = 0;
    return 0;
  }
  // A joint the parent does not map, or past its skeleton, gives the identity.
  orgl::S_FLOAT_MATRIX44 attach = orgl::kIdentityMatrix;
  // Joint numbers are logical ones; the parent's visual maps them to matrix indexes, and the
  // result is checked against the joint count before use.
  const i32 mapped = parentVisual && parentJoint >= 0 ? parentVisual->GetSkeletonJoint(static_cast<u32>(parentJoint)) : -1;
  if (mapped >= 0 && static_cast<u32>(mapped) < parent->poseView.jointCount)
    attach = parent->poseView.jointMatrices[mapped];

  if (view.poseRecord && view.bindPose) {
    PoseJobContext ctx;
    ctx.poseView = &view;
    ctx.poseRecord = view.poseRecord;
    ctx.working = view.poseRecord->working;
    ctx.channel = &set.channels[0];
    ctx.bindJointCount = view.bindJointCount;
    ctx.bindPose = view.bindPose;
    // The working pose starts from the bind pose, which is therefore what gets built when no class
    // motion plays.
    ResetPoseToBind(&ctx);
    const i8 channel = descriptor->channel;
    if (list.classMotionTable && channel >= 0) {
      const u32 count = list.classMotionCount;
      // A default past the table plays nothing: the object keeps its bind pose.
      const u32 fallback = static_cast<u32>(static_cast<u16>(descriptor->defaultMotion));
      // A default of -1 reads as 65535, and as SetUp caps the count at 65535 it can never pass the
      // test against count.
      u32 m = fallback;
      bool blend = false;
      const bool wheel = owner && (owner->m_kindFlags & kCharaKindWheel);
      if (record && !wheel) {
        const SAttachmentMotionOfAction of = AttachmentMotionOf(record, channel);
        if (of.named && of.index < count) {
          m = of.index;
          blend = of.blends;
        } else if (of.named) {
          blend = true;
        }
      }
      // The motion to blend from is that of the action last executed, or the default when that
      // action names none within the table.
      u32 p = fallback;
      const SAttachmentMotionOfAction executed =
          AttachmentMotionOf(owner ? owner->m_execution.executedAction : nullptr, channel);
      if (executed.named && executed.index < count) p = executed.index;
      const f32 slotBlend = owner ? owner->m_action.actionSlots[owner->m_action.currentActionSlot].blendTime : 0.0f;
      // PlayClassMotion indexes the table without checks, so both indexes have to be in range
      // before the call.
      if (m < count && p < count)
        PlayClassMotion(set, &ctx, list.classMotionTable, m, p, blend, body, slotBlend, seconds);
    }
    // The entry's scale goes on the root joint, so it reaches the whole model. A scale such as
    // 1.00001 falls inside the unit bounds and leaves the scale mode at 0.
    for (f32& s : ctx.working[0].scale) s = scale;
    set.scaleMode = scale < kUnitScaleLow || scale > kUnitScaleHigh ? 1 : 0;
    BuildLocalMatrices(ctx, view.jointMatrices);
    BuildWorldMatrices(ctx, view.jointMatrices, attach, set.scaleMode, nullptr);
  }
  block.root = attach;
  block.culling = attach;
  block.partMask = ~0u;
  return standsIn;
}

namespace {

// The slot-0 object of a wheeled owner is its wheel: joint 3 turns with the
// owner's travel.
void SpinWheelOf(const CAttachmentList& list, CCharacter& c, const ActionRecord* record, f32 t) {
  CVisualObject* wheel = list.FindBySlot(0);
  CCharaModelSet* set = wheel ? wheel->modelSet : nullptr;
  // Joint 3 must exist, so a model with three joints or fewer is left alone.
  if (!set || set->partCount == 0 || !set->poseView.jointMatrices || set->poseView.jointCount <= kWheelJoint) return;
  SWheelTravel w;
  w.player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  w.hasRecord = record != nullptr;
  w.actionId = record ? record->id : 0;
  w.motionMode = record ? record->motionMode : 0;
  w.horizontalSpeed = c.m_locomotion.horizontalSpeed;
  const f32 dx = c.m_position.x - c.m_groundPosition.x, dz = c.m_position.z - c.m_groundPosition.z;
  w.distance = std::sqrt(std::sqrt(dx * dx + dz * dz));
  w.moveSpeed = c.m_locomotion.moveSpeed;
  w.statMoveSpeed = GetStatMoveSpeed(c);
  w.statusSpeedFactor = c.m_locomotion.statusSpeedFactor;
  // The running angle lives on the character, so it carries over between frames and outlasts the
  // attachment models.
  c.m_wheelAngle = SpinWheel(c.m_wheelAngle, w, t);
  TurnWheelRows(&set->poseView.jointMatrices[kWheelJoint], c.m_wheelAngle, c.m_facing);
}

}  // namespace

// Runs one frame for the whole list. One object standing in for the body is enough to hide both
// the body and the afterimage body.
void CAttachmentList::Update(f32 seconds) {
  CCharacter* character = owner;
  // The special variant fixes the state at 1 whatever the owner's phase; a list without an owner
  // uses 0.
  const i8 stateId = (flags & kFlagSpecialVariant) ? 1 : character ? static_cast<i8>(character->m_execution.phaseValueA) : 0;
  const ActionRecord* record = character ? character->m_action.CurrentAction() : nullptr;
  u32 standsIn = 0;
  for (CVisualObject* o = objects; o; o = o->next) standsIn |= o->Update(seconds, record, stateId, flags & kFlagShown);
  if (!character) return;
  // Has to follow the loop above, which rebuilds the joint matrices that the wheel turn then
  // alters.
  if (character->m_kindFlags & kCharaKindWheel) SpinWheelOf(*this, *character, record, seconds);
  if (standsIn) {
    character->m_stateA |= kCharaStateAKeepHidden;
    HideModelSet(character->m_bodyVisual.modelSet);
    HideModelSet(character->m_afterimageVisual.modelSet);
    // Records that the hiding came from this list, so a body hidden for other reasons is not shown
    // by the branch below. An event that hides the character also takes precedence there.
    flags |= kFlagBodyHidden;
  } else if (flags & kFlagBodyHidden) {
    character->m_stateA &= ~kCharaStateAKeepHidden;
    if (!(character->m_stateA & kCharaStateAEventHidden)) {
      if (CCharaModelSet* body = character->m_bodyVisual.modelSet) body->flags |= kModelDrawnBits;
      if (CCharaModelSet* second = character->m_afterimageVisual.modelSet) {
        second->flags |= kModelSetDrawn;
        second->flags &= ~kModelSetNearRange;
      }
    }
  }
}

// Takes over the look of the main object in the given colour. Both sets must be in the model
// update and this one drawn; if not, the part mask is emptied, though the pose may still be
// copied.
void CVisualObject::CopyForAfterimage(const CVisualObject& main, const f32 colour[3], f32 alpha, bool copyPose) {
  if (!modelSet) return;
  CCharaModelSet& set = *modelSet;
  const CCharaModelSet* from = main.modelSet;
  SCharaViewBlock& block = set.DrawBlock();
  const bool live = from && !(set.flags & kModelExcluded) && !(from->flags & kModelExcluded) && (set.flags & kModelSetDrawn);
  if (!live) {
    block.partMask = 0;
    if (copyPose && from) CopyPose(&set, *from);
    return;
  }
  if (!set.poseView.jointMatrices) return;
  if (copyPose) CopyPose(&set, *from);
  // The copied joints are the body model's pose.
  if (CGameCharaModel* bodyModel = set.parts[0]) bodyModel->boneMatrices = set.poseView.jointMatrices;
  const SCharaViewBlock& shown = from->DrawBlock();
  // Starts from the main object's state, then forces both views to faded and clears their pass
  // bits, so the copy is not treated like the solid original.
  block.state = (shown.state | ViewFaded(0) | ViewFaded(1)) & ~(ViewPass(0) | ViewPass(1));
  block.state |= ViewOutOfNearRange(0) | ViewOutOfNearRange(1) | kViewStateHideSecond;
  block.partMask = shown.partMask;
  block.colour[0] = {colour[0], colour[1], colour[2], alpha};
  block.colour[1] = block.colour[0];
}

// Reuses an existing afterimage chain where there is one, otherwise takes and loads a new one from
// the class's entries.
void CAttachmentList::BuildAfterimage(u8 style) {
  if (objects && afterimageObjects) {
    for (CVisualObject *m = objects, *a = afterimageObjects; m && a; m = m->next, a = a->next) {
      if (!a->modelSet) continue;
      // Undoes the exclusion left by DropAfterimage(0). The part mask that call emptied is filled
      // again by the next live CopyForAfterimage.
      a->modelSet->flags &= ~(kModelSetNearRange | kModelExcluded);
      a->modelSet->flags |= kModelSetDrawn;
      if (m->modelSet) CopyPose(a->modelSet, *m->modelSet);
    }
    return;
  }
  // An old chain goes back before a new one is taken, so none is lost.
  DropAfterimage(1);
  IAttachmentModelTable* table = g_BattleWorldServices.attachmentModels;
  if (!g_pVisualObjectPool || !table || !owner) return;
  const AttachmentEntry* entries[8] = {};
  // Capped at the size of the local array. The chain then has exactly n objects, so entries[i]
  // stays in range through the loop.
  const u32 n = std::min<u32>(table->CollectEntries(classId, entries), 8);
  afterimageObjects = n ? g_pVisualObjectPool->TakeChain(n) : nullptr;
  const CCharaModelSet* body = owner->GetModel();
  const bool bodyDrawn = body && (body->flags & kModelSetDrawn);
  CVisualObject* main = objects;
  u32 i = 0;
  for (CVisualObject* o = afterimageObjects; o; o = o->next, ++i, main = main ? main->next : nullptr) {
    const i32 id = table->GetEntryModelId(classId, i, listVariant);
    if (id >= 0) o->LoadModel(entries[i], this, id, modelParam);
    if (!o->modelSet) continue;
    CCharaModelSet& set = *o->modelSet;
    set.SetDrawOptionAll(style);
    // Every part shows (in both view blocks) until the copies say otherwise.
    for (SCharaViewBlock& b : set.blocks) b.partMask = kAllPartsShown;
    // The two chains are walked together, and a copy starts out drawn only if the body and its
    // counterpart are both drawn now.
    const bool drawn = bodyDrawn && main && main->modelSet && (main->modelSet->flags & kModelSetDrawn);
    set.flags = drawn ? set.flags | kModelSetDrawn : set.flags & ~kModelSetDrawn;
    set.flags &= ~kModelSetNearRange;
  }
}

// The pose is copied only while b is greater than a; otherwise the copy keeps its earlier pose and
// only colour and view state follow.
void CAttachmentList::UpdateAfterimage(const f32 colour[3], f32 alpha, f32 a, f32 b) {
  for (CVisualObject *m = objects, *o = afterimageObjects; m && o; m = m->next, o = o->next)
    o->CopyForAfterimage(*m, colour, alpha, b > a);
}

// Calling it again returns the existing pool. A failed allocation gives null and leaves the global
// unset.
CVisualObjectPool* CVisualObjectPool::Create() {
  if (g_pVisualObjectPool) return g_pVisualObjectPool;
  std::unique_ptr<CVisualObjectPool> pool(new (std::nothrow) CVisualObjectPool);
  if (!pool) return nullptr;
  for (u32 i = 0; i < kCount; ++i) pool->m_objects[i].next = i + 1 < kCount ? &pool->m_objects[i + 1] : nullptr;
  pool->m_freeHead = &pool->m_objects[0];
  pool->m_freeCount = kCount;
  g_pVisualObjectPool = pool.release();
  return g_pVisualObjectPool;
}

// Releases every object, including any still lent out, so that their model sets go back before the
// storage is freed.
void CVisualObjectPool::Destroy() {
  if (!g_pVisualObjectPool) return;
  for (CVisualObject& o : g_pVisualObjectPool->m_objects) {
    o.Release();
    o.next = nullptr;
  }
  delete g_pVisualObjectPool;
  g_pVisualObjectPool = nullptr;
}

// All or nothing: with 5 free, asking for 2 detaches the first two and leaves 3, while asking for
// 6 returns null and changes nothing. The check also keeps the walk below from running off the
// free list.
CVisualObject* CVisualObjectPool::TakeChain(u32 n) {
  if (n == 0 || n > m_freeCount) return nullptr;
  CVisualObject* first = m_freeHead;
  CVisualObject* last = first;
  for (u32 i = 1; i < n; ++i) last = last->next;
  m_freeHead = last->next;
  last->next = nullptr;
  m_freeCount -= n;
  return first;
}

// Releases a whole chain and puts it at the front of the free list. Null is accepted, but a chain
// must be given back only once, or the free list would link into itself.
void CVisualObjectPool::GiveBack(CVisualObject* chain) {
  if (!chain) return;
  CVisualObject* last = chain;
  u32 n = 1;
  // Counts as it walks to the tail: a chain of three leaves the loop with n at 3 and last on the
  // third object.
  for (;; ++n) {
    last->Release();
    assert(last >= &m_objects[0] && last < &m_objects[0] + kCount);
    if (!last->next) break;
    last = last->next;
  }
  last->next = m_freeHead;
  m_freeHead = chain;
  m_freeCount += n;
  assert(m_freeCount <= kCount);
}

// Fills the list for one class and returns false if a service or enough free objects are missing.
// It overwrites the chain pointers without returning them, so a list in use must go through
// ReleaseAll first.
bool CAttachmentList::SetUp(CCharacter* character, u16 id, u16 variant, u32 param, bool hideNew) {
  assert(character);
  if (!g_pVisualObjectPool || !g_BattleWorldServices.attachmentModels) return false;
  hideNew = hideNew || (ResourceFlags() & kResourceFlagHideNewAttachments);
  classId = id;
  listVariant = variant;
  modelParam = param;
  afterimageObjects = nullptr;
  flags = 0;
  const AttachmentEntry* entries[8] = {};
  u32 n = g_BattleWorldServices.attachmentModels->CollectEntries(id, entries);
  if (n > 8) n = 8;
  const u16 type = character->m_shot.characterType;
  // Classes 105 and 106 add objects for some character types. For id 106, type 27 and n of 1 the
  // total is 3: the first object uses entry 0 of class 106, the other two use entries 0 and 1 of
  // class 27.
  u32 total = n;
  if (id == 105 && type == 57) total = n + 1;
  if (id == 106 && (type == 27 || type == 44)) total = n + 2;
  if (id == 106 && type == 57) total = n + 1;
  // A class without attachments succeeds, but kFlagSetUp stays clear.
  if (total == 0) return true;
  objects = g_pVisualObjectPool->TakeChain(total);
  if (!objects) return false;
  for (CCharaModelSet*& s : slotModels) s = nullptr;
  classMotionTable = nullptr;
  classMotionCount = 0;
  objectCount = static_cast<u16>(total);
  owner = character;
  // The class row's motion table, the manager's second one for kind flag 12.
  const SCharaMotionEntries motions = ClassMotionEntries(id, (character->m_kindFlags & kCharaKindSide) != 0);
  if (motions.entries && motions.count) {
    classMotionTable = motions.entries;
    classMotionCount = static_cast<u16>(std::min<u32>(motions.count, 0xFFFF));
  }
  const AttachmentEntry* extra[8] = {};
  u32 extraCount = 0;
  u16 extraClass = id;
  if (id == 105 || id == 106) {
    if (id == 105 && type == 57) extraClass = 57;
    if (id == 106 && (type == 27 || type == 44 || type == 57)) extraClass = type;
    extraCount = g_BattleWorldServices.attachmentModels->CollectEntries(extraClass, extra);
    if (extraCount > 8) extraCount = 8;
  }
  u32 i = 0;
  for (CVisualObject* o = objects; o; o = o->next, ++i) {
    const AttachmentEntry* entry = nullptr;
    i32 modelId = -1;
    if (id == 105 || id == 106) {
      if (i == 0) {
        entry = n > 0 ? entries[0] : nullptr;
        modelId = entry ? g_BattleWorldServices.attachmentModels->GetEntryModelId(id, 0, 0) : -1;
      } else if (i - 1 < extraCount) {
        entry = extra[i - 1];
        modelId = g_BattleWorldServices.attachmentModels->GetEntryModelId(extraClass, i - 1, variant);
      }
    } else if (i < n) {
      entry = entries[i];
      modelId = g_BattleWorldServices.attachmentModels->GetEntryModelId(id, i, variant);
    }
    // An object without an entry or model stays in the chain blank, which keeps the positions of
    // the others.
    if (!entry || modelId < 0) continue;
    o->LoadModel(entry, this, modelId, param);
    // A negative slot means no other attachment can hang from this object; one with a slot is
    // recorded so that its model can serve as a parent.
    if (entry->slot >= 0 && entry->slot < static_cast<i8>(kSlotCount) && o->modelSet) {
      slotModels[entry->slot] = o->modelSet;
      if (hideNew) HideModelSet(o->modelSet);
    }
  }
  flags |= kFlagSetUp;
  if (!hideNew) flags |= kFlagShown;
  if (variant == 65533) flags |= kFlagSpecialVariant;
  return true;
}

CVisualObject* CAttachmentList::FindBySlot(i32 slot) const {
  for (CVisualObject* o = objects; o; o = o->next) {
    if (!o->descriptor) return nullptr;
    if (o->descriptor->slot == slot) return o;
  }
  return nullptr;
}

// Showing only sets the flag, and the next Update turns the drawn bits on. Hiding takes effect at
// once and keeps the afterimage chain for reuse.
void CAttachmentList::SetShown(u32 flag) {
  if (flag) {
    flags |= kFlagShown;
    return;
  }
  flags &= ~kFlagShown;
  if (!IsSetUp()) return;
  for (CVisualObject* o = objects; o; o = o->next) HideModelSet(o->modelSet);
  DropAfterimage(0);
}

// The objects keep their models and stay in their chains; only their flags change.
void CAttachmentList::HideAll() {
  for (CVisualObject* o = objects; o; o = o->next) DetachModelSet(o->modelSet);
  for (CVisualObject* o = afterimageObjects; o; o = o->next) DetachModelSet(o->modelSet);
}

// Zero hides the afterimage but keeps its objects, so BuildAfterimage can revive them without
// loading; any other value returns them to the pool.
void CAttachmentList::DropAfterimage(u32 release) {
  if (!release) {
    for (CVisualObject* o = afterimageObjects; o; o = o->next) {
      if (!o->modelSet) continue;
      DetachModelSet(o->modelSet);
      o->modelSet->DrawBlock().partMask = 0;
      o->modelSet->DrawBlock().secondMask = 0;
    }
    return;
  }
  if (g_pVisualObjectPool) g_pVisualObjectPool->GiveBack(afterimageObjects);
  afterimageObjects = nullptr;
}

void CAttachmentList::ReleaseAll() {
  if (!g_pVisualObjectPool) return;
  g_pVisualObjectPool->GiveBack(afterimageObjects);
  g_pVisualObjectPool->GiveBack(objects);
  afterimageObjects = nullptr;
  objects = nullptr;
  objectCount = 0;
  flags = 0;
  // These pointers refer to model sets that GiveBack has just released, so they must not outlive
  // the chains.
  for (CCharaModelSet*& s : slotModels) s = nullptr;
}
