#pragma once
// The physically based shader family: CPhysicallyBasedShaderBase<T> adds to
// any shader class T an ambient map, up to eight weighted ambient specular
// maps and a per-view parameter object, and writes six constants from them
// before every draw. The standard, anisotropic and deferred-shading shaders
// instantiate it over CShader.
#include <algorithm>

#include "engine/shader/pb_parameters.h"
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CDX11Texture;

// The shared parameter descriptions of the template (slots from its first slot).
enum E_PB_SLOT : u32 {
  ePB_AMB_PARAM,
  ePB_AMB_OCC_RAT,
  ePB_AMB_SPC_WGT,
  ePB_AMB_SPC_NUM,
  ePB_AMB_DIF_SCL,
  ePB_AMB_SPC_SCL,
  ePB_SLOTS
};
extern const S_SHADER_PARAM_DESC kPhysicallyBasedParameters[ePB_SLOTS];

// The "MultiAmbientSpecularMap" description of a shader-set entry: its
// "Count" (clamped to minCount-8; *count untouched without one) and "Branch"
// (*branch untouched without one). False when the entry has no such block.
bool ReadMultiAmbientSpecularMapOption(const CShaderFile* file, u32* count, bool* branch, u32 minCount = 1);
// Mip count - 1 and 1 / width of a texture record; zeros for null.
void AmbientSpecularMapTerms(const S_TEXTURE_BINDING* texture, f32* mips, f32* inverseWidth);

template <class T>
class CPhysicallyBasedShaderBase : public T {
 public:
  static constexpr u32 kMaxSpecularMaps = 8;
  static constexpr u32 kMaterialMapId = 6, kAmbientMapId = 26, kSpecularMapId = 27;

  static const S_SHADER_PARAM_LIST* OwnParameters() {
    static const S_SHADER_PARAM_LIST list = ChainParameters(T::OwnParameters(), ePB_SLOTS, kPhysicallyBasedParameters);
    return &list;
  }

  void Destroy() override {
    this->SetTextureParameter(kAmbientMapId, nullptr, nullptr);
    for (u32 i = 0; i < kMaxSpecularMaps; ++i) SetAmbientSpecularMap(i, nullptr, nullptr, 0.0f);
    SetShaderParameter(nullptr);
    T::Destroy();
  }

  void CommitChanges() override {
    if (this->m_flags & CShader::kFlagTechniquePending) this->SelectTechnique();
    if (this->m_flags & CShader::kFlagPassGroupStale) this->RefreshPassGroup();
    CommitAmbient();
    T::CommitChanges();
  }

  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override {
    if (id == kAmbientMapId) {
      SetAmbientMap(texture, holder);
      return true;
    }
    if (id == kSpecularMapId) {
      SetAmbientSpecularMap(0, texture, holder, 1.0f);
      return true;
    }
    return T::SetTextureParameter(id, texture, holder);
  }

  bool SetMaterialTexture(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override {
    if (id == kMaterialMapId || id == kSpecularMapId) {
      SetAmbientSpecularMap(0, texture, holder, 1.0f);
      return true;
    }
    if (id == kAmbientMapId) {
      SetAmbientMap(texture, holder);
      return true;
    }
    return this->SetTextureParameter(id, texture, holder);
  }

  bool InitParameters() override {
    if (!T::InitParameters()) return false;
    m_firstSlot = CShaderParameterTable::CountSlots(T::OwnParameters());
    ReadMultiAmbientSpecularMapOption(this->m_file, &m_specularCount, &m_branch);
    m_weightRegisters = (m_specularCount + 3) / 4;
    if (this->m_ownTable) this->m_ownTable->AttachStorage(m_firstSlot + ePB_AMB_SPC_WGT, m_weights, sizeof m_weights);
    return true;
  }

  // True when the weight changed.
  bool SetAmbientSpecularMap(u32 index, const S_TEXTURE_BINDING* texture, CResource* holder, f32 weight) {
    if (index >= kMaxSpecularMaps) return false;
    if (index == 0 && texture != m_specularMaps[0]) AmbientSpecularMapTerms(texture, &m_ambient.z, &m_ambient.w);
    m_specularMaps[index] = texture;
    HoldResource(&m_specularHolders[index], holder);
    if (weight == m_weights[index]) return false;
    m_weights[index] = weight;
    m_weightsChanged = 1;
    return true;
  }
  void SetShaderParameter(CPhysicallyBasedShaderParameter* object) { HoldResource(&m_parameter, object); }

  CResource* m_ambientHolder = nullptr;
  CResource* m_specularHolders[kMaxSpecularMaps] = {};
  const S_TEXTURE_BINDING* m_ambientMap = nullptr;
  const S_TEXTURE_BINDING* m_specularMaps[kMaxSpecularMaps] = {};
  S_FLOAT_VECTOR4 m_ambient{0, 1, 0, 0};
  f32 m_weights[kMaxSpecularMaps] = {};
  u32 m_firstSlot = 0;
  u32 m_specularCount = 1;
  u32 m_weightRegisters = 1;
  bool m_branch = false;
  u8 m_weightsChanged = 0;
  CPhysicallyBasedShaderParameter* m_parameter = nullptr;

 private:
  void SetAmbientMap(const S_TEXTURE_BINDING* texture, CResource* holder) {
    m_ambientMap = texture;
    HoldResource(&m_ambientHolder, holder);
    m_ambient.x = texture ? 1.0f : 0.0f;
  }

  void CommitAmbient() {
    const u32 ambientSlot = BoundTextureSlot(this, kAmbientMapId);
    if (ambientSlot != CShader::kNoSlot) this->m_textureSlots[ambientSlot] = m_ambientMap;
    const u32 specularSlot = BoundTextureSlot(this, kSpecularMapId);
    // Only the maps that have a sampler count; the others are never bound.
    u32 bound = m_specularCount;
    if (specularSlot != CShader::kNoSlot) {
      bound = std::min(m_specularCount, CShader::kTextureSlots - specularSlot);
      for (u32 i = 0; i < bound; ++i) this->m_textureSlots[specularSlot + i] = m_specularMaps[i];
    }
    CShaderParameterTable* table = this->m_ownTable;
    if (!table) return;
    const CPhysicallyBasedShaderParameter* p = m_parameter;
    const f32 param[4] = {p ? m_ambient.x * p->m_ambientScaleX : m_ambient.x,
                          p ? m_ambient.y * p->m_ambientScaleY : m_ambient.y, m_ambient.z, m_ambient.w};
    const f32 occlusion[4] = {p ? p->m_occlusionRatioA : 1.0f, p ? 1.0f - p->m_occlusionRatioA : 0.0f,
                              p ? p->m_occlusionRatioB : 1.0f, p ? 1.0f - p->m_occlusionRatioB : 0.0f};
    static constexpr S_FLOAT_VECTOR4 kOnes{1, 1, 1, 1};
    table->SetShaderConstantVector(m_firstSlot + ePB_AMB_PARAM, param);
    table->SetShaderConstantVector(m_firstSlot + ePB_AMB_OCC_RAT, occlusion);
    table->SetShaderConstantVector(m_firstSlot + ePB_AMB_DIF_SCL, p ? &p->m_diffuseScale.x : &kOnes.x);
    table->SetShaderConstantVector(m_firstSlot + ePB_AMB_SPC_SCL, p ? &p->m_specularScale.x : &kOnes.x);
    if (m_weightsChanged) {
      const u32 slot = m_firstSlot + ePB_AMB_SPC_WGT;
      if (slot < table->m_slotCount && table->Slot(slot).valueState == eSVS_STORAGE)
        table->WidenDirtyRange(slot, 0, m_weightRegisters);
      m_weightsChanged = 0;
    }
    if (m_branch) {
      u32 n = 0;
      for (u32 i = 0; i < bound; ++i)
        if (m_specularMaps[i]) n = i + 1;
      table->SetShaderConstantWord(m_firstSlot + ePB_AMB_SPC_NUM, n);
    }
  }
};

// Technique records match on words 0-3, word 4 from 20 bytes, word 5 from 24.
class CPhysicallyBasedStandardShader : public CPhysicallyBasedShaderBase<CShader> {
 public:
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
};

// The standard shader with `vASp` (set by name by game code).
class CPhysicallyBasedAnisotropicShader : public CPhysicallyBasedStandardShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
};

// Full-screen deferred lighting: a screen texture (id 8), eight G-buffer
// textures (ids 128-135) and the inverse camera matrices `mP2W`, `mV2W`.
class CPhysicallyBasedDeferredShadingShader : public CPhysicallyBasedStandardShader {
 public:
  static constexpr u32 kGBufferTextures = 8;
  static constexpr u32 kScreenTextureId = 8, kGBufferFirstId = 128;
  enum : u32 { eDS_P2W = ePB_SLOTS, eDS_V2W };

  static const S_SHADER_PARAM_LIST* OwnParameters();
  void Destroy() override;
  [[nodiscard]] bool Begin() override { return BeginAndDirtyParameters(); }
  void CommitChanges() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
  void SetShadingFlag(bool on);
  void SetScreenTexture(CDX11Texture* texture);
  void SetGBufferTextures(CDX11Texture* const* textures, u32 count);

  // Selection, state, the inputs' slots and the inverse camera matrices: the
  // commit up to the template's; `skipClearedGBuffer` keeps the previous
  // binding of a G-buffer input that holds no texture.
  void CommitInputsAndCamera(bool skipClearedGBuffer);

  CResource* m_inputHolders[1 + kGBufferTextures] = {};  // the screen texture first
  const S_TEXTURE_BINDING* m_inputs[1 + kGBufferTextures] = {};
  S_FLOAT_MATRIX44 m_inverseViewProjection{};
  S_FLOAT_MATRIX44 m_inverseView{};
};

}  // namespace orgl
