#pragma once
// The grass and tree shaders: grass instances and the stage's trees sway
// through vertex-stage constants made from the wind records
// (engine/environment/vegetation_wind.h). The grass shader also binds two
// extra vertex-stage textures (ids 128 and 129); the tree shader tells its
// pixel stage which detail textures (ids 128-130) the draw carries.
//
// Per frame the stage calls, for each grass shader, SetWind, SetEyePosition,
// the clip setters and SetFarScale, then draws the grass scene; its tree
// renderer calls SetTreeParameters with its tree wind record.
#include <atomic>
#include <mutex>

#include "engine/environment/vegetation_wind.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader.h"
#include "engine/scene/shadow_map_shader.h"

namespace orgl {

enum E_GRASS_SHADER_SLOT : u32 {
  eGRS_WIND_CURRENT_DIR,
  eGRS_WIND_CURRENT_POWER,
  eGRS_EYE_POSITION,
  eGRS_FAR_CLIP_BEGIN,
  eGRS_FAR_CLIP_END,
  eGRS_NEAR_CLIP,
  eGRS_NEAR_THIN_OUT,
  eGRS_FAR_SCALE_BEGIN,
  eGRS_FAR_SCALE_END,
  eGRS_WIDTH_SCALE,
  eGRS_HEIGHT_SCALE,
  eGRS_PHASE,
  eGRS_OSC_PHASE,
  eGRS_ATTRIBUTE,
  eGRS_ATT_CACHE0,
  eGRS_ATT_CACHE1,
  eGRS_FIELD_RANGE,
  eGRS_PIGMENT_MAP_SCALE,
  eGRS_SLOTS
};

enum E_TREE_SHADER_SLOT : u32 {
  eTRE_WIND_DIR,
  eTRE_WIND_POWER,
  eTRE_BOX_OFFSET,
  eTRE_HEIGHT_OFFSET,
  eTRE_PHASE,
  eTRE_ATTRIBUTE1,
  eTRE_ATTRIBUTE2,
  eTRE_LEAF_CARD_DIR,
  eTRE_SCALE,
  eTRE_ENABLE_DETAIL,
  eTRE_SLOTS
};

// The texture ids of the grass's vertex-stage textures and the tree's details.
constexpr u32 kGrassVertexTextureIds[2] = {128, 129};
constexpr u32 kTreeDetailTextureIds[3] = {128, 129, 130};

// The one-float extra set both shader kinds attach (shared when the shader
// already holds one).
const S_SHADER_PARAM_LIST* VegetationDummyList();

class CGrassShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  static const S_SHADER_PARAM_LIST* GetParameterTable() { return OwnParameters(); }

  ~CGrassShader() override;  // releases the two vertex-stage textures
  void CommitChanges() override;
  // Ids 128 and 129 keep the texture (one reference) and its view.
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* view, CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetEyePosition(const S_FLOAT_VECTOR4& eye);
  void SetFarClipBegin(f32 value);
  void SetFarClipEnd(f32 value);
  void SetNearClip(f32 value);
  // Width and height scales are stored less 1, at least -1.
  void SetFarScale(f32 begin, f32 end, f32 widthScale, f32 heightScale);
  void SetFieldRange(const S_FLOAT_VECTOR4& range);
  void SetWind(const S_GRASS_WIND& wind);
  // Word 0 of the requested technique; a change selects the technique again.
  void SetStateWord0(u32 value);
  // A wind written from another thread, applied by the next commit.
  void PostWind(const S_GRASS_WIND& wind);

  const S_TEXTURE_BINDING* GetVertexTexture(u32 index) const { return m_vertexViews[index]; }

 protected:
  CShaderParameterTable* m_dummy = nullptr;  // one reference
  CResource* m_vertexTextures[2] = {};
  const S_TEXTURE_BINDING* m_vertexViews[2] = {};
  std::mutex m_windLock;
  S_GRASS_WIND m_pendingWind{};
  std::atomic<bool> m_windPending{false};
};

class CTreeShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  static const S_SHADER_PARAM_LIST* GetParameterTable() { return OwnParameters(); }

  ~CTreeShader() override;
  // tree_vEnableDetail from the texture-stage list, then the base commit.
  void CommitChanges() override;
  // Refuses shader-set files stored before "3000".
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

 protected:
  CShaderParameterTable* m_dummy = nullptr;  // one reference
};

class CPhysicallyBasedGrassShader : public CPhysicallyBasedShaderBase<CGrassShader> {
 public:
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
};

class CPhysicallyBasedTreeShader : public CPhysicallyBasedShaderBase<CTreeShader> {
 public:
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
};

// Trees drawn into shadow maps, swaying with the same tree constants.
class CTreeShadowMapShader : public CShadowMapShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters() { return CTreeShader::OwnParameters(); }
  static const S_SHADER_PARAM_LIST* GetParameterTable() { return OwnParameters(); }

  // The shadow-map shader's, then the tree defaults.
  [[nodiscard]] bool InitParameters() override;
};

// The tree constants from a record, on any shader whose own table starts
// with the tree table (tree, physically based tree, tree shadow map).
void SetTreeParameters(CShader* shader, const S_TREE_WIND& wind);
// The tree defaults on such a shader.
void SetTreeDefaults(CShader* shader);

}  // namespace orgl
