// The scan over a written game folder: shader sets found among other
// archive files (raw and compressed), each shader reported translating or
// not, its module valid or not, and the known gaps it uses.
#include "tools/shader_scan/shader_scan.h"

#include <gtest/gtest.h>

#include "platform/dxbc/program.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/shader_asm.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/fixtures/shaders.h"
#include "tools/shader_scan/spirv_validation.h"
#include "tools/testing/temp_dir.h"

namespace shader_scan_test {

namespace fx = talv::fixtures;
namespace dx = plat::dxbc;
namespace gpu = plat::gpu;

// A pixel shader whose "umul" the translator drops without a word.
std::vector<u8> UmulPixelShader() {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Pixel;
  s.inputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION)};
  s.outputs = {fx::Semantic("SV_Target", 0, 0, 0xF, dx::SV_TARGET)};
  fx::ShaderAsm a(s);
  a.DclOutput(0, "xyzw").DclTemps(1);
  // The register gets known whole numbers, so the multiplication has defined operands.
  a.Op(dx::op::MOV, {fx::R(0).Mask("xyzw"), fx::ImmU(1, 2, 3, 4)});
  // umul has two destinations, the high and the low half of the product. The null operand drops
  // the high half, and the low half goes to r0.x: components y and z hold 2 and 3, so it is 6.
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("x"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  // The whole register is converted and written to the target, so the product is used by the
  // shader's output.
  a.Op(dx::op::UTOF, {fx::O(0).Mask("xyzw"), fx::R(0)});
  return a.Ret().Build();
}

// Index 0 holds the vertex shaders and index 1 the pixel shaders, in the order of the scan's stage
// table. With two of each, a set adds four results.
std::vector<u8> ShaderSet(const char* name, std::vector<u8> pixel0, std::vector<u8> pixel1) {
  fx::ShaderFileSpec spec = fx::SampleShaderFileSpec(fx::ShaderFileLayout::S2G3000);
  spec.name = name;
  spec.shaders[0] = {fx::TexturedTriangleVertexShader(), fx::TexturedTriangleVertexShader()};
  spec.shaders[1] = {std::move(pixel0), std::move(pixel1)};
  return fx::WriteShaderFile(spec);
}

class ShaderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    translator = gpu::LoadVkd3dShaderTranslator(&why);
    // A skip in SetUp keeps the test body from running, so the bodies can use the translator
    // without testing the pointer.
    if (!translator) GTEST_SKIP() << "no shader translator: " << why;
  }
  std::unique_ptr<gpu::ShaderTranslator> translator;
  talv::testing::TempDir dir;
};

TEST_F(ShaderScanTest, ReportsEveryShaderOfEveryShaderSetInTheArchives) {
  fx::LinkDataWriter writer;
  writer.Add(100, ShaderSet("clean", fx::TexturedTrianglePixelShader(), fx::TexturedTrianglePixelShader()));
  // This set is stored compressed and the other one raw, so both ways of loading an archive file
  // are taken.
  writer.Add(7397, ShaderSet("gaps", fx::RefusedInstructionPixelShader(), UmulPixelShader()), /*compress=*/true);
  // Bytes that are no shader set still count as a file read, which is why the scan reports three
  // files but two sets.
  writer.Add(200, {'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'a', 'd', 'e', 'r'});
  ASSERT_TRUE(writer.Write(dir.path()));

  talv::shader_scan::ScanReport report;
  std::string error;
  ASSERT_TRUE(talv::shader_scan::ScanGameFolder(dir.path(), *translator, &report, &error)) << error;
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.sets, 2u);
  EXPECT_EQ(report.unread, 0u);
  std::vector<std::string> lines;
  for (const talv::shader_scan::ShaderResult& r : report.shaders) lines.push_back(talv::shader_scan::FormatResult(r));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "file 100 \"clean\" vertex 0: ok");
  EXPECT_EQ(lines[3], "file 100 \"clean\" pixel 1: ok");
  EXPECT_EQ(lines[4], "file 7397 \"gaps\" vertex 0: ok");
  // The wording of the reason belongs to the translator, so only the frame around it and the name
  // of the refused instruction are compared.
  EXPECT_NE(lines[6].find("file 7397 \"gaps\" pixel 0: FAILS ("), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find("umad"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[7], "file 7397 \"gaps\" pixel 1: ok uses: umul");
  // The umul shader is reported as ok with its gap named. Only the refused shader is a failure.
  EXPECT_EQ(report.Failures(), 1u);
}

// Modules the validator rejects are failures with its message: a pixel
// shader's vector firstbit_hi and a domain shader reading a tessellation
// factor (named as a known gap); the same factors declared but not read,
// or read as plain inputs, stay valid.
TEST_F(ShaderScanTest, InvalidModulesFailWithTheValidatorsMessage) {
  // Without the validator the scan would report these modules as ok, so nothing below could hold.
  if (!talv::shader_scan::SpirvValidationAvailable()) GTEST_SKIP() << "built without the SPIR-V tools";
  fx::ShaderFileSpec spec = fx::SampleShaderFileSpec(fx::ShaderFileLayout::S2G3000);
  spec.name = "invalid";
  spec.shaders[0] = {fx::TexturedTriangleVertexShader()};
  spec.shaders[1] = {fx::VectorFirstbitHiPixelShader()};
  // Index 3 is the domain stage. The three shaders differ only in how they use the tessellation
  // factors, so a difference in outcome comes from that use.
  spec.shaders[3] = {fx::TriangleDomainShader(fx::TessFactorUse::Read),
                     fx::TriangleDomainShader(fx::TessFactorUse::Declared),
                     fx::TriangleDomainShader(fx::TessFactorUse::ReadAsPlainInput)};
  fx::LinkDataWriter writer;
  writer.Add(3, fx::WriteShaderFile(spec));
  ASSERT_TRUE(writer.Write(dir.path()));

  talv::shader_scan::ScanReport report;
  std::string error;
  ASSERT_TRUE(talv::shader_scan::ScanGameFolder(dir.path(), *translator, &report, &error)) << error;
  EXPECT_TRUE(report.validated);
  // One vertex, one pixel and three domain shaders.
  ASSERT_EQ(report.shaders.size(), 5u);
  std::vector<std::string> lines;
  for (const talv::shader_scan::ShaderResult& r : report.shaders) lines.push_back(talv::shader_scan::FormatResult(r));
  EXPECT_EQ(lines[0], "file 3 \"invalid\" vertex 0: ok");
  EXPECT_TRUE(lines[1].starts_with("file 3 \"invalid\" pixel 0: INVALID SPIR-V (")) << lines[1];
  // An invalid module still lists its gaps, and they stand behind the closing bracket of the
  // message.
  EXPECT_TRUE(lines[1].ends_with(") uses: firstbit_hi vector")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("file 3 \"invalid\" domain 0: INVALID SPIR-V (")) << lines[2];
  EXPECT_NE(lines[2].find("OpLoad"), std::string::npos) << "the validator's own message: " << lines[2];
  EXPECT_TRUE(lines[2].ends_with(") uses: domain tessellation factor read")) << lines[2];
  EXPECT_EQ(lines[2].find('\n'), std::string::npos) << "one line a shader";
  EXPECT_EQ(lines[3], "file 3 \"invalid\" domain 1: ok");
  EXPECT_EQ(lines[4], "file 3 \"invalid\" domain 2: ok");
  // The two rejected modules did translate, so they are counted as invalid and not as
  // untranslated, and the sum of both counts is 2.
  EXPECT_EQ(report.Untranslated(), 0u);
  EXPECT_EQ(report.Invalid(), 2u);
  EXPECT_EQ(report.Failures(), 2u);
}

// The tool's output ends with its summary; the exit status says whether
// every shader translated to a valid module (0), some did not (1) or the
// scan could not run (2).
TEST_F(ShaderScanTest, SummaryAndExitStatus) {
  const bool validates = talv::shader_scan::SpirvValidationAvailable();
  struct Case {
    const char* name;
    std::vector<std::vector<u8>> pixel;
    int status;
    // The counts include the vertex shader that each set holds beside its pixel shaders.
    const char* counts;
  };
  // The "invalid" case also holds a refused shader. Its status is therefore 1 even in a build
  // without the validator, where the invalid module goes unnoticed.
  const Case cases[] = {
      {"clean", {fx::TexturedTrianglePixelShader()}, 0, "2 shaders, 0 do not translate, 0 give invalid SPIR-V"},
      {"refused", {fx::RefusedInstructionPixelShader()}, 1, "2 shaders, 1 do not translate, 0 give invalid SPIR-V"},
      {"invalid", {fx::VectorFirstbitHiPixelShader(), fx::RefusedInstructionPixelShader()}, 1,
       "3 shaders, 1 do not translate, 1 give invalid SPIR-V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to a folder of its own, so the summary's one file and one set are those of
    // this case.
    talv::testing::TempDir folder;
    fx::ShaderFileSpec spec = fx::SampleShaderFileSpec(fx::ShaderFileLayout::S2G3000);
    spec.shaders[0] = {fx::TexturedTriangleVertexShader()};
    spec.shaders[1] = c.pixel;
    fx::LinkDataWriter writer;
    writer.Add(5, fx::WriteShaderFile(spec));
    ASSERT_TRUE(writer.Write(folder.path()));
    std::string output;
    EXPECT_EQ(talv::shader_scan::RunScan(folder.path(), *translator, &output), c.status) << output;
    ASSERT_FALSE(output.empty());
    ASSERT_EQ(output.back(), '\n');
    // The output ends with a line break, so the search for the one before it starts at the second
    // to last character. If there were none, npos + 1 would wrap to 0 and the summary would be the
    // whole output.
    const std::string summary = output.substr(output.rfind('\n', output.size() - 2) + 1);
    EXPECT_TRUE(summary.starts_with(translator->Version() + ": 1 files (0 unreadable), 1 shader sets, ")) << summary;
    // Without the validator the summary replaces the count of invalid modules with a note, so the
    // expected text cannot appear in full.
    if (validates) EXPECT_NE(summary.find(c.counts), std::string::npos) << summary;
    else EXPECT_NE(summary.find("SPIR-V not validated"), std::string::npos) << summary;
  }
  std::string output;
  // Nothing was written at this path, so the archives do not open. The reason goes to the output
  // in place of a summary, and the status is 2, distinct from the 1 of a finished scan with
  // failures.
  EXPECT_EQ(talv::shader_scan::RunScan(dir.File("absent"), *translator, &output), 2);
  EXPECT_NE(output.find("do not open"), std::string::npos) << output;
}

TEST_F(ShaderScanTest, AFolderWithoutArchivesIsAFailureWithItsReason) {
  talv::shader_scan::ScanReport report;
  std::string error;
  EXPECT_FALSE(talv::shader_scan::ScanGameFolder(dir.File("absent"), *translator, &report, &error));
  // The text shows that the scan got as far as the archives and did not fail earlier, over the
  // system object.
  EXPECT_NE(error.find("do not open"), std::string::npos) << error;
  EXPECT_TRUE(report.shaders.empty());
}

// The silently wrong uses, each named once, in program order.
TEST(KnownSilentGapsTest, NamesEachGapOnce) {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Vertex;
  s.outputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION),
               fx::Semantic("SV_RenderTargetArrayIndex", 0, 1, 0x1, 4)};
  fx::ShaderAsm a(s);
  // Both outputs are declared with their system values, position in o0 and the array index in
  // o1.x.
  a.DclOutputSiv(0, "xyzw", dx::SV_POSITION).DclOutputSiv(1, "x", 4).DclTemps(1);
  a.Op(dx::op::MOV, {fx::R(0).Mask("xyzw"), fx::ImmU(1, 2, 3, 4)});
  // As with umul, the first destination takes the high half of the product and the second the low
  // half. Here the high half is kept in r0.x, which is what the gap is named for.
  a.Op(dx::op::IMUL, {fx::R(0).Mask("x"), fx::R(0).Mask("y"), fx::R(0).Swizzle("z"), fx::R(0).Swizzle("w")});
  // Two umul instructions that write different components must still give a single "umul" in the
  // list.
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("x"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("y"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  // The mask of two components makes this the vector form of the instruction.
  a.Op(dx::op::FIRSTBIT_HI, {fx::R(0).Mask("xy"), fx::R(0)});
  a.Op(dx::op::UTOF, {fx::O(0).Mask("xyzw"), fx::R(0)});
  a.Op(dx::op::MOV, {fx::O(1).Mask("x"), fx::ImmU(0)});
  const std::vector<u8> code = a.Ret().Build();
  std::string error;
  dx::ProgramFacts facts;
  ASSERT_TRUE(dx::CheckProgram(code.data(), code.size(), &facts, &error)) << error;
  // The array index heads the list although its register is the last to be written. The rest
  // follows the order of the instructions above.
  const std::vector<std::string> want{"vertex render-target array index", "imul high word", "umul",
                                      "firstbit_hi vector"};
  EXPECT_EQ(dx::KnownSilentGaps(code.data(), code.size()), want);
  EXPECT_EQ(facts.silentGaps, want);  // the check's own walk lists the same
  const std::vector<u8> clean = fx::TexturedTriangleVertexShader();
  EXPECT_TRUE(dx::KnownSilentGaps(clean.data(), clean.size()).empty());
  // The same facts object still holds the four gaps of the first program, so the empty list also
  // shows that a new check does not add to old results.
  ASSERT_TRUE(dx::CheckProgram(clean.data(), clean.size(), &facts, &error)) << error;
  EXPECT_TRUE(facts.silentGaps.empty());
}

// Reading a patch constant declared as a tessellation factor is the gap; a
// declaration alone, or factors the signature names but the program
// declares as plain inputs, translate to valid modules.
TEST(KnownSilentGapsTest, DomainShaderReadingATessellationFactor) {
  // The three uses share one shader builder, and only an actual read of a declared factor is
  // expected to name a gap.
  struct Case {
    fx::TessFactorUse use;
    std::vector<std::string> gaps;
  };
  const Case cases[] = {
      {fx::TessFactorUse::Read, {"domain tessellation factor read"}},
      {fx::TessFactorUse::Declared, {}},
      {fx::TessFactorUse::ReadAsPlainInput, {}},
  };
  for (const Case& c : cases) {
    // The trace shows the use as a number, because an enum class has no text form of its own.
    SCOPED_TRACE(static_cast<int>(c.use));
    const std::vector<u8> code = fx::TriangleDomainShader(c.use);
    std::string error;
    dx::ProgramFacts facts;
    ASSERT_TRUE(dx::CheckProgram(code.data(), code.size(), &facts, &error)) << error;
    // The list is asked for in two ways, from the check's facts and from the function of its own,
    // and both must agree for each use.
    EXPECT_EQ(facts.silentGaps, c.gaps);
    EXPECT_EQ(dx::KnownSilentGaps(code.data(), code.size()), c.gaps);
  }
}

// The validator on hand-made modules: the smallest valid compute module,
// and it broken in three ways.
TEST(SpirvValidationTest, RejectsInvalidModulesWithTheValidatorsMessage) {
  if (!talv::shader_scan::SpirvValidationAvailable()) GTEST_SKIP() << "built without the SPIR-V tools";
  // The first word of a SPIR-V instruction holds its length in words, itself included, in the high
  // half and the opcode in the low half. Op(2, 17) gives 0x00020011, an instruction of two words.
  constexpr auto Op = [](u32 words, u32 opcode) { return words << 16 | opcode; };
  // The fourth word is the id bound, which must be above every id in use: the body goes up to %4,
  // so it is 5. A new id in the body needs a larger bound.
  const std::vector<u32> header = {0x07230203, 0x00010000, 0, 5, 0};
  const std::vector<u32> capability = {Op(2, 17), 1};  // Shader
  const std::vector<u32> memoryModel = {Op(3, 14), 0, 1};  // Logical GLSL450
  // The entry point's name is packed four characters to a word with the lowest byte first, so
  // 0x6E69616D reads "main". The zero word after it ends the string and counts towards the
  // instruction's five words.
  const std::vector<u32> body = {
      Op(5, 15), 5, 3, 0x6E69616D, 0,    // OpEntryPoint GLCompute %3 "main"
      Op(6, 16), 3, 17, 1, 1, 1,         // OpExecutionMode %3 LocalSize 1 1 1
      Op(2, 19), 1,                      // %1 = OpTypeVoid
      Op(3, 33), 2, 1,                   // %2 = OpTypeFunction %1
      Op(5, 54), 1, 3, 0, 2,             // %3 = OpFunction %1 None %2
      Op(2, 248), 4,                     // %4 = OpLabel
  };
  const std::vector<u32> end = {Op(1, 253), Op(1, 56)};  // OpReturn, OpFunctionEnd
  // Without the return, the block opened by the label has nothing to end it before the function
  // closes.
  const std::vector<u32> functionEnd = {Op(1, 56)};
  // The parts are joined as they are listed, and SPIR-V fixes the order of a module's sections:
  // the capability, then the memory model, then the entry point and the functions.
  const auto join = [](std::initializer_list<const std::vector<u32>*> parts) {
    std::vector<u32> out;
    for (const std::vector<u32>* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<u32> words;
    const char* message;  // a part of the validator's message; null: valid
  };
  // Each broken module differs from the valid one by what it leaves out. The last has three words,
  // fewer than the five of a full header.
  const Case cases[] = {
      {"valid", join({&header, &capability, &memoryModel, &body, &end}), nullptr},
      {"no memory model", join({&header, &capability, &body, &end}), "memory model"},
      {"block without terminator", join({&header, &capability, &memoryModel, &body, &functionEnd}),
       "Function end cannot be called in blocks"},
      {"header only", std::vector<u32>(header.begin(), header.begin() + 3), "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    const bool valid = talv::shader_scan::ValidateSpirv(c.words, &message);
    // The validator's message is printed on a mismatch, so a module that should be valid shows why
    // it was rejected.
    EXPECT_EQ(valid, c.message == nullptr) << message;
    if (c.message) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      // FormatResult sets the message inside a shader's line, so a line break in it would split
      // the scan's output.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

}  // namespace shader_scan_test
