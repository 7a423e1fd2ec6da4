#pragma once
// Clustered lights and decals: the game's light culling fills buffers of
// lights and decals per screen cluster (tiles of "ClusterSize" pixels times
// "ClusterZNum" logarithmic depth slices); these accessories bind those
// buffers around a shader's draws and give it the cluster grid.
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CDX11Buffer;
class CDX11GraphicsDevice;

// A buffer of the cluster system; null for 0 bytes or more than 32 bits'
// worth (sizes are computed in 64 bits by the callers).
[[nodiscard]] CDX11Buffer* CreateSizedBuffer(CDX11GraphicsDevice* device, u64 bytes, u32 format, u32 bindFlags,
                                             const void* data = nullptr);

// The grid constants both lists write: clusters across and per slice, and
// the depth linearisation with the slice parameters of a depth range.
struct S_CLUSTER_GRID {
  i32 clusterSize;
  u32 slices;
};

class CClusterLightListAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kLightListId = 32;
  static constexpr f32 kFadeMargin = 2000.0f;
  enum : u32 { eBUF_INDICES, eBUF_POSITIONS, eBUF_ATTRIBUTES, eBUF_EX_ATTRIBUTES, eBUF_SPOT, eBUF_SPOT_EX, eBUF_COUNT };

  // Refuses (false) options that miss a required one or give no grid.
  [[nodiscard]] static bool CheckOptions(const S_SHADER_ACCESSORY_DESC& desc);
  explicit CClusterLightListAccessory(const S_SHADER_ACCESSORY_DESC& desc);
  ~CClusterLightListAccessory() override;

  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool Begin(CShader* shader) override;
  void End(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture, CShader* shader) override;

  // ---- what the game's clustered lighting sets (buffers held; null allowed)
  static void SetIndicesBuffer(CDX11Buffer* buffer);
  static void SetPositionsBuffer(CDX11Buffer* buffer);
  static void SetAttributesBuffer(CDX11Buffer* buffer);
  static void SetExAttributesBuffer(CDX11Buffer* buffer);
  static void SetSpotAttributesBuffer(CDX11Buffer* buffer);
  static void SetSpotExAttributesBuffer(CDX11Buffer* buffer);
  static CDX11Buffer* GetBuffer(u32 which);
  // False (range kept) unless 0 < start, 0 < end and start != end: the
  // slices are logarithmic.
  [[nodiscard]] static bool SetClusterDepthRange(f32 start, f32 end);
  static void GetClusterDepthRange(f32* start, f32* end);
  // Binds at the compute stage instead (the light-culling shader).
  static void SetComputeMode(CClusterLightListAccessory* accessory, u8 on) { accessory->m_compute = on; }
  bool IsComputeMode() const { return m_compute; }
  // Extra attribute records of a light for a curve kind and occlusion flag.
  static u32 CountExtraAttributes(u32 curve, u8 occlusion);
  // Entries of R32_UINT (wide) or R16_UINT; with the per-cluster layout each
  // cluster owns (extra + 1 wide or 2 narrow) entries, otherwise a header
  // of 2 wide or 4 narrow entries each and one pool of `extra` after them.
  // Null when the device refuses or the size does not fit 32 bits.
  [[nodiscard]] static CDX11Buffer* CreateLightIndexBuffer(CDX11GraphicsDevice* device, u32 x, u32 y, u32 z,
                                                           u8 perCluster, u32 extra, u8 wide);

  bool HasProjection() const { return m_projection; }

 private:
  void BindBuffers(CShader* shader, bool bind);
  u32 Stage() const;

  S_SHADER_PARAM_LIST m_node{};
  u32 m_slots[3] = {};         // indices, positions, attributes
  i32 m_optionalSlots[3] = {};  // extra attributes, spot, spot extra; -1 none
  S_CLUSTER_GRID m_grid{};
  u32 m_projection = 0;
  u8 m_fadeOut = 0;
  u8 m_compute = 0;
  const S_TEXTURE_BINDING* m_view = nullptr;
  CResource* m_texture = nullptr;
};

class CClusterLightListAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const override;
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CClusterLightListAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CClusterLightListAccessoryCreator() : CShaderAccessoryCreator("ClusterLightList") {}
};

// A decal as the game hands it over: a row-major 4x4 matrix, twelve
// floats kept as they are, two angles and a word.
struct S_CLUSTER_DECAL {
  f32 matrix[16];
  f32 values[12];
  f32 angles[2];
  u32 word;
};
constexpr u32 kClusterDecalRecordBytes = 112;

class CClusterDecalListAccessory : public CShaderAccessory {
 public:
  [[nodiscard]] static bool CheckOptions(const S_SHADER_ACCESSORY_DESC& desc);
  explicit CClusterDecalListAccessory(const S_SHADER_ACCESSORY_DESC& desc);

  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool Begin(CShader* shader) override;
  void End(CShader* shader) override;

  static void SetIndicesBuffer(CDX11Buffer* buffer);
  static void SetPositionsBuffer(CDX11Buffer* buffer);
  static void SetAttributesBuffer(CDX11Buffer* buffer);
  // 0 indices, 1 positions (boxes), 2 attributes (data); null beyond.
  static CDX11Buffer* GetBuffer(u32 which);
  [[nodiscard]] static bool SetClusterDepthRange(f32 start, f32 end);
  // count records of kClusterDecalRecordBytes; null when the device
  // refuses or the size does not fit 32 bits.
  [[nodiscard]] static CDX11Buffer* CreateDecalBuffer(CDX11GraphicsDevice* device, u32 count, u32 bindFlags);
  // Packs one decal into record `index` of mapped records: the matrix's
  // first three columns, the twelve values, the cosines of the angles, the
  // word, four zero bytes.
  static void WriteDecal(void* records, u32 index, const S_CLUSTER_DECAL* decal);

 private:
  void BindBuffers(CShader* shader, bool bind);

  S_SHADER_PARAM_LIST m_node{};
  u32 m_slots[3] = {};
  S_CLUSTER_GRID m_grid{};
};

class CClusterDecalListAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CClusterDecalListAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CClusterDecalListAccessoryCreator() : CShaderAccessoryCreator("ClusterDecalList") {}
};

}  // namespace orgl
