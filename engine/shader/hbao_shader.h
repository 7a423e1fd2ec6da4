#pragma once
// Screen-space ambient occlusion by horizon-based sampling of the depth
// buffer, with a depth-aware blur. One object runs the frame's whole chain
// of up to five passes (linear depth, a second preparation pass, the
// occlusion pass and two blur passes), each into its own target or as
// compute work; it chooses the targets, states and constants of every pass.
//
// Per frame: SetCameraParameters and the option setters, Begin,
// ResolvePassCount (builds the pass list), per pass i BeginPass(i),
// CommitChanges, draw or dispatch, ResetPass; EndPass (clears the list),
// End.
#include "engine/gfx/context.h"
#include "engine/shader/shader.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11Texture;
struct S_CAMERA;

class CHorizonBasedAmbientOcclusionShader : public CShader {
 public:
  // Own constants.
  enum : u32 {
    eAO_RESOLUTION,
    eAO_DEPTH,
    eAO_VIEW,
    eAO_RADIUS,
    eAO_RAY,
    eAO_OCC,
    eAO_BLUR,
    eAO_SWITCH_REF,
    eAO_RADIUS2,
    eAO_COUNT
  };
  // Pass kinds; a kind is also the pass index in the shader-set entry.
  enum : u32 {
    ePASS_LINEAR_DEPTH,
    ePASS_SECOND,
    ePASS_OCCLUSION,
    ePASS_BLUR1,
    ePASS_BLUR2,
    ePASS_COMPUTE_BLUR1,
    ePASS_COMPUTE_BLUR2,
  };
  // Texture parameter ids.
  static constexpr u32 kSourceId = 128, kNormalId = 129, kNoiseId = 130, kBlurInputId = 131, kReferenceId = 132;
  static constexpr u32 kParameterSets = 8;
  static constexpr u32 kMaxPasses = 5;
  static constexpr u32 kNoViewFormat = 113;
  static constexpr u32 kMaxBlurWidth = 33;

  struct S_PARAMETER_SET {
    f32 radius = 50.0f;
    f32 screenRadiusLimit = 0.1f;
    i32 steps = 6;
    f32 angleBias = 0.17453292f;  // radians
    f32 occlusionX = 2.0f;
    f32 occlusionY = 1.0f;
    f32 secondRadius = 50.0f;
    f32 fadeStart = 0.0f;
    f32 fadeEnd = 1.0f;
  };

  CHorizonBasedAmbientOcclusionShader() { m_flags |= kFlagClassOption; }
  ~CHorizonBasedAmbientOcclusionShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  // ---- virtual operations
  [[nodiscard]] bool Begin() override;
  u32 ResolvePassCount() override;
  void EndPass() override;
  [[nodiscard]] bool BeginPass(u32 pass) override;
  void ResetPass() override;
  void CommitChanges() override;
  bool GetDispatchSize(u32* x, u32* y, u32* z) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // ---- resources (the new object gains its reference before the old one
  // loses its own)
  void SetDepthTexture(CDX11Texture* texture) { Hold(&m_depth, texture); }
  void SetDepthViewFormat(u32 format) { m_depthViewFormat = format; }
  void SetNormalTexture(CDX11Texture* texture, u32 mode);
  void SetReferenceTexture(CDX11Texture* texture) { Hold(&m_reference, texture); }
  // The noise texture is the holder's texture record.
  void SetNoiseTexture(CDX11Texture* holder);
  void SetLinearDepthTarget(CDX11Texture* target, bool skip);
  void SetSecondTarget(CDX11Texture* target, bool skip);
  void SetOcclusionTargetA(CDX11Texture* target) { Hold(&m_occlusionA, target); }
  void SetOcclusionTargetB(CDX11Texture* target) { Hold(&m_occlusionB, target); }
  void SetBlurTarget(CDX11Texture* target) { Hold(&m_blurTarget, target); }
  void SetComputeBlurTarget(CDX11Texture* target) { Hold(&m_computeBlurTarget, target); }

  // ---- options (technique words change only when their record is long
  // enough; a changed word requests technique selection)
  void SetNormalMode(u32 mode);
  void SetNormalEnable(bool on);
  void SetDirections(i32 count, bool dynamic);
  void SetBlurWidth(u32 width, bool dynamic);
  void SetBlurMode(bool on);
  void SetBlurSharpness(f32 sharpness) { m_blurSharpness = sharpness; }
  void SetComputeBlur(bool on) { m_computeBlur = on; }
  void SetInterleaved(bool on) { m_interleaved = on; }
  void SetLinearDepth(bool on);
  void SetFilteredSource(bool on);
  void SetWord9(u32 value) { SetWord(9, value); }
  void SetSetMask(u32 value) { SetWord(10, value); }
  void SetReferenceMode(u32 value) { SetWord(11, value); }
  void SetSetCount(u32 value) { SetWord(12, value); }
  void SetWord13(u32 value) { SetWord(13, value); }
  void SetFadeEnable(bool on) { SetWord(15, on ? 1 : 0); }
  // Indices of 8 and beyond are ignored.
  void SetSwitchRef(u32 index, i32 value);
  // Parameter set i (null from 8 on); the game writes its fields.
  S_PARAMETER_SET* GetParameterSet(u32 index) { return index < kParameterSets ? &m_sets[index] : nullptr; }
  void SetCameraParameters(const S_CAMERA& camera, const S_VIEWPORT& viewport);

  // A 4 x 4 rotation-noise texture: bytes 1 and 2 of each texel from the
  // generator x = x * 69069 + 1 (from 1), bytes 0 and 3 zero. Null when
  // creation or the lock fails.
  [[nodiscard]] static CDX11Texture* CreateRandomTexture(CDX11GraphicsDevice* device);

  // ---- reads
  u32 GetPassListCount() const { return m_passCount; }
  u32 GetPassKind(u32 i) const { return i < m_passCount ? m_passes[i] : ~0u; }
  u32 GetBlurWidth() const { return m_blurWidth; }
  u32 GetRequestedWord(u32 i) const;
  // The target a pass kind draws into (null for the second blur, which
  // draws into the current target, and for a kind without one).
  CDX11Texture* GetPassTarget(u32 kind) const;
  CDX11Texture* GetDepthTexture() const { return m_depth; }

 private:
  static void Hold(CDX11Texture** held, CDX11Texture* next);
  void SetWord(u32 i, u32 value);
  void UpdateNormalWord();
  void UpdateBlurWord();
  u32 CurrentKind() const;
  CDX11Texture* SourceOf(u32 kind) const;
  CDX11Texture* BlurInputOf(u32 kind) const;
  void BindSource(u32 id, u32 computeSlot, u32 kind, CDX11Texture* texture, bool filtered);
  void CommitPass(u32 kind);
  void ComputeParameterSets(f32 width, f32 height);
  void RestorePassStates(u32 kind);

  CDX11Texture* m_depth = nullptr;
  u32 m_depthViewFormat = kNoViewFormat;
  CDX11Texture* m_normal = nullptr;
  u32 m_normalMode = 0;
  CDX11Texture* m_reference = nullptr;
  CDX11Texture* m_noiseHolder = nullptr;
  const S_TEXTURE_BINDING* m_noise = nullptr;
  CDX11Texture* m_linearDepthTarget = nullptr;
  u8 m_skipLinearDepth = 0;
  CDX11Texture* m_secondTarget = nullptr;
  u8 m_skipSecond = 0;
  CDX11Texture* m_occlusionA = nullptr;
  CDX11Texture* m_occlusionB = nullptr;
  CDX11Texture* m_blurTarget = nullptr;
  CDX11Texture* m_computeBlurTarget = nullptr;
  S_PARAMETER_SET m_sets[kParameterSets];
  u8 m_interleaved = 1;
  i32 m_directions = 8;
  u8 m_dynamicDirections = 1;
  u32 m_blurWidth = 17;
  u8 m_dynamicBlurWidth = 1;
  f32 m_blurSharpness = 10.0f;
  u8 m_computeBlur = 0;
  u32 m_computeSourceSlot = kNoSlot;
  u32 m_computeBlurInputSlot = kNoSlot;
  u32 m_groupWidth = 320;
  S_FLOAT_VECTOR4 m_radius[kParameterSets] = {};
  S_FLOAT_VECTOR4 m_radius2[kParameterSets] = {};
  S_FLOAT_VECTOR4 m_ray[kParameterSets] = {};
  S_FLOAT_VECTOR4 m_occ[kParameterSets] = {};
  i32 m_switchRef[kParameterSets] = {};
  u32 m_passCount = 0;
  u32 m_passes[kMaxPasses] = {};
  // The context state of the current pass, restored by ResetPass.
  S_VIEWPORT m_savedViewport{};
  u8 m_hasViewport = 0;
  u8 m_savedDepthTest = 0;
  u8 m_savedColourMask = 0;
  u8 m_savedBlend = 0;
  u8 m_targetOpened = 0;
  u32 m_closeFlag = 1;
};

}  // namespace orgl
