// The post-effect shader file: names and type sizes, the two versions, and
// refusal of files whose tables or indices do not hold.
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/posteffect/post_effect_test_support.h"

namespace talv::testing {
namespace {

using fixtures::PfxFile;

// The expected values fit a sum of the first byte plus byte i times 31 to the power i + 1. For
// "abc" that is 97 + 97 * 31 + 98 * 961 + 99 * 29791 = 3046591, so the first byte counts twice.
TEST(PostEffectNames, HashCountsEveryByteAsSigned) {
  EXPECT_EQ(orgl::PostEffectNameHash("abc"), 3046591u);
  EXPECT_EQ(orgl::PostEffectNameHash(""), 0u);
  EXPECT_EQ(orgl::PostEffectNameHash(nullptr), 0u);
  // 0xE9 counts as -23: h = -23 + -23 * 31.
  EXPECT_EQ(orgl::PostEffectNameHash("\xE9"), static_cast<u32>(-23 - 23 * 31));
}

TEST(PostEffectNames, TypeSizes) {
  for (auto [type, size] : {std::pair{21u, 4u}, {25u, 16u}, {41u, 64u}, {42u, 4u}, {0u, 4u}, {15u, 36u}, {84u, 0u},
                            {85u, 0u}})
    EXPECT_EQ(orgl::PostEffectTypeSize(type), size) << type;
}

// Two techniques over three parameters and two texture references.
PfxFile TablesFile(const char* version) {
  PfxFile f;
  f.version = version;
  // The value bytes have to match type size times element count: "c" has two elements of type 41,
  // so 2 * 64 = 128 bytes. The number before the bytes is the exposed flag; "b" has it at 0 so
  // that asking for its info can fail.
  f.params = {{"a", "SEM_A", 25, 1, 1, fixtures::PfxFloats({1, 2, 3, 4})},
              {"b", "", 21, 1, 0, fixtures::PfxFloats({5})},
              {"c", "", 41, 2, 1, std::vector<u8>(128, 7)}};
  f.samplers = {{"s0", "INPUT_SCENE", 0}, {"s1", "", 3, 0}, {"s2", "", 5}};
  f.descriptions = {{1, 8, 4, 0.0f, 0.0f, {1, 0, 0}}};
  f.references = {{"t0", 0, {0, 1, 2, 3}}, {"t1", 2, {3, 2, 1, 0}}};
  // A technique holds its pass count, then masks for the parameters, then masks for the
  // references. Bit n of a mask means that pass n of this technique uses the item: in "one", mask
  // 3 puts parameter 0 in passes 0 and 1, and mask 2 puts parameter 2 in pass 1.
  f.techniques = {{"one", 2, {{3, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
                  {"two", 1, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}}};
  f.passes = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
  // Record p carries p as its target, so a pass linked to the wrong record shows up as a wrong
  // target id.
  for (u32 p = 0; p < 3; ++p) {
    fixtures::PfxFunctor fn;
    fn.name = "PostEffectFunctorDefault";
    fn.args = {1.5f, 2.5f, 0, 0};
    fn.target = static_cast<u16>(p);
    fn.sourceBorder[0] = 2;
    f.functors.push_back(fn);
  }
  f.xRecords = 1;
  return f;
}

class PostEffectShaderTest : public PostEffectTest {};

TEST_F(PostEffectShaderTest, OldVersionLoadsAsItsNewTwin) {
  orgl::CPostEffectShader* now = LoadShader(fixtures::WritePostEffectShaderFile(TablesFile("4100")));
  orgl::CPostEffectShader* old = LoadShader(fixtures::WritePostEffectShaderFile(TablesFile("3100")));
  ASSERT_TRUE(now && old);
  ASSERT_EQ(now->GetPassCount(), 3u);
  ASSERT_EQ(old->GetPassCount(), 3u);
  auto lists = [](orgl::CPostEffectShader* s) {
    std::vector<std::string> out;
    for (u32 p = 0; p < s->GetPassCount(); ++p) {
      const orgl::S_POST_EFFECT_PASS* pass = s->GetPassRuntime(p);
      std::string line = "pass " + std::to_string(p) + ":";
      for (u32 i = 0; i < pass->paramCount; ++i)
        line += " p" + std::to_string(pass->params[i].index) + "/" + std::to_string(pass->params[i].type);
      for (u32 i = 0; i < pass->textureCount; ++i) line += " t" + std::to_string(pass->textures[i].reference);
      orgl::S_POST_EFFECT_PASS_TARGET target{};
      // GetPassTarget takes a technique and a pass within it, while GetPassRuntime counts passes
      // over the whole file: pass 2 is pass 0 of technique 1.
      EXPECT_TRUE(s->GetPassTarget(p < 2 ? 0 : 1, p < 2 ? p : 0, &target));
      line += " -> " + std::to_string(target.targetId) + " " + s->GetFunctorName(p);
      out.push_back(line);
    }
    return out;
  };
  const std::vector<std::string> expected = {"pass 0: p0/25 t0 -> 0 PostEffectFunctorDefault",
                                             "pass 1: p0/25 p2/41 t1 -> 1 PostEffectFunctorDefault",
                                             "pass 2: p1/21 p2/41 t0 t1 -> 2 PostEffectFunctorDefault"};
  EXPECT_EQ(lists(now), expected);
  EXPECT_EQ(lists(old), expected);
  for (orgl::CPostEffectShader* s : {now, old}) {
    u32 size = 0;
    const u8* value = s->GetParamValue(2, &size);
    ASSERT_EQ(size, 128u);
    EXPECT_EQ(value[127], 7);
    orgl::S_POST_EFFECT_PARAM_INFO info;
    EXPECT_FALSE(s->GetParamInfo(1, &info));  // not exposed
    ASSERT_TRUE(s->GetParamInfo(0, &info));
    EXPECT_STREQ(info.semantic, "SEM_A");
    f32 args[orgl::kFunctorArgCount];
    s->GetFunctorArgs(1, args);
    EXPECT_EQ(args[1], 2.5f);
    EXPECT_EQ(s->GetPassTargetId(1, 0), 2);
  }
}

TEST_F(PostEffectShaderTest, OldVersionFlagsNoPassBeyond31) {
  PfxFile f = TablesFile("3100");
  // Word 0 is clear and the other two are full. Passes 0 to 2 belong to word 0, so a parameter
  // showing up on one of them must come from a misplaced word.
  f.techniques = {{"long", 3, {{0, ~0u, ~0u}}, {}}};
  f.passes.resize(3);
  f.functors.resize(3);
  orgl::CPostEffectShader* s = LoadShader(fixtures::WritePostEffectShaderFile(f));
  ASSERT_NE(s, nullptr);
  // Only the first word of a "3100" mask exists.
  for (u32 p = 0; p < 3; ++p) EXPECT_EQ(s->GetPassRuntime(p)->paramCount, 0u);
}

TEST_F(PostEffectShaderTest, PassesBeyondTheMasksUseNothing) {
  PfxFile f = TablesFile("4100");
  // Three words of 32 bits cover passes 0 to 95. Pass 95 takes the top bit of the last word;
  // passes 96 to 99 have no bit and must come out without parameters.
  f.techniques = {{"long", 100, {{~0u, ~0u, ~0u}}, {}}};
  f.passes.resize(100);
  f.functors.resize(100);
  orgl::CPostEffectShader* s = LoadShader(fixtures::WritePostEffectShaderFile(f));
  ASSERT_NE(s, nullptr);
  for (u32 p = 0; p < 100; ++p) EXPECT_EQ(s->GetPassRuntime(p)->paramCount, p < 96 ? 1u : 0u) << p;
}

TEST_F(PostEffectShaderTest, EmptyCountsTakeNoRoom) {
  PfxFile f;
  orgl::CPostEffectShader* s = LoadShader(fixtures::WritePostEffectShaderFile(f));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetPassCount() + s->GetParamCount() + s->GetTechniqueCount(), 0u);
  // Indices past the end are answered with a null value, and with an empty name rather than null.
  // The effect builder relies on the latter when it reads the first character of a name unchecked.
  EXPECT_EQ(s->GetParamValue(0, nullptr), nullptr);
  EXPECT_STREQ(s->GetFunctorName(0), "");
}

// Where each table starts in a written file.
struct Layout {
  explicit Layout(const std::vector<u8>& b) {
    auto u16at = [&](u32 o) { return u32{orgl::LoadLe16(b.data() + o)}; };
    const u32 P = u16at(52), S = u16at(54), R = u16at(56), N = u16at(58), T = u16at(60), X = u16at(62),
              D = u16at(64);
    params = 100 + orgl::LoadLe32(b.data() + 88);
    samplers = params + 44 * P + 68 * X + orgl::LoadLe32(b.data() + 92);
    referencesB = samplers + 24 * S + 24 * D + 20 * R;
    techniques = referencesB + 20 * R;
    // Mask records follow the 12-byte technique heads, 16 bytes for each pairing of a technique
    // with a parameter or reference. With 3 parameters, 2 references and 2 techniques that is 24 +
    // 16 * 5 * 2 = 184 bytes.
    passes = techniques + 12 * T + 16 * (P + R) * T;
    (void)N;
  }
  u32 params, samplers, referencesB, techniques, passes;
};

TEST_F(PostEffectShaderTest, RefusesFilesWhoseTablesDoNotHold) {
  const std::vector<u8> good = fixtures::WritePostEffectShaderFile(TablesFile("4100"));
  ASSERT_NE(LoadShader(good), nullptr);
  const Layout at(good);
  struct Case {
    const char* what;
    u32 offset;
    u32 value;
    u32 bytes;
  };
  // Several cases miss by one. The second technique must start at pass 2, where the first ends, so
  // 3 leaves a gap; a count of 2 makes it end at pass 4 of 3. There are 3 samplers and 3 functor
  // records, so index 3 is the first invalid one.
  const Case cases[] = {
      {"version", 4, 0x30303135, 4},
      {"data end below its start", 84, 99, 4},
      {"data beyond the stream", 84, static_cast<u32>(good.size()) + 4, 4},
      {"data start inside the header", 16, 60, 4},
      {"unterminated string table", 100 + orgl::LoadLe32(good.data() + 88) - 1, 'x', 1},
      {"default value beyond its block", at.params + 44 * 2 + 36, 129, 4},
      {"sampler description index", at.samplers + 24 + 20, 1, 2},
      {"texture reference sampler index", at.referencesB + 20, 3, 4},
      {"technique not contiguous", at.techniques + 12 + 8, 3, 2},
      {"techniques beyond the passes", at.techniques + 12 + 10, 2, 2},
      {"pass links a missing functor record", at.passes + 28 + 22, 3, 2},
      {"render state missing for a pass", 70, 2, 2},
      {"tables beyond the data", 88, orgl::LoadLe32(good.data() + 88) + 4096, 4},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    // Copying two bytes out of a u32 takes its low half only on a little-endian host.
    std::memcpy(bad.data() + c.offset, &c.value, c.bytes);
    EXPECT_EQ(LoadShader(bad), nullptr) << c.what;
  }
  // The first three cuts end inside the 100-byte header; the last loses a single byte of the data.
  for (size_t cut : {size_t{0}, size_t{50}, size_t{99}, good.size() - 1})
    EXPECT_EQ(LoadShader(std::vector<u8>(good.begin(), good.begin() + static_cast<long>(cut))), nullptr) << cut;
}

// Adds a second "a" of four bytes beside the one of sixteen, so that a write of eight bytes fits
// the first and not the second.
TEST_F(PostEffectShaderTest, SetParamValueByHashWritesEveryLargeEnoughNamesake) {
  PfxFile f = TablesFile("4100");
  f.params.push_back({"a", "", 21, 1, 1, fixtures::PfxFloats({9})});
  orgl::CPostEffectShader* s = LoadShader(fixtures::WritePostEffectShaderFile(f));
  ASSERT_NE(s, nullptr);
  const f32 two[2] = {-1.0f, -2.0f};
  EXPECT_TRUE(s->SetParamValueByHash("a", two, 8));
  f32 v[4];
  std::memcpy(v, s->GetParamValue(0, nullptr), 16);
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[2], 3.0f);
  std::memcpy(v, s->GetParamValue(3, nullptr), 4);
  EXPECT_EQ(v[0], 9.0f);  // four bytes cannot take eight
  EXPECT_FALSE(s->SetParamValueByHash("missing", two, 4));
  orgl::S_POST_EFFECT_TEXTURE_DESC desc;
  ASSERT_TRUE(s->FindSamplerDescription("s1", &desc));
  EXPECT_EQ(desc.width, 8u);
  EXPECT_FALSE(s->FindSamplerDescription("s0", &desc));
}

}  // namespace
}  // namespace talv::testing
