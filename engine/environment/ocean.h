#pragma once
// The water object: what the scene updates, draws and asks for the water's
// height, and the shading state the water shaders read.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

class CDX11GraphicsDevice;
class CShader;
struct S_CAMERA;

// The seven textures of a water object, in order.
enum E_OCEAN_TEXTURE : u32 {
  eOCEAN_NORMAL_MAPS,  // animated list of normal maps
  eOCEAN_REFLECTION,
  eOCEAN_REFRACTION,
  eOCEAN_FOURTH_TARGET,
  eOCEAN_FIFTH_TARGET,
  eOCEAN_EFFECT,
  eOCEAN_HEIGHT_MASKS,  // list; entry heightMaskIndex
  eOCEAN_TEXTURE_COUNT
};

class COcean : public CResource {
 public:
  ~COcean() override;

  virtual bool Update(f32 seconds) = 0;
  virtual bool Draw(CShader* shader, const S_CAMERA* camera) = 0;
  // Bilinear height at a world point; written to point->y and returned.
  virtual f32 GetHeight(S_FLOAT_VECTOR4* point) = 0;
  virtual f32 GetHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) = 0;
  // Height on the displaced surface; written to point->y.
  virtual bool GetSurfaceHeight(S_FLOAT_VECTOR4* point) = 0;
  virtual bool GetSurfaceHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) = 0;
  // Largest absolute height of the last completed wave grid.
  virtual f32 GetMaxWaveAmplitude() = 0;

  // Takes a reference on the new texture before dropping the old one.
  void SetTexture(E_OCEAN_TEXTURE slot, CResource* texture);
  CResource* GetTexture(E_OCEAN_TEXTURE slot) const { return m_textures[slot]; }

  CDX11GraphicsDevice* m_device = nullptr;  // referenced
  IMemoryAllocator* m_allocator = nullptr;
  f64 m_time = 0.0;
  f32 fWaterLevel = 0.0f;
  S_FLOAT_VECTOR4 m_verticalColor = {0, 0, 0, 1};
  S_FLOAT_VECTOR4 m_horizontalColor = {1, 1, 1, 1};
  S_FLOAT_VECTOR4 m_diffuseColor = {0.1f, 0.1f, 0.1f, 1.0f};
  S_FLOAT_VECTOR4 m_blendColor = {0, 0, 0, 0};
  f32 m_normalMapScaleX = 1000.0f, m_normalMapScaleZ = 1000.0f;
  f32 m_normalMapRate = 1.0f;   // frames per second
  f32 m_normalMapAngle = 0.0f;  // degrees
  f32 m_reflectionParam1 = 0.1f, m_reflectionParam2 = 1.0f;
  f32 m_refractiveIndex = 1.33299f;
  f32 m_transparency = 100.0f;
  u8 m_refractionOff = 0;
  u8 m_computeMode = 0;
  f32 m_heightMaskSizeX = 1.0f, m_heightMaskSizeZ = 1.0f;
  f32 m_heightMaskOffsetX = 0.0f, m_heightMaskOffsetZ = 0.0f;
  S_FLOAT_VECTOR4 m_albedoColor = {0.2f, 0.2f, 0.5f, 1.0f};
  S_FLOAT_VECTOR4 m_reflectanceColor = {0.2f, 0.2f, 0.2f, 1.0f};
  f32 m_alpha = 0.1f;
  i32 m_heightMaskIndex = -1;

 protected:
  CResource* m_textures[eOCEAN_TEXTURE_COUNT] = {};
};

}  // namespace orgl
