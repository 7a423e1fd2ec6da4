// Closest-match lookups over the state-block tables of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/shader/shader_file.h"
#include "engine/shader/shader_test_support.h"
#include "tools/fixtures/shader_file.h"

namespace {

using namespace orgl;

// Taken by reference, an array keeps its extent, so a u32[4] yields all 16 bytes and not the size
// of a pointer. T must be trivially copyable.
template <class T>
std::vector<u8> Raw(const T& value) {
  std::vector<u8> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// Must keep the 40-byte layout that FindStateBlock4 copies its request from: two words, then eight
// pairs of halfwords.
struct S_STAGE_BLOCK {
  u32 flags, count;
  u16 ops[8][2];
};

class ShaderFileMatchTest : public talv::testing::ShaderHeapTest {
 protected:
  // Releases the file left by the last Make; earlier ones are released as they are replaced.
  void ReleaseObjects() override {
    if (file) ReleaseOwnedResource(file);
  }
  // A file whose table of `kind` holds the records (replacing the last).
  void Make(u32 kind, std::vector<std::vector<u8>> records) {
    if (file) ReleaseOwnedResource(file);
    talv::fixtures::ShaderFileSpec spec;
    // No passes means no pass entries, so a test can fill a single state table without describing
    // a pass table to match.
    spec.passCount = 0;
    spec.stateRecords[kind] = std::move(records);
    file = Load(talv::fixtures::WriteShaderFile(spec));
    ASSERT_NE(file, nullptr);
  }

  CShaderFile* file = nullptr;
};

// The flag starts out true, so the check shows that an empty table writes false to it. The second
// search passes null, which must be accepted.
TEST_F(ShaderFileMatchTest, EmptyTablesFindNothing) {
  Make(1, {});
  bool exact = true;
  const u32 request[12] = {};
  EXPECT_EQ(file->FindStateBlock0(request, &exact), -1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(file->FindStateBlock1(request, nullptr), -1);
  EXPECT_EQ(file->FindStateBlock4(request, &exact), -1);
}

// The request 0x13 is masked to 0x11, so record 1 matches at 0 while record 0 is at distance 1.
// Without the mask no record would be exact.
TEST_F(ShaderFileMatchTest, OptionWordsCompareUnderTheRequestMask) {
  Make(1, {Raw(u32{0x10}), Raw(u32{0x11}), Raw(u32{0x3})});
  bool exact = false;
  const u32 request = 0x11 | 0x2;  // bit 1 is outside the mask
  EXPECT_EQ(file->FindStateBlock1(&request, &exact), 1);
  EXPECT_TRUE(exact);
  const u32 other = 0x1;
  EXPECT_EQ(file->FindStateBlock1(&other, &exact), 2);  // 0x3 ^ 0x1 = 2 beats 0x10 ^ 0x1
  EXPECT_FALSE(exact);
}

TEST_F(ShaderFileMatchTest, KeysWeighTheirBytesBySignificance) {
  Make(5, {{1, 0, 0, 0}, {0, 100, 100, 0}, {0xFF, 0, 0, 0}});
  bool exact = true;
  const i8 request[4] = {0, 0, 0, 0};
  // 65536 and 25700; 0xFF is -1, another 65536 that does not replace the first.
  EXPECT_EQ(file->FindStateBlock5(request, &exact), 1);
  EXPECT_FALSE(exact);
  // Against -1 the records lie at 131072, 91236 and 0, which shows that the bytes are compared as
  // signed values.
  const i8 minusOne[4] = {-1, 0, 0, 0};
  EXPECT_EQ(file->FindStateBlock5(minusOne, &exact), 2);
  EXPECT_TRUE(exact);
}

TEST_F(ShaderFileMatchTest, VertexSourcesTolerateExtraRecordBits) {
  // Bit 0 of the first word lets the record carry sources in the lowest nibble that the request
  // lacks. The strict record comes first, so order alone would give the wrong answer.
  const u32 tolerant[2] = {1, 0x3}, strict[2] = {0, 0x2};
  Make(3, {Raw(strict), Raw(tolerant)});
  bool exact = false;
  const u32 request[2] = {0, 0x1};
  EXPECT_EQ(file->FindStateBlock3(request, &exact), 1);  // score 1 against 4 * 3
  EXPECT_TRUE(exact);
}

TEST_F(ShaderFileMatchTest, SkinningCostsMissingInfluences) {
  // The third record has the right count but sets bit 6, which the request does not, and that
  // costs more than two missing influences.
  const u32 two[4] = {0, 2, 0, 0}, four[4] = {0, 4, 0, 0}, fixed[4] = {0x40, 4, 0, 0};
  Make(2, {Raw(fixed), Raw(two), Raw(four)});
  bool exact = false;
  const u32 request[4] = {0, 4, 0, 0};
  EXPECT_EQ(file->FindStateBlock2(request, &exact), 2);
  EXPECT_TRUE(exact);
  Make(2, {Raw(fixed), Raw(two)});
  EXPECT_EQ(file->FindStateBlock2(request, &exact), 1);  // (2 << 12) + 2 against 0x1000000
  EXPECT_FALSE(exact);
}

TEST_F(ShaderFileMatchTest, TextureStagesAllowFewerStagesWhenTheRecordSaysSo) {
  // Both records have four stages against two requested. Bit 0 makes each surplus stage cost 1
  // instead of 16, giving 2 and 32, on either side of the exact limit of 16.
  S_STAGE_BLOCK loose{1, 4, {}}, strict{0, 4, {}};
  Make(4, {Raw(loose)});
  bool exact = false;
  S_STAGE_BLOCK request{0, 2, {}};
  EXPECT_EQ(file->FindStateBlock4(&request, &exact), 0);
  EXPECT_TRUE(exact);  // distance 2
  Make(4, {Raw(strict)});
  EXPECT_EQ(file->FindStateBlock4(&request, &exact), 0);
  EXPECT_FALSE(exact);  // distance 32
  // Stage operations beyond stage 0 are compared; requests past eight stages
  // stop at the record's eight.
  S_STAGE_BLOCK a{0, 9, {}}, b{0, 9, {}};
  b.ops[3][0] = 2;
  // The differing record goes first: if the operations were ignored both would score 0 and index 0
  // would win. As it is, its stage 3 costs 16 * 2 = 32.
  Make(4, {Raw(b), Raw(a)});
  request = S_STAGE_BLOCK{0, 9, {}};
  EXPECT_EQ(file->FindStateBlock4(&request, &exact), 1);
  EXPECT_TRUE(exact);
}

TEST_F(ShaderFileMatchTest, LightingPrefersExactRecordsWithTheLeastExcess) {
  auto lighting = [](u32 flags, u32 directional) {
    u32 w[12] = {};
    w[0] = flags;
    w[1] = directional;
    return Raw(w);
  };
  // Too few lights (hard), more with bit 0 (soft, exact), more still, exact.
  Make(0, {lighting(0, 0), lighting(1, 4), lighting(1, 2), lighting(0, 3)});
  bool exact = false;
  u32 request[12] = {};
  request[1] = 1;
  // The hard distances are 256, 0, 0 and 32. The two that fit have soft distances 4 and 2, each
  // counting 1 for the surplus flag, so index 2 wins.
  EXPECT_EQ(file->FindStateBlock0(request, &exact), 2);
  EXPECT_TRUE(exact);
  request[1] = 8;
  // Eight lights fit no record. The shortfalls are 8, 4, 6 and 5 lights at 256 each, so index 1
  // wins at 1024.
  EXPECT_EQ(file->FindStateBlock0(request, &exact), 1);  // fewest missing lights
  EXPECT_FALSE(exact);
}

}  // namespace
