// The scan over a written game folder: shader sets found among other
// archive files (raw and compressed), each shader reported translating or
// not, and the known gaps it uses.
#include "tools/shader_scan/shader_scan.h"

#include <gtest/gtest.h>

#include "platform/dxbc/program.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/shader_asm.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/fixtures/shaders.h"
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
  a.Op(dx::op::MOV, {fx::R(0).Mask("xyzw"), fx::ImmU(1, 2, 3, 4)});
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("x"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  a.Op(dx::op::UTOF, {fx::O(0).Mask("xyzw"), fx::R(0)});
  return a.Ret().Build();
}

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
    if (!translator) GTEST_SKIP() << "no shader translator: " << why;
  }
  std::unique_ptr<gpu::ShaderTranslator> translator;
  talv::testing::TempDir dir;
};

TEST_F(ShaderScanTest, ReportsEveryShaderOfEveryShaderSetInTheArchives) {
  fx::LinkDataWriter writer;
  writer.Add(100, ShaderSet("clean", fx::TexturedTrianglePixelShader(), fx::TexturedTrianglePixelShader()));
  writer.Add(7397, ShaderSet("gaps", fx::RefusedInstructionPixelShader(), UmulPixelShader()), /*compress=*/true);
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
  EXPECT_NE(lines[6].find("file 7397 \"gaps\" pixel 0: FAILS ("), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find("umad"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[7], "file 7397 \"gaps\" pixel 1: ok uses: umul");
  EXPECT_EQ(report.Failures(), 1u);
}

TEST_F(ShaderScanTest, AFolderWithoutArchivesIsAFailureWithItsReason) {
  talv::shader_scan::ScanReport report;
  std::string error;
  EXPECT_FALSE(talv::shader_scan::ScanGameFolder(dir.File("absent"), *translator, &report, &error));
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
  a.DclOutputSiv(0, "xyzw", dx::SV_POSITION).DclOutputSiv(1, "x", 4).DclTemps(1);
  a.Op(dx::op::MOV, {fx::R(0).Mask("xyzw"), fx::ImmU(1, 2, 3, 4)});
  a.Op(dx::op::IMUL, {fx::R(0).Mask("x"), fx::R(0).Mask("y"), fx::R(0).Swizzle("z"), fx::R(0).Swizzle("w")});
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("x"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  a.Op(dx::op::UMUL, {fx::Null(), fx::R(0).Mask("y"), fx::R(0).Swizzle("y"), fx::R(0).Swizzle("z")});
  a.Op(dx::op::FIRSTBIT_HI, {fx::R(0).Mask("xy"), fx::R(0)});
  a.Op(dx::op::UTOF, {fx::O(0).Mask("xyzw"), fx::R(0)});
  a.Op(dx::op::MOV, {fx::O(1).Mask("x"), fx::ImmU(0)});
  const std::vector<u8> code = a.Ret().Build();
  std::string error;
  dx::ProgramFacts facts;
  ASSERT_TRUE(dx::CheckProgram(code.data(), code.size(), &facts, &error)) << error;
  const std::vector<std::string> want{"vertex render-target array index", "imul high word", "umul",
                                      "firstbit_hi vector"};
  EXPECT_EQ(dx::KnownSilentGaps(code.data(), code.size()), want);
  EXPECT_EQ(facts.silentGaps, want);  // the check's own walk lists the same
  const std::vector<u8> clean = fx::TexturedTriangleVertexShader();
  EXPECT_TRUE(dx::KnownSilentGaps(clean.data(), clean.size()).empty());
  ASSERT_TRUE(dx::CheckProgram(clean.data(), clean.size(), &facts, &error)) << error;
  EXPECT_TRUE(facts.silentGaps.empty());
}

}  // namespace shader_scan_test
