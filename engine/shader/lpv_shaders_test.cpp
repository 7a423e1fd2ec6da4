// Light-propagation shaders: where the reflective shadow map binds by its
// kind, the sampler word the volumes get, the cells into constants, the
// propagation's bindings, their undoing and its dispatch size.
#include "engine/shader/lpv_shaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::lpv_shaders_test {
namespace {

using ::talv::testing::TechniqueWords;

// Ids 128-134 at samplers 0-6 in the extra and compute lists.
::talv::fixtures::ShaderFileSpec LpvSpec(u32 techniqueSize, std::vector<std::vector<u8>> techniques) {
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  std::vector<::talv::fixtures::ShaderFileTexture> ids;
  // Field by field, entry i pairs id 128 + i with sampler i, so id 131 lands on sampler 3.
  for (i16 i = 0; i < 7; ++i) ids.push_back({i16(128 + i), 0, i, 0, "sLpv"});
  spec.textureLists.push_back({0, ids});
  // Both fields name the same list, so an id resolves to the same sampler through either. The
  // injection test reads its samplers and the propagation test its compute slots from this one
  // table.
  spec.extraTextureList = 1;
  spec.computeTextureList = 1;
  spec.techniqueSize = techniqueSize;
  spec.stateRecords[6] = std::move(techniques);
  // An empty technique list still leaves one pass to begin. Two records give two passes, both
  // copies of the first.
  spec.passes.assign(std::max<size_t>(1, spec.stateRecords[6].size()), spec.passes[0]);
  return spec;
}

// Builds the shaders from LpvSpec and makes the textures and volumes they bind. Each one created
// is added to the fixture's resource list; the shaders hold no references themselves.
class LpvShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  template <class T>
  T* MakeLpv(u32 techniqueSize, std::vector<std::vector<u8>> techniques) {
    CShader* s = Make<T>(LpvSpec(techniqueSize, std::move(techniques)));
    EXPECT_NE(s, nullptr);
    return static_cast<T*>(s);
  }
  CDX11Texture* Texture(u32 kind) {
    CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    resources.push_back(t);
    // The kind sits in bits 7 to 9 of the flags. The old kind is cleared first, then kind 3, for
    // example, sets 0x180.
    t->m_binding.flags = u16((t->m_binding.flags & ~(7u << 7)) | kind << 7);
    // A first word of all ones shows which bits the commit changes: 0xFFFF mod 1024 is 0x3FF, and
    // with 0x4000 added it reads 0x43FF.
    t->m_binding.samplerKey = WithFirstSamplerWord(t->m_binding.samplerKey, 0xFFFF);
    return t;
  }
  CDX11VolumeTexture* Volume(u32 size) {
    CDX11VolumeTexture* v = device->CreateVolumeTexture(size, size, size, 1, 0, true);
    EXPECT_NE(v, nullptr);
    if (v) resources.push_back(v);
    return v;
  }
};

// One shader goes through three map kinds in turn, and what a commit leaves in its constants
// carries over to the next round. The order of the cases therefore matters.
TEST_F(LpvShaderTest, InjectionBindsTheMapByItsKind) {
  auto* s = MakeLpv<CLPVInjectionShader>(4, {TechniqueWords(4, {})});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_cells[CLPVInjectionShader::eLI_CASCADE_LEVEL].AsInt(), 0);
  // Read before any commit, so 256 is the constant's starting value and not something copied from
  // a cell.
  EXPECT_EQ(s->m_ownTable->Slot(CLPVInjectionShader::eLI_RSM_WIDTH).value.words[0], 256u);
  const struct {
    u32 kind;
    i32 cell;
    const char* bound;  // first sampler of A, or null for none
    // Expected constant after the commit. Kind 1 gives -1 although the cell holds 5, kind 3 passes
    // its 2 through, and kind 2 ignores the cell's 7 and still shows the 2 left by the round
    // before.
    i32 arraySlice;
  } cases[] = {
      {1, 5, "SetTextureSampler 0 0 ", -1},
      {3, 2, "SetTextureSampler 0 3 ", 2},
      {2, 7, nullptr, 2},  // kind 2 binds nothing and keeps the slice
  };
  for (const auto& c : cases) {
    CDX11Texture* a = Texture(c.kind);
    CDX11Texture* b = Texture(c.kind);
    CDX11Texture* d = Texture(c.kind);
    ASSERT_TRUE(a && b && d);
    s->SetReflectiveShadowMaps(&a->m_binding, &b->m_binding, &d->m_binding);
    s->m_cells[CLPVInjectionShader::eLI_ARRAY_SLICE].Set(c.cell);
    s->m_cells[CLPVInjectionShader::eLI_FACE].Set(i32(c.kind));
    ASSERT_TRUE(s->Begin());
    ASSERT_TRUE(s->BeginPass(0));
    // Only the commit is recorded, so binds made by Begin or BeginPass cannot affect the counts.
    const std::vector<std::string> log = Record([&] { s->CommitChanges(); });
    if (c.bound) {
      EXPECT_TRUE(Has(log, c.bound)) << c.kind;
      // Map A goes to sampler 0 through id 128 for kind 1, and to sampler 3 through id 131 for
      // kind 3. The trailing space in the pattern keeps the match to stage 0 alone.
      EXPECT_EQ(Count(log, "SetTextureSampler 0 "), c.kind == 1 ? 3u : 6u) << c.kind;
    } else {
      EXPECT_EQ(Count(log, "SetTextureSampler 0 "), 0u) << c.kind;
    }
    EXPECT_EQ(i32(s->m_ownTable->Slot(CLPVInjectionShader::eLI_ARRAY_SLICE).value.words[0]), c.arraySlice) << c.kind;
    // The face is copied for kind 2 as well, so an unbound map holds back the array slice but not
    // the other cells checked here.
    EXPECT_EQ(s->m_ownTable->Slot(CLPVInjectionShader::eLI_FACE).value.words[0], c.kind);
    // (word mod 1024) | 0x4000.
    EXPECT_EQ(FirstSamplerWord(a->m_binding.samplerKey), 0x43FFu) << c.kind;
    s->EndPass();
    s->End();
  }
}

TEST_F(LpvShaderTest, PropagationDispatchSize) {
  auto* plain = MakeLpv<CLPVPropagationShader>(0, {});
  ASSERT_NE(plain, nullptr);
  // Groups of 4 on each axis turn a volume of 64 into 64 / 4 = 16 dispatches per axis.
  auto* grouped = MakeLpv<CLPVPropagationShader>(32, {TechniqueWords(32, {{2, 4}, {3, 4}, {4, 4}})});
  ASSERT_NE(grouped, nullptr);
  // Words 2 and 4 are zero and fall back to 8 and 4, while word 3 is used as given: 64 / 8 = 8, 64
  // / 16 = 4 and 64 / 4 = 16.
  auto* zero = MakeLpv<CLPVPropagationShader>(32, {TechniqueWords(32, {{2, 0}, {3, 16}, {4, 0}})});
  ASSERT_NE(zero, nullptr);
  const struct {
    CLPVPropagationShader* shader;
    u32 size;
    u32 x, y, z;
  } cases[] = {
      {plain, 32, 4, 4, 8},     {plain, 16, 4, 4, 8},  // N is at least 32
      {grouped, 64, 16, 16, 16}, {zero, 64, 8, 4, 16},  // a group size of 0 takes its default
  };
  for (const auto& c : cases) {
    CDX11VolumeTexture* v = Volume(c.size);
    ASSERT_NE(v, nullptr);
    // The sources alone settle the size; no destination is set. The null fourth source becomes an
    // empty grid.
    c.shader->SetSources(v, v, v, nullptr);
    u32 x = 0, y = 0, z = 0;
    ASSERT_TRUE(c.shader->GetDispatchSize(&x, &y, &z));
    EXPECT_EQ(x, c.x) << c.size;
    EXPECT_EQ(y, c.y) << c.size;
    EXPECT_EQ(z, c.z) << c.size;
  }
}

TEST_F(LpvShaderTest, OptionsRequestSelectionOnlyWhenTheyChange) {
  // The two records differ only in word 5, so index 1 can be selected only through option 5.
  auto* s = MakeLpv<CLPVPropagationShader>(32, {TechniqueWords(32, {}), TechniqueWords(32, {{5, 1}})});
  ASSERT_NE(s, nullptr);
  // Cleared first, so that a flag seen afterwards can only come from the setter.
  s->m_flags &= ~CShader::kFlagTechniquePending;
  // The requested word is already 0, so this call changes nothing and must not ask for a new
  // selection.
  s->SetOption5(false);
  EXPECT_EQ(s->m_flags & CShader::kFlagTechniquePending, 0u);
  s->SetOption5(true);
  EXPECT_NE(s->m_flags & CShader::kFlagTechniquePending, 0u);
  // Resolving the pass count also carries out the pending selection, which is why the index can be
  // read straight after it.
  s->ResolvePassCount();
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  // Without technique records the setters do nothing.
  auto* plain = MakeLpv<CLPVPropagationShader>(0, {});
  ASSERT_NE(plain, nullptr);
  plain->m_flags &= ~CShader::kFlagTechniquePending;
  // Turning the option on would count as a change if there were a record to hold the word.
  plain->SetOption0(true);
  EXPECT_EQ(plain->m_flags & CShader::kFlagTechniquePending, 0u);
}

TEST_F(LpvShaderTest, PropagationBindsAndResetUnbinds) {
  auto* s = MakeLpv<CLPVPropagationShader>(0, {});
  ASSERT_NE(s, nullptr);
  for (u32 i = 0; i < CLPVPropagationShader::kIds; ++i) EXPECT_EQ(s->m_computeSlots[i], i);
  CDX11VolumeTexture* src[3] = {Volume(32), Volume(32), Volume(32)};
  CDX11VolumeTexture* dst[3] = {Volume(32), Volume(32), Volume(32)};
  s->SetSources(src[0], src[1], src[2], nullptr);
  s->SetDestinations(dst[0], dst[1], dst[2], nullptr);
  s->SetExtraSources(Volume(32), nullptr);  // half a pair binds nothing
  s->m_cells[CLPVPropagationShader::eLP_ITERATE_COUNT].Set(3);
  ASSERT_TRUE(s->BeginWithOptions(nullptr, 0));
  ASSERT_TRUE(s->BeginPassEx(nullptr, 0));
  const std::vector<std::string> bound = Record([&] { s->CommitChanges(); });
  // Stage 5 is the compute stage. The three sources account for all three calls, so the lone extra
  // source added none.
  EXPECT_EQ(Count(bound, "SetTextureSampler 5 "), 3u);
  EXPECT_EQ(Count(bound, "SetComputeUav "), 3u);
  EXPECT_EQ(s->m_ownTable->Slot(CLPVPropagationShader::eLP_ITERATE_COUNT).value.words[0], 3u);
  // The mask drops the low ten bits, which the commit keeps from the volume's own key and which
  // this test does not preset.
  EXPECT_EQ(FirstSamplerWord(src[1]->m_binding.samplerKey) & 0xFC00, 0x4000u);
  const std::vector<std::string> reset = Record([&] { s->ResetPass(); });
  EXPECT_EQ(Count(reset, "SetTextureSampler 5 "), 3u);  // the three sources; 131 and 134 held nothing
  EXPECT_EQ(Count(reset, "SetComputeUav "), 4u);        // slots 0-3 always; 4 only with voxels
  s->ReleaseStateSet(nullptr);
}

}  // namespace
}  // namespace orgl::lpv_shaders_test
