// Effect mesh files come from the archives: any bytes must be refused or give
// a container whose parts lie inside their meshes, and releasing it (or a
// refusal) must return every byte and every device object.
#include "engine/core/stream.h"
#include "engine/effect/effect_mesh.h"
#include "engine/gfx/buffer.h"
#include "platform/gpu/object.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Streams of at most 1 MiB, so a file claiming gigabytes costs nothing.
class CCappedMeshCallback final : public orgl::ICreateEffectMeshContainerCallBack {
 public:
  bool CreateVertexStream(orgl::S_EFFECT_MESH_VERTEX_STREAM* out, u64* read, const orgl::S_EFFECT_MESH_VERTEX_INFO& info,
                          orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    *out = {};
    *read = 0;
    // Multiplied in 64 bits: 0x10000 vertices of stride 0x10000 give 4 GiB here, where a 32-bit
    // product would wrap to 0 and slip under the cap. The outputs are already cleared, so a
    // refusal leaves nothing to release.
    if (u64{info.count} * info.stride > kCap) return false;
    return ICreateEffectMeshContainerCallBack::CreateVertexStream(out, read, info, stream, device);
  }
  bool CreateIndexStream(orgl::S_EFFECT_MESH_INDEX_STREAM* out, u64* read, const orgl::S_EFFECT_MESH_INDEX_INFO& info,
                         orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    *out = {};
    *read = 0;
    // Counts four bytes for every index whatever the format, which limits all streams to 262144
    // indices.
    if (u64{info.count} * 4 > kCap) return false;
    return ICreateEffectMeshContainerCallBack::CreateIndexStream(out, read, info, stream, device);
  }

 private:
  static constexpr u64 kCap = 1u << 20;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  // The shared device may own objects already, so the final check compares with this count, while
  // the heap must return to zero.
  const u32 liveBefore = plat::test::LiveGpuObjects();
  CCappedMeshCallback callback;
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CEffectMeshContainer* c = orgl::CreateEffectMeshContainer(device, &stream, &heap, &callback)) {
    for (u32 i = 0; i < c->GetPartCount(); ++i) {
      const orgl::S_EFFECT_MESH_PART* part = c->GetPart(i);
      const orgl::S_EFFECT_MESH& mesh = *part->mesh;
      // The sum is made in 64 bits so that a huge firstIndex cannot wrap back into range. Dividing
      // by IndexBytes turns the buffer size into an index count.
      if (u64{part->firstIndex} + part->indexCount > mesh.indices->m_byteSize / mesh.indices->IndexBytes())
        __builtin_trap();
    }
    // Has to come before the leak check below, which also covers refused input.
    orgl::ReleaseResourceRef(c);
  }
  if (heap.GetUsedSize() != 0 || plat::test::LiveGpuObjects() != liveBefore) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  MeFile two;
  MeMesh wide;
  wide.elements = {{0, 0, 2, 0}, {0, 12, 1, 5}};
  wide.stride = 20;
  wide.indexFormat = 2;
  MeMesh bytes;
  bytes.indexFormat = 0;
  bytes.indices = {0, 1, 2, 2};
  two.meshes = {MeMesh{}, wide, bytes};
  // The third part starts at index 1 and takes 3, ending exactly at the four one-byte indices of
  // its mesh.
  two.parts = {{0, 4, 1, 2, 0, 3}, {1, 4, 0, 0, 0, 3}, {2, 4, 0, 0, 1, 3}};
  MeFile badPart = two;
  // Meshes are numbered 0 to 2, so 3 is the first number out of range.
  badPart.parts[2].mesh = 3;
  MeFile wordSet = two;
  // A nonzero word here is refused, which gives the fuzzer a start on that early path.
  wordSet.word4 = 1;
  return {WriteEffectMeshFile(two), WriteEffectMeshFile(badPart), WriteEffectMeshFile(wordSet)};
}
