#pragma once
// Everything that draws one character: the body model that carries the
// skeleton, its part models and their second instances, the motion channels
// the pose step samples, the pose buffer, the joint matrices all its models
// share, and two view blocks. Jobs of frame N write the block of that frame's
// parity; the model update and the draw side read the other one.
#include <cassert>
#include <span>

#include "engine/core/maths.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_object.h"
#include "engine/scene/motion_data.h"
#include "game/render/model_draw_list.h"
#include "game/rig/rig_frame.h"
#include "platform/types.h"

class CGameCharaModel;

// A motion as a channel holds it: its engine data and its format word.
struct SCharaMotion {
  const orgl::CMotionData2* data = nullptr;
  u16 format = 0;  // above kMotionFormatLimit the slot counts as empty
};
constexpr u16 kMotionFormatLimit = 8192;
inline bool IsMotionUsable(const SCharaMotion* m) {
  return m && m->data && m->format <= kMotionFormatLimit;
}

// One motion channel at the head of a model set; channel 0 drives the body,
// channel 2 the upper-joint layer.
struct MotionChannel {
  const SCharaMotion* motionIn = nullptr;  // current motion
  const SCharaMotion* motion = nullptr;    // previous motion
  f32 frame = 0.0f;                        // current time, seconds
  f32 blendWeight = 0.0f;                  // weight of the current motion
  f32 frameAtBlend = 0.0f;                 // previous motion's time, seconds
  f32 stepSeconds = 0.0f;                  // motion rate
  u16 pullJoint = 65535;                   // 65535: none
  u16 lodIndex = 0;
  u32 playing = 0;
  // Action time kept by the action code.
  f32 blendElapsed = 0.0f;  // seconds the current blend has run
  f32 endFrame = 0.0f;      // length of the motion, seconds
  i32 completionCount = 0;  // times the motion ran to its end
  f32 motionElapsed = 0.0f; // seconds since the motion was put on
};

// The pose joint record: the skeleton's bone record layout.
using PoseJoint = orgl::S_MODEL_BONE;

// The pose buffers of one model set: a parent table and two joint arrays.
struct SPoseBuffer {
  const i16* parents = nullptr;
  PoseJoint* working = nullptr;  // rebuilt every frame
  PoseJoint* stored = nullptr;   // the last finished pose
  u32 capacity = 0;              // joints each array holds
};

// Per-joint scale, translation offset and rotation offset (radians) of a
// body shape: 120 entries each. The scale of joint i is entry i counted from
// the start, so joints from 120 read into the offsets.
struct SBodyShapeTable {
  static constexpr u32 kEntries = 120;
  orgl::S_FLOAT_VECTOR4 entries[3 * kEntries];
  const orgl::S_FLOAT_VECTOR4& Scale(u32 joint) const { return entries[joint]; }
  orgl::S_FLOAT_VECTOR4& Offset(u32 i) { return entries[kEntries + i]; }
  const orgl::S_FLOAT_VECTOR4& Angles(u32 i) const { return entries[2 * kEntries + i]; }
};
static_assert(sizeof(SBodyShapeTable) == 5760);

// A view block's part mask that shows every part.
inline constexpr u32 kAllPartsShown = 0xFFFFFFFFu;

struct SCharaViewBlock {
  orgl::S_FLOAT_MATRIX44 root;     // the character's world matrix, the skeleton's root
  orgl::S_FLOAT_MATRIX44 culling;  // world matrix of the box test
  orgl::S_FLOAT_VECTOR4 colour[2];
  u32 state = 0;
  u32 partMask = 0;    // bit i: part i is shown
  u32 secondMask = 0;  // second instances recorded this frame
  f32 depth[2] = {};
  f32 axial[2] = {};
  f32 bias = 0.0f;  // far-hysteresis bias
  f32 distanceLimit[2] = {};  // per view: beyond it the first mesh group is drawn
};

// The body skeleton as the pose and matrix steps see it.
struct SCharaPoseView {
  const orgl::S_MODEL_SKELETON* skeleton = nullptr;
  const PoseJoint* bindPose = nullptr;
  orgl::S_FLOAT_MATRIX44* jointMatrices = nullptr;  // one per joint
  u32 bindJointCount = 0;
  u32 jointCount = 0;
  orgl::S_MODEL_OBJECT* core = nullptr;
  SCharaViewBlock* block = nullptr;  // the parity side
  SPoseBuffer* poseRecord = nullptr;
  orgl::S_FLOAT_MATRIX44* previousJointMatrices = nullptr;
};

// View block state word bits; v is the view (0 or 1).
constexpr u32 kViewStateRelease = 1u << 0;  // the character asks to be released
// The same bit as the projectiles read it: the set shows the character in play.
constexpr u32 kViewStateInPlay = kViewStateRelease;
constexpr u32 ViewCulled(u32 v) { return 1u << (2 + v); }
constexpr u32 ViewFaded(u32 v) { return 1u << (4 + v); }
constexpr u32 ViewOutOfNearRange(u32 v) { return 1u << (6 + v); }
constexpr u32 ViewBeyondFar(u32 v) { return 1u << (10 + v); }
constexpr u32 ViewHidden(u32 v) { return 1u << (12 + v); }  // cleared by a script camera showing the set
constexpr u32 ViewPass(u32 v) { return 1u << (14 + v); }
constexpr u32 kViewStateHideSecond = 1u << 16;
constexpr u32 kViewStateNoStepTime = 1u << 19;


// Model set flag bits.
enum : u32 {
  kModelSetDrawn = 1u << 0,
  kModelSetForceFadeOut = 1u << 1,
  kModelSetCullA = 1u << 2,
  kModelSetCullB = 1u << 3,
  kModelSetNearHide = 1u << 4,
  kModelSetHasCloth = 1u << 6,
  kModelSetMidDepth = 1u << 7,
  kModelSetResetCloth = 1u << 8,
  kModelSetSettleCloth = 1u << 9,
  kModelSetKeepMatrices = 1u << 10,
  kModelSetNearRange = 1u << 11,
  kModelSetTallBox = 1u << 12,
  kModelSetFreshReset = 1u << 13,
  kModelSetFadeARises = 1u << 14,
  kModelSetNoUpdate = 1u << 15,
};

// State bits.
enum : u32 {
  kModelSetStateSecondLevel0 = 1u << 2,
  kModelSetStateSecondLevel1 = 1u << 3,
  kModelSetStateExcluded = 1u << 5,
  kModelSetStateClothRecorded = 1u << 8,
};

// The rig evaluator (game/rig's table) and the character's rig parameters;
// the resource is reference-counted.

class CCharaModelSet;

// A part's second data seen as entries: a 16-bit kind word and a value.
struct SPartSecondDataEntry {
  u16 kindWord = 0;  // bits 10-14: the kind
  u16 reserved = 0;
  f32 value = 0.0f;
};
// Second data that offers its entries (the texture contexts offer none).
class IPartSecondDataEntries {
 public:
  virtual std::span<SPartSecondDataEntry> GetSecondDataEntries() = 0;

 protected:
  ~IPartSecondDataEntries() = default;
};

// The detail levels of a model's second instances: its kind-1 mesh groups
// (0 without model data or groups).
u32 GetSecondaryLevelCount(const orgl::CModelData* data);
// The detail levels of a model's first instances: its kind-0 mesh groups.
u32 GetPrimaryLevelCount(const orgl::CModelData* data);

// One model submitted for drawing: the pass kind (the render list's split
// of its group: 0 opaque parts to one list and translucent parts to the
// other, 1 every part translucent, 2 every part opaque), depth, part key
// (the shader-slot offset of its parts), colour source and the mesh group
// the render list draws, linked after the entry before it.
struct SCharaDrawEntry {
  CGameCharaModel* model = nullptr;
  f32 depth = 0.0f;
  u32 passKind = 0;
  u32 partKey = 0;
  const void* colourSource = nullptr;  // null: white
  const SCharaDrawEntry* previous = nullptr;
  f32 colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // the source's colour at the submission
  SDrawMesh mesh;                            // the model's group, skinned from its joints
  // The mesh the render list draws: this entry's, or the same model's in
  // the other list of a two-list submission.
  const SDrawMesh* drawn = nullptr;
};

enum : u32 { kCharaPassSplit = kSplitByCounts, kCharaPassTranslucent = kSplitAllTranslucent,
             kCharaPassOpaque = kSplitAllOpaque };

// A draw list of one view that model sets submit to: entries from a buffer
// the owner keeps, their count and their depth range. Each entry goes on
// into the render list the list feeds (when it has one and it is open),
// which sorts it by shader slot and depth. A full list drops what is
// submitted (and counts it). The entries live until the next Begin.
class CCharaDrawList {
 public:
  CCharaDrawList(SCharaDrawEntry* buffer, u32 capacity, u32 view)
      : m_buffer(buffer), m_capacity(capacity), m_view(view) {
    assert(view < 2);
  }
  // Empties the list for a new frame; its entries go on into `target`.
  void Begin(CModelDrawList* target = nullptr);
  // `sharedMesh`, the mesh of the same model's entry in another list that
  // lives as long, is drawn instead of building the model's again.
  [[nodiscard]] bool Add(CGameCharaModel* model, f32 depth, u32 passKind, u32 partKey, const void* colourSource,
                         const SDrawMesh* sharedMesh = nullptr);

  u32 View() const { return m_view; }
  u32 Count() const { return m_count; }
  u32 Dropped() const { return m_dropped; }
  f32 MaxDepth() const { return m_maxDepth; }
  f32 MinDepth() const { return m_minDepth; }
  const SCharaDrawEntry* Entries() const { return m_buffer; }
  const SCharaDrawEntry* Last() const { return m_count ? &m_buffer[m_count - 1] : nullptr; }
  CModelDrawList* Target() const { return m_target; }

 private:
  SCharaDrawEntry* m_buffer;
  u32 m_capacity;
  u32 m_view;
  CModelDrawList* m_target = nullptr;
  u32 m_count = 0;
  u32 m_dropped = 0;
  f32 m_maxDepth = 0.0f;
  f32 m_minDepth = 0.0f;
};

// The mesh a part model draws: its kind-0 group, skinned from its joint
// matrices (the set's, which an index of the body's skeleton names), with
// its tint, colour pair and rmIndex.
void BuildPartDrawMesh(const CGameCharaModel& model, SDrawMesh* out);

// A doubly linked list of model sets through their list links, in take
// order (the model pools' active list) or draw order.
struct SCharaModelSetList {
  CCharaModelSet* head = nullptr;
  CCharaModelSet* tail = nullptr;
};

class CCharaModelSet {
 public:
  static constexpr u32 kMaxParts = 32;

  CCharaModelSet();
  CCharaModelSet(const CCharaModelSet&) = delete;
  CCharaModelSet& operator=(const CCharaModelSet&) = delete;

  void Reset();
  // Takes the skeleton, bind pose and bone matrices of the body model
  // (part 0) into the pose view.
  void BindBodyModel();
  [[nodiscard]] u32 SetRig(EvaluateSupportJointRig* evaluator, orgl::CResource* params);
  void ReleaseRig();
  // The second instances' detail level, chosen by the first part from the
  // first drawn one that exists: below three secondary levels level 0, else 1.
  void ChooseSecondLevel();
  void UpdateClothFlag();
  // mask >> 1 without the second instances that are missing or lack the
  // chosen secondary level.
  u32 FilterSecondListMask(u32 mask) const;
  // `mask` without the parts 1.. that are missing or have no more detail
  // levels than `level`; bit 0 (the body) as it is.
  u32 GetEffectiveMask(u32 mask, u32 level) const;

  // Per-part settings; missing parts are skipped.
  void SetRmIndexAll(u8 value);
  void SetRmIndexOf(u8 value, u32 part);
  void SetTintIndexAll(u8 value);
  void RestoreTintIndexAll();
  void SetDrawOptionAll(u8 value);
  void SetColourPairAll(u8 value);
  void ClearColourPairAll() { SetColourPairAll(0); }
  void SetPartFactor(u32 part, f32 value);
  void RefreshPartKeys();
  // The second data (texture context) of the parts from the first drawn one.
  void SetPartsSecondData(orgl::CResource* data);
  // In the second data of the parts from the first drawn one, every entry
  // whose kind (bits 10-14 of its kind word) is neither 1 nor 2 takes the
  // value; second data that offers no entries is left alone.
  void SetPartsSecondDataValue(f32 value);
  // The translation row of joint n; false (out untouched) without matrices.
  bool GetJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const;

  // Cloth over the parts from the first drawn one and the second instances.
  void UpdateClothParts(f32 a, f32 b, u32 w);
  void RestoreClothParts();
  void SetClothMoveLimitsAll(f32 linear, f32 angular);
  void ResetPartCloth(u32 part);
  // The same for second instance n, when it exists.
  void ResetSecondInstanceCloth(u32 index);
  void ResetClothAll();
  void RequestClothResetParts();
  void SetClothVector(const orgl::S_FLOAT_VECTOR4& v);
  void ClearClothVector() { SetClothVector({0.0f, 0.0f, 0.0f, 0.0f}); }

  // View state.
  void SetStateFlag(bool on, u32 view);
  u32 TestStateFlag(u32 view) const { return DrawBlock().state & ViewPass(view); }
  void UpdateFadeA(u32 view, f32 rate, f32 dt);
  void UpdateFadeB(u32 view, f32 rate, f32 dt);
  // Hands the set's fade value to every part model (-1: none of its own).
  void ApplyFade();
  // Stable insertion sort, nearest first, by the draw-side depth of the view
  // less the far bias.
  static void SortByDepth(SCharaModelSetList* list, u32 view);

  // Draw submission of the parts from the first drawn one that the
  // draw-side part mask shows; each takes the shared draw resource and the
  // draw tag, and a part's matrix override becomes the colour source of it
  // and of the parts after it. SubmitParts: list A, then B when given, at
  // list A's view depth, pass 0, each part's key. SubmitPartsToList: pass
  // `passKind`, the key override for every part (kOwnPartKey: each its own).
  static constexpr u32 kOwnPartKey = 0xFFFFFFFFu;
  void SubmitParts(CCharaDrawList* listA, CCharaDrawList* listB, const void* colour);
  void SubmitPartsToList(CCharaDrawList* list, u32 passKind, const void* colour, u32 keyOverride);
  // Every existing second instance of the mask at the list view's axial
  // distance, pass 2, key 0, no colour source.
  void SubmitSecondInstances(CCharaDrawList* list, u32 mask);
  // One entry into the list; false when it is full.
  static bool SubmitModelDraw(CCharaDrawList* list, CGameCharaModel* model, f32 depth, u32 passKind, u32 partKey,
                              const void* colour);

  // Parity: jobs write the block of the frame parity; the draw side reads
  // the block of the complement of the parity word's bit 0.
  u32 CurrentHalf() const { return *parity & 1u; }
  u32 NextHalf() const { return CurrentHalf() ^ 1u; }
  SCharaViewBlock& UpdateBlock(u32 frameParity) { return blocks[frameParity & 1u]; }
  const SCharaViewBlock& DrawBlock() const { return blocks[NextHalf()]; }
  SCharaViewBlock& DrawBlock() { return blocks[NextHalf()]; }

  MotionChannel channels[3];
  orgl::S_FLOAT_VECTOR4 boxMin{0.0f, 0.0f, 0.0f, 1.0f};  // first corner
  orgl::S_FLOAT_VECTOR4 boxMax{0.0f, 0.0f, 0.0f, 1.0f};  // second corner
  const orgl::S_FLOAT_MATRIX44* drawCulling = nullptr;
  SCharaPoseView poseView;
  // Posed: the model update finished a pose the frame draws (the joints'
  // matrices of the last frame).
  bool IsPosed() const { return poseView.previousJointMatrices != nullptr; }
  u32 scaleMode = 0;  // non-zero: per-axis scale accumulation
  void* clearedAfterScale = nullptr;
  SBodyShapeTable* bodyShape = nullptr;
  SCharaViewBlock blocks[2];
  u32 localParity = 0;
  const u32* parity = &localParity;
  f32 fadeValue = -1.0f;  // what ApplyFade hands the part models
  f32 fadeA[2] = {1.0f, 1.0f};
  f32 fadeB[2] = {1.0f, 1.0f};
  f32 fadeBLock[2] = {1.0f, 1.0f};
  u8 fadeAIn[2] = {}, fadeAOut[2] = {};
  u8 fadeBOut[2] = {}, fadeBIn[2] = {};
  u32 clearedWord = 0;
  // The value pair the follow camera's look preset compares (first minus
  // second); 1.0 each after a reset.
  f32 blendFactors[2] = {1.0f, 1.0f};
  f32 clothSettleTime = -1.0f;
  u32 flags = 0;
  u32 partCount = 0;
  u32 secondCount = 0;
  u32 secondLevel = 0;
  SPoseBuffer* poseRecord = nullptr;
  void* clearedPointer = nullptr;
  orgl::CResource* sharedDrawResource = nullptr;
  u32 drawTag = 0;
  u16 basePartKeys[kMaxParts] = {};
  u16 partKeys[kMaxParts] = {};
  // Per part, an alternative colour source of its draw submission (the
  // visual's per-part colour while the part fades); null: the caller's.
  const orgl::S_FLOAT_VECTOR4* partOverrides[kMaxParts] = {};
  CGameCharaModel* parts[kMaxParts] = {};
  CGameCharaModel* second[kMaxParts] = {};
  u32 secondListStart = 0;
  u8 frameBlockSwitch = 1;
  u32 firstDrawnPart = 1;
  u32 stateBits = 0;
  u32 layerMask = ~0u;
  u32 skinnedMask = 0;    // bit i: part i has a skinned skeleton
  u32 alternateMesh = 0;  // 1: the first drawn part draws its second mesh group
  u8 pairFlag = 0;
  EvaluateSupportJointRig* rig = nullptr;
  orgl::CResource* rigParams = nullptr;

  CCharaModelSet* listNext = nullptr;
  CCharaModelSet* listPrev = nullptr;

  // Per-part display state the character visual drives.
  f32 partPulseFactors[kMaxParts] = {};
  u8 partDisplayModes[kMaxParts] = {};
  u8 partPulseWords[kMaxParts] = {};
  orgl::S_FLOAT_VECTOR4 tint{0.0f, 0.0f, 0.0f, 0.0f};
  u32 hiddenWord = 0;  // above 0: hidden; flagged sound events stay silent
  u8 talk = 0;         // raised by some voice lines
  u8 displayMode = 0;  // 1: a duel voice line shows the talking display

 private:
  template <class F>
  void ForEachPart(u32 from, F&& f);
  template <class F>
  void ForEachSecond(F&& f);
  // The parts a submission draws, each prepared for drawing, with the colour
  // source in force for it.
  template <class F>
  void ForEachSubmittedPart(const void* colour, F&& f);
};
