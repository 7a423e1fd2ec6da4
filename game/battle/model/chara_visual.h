#pragma once
// What a character shows of itself beside effects and sounds: its model set
// and the per-part colour fades, brightness pulses and whole-model tint it
// drives there. Every character embeds two: the body and the afterimage.
#include "game/battle/battle_param_tables.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/swing_point.h"

class CCharaIkRig;
class CCharaLegIk;
class CMountIk;
class CFigureBeam;
class CStage;
struct CCharaLookRecord;
struct SCharaModelEntry;

// A custom character's colour ramps into the ramp slots of a texture set
// (4, 5 and 7, or 5, 6 and 8 for a set of 9 or 13 slots) by its record's
// ramp bytes and family; nothing without the store, for a set of fewer than
// 8 slots or when the store finds no ramp for the bytes.
void ApplyColourRamps(orgl::CResource* textures, const CCharaLookRecord& record);

// While non-zero every visual keeps its second mesh group (event scenes).
void SetAlternateMeshFreeze(u32 word);

// Logical joints of a model's joint map: slots the model entry's named
// joints fill, 65535 for none.
constexpr u32 kLogicalJointSlots = 512;
constexpr u16 kNoLogicalJoint = 65535;

class CCharaVisual {
 public:
  static constexpr u32 kParts = CCharaModelSet::kMaxParts;
  enum ESource : u8 { eSOURCE_MODEL_ID, eSOURCE_MOUNT, eSOURCE_MODEL_INFO, eSOURCE_CUSTOM };
  // Mounts from here take their model from model 1564 on; below, 14 and 15
  // have models of their own and the others model 828 with mount parts.
  static constexpr u32 kFirstNumberedMount = 16;
  // Added on every side of the parts' box.
  static constexpr f32 kBoundsMargin = 50.0f;

  CCharaVisual();
  virtual ~CCharaVisual() = default;
  CCharaVisual(const CCharaVisual&) = delete;
  CCharaVisual& operator=(const CCharaVisual&) = delete;

  // ---- creation (each releases what was built first; false gives back
  // everything it took)
  // Model `modelId` with its own textures; with a rig its support-joint
  // rig; per-instance model data gives every part a private copy with its
  // own colour records.
  // With leg IK, a skeleton that names both legs' joints gets its leg IK.
  [[nodiscard]] bool CreateFromModelId(u32 modelId, bool withRig, bool perInstanceData, u32 instanceWord,
                                       bool withLegIk = false);
  [[nodiscard]] bool CreateMount(u32 mountNumber, u32 instanceWord);
  // The parts of model-info entry (id + index byte), from the part-model
  // cache; model 830 with a second body, else 829.
  [[nodiscard]] bool CreateFromModelInfo(u8 group, u32 modelInfoId, u8 colour, u8 index, bool secondBody,
                                         u32 instanceWord);
  // The player-made character of a 116-byte custom record: model 832 + the
  // record's body byte with its parts from the record's appearance slots,
  // the record's rig, and spring joints when record byte 112 is 1. The
  // record is read, not kept past the creation (the pointer is, for
  // lookups). Unless the compositor already holds the record, its layers are
  // composed first, at once with `composeNow`, else queued.
  [[nodiscard]] bool CreateFromCustomRecord(const CCharaLookRecord* record, bool composeNow, u32 instanceWord);
  // Gives back the springs, figure planes, rig, part models, joint map and
  // model set of a creation path; harmless twice, and a model set handed in
  // from elsewhere is left alone.
  virtual void Release();

  // ---- parts of the creation
  [[nodiscard]] bool BuildModelParts(bool perInstanceData);
  // Mounts 0-13: model 828's two parts, then the part models of the mount's
  // row, all with the mount's own part textures.
  [[nodiscard]] bool BuildMountParts();
  [[nodiscard]] bool BuildModelInfoParts();
  // Part 0 from the model's entry without textures, then one part per
  // appearance slot the resolved record names (part-model 431 + the slot
  // entry's model word, texture set 3062 + its texture word + variant).
  [[nodiscard]] bool BuildAppearanceParts();
  // The compositor's four layers of the resolved record (layer 1: slot 2
  // under slots 1, 15 and the two parameter-3 overlays; layer 3: parameter
  // 5 under 6; layers 2 and 0: parameters 4 and 0), each over the two base
  // tones of parameters 13 and 14; at once or queued. Nothing without a
  // compositor.
  void ComposeAppearance(bool now);
  // Every part but the body: the colour-controlled meshes' "ccrACol" and
  // "ccrMCol" records take colours 1 and 0 of the record's row.
  void ApplyCustomColours();
  // The model set's box: every part's from the first drawn one, 50 wider.
  void ComputeBounds();
  // The pose buffer for the body's joints, the parents the pose step reads
  // and the logical joints of the model entry; false without a buffer.
  [[nodiscard]] bool BuildJointMap(const SCharaModelEntry* entry);
  static void ClearJointMapRecords(SPoseBuffer* map);
  void FlagSkinnedParts();
  // The support-joint rig of the model and its rig set's parameters; none
  // when either is missing (the result is not used).
  void SelectRig();
  // The skeleton joint a logical joint names; -1 for none.
  i32 GetSkeletonJoint(u32 logical) const;
  // The joints' own parent indices back into the pose records.
  void RestoreJointParents();

  // ---- leg IK
  // The leg IK over the joints of logical slots 3, 5, 7, 25 and 4, 6, 8, 26.
  // A skeleton without them gets none (true); false only when the IK cannot
  // be had.
  [[nodiscard]] bool CreateLegIk();
  void ReleaseLegIk();
  // Bit 14 of the common record's first word: the model's feet turn toward
  // the ground's normal (false without a record).
  static constexpr u32 kCommonFootSolverBit = 1u << 14;
  bool CommonRecordTurnsFeet() const;
  // The working pose's legs solved in `mode` (ECharaLegIkMode) under the
  // world frame (at the character's ground position), the reference point
  // below the root joint on that ground. Nothing without the leg IK or
  // before the model set has matrices. True when the pose changed.
  bool UpdateLegIk(const orgl::S_FLOAT_MATRIX44& world, u32 mode, const CStage* stage);

  // ---- full-body IK rig: made with the leg IK for a skeleton that carries
  // the rig's body (none otherwise, true); false only when the rig cannot be
  // had for memory.
  [[nodiscard]] bool CreateIkRig();
  void ReleaseIkRig();
  // The working pose solved by the rig under the world frame (at the
  // character's ground position), its feet on the stage's ground. Nothing
  // without the rig or before the model set has matrices. True when the pose
  // changed.
  bool UpdateIkRig(const orgl::S_FLOAT_MATRIX44& world, const orgl::S_FLOAT_VECTOR4& facing, f32 seconds,
                   const CStage* stage);

  // ---- mount IK: the mount's body pitched along the ground
  // Mounts below 13 and from 16, except 22 and 23.
  static bool HasMountIk(u32 mountNumber) {
    return (mountNumber < 13 || mountNumber >= kFirstNumberedMount) && mountNumber != 22 && mountNumber != 23;
  }
  [[nodiscard]] bool CreateMountIk();
  void ReleaseMountIk();
  // The mount's pose pitched toward the slope from ground[0] (hind) to
  // ground[1] (fore) under the ground frame `world`; see CMountIk::Update.
  bool UpdateMountIk(f32 seconds, u32 mode, const orgl::S_FLOAT_MATRIX44& world,
                     const orgl::S_FLOAT_VECTOR4 (&ground)[2], f32 weight);

  // ---- spring joints (both or neither)
  [[nodiscard]] bool CreateSpringJoints();
  void ReleaseSpringJoints();
  void UpdateSpringJoints(u32 logicalA, u32 logicalB, f32 seconds);
  // The same on two skeleton joints of the pose (0 or below: none).
  void StepSpringJointsAt(i32 jointA, i32 jointB);

  // ---- figure planes: one from the figure pool for each empty slot
  void AcquireFigurePlanes();
  bool HasFigurePlane(u32 n) const { return n < 2 && figurePlanes[n] != nullptr; }
  CFigureBeam* GetFigurePlane(u32 n) const { return n < 2 ? figurePlanes[n] : nullptr; }

  // The second mesh group is drawn near the camera (the word 1) and the
  // first beyond the view's limit (0).
  void UpdateAlternateMesh(f32 cameraDistance, bool twoViews);

  // Every part back to white; start and target colours are kept.
  void ResetPartColours();
  void StartPartColourFade(u32 part, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to,
                           f32 duration, bool loop);
  void StartColourFadeAll(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 duration,
                          bool loop);
  // Immediate: back to white at once. Otherwise each fading part fades to
  // `neutral` over 0.5 and then lets go of its colour.
  void EndColourFadeAll(bool immediate, const orgl::S_FLOAT_VECTOR4& neutral);
  void EndPartColourFade(u32 part, bool immediate, const orgl::S_FLOAT_VECTOR4& neutral);
  // True when any part faded.
  bool UpdateColourFades(f32 step);

  void StartPulse(u8 displayMode, f32 baseFactor, f32 halfPeriod);
  void StopPulse(u32 part);
  void StopPulseAll();
  void UpdatePulse(f32 step);

  void SetTint(f32 intensity, const orgl::S_FLOAT_VECTOR4& colour) {
    tintIntensity = intensity;
    tintColour = colour;
  }
  void ClearTint() { tintIntensity = 0.0f; }
  void ApplyTint();

  // The translation row of a joint of this or the previous frame's
  // matrices; false (out untouched) when there are none.
  bool GetVisualJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const;
  bool GetPreviousJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const;
  void SetSpringStep(f32 seconds, u32 count) {
    if (!springEnabled) return;
    springStepSeconds = seconds;
    springStepCount = count;
  }

  CCharaModelSet* modelSet = nullptr;
  i16 modelId = -1;
  i16 textureId = -1;
  ESource sourceKind = eSOURCE_MODEL_ID;
  u32 mountNumber = 0;
  u8 modelInfoGroup = 0, modelInfoColour = 0, modelInfoIndexByte = 0;
  u32 modelInfoId = 0;
  i32 modelInfoIndex = -1;
  u32 modelInfoExtra = 0;
  const CCharaLookRecord* customRecord = nullptr;  // creation kind 3
  u32 composed = 0;  // the compositor held the record's layers at creation
  SBodyShapeTable* appearance = nullptr;  // the pooled body shape of kind 3, also the model set's
  const u8* commonRecord = nullptr;
  const ModelSetParams* modelParams = nullptr;
  CSwingPoint* springs[2] = {};
  CFigureBeam* figurePlanes[2] = {};
  CCharaLegIk* legIk = nullptr;
  CCharaIkRig* ikRig = nullptr;
  CMountIk* mountIk = nullptr;
  bool inUse = false;  // the afterimage holder is showing a copy
  bool ownsModelSet = false;  // the model set came from the pools (a creation path)
  u32 parameterFlags = 0;  // the model-set parameters' flags (ModelSetParams::kFlag*)
  u32 commonFlags = 0;     // the common record's flags (0x10000: kept figure)

  orgl::S_FLOAT_VECTOR4 colour[kParts];
  orgl::S_FLOAT_VECTOR4 startColour[kParts];
  orgl::S_FLOAT_VECTOR4 targetColour[kParts];
  f32 fadeDuration[kParts] = {};
  f32 fadeElapsed[kParts] = {};
  u32 fadeMask = 0, loopMask = 0, endClearMask = 0;

  f32 pulseHalfPeriod[kParts] = {};
  f32 pulsePhase[kParts] = {};
  f32 pulseFactor[kParts] = {};
  u32 pulseActive = 0, pulseEnabled = 0, pulseRising = 0;
  f32 pulseClock = 0.0f;

  orgl::S_FLOAT_VECTOR4 tintColour{0.0f, 0.0f, 0.0f, 0.0f};
  f32 tintIntensity = 0.0f;

  u32 springEnabled = 1;
  f32 springStepSeconds = 0.0f;
  u32 springStepCount = 0;

 private:
  [[nodiscard]] bool Begin(ESource kind);
  [[nodiscard]] bool Fail();
  [[nodiscard]] bool Finish(const SCharaModelEntry* entry, bool withRig, u32 instanceWord, bool withLegIk = false);
  [[nodiscard]] CGameCharaModel* TakePart(orgl::CModelData* data, orgl::CResource* textures, CGameCharaModel* body,
                                          bool perInstanceData);
  bool HasPart(u32 i) const { return modelSet && i < modelSet->partCount && i < kParts && modelSet->parts[i]; }
  void ResetPart(u32 i);
};
