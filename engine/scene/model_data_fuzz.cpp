// Model files come from the archives: any bytes must be refused or give
// model data whose every index between tables holds, and releasing it (and a
// clone) must return every byte to the heap.
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_fuzz_support.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

using namespace orgl;

// The volatile store of the sum makes the reads in Use count as needed; without it they could be
// optimised away and a bad index would go unnoticed.
volatile u32 g_sink;

// Follows the indices between tables and, for byte arrays, reads the last byte, where an array
// carved too short shows first.
void Use(const CModelData& model) {
  u32 sum = 0;
  for (const S_MODEL_PARAMETER_SET* set : model.GetParameterSets())
    for (u32 i = 0; i < set->count; ++i) {
      const S_MODEL_PARAMETER& p = const_cast<S_MODEL_PARAMETER_SET*>(set)->Records()[i];
      sum += static_cast<u32>(std::strlen(p.name));
      if (p.dataSize) sum += static_cast<const u8*>(p.data)[p.dataSize - 1];
    }
  for (const S_MODEL_SKELETON* skeleton : model.GetSkeletons()) {
    // Entries from A on are not bone-to-matrix entries, so the walk stops there; 0xFFFF stands for
    // the root and has no bone record.
    for (u32 k = 0; k < u32{skeleton->mapCountA}; ++k)
      if (skeleton->Map()[k] != 0xFFFF) sum += static_cast<u32>(skeleton->bones[skeleton->Map()[k]].parent);
  }
  for (const S_MODEL_VERTEX_LAYOUT* layout : model.GetVertexLayouts())
    for (u32 k = 0; k < layout->bufferCount; ++k) sum += model.GetVertexBuffers().items[layout->Buffers()[k]].stride;
  for (const S_MODEL_JOINT_PALETTE* palette : model.GetJointPalettes())
    for (u32 k = 0; k < palette->count; ++k) {
      const u32 inverse = palette->Entries()[k].matrixIndex;
      // With bit 31 set the index belongs to the material source's tables, not to this model's, so
      // it is not followed.
      if (!(inverse & kModelExternalIndex)) sum += model.GetInverseBindMatrices().items[inverse].m[3][3] != 0.0f;
    }
  for (const S_MODEL_SUBMESH* submesh : model.GetSubmeshes()) {
    if (submesh->indexBuffer != 0xFFFFFFFFu) sum += model.GetIndexBuffers().items[submesh->indexBuffer].base;
    if (submesh->textureSet != 0xFFFFFFFFu) sum += model.GetTextureSets().items[submesh->textureSet].entryCount;
    for (u32 r = 0; r < submesh->rangeCount; ++r) sum += submesh->Ranges()[r].indexCount;
  }
  if (const S_MODEL_MESH_GROUPS* groups = model.GetMeshGroups())
    for (u32 g = 0; g < groups->count; ++g) {
      const S_MODEL_MESH_GROUP& group = *groups->groups[g];
      if (group.skeleton) sum += group.skeleton->boneCount;
      for (u32 i = 0; i < group.MeshCount(); ++i) {
        const S_MODEL_MESH& mesh = *group.Meshes()[i];
        for (u32 k = 0; k < mesh.submeshCount; ++k) sum += model.GetSubmeshes().items[mesh.Submeshes()[k]]->flags;
      }
    }
  // The last array is read without a null test because a set without pairs still gets the implicit
  // one.
  for (const S_MODEL_SOFT_NODE_SET& soft : model.GetSoftNodeSets())
    sum += static_cast<const u32*>(soft.arrays[7])[0];
  // A count of 2 reads byte 23, the last of 24; the u64 product keeps a large count from wrapping
  // at 32 bits.
  for (const S_MODEL_HAIR& hair : model.GetHair())
    if (hair.arrays[2]) sum += static_cast<const u8*>(hair.arrays[2])[12 * u64{hair.Word(12)} - 1];
  if (const S_MODEL_EXTRA_TABLE* extra = model.GetExtra())
    if (extra->count) sum += extra->records[48 * u64{extra->count} - 1];
  if (const TModelTable<S_MODEL_COLLISION_LIST>* collision = model.GetCollision())
    for (const S_MODEL_COLLISION_LIST& list : *collision)
      if (list.boxCount) sum += static_cast<u32>(list.boxes[list.boxCount - 1].tail.w != 0.0f);
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  const u64 used = device->GetAllocator()->GetUsedSize();
  talv::testing::CCappedModelCallback callback;
  CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (CModelData* model = CModelData::Load(&stream, device, nullptr, &callback)) {
    Use(*model);
    CModelData* clone = CModelData::Clone(model);
    // Released before the clone is used, so the clone's own reference has to keep the shared
    // tables alive.
    ReleaseResourceRef(model);
    if (clone) {
      Use(*clone);
      ReleaseResourceRef(clone);
    }
  }
  // Reached by refused input too, so memory left behind by a failed load traps just as a leaked
  // model does.
  if (device->GetAllocator()->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  McFile mesh = talv::testing::FuzzSeedMesh();
  for (McChunk& chunk : mesh.chunks)
    if (chunk.magic == "RTXE") chunk = McRecordChunk("RTXE", "0100", {{1, 0, {McBytes(48, 0x80)}}});
  // A 52-byte head, then one element for each array: 28, 4 and 12 bytes, 96 in total. The three
  // counts set below must agree with that size.
  McBytes hair(52 + 28 + 4 + 12, 0);
  McSet32(hair, 4, 1);
  McSet32(hair, 8, 1);
  McSet32(hair, 12, 1);
  mesh.chunks.push_back(McRecordChunk("RIAH", "1100", {{1, 0, {hair}}}));
  McComputeFileInfo(mesh);
  seeds.push_back(WriteModelFile(mesh));
  McFile old = McMeshModel({});
  McUseGeometryVersion(old, "0400");
  McComputeFileInfo(old);
  seeds.push_back(WriteModelFile(old));
  // File information and no other chunk, which loads with empty tables and null mesh groups.
  McFile alone;
  alone.version = "3300";
  alone.chunks = {McFileInfo("0200")};
  seeds.push_back(WriteModelFile(alone));
  McFile sample = McSampleModel();
  McComputeFileInfo(sample);
  seeds.push_back(WriteModelFile(sample));
  return seeds;
}
