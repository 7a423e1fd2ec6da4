#pragma once
// The seven caches: their payloads, loaders and capacities. Every loader
// reads its file into the file heap, builds what the file holds with its
// allocator and frees the file before it answers.
#include "engine/core/resource.h"
#include "game/data/resources/resource_cache.h"

namespace orgl {
class CModelData;
class CDX11TexContext;
}  // namespace orgl

constexpr u32 kMaxModelPackAuxWords = 255;

// ---- payloads

struct S_MODEL_PACK_PAYLOAD {
  u32 modelCount;
  u32 auxCount;
  u32 aux[kMaxModelPackAuxWords];
};
// The model-texture, part-model, part-texture and rig-set payload.
struct S_SINGLE_RESOURCE_PAYLOAD {
  u32 count;  // 1 while loaded
};
struct S_MOTION_PACK_PAYLOAD {
  u32 motionCount;
};

// Motion formats.
constexpr u8 kMotionFormatA1G = 0, kMotionFormatA2G = 1, kMotionFormatA2GLarge = 2;
constexpr u32 kMotionSmallBufferLimit = 8192;

// One motion of a pack.
struct S_MOTION_RECORD {
  orgl::CResource* motion;  // one reference; null for an empty slot
  const u8* header;         // "_A1G" motions only
  f32 rate;
  u16 bufferSize;
  u8 format;
  u8 shared;  // the array lives in the file heap
};

// The battle layout header (the battle layout loader fills it).
struct S_BATTLE_LAYOUT_HEADER {
  u32 valid;
  void* officers;
  void* troops;
  void* links;
  void* actions;
  void* effectParams;
};

// ---- loaders

using CModelPackLoaderBase = TResourceLoader<S_MODEL_PACK_PAYLOAD>;
using CSingleResourceLoaderBase = TResourceLoader<S_SINGLE_RESOURCE_PAYLOAD>;

// Model packs: u32 K, K u32 offsets; offset 0 leads to the auxiliary list
// {u32 count, u32 words[count]}, offsets 1 to K-1 to "_M1G" files (0: none).
class CModelLoader final : public CModelPackLoaderBase {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

class CModelTextureLoader final : public CSingleResourceLoaderBase {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

class CPartModelLoader final : public CSingleResourceLoaderBase {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

class CPartTextureLoader final : public CSingleResourceLoaderBase {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

// Motion packs: u32 M, M u32 offsets of "_A1G" or "_A2G" files (0: none).
class CMotionPackLoader final : public TResourceLoader<S_MOTION_PACK_PAYLOAD> {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

// Rig sets: file 10820 + n copied whole into a CRigParamResource
// (game/rig/rig_param.h).
class CRigSetLoader final : public CSingleResourceLoaderBase {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};

// Battle layouts: battle_layout.h.
class CBattleLayoutLoader;

// Texture options of a model texture set from argument A.
constexpr u32 ModelTextureOptions(u32 argumentA) { return argumentA & 0x10 ? 4 : argumentA & 1 ? 1 : 0; }
// The event scenes' adjustment of every texture's sampler: low word keeps
// its low 10 bits | 0xA800, the second word | 7, the float (LOD bias) -1.0.
void ApplyEventSceneTextureSwitch(orgl::CDX11TexContext* set);

// ---- the caches

using CModelCache = TResourceCache<S_MODEL_PACK_PAYLOAD, 1588, CModelLoader>;
using CModelTextureCache = TResourceCache<S_SINGLE_RESOURCE_PAYLOAD, 1588, CModelTextureLoader>;
using CPartModelCache = TResourceCache<S_SINGLE_RESOURCE_PAYLOAD, 1810, CPartModelLoader>;
using CPartTextureCache = TResourceCache<S_SINGLE_RESOURCE_PAYLOAD, 8868, CPartTextureLoader>;
using CMotionPackCache = TResourceCache<S_MOTION_PACK_PAYLOAD, 122, CMotionPackLoader>;
using CBattleLayoutCache = TResourceCache<S_BATTLE_LAYOUT_HEADER, 129, CBattleLayoutLoader>;
using CRigSetCache = TResourceCache<S_SINGLE_RESOURCE_PAYLOAD, 71, CRigSetLoader, false>;

// The model-texture and part-texture handles: one texture set.
inline orgl::CDX11TexContext* GetTextureSetOf(const void* handle) {
  return handle ? *static_cast<orgl::CDX11TexContext* const*>(handle) : nullptr;
}
