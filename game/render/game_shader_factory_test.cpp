// The game shader factory: every row builds its class (decorated when the
// file names an accessory), the rows without a class and the wrong kinds
// read nothing, foreign files are refused with nothing left allocated, and
// shadow casters hold their mapper.
#include "game/render/game_shader_factory.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "engine/environment/ocean_shader.h"
#include "engine/environment/sky_scattering_shaders.h"
#include "engine/environment/sky_shaders.h"
#include "engine/environment/vegetation_shaders.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/cluster_lighting_shader.h"
#include "engine/shader/eye_shaders.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/gbuffer_edit_shaders.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/height2normal_shader.h"
#include "engine/shader/height_fog_shader.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/noise_shader.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/standard_shaders.h"
#include "game/render/composite_shader.h"
#include "game/render/deferred_shading_shaders.h"
#include "game/render/screen_space_march_shader.h"
#include "game/render/sss_blur_shader.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/testing/failing_allocator.h"

namespace game_shader_factory_test {
namespace {

using orgl::CShader;

// A stream over bytes that counts the reads made of it.
class CCountingStream final : public orgl::IInputStream {
 public:
  // The stream is only used inside Kind0 and Kind1, while the bytes they were given are still
  // alive.
  explicit CCountingStream(const std::vector<u8>& bytes) { m_bytes.Open(bytes.data(), 0, bytes.size()); }
  u32 ReadByte(u8* out) override {
    // Counted before forwarding, so an attempt that finds no data counts too. The empty file
    // relies on this to show that the stream was tried.
    ++reads;
    return m_bytes.ReadByte(out);
  }
  u64 Read(void* buffer, u64 offset, u64 count) override {
    ++reads;
    return m_bytes.Read(buffer, offset, count);
  }
  // Zero after a call proves that the id or the mapper was refused before the stream was touched.
  u32 reads = 0;

 private:
  orgl::CByteArrayInputStream m_bytes;
};

// Counts the allocations it forwards.
class CCountingAllocator final : public ::talv::testing::CFailingAllocator {
 public:
  using CFailingAllocator::CFailingAllocator;
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    // Attempts are counted, whether or not the base class then delivers the memory.
    ++allocations;
    return CFailingAllocator::Alloc(size, info);
  }
  void* AllocAligned(u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    ++allocations;
    return CFailingAllocator::AllocAligned(size, alignment, info);
  }
  u32 allocations = 0;
};

// The references stay valid because type_info objects live until the program ends.
struct S_ROW {
  u32 id;
  const std::type_info& plain;
  const std::type_info& decorated;
};
// Both expected types come from one T, so a row can't pair a class with another class's decorator.
template <class T>
S_ROW Row(u32 id) {
  return {id, typeid(T), typeid(orgl::CShaderDecorator<T>)};
}

class GameShaderFactoryTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // The decorated files name the "ShadowMask" accessory, so its creator has to be registered
    // before the first of them is built.
    orgl::CShadowMaskAccessoryCreator::Register();
  }
  void ReleaseMore() override {
    // Gives back the one reference that each Mapper() call took; the list is then cleared so that
    // a second call would release nothing twice.
    for (orgl::CShadowMapper* m : mappers) orgl::ReleaseResourceRef(m);
    mappers.clear();
  }
  // Hands the shader to the fixture's list for release and passes null through, so a test can
  // still assert on it. A test that releases a shader itself must take it off the list first.
  CShader* Keep(CShader* shader) {
    if (shader) shaders.push_back(shader);
    return shader;
  }
  CShader* Kind0(u32 id, const std::vector<u8>& bytes, orgl::IMemoryAllocator* objects = nullptr,
                 orgl::IMemoryAllocator* files = nullptr, u32* reads = nullptr) {
    // A fresh stream per call starts at the first byte with a count of zero. It is gone when the
    // helper returns, so the shader has to work without it.
    CCountingStream stream(bytes);
    CShader* shader = Keep(CreateShaderById(nullptr, id, device, &stream, objects, files));
    // Written on failure as well, since the refused ids are where the count matters.
    if (reads) *reads = stream.reads;
    return shader;
  }
  CShader* Kind1(u32 id, const std::vector<u8>& bytes, orgl::CShadowMapper* mapper, u32* reads = nullptr) {
    CCountingStream stream(bytes);
    CShader* shader = Keep(CreateShadowShaderById(nullptr, id, device, &stream, mapper, nullptr, nullptr));
    if (reads) *reads = stream.reads;
    return shader;
  }
  orgl::CShadowMapper* Mapper() {
    orgl::CShadowMapper* m = orgl::CShadowMapper::Create(nullptr);
    EXPECT_NE(m, nullptr);
    if (m) mappers.push_back(m);
    return m;
  }

  std::vector<orgl::CShadowMapper*> mappers;
};

TEST_F(GameShaderFactoryTest, EveryKind0RowBuildsItsClass) {
  // 33 rows: the 39 ids from 0 to 38 less the six without a kind-0 class.
  const S_ROW rows[] = {
      Row<orgl::CStandardShader>(0),
      Row<orgl::CAnisotropicLightingShader>(1),
      Row<orgl::CTwinkleEyeShader>(3),
      Row<orgl::CTwinkleEyeTranslucenceShader>(4),
      Row<orgl::CConstantColorShader>(5),
      Row<orgl::CPhysicallyBasedStandardShader>(9),
      Row<orgl::CPhysicallyBasedAnisotropicShader>(10),
      Row<orgl::CSkyScatteringShader>(12),
      Row<orgl::CAuxShader13>(13),
      Row<orgl::CCloudHeightShader>(14),
      Row<orgl::CAuxShader15>(15),
      Row<orgl::CAuxShader16>(16),
      Row<orgl::CAuxShader17>(17),
      Row<orgl::CNoiseShader>(18),
      Row<orgl::CHeight2NormalShader>(19),
      Row<orgl::CHeightFogShader>(20),
      Row<CCompositeShader>(21),
      Row<orgl::CPhysicallyBasedRiverShader>(22),
      Row<orgl::CPhysicallyBasedSnowCoverShader>(23),
      Row<orgl::CPhysicallyBasedDeferredShadingShader>(25),
      Row<CScreenSpaceMarchShader>(26),
      Row<CGameDeferredShadingShaderA>(27),
      Row<orgl::CHorizonBasedAmbientOcclusionShader>(28),
      Row<CSubsurfaceScatteringBlurShader>(29),
      Row<orgl::CPhysicallyBasedRippleShader>(30),
      Row<CGameDeferredShadingShaderB>(31),
      Row<CGameDeferredShadingShaderB>(32),
      Row<orgl::CLPVShaderA>(33),
      Row<orgl::CLPVShaderB>(34),
      Row<orgl::CClusterLightingShader>(35),
      Row<orgl::CPhysicallyBasedDeferredDecalShader>(36),
      Row<orgl::CClusterLightCullingShader>(37),
      Row<orgl::CClusterBoxCullingShader>(38),
  };
  for (const S_ROW& row : rows) {
    // The technique record sizes take turns over the rows.
    const u32 size = ::talv::fixtures::kGameShaderTechniqueSizes[row.id % 4];
    // Each row is built from a plain and from a decorated file of the same record size, so the
    // accessory is the only difference between the two.
    for (bool decorated : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "id " << row.id << (decorated ? " decorated" : "") << " key " << size);
      CShader* shader = Kind0(row.id, ::talv::fixtures::WriteGameShaderFile(row.id, size, decorated));
      ASSERT_NE(shader, nullptr);
      // typeid compares the exact dynamic type; a dynamic_cast would also accept a class derived
      // from the expected one.
      EXPECT_EQ(typeid(*shader), decorated ? row.decorated : row.plain);
      EXPECT_EQ(shader->GetRefCount(), 1u);
      // The size has to come from the file. Id 9, for example, takes entry 9 % 4 = 1 of the size
      // list.
      EXPECT_EQ(shader->GetTechniqueSize(), size);
      EXPECT_EQ(shader->FindAccessory("ShadowMask") != nullptr, decorated);
    }
  }
}

TEST_F(GameShaderFactoryTest, RowsWithoutAClassReadNothing) {
  // A well-formed file, so a null result can only come from the id.
  const std::vector<u8> bytes = ::talv::fixtures::WriteGameShaderFile(0, 8, false);
  // The six gaps in the table, the first two ids past its end, a distant one, and the largest u32,
  // which a signed comparison would let through as -1.
  for (u32 id : {2u, 6u, 7u, 8u, 11u, 24u, 39u, 40u, 1000u, ~0u}) {
    // Starts at a value that can't pass for zero, so the check below fails if the helper never
    // writes the count.
    u32 reads = ~0u;
    EXPECT_EQ(Kind0(id, bytes, nullptr, nullptr, &reads), nullptr) << id;
    EXPECT_EQ(reads, 0u) << id;
  }
  // Kind 1 takes 7 and 8 only, and only with a mapper.
  orgl::CShadowMapper* mapper = Mapper();
  // Runs past 38, so ids that neither kind knows are covered too.
  for (u32 id = 0; id < 45; ++id) {
    if (id == 7 || id == 8) continue;
    u32 reads = ~0u;
    EXPECT_EQ(Kind1(id, bytes, mapper, &reads), nullptr) << id;
    EXPECT_EQ(reads, 0u) << id;
  }
  // Id 7 is valid here, which leaves the missing mapper as the only reason for null.
  u32 reads = ~0u;
  EXPECT_EQ(Kind1(7, bytes, nullptr, &reads), nullptr);
  EXPECT_EQ(reads, 0u);
}

TEST_F(GameShaderFactoryTest, ForeignAndBrokenFilesLeaveNothingAllocated) {
  // 8u << 20 is 8 MiB. The memory is declared before the heap built on it and so outlives it, and
  // with a private heap the used size reflects this test's objects alone.
  std::vector<u8> memory(8u << 20);
  orgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                              orgl::kHeapClassCount));
  ::talv::fixtures::ShaderFileSpec lhsv = ::talv::fixtures::GameShaderFileSpec(21, 8, false);
  // Only the layout differs from a file the factory would accept for id 21.
  lhsv.layout = ::talv::fixtures::ShaderFileLayout::LHSV7110;
  const std::vector<u8> foreign = ::talv::fixtures::WriteShaderFile(lhsv);
  ASSERT_FALSE(foreign.empty());
  // The engine loads the layout; the factory refuses it.
  {
    orgl::CByteArrayInputStream stream;
    stream.Open(foreign.data(), 0, foreign.size());
    // Shows that the foreign file loads by itself, so the null below comes from the factory's
    // magic check and not from a parse error.
    orgl::CShaderFile* file = orgl::CShaderFile::Load(&stream, &heap, nullptr);
    ASSERT_NE(file, nullptr);
    orgl::ReleaseOwnedResource(file);
  }
  std::vector<u8> cut = ::talv::fixtures::WriteGameShaderFile(21, 8, false);
  // The first half of a good file, so loading starts on valid data and then runs out.
  cut.resize(cut.size() / 2);
  const std::vector<u8> empty;
  for (const std::vector<u8>* bytes : std::initializer_list<const std::vector<u8>*>{&foreign, &cut, &empty}) {
    u32 reads = 0;
    EXPECT_EQ(Kind0(21, *bytes, &heap, nullptr, &reads), nullptr);
    // Id 21 has a class, so unlike the refused ids these cases must reach the stream.
    EXPECT_GT(reads, 0u);
    // Zero after every case, so whatever was allocated before the failure has been returned.
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
  // The file body comes from the file allocator, which falls back to the
  // object allocator; everything goes back with the shader.
  CCountingAllocator objects(&heap), files(&heap);
  // The first round has a file allocator of its own, the second passes null to force the fallback.
  for (orgl::IMemoryAllocator* fileAllocator : {static_cast<orgl::IMemoryAllocator*>(&files),
                                                static_cast<orgl::IMemoryAllocator*>(nullptr)}) {
    objects.allocations = files.allocations = 0;
    CShader* shader = Kind0(21, ::talv::fixtures::WriteGameShaderFile(21, 8, false), &objects, fileAllocator);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_allocator, &objects);
    // The bound rises from 1 to 2 without a file allocator, because the single allocation counted
    // in files then lands on objects.
    EXPECT_GT(objects.allocations, fileAllocator ? 1u : 2u);
    EXPECT_EQ(files.allocations, fileAllocator ? 1u : 0u);
    // Drops the entry that Keep just added; otherwise the fixture would release the shader again,
    // after its heap is gone.
    shaders.pop_back();
    orgl::ReleaseOwnedResource(shader);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
  }
}

TEST_F(GameShaderFactoryTest, NullAllocatorsAreTheSystemObjects) {
  // Both allocator arguments are left at their null defaults.
  CShader* shader = Kind0(9, ::talv::fixtures::WriteGameShaderFile(9, 24, true));
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(orgl::g_pSystem, nullptr);
  EXPECT_EQ(shader->m_allocator, orgl::g_pSystem->GetAllocator());
}

TEST_F(GameShaderFactoryTest, Ids31And32BuildOneClassFromTheirOwnFiles) {
  CShader* a = Kind0(31, ::talv::fixtures::WriteGameShaderFile(31, 4, false));
  CShader* b = Kind0(32, ::talv::fixtures::WriteGameShaderFile(32, 12, true));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // dynamic_cast fits here because a is plain and b decorated, and both have to count as the
  // class.
  EXPECT_NE(dynamic_cast<CGameDeferredShadingShaderB*>(a), nullptr);
  EXPECT_NE(dynamic_cast<CGameDeferredShadingShaderB*>(b), nullptr);
  // Different files and record sizes of 4 and 12 show that sharing a class doesn't mean sharing
  // data.
  EXPECT_NE(a->m_file, b->m_file);
  EXPECT_EQ(a->GetTechniqueSize(), 4u);
  EXPECT_EQ(b->GetTechniqueSize(), 12u);
}

TEST_F(GameShaderFactoryTest, ShadowCastersHoldTheirMapperAndItsTable) {
  // Pointers, because type_info can't be copied into the pair.
  const std::pair<u32, const std::type_info*> rows[] = {{7, &typeid(orgl::CShadowMapShader)},
                                                        {8, &typeid(orgl::CTreeShadowMapShader)}};
  for (const auto& [id, type] : rows) {
    SCOPED_TRACE(id);
    orgl::CShadowMapper* mapper = Mapper();
    ASSERT_NE(mapper, nullptr);
    // Taken before the shader exists, so the checks below measure only what the shader adds and
    // gives back.
    const u32 before = mapper->GetRefCount();
    CShader* shader = Kind1(id, ::talv::fixtures::WriteGameShaderFile(id, 8, false), mapper);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(typeid(*shader), *type);
    auto* caster = static_cast<orgl::CShadowMapShader*>(shader);
    EXPECT_EQ(caster->m_shadowMapper, mapper);
    EXPECT_EQ(mapper->GetRefCount(), before + 1);
    EXPECT_EQ(shader->m_extraTables[0], mapper->m_table);
    shaders.pop_back();
    orgl::ReleaseOwnedResource(shader);
    // Back to the starting count, so releasing the shader also dropped its hold on the mapper; the
    // fixture's own reference remains.
    EXPECT_EQ(mapper->GetRefCount(), before);
  }
  // Decorated too.
  orgl::CShadowMapper* mapper = Mapper();
  CShader* decorated = Kind1(8, ::talv::fixtures::WriteGameShaderFile(8, 24, true), mapper);
  ASSERT_NE(decorated, nullptr);
  EXPECT_EQ(typeid(*decorated), typeid(orgl::CShaderDecorator<orgl::CTreeShadowMapShader>));
  // The mapper is reached through the base class, so this also shows that SetShadowMapper works on
  // a decorator.
  EXPECT_EQ(static_cast<orgl::CShadowMapShader*>(decorated)->m_shadowMapper, mapper);
}

}  // namespace
}  // namespace game_shader_factory_test
