/*
 * Runs shader containers through the program check, the SPIR-V translator and the scans that look
 * for silent gaps, sampled pairs and declared outputs. Programs come from fixtures or from a small
 * assembler. Refusal cases start from a good one, change a few words or signature fields, and
 * write the container again with a fresh checksum. A refusal is then matched by a fragment of its
 * error text, so a program refused for another reason still fails the test. The translator library
 * and spirv-val are optional: tests of the check and the scans run without them, and only the
 * parts that need the missing tool are skipped.
 */
#include "platform/gpu/shader_translator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/dxbc/container.h"
#include "platform/dxbc/program.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/shader_asm.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/fixtures/shaders.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/testing/temp_dir.h"

namespace translator_test {

using plat::gpu::DescriptorData;
using plat::gpu::DescriptorKind;
using plat::gpu::DescriptorShape;
using plat::gpu::ShaderDescriptor;
using plat::gpu::Stage;

// The machine's translator, or null (the test then skips).
std::unique_ptr<plat::gpu::ShaderTranslator> Translator() {
  // The reason goes to the test log, so a skipped run still says why the library could not be
  // loaded. Callers have to test the result before using it.
  std::string why;
  auto t = plat::gpu::LoadVkd3dShaderTranslator(&why);
  if (!t) std::printf("no shader translator: %s\n", why.c_str());
  return t;
}

// spirv-val's verdict on the words: empty when valid, its output otherwise;
// null when spirv-val is not installed.
std::unique_ptr<std::string> SpirvValidation(const std::vector<u32>& spirv) {
  // Null is kept apart from an empty string: null means nothing was validated, empty means the
  // words were found valid.
  if (std::system("command -v spirv-val >/dev/null 2>&1") != 0) return nullptr;
  talv::testing::TempDir dir;
  std::string path = dir.File("shader.spv");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the validator opens the file. A SPIR-V word has 4 bytes, hence the factor.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(spirv.data()), spirv.size() * 4);
  // The validator's error stream is merged into its standard output because `popen` reads only the
  // latter.
  std::string command = "spirv-val --target-env vulkan1.0 " + path + " 2>&1";
  auto out = std::make_unique<std::string>();
  std::FILE* p = ::popen(command.c_str(), "r");
  // Output is gathered in pieces of up to 256 bytes until `fread` returns 0 at the end of the
  // pipe.
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out->append(buf, n);
  // A failing exit status without any text would otherwise look like the empty string that stands
  // for valid, so it gets a text of its own.
  if (::pclose(p) != 0 && out->empty()) *out = "spirv-val failed";
  return out;
}

// Builds one expected descriptor; `count` keeps its default of 1, which the test also expects.
// Shape and data are compared only for shader resources and unordered-access views, so the values
// given for constant buffers have no effect on the result.
ShaderDescriptor Descriptor(DescriptorKind kind, u32 slot, DescriptorShape shape = DescriptorShape::None,
                            DescriptorData data = DescriptorData::None, bool uavRead = false) {
  ShaderDescriptor d;
  d.kind = kind;
  d.slot = slot;
  d.shape = shape;
  d.data = data;
  d.uavRead = uavRead;
  return d;
}

// One program to translate and what it should bind. `make` is a plain function pointer, so a
// generator that takes arguments is wrapped in a lambda without captures. The descriptors may be
// listed in any order, since both sides are sorted before they are compared.
struct ProgramCase {
  const char* name;
  std::vector<u8> (*make)();
  Stage stage;
  std::vector<ShaderDescriptor> descriptors;
};

// Each fixture has to parse, translate, report exactly the expected descriptors and, where
// spirv-val is installed, pass validation.
TEST(ShaderTranslatorTest, FixtureProgramsTranslateToValidSpirvWithTheirDescriptors) {
  auto translator = Translator();
  if (!translator) GTEST_SKIP() << "libvkd3d-shader.so.1 is not installed";
  const ProgramCase cases[] = {
      {"vertex", talv::fixtures::TexturedTriangleVertexShader, Stage::Vertex,
       {Descriptor(DescriptorKind::ConstantBuffer, 0, DescriptorShape::Buffer, DescriptorData::Uint)}},
      {"pixel", talv::fixtures::TexturedTrianglePixelShader, Stage::Pixel,
       {Descriptor(DescriptorKind::ConstantBuffer, 0, DescriptorShape::Buffer, DescriptorData::Uint),
        Descriptor(DescriptorKind::Sampler, 0),
        Descriptor(DescriptorKind::ShaderResource, 0, DescriptorShape::Texture2D, DescriptorData::Float)}},
      {"uav writes", talv::fixtures::UavWritesComputeShader, Stage::Compute,
       {Descriptor(DescriptorKind::UnorderedAccess, 0, DescriptorShape::Buffer, DescriptorData::Uint),
        Descriptor(DescriptorKind::UnorderedAccess, 1, DescriptorShape::Buffer, DescriptorData::Uint),
        Descriptor(DescriptorKind::UnorderedAccess, 2, DescriptorShape::Buffer, DescriptorData::Uint)}},
      {"group shared", talv::fixtures::GroupSharedComputeShader, Stage::Compute,
       {Descriptor(DescriptorKind::UnorderedAccess, 0, DescriptorShape::Buffer, DescriptorData::Uint)}},
      // The fixture battle's deferred frame: G-buffer geometry, lighting and
      // composite over the full-target plane.
      {"geometry vertex", talv::fixtures::GameGeometryVertexProgram, Stage::Vertex,
       {Descriptor(DescriptorKind::ConstantBuffer, 0, DescriptorShape::Buffer, DescriptorData::Uint)}},
      {"geometry pixel", [] { return talv::fixtures::GameGeometryPixelProgram(); }, Stage::Pixel,
       {Descriptor(DescriptorKind::ConstantBuffer, 0, DescriptorShape::Buffer, DescriptorData::Uint)}},
      {"tinted geometry pixel",
       [] {
         // The tint is fixed inside the lambda because `make` takes no arguments.
         static constexpr f32 kTint[3] = {0.9f, 0.15f, 0.1f};
         return talv::fixtures::GameGeometryPixelProgram(kTint);
       },
       Stage::Pixel, {Descriptor(DescriptorKind::ConstantBuffer, 0, DescriptorShape::Buffer, DescriptorData::Uint)}},
      // The ground's grid, from the world position alone.
      {"ground pixel", [] { return talv::fixtures::GroundTerrainShaderSpec().shaders[1][0]; }, Stage::Pixel, {}},
      {"screen plane", [] { return talv::fixtures::ScreenPlaneVertexProgram(); }, Stage::Vertex, {}},
      {"deferred lighting", talv::fixtures::DeferredLightingPixelProgram, Stage::Pixel,
       {Descriptor(DescriptorKind::ShaderResource, 1, DescriptorShape::Texture2D, DescriptorData::Float),
        Descriptor(DescriptorKind::ShaderResource, 2, DescriptorShape::Texture2D, DescriptorData::Float)}},
      {"g-buffer composite", talv::fixtures::GBufferCompositePixelProgram, Stage::Pixel,
       {Descriptor(DescriptorKind::ShaderResource, 1, DescriptorShape::Texture2D, DescriptorData::Float)}},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> bytes = c.make();
    plat::dxbc::ShaderInfo info;
    // An assertion on the fixture itself: if the container does not parse, the fault lies there
    // and not in the translation.
    ASSERT_TRUE(plat::dxbc::ParseShader(bytes.data(), bytes.size(), &info));
    plat::gpu::TranslatedShader out;
    std::string error;
    ASSERT_TRUE(translator->Translate({bytes, c.stage}, &out, &error)) << error;
    // A SPIR-V header takes five words, so a sixth shows that at least one instruction follows it.
    ASSERT_GT(out.spirv.size(), 5u);
    EXPECT_EQ(out.spirv[0], 0x07230203u);  // the SPIR-V magic
    std::vector<ShaderDescriptor> got = out.descriptors;
    // Sorts by the enum's value and then by slot, because the order in which the translator lists
    // descriptors is not part of what is tested. The \"pixel\" case, listed as constant buffer,
    // sampler, resource, becomes resource (0), constant buffer (2), sampler (3).
    auto order = [](const ShaderDescriptor& a, const ShaderDescriptor& b) {
      return std::tie(a.kind, a.slot) < std::tie(b.kind, b.slot);
    };
    std::sort(got.begin(), got.end(), order);
    std::vector<ShaderDescriptor> want = c.descriptors;
    std::sort(want.begin(), want.end(), order);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // `i`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, want[i].kind) << i;
      EXPECT_EQ(got[i].slot, want[i].slot) << i;
      EXPECT_EQ(got[i].count, 1u) << i;
      // Constant buffers and samplers are matched by kind, slot and count alone.
      if (got[i].kind == DescriptorKind::ShaderResource || got[i].kind == DescriptorKind::UnorderedAccess) {
        EXPECT_EQ(got[i].shape, want[i].shape) << i;
        EXPECT_EQ(got[i].data, want[i].data) << i;
      }
    }
    // Validation comes last, so a machine without spirv-val has still checked the header and
    // descriptors of this program when the loop moves on.
    auto verdict = SpirvValidation(out.spirv);
    if (!verdict) {
      std::printf("spirv-val not installed: SPIR-V validity not checked\n");
      continue;
    }
    EXPECT_EQ(*verdict, "") << "spirv-val rejects the " << c.name << " shader";
  }
}

// Drives the cache with a program that fails and one that succeeds, to show that both outcomes are
// remembered.
TEST(ShaderTranslatorTest, RefusedInstructionIsReportedOnceWithNameStageAndReason) {
  auto translator = Translator();
  if (!translator) GTEST_SKIP() << "libvkd3d-shader.so.1 is not installed";
  std::vector<std::string> reports;
  // The sink is a plain function pointer, so the lambda captures nothing and gets the vector
  // through `user`. `reports` is declared first and therefore outlives the object that holds its
  // address.
  plat::gpu::ShaderTranslations translations(
      std::move(translator), [](void* user, const std::string& r) { static_cast<std::vector<std::string>*>(user)->push_back(r); },
      &reports);
  std::vector<u8> bytes = talv::fixtures::RefusedInstructionPixelShader();
  // The second call meets the remembered failure: it returns null again but must not report again,
  // which the count of 1 below confirms.
  EXPECT_EQ(translations.Get("ps_umad", {bytes, Stage::Pixel}), nullptr);
  EXPECT_EQ(translations.Get("ps_umad", {bytes, Stage::Pixel}), nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"ps_umad\" (pixel)"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("\"umad\""), std::string::npos) << reports[0];

  // A refused program must not affect others: a good one still translates through the same object.
  std::vector<u8> good = talv::fixtures::TexturedTrianglePixelShader();
  const plat::gpu::TranslatedShader* a = translations.Get("ps", {good, Stage::Pixel});
  ASSERT_NE(a, nullptr);
  // Only the name differs from the call before. Getting the same pointer shows that the entry is
  // found by the program's content and stage, not by its name.
  EXPECT_EQ(translations.Get("ps again", {good, Stage::Pixel}), a) << "one translation per program";
  EXPECT_EQ(reports.size(), 1u);
}

// Rewrites the program words of a fixture container (after its version and
// length words) and stamps the checksum again.
std::vector<u8> WithProgram(const std::vector<u8>& container, void (*edit)(std::vector<u32>&)) {
  std::vector<plat::dxbc::Chunk> chunks;
  std::string error;
  EXPECT_TRUE(plat::dxbc::ReadContainer(container.data(), container.size(), true, &chunks, &error));
  std::vector<std::pair<u32, std::vector<u8>>> out;
  for (const auto& c : chunks) {
    std::vector<u8> data(c.data.begin(), c.data.end());
    // Only the program chunk is edited; the others are copied byte for byte and keep their order,
    // so signatures still describe the program as it was before the edit.
    if (c.fourcc == plat::dxbc::FourCC('S', 'H', 'E', 'X')) {
      std::vector<u32> words(data.size() / 4);
      // The bytes are copied into real 32-bit words instead of being cast, which avoids alignment
      // and aliasing trouble.
      std::memcpy(words.data(), data.data(), data.size());
      // The edit sees the whole chunk: `w[0]` is the version, `w[1]` the length in words and the
      // instructions start at `w[2]`. An edit that inserts words must also raise `w[1]`, or the
      // length check would refuse the program first.
      edit(words);
      // An edit may have added words, so the byte buffer is resized before the copy back; three
      // inserted words make it 12 bytes longer.
      data.resize(words.size() * 4);
      std::memcpy(data.data(), words.data(), data.size());
    }
    out.emplace_back(c.fourcc, std::move(data));
  }
  // With a matching checksum the container gets as far as the program check, so the refusal comes
  // from the edit and not from stale bytes.
  return plat::dxbc::WriteContainer(out);
}

// Each edit breaks one rule of the program format in an otherwise good pixel shader. The check
// must name that rule, and the translator must refuse the same bytes.
TEST(ShaderTranslatorTest, MalformedProgramsAreRefusedBeforeTheTranslator) {
  struct Case {
    const char* name;
    void (*edit)(std::vector<u32>&);
    const char* reason;
  };
  // An instruction's first word holds the opcode in its low 11 bits and the length in words from
  // bit 24. The fixture ends in a one-word `ret`, so `w.back()` overwrites that and inserting at
  // `w.end() - 1` goes just before it. A `ret` of length 9 in the last word, for instance, claims
  // eight words beyond the end.
  const Case cases[] = {
      {"length past the chunk", [](std::vector<u32>& w) { w[1] = static_cast<u32>(w.size() + 1); }, "program length"},
      {"instruction past the end", [](std::vector<u32>& w) { w.back() = plat::dxbc::op::RET | 9u << 24; }, "past the end"},
      {"zero-length instruction", [](std::vector<u32>& w) { w.back() = plat::dxbc::op::RET; }, "length 0"},
      {"custom data without length", [](std::vector<u32>& w) { w.back() = plat::dxbc::op::CUSTOMDATA; }, "custom data"},
      {"huge temporary count",
       [](std::vector<u32>& w) {
         // The search starts after the version and length words. It looks at every word, not at
         // instruction starts, so an operand word with the same low 11 bits would match as well;
         // keep that in mind when changing the fixture. The word after the declaration's first one
         // is the count.
         for (size_t i = 2; i < w.size(); ++i)
           if ((w[i] & 0x7FF) == plat::dxbc::op::DCL_TEMPS) w[i + 1] = 0xFFFFFFFF;
       },
       "temporary count"},
      {"temporary past the declared count",
       [](std::vector<u32>& w) {
         // With zero temporaries declared, the first temporary the program uses is already out of
         // range.
         for (size_t i = 2; i < w.size(); ++i)
           if ((w[i] & 0x7FF) == plat::dxbc::op::DCL_TEMPS) w[i + 1] = 0;
       },
       "register index"},
      {"unknown version", [](std::vector<u32>& w) { w[0] |= 0x90; }, "version"},
      {"unknown instruction", [](std::vector<u32>& w) { w.back() = 0xDBu | 1u << 24; }, "unknown instruction"},
      {"thread id in a pixel shader",
       [](std::vector<u32>& w) {
         // mov null, vThreadID.xyzw before the ret
         const u32 mov[] = {plat::dxbc::op::MOV | 3u << 24, 13u << 12, 2u | 1u << 2 | 0xE4u << 4 | 32u << 12};
         // The source operand has four components (2), swizzle mode (`1u << 2`), the swizzle xyzw
         // (0xE4) and register type 32, the thread id. The destination is type 13, the null
         // register, which needs no declaration.
         w.insert(w.end() - 1, std::begin(mov), std::end(mov));
         // The length grows by the three inserted words, so the length check passes and the stage
         // rule is what refuses the program.
         w[1] += 3;
       },
       "another stage"},
      {"hull phase in a pixel shader",
       [](std::vector<u32>& w) {
         // The phase marker is a complete instruction of one word, so nothing but its stage is
         // wrong.
         w.insert(w.end() - 1, plat::dxbc::op::HS_CONTROL_POINT_PHASE | 1u << 24);
         w[1] += 1;
       },
       "another stage"},
      {"immediate with an index",
       [](std::vector<u32>& w) {
         // Type 4 is an immediate, whose value follows in the operand itself. Setting bit 20 gives
         // it one index dimension, which an immediate cannot have.
         const u32 mov[] = {plat::dxbc::op::MOV | 4u << 24, 13u << 12, 1u | 4u << 12 | 1u << 20, 1};
         w.insert(w.end() - 1, std::begin(mov), std::end(mov));
         w[1] += 4;
       },
       "immediate with indices"},
      {"null register with an index",
       [](std::vector<u32>& w) {
         // Here bit 20 gives the null destination an index, stored in the 0 that follows it. The
         // source is an ordinary one-component immediate with value 1, so the five words are
         // otherwise well formed.
         const u32 mov[] = {plat::dxbc::op::MOV | 5u << 24, 13u << 12 | 1u << 20, 0, 1u | 4u << 12, 1};
         w.insert(w.end() - 1, std::begin(mov), std::end(mov));
         w[1] += 5;
       },
       "register index"},
      {"sampler declared as a constant buffer",
       [](std::vector<u32>& w) {
         // Replaces only bits 12 to 19 of the declared operand, its register type, with 8 for a
         // constant buffer. The declaration keeps its length and its index.
         for (size_t i = 2; i < w.size(); ++i)
           if ((w[i] & 0x7FF) == plat::dxbc::op::DCL_SAMPLER) w[i + 1] = (w[i + 1] & ~0xFF000u) | 8u << 12;
       },
       "another register file"},
      {"move with a third operand",
       [](std::vector<u32>& w) {
         // The length of 6 is right: opcode, null destination and two immediates of two words
         // each. Only the number of operands is wrong, since a move takes one source.
         const u32 mov[] = {plat::dxbc::op::MOV | 6u << 24, 13u << 12, 1u | 4u << 12, 1, 1u | 4u << 12, 1};
         w.insert(w.end() - 1, std::begin(mov), std::end(mov));
         w[1] += 6;
       },
       "number of operands"},
      {"comment data",
       [](std::vector<u32>& w) {
         // Custom data keeps its length in a second word, and that length counts the first two
         // words too, so 3 is consistent here. The block is refused although it is well formed,
         // unlike the earlier case, where the length word would lie past the end.
         const u32 comment[] = {plat::dxbc::op::CUSTOMDATA, 3, 0};
         w.insert(w.end() - 1, std::begin(comment), std::end(comment));
         w[1] += 3;
       },
       "custom data"},
      {"global flags with a word",
       [](std::vector<u32>& w) {
         // Goes right after the version and length words, where declarations stand. The
         // declaration is one word long, so a length of 2 contradicts its opcode even though the
         // extra word is present.
         const u32 flags[] = {plat::dxbc::op::DCL_GLOBAL_FLAGS | 2u << 24, 0};
         w.insert(w.begin() + 2, std::begin(flags), std::end(flags));
         w[1] += 2;
       },
       "wrong length"},
      {"texture read by a move",
       [](std::vector<u32>& w) {
         // Type 7 is a shader resource with one index, here t0. A move cannot read one, so the
         // operand is refused for its use and not for its encoding.
         const u32 mov[] = {plat::dxbc::op::MOV | 4u << 24, 13u << 12, 2u | 1u << 2 | 0xE4u << 4 | 7u << 12 | 1u << 20, 0};
         w.insert(w.end() - 1, std::begin(mov), std::end(mov));
         w[1] += 4;
       },
       "takes none"},
  };
  // May be null. The loop still runs the check on every case, and the skip comes only after it.
  auto translator = Translator();
  std::vector<u8> good = talv::fixtures::TexturedTrianglePixelShader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> bad = WithProgram(good, c.edit);
    std::string error;
    EXPECT_FALSE(plat::dxbc::CheckProgram(bad.data(), bad.size(), nullptr, &error));
    // Matching the reason keeps a case from passing because some other rule refused the program
    // first.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (!translator) continue;
    plat::gpu::TranslatedShader out;
    // Translation has to refuse the program on its own, without relying on the caller to have run
    // the check.
    EXPECT_FALSE(translator->Translate({bad, Stage::Pixel}, &out, &error));
  }
  if (!translator) GTEST_SKIP() << "libvkd3d-shader.so.1 is not installed";
  plat::gpu::TranslatedShader out;
  std::string error;
  // The unedited program is refused as well when the requested stage is not the one it was written
  // for.
  EXPECT_FALSE(translator->Translate({good, Stage::Vertex}, &out, &error));
  EXPECT_NE(error.find("another stage"), std::string::npos) << error;
  // Does not go through `WithProgram`, so the checksum is left stale. One flipped bit is enough
  // for a refusal; the text of the error is not examined.
  std::vector<u8> corrupt = good;
  corrupt[40] ^= 1;
  EXPECT_FALSE(translator->Translate({corrupt, Stage::Pixel}, &out, &error)) << "checksum mismatch";
}

// Sets the components of the domain shader's last patch-constant operand
// (its read of vpc3) to `bits` (components, selection mode and swizzle).
void SetTessFactorRead(std::vector<u32>& w, u32 bits) {
  // Register type of a patch constant as a domain shader reads it.
  constexpr u32 kPatchConstant = 27;
  // Walks backwards, because the declarations also hold operands of this type and come first in
  // the program. The condition compares before it decrements, so the last index visited is 2 and
  // the version and length words are left alone.
  for (size_t i = w.size(); i-- > 2;)
    if (((w[i] >> 12) & 0xFF) == kPatchConstant && ((w[i] >> 20) & 3) == 1) {
      // The low 12 bits hold the component count, the selection mode and the components; type and
      // index stay as they were. For vpc3.y the bits are 2 + 8 + 16 = 0x1A: four components,
      // select one, component 1.
      w[i] = (w[i] & ~0xFFFu) | bits;
      return;
    }
  // Without this an edit that found nothing would leave the program unchanged, and the case would
  // test the wrong bytes.
  ADD_FAILURE() << "no patch-constant operand";
}

// The translator aborts the process when a domain shader reads a
// tessellation factor through components its declaration does not name:
// the check refuses those programs. The factor's own component passes.
TEST(ShaderTranslatorTest, TessellationFactorReadThroughOtherComponentsIsRefused) {
  struct Case {
    const char* name;
    void (*edit)(std::vector<u32>&);
    bool accepted;
  };
  // Mode 2 (`2u << 2`) selects a single component and mode 1 (`1u << 2`) a swizzle, in which 0
  // means xxxx and 0xE4 means xyzw. The factor is declared with x alone, so the two cases that
  // read only x pass. The scalar and component-less forms are refused although they name no other
  // component.
  const Case cases[] = {
      {"vpc3.x", [](std::vector<u32>& w) { SetTessFactorRead(w, 2u | 2u << 2); }, true},
      {"vpc3.xxxx", [](std::vector<u32>& w) { SetTessFactorRead(w, 2u | 1u << 2); }, true},
      {"vpc3.y", [](std::vector<u32>& w) { SetTessFactorRead(w, 2u | 2u << 2 | 1u << 4); }, false},
      {"vpc3.xyzw", [](std::vector<u32>& w) { SetTessFactorRead(w, 2u | 1u << 2 | 0xE4u << 4); }, false},
      {"scalar vpc3", [](std::vector<u32>& w) { SetTessFactorRead(w, 1u); }, false},
      {"component-less vpc3", [](std::vector<u32>& w) { SetTessFactorRead(w, 0u); }, false},
  };
  auto translator = Translator();
  const std::vector<u8> read = talv::fixtures::TriangleDomainShader(talv::fixtures::TessFactorUse::Read);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<u8> edited = WithProgram(read, c.edit);
    std::string error;
    // The check gives its verdict even without the library, which is why this test has no skip.
    EXPECT_EQ(plat::dxbc::CheckProgram(edited.data(), edited.size(), nullptr, &error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_NE(error.find("tessellation factor read"), std::string::npos) << error;
    }
    if (!translator) continue;
    plat::gpu::TranslateInput in{edited, Stage::Domain};
    // There is no hull shader here to take these settings from, so fixed ones are supplied.
    in.tessellatorOutput = plat::gpu::TessellatorOutput::TriangleCw;
    in.partitioning = plat::gpu::TessellatorPartitioning::Integer;
    plat::gpu::TranslatedShader out;
    // The accepted cases must also translate, which guards against a check that is too lax as well
    // as one that is too strict.
    EXPECT_EQ(translator->Translate(in, &out, &error), c.accepted) << error;
  }
  // Read through a plain input declaration, the same register is no factor.
  const std::vector<u8> plain = WithProgram(talv::fixtures::TriangleDomainShader(talv::fixtures::TessFactorUse::ReadAsPlainInput),
                                            [](std::vector<u32>& w) { SetTessFactorRead(w, 2u | 1u << 2 | 0xE4u << 4); });
  // This is the same xyzw read that was refused above. It passes here because the rule depends on
  // how the register is declared, not on its number.
  std::string error;
  EXPECT_TRUE(plat::dxbc::CheckProgram(plain.data(), plain.size(), nullptr, &error)) << error;
}

// Factor outputs whose signature claims no written component would come
// out as invalid SPIR-V: refused before the library sees them.
TEST(ShaderTranslatorTest, HullFactorsClaimingNoWrittenComponentAreRefused) {
  auto translator = Translator();
  if (!translator) GTEST_SKIP() << "no translator";
  // The honest signature runs first and must translate, so the refusal of the second shader can
  // only come from its claim.
  for (bool claimNone : {false, true}) {
    SCOPED_TRACE(claimNone);
    const std::vector<u8> bytes = talv::fixtures::TriangleHullShader(5.0f, claimNone);
    plat::gpu::TranslatedShader out;
    std::string error;
    EXPECT_EQ(translator->Translate({bytes, Stage::Hull}, &out, &error), !claimNone) << error;
    if (claimNone) {
      EXPECT_NE(error.find("claims no written component"), std::string::npos) << error;
    }
  }
}

// A geometry shader writing its position in parts draws its triangles in
// the wrong place on Vulkan (the translator stores whole vectors): named as
// a silent gap, and only for the position.
TEST(ShaderTranslatorTest, GeometryPositionWrittenInPartsIsASilentGap) {
  const std::vector<u8> split = talv::fixtures::InstancedTriangleGeometryShader(/*splitPosition=*/true);
  // The scan works on the bytes alone and needs neither the check nor the library.
  EXPECT_EQ(plat::dxbc::KnownSilentGaps(split.data(), split.size()),
            std::vector<std::string>{"geometry position written in parts"});
  plat::dxbc::ProgramFacts facts;
  std::string error;
  // A silent gap is a finding, not a refusal: the check accepts the program and lists the gap in
  // its facts, with the same text as the scan.
  ASSERT_TRUE(plat::dxbc::CheckProgram(split.data(), split.size(), &facts, &error)) << error;
  EXPECT_EQ(facts.silentGaps, std::vector<std::string>{"geometry position written in parts"});
  // This gap yields valid SPIR-V that draws wrongly, so validation could not reveal it.
  EXPECT_FALSE(plat::dxbc::GivesInvalidSpirv("geometry position written in parts"));
  // Whole writes of the position, and partial writes of the colour, are fine.
  for (const std::vector<u8>& clean : {talv::fixtures::InstancedTriangleGeometryShader(), talv::fixtures::TwoTriangleGeometryShader()})
    EXPECT_TRUE(plat::dxbc::KnownSilentGaps(clean.data(), clean.size()).empty());
}

// A hull shader without a control-point phase passes its control points
// through; outputs that differ from their inputs in type or mask, or a
// declared output without its signature element, would make the library
// abort, so they are refused before it.
TEST(ShaderTranslatorTest, HullShadersWithMismatchedSignaturesAreRefused) {
  auto translator = Translator();
  if (!translator) GTEST_SKIP() << "no translator";
  const std::vector<u8> good = talv::fixtures::TriangleHullShader(5.0f);
  // The parsed signatures are what the cases edit; the program words are taken out separately
  // below and stay the same for each case.
  plat::dxbc::ShaderInfo info;
  ASSERT_TRUE(plat::dxbc::ParseShader(good.data(), good.size(), &info));
  std::vector<u32> program;
  {
    std::vector<plat::dxbc::Chunk> chunks;
    std::string error;
    ASSERT_TRUE(plat::dxbc::ReadContainer(good.data(), good.size(), true, &chunks, &error)) << error;
    for (const auto& c : chunks)
      if (c.fourcc == plat::dxbc::FourCC('S', 'H', 'E', 'X')) {
        // Sized in words first, then filled by a byte copy, for the same reason as in
        // `WithProgram`.
        program.resize(c.data.size() / 4);
        std::memcpy(program.data(), c.data.data(), c.data.size());
      }
  }
  // The first two words are skipped below, so the chunk must have been found and hold more than
  // those.
  ASSERT_GT(program.size(), 2u);
  struct Case {
    const char* name;
    void (*edit)(plat::dxbc::ShaderInfo&);
    const char* reason;
  };
  // The first two cases make output 0 differ from the input it is copied from, in type or in mask
  // (0x7 keeps x, y and z). The third removes the second patch constant while the program still
  // declares o1.
  const Case cases[] = {
      {"integer output", [](plat::dxbc::ShaderInfo& i) { i.outputs[0].componentType = plat::dxbc::COMPONENT_UINT32; },
       "passes control points through"},
      {"narrower output", [](plat::dxbc::ShaderInfo& i) { i.outputs[0].mask = 0x7; }, "passes control points through"},
      // The fork phase declares o1 as a factor; the library asserts without its element.
      {"factor without element", [](plat::dxbc::ShaderInfo& i) { i.patchConstants.erase(i.patchConstants.begin() + 1); },
       "o1 has no signature element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that edits do not add up.
    plat::dxbc::ShaderInfo edited = info;
    c.edit(edited);
    plat::dxbc::WriteOptions options;
    // Only the instructions are handed over, without the version and length words that open the
    // chunk.
    options.program.assign(program.begin() + 2, program.end());
    const std::vector<u8> bytes = plat::dxbc::WriteShader(edited, options);
    plat::gpu::TranslatedShader out;
    std::string error;
    EXPECT_FALSE(translator->Translate({bytes, Stage::Hull}, &out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Thread ids and the domain point have three components; a read of a
// fourth makes the library abort, so the check refuses it.
TEST(ShaderTranslatorTest, ReadsOfAFourthThreadIdComponentAreRefused) {
  // \"xyzz\" fills its fourth place by repeating z and so reads three components only. The other
  // two really read w, alone or as the last of four.
  for (const char* swizzle : {"xyzz", "w", "xyzw"}) {
    SCOPED_TRACE(swizzle);
    plat::dxbc::ShaderInfo info;
    info.programType = plat::dxbc::ProgramType::Compute;
    talv::fixtures::ShaderAsm a(info);
    // Declares the thread id with exactly its three components, so the declaration is valid in
    // each case and only the read varies.
    a.DclInputSystem(plat::dxbc::Operand::ThreadId, "xyz").DclTemps(1).DclThreadGroup(1, 1, 1);
    a.Op(plat::dxbc::op::MOV, {talv::fixtures::R(0).Mask("xyzw"), talv::fixtures::ThreadId().Swizzle(swizzle)});
    const std::vector<u8> bytes = a.Ret().Build();
    std::string error;
    const bool fourth = std::string(swizzle).find('w') != std::string::npos;
    // One expectation covers both outcomes: the check must accept exactly the swizzles that do not
    // contain w.
    EXPECT_EQ(plat::dxbc::CheckProgram(bytes.data(), bytes.size(), nullptr, &error), !fourth) << error;
    if (fourth) {
      EXPECT_NE(error.find("w component"), std::string::npos) << error;
    }
  }
}

}  // namespace translator_test

// The executor pairs each sampled texture with its sampler to know which
// samplers filter which formats: every pair once, in program order, loads
// (no sampler) left out.
TEST(ShaderTranslatorTest, SampledPairsNameEachTextureAndSamplerOnce) {
  namespace op = plat::dxbc::op;
  using talv::fixtures::R;
  using talv::fixtures::S;
  using talv::fixtures::T;
  // Assembles a small pixel shader whose sampling instructions deliberately do not follow register
  // order.
  plat::dxbc::ShaderInfo info;
  info.programType = plat::dxbc::ProgramType::Pixel;
  talv::fixtures::ShaderAsm a(info);
  a.DclSampler(0).DclSampler(1).DclTexture2D(0).DclTexture2D(2).DclTexture2D(3).DclTemps(2);
  a.Op(op::SAMPLE, {R(0).Mask("xyzw"), R(1).Swizzle("xyxx"), T(2), S(1)});
  a.Op(op::SAMPLE_L, {R(0).Mask("xyzw"), R(1).Swizzle("xyxx"), T(0), S(1), talv::fixtures::Imm(0.0f)});
  // A load takes no sampler, so it adds no pair. t3 appears in the result only because of the
  // gather that follows.
  a.Op(op::LD, {R(0).Mask("xyzw"), R(1), T(3)});
  a.Op(op::GATHER4, {R(0).Mask("xyzw"), R(1).Swizzle("xyxx"), T(3), S(0)});
  // Repeats the first pair, which must not be listed a second time.
  a.Op(op::SAMPLE, {R(0).Mask("xyzw"), R(1).Swizzle("xyxx"), T(2), S(1)});
  const std::vector<u8> bytes = a.Ret().Build();
  using Pair = plat::dxbc::SampledPair;
  // Each pair is texture, then sampler, in order of first use: t2 with s1, t0 with s1, t3 with s0.
  // Sorting by register would put t0 first.
  EXPECT_EQ(plat::dxbc::SampledPairs(bytes.data(), bytes.size()), (std::vector<Pair>{{2, 1}, {0, 1}, {3, 0}}));
  // Cut short anywhere: no read past the program, no pair from a partial instruction.
  for (size_t cut = 0; cut < bytes.size(); cut += 4)
    EXPECT_LE(plat::dxbc::SampledPairs(bytes.data(), cut).size(), 3u) << cut;
}

// The executor keeps the targets a pixel shader declares no output for.
TEST(ShaderTranslatorTest, DeclaredOutputsAreTheDeclaredOutputRegisters) {
  const std::vector<u8> ps = talv::fixtures::TexturedTrianglePixelShader();
  const std::vector<u8> vs = talv::fixtures::TexturedTriangleVertexShader();
  // Bit n stands for output register n: the pixel shader declares o0 alone, the vertex shader o0
  // to o2, which gives 0b111.
  EXPECT_EQ(plat::dxbc::DeclaredOutputs(ps.data(), ps.size()), 0b1u);
  EXPECT_EQ(plat::dxbc::DeclaredOutputs(vs.data(), vs.size()), 0b111u);
  // Cuts the container at each word boundary. A shortened program may lose its output and give 0,
  // but it must not show a register the whole one does not declare.
  for (size_t cut = 0; cut < ps.size(); cut += 4) EXPECT_LE(plat::dxbc::DeclaredOutputs(ps.data(), cut), 0b1u) << cut;
}
