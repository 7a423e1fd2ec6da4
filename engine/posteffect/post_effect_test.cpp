// The post-effect system, its parameter containers, texture creator, pass
// execution and the generic functors, checked through what they record.
#include <cstring>
#include <regex>

#include "engine/posteffect/post_effect_test_support.h"

namespace talv::testing {
namespace {

using fixtures::PfxFile;
using fixtures::PfxFloats;

// Adds nothing to its base; it groups the tests of this file over the system, device, creator and
// scene that the base supplies.
class PostEffectSystemTest : public PostEffectTest {};

TEST_F(PostEffectSystemTest, OneSystemWhoseChainNeverLinksTwice) {
  orgl::CMemoryAllocator other;
  // The existing instance comes back and both arguments are ignored. That matters here because the
  // other allocator is a local that is gone when the test returns.
  EXPECT_EQ(orgl::CPostEffectSystem::GetInstance(&other, device), system);
  auto chain = [&] {
    std::vector<const char*> names;
    // The chain is intrusive: each creator carries its own next pointer, so it can stand in one
    // place of one chain. Appending a creator that is already the tail would make it point at
    // itself, and this loop would not end.
    for (auto* c = system->GetFirstCreator(); c; c = c->GetNext()) names.push_back(c->GetName());
    return names;
  };
  const std::vector<const char*> builtIns = chain();
  ASSERT_EQ(builtIns.size(), orgl::CPostEffectSystem::GetBuiltInCreatorCount());
  EXPECT_STREQ(builtIns[0], "PostEffectFunctorDefault");
  EXPECT_TRUE(system->Init());
  // A second Init finds the built-in creators linked and leaves both their number and their order
  // alone.
  EXPECT_EQ(chain(), builtIns);

  // The system keeps a plain pointer to the creator, so this local has to outlive its time in the
  // chain; the Release below comes before it goes out of scope.
  orgl::CPostEffectFunctorCreator<orgl::CPostEffectFunctorOnce> app("AppOnce");
  system->AddFunctorCreator(&app);
  system->AddFunctorCreator(&app);
  std::vector<const char*> withApp = builtIns;
  withApp.push_back("AppOnce");
  EXPECT_EQ(chain(), withApp);
  // The lookup goes by the hash of the name, not by the class, so the same functor class can
  // answer under a second name. A creator whose id differs gives 0, and 0 is also the result when
  // the whole chain has no match.
  EXPECT_EQ(system->GetFunctorSizeByName("AppOnce"), sizeof(orgl::CPostEffectFunctorOnce));
  EXPECT_EQ(system->GetFunctorSizeByName("Nothing"), 0u);
  // The application's creator goes with the system; the next one starts
  // from the built-ins again.
  system->Release();
  // The pointer the fixture holds is stale after Release, so it is replaced by the new instance.
  system = orgl::CPostEffectSystem::GetInstance(nullptr, device);
  ASSERT_NE(system, nullptr);
  // A new system starts with a null texture creator, so the fixture's creator has to be set again.
  system->SetTextureCreator(creator);
  EXPECT_EQ(chain(), builtIns);
}

TEST_F(PostEffectSystemTest, UnknownFunctorFailsTheBuild) {
  // The second build differs in the functor name alone, which pins the failure on the name. An
  // unknown name fails the whole effect, whereas an empty one merely leaves a pass without a
  // functor, as PassWithoutFunctorDrawsNothing shows.
  EXPECT_EQ(Create(SimpleFile(1, "NoSuchFunctor")), nullptr);
  EXPECT_NE(Create(SimpleFile(1)), nullptr);
}

TEST_F(PostEffectSystemTest, SecondPostEffectSkipsCachedVertexShaderBytes) {
  orgl::CPostEffect* first = Create(SimpleFile(1));
  ASSERT_NE(first, nullptr);
  // This lookup adds no reference, so the pointer is used for comparison and not released here.
  // The pass of the first effect uses the very object the cache holds.
  orgl::CPostEffectVertexShader* cached = system->GetCachedVertexShader(0, 0);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(first->GetShader()->GetPassRuntime(0)->vertexShader, cached);
  // Bytes no device would take: skipped, as the cache answers.
  PfxFile f = SimpleFile(1);
  std::fill(f.vertexShaders[0].bytes.begin(), f.vertexShaders[0].bytes.end(), u8{0});
  orgl::CPostEffect* second = Create(f);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetShader()->GetPassRuntime(0)->vertexShader, cached);
  // Kind 4 has its own cache.
  f.vertexShaders[0].kind = 4;
  // The cache has one row for kinds 0 to 3 and another for kind 4. The kind 4 entry is still
  // empty, so the zeroed bytes now have to make a shader, and the build fails.
  EXPECT_EQ(Create(f), nullptr);
}

TEST_F(PostEffectSystemTest, VertexShaderVariants) {
  // Each case is variant, kind and whether the build succeeds. Variants 0 to 8 and the special 256
  // are accepted, with 9 and 255 refused in between; kinds run from 0 to 4, so 5 and -1 fail even
  // with a valid variant.
  for (auto [variant, kind, made] : {std::tuple{8, 0, true}, {9, 0, false}, {255, 1, false}, {256, 2, true},
                                     {-1, 0, false}, {0, 5, false}, {0, -1, false}}) {
    PfxFile f = SimpleFile(1);
    f.vertexShaders[0].variant = variant;
    f.vertexShaders[0].kind = kind;
    orgl::CPostEffect* effect = Create(f);
    EXPECT_EQ(effect != nullptr, made) << variant << " " << kind;
    if (effect && variant == 256) {
      EXPECT_EQ(effect->GetShader()->GetPassRuntime(0)->vertexShader->GetVariant(), 256u);
      // Variant 256 is made anew for each effect and must not land in a cache entry. No case
      // before it makes variant 0, so a shader found here could come from nowhere else.
      EXPECT_EQ(system->GetCachedVertexShader(2, 0), nullptr);
    }
  }
}

TEST_F(PostEffectSystemTest, SamplerTextureSizes) {
  struct Case {
    f32 scale;
    u32 width;
    u32 expected;
  };
  // Against a base of 100 x 50.
  for (const Case& c :
       {Case{0.5f, 3, 53}, Case{0.25f, 0, 25}, Case{0.0f, 7, 7}, Case{-1.0f, 7, 7}, Case{0.0f, 0, 100}}) {
    PfxFile f = SimpleFile(1);
    f.descriptions[0] = {1, c.width, c.width, c.scale, c.scale, {1, 0, 0}};
    // This pair replaces the screen size as the base, which keeps the expected numbers independent
    // of the fixture's screen.
    const u32 size[2] = {100, 50};
    orgl::CPostEffect* effect = Create(f, size);
    ASSERT_NE(effect, nullptr);
    const orgl::CDX11Texture* rt = effect->GetTextureList()->GetTexture(1);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->m_binding.width, c.expected) << c.scale << " " << c.width;
  }
}

TEST_F(PostEffectSystemTest, MissingSceneTextureFailsThePreparation) {
  creator->SetTexture(nullptr, 0);
  // The scene target is fetched while the effect is being prepared, so its absence shows as a null
  // effect at creation and not as a failed run later.
  EXPECT_EQ(Create(SimpleFile(1)), nullptr);
}

// ---- texture creator ----------------------------------------------------------------------------

TEST_F(PostEffectSystemTest, TextureCreatorPoolsWorkTargets) {
  // A pool without room for a single texture is refused.
  EXPECT_EQ(orgl::CPostEffectTextureCreator::Create(nullptr, device, 0), nullptr);
  orgl::CPostEffectTextureCreator* pool = Hold(orgl::CPostEffectTextureCreator::Create(nullptr, device, 2));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->CreateTexture(8, 8, 1, 0, 1, 0, 0), nullptr);  // kind 0 not provided
  // Two equal requests in a row give two textures, because one that has been handed out stays
  // taken until ResetPool.
  orgl::CDX11Texture* a = Hold(pool->CreateTexture(8, 8, 1, 0, 1, 0, 3));
  orgl::CDX11Texture* b = Hold(pool->CreateTexture(8, 8, 1, 0, 1, 0, 3));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  pool->ResetPool();
  // The lookup does not claim what it finds: the request after it still receives the same texture,
  // and the next one receives the second. Reuse after a reset therefore follows slot order.
  EXPECT_EQ(pool->FindPooledTexture(8, 8, 1, 0), a);
  EXPECT_EQ(pool->FindPooledTexture(8, 8, 1, 1), nullptr);  // another view
  EXPECT_EQ(Hold(pool->CreateTexture(8, 8, 1, 0, 1, 0, 3)), a);
  EXPECT_EQ(Hold(pool->CreateTexture(8, 8, 1, 0, 1, 0, 3)), b);
  // A full pool: the new texture replaces the first pool slot.
  orgl::CDX11Texture* c = Hold(pool->CreateTexture(4, 4, 1, 0, 1, 0, 3));
  ASSERT_NE(c, nullptr);
  // In this numbering the pool begins at slot 3, so a pool of two fills slots 3 and 4. Both were
  // in use, and the one in slot 4 stays untouched.
  EXPECT_EQ(pool->GetSlotTexture(3), c);
  EXPECT_EQ(pool->GetSlotTexture(4), b);
  // Kind 4 is never pooled; kind 5 is nothing.
  orgl::CDX11Texture* fresh = Hold(pool->CreateTexture(4, 4, 1, 0, 0, 1, 4));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, c);
  EXPECT_EQ(pool->CreateTexture(4, 4, 1, 0, 0, 1, 5), nullptr);
}

// ---- containers -----------------------------------------------------------------------------------

// Parameters a (exposed float4, semantic), b (hidden), c (exposed 2 x
// float4x4) and d (exposed, named like a); an application-bound sampler and
// a per-container one.
PfxFile ContainerFile() {
  PfxFile f = PostEffectTest::SimpleFile(1);
  // The fields are name, semantic, type, element count, exposed flag and default bytes. The byte
  // count has to fit type and count: the matrix entry has two elements of 64 bytes, hence 128.
  f.params = {{"a", "SEM_A", 25, 1, 1, PfxFloats({1, 2, 3, 4})},
              {"b", "", 21, 1, 0, PfxFloats({5})},
              {"c", "", 41, 2, 1, std::vector<u8>(128, 0)},
              {"a", "SEM_D", 21, 1, 1, PfxFloats({6})}};
  f.samplers.push_back({"texApp", "", 5});
  f.samplers.push_back({"texOwn", "", 4, 1});
  // The last number of a sampler is the index of its description. SimpleFile brings description 0,
  // so this one becomes 1 and gives texOwn its 16 x 8 texture.
  f.descriptions.push_back({1, 16, 8, 0.0f, 0.0f, {0, 1, 0}});
  return f;
}

TEST_F(PostEffectSystemTest, ContainerHoldsExactlyWhatTheShaderNeeds) {
  orgl::CPostEffect* effect = Create(ContainerFile());
  ASSERT_NE(effect, nullptr);
  // The budget is 48 + 56 + 168 + 44 + 32 = 348 bytes, with 40 bytes besides the value for each
  // exposed parameter. The hidden b adds nothing.
  EXPECT_EQ(effect->GetParamContainerSize(), 48u + (40 + 16) + (40 + 128) + (40 + 4) + 32);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  ASSERT_NE(c, nullptr);
  // Records take 36 bytes besides their values: what is left holds no more.
  EXPECT_EQ(c->GetUsedBytes(), (36u + 16) + (36 + 128) + (36 + 4) + (36 + 8));
  EXPECT_LT(c->GetArenaBytes() - c->GetUsedBytes(), orgl::CPostEffectParamContainer::kRecordBytes);
  // The smallest arena that works is the four records plus one texture slot. One byte less makes
  // Create fail instead of giving a container that lacks something.
  const u32 tight = c->GetUsedBytes() + orgl::CPostEffectParamContainer::kSlotBytes;
  EXPECT_EQ(orgl::CPostEffectParamContainer::Create(nullptr, effect, tight - 1), nullptr);
  EXPECT_NE(Hold(orgl::CPostEffectParamContainer::Create(nullptr, effect, tight)), nullptr);
  EXPECT_EQ(c->GetRecordCount(), 4u);
  ASSERT_EQ(c->GetTextureSlotCount(), 1u);
  // SimpleFile has samplers 0 and 1, so texApp is sampler 2 and texOwn sampler 3.
  EXPECT_EQ(c->GetTextureSlots()[0].sampler, 3u);
  EXPECT_EQ(c->GetTextureSlots()[0].texture->m_binding.width, 16u);
  // Defaults start dirty; the hidden parameter has no record.
  ASSERT_NE(c->GetParamRecord(0), nullptr);
  EXPECT_TRUE(c->GetParamRecord(0)->dirty);
  EXPECT_EQ(c->GetParamRecord(1), nullptr);
  // A texture record has no default in the file, so it starts clean until the application binds
  // something.
  EXPECT_FALSE(c->GetTextureRecord(2)->dirty);
}

TEST_F(PostEffectSystemTest, ContainerSettersAndLookups) {
  orgl::CPostEffect* effect = Create(ContainerFile());
  ASSERT_NE(effect, nullptr);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  ASSERT_NE(c, nullptr);
  const f32 v[4] = {9, 8, 7, 6};
  // The size has to match the value exactly: 15 bytes for a 16-byte float4 are refused, not copied
  // in part.
  EXPECT_FALSE(c->SetValueBySemantic("SEM_A", v, 15));
  EXPECT_FALSE(c->SetValueBySemantic("SEM_B", v, 16));
  EXPECT_FALSE(c->SetValueByName("b", v, 4));  // hidden
  // Defaults start dirty, so the flag is cleared by hand; otherwise the check below would pass
  // even if the setter left it alone.
  c->GetParamRecord(0)->dirty = 0;
  EXPECT_TRUE(c->SetValueBySemantic("SEM_A", v, 16));
  EXPECT_TRUE(c->GetParamRecord(0)->dirty);
  // Two records named "a": the first answers.
  u32 size = 0, type = 0, count = 0;
  const void* found = c->FindValueByName("a", &size, &type, &count);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::memcmp(found, v, 16), 0);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(type, 25u);
  // The search stops at the first record named "a", which takes 16 bytes. It does not go on to the
  // second one, which 4 bytes would fit, so that record is reached through its semantic.
  EXPECT_FALSE(c->SetValueByName("a", v, 4));
  EXPECT_EQ(c->FindValueBySemantic("SEM_D", &size, &type, &count) != nullptr, true);
  EXPECT_EQ(type, 21u);
  // A failed lookup overwrites its outputs, so no size or type of an earlier search survives: the
  // size was 4 from SEM_D and becomes 0.
  EXPECT_EQ(c->FindValueByName("missing", &size, &type, &count), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, 0x7FFFFFFFu);
  EXPECT_EQ(count, 0u);
  // The type and count outputs may be null when the caller has no use for them. The size covers
  // the whole array, 2 x 64 = 128 bytes, not one element.
  EXPECT_EQ(c->FindValueByName("c", &size, nullptr, nullptr) != nullptr, true);
  EXPECT_EQ(size, 128u);
  // Texture records take bindings only.
  EXPECT_TRUE(c->SetTextureByName("texApp", &scene->m_binding));
  EXPECT_TRUE(c->GetTextureRecord(2)->dirty);
  EXPECT_FALSE(c->SetTextureByName("a", &scene->m_binding));
  // The 8 bytes match the size of a texture record's value, yet the call is refused: the kind of
  // record decides, which keeps raw bytes from being taken for a binding.
  EXPECT_FALSE(c->SetValueByName("texApp", v, 8));
}

// ---- passes -----------------------------------------------------------------------------------------

TEST_F(PostEffectSystemTest, SourceBordersWidenTheTextureRectangle) {
  PfxFile f = SimpleFile(1);
  f.samplers.push_back({"src", "", 3, 1});
  f.descriptions.push_back({1, 100, 50, 0.0f, 0.0f, {1, 0, 0}});
  // Sampler 2 is the "src" added above, whose texture is 100 x 50.
  f.functors[0].source = 2;
  f.functors[0].sourceBorder[0] = f.functors[0].sourceBorder[1] = 2;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  EXPECT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const f32* param = system->GetCachedVertexShader(0, 0)->GetTexParam();
  // A border of 2 texels on both sides widens the rectangle to 1 + 4 / 100 = 1.04 by 1 + 4 / 50 =
  // 1.08, and moves its start to -2 / 100 = -0.02 and -2 / 50 = -0.04.
  EXPECT_NEAR(param[0], 1.04f, 1e-6f);
  EXPECT_NEAR(param[1], 1.08f, 1e-6f);
  EXPECT_NEAR(param[2], -0.02f, 1e-6f);
  EXPECT_NEAR(param[3], -0.04f, 1e-6f);
  // Destination borders of 0: the target is drawn whole, without scissors.
  const std::vector<std::string> log = LogSince(from);
  EXPECT_EQ(Count(log, "SetScissorEnable"), 0u);
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 1u);
}

TEST_F(PostEffectSystemTest, DestinationBordersScissorThePass) {
  PfxFile f = SimpleFile(1);
  // Negative borders shrink the drawn area. On the 32 x 16 target, 2 and 1 pixels off each side
  // leave a rectangle at 2,1 that is 32 - 4 = 28 wide and 16 - 2 = 14 high.
  f.functors[0].destinationBorder[0] = -2;
  f.functors[0].destinationBorder[1] = -1;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  EXPECT_EQ(Lines(log, "SetScissorEnable"), (std::vector<std::string>{"SetScissorEnable 1", "SetScissorEnable 0"}));
  EXPECT_EQ(Count(log, "SetScissorRects 1 2,1,28,14"), 1u);
  const f32* param = system->GetCachedVertexShader(0, 0)->GetTexParam();
  EXPECT_FLOAT_EQ(param[2], 0.0f - 2.0f / 32.0f);
  EXPECT_FALSE(device->GetScissorEnable());
}

TEST_F(PostEffectSystemTest, ClearOnceClearsTheFirstRunOnly) {
  PfxFile f = SimpleFile(2);
  f.functors[0].clear = 1;
  f.functors[0].clearOnce = 1;
  f.functors[0].clearColour = 0x11223344;
  f.functors[1].clear = 1;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  // There is one entry for each pass of each run. Both passes clear in the first run; in the
  // second the clear-once pass pushes its target with 0, while the other, without that flag,
  // clears again.
  EXPECT_EQ(PushFlags(LogSince(from)), (std::vector<u32>{15, 15, 0, 15}));
}

TEST_F(PostEffectSystemTest, CommitSendsConstantsByType) {
  PfxFile f = SimpleFile(1);
  f.params = {{"mat", "", 41, 2, 1, std::vector<u8>(128, 3)},
              {"vv", "", 24, 3, 1, PfxFloats({1, 2, 3, 4, 5, 6, 7, 8, 9})},
              {"gone", "", 25, 1, 1, PfxFloats({1, 1, 1, 1})}};
  f.techniques[0].paramUse = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  // The shader declares mat and vv but not gone, so that parameter has no constant to go to. It
  // must be skipped without failing the pass.
  f.pixelShaders = {PixelBytes({{"mat", 4, 4, 2}, {"vv", 1, 3, 3}}, {"sScene"})};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  const std::vector<std::string> matrices = Lines(log, "SetShaderConstants 4 ");
  // One line also proves that gone was not sent, since a float4 would have added another.
  ASSERT_EQ(matrices.size(), 1u);
  EXPECT_EQ(LoggedFloats(matrices[0]).size(), 32u);  // 2 x 64 bytes
  // Three float3 elements, each in a register of its own.
  const std::vector<std::string> arrays = Lines(log, "SetShaderConstantArray 4 ");
  ASSERT_EQ(arrays.size(), 1u);
  // The logged numbers include 3 elements of 12 bytes. Sent as one packed block of 36 bytes, the
  // second vector would start in the last component of the first register.
  EXPECT_NE(arrays[0].find(" 0 3 12 "), std::string::npos) << arrays[0];
}

TEST_F(PostEffectSystemTest, EndPassUnbindsTheSlotsThePassUsed) {
  orgl::CPostEffect* effect = Create(SimpleFile(1));
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> binds = Lines(LogSince(from), "SetTextureSampler 4 0 ");
  // The first line binds the scene for the draw. The second clears the slot with a null texture
  // and a key of all ones, so the texture does not stay bound as an input after the pass.
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[1], "SetTextureSampler 4 0 18446744073709551615 null");
  // The settings of the texture reference went into the key (clamp, linear).
  EXPECT_EQ(scene->m_binding.samplerKey & 0xFC0F, 0x1405u);
}

TEST_F(PostEffectSystemTest, PassWithoutTargetSettingsFailsItsBegin) {
  PfxFile f = SimpleFile(1);
  // 0xFFFF links the pass to no functor entry, and the target settings live in that entry.
  f.passes[0].functorLink = 0xFFFF;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  // The result says that the technique ran, not that its passes drew: a pass that fails to begin
  // is passed over.
  EXPECT_EQ(effect->Run(scene, 0, nullptr), 1u);
  EXPECT_EQ(Count(LogSince(from), "Draw"), 0u);
}

// ---- techniques ---------------------------------------------------------------------------------

TEST_F(PostEffectSystemTest, PassWithoutFunctorDrawsNothing) {
  PfxFile f = SimpleFile(2);
  f.functors[0].name.clear();
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetTechnique(0)->GetFunctor(1), nullptr);
  const u32* from = BeginFrame();
  EXPECT_EQ(effect->Run(scene, 0, nullptr), 1u);
  EXPECT_EQ(Count(LogSince(from), "Draw "), 1u);
  EXPECT_EQ(effect->GetCurrentTechnique(), 0u);
  // The file has no technique 1, so nothing runs and the current technique keeps its earlier
  // value.
  EXPECT_EQ(effect->Run(scene, 1, nullptr), 0u);
  EXPECT_EQ(effect->GetCurrentTechnique(), 0u);
}

TEST_F(PostEffectSystemTest, TechniqueRestoresTheRenderState) {
  PfxFile f = SimpleFile(2, "PostEffectFunctorMRT");
  // The failing pass comes first on purpose: the second must still draw, and the state must still
  // be restored at the end.
  f.functors[0].args[0] = 9;  // too many targets: this pass answers false
  f.functors[1].args[0] = 1;
  f.passes[1].blend = 1;
  f.passes[1].blendWord = 0x114400;
  f.passes[1].alphaTest = 1;
  f.passes[1].alphaRef = 80;
  f.passes[1].alphaFunc = 4;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  BeginFrame();
  // The scissor rectangle and depth function get values of the test's own, so a reset to defaults
  // could not pass for a restore.
  device->SetScissorRect({1, 2, 3, 4});
  device->SetDepthFunc(2);
  const bool depthTest = device->GetDepthTest(), depthWrite = device->GetDepthWrite();
  const u32 word = device->GetBlendWord(3);
  // Taken after the setup calls, so their commands stay out of the log examined below.
  const u32* from = device->GetWritePointer();
  EXPECT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  EXPECT_EQ(Count(log, "Draw "), 1u);
  // The log prints the blend word in decimal: 1131520 is 0x114400.
  EXPECT_EQ(Count(log, "SetBlendFunction 255 1131520"), 1u);
  EXPECT_FALSE(device->GetBlendEnable(0));
  EXPECT_EQ(device->GetBlendWord(3), word);
  EXPECT_FALSE(device->GetAlphaTest());
  EXPECT_EQ(device->GetDepthTest(), depthTest);
  EXPECT_EQ(device->GetDepthWrite(), depthWrite);
  EXPECT_EQ(device->GetDepthFunc(), 2u);
  orgl::S_SURFACE_RECT scissor;
  ASSERT_TRUE(device->GetScissorRect(&scissor));
  EXPECT_EQ(scissor, (orgl::S_SURFACE_RECT{1, 2, 3, 4}));
}

TEST_F(PostEffectSystemTest, RunWithoutSceneKeepsTheLastOne) {
  orgl::CPostEffect* effect = Create(SimpleFile(1));
  ASSERT_NE(effect, nullptr);
  // The entry is looked up once and read again after the runs, which change its texture in place.
  const orgl::S_POST_EFFECT_TEXTURE_ENTRY* input =
      effect->GetTextureList()->FindBySemanticHash(orgl::PostEffectNameHash("INPUT_SCENE"));
  ASSERT_NE(input, nullptr);
  // The preparation entered the creator's scene target.
  EXPECT_EQ(input->texture, scene);
  orgl::CDX11Texture* other = Hold(device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0));
  BeginFrame();
  // 0x7FFFFFFF stands for no technique until the first run succeeds.
  EXPECT_EQ(effect->GetCurrentTechnique(), 0x7FFFFFFFu);
  EXPECT_EQ(effect->Run(other, 0, nullptr), 1u);
  EXPECT_EQ(effect->Run(nullptr, 0, nullptr), 1u);
  EXPECT_EQ(input->texture, other);
  EXPECT_EQ(effect->GetCurrentTechnique(), 0u);
  // Without an "INPUT_SCENE" sampler no scene can enter.
  PfxFile f = SimpleFile(1);
  // The scene input is found by the hash of its semantic, so changing that is enough to cut it
  // off. Every run then answers 0, including one that passes no scene.
  f.samplers[0].semantic = "OTHER";
  orgl::CPostEffect* blind = Create(f);
  ASSERT_NE(blind, nullptr);
  EXPECT_EQ(blind->Run(scene, 0, nullptr), 0u);
  EXPECT_EQ(blind->Run(nullptr, 0, nullptr), 0u);
}

// ---- generic functors -------------------------------------------------------------------------------

TEST_F(PostEffectSystemTest, OnceRunsAgainAfterReset) {
  orgl::CPostEffect* effect = Create(SimpleFile(1, "PostEffectFunctorOnce"));
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  for (u32 i = 0; i < 3; ++i) effect->Run(scene, 0, nullptr);
  // The two skipped runs still execute the technique but add no draw. Counts here go back to the
  // same start, so the 2 after Reset means one more draw, not two.
  EXPECT_EQ(Count(LogSince(from), "Draw "), 1u);
  effect->GetTechnique(0)->GetFunctor(0)->Reset();
  effect->Run(scene, 0, nullptr);
  effect->Run(scene, 0, nullptr);
  EXPECT_EQ(Count(LogSince(from), "Draw "), 2u);
}

TEST_F(PostEffectSystemTest, SwitchTexSwapsTwoContainerTextures) {
  PfxFile f = SimpleFile(1, "PostEffectFunctorSwitchTex");
  f.samplers.push_back({"ping", "", 4, 0});
  f.samplers.push_back({"pong", "", 4, 0});
  // The first two arguments are the sampler numbers to exchange. Both samplers are of the
  // per-container kind, so the container has a slot for each.
  f.functors[0].args = {2, 3, 0, 0};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  ASSERT_NE(c, nullptr);
  orgl::CDX11Texture* ping = c->GetTextureSlots()[0].texture;
  BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  // The texture list is filled from the slots before the functor exchanges them, so the swap shows
  // in the list one run later. After the first run the list still has ping at 2 while its slot
  // already says 3; the second run lists it at 3 and turns the slot back to 2.
  EXPECT_EQ(effect->GetTextureList()->GetTexture(2), ping);
  EXPECT_EQ(c->GetTextureSlots()[0].sampler, 3u);
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  EXPECT_EQ(effect->GetTextureList()->GetTexture(3), ping);
  EXPECT_EQ(c->GetTextureSlots()[0].sampler, 2u);
  // One id not among the slots: nothing swaps, the pass still answers true.
  f.functors[0].args = {2, 7, 0, 0};
  orgl::CPostEffect* lone = Create(f);
  ASSERT_NE(lone, nullptr);
  orgl::CPostEffectParamContainer* d = Hold(lone->CreateParamContainer(0));
  ASSERT_NE(d, nullptr);
  auto* functor = static_cast<orgl::CPostEffectFunctorSwitchTex*>(lone->GetTechnique(0)->GetFunctor(0));
  // The functor is called directly because its own answer does not show in the result of the
  // effect's Run.
  EXPECT_TRUE(functor->Run(d, device, lone->GetShader()));
  // The switched flag turns even when no pair was found, so it counts runs of the functor and does
  // not prove an exchange.
  EXPECT_TRUE(functor->IsSwitched());
  EXPECT_EQ(d->GetTextureSlots()[0].sampler, 2u);
}

// Pointers differ between two post effects; the words around them do not.
std::vector<std::string> WithoutPointers(std::vector<std::string> log) {
  static const std::regex pointer("p[0-9]+");
  for (std::string& line : log) line = std::regex_replace(line, pointer, "p");
  return log;
}

TEST_F(PostEffectSystemTest, MrtOfOneTargetRecordsWhatTheDefaultDoes) {
  PfxFile mrt = SimpleFile(1, "PostEffectFunctorMRT");
  mrt.functors[0].args[0] = 1;
  orgl::CPostEffect* a = Create(SimpleFile(1));
  orgl::CPostEffect* b = Create(mrt);
  ASSERT_TRUE(a && b);
  const u32* from = BeginFrame();
  ASSERT_EQ(a->Run(scene, 0, nullptr), 1u);
  // Marks the end of the first run's commands and the start of the second's, so each can be
  // decoded alone.
  const u32* middle = device->GetWritePointer();
  ASSERT_EQ(b->Run(scene, 0, nullptr), 1u);
  // The second run finds the shared quad bound already.
  auto drawing = [](std::vector<std::string> log) {
    // These lines are dropped from both logs, as state left bound by the first run makes the
    // second record fewer of them. The comparison therefore says nothing about shader and vertex
    // setup.
    std::erase_if(log, [](const std::string& l) {
      return l.rfind("SetPixelShader", 0) == 0 || l.rfind("SetVertex", 0) == 0;
    });
    return WithoutPointers(log);
  };
  EXPECT_EQ(drawing(DecodeLog({from, middle})), drawing(LogSince(middle)));
}

TEST_F(PostEffectSystemTest, MrtDrawsIntoSeveralTargetsWithTheFirstMask) {
  PfxFile f = SimpleFile(1, "PostEffectFunctorMRT");
  f.samplers.push_back({"rt2", "", 3, 0});
  f.samplers.push_back({"rt3", "", 3, 0});
  // The first argument is the number of targets, and the next ones are the samplers of the further
  // targets. The first target is the pass's own, so 3 targets need just samplers 2 and 3.
  f.functors[0].args = {3, 2, 3, 0};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  BeginFrame();
  // Target 0 gets alpha writes without colour, a mask unlike the usual 15. Targets 1 and 2 must
  // take it over for the draw and be back at 15 afterwards.
  device->SetColorWriteMask(0, false, true);
  const u32* from = device->GetWritePointer();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  ASSERT_EQ(Lines(log, "PushRenderTargets").size(), 1u);
  EXPECT_NE(Lines(log, "PushRenderTargets")[0].find(" 3 "), std::string::npos);
  EXPECT_EQ(Count(log, "SetColorWriteMask 1 0 0 0 1"), 1u);
  EXPECT_EQ(Count(log, "SetColorWriteMask 2 0 0 0 1"), 1u);
  EXPECT_EQ(device->GetColorWriteMask(1), 15u);
  EXPECT_EQ(device->GetColorWriteMask(2), 15u);
  // Counts of 5 and 8 are refused as well as 9, although Direct3D 11 itself can bind eight
  // targets. The refusal shows as a missing draw, since Run still answers 1.
  for (u32 count : {5u, 8u, 9u}) {
    f.functors[0].args[0] = static_cast<f32>(count);
    orgl::CPostEffect* many = Create(f);
    ASSERT_NE(many, nullptr);
    const u32* at = device->GetWritePointer();
    EXPECT_EQ(many->Run(scene, 0, nullptr), 1u);
    EXPECT_EQ(Count(LogSince(at), "Draw"), 0u) << count;
  }
}

TEST_F(PostEffectSystemTest, PositionOffsetIsAFractionOfTheTarget) {
  orgl::CPostEffect* effect = Create(SimpleFile(1));
  ASSERT_NE(effect, nullptr);
  orgl::CPostEffectVertexShader* vs = system->GetCachedVertexShader(0, 0);
  // The offset is given in pixels and divided by the 32 x 16 target: 8 / 32 and 4 / 16 are both
  // 0.25. The effect sees it because its pass shares this cached shader.
  vs->SetPositionOffset(8, 4);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const u32 location = vs->GetDeviceShader()->FindConstant("g_vPosOffset");
  const std::vector<std::string> lines = Lines(LogSince(from), "SetShaderConstants 0 " + std::to_string(location));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LoggedFloats(lines[0]), (std::vector<f32>{0.25f, 0.25f, 0.0f, 0.0f}));
}

TEST_F(PostEffectSystemTest, SamplingOffsetsAreCutToTheVariant) {
  PfxFile f = SimpleFile(1);
  std::vector<u8> offsets = PfxFloats({32, 16, 64, 32, 16, 8, 0, 0, 1, 1, 1, 1});
  f.params = {{"offs", "", 25, 3, 1, offsets}};
  f.functors[0].offsetParam = 0;
  // The parameter holds three float4 offsets, but this variant's constant has room for two.
  // Copying all three would write past the constant, so the count is cut first.
  f.vertexShaders = {{0, 1, VertexBytes(2)}};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  orgl::CPostEffectVertexShader* vs = system->GetCachedVertexShader(0, 1);
  const u32 location = vs->GetDeviceShader()->FindConstant("g_vUVOffsetSampling");
  const std::vector<std::string> lines = Lines(LogSince(from), "SetShaderConstants 0 " + std::to_string(location));
  ASSERT_EQ(lines.size(), 1u);
  // Two float4 values over the 32 x 16 target; the third has no room.
  EXPECT_EQ(LoggedFloats(lines[0]), (std::vector<f32>{1, 1, 2, 2, 0.5f, 0.5f, 0, 0}));
}

}  // namespace
}  // namespace talv::testing

namespace orgl {
namespace {

// Functor arguments are stored as floats even where they mean counts or sampler numbers. C++
// leaves the conversion of an unrepresentable float undefined, so NaN, infinity and 1e30 need a
// fixed answer, 0. A negative value that fits wraps instead: -1 becomes 0xFFFFFFFF.
TEST(PostEffectFunctorArgs, TruncateAndGiveZeroForWhatNoIntegerHolds) {
  const struct {
    f32 value;
    u32 want;
  } kCases[] = {{3.7f, 3u}, {0.0f, 0u}, {-1.0f, 0xFFFFFFFFu}, {std::nanf(""), 0u}, {1e30f, 0u}, {-INFINITY, 0u}};
  for (const auto& c : kCases) EXPECT_EQ(FunctorArgU32(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace orgl
