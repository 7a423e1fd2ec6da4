#pragma once
// The light-propagation volume shaders. The injection shader draws the
// samples of a reflective shadow map (three textures) into the light
// volume; the propagation shader spreads the light through the volume in
// compute passes, three source grids into three destination grids per
// iteration. A grid is a volume texture or a texture array whose slices
// are the volume's layers (the game's step buffers are arrays).
//
// The game writes the value cells directly (a scalar in the first word of
// its cell, a matrix filling its cell, which is the constant's storage);
// the commits copy them into the constants. Resources are not counted: the
// game keeps them alive while they are set.
#include <cstddef>

#include "engine/shader/shader.h"

namespace plat::gpu {
class UnorderedAccessView;
}  // namespace plat::gpu

namespace orgl {

class CDX11Buffer;
class CDX11Texture;
class CDX11VolumeTexture;

// A grid the propagation reads (its texture record) or writes (its first
// unordered-access view): a volume texture or a texture array. Compares
// by the texture object.
struct S_LPV_GRID {
  S_LPV_GRID() = default;
  S_LPV_GRID(std::nullptr_t) {}
  S_LPV_GRID(CDX11VolumeTexture* volume);
  S_LPV_GRID(CDX11Texture* array);

  explicit operator bool() const { return object != nullptr; }
  friend bool operator==(const S_LPV_GRID& a, const S_LPV_GRID& b) { return a.object == b.object; }

  const void* object = nullptr;
  S_TEXTURE_BINDING* binding = nullptr;
  plat::gpu::UnorderedAccessView* uav = nullptr;
};

// One value cell per parameter.
struct alignas(16) S_LPV_VALUE_CELL {
  u32 words[16];
  f32 AsFloat() const;
  i32 AsInt() const { return i32(words[0]); }
  void Set(f32 value);
  void Set(i32 value) { words[0] = u32(value); }
};

class CLPVInjectionShader : public CShader {
 public:
  enum : u32 {
    eLI_P2LPV,
    eLI_RSM_WIDTH,
    eLI_RSM_HEIGHT,
    eLI_LPV_WIDTH,
    eLI_LPV_HEIGHT,
    eLI_LPV_DEPTH,
    eLI_DISPLACEMENT,
    eLI_FLUX_SCALE,
    eLI_SCATTER_INJECTION,
    eLI_CASCADE_LEVEL,
    eLI_FACE,
    eLI_ARRAY_SLICE,
    eLI_COUNT
  };
  // Texture ids of RSM A, B, C as plain textures and as texture arrays.
  static constexpr u32 kPlainIds = 128, kArrayIds = 131;

  static const S_SHADER_PARAM_LIST* GetParameterList();
  static const S_SHADER_PARAM_LIST* OwnParameters() { return GetParameterList(); }

  [[nodiscard]] bool Begin() override;
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
  // The pass's texture list is not registered: the RSM goes by its own ids.
  void BindTextures(S_TEXTURE_BINDING_TABLE*) override {}
  // Word 0.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetReflectiveShadowMaps(S_TEXTURE_BINDING* a, S_TEXTURE_BINDING* b, S_TEXTURE_BINDING* c);

  S_TEXTURE_BINDING* m_rsm[3] = {};
  S_LPV_VALUE_CELL m_cells[eLI_COUNT] = {};
};

class CLPVPropagationShader : public CShader {
 public:
  enum : u32 {
    eLP_FLUX_AMPLIFIER,
    eLP_OCCLUSION_AMPLIFIER,
    eLP_REFLECT_AMPLIFIER,
    eLP_LPV_DEPTH,
    eLP_CASCADE_LEVEL,
    eLP_INTERPOLATE,
    eLP_NEW_TO_OLD,
    eLP_ITERATE_COUNT,
    eLP_ITERATE_MAX,
    eLP_PREV_UPDATE_LEVEL,
    eLP_LPV_TO_VOXEL,
    eLP_USE_VOXEL_INFO,
    eLP_FADE_START,
    eLP_FADE_FACTOR,
    eLP_COUNT
  };
  // Compute texture ids: sources 0-2, the fourth source, extra sources A
  // and B, the extra texture.
  enum : u32 { eID_SOURCE0 = 128, eID_FOURTH = 131, eID_EXTRA_A = 132, eID_EXTRA_B = 133, eID_EXTRA_TEXTURE = 134 };
  static constexpr u32 kIds = 7;
  static constexpr u32 kMinimumSize = 32;
  static constexpr u32 kVoxelSlot = 4;

  static const S_SHADER_PARAM_LIST* GetParameterList();
  static const S_SHADER_PARAM_LIST* OwnParameters() { return GetParameterList(); }

  [[nodiscard]] bool BeginWithOptions(void* target, u32 options) override;
  [[nodiscard]] bool Begin() override;
  void ResetPass() override;
  void CommitStates(void* target) override;
  void CommitChanges() override;
  bool CanBeginWithOptions(void*, u32) override { return true; }
  // Volume size N (at least 32) over the group sizes of technique words
  // 2-4, or (8, 8, 4) without them; a group size of 0 takes its default.
  bool GetDispatchSize(u32* x, u32* y, u32* z) override;
  [[nodiscard]] bool InitParameters() override;
  // Words 0, 1, 5, 6 and 7.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetSources(S_LPV_GRID s0, S_LPV_GRID s1, S_LPV_GRID s2, S_LPV_GRID fourth);
  void SetDestinations(S_LPV_GRID d0, S_LPV_GRID d1, S_LPV_GRID d2, S_LPV_GRID fourth);
  void SetExtraSources(S_LPV_GRID a, S_LPV_GRID b);
  void SetExtraTexture(S_TEXTURE_BINDING* texture) { m_extraTexture = texture; }
  void SetVoxelResource(CDX11Buffer* voxels) { m_voxels = voxels; }
  void SetOption0(bool on) { SetOption(0, on); }
  void SetOption1(bool on) { SetOption(1, on); }
  void SetOption5(bool on) { SetOption(5, on); }
  void SetOption6(bool on) { SetOption(6, on); }
  void SetOption7(bool on) { SetOption(7, on); }

  S_LPV_GRID m_sources[3] = {};
  S_LPV_GRID m_destinations[3] = {};
  S_LPV_GRID m_fourthSource;
  S_LPV_GRID m_fourthDestination;
  S_LPV_GRID m_extraSources[2] = {};
  S_TEXTURE_BINDING* m_extraTexture = nullptr;
  CDX11Buffer* m_voxels = nullptr;
  // Set by the game; when set they take the place of the fourth source,
  // the fourth destination and the extra texture.
  S_LPV_GRID m_secondFourthSource;
  S_LPV_GRID m_secondFourthDestination;
  S_TEXTURE_BINDING* m_secondExtraTexture = nullptr;
  u32 m_computeSlots[kIds] = {};  // compute-stage slots of ids 128-134 (16 none)
  S_LPV_VALUE_CELL m_cells[eLP_COUNT] = {};

 private:
  void SetOption(u32 word, bool on);
  void PrepareSamplers();
  void CommitCells();
  void BindSampler(u32 id, const S_TEXTURE_BINDING* texture);
};

// The names the rest of the engine knows them by.
using CLPVShaderA = CLPVInjectionShader;
using CLPVShaderB = CLPVPropagationShader;

}  // namespace orgl
