#pragma once
// The two-pass compute shaders of clustered shading. Pass 0 builds the
// clusters of the view frustum (screen tiles of T pixels times Z depth
// slices, the six clipped frustum planes); pass 1 assigns boxes (decals)
// or point and spot lights to them. Run on the compute path:
// BeginWithOptions, BeginPassEx, CommitStates or CommitChanges,
// GetDispatchSize, the dispatch, ResetPass, ReleaseStateSet.
//
// Tile size, slice count and the binding switches are technique words
// (file data): a tile size or slice count of 0 gives no dispatch size and
// leaves the list size alone.
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Buffer;
class CDX11GraphicsDevice;
struct S_CAMERA;

// What differs between the two cullers: their slots and technique words.
struct S_CLUSTER_CULL_LAYOUT {
  u32 frustumSlot, screenSlot, listSizeSlot, inverseProjectionSlot, sliceSlot;
  u32 tileWord, sliceCountWord, boundsWord;
  bool orthographic;  // the frustum of an orthographic camera is built too
  u32 resourceCount;  // the culler's resources A, B, ... (at most kMaxResources)
};

class CClusterCullingShader : public CShader {
 public:
  static constexpr u32 kMaxSlices = 64;
  static constexpr u32 kBoxRecordBytes = 48;
  static constexpr u32 kMaxResources = 6;

  explicit CClusterCullingShader(const S_CLUSTER_CULL_LAYOUT& layout) : m_layout(layout) {}
  ~CClusterCullingShader() override;

  void ResetPass() override;
  void CommitStates(void* target) override;
  void CommitChanges() override;
  bool CanBeginWithOptions(void*, u32) override { return true; }
  // Pass 0: (1, 1, 1); pass 1: (tiles across, tiles down, slices); false
  // when the tile size or slice count is 0. Other passes: true, no output.
  bool GetDispatchSize(u32* x, u32* y, u32* z) override;
  [[nodiscard]] bool InitParameters() override;
  // Words 0-10 (those the record holds).
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // count + 1 view depths of the slice boundaries; at most kMaxSlices
  // slices are taken. Sets the slice-count word.
  void SetSliceDepths(const f32* depths, u32 count);
  // Resource `which` of the culler's (one reference); null clears.
  void SetResource(u32 which, CDX11Buffer* buffer);
  // The screen in pixels (vScrnSize holds them as two integers).
  void SetScreenSize(u32 width, u32 height);
  // The 32-bit word at a byte offset of the requested record; offsets
  // whose word does not lie in the record are ignored.
  void SetTechniqueWord(u32 byteOffset, u32 value);

  // ---- the buffers of the cluster system (one reference; null on failure)
  [[nodiscard]] static CDX11Buffer* CreateClusterBoxBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags);
  [[nodiscard]] static CDX11Buffer* CreateClusterCounterBuffer(CDX11GraphicsDevice* device);
  [[nodiscard]] static CDX11Buffer* CreateClusterListBuffer(CDX11GraphicsDevice* device, u32 tilesX, u32 tilesY,
                                                            u32 slices, u32 extra, bool three);
  [[nodiscard]] static CDX11Buffer* CreateClusterOffsetBuffer(CDX11GraphicsDevice* device, u32 count);
  [[nodiscard]] static CDX11Buffer* CreateClusterIndexBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags);

  // The clipped view frustum's planes (left, right, bottom, top, near,
  // far; a point is inside when every plane gives 0 or less).
  void ComputeFrustumPlanes(const S_CAMERA& camera, f32 farZ);

  S_FLOAT_VECTOR4 m_planes[6] = {};
  f32 m_sliceDepths[kMaxSlices + 1] = {};
  S_FLOAT_MATRIX44 m_inverseProjection = kIdentityMatrix;
  CDX11Buffer* m_counter = nullptr;  // F: the one-element counter
  CDX11Buffer* m_resources[kMaxResources] = {};  // by the culler's eRES_* numbers

 protected:
  // Entries per cluster.
  virtual u32 EntriesPerCluster() const = 0;
  // Binds the current pass's resources (through Bind*).
  virtual void BindPassResources() = 0;
  void BindResource(u32 slot, CDX11Buffer* buffer);
  void BindUnordered(u32 slot, CDX11Buffer* buffer);
  // Word i of the current technique record; 0 when it does not hold it.
  u32 Word(u32 i) const;
  void CommitClusterConstants();

  S_CLUSTER_CULL_LAYOUT m_layout;
  u32 m_boundResources = 0;  // shader-resource slots bound by the pass
  u32 m_boundUnordered = 0;  // unordered-access slots bound by the pass
};

// Boxes (decals) into clusters. Resources: A read in both passes, B and G
// optional inputs, C read by pass 1, D written by pass 0 and read by pass 1,
// E written by pass 1, F the counter.
class CClusterBoxCullingShader : public CClusterCullingShader {
 public:
  enum : u32 { eCB_BOX_COUNT, eCB_FRUSTUM, eCB_SCREEN, eCB_LIST_SIZE, eCB_P2V, eCB_SLICES, eCB_MAX_Z, eCB_COUNT };
  enum : u32 { eRES_A, eRES_B, eRES_C, eRES_D, eRES_E, eRES_G, eRES_COUNT };

  CClusterBoxCullingShader();
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;

  // Box records of 48 bytes (three float4) at index i of the caller's array.
  static void WriteBox(S_FLOAT_VECTOR4* records, u32 i, const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& size,
                       const S_FLOAT_QUATERNION& rotation);
  static void WriteBoxSphere(S_FLOAT_VECTOR4* records, u32 i, const S_FLOAT_VECTOR4& centre,
                             const S_FLOAT_VECTOR4& size, const S_FLOAT_QUATERNION& rotation);
  static void WriteBoxSphereFromMatrix(S_FLOAT_VECTOR4* records, u32 i, const S_FLOAT_VECTOR4& centre,
                                       const S_FLOAT_VECTOR4& size, const S_FLOAT_MATRIX44& rotation);


 protected:
  u32 EntriesPerCluster() const override { return Word(5) ? 3 : 2; }
  void BindPassResources() override;
};

// Point and spot lights into clusters. Resources: A and B optional inputs
// (technique word 0, bits 0 and 1), C written by pass 0 and read by pass 1,
// D written by pass 1, F the counter.
class CClusterLightCullingShader : public CClusterCullingShader {
 public:
  enum : u32 {
    eCL_POINT_COUNT,
    eCL_SPOT_COUNT,
    eCL_FRUSTUM,
    eCL_SCREEN,
    eCL_LIST_SIZE,
    eCL_P2V,
    eCL_SLICES,
    eCL_COUNT
  };
  enum : u32 { eRES_A, eRES_B, eRES_C, eRES_D, eRES_COUNT };
  static constexpr u32 kOrthographicWord = 10;

  CClusterLightCullingShader();
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;
  // Both need the environment's camera; an orthographic camera needs
  // technique records that hold word 10.
  [[nodiscard]] bool BeginWithOptions(void* target, u32 options) override;
  [[nodiscard]] bool Begin() override;


 protected:
  u32 EntriesPerCluster() const override { return Word(4) ? 2 : 4; }
  void BindPassResources() override;

 private:
  bool PrepareCamera();
};

}  // namespace orgl
