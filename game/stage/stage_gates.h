#pragma once
// The stage gate (kind 2): up to five parts, chosen by part number, that
// vanish, slide, sink or swing about a hinge while a controller runs its
// timed open/close phases. Battle rules and event scenes drive it through
// SetOpenState (0 open, 1 close, 2 snap open, 3 snap closed, 4 remove); a
// request can reverse a movement only at its end. The gate keeps its own
// cell rectangle (widened by two cells across its opening) and swaps its
// record's local bounds between the closed and the open box.
#include "game/stage/stage_object.h"

inline constexpr u32 kGateSlots = 5;
inline constexpr u32 kGateEmptySlot = 0xFFFFFFFFu;
inline constexpr f32 kGateRecess = 130.0f;  // type 13 sinks into -z first
inline constexpr u16 kStageTypeBit5 = 1u << 5;

// Part numbers 5, 1, 2, 3, 4 with motion types 0, 2, 1, 3, 4, no sounds,
// 3 s; used when the placement names no record or one the table lacks.
const GateParams& GetBuiltInGateParams();

enum GatePhase : u8 { kGateOpening = 0, kGateClosing = 1, kGateOpen = 2, kGateClosed = 3 };

struct GateController {
  u8 request = kGateClosed;
  u8 phase = kGateClosed;
  const GateParams* params = nullptr;
  u32 loopSound = 0;  // 0: none
  i32 parts[kGateSlots] = {-1, -1, -1, -1, -1};
  f32 timer = 0.0f;
  f32 amount[kGateSlots] = {};
  orgl::S_FLOAT_VECTOR4 centre{0.0f, 0.0f, 0.0f, 1.0f};

  // One of the motion types leaves the gate solid until it rests open.
  bool StaysSolidWhileOpening() const;
};

class CStageGateBase : public CStageObject {
 public:
  explicit CStageGateBase(u16 typeBits) : CStageObject(typeBits) {}
  ~CStageGateBase() override;
  // The smaller of the values of the parts numbered 1 and 2 into both.
  void EqualisePartValue(u32 index) override;

  GateController* m_controllers = nullptr;
  u32 m_controllerCount = 0;
};

class CStageGate : public CStageGateBase {
 public:
  explicit CStageGate(u16 typeBits);

  [[nodiscard]] static bool Init(CStageGate* gate, const StageObjectBuildContext& context);

  void GetCellRect(i32 out[4]) const override;
  void GetHeightRange(f32 out[2]) const override;
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;
  void SetOpenState(u32 mode) override;
  // The gate's animations are its open states 0-3 (0 opens, 3 snaps shut);
  // other numbers name none.
  void Notify(u32 animation, u32 b, u32 c, u32 d) override;
  virtual void RemoveAllParts();  // 43
  virtual void OnOpening() {}     // 44
  virtual void OnClosing() {}     // 45

  // The phase machine; true when a part moved.
  bool RunControllers(f32 step);
  void SetControllerPose(GateController* c, bool opened);
  void PoseControllerParts(GateController* c, f32 progress);
  // The part's world matrix for its slot's motion at the amount (degrees
  // for rotations).
  void MovePart(GateController* c, u32 slot, f32 amount);

  GateController m_controller;
  i32 m_rect[4] = {};
  orgl::S_FLOAT_VECTOR4 m_openBounds[2] = {};    // centre, half extent
  orgl::S_FLOAT_VECTOR4 m_closedBounds[2] = {};
  f32 m_heights[2] = {};

 private:
  void BindController(GateController* c, const GateParams* params);
  void ComputeControllerCentres();
  void PlayGateSound(const GateController& c, u16 index, bool loop, GateController* owner);
  void FadeLoop(GateController* c);
  // The part's hinge (its first anchor); false when it has none.
  bool GetHinge(u32 part, orgl::S_FLOAT_VECTOR4* out) const;
  bool GetPartBox(u32 part, orgl::S_FLOAT_VECTOR4* centre, orgl::S_FLOAT_VECTOR4* half) const;
};

CStageObject* CreateStageGate(const StageObjectBuildContext& context);
