/*
 * Turns a model set's matrices and cloth into command blocks for a sink, and hands the set new
 * matrix storage from a per-frame arena. Recording points the parts at the body's joint matrices,
 * takes palette space for each model to be drawn and adds palette, cloth and distance steps to its
 * block. Binding then keeps the current matrices as the previous ones and puts a new array in
 * their place for the next recording to read. Arena memory therefore has to stay valid beyond the
 * frame that took it.
 */
#include "game/battle/model/model_recording.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/model/chara_model.h"
#include "game/battle/model/skeleton_matrices.h"

using orgl::CModelCommandBlockWriter;
using orgl::S_FLOAT_MATRIX44;

namespace {

// Each number goes to the block writer with the raw address of its operands, so a number and its
// operand layout have to change together.
constexpr u8 kOpPalette = 10, kOpClothStep = 13, kOpPaletteCloth = 14, kOpDistance = 17;

struct PaletteOperands {
  void* destination;
  u8 flag;
  u8 mode;
  u8 pad[6];
};
// The size is 8 bytes of pointer, two single bytes and 6 of padding. Stating the padding as a
// member lets value-initialisation zero it, so no stray bytes enter the block.
static_assert(sizeof(PaletteOperands) == 16);
struct ClothOperands {
  orgl::CClothObjectSet* set;
  f32 dt;
  u32 pad;
};
struct PaletteClothOperands {
  PaletteOperands palette;
  ClothOperands cloth;
};
static_assert(sizeof(PaletteClothOperands) == 32);

PaletteOperands PaletteOf(const CGameCharaModel& m) {
  PaletteOperands p{};
  p.destination = m.paletteOutput;
  p.mode = m.paletteMode;
  p.flag = m.scaleMode == orgl::kScaleModeSeparate ? 1 : 0;
  return p;
}

// The palette and per-frame blocks of a model for this frame; false when the
// arena has no room for the palette.
bool SetupFrameBlocks(CGameCharaModel* m, orgl::S_FRAME_BUFFER* arena, bool frameBlocks) {
  // Matrix palettes use form 0 whatever the scale mode. Otherwise separate scale selects form 2
  // and anything else form 1.
  const u32 form = m->paletteMode == orgl::kPaletteModeMatrix ? 0 : m->scaleMode == orgl::kScaleModeSeparate ? 2 : 1;
  const u64 bytes = orgl::MeasurePalette(*m, form);
  // A size of 0 is not a failure: the model gets a null palette and is still recorded. Only a
  // palette that needs room and finds none makes the function return false.
  m->paletteOutput = bytes ? TakeFromArena(arena, bytes) : nullptr;
  if (bytes && !m->paletteOutput) return false;
  if (frameBlocks) {
    const orgl::S_MODEL_EXTRA_TABLE* extra = m->modelData ? m->modelData->GetExtra() : nullptr;
    // Each table entry takes 16 bytes, so a count of 5 asks for 80; without a usable table the
    // request is 48. If the arena is full the output is null and the model still goes ahead,
    // because the distance step checks for that.
    const u64 n = extra && extra->count > 0 ? u64{16} * extra->count : 48;
    m->distanceOutput = static_cast<orgl::S_FLOAT_VECTOR4*>(TakeFromArena(arena, n));
  }
  return true;
}

// The palette mode word of the detail level the model draws: 2 or more
// gives it its full palette work (cloth and joint distances), below only
// the palette.
u32 LevelPaletteKind(const CGameCharaModel& m) {
  const orgl::S_MODEL_MESH_GROUP* group = orgl::GetObjectGroup(m);
  return group ? group->paletteWord : 0;
}

CModelCommandBlockWriter BeginBlock(CGameCharaModel* m) {
  orgl::S_MODEL_COMMAND_BLOCK header{};
  header.model = m;
  header.attachmentIndex = orgl::kModelNoAttachment;
  return CModelCommandBlockWriter(header);
}

void AddClothStep(CModelCommandBlockWriter* w, orgl::CClothObjectSet* cloth, f32 dt) {
  const ClothOperands c{cloth, dt, 0};
  const bool added = w->Add(kOpClothStep, &c);
  assert(added);
  (void)added;
  // This changes the cloth set at once, while the step added above runs later from the block. The
  // caller therefore waits for earlier steps on the set before it gets here.
  cloth->FlipOutputAll(1);
  cloth->CaptureSnapshots(0);
}

void AddPaletteAndCloth(CModelCommandBlockWriter* w, const CGameCharaModel& m, orgl::CClothObjectSet* cloth, f32 dt) {
  const PaletteOperands palette = PaletteOf(m);
  // With neither ponytails nor skinned cloth, the cloth step and the palette go in as two separate
  // commands, cloth first. Otherwise one combined command carries both operand sets.
  if (cloth->GetPonytailCount() == 0 && cloth->GetSkinnedCount() == 0) {
    AddClothStep(w, cloth, dt);
    const bool added = w->Add(kOpPalette, &palette);
    assert(added);
    (void)added;
    return;
  }
  const PaletteClothOperands both{palette, {cloth, dt, 0}};
  const bool added = w->Add(kOpPaletteCloth, &both);
  assert(added);
  (void)added;
  cloth->FlipOutputAll(1);
  cloth->CaptureSnapshots(0);
}

void AddDistanceUpdate(CModelCommandBlockWriter* w, const CGameCharaModel& m) {
  const orgl::S_MODEL_EXTRA_TABLE* extra = m.modelData ? m.modelData->GetExtra() : nullptr;
  if (!extra || extra->count == 0 || !m.distanceOutput) return;
  if (extra->flag && !m.parent) return;
  const orgl::S_FLOAT_VECTOR4* out = m.distanceOutput;
  // The only operand is the output address itself, copied as bytes, so the buffer has to be as
  // large as a pointer.
  u8 operands[8];
  std::memcpy(operands, &out, sizeof out);
  const bool added = w->Add(kOpDistance, operands);
  assert(added);
  (void)added;
}

void AddPalette(CModelCommandBlockWriter* w, const CGameCharaModel& m) {
  const PaletteOperands palette = PaletteOf(m);
  const bool added = w->Add(kOpPalette, &palette);
  assert(added);
  (void)added;
}

// The body shape's offsets on the body model's own matrices, joint by joint
// through its skeleton map; no per-joint scale.
void ApplyBodyShapeToBody(const SBodyShapeTable& shape, const CGameCharaModel& body) {
  const orgl::S_MODEL_SKELETON* skeleton = orgl::GetObjectSkeleton(body);
  S_FLOAT_MATRIX44* bones = body.boneMatrices;
  if (!skeleton || !bones) return;
  const u16* map = skeleton->Map();
  ApplyBodyShapeOffsets(
      shape, SBodyShapeTable::kEntries,
      [&](u32 i) -> i32 { return i < skeleton->boneCount ? skeleton->bones[i].parent : -1; },
      [&](u32 i) -> S_FLOAT_MATRIX44* {
        // Goes from shape entry to matrix through the skeleton map. An entry past the map, an
        // unmapped one or one beyond the local bones gives null, so no index reaches outside the
        // matrix array.
        if (i >= skeleton->mapCountA) return nullptr;
        const u16 entry = map[i];
        return entry == orgl::kUnmappedBone || entry >= skeleton->localBoneCount ? nullptr : &bones[entry];
      });
}

}  // namespace

void* TakeFromArena(orgl::S_FRAME_BUFFER* arena, u64 bytes) {
  // Rounds the start up to 16, so with 20 bytes used the next block begins at 32. The start is
  // compared with the capacity before the subtraction, which therefore can't wrap, and a refused
  // request leaves the arena as it was.
  const u64 at = (arena->used + 15) & ~u64{15};
  if (!arena->buffer || at > arena->capacity || bytes > arena->capacity - at) return nullptr;
  arena->used = at + bytes;
  return arena->buffer + at;
}

f32 RecordStepSeconds(f32 dt, u32 drawState, bool thirtyFps) {
  // The size of dt is tested without its sign but clamped with it, so a negative step at or beyond
  // the floor in size comes out as the floor.
  if (std::fabs(dt) < kRecordStepFloor || (drawState & kViewStateNoStepTime)) return 0.0f;
  return std::clamp(dt, kRecordStepFloor, thirtyFps ? kRecordStepCap30 : kRecordStepCap60);
}

u32 SecondInstanceStart(const CCharaModelSet& set) {
  return set.firstDrawnPart == 1 || set.secondListStart != 0 ? 0 : 1;
}

void ShareJointMatrices(CCharaModelSet* set) {
  // The pointer is copied even when it is null, so parts don't keep an array from an earlier
  // frame. Hidden parts get it too, since no mask is consulted.
  S_FLOAT_MATRIX44* joints = set->poseView.jointMatrices;
  for (u32 i = 1; i < set->partCount && i < CCharaModelSet::kMaxParts; ++i)
    if (CGameCharaModel* m = set->parts[i]) m->boneMatrices = m->jointMatrices = joints;
  for (u32 j = SecondInstanceStart(*set); j < set->secondCount && j < CCharaModelSet::kMaxParts; ++j)
    if (CGameCharaModel* m = set->second[j]) m->boneMatrices = m->jointMatrices = joints;
}

void RecordModelSetUpdate(CCharaModelSet* set, IModelBlockSink* sink, orgl::S_FRAME_BUFFER* arena, f32 dt,
                          bool thirtyFps) {
  // Binding left the body on the previous matrices, so it has to move to the current ones before
  // the body shape below changes them in place.
  if (CGameCharaModel* body = set->parts[0]) body->boneMatrices = set->poseView.jointMatrices;
  ShareJointMatrices(set);
  // Leaving here keeps the one-time cloth flags and the settle time, so they wait for a recording
  // that gets past this point.
  if (set->flags & kModelSetNoUpdate) return;
  if (set->bodyShape && set->parts[0]) ApplyBodyShapeToBody(*set->bodyShape, *set->parts[0]);

  SCharaViewBlock& draw = set->DrawBlock();
  const f32 step = RecordStepSeconds(dt, draw.state, thirtyFps);
  const bool haveJoints = set->poseView.jointMatrices != nullptr;

  for (u32 i = 1; i < set->partCount && i < CCharaModelSet::kMaxParts; ++i) {
    CGameCharaModel* m = set->parts[i];
    // Bit i of the mask stands for part i. Bit 0 is not tested, because the loop starts after the
    // body, which gets no block here.
    if (!m || !(draw.partMask & (1u << i))) continue;
    // When the arena can't hold a palette, this model is left out for the frame and the loop goes
    // on, since a smaller one may still fit.
    if (!SetupFrameBlocks(m, arena, set->frameBlockSwitch != 0)) continue;
    CModelCommandBlockWriter w = BeginBlock(m);
    orgl::CClothObjectSet* cloth = m->GetClothSet();
    const bool full = LevelPaletteKind(*m) >= 2;
    if (full && cloth && haveJoints) {
      // The cloth worker may still step the set from the last frame's blocks.
      sink->WaitForLastSteps();
      AddPaletteAndCloth(&w, *m, cloth, step);
      AddDistanceUpdate(&w, *m);
      if (!sink->Record(w)) continue;
      // Set only once the sink has accepted a block with cloth in it, so a refused block does not
      // mark the set.
      set->stateBits |= kModelSetStateClothRecorded;
      if (set->flags & kModelSetResetCloth) cloth->RequestResetAll();
      if (set->flags & kModelSetSettleCloth) m->ResetCloth(set->clothSettleTime);
    } else {
      AddPalette(&w, *m);
      if (full) AddDistanceUpdate(&w, *m);
      if (!sink->Record(w)) continue;
    }
  }

  // The shift drops the body's bit and lines up part i with second model i - 1: a part mask of
  // binary 1010 becomes 101, which selects second models 0 and 2.
  draw.secondMask = (draw.state & kViewStateHideSecond) ? 0 : draw.partMask >> 1;
  for (u32 j = SecondInstanceStart(*set); j < set->secondCount && j < CCharaModelSet::kMaxParts; ++j) {
    CGameCharaModel* m = set->second[j];
    if (!m || !(draw.secondMask & (1u << j))) continue;
    if (!SetupFrameBlocks(m, arena, set->frameBlockSwitch != 0)) continue;
    CModelCommandBlockWriter w = BeginBlock(m);
    orgl::CClothObjectSet* cloth = m->GetClothSet();
    // Same choice as for the parts, except that this list gets no distance step.
    if (LevelPaletteKind(*m) >= 2 && cloth && haveJoints) {
      sink->WaitForLastSteps();
      if (set->flags & kModelSetResetCloth) cloth->RequestResetAll();
      if (set->flags & kModelSetSettleCloth) m->ResetCloth(set->clothSettleTime);
      AddPaletteAndCloth(&w, *m, cloth, step);
    } else {
      AddPalette(&w, *m);
    }
    if (!sink->Record(w)) continue;
  }

  // These requests last for one recording, so they are dropped here even if no model had cloth to
  // act on them.
  set->flags &= ~(kModelSetResetCloth | kModelSetSettleCloth | kModelSetFreshReset);
  set->clothSettleTime = -1.0f;
}

void BindModelSetFrameBuffers(CCharaModelSet* set, orgl::S_FRAME_BUFFER* arena) {
  CGameCharaModel* body = set->parts[0];
  // Without a body or its skeleton there is no joint count to size the arrays by, so the pose view
  // is left as it was.
  if (!body) return;
  const orgl::S_MODEL_SKELETON* skeleton = orgl::GetObjectSkeleton(*body);
  if (!skeleton) return;
  const u32 joints = skeleton->localBoneCount;
  body->attachBone = 0;
  // Engine bone arrays carry the root matrix just before joint 0.
  auto* block = static_cast<S_FLOAT_MATRIX44*>(TakeFromArena(arena, u64{joints + 1} * sizeof(S_FLOAT_MATRIX44)));
  S_FLOAT_MATRIX44* fresh = nullptr;
  if (block) {
    // For 20 joints the block holds 21 matrices: the identity goes first, and the joint pointer
    // starts one further on, so index -1 reads the root.
    block[0] = orgl::kIdentityMatrix;
    fresh = block + 1;
  }
  body->paletteOutput = nullptr;
  body->distanceOutput = nullptr;
  // Has to be read before the view is given the new array below, or the finished matrices would be
  // lost to both the copy and the renderer.
  S_FLOAT_MATRIX44* previous = set->poseView.jointMatrices;
  if ((set->flags & kModelSetKeepMatrices) && previous && fresh)
    std::memcpy(fresh, previous, sizeof(S_FLOAT_MATRIX44) * joints);

  SCharaPoseView& view = set->poseView;
  view.skeleton = skeleton;
  view.bindPose = skeleton->bones;
  view.bindJointCount = joints;
  view.jointCount = joints;
  // Null when the arena was full. The pooled update then skips recording this set next time and
  // tries to bind it again.
  view.jointMatrices = fresh;
  view.core = body;
  view.block = &set->blocks[set->CurrentHalf()];
  view.poseRecord = set->poseRecord;
  view.previousJointMatrices = previous;
  // The renderer reads the matrices the jobs finished this frame.
  body->boneMatrices = previous;
  body->jointMatrices = previous;
  set->drawCulling = &set->DrawBlock().culling;
}
