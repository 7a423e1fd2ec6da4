#pragma once
// Light propagation volumes: a grid (or nested cascades) around the camera
// into which the light reflected by the scene is injected from a
// reflective shadow map as three coefficient sets, then accumulated and
// propagated cell to cell by the battle presentation's compute passes.
//
// CLPVStepBuffers holds the textures of one step, CLPVVolume the five
// steps with the placement of each cascade, CLPVRenderer the shaders and
// the injection pass.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11Texture;
class CDX11VolumeTexture;
class CLPVInjectionShader;
class CLPVPropagationShader;
struct S_TEXTURE_BINDING;
}  // namespace orgl

// The five steps, in order.
enum E_LPV_STEP : u32 { eLPV_INJECTION, eLPV_ACCUMULATE, eLPV_PROPAGATE, eLPV_GEOMETRY, eLPV_REFLECT, eLPV_STEPS };
// A step's bit in the volume's step masks (`Clear`).
constexpr u32 LpvStepBit(E_LPV_STEP step) { return 1u << step; }

// Feature bits of a volume: "Geometry" and "Reflect" exist only with theirs.
constexpr u32 kLPVFeatureGeometry = 8, kLPVFeatureReflect = 16;

// The two banks of a step's (or a light-volume set's) textures: bank r
// holds slots 3r .. 3r + 2; split, one texture per coefficient set.
template <class Texture>
struct TLPVBanks {
  static constexpr u32 kSlots = 6;

  u32 GetBankCount() const { return m_doubleBuffered ? 2 : 1; }
  // The other bank's first slot; a single bank is its own other.
  u32 OtherBank() const { return m_doubleBuffered ? 3 - m_currentBank : m_currentBank; }
  // Texture i of the current or the other bank (none without a second).
  Texture* Current(u32 i = 0) const { return m_textures[m_currentBank + i]; }
  Texture* Other(u32 i = 0) const { return m_doubleBuffered ? m_textures[OtherBank() + i] : nullptr; }
  // Channel ch (0-2) of a bank: its own texture when split, else the bank's one.
  Texture* Channel(u32 bank, u32 ch) const { return m_textures[m_split ? bank + ch : bank]; }
  void ResetBank() { m_currentBank = 0; }
  void SwapBanks() { m_currentBank = OtherBank(); }

  Texture* m_textures[kSlots] = {};
  u8 m_doubleBuffered = 0;
  u32 m_currentBank = 0;  // the bank's first slot: 0 or 3
  u8 m_split = 0;
};

class CLPVStepBuffers : public TLPVBanks<orgl::CDX11Texture> {
 public:
  CLPVStepBuffers() = default;
  virtual ~CLPVStepBuffers() { ReleaseTextures(); }
  virtual void ReleaseTextures();

  // Per bank: one texture per coefficient set (split) or one for all, each
  // width x height with slicesPerSet x (sets, unless split) slices. False
  // when a slot is filled already or a texture cannot be made.
  [[nodiscard]] bool CreateTextures(orgl::CDX11GraphicsDevice* device, const char* name, bool doubleBuffered,
                                    bool split, u32 sets, u32 width, u32 height, u32 slicesPerSet);

  u32 GetTexturesPerBank() const { return m_split ? m_sets : 1; }

  u32 m_sets = 0;
};

class CLPVVolume {
 public:
  CLPVVolume() = default;
  virtual ~CLPVVolume() { ReleaseBuffers(); }
  // The step buffers and the cascade arrays; the volume can be initialised
  // again afterwards.
  virtual void ReleaseBuffers();

  // Every step's buffers (with singleCascade one cascade in the slices of
  // all but "Propagate") and the cascade arrays; false on any failure,
  // leaving what was made for ReleaseBuffers.
  [[nodiscard]] bool Init(u32 gridX, u32 gridY, u32 gridZ, u32 cascades, f32 growth,
                          const orgl::S_FLOAT_VECTOR4& offsetStep, u32 features, bool singleCascade);

  CLPVStepBuffers* GetStepBuffers(u32 step) const { return step < eLPV_STEPS ? m_steps[step] : nullptr; }

  // Each cascade i around the camera of the view matrix: extent i x growth
  // x E (E for cascade 0), offset i x offset step. Not centred, the box is
  // pushed 30 % of its size forward along the view.
  void PlaceCascades(const orgl::S_FLOAT_MATRIX44& view, const orgl::S_FLOAT_VECTOR4& extent, bool centred);
  void PlaceCascade(const orgl::S_FLOAT_MATRIX44& view, const orgl::S_FLOAT_VECTOR4& extent, u32 cascade, bool centred);

  // Clears the textures of the steps in `bits` (bit n: step n) to the
  // colour, eight textures of one shape per target set.
  void Clear(u32 bits, u32 colour);

  u32 GetCascadeCount() const { return m_cascadeCount; }
  u32 GetGridSize(u32 axis) const { return m_grid[axis]; }
  const orgl::S_FLOAT_MATRIX44& GetWorldToGrid(u32 c) const { return m_worldToGrid[c]; }
  const orgl::S_FLOAT_MATRIX44& GetPreviousWorldToGrid(u32 c) const { return m_previousWorldToGrid[c]; }
  const orgl::S_FLOAT_MATRIX44& GetUnsnapped(u32 c) const { return m_unsnapped[c]; }
  const orgl::S_FLOAT_MATRIX44& GetPreviousUnsnapped(u32 c) const { return m_previousUnsnapped[c]; }
  const orgl::S_FLOAT_VECTOR4& GetExtent(u32 c) const { return m_extents[c]; }

  orgl::CDX11GraphicsDevice* m_device = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  CLPVStepBuffers* m_steps[eLPV_STEPS] = {};
  u32 m_cascadeCount = 1;
  f32 m_growth = 1.0f;
  orgl::S_FLOAT_VECTOR4 m_offsetStep{};
  u32 m_grid[3] = {};

 private:
  void PlaceBox(const orgl::S_FLOAT_MATRIX44& view, const orgl::S_FLOAT_VECTOR4& extent, u32 cascade, bool centred);

  orgl::S_FLOAT_MATRIX44* m_worldToGrid = nullptr;
  orgl::S_FLOAT_MATRIX44* m_previousWorldToGrid = nullptr;
  orgl::S_FLOAT_MATRIX44* m_unsnapped = nullptr;
  orgl::S_FLOAT_MATRIX44* m_previousUnsnapped = nullptr;
  orgl::S_FLOAT_VECTOR4* m_extents = nullptr;
};

// The reflective shadow map injected from: three textures of width x
// height texels; a cube (kinds 1 and 4) injects with pass 1.
struct S_LPV_SHADOW_MAP {
  orgl::S_TEXTURE_BINDING* textures[3] = {};
  u32 width = 0;
  u32 height = 0;
  u32 kind = 0;
};

// The light injected.
struct S_LPV_LIGHT {
  orgl::S_FLOAT_MATRIX44 matrix;  // world to the light's clip space
  f32 intensity = 1.0f;
  u32 parameterWord = 0;  // the injection shader's face word
  u32 extraWord = 0;      // with the footprint flag: the array slice word
  u8 footprint = 0;       // scale by the light's footprint per texel
  u8 geometry = 0;        // also inject geometry from the second shadow map
};

// The area of the light's view rectangle at clip depth 1.
f32 LightFootprint(const orgl::S_FLOAT_MATRIX44& lightMatrix);

class CLPVRenderer : public orgl::CSafeResource {
 public:
  static constexpr u32 kFootprintBlend = 0x111100, kPlainBlend = 0x111144;

  CLPVRenderer() = default;
  ~CLPVRenderer() override;
  // One reference, or null. A null device or allocator takes the engine's.
  [[nodiscard]] static CLPVRenderer* Create(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* allocator,
                                            const u8* singleCascade);
  void Destroy() override { Release(); }
  // Releases the shaders and frees the renderer.
  void Release();

  // The shaders the battle presentation sets (one reference each).
  void SetInjectionShader(orgl::CLPVInjectionShader* shader);
  void SetPropagationShader(orgl::CLPVPropagationShader* shader);
  orgl::CLPVInjectionShader* GetInjectionShader() const { return m_injection; }
  orgl::CLPVPropagationShader* GetPropagationShader() const { return m_propagation; }

  // The volume initialised, or null: a volume whose initialisation fails
  // is destroyed here.
  [[nodiscard]] CLPVVolume* CreateVolume(u32 gridX, u32 gridY, u32 gridZ, u32 cascades, f32 growth,
                                         const orgl::S_FLOAT_VECTOR4& offsetStep, u32 features);
  void DestroyVolume(CLPVVolume* volume);

  // Injects the shadow map's texels into every cascade (the current one
  // with the single-cascade flag), and the second map's into "Geometry"
  // when the light asks. blendEnables: targets 0-2 afterwards.
  void Inject(CLPVVolume* volume, const S_LPV_SHADOW_MAP& shadowMap, const S_LPV_SHADOW_MAP* geometryMap,
              const S_LPV_LIGHT& light, f32 displacement, f32 scatter, const bool blendEnables[3]);

  // The cascade schedule: one cascade a frame with the single-cascade flag.
  u32 GetCurrentCascade() const { return m_currentCascade; }
  void SetCurrentCascade(u32 cascade) { m_currentCascade = cascade; }
  u32 GetFrameCounter() const { return m_frameCounter; }
  // Advances the eight-frame schedule; the current cascade follows it.
  void AdvanceSchedule();
  bool IsSingleCascade() const { return m_singleCascade != 0; }

 private:
  void InjectCascade(CLPVVolume* volume, const S_LPV_SHADOW_MAP& shadowMap, const S_LPV_SHADOW_MAP* geometryMap,
                     const S_LPV_LIGHT& light, f32 lightScale, f32 displacement, f32 scatter, u32 cascade);

  orgl::CDX11GraphicsDevice* m_device = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CLPVInjectionShader* m_injection = nullptr;
  orgl::CLPVPropagationShader* m_propagation = nullptr;
  u32 m_cascadeCount = 1;
  u32 m_frameCounter = 0;
  u32 m_currentCascade = 0;
  u8 m_singleCascade = 0;
};
