#pragma once
// Billboards and sprites ("Billboard", "BillboardShadow"): before each draw
// the accessory turns a flat model towards the camera (or, in a shadow
// pass, the light) by recomputing the matrices its vertex program reads
// from the object's world matrix and the camera; optionally a direction
// turned in steps for stepped effects. "Type" chooses one of eleven
// implementations.
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CBillboardAccessory : public CShaderAccessory {
 public:
  static constexpr i32 kMaxType = 11;
  // Parameter slots a type adds before the switch additions.
  static u32 BaseConstantCount(i32 type);
  // Slots for the options as the creator reports them: the type's base
  // plus 1 for a non-zero "Switch" (2 when it is 4), whatever the type.
  static u32 ConstantCount(const S_SHADER_ACCESSORY_DESC& desc);

  // Null without "Type" or "S3D" where it is read.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);

  // Rows normalize(up x d), normalize(up), their cross product, (0, 0, 0, 1).
  static void BuildFacingBasis(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* up);
  // The look-direction basis facing the light whose world-to-projection
  // matrix is `light`.
  static void BuildLightFacingBasis(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* light, const S_FLOAT_VECTOR4* up);
  // (x, z) normalised and turned by the switch mode into (c, e); `step` is
  // "BbStep" (null when the programs do not read it).
  static void ComputeStepDirection(f32 x, f32 z, i32 mode, const f32* step, f32* out);

  i32 m_type = 0;
  i32 m_switch = 0;
  u8 m_s3d = 0;

 protected:
  // Appends the set's names: its base count plus the switch additions.
  const S_SHADER_PARAM_LIST* AppendSet(const S_SHADER_PARAM_LIST* previous, const S_SHADER_PARAM_DESC* names,
                                       u32 baseCount);
  // "BbDir" and "BbStep" defaults; `base` is the set's base count.
  void InitStep(CShaderParameterTable* table, u32 base) const;
  // Writes "BbDir" from the source direction when the mode asks for it.
  void UpdateStep(CShaderParameterTable* table, u32 base, f32 x, f32 z) const;

  S_SHADER_PARAM_LIST m_node{};
};

// ---- parameter sets ---------------------------------------------------------------------------------

// The local-to-world and local-to-projection matrices whose first three
// rows are "mBbL2W" and "mBbL2P" (the first two slots of a set).
struct S_BILLBOARD_MATRICES {
  S_FLOAT_MATRIX44 l2w{};
  S_FLOAT_MATRIX44 l2p{};
  // Both identity, attached as the storage of the slots from `first`.
  void Attach(CShaderParameterTable* table, u32 first);
  // L2W = M, L2P = M x Q, both marked for upload.
  void Set(CShaderParameterTable* table, u32 first, const S_FLOAT_MATRIX44* m, const S_FLOAT_MATRIX44* q);
  // Marks the three rows of both for upload.
  static void Mark(CShaderParameterTable* table, u32 first);
  static bool InUse(const CShaderParameterTable* table, u32 first);
};

// "mBbL2W", "mBbL2P" (three rows each, of the two matrices), "BbDir", "BbStep".
class CBillboardDefaultParamAccessoryImplement : public CBillboardAccessory {
 public:
  static constexpr u32 kBase = 2;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void SetMatrices(CShaderParameterTable* table, const S_FLOAT_MATRIX44* m, const S_FLOAT_MATRIX44* q) {
    m_matrices.Set(table, m_node.first, m, q);
  }
  void UpdateStepDirection(CShaderParameterTable* table, f32 x, f32 z) const { UpdateStep(table, kBase, x, z); }
  bool InUse(const CShaderParameterTable* table) const { return S_BILLBOARD_MATRICES::InUse(table, m_node.first); }

  S_BILLBOARD_MATRICES m_matrices;
};

// The default set with "BbScl" before "BbDir".
class CBillboardUseW2VParamAccessoryImplement : public CBillboardAccessory {
 public:
  static constexpr u32 kBase = 3;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void SetMatrices(CShaderParameterTable* table, const S_FLOAT_MATRIX44* m, const S_FLOAT_MATRIX44* q,
                   const f32* scale);
  void UpdateStepDirection(CShaderParameterTable* table, f32 x, f32 z) const { UpdateStep(table, kBase, x, z); }
  bool InUse(const CShaderParameterTable* table) const;

  S_BILLBOARD_MATRICES m_matrices;
};

// "BbPos", "BbAxisY", "BbL2WScl", "BbDir", "BbStep": the program orients.
class CBillboardUsePosParamAccessoryImplement : public CBillboardAccessory {
 public:
  static constexpr u32 kBase = 3;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
};

// ---- implementations by "Type" ----------------------------------------------------------------------

class CSpriteAccessoryImplement final : public CBillboardUseW2VParamAccessoryImplement {  // 0
 public:
  void Commit(CShader* shader) override;
};
class CBillboardAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {  // 1
 public:
  void Commit(CShader* shader) override;
};
class CEyeOrientBillboardAccessoryImplement final : public CBillboardUsePosParamAccessoryImplement {};  // 2
class CSpriteShadowAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {      // 3
 public:
  void Commit(CShader* shader) override;
};
class CBillboardShadowAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {  // 4, 5
 public:
  void Commit(CShader* shader) override;
};
class CSpriteShadowTypeCAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {  // 6
 public:
  void Commit(CShader* shader) override;
};
class CBillboardShadowTypeCAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {  // 7
 public:
  void Commit(CShader* shader) override;
};
class CEyeOrientBillboardShadowTypeCAccessoryImplement final : public CBillboardUsePosParamAccessoryImplement {};  // 8
class CNoRotationBillboardAccessoryImplement final : public CBillboardAccessory {};  // 9
class CSpriteWithRollAccessoryImplement final : public CBillboardUseW2VParamAccessoryImplement {  // 10
 public:
  void Commit(CShader* shader) override;
};
class CBillboardWithRollAccessoryImplement final : public CBillboardDefaultParamAccessoryImplement {  // 11
 public:
  void Commit(CShader* shader) override;
};

// ---- creators ---------------------------------------------------------------------------------------

class CBillboardAccessoryCreator : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const override;
  // The class of the type; a missing or out-of-range type reports the
  // base (creation refuses it anyway).
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const override;
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 protected:
  explicit CBillboardAccessoryCreator(const char* name) : CShaderAccessoryCreator(name) {}
};

class CBillboardShadowAccessoryCreator final : public CBillboardAccessoryCreator {
 public:
  static void Register();

 private:
  CBillboardShadowAccessoryCreator() : CBillboardAccessoryCreator("BillboardShadow") {}
};

}  // namespace orgl
