#pragma once
// Wet and dirty materials ("Weathering"): one process-wide weather
// parameter (wetness, colours, weather direction, dirt amounts, blend
// setting) combined before every draw with the material's own weathering
// parameters: the packed wet colour, up to four faded dirt layers, the side
// of the object the dirt falls on (from its yaw against the weather and the
// camera), the dirt texture and the channels it packs. A standard and a
// physically based implementation, chosen by "IsPB".
#include "engine/shader/shader_accessory.h"

namespace orgl {

// The scene's weather, shared by every weathering accessory; the game
// writes the fields directly.
class CWeatheringParameter : public CResource {
 public:
  // One reference; a null allocator is the system object's. Null when
  // allocation fails.
  [[nodiscard]] static CWeatheringParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  S_FLOAT_VECTOR4 m_wetColour{0, 0, 0, 1};  // w: the wet scale
  f32 m_wetness = 0.0f;
  i32 m_wetMode = 0;
  u32 m_blendIndex = 0;
  f32 m_blendWeight = 0.0f;
  f32 m_dirtAmounts[4] = {};
  f32 m_dirtTextureParams[4] = {1, 1, 1, 1};
  f32 m_weatherDirection[3] = {0, 0, 1.0f};

 private:
  CWeatheringParameter() = default;
};

class CWeatheringAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kLayers = 4;
  static constexpr u32 kFadeInputs = 8;  // per layer
  static constexpr u32 kDirtMapId = 50;
  static constexpr u32 kChannelBlockTag = 8;
  enum : u32 {
    eWT_WET,
    eWT_PACKED_WET,
    eWT_DIRT_FADES,
    eWT_LAYER_FADES,
    eWT_PACKED_FADES,
    eWT_TEXTURE_PARAMS,
    eWT_DIRT_PARAMS,
    eWT_COMMON
  };
  // The slots after the common ones: standard and physically based.
  enum : u32 { eWT_HSV = eWT_COMMON, eWT_TURN, eWT_AUTO_CONTROL, eWT_STANDARD_COUNT };
  enum : u32 {
    eWTPB_BLEND = eWT_COMMON,
    eWTPB_PACKED_BLEND,
    eWTPB_WEIGHTS,
    eWTPB_HSV,
    eWTPB_TURN,
    eWTPB_AUTO_CONTROL,
    eWTPB_COUNT
  };

  struct S_OPTIONS {
    u32 dirtMode = 0;  // 0 wet only, 1 dirt with its texture, else dirt without
    u8 autoDirt = 0, blendMode = 0, blendWeight = 0, hsv = 0;
  };
  static S_OPTIONS ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  static u32 StandardConstantCount(const S_OPTIONS& o);
  static u32 PBConstantCount(const S_OPTIONS& o);

  // Holds a reference on `parameter` (which must exist).
  CWeatheringAccessory(CWeatheringParameter* parameter, const S_OPTIONS& options, bool pb, f32* packedFades);
  ~CWeatheringAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture, CShader* shader) override;

  // "wtPkPrms" from the weather's wetness and the material's "wtWet".
  void UpdateWetParameters(CShaderParameterTable* table) const;
  // The layer fades (x, y) of the automatic dirt side.
  void ComputeAutoDirt(const CShader* shader, f32* out) const;
  // "wtDtPkTxPrms": the weather's texture parameters, then the channel
  // count and six channels the dirt texture's channel block gives.
  void WriteDirtTextureParams(CShaderParameterTable* table);

  // The object new accessories take (null allowed).
  static void SetParameter(CWeatheringParameter* parameter);
  static CWeatheringParameter* GetParameter();

  const S_OPTIONS& GetOptions() const { return m_options; }
  const f32* GetPackedFades() const { return m_packedFades; }

 protected:
  CWeatheringParameter* m_parameter;
  S_SHADER_PARAM_LIST m_node{};
  S_OPTIONS m_options;
  bool m_pb;
  f32 m_dirtFades[kLayers * kFadeInputs] = {};
  f32 m_textureParams[11] = {1, 1, 1, 1, 5, 0, 1, 2, 3, 4, -1};
  S_FLOAT_VECTOR4 m_dirtParams[4 * kLayers];
  f32 m_autoControl[8] = {};
  CResource* m_texture = nullptr;
  const S_TEXTURE_BINDING* m_textureValue = nullptr;
  f32* m_packedFades;

 private:
  u32 Slot(u32 standard, u32 pb) const { return m_node.first + (m_pb ? pb : standard); }
};

class CWeatheringAccessoryImplement final : public CWeatheringAccessory {
 public:
  static constexpr u32 kPackedPerLayer = 5;
  CWeatheringAccessoryImplement(CWeatheringParameter* parameter, const S_OPTIONS& options)
      : CWeatheringAccessory(parameter, options, false, m_packed) {}

 private:
  f32 m_packed[kLayers * kPackedPerLayer] = {};
};

class CWeatheringAccessoryPBImplement final : public CWeatheringAccessory {
 public:
  static constexpr u32 kPackedPerLayer = 8;
  CWeatheringAccessoryPBImplement(CWeatheringParameter* parameter, const S_OPTIONS& options)
      : CWeatheringAccessory(parameter, options, true, m_packed) {}
  bool InitParameters(CShader* shader) override;

 private:
  f32 m_packed[kLayers * kPackedPerLayer] = {};
  S_FLOAT_VECTOR4 m_weights[16]{};
};

class CWeatheringAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  static u32 GetPBConstantCount(const S_SHADER_ACCESSORY_DESC& desc);
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const override;
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const override;
  // Null without a current weathering parameter.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CWeatheringAccessoryCreator() : CShaderAccessoryCreator("Weathering") {}
};

}  // namespace orgl
