// Stage bindings: locations resolved from the constant tables of stage
// shaders made from a shader-set file, applied to parameter tables and
// uploaded; program bindings; register claims.
#include "engine/shader/shader_stage_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_test_support.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ConstantBufferInfo;
using plat::dxbc::ConstantBufferPacker;
using plat::dxbc::ProgramType;
using talv::testing::Array;
using talv::testing::Inline;

// The second field is a stage mask: bit 0 vertex, bit 1 pixel, bit 2 hull, bit 4 geometry. No row
// has bit 3, so this list has no domain slots, which ExtraStagesAreMarkedWhileBound relies on. The
// last field is the element count, 0 for a constant that is no array.
const S_SHADER_PARAM_DESC kBindingParams[] = {
    {"vA", 0b000111, eSPT_FLOAT4, 0},  // vertex, pixel and hull
    {"mB", 0b000001, eSPT_MATRIX, 0},
    {"fC", 0b000010, eSPT_FLOAT, 4},
    {"vD", 0b000010, eSPT_FLOAT4, 8},
    {"nE", 0b010011, eSPT_INT, 0},  // vertex, pixel and geometry
};
const S_SHADER_PARAM_LIST kBindingList{nullptr, 0, 5, kBindingParams};
// Slot indices, in the same order as the rows of kBindingParams; inserting a row means shifting
// these as well.
enum { kA, kB, kC, kD, kE };

using talv::testing::Bit;
using talv::testing::Loc;

// The buffer's name goes into both the constant buffer and the resource binding, because the two
// records are matched by name. The bind point becomes the slot number in the locations below.
std::vector<u8> StageBytes(ProgramType type, u32 bindPoint, const ConstantBufferInfo& buffer) {
  plat::dxbc::ShaderInfo info = talv::fixtures::MinimalShader(type);
  info.constantBuffers = {buffer};
  info.bindings[0].name = buffer.name;
  info.bindings[0].bindPoint = bindPoint;
  return plat::dxbc::WriteShader(info);
}

using plat::dxbc::CLASS_SCALAR;
using plat::dxbc::CLASS_VECTOR;
using plat::dxbc::TYPE_FLOAT;
using plat::dxbc::TYPE_INT;

// Where the fixture's shaders keep their constants.
constexpr u32 kVA = Loc(0, 0, 1), kVB = Loc(0, 16, 1), kVE = Loc(0, 80, 1);  // vertex 0
// Array elements each start on a 16-byte register, so fC's four floats take offsets 16 to 79 and
// vD begins at 80.
constexpr u32 kPA = Loc(1, 0, 1), kPC = Loc(1, 16, 4), kPD5 = Loc(1, 80, 5);  // pixel 0
constexpr u32 kPD8 = Loc(1, 80, 8);                                            // pixel 1 (else as pixel 0)
// With fC first, its four registers fill offsets 0 to 63 and push vA to 64, so both constants sit
// elsewhere than in pixel 0.
constexpr u32 kMovedC = Loc(1, 0, 4), kMovedA = Loc(1, 64, 1);               // pixel 2, no vD
constexpr u32 kGE = Loc(2, 0, 1);                                              // geometry 0

// Gives the form expected in an entry's `registers` field: same slot and offset, element count 1.
// Not for 0, which means an absent constant: the result would be a real location, slot 0 offset 0.
u32 Reg(u32 location) { return MakeConstantLocation(ConstantSlot(location), ConstantOffset(location), 1); }

// Builds one shader file in memory whose shaders place the same five constants differently, so
// that tests can swap shaders under a single parameter table.
class StageBindingTest : public talv::testing::ConstantStreamTest {
 protected:
  void SetUp() override {
    ConstantStreamTest::SetUp();
    // A fatal assertion only leaves the function it is in, so a failed base SetUp would otherwise
    // carry on here without a usable device.
    if (HasFatalFailure()) return;
    using talv::fixtures::ShaderFileLayout;
    talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
    spec.shaders[eSFS_VERTEX] = {StageBytes(ProgramType::Vertex, 0,
                                            ConstantBufferPacker("cbV")
                                                .Vector("vA", TYPE_FLOAT, 4)
                                                .Matrix("mB", 4, 4)
                                                .Scalar("nE", TYPE_INT)
                                                .Finish()),
                                 talv::fixtures::MinimalShaderBytes(ProgramType::Vertex)};
    // Only vD's element count varies. As vD is the last constant, vA and fC keep their registers
    // whatever the count.
    auto pixel = [](u16 dCount) {
      ConstantBufferPacker p("cbP");
      p.Vector("vA", TYPE_FLOAT, 4).Add("fC", CLASS_SCALAR, TYPE_FLOAT, 1, 1, 4);
      p.Add("vD", CLASS_VECTOR, TYPE_FLOAT, 1, 4, dCount);
      return StageBytes(ProgramType::Pixel, 1, p.Finish());
    };
    ConstantBufferPacker moved("cbP");
    moved.Add("fC", CLASS_SCALAR, TYPE_FLOAT, 1, 1, 4).Vector("vA", TYPE_FLOAT, 4);
    spec.shaders[eSFS_PIXEL] = {pixel(5), pixel(8), StageBytes(ProgramType::Pixel, 1, moved.Finish())};
    spec.shaders[eSFS_GEOMETRY] = {
        StageBytes(ProgramType::Geometry, 2, ConstantBufferPacker("cbG").Scalar("nE", TYPE_INT).Finish())};
    const std::vector<u8> bytes = WriteShaderFile(spec);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    file = CShaderFile::Load(&stream, nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    vertex = file->CreateVertexShader(device, 0);
    for (u32 i = 0; i < 3; ++i) pixels[i] = file->CreatePixelShader(device, i);
    geometry = file->CreateGeometryShader(device, 0);
    ASSERT_TRUE(vertex && pixels[0] && pixels[1] && pixels[2] && geometry);
    ASSERT_TRUE(holder.table.Initialize(&kBindingList));
  }

  // Bindings go first since each holds a reference to its shader; then the fixture drops its own
  // references, and the file last. The file is still null if SetUp stopped early.
  void ReleaseConstantObjects() override {
    for (S_SHADER_STAGE_BINDING* b : bindings) ReleaseShaderStageBinding(b);
    talv::testing::Drop(vertex);
    for (CDX11HLPixelShader*& p : pixels) talv::testing::Drop(p);
    talv::testing::Drop(geometry);
    if (file) ReleaseOwnedResource(file);
  }

  // A binding of the table's slots of the stage, resolved at ordinal 0.
  S_SHADER_STAGE_BINDING* Bind(u32 stage, CDX11ShaderConstTable* shader) {
    // One entry per slot that uses the stage, not per slot of the table: 3 for vertex (vA, mB,
    // nE), 4 for pixel, 1 for geometry.
    S_SHADER_STAGE_BINDING* b = CreateShaderStageBinding(t().m_stageCounts[stage], shader, nullptr);
    EXPECT_NE(b, nullptr);
    bindings.push_back(b);
    EXPECT_TRUE(ResolveStageBinding(stage, b, &t(), 0, ~u64{0}));
    return b;
  }

  // Sends what is both dirty and active, and returns the commands written since the call began.
  // Only the bits sent are cleared, so a dirty slot that is bound nowhere stays dirty.
  std::vector<std::string> Upload() {
    const u32* from = device->GetWritePointer();
    const u64 mask = t().m_dirty & t().m_active;
    t().UploadMasked(device, mask);
    t().m_dirty &= ~mask;
    return LogSince(from);
  }

  CShaderParameterTable& t() { return holder.table; }

  CShaderFile* file = nullptr;
  CDX11HLVertexShader* vertex = nullptr;
  CDX11HLPixelShader* pixels[3] = {};
  CDX11HLGeometryShader* geometry = nullptr;
  // Released at teardown, so tests must not release what they push here. Some tests use back() to
  // reach the binding made last.
  std::vector<S_SHADER_STAGE_BINDING*> bindings;
  // The template argument is the slot count and has to match the 5 in kBindingList.
  TShaderParameterTable<5> holder;
};

TEST_F(StageBindingTest, ResolveTakesEachSlotsLocationFromTheShader) {
  S_SHADER_STAGE_BINDING* v = Bind(eSPS_VERTEX, vertex);
  S_SHADER_STAGE_BINDING* p = Bind(eSPS_PIXEL, pixels[0]);
  // Entries are numbered by the slot's turn within the stage, not by slot index: nE is slot 4 but
  // vertex entry 2, as fC and vD do not use that stage. A slot missing from the shader still takes
  // up its entry, as nE does at pixel entry 3.
  struct {
    const S_SHADER_STAGE_BINDING* binding;
    u32 entry, variable;
    u16 count;
  } const rows[] = {
      {v, 0, kVA, 1}, {v, 1, kVB, 1}, {v, 2, kVE, 1},                  // vA, mB, nE
      {p, 0, kPA, 1}, {p, 1, kPC, 4}, {p, 2, kPD5, 5}, {p, 3, 0, 0},  // nE: not in that shader
  };
  for (const auto& r : rows) {
    const S_SHADER_STAGE_BINDING_ENTRY& e = r.binding->Entries()[r.entry];
    EXPECT_EQ(e.variable, r.variable) << r.entry;
    EXPECT_EQ(e.registers, r.variable ? Reg(r.variable) : 0u) << r.entry;
    EXPECT_EQ(e.count, r.count) << r.entry;
  }

  // Entries start at the base ordinal; the mask filters slots; too few
  // entries fail.
  S_SHADER_STAGE_BINDING* shared = CreateShaderStageBinding(4, pixels[0], nullptr);
  bindings.push_back(shared);
  // mB's bit is set but mB is no pixel constant, and vA and nE are masked out; none of them uses
  // up an entry. That leaves fC for entry 2 and vD for entry 3, just within the capacity of 4.
  EXPECT_TRUE(ResolvePixelBinding(shared, &t(), 2, Bit(kC) | Bit(kD) | Bit(kB)));
  EXPECT_EQ(shared->Entries()[2].variable, kPC);
  EXPECT_EQ(shared->Entries()[3].variable, kPD5);
  EXPECT_EQ(shared->Entries()[0].variable, 0u);
  // Base 1 plus four pixel slots needs five entries.
  EXPECT_FALSE(ResolvePixelBinding(shared, &t(), 1, ~u64{0}));
}

TEST_F(StageBindingTest, BindingsHoldTheirShaderAndGoBackToTheirHeap) {
  const u64 used = Heap()->GetUsedSize();
  const u32 references = pixels[0]->GetRefCount();
  // With capacity 0 the first entry can still be read and is cleared, as checked below.
  S_SHADER_STAGE_BINDING* b = CreateShaderStageBinding(0, pixels[0], nullptr);  // room for one entry still
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Heap()->GetBlockHeader(b)->tag, 6u);
  EXPECT_EQ(pixels[0]->GetRefCount(), references + 1);
  EXPECT_EQ(b->Entries()[0].variable, 0u);
  ReleaseShaderStageBinding(b);
  EXPECT_EQ(pixels[0]->GetRefCount(), references);
  EXPECT_EQ(Heap()->GetUsedSize(), used);
}

TEST_F(StageBindingTest, AppliedBindingsSendValuesToTheShadersLocations) {
  const f32 a[4] = {1, 2, 3, 4};
  // c packs one float per element (stride 4) and d four (stride 16), which is the stride the
  // expected Array commands carry. The shader side uses a full register per element in both cases.
  f32 matrix[16], c[4] = {5, 6, 7, 8}, d[8 * 4];
  for (u32 i = 0; i < 16; ++i) matrix[i] = f32(i);
  for (u32 i = 0; i < 32; ++i) d[i] = f32(100 + i);
  t().SetShaderConstantVector(kA, a);
  ASSERT_TRUE(t().AttachStorage(kB, matrix, sizeof(matrix)));
  ASSERT_TRUE(t().AttachStorage(kC, c, sizeof(c)));
  ASSERT_TRUE(t().AttachStorage(kD, d, sizeof(d)));
  const u32 e = 9;
  t().SetShaderConstantWord(kE, e);

  t().ApplyVertexBinding(Bind(eSPS_VERTEX, vertex), 0, false);
  t().ApplyPixelBinding(Bind(eSPS_PIXEL, pixels[0]), 0, false);
  EXPECT_EQ(t().m_stageShaders[eSPS_VERTEX], vertex);
  EXPECT_EQ(t().m_stageShaders[eSPS_PIXEL], pixels[0]);
  EXPECT_EQ(t().m_active, Bit(kA) | Bit(kB) | Bit(kC) | Bit(kD) | Bit(kE));
  // The pixel shader declares 5 of vD's 8 elements.
  EXPECT_EQ(t().Slot(kD).counts[eSPS_PIXEL], 5u);
  // Five, not the eight elements attached: elements that no bound shader declares are not due.
  EXPECT_EQ(t().Slot(kD).dirtyCount, 5u);
  // nE is missing from this pixel shader and stays active through the vertex stage alone.
  EXPECT_EQ(t().Slot(kE).variable[eSPS_PIXEL], 0u);
  // Commands come slot by slot, and within a slot stage by stage, so vA is sent to vertex and
  // pixel before mB follows.
  EXPECT_EQ(Upload(), (std::vector<std::string>{
                          Inline(kStageVertex, kVA, a, 16), Inline(kStagePixel, kPA, a, 16),
                          Inline(kStageVertex, kVB, matrix, 64), Array(kStagePixel, kPC, 4, 4, c),
                          Array(kStagePixel, kPD5, 5, 16, d), Inline(kStageVertex, kVE, &e, 4)}));

  // A shader with the constants at the same registers: only vD's grown
  // range is due.
  t().ApplyPixelBinding(Bind(eSPS_PIXEL, pixels[1]), 0, false);
  EXPECT_EQ(t().m_dirty, Bit(kD));
  // Elements 0 to 4 were uploaded already, so 5 to 7 are pending. The command expected next still
  // carries all eight from the start of d.
  EXPECT_EQ(t().Slot(kD).dirtyFirst, 5u);
  EXPECT_EQ(t().Slot(kD).dirtyCount, 3u);
  EXPECT_EQ(Upload(), (std::vector<std::string>{Array(kStagePixel, kPD8, 8, 16, d)}));
  t().ApplyPixelBinding(bindings.back(), 0, false);  // again: nothing
  EXPECT_EQ(t().m_dirty, 0u);

  // Moved constants are resent whole; vD, missing there, leaves the pixel
  // stage and, bound nowhere else, goes inactive.
  S_SHADER_STAGE_BINDING* moved = Bind(eSPS_PIXEL, pixels[2]);
  t().ApplyPixelBinding(moved, 0, false);
  // vA went from offset 0 to 64 and fC from 16 to 0. vD has no location left, so it is not marked.
  EXPECT_EQ(t().m_dirty, Bit(kA) | Bit(kC));
  EXPECT_EQ(t().m_active & Bit(kD), 0u);
  EXPECT_EQ(t().Slot(kD).registers[eSPS_PIXEL], 0u);
  // Dirtiness is kept per slot, not per stage: vA moved only in the pixel shader, yet its vertex
  // copy is sent again too.
  EXPECT_EQ(Upload(), (std::vector<std::string>{Inline(kStageVertex, kVA, a, 16), Inline(kStagePixel, kMovedA, a, 16),
                                                Array(kStagePixel, kMovedC, 4, 4, c)}));
  // Forcing resends every valued slot of the stage.
  t().ApplyPixelBinding(moved, 0, true);
  // The same binding without force would leave nothing dirty. vD and nE stay out because this
  // shader has neither.
  EXPECT_EQ(t().m_dirty, Bit(kA) | Bit(kC));
}

TEST_F(StageBindingTest, SlotsWithoutValuesAreNotDirtied) {
  t().ApplyPixelBinding(Bind(eSPS_PIXEL, pixels[0]), 0, false);
  // vA and nE keep values in place; fC and vD have no storage yet.
  EXPECT_EQ(t().m_dirty, Bit(kA));
  EXPECT_EQ(t().m_active, Bit(kA) | Bit(kC) | Bit(kD));
  EXPECT_EQ(Upload().size(), 1u);
}

TEST_F(StageBindingTest, UnbindingAStageLeavesOtherStagesBound) {
  t().ApplyVertexBinding(Bind(eSPS_VERTEX, vertex), 0, false);
  S_SHADER_STAGE_BINDING* pixel = Bind(eSPS_PIXEL, pixels[0]);
  struct {
    const char* what;
    const S_SHADER_STAGE_BINDING* binding;
    // The pixel binding has entries 0 to 3, so base 4 leaves nothing for this table and must act
    // like a null binding, down to the recorded shader.
    u32 base;
  } const cases[] = {{"null", nullptr, 0}, {"base past the entries", pixel, 4}};
  for (const auto& c : cases) {
    // Binds the stage anew for each case; otherwise the second case would start from the stage the
    // first one cleared and prove nothing.
    t().ApplyPixelBinding(pixel, 0, false);
    ASSERT_EQ(t().Slot(kC).variable[eSPS_PIXEL], kPC);
    t().ApplyPixelBinding(c.binding, c.base, false);
    EXPECT_EQ(t().m_active, Bit(kA) | Bit(kB) | Bit(kE)) << c.what;
    EXPECT_EQ(t().Slot(kA).variable[eSPS_PIXEL], 0u) << c.what;
    EXPECT_EQ(t().Slot(kA).variable[eSPS_VERTEX], kVA) << c.what;
    EXPECT_EQ(t().m_stageShaders[eSPS_PIXEL], nullptr) << c.what;
  }
}

TEST_F(StageBindingTest, ExtraStagesAreMarkedWhileBound) {
  const u32 e = 3;
  t().SetShaderConstantWord(kE, e);
  t().ApplyGeometryBinding(Bind(eSPS_GEOMETRY, geometry), 0, false);
  // Geometry is stage 4. Vertex and pixel are not counted here, so its bit is 4 - 2 = 2, and 1 <<
  // 2 = 4.
  EXPECT_EQ(t().Slot(kE).extraStages, 4u);
  EXPECT_EQ(t().m_active, Bit(kE));
  EXPECT_EQ(Upload(), (std::vector<std::string>{Inline(kStageGeometry, kGE, &e, 4)}));
  t().ApplyGeometryBinding(nullptr, 0, false);
  EXPECT_EQ(t().Slot(kE).extraStages, 0u);
  EXPECT_EQ(t().m_active, 0u);
  // A table without slots of a stage only takes the shader.
  t().ApplyDomainBinding(bindings.back(), 0, false);
  EXPECT_EQ(t().m_stageShaders[eSPS_DOMAIN], geometry);
}

TEST_F(StageBindingTest, SelectableTablesBindOnlyTheirSelection) {
  // The selection record must come directly before the table: InitializeSelectable is given the
  // address of the whole block and returns the table within it.
  struct {
    S_SHADER_PARAM_SELECTION selection;
    TShaderParameterTable<5> table;
  } selectable;
  CShaderParameterTable* s = CShaderParameterTable::InitializeSelectable(&selectable, &kBindingList);
  ASSERT_NE(s, nullptr);
  s->Select(Bit(kA) | Bit(kD));
  // Applying has to replace this bit rather than add to it; fC is not selected and would otherwise
  // look bound.
  s->m_active = Bit(kC);  // left over from an earlier selection
  S_SHADER_STAGE_BINDING* b = CreateShaderStageBinding(s->m_stageCounts[eSPS_PIXEL], pixels[0], nullptr);
  bindings.push_back(b);
  // The selection's mask packs the entries: vA gets 0 and vD gets 1. Applying must go by the same
  // selection, or vD would be read from the wrong entry.
  ASSERT_TRUE(ResolvePixelBinding(b, s, 0, s->Selection()->mask));
  s->ApplyPixelBindingSelected(b, 0, false);
  EXPECT_EQ(s->m_active, Bit(kA) | Bit(kD));
  EXPECT_EQ(s->Slot(kD).variable[eSPS_PIXEL], kPD5);
  EXPECT_EQ(s->Slot(kC).variable[eSPS_PIXEL], 0u);
}

// A pixel shader that grows an array in place must not cut short the range
// a new vertex shader still waits for.
TEST_F(StageBindingTest, AGrownBindingKeepsAPendingRangeWhole) {
  const S_SHADER_PARAM_DESC shared[] = {{"vV", 0b11, eSPT_FLOAT4, 8}};
  const S_SHADER_PARAM_LIST list{nullptr, 0, 1, shared};
  TShaderParameterTable<1> h;
  ASSERT_TRUE(h.table.Initialize(&list));
  f32 v[8 * 4] = {};
  ASSERT_TRUE(h.table.AttachStorage(0, v, sizeof(v)));
  // Writes the entry by hand instead of resolving it, so the location need not exist in the
  // shader, which only serves as the object the binding refers to.
  auto make = [&](CDX11ShaderConstTable* shader, u32 location) {
    S_SHADER_STAGE_BINDING* b = CreateShaderStageBinding(1, shader, nullptr);
    bindings.push_back(b);
    b->Entries()[0] = {location, Reg(location), u16(ConstantElements(location))};
    return b;
  };
  h.table.ApplyPixelBinding(make(pixels[0], Loc(1, 0, 2)), 0, false);
  // Drops what is pending, as if the two pixel elements had been uploaded, so that the next range
  // comes from the vertex shader alone.
  h.table.DiscardMasked(~u64{0});
  h.table.ApplyVertexBinding(make(vertex, Loc(0, 0, 8)), 0, false);
  ASSERT_EQ(h.table.Slot(0).dirtyCount, 8u);
  // Growing from 2 to 4 elements makes only elements 2 and 3 due for the pixel stage. The vertex
  // stage still waits for 0 to 7, so the range must stay first 0, count 8.
  h.table.ApplyPixelBinding(make(pixels[1], Loc(1, 0, 4)), 0, false);
  EXPECT_EQ(h.table.Slot(0).counts[eSPS_PIXEL], 4u);
  EXPECT_EQ(h.table.Slot(0).dirtyFirst, 0u);
  EXPECT_EQ(h.table.Slot(0).dirtyCount, 8u);
}

// ---- program bindings -------------------------------------------------------------------------------

TEST_F(StageBindingTest, ProgramBindingsSetEveryOwnedStage) {
  // Entries lie stage after stage: vertex 0 to 3, pixel 4 and 5, hull 6.
  const u16 counts[eSPS_COUNT] = {4, 2, 1, 0, 0, 0};
  CShaderRegisterTable* program = CShaderRegisterTable::Create(nullptr, counts, 0x5);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->m_refCount, 1u);
  EXPECT_EQ(Heap()->GetBlockHeader(program)->tag, 6u);
  EXPECT_FALSE(program->OwnsStage(eSPS_VERTEX));
  // Create leaves every stage marked absent, so the program has to be reset before its entries can
  // take effect.
  program->Reset();
  EXPECT_EQ(program->StageStart(eSPS_PIXEL), 4u);
  EXPECT_EQ(program->EntryCount(), 7u);
  // Vertex: vA, mB, nE from base 1 (entry 0 is another table's); pixel:
  // vA, fC, then past the stage's two entries; the hull stage is not owned.
  S_SHADER_REGISTER_ENTRY* e = program->Entries();
  // Belongs to another table; with vertex base 1 this value must not turn up in any slot.
  e[0] = {0x500, 0};
  e[1] = {0x10, 0};
  e[2] = {0x20, 0};
  // Second pixel entry, hence fC. Entry 4 stays cleared, so vA gets no pixel register. vD would be
  // the third, past the stage's count of 2, and must not run on into the hull entry.
  e[5] = {0x40, 4};
  e[6] = {0x30, 0};
  // Sets only the top bit; the count of 1 stays in the low bits, so stage starts do not shift.
  program->m_stageCounts[eSPS_HULL] |= CShaderRegisterTable::kStageAbsent;
  t().Slot(kA).registers[eSPS_HULL] = 0x70;  // as another binding left it
  // Stale value in a stage the program owns: nE has no entry there and must be cleared to 0,
  // whereas the hull register above must survive.
  t().Slot(kE).registers[eSPS_PIXEL] = 0x90;
  const u32 bases[eSPS_COUNT] = {1, 0, 0, 0, 0, 0};
  const bool force[eSPS_COUNT] = {};
  t().ApplyProgramBinding(program, bases, force);

  struct {
    u32 slot, stage, registers;
    u16 count;
  } const rows[] = {
      {kA, eSPS_VERTEX, 0x10, 0}, {kB, eSPS_VERTEX, 0x20, 0}, {kE, eSPS_VERTEX, 0, 0},
      {kA, eSPS_PIXEL, 0, 0},     {kC, eSPS_PIXEL, 0x40, 4},  {kD, eSPS_PIXEL, 0, 0},
      {kE, eSPS_PIXEL, 0, 0},     {kA, eSPS_HULL, 0x70, 0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(t().Slot(r.slot).registers[r.stage], r.registers) << r.slot << " " << r.stage;
    EXPECT_EQ(t().Slot(r.slot).counts[r.stage], r.count) << r.slot << " " << r.stage;
    // A program binding carries register locations only, so no slot gains a variable location.
    EXPECT_EQ(t().Slot(r.slot).variable[r.stage], 0u);
  }
  EXPECT_EQ(t().m_active, Bit(kA) | Bit(kB) | Bit(kC));
  ReleaseResourceRef(program);

  const u16 none[eSPS_COUNT] = {};
  EXPECT_EQ(CShaderRegisterTable::Create(nullptr, none, 0), nullptr);
}

// ---- register claims --------------------------------------------------------------------------------

TEST(ShaderRegisterSet, RangesCrossWordsAndStopAtTheEnd) {
  // The words are uninitialized until ClearRegisterSet runs.
  S_SHADER_REGISTER_SET set;
  ClearRegisterSet(&set);
  TakeRegisterRange(&set, 62 << 4, 4);  // registers 62-65
  // Registers 62 and 63 are the top two bits of word 0; 64 and 65 are the lowest two of word 1.
  EXPECT_EQ(set.words[0], u64{3} << 62);
  EXPECT_EQ(set.words[1], u64{3});
  // The register is the byte offset divided by 16: 32768 gives 2048, the first one past the end.
  // The count is the argument, not the one packed in the location: the case with 9 packed tests
  // register 61 alone and finds it free.
  struct {
    u32 location, count;
    bool taken;
  } const cases[] = {
      {60 << 4, 2, false},  {60 << 4, 3, true},  {66 << 4, 64, false},
      {65 << 4, 1, true},   {MakeConstantLocation(3, 61 << 4, 9), 1, false},  // the slot plays no part
      {2047 << 4, 1, false}, {2047 << 4, 2, true},  // beyond the set
      {32768, 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(TestRegisterRange(&set, c.location, c.count), c.taken) << c.location;
}

TEST(ShaderRegisterClaim, OverlapsAreReportedByTheFirstFailingSlot) {
  const S_SHADER_PARAM_DESC params[] = {
      {"mW", 1, eSPT_MATRIX, 0},
      {"vX", 1, eSPT_FLOAT4, 0},
      {"vArr", 1, eSPT_FLOAT4, 4},
      {"vY", 1, eSPT_FLOAT4, 0},
  };
  const S_SHADER_PARAM_LIST list{nullptr, 0, 4, params};
  // A private heap, so the final check can demand that used size returns to exactly 0.
  alignas(16) static u8 block[16 << 10];
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(block, sizeof(block), kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  // A binding may have no shader; claiming registers reads only the entries.
  S_SHADER_STAGE_BINDING* b = CreateShaderStageBinding(4, nullptr, &heap);
  ASSERT_NE(b, nullptr);
  auto set = [&](u32 i, u32 offset, u16 count) {
    b->Entries()[i] = {MakeConstantLocation(0, offset, count), MakeConstantLocation(0, offset, 1), count};
  };
  // In registers, the matrix takes 0 to 3, vX at 64 is 4, vArr at 96 is 6 and 7, and vY at 256 is
  // 16. Offset 32 is register 2, inside the matrix; 112 is register 7, the array's second. The
  // slot that comes later in order is the one reported.
  struct {
    const char* what;
    u32 x, arr, y;
    u16 arrCount;
    i32 failed;
  } const cases[] = {
      {"all apart", 64, 96, 256, 2, -1},
      {"vX inside the matrix", 32, 96, 256, 2, 1},
      {"vY inside the array", 64, 96, 112, 2, 3},
  };
  for (const auto& c : cases) {
    // A new table for each case, since a slot keeps the registers an earlier claim gave it.
    TShaderParameterTable<4> holder;
    ASSERT_TRUE(holder.table.Initialize(&list));
    S_SHADER_REGISTER_SET registers;
    ClearRegisterSet(&registers);
    set(0, 0, 1);
    set(1, c.x, 1);
    set(2, c.arr, c.arrCount);
    set(3, c.y, 1);
    EXPECT_EQ(holder.table.ClaimVertexRegisters(b, 0, &registers), c.failed) << c.what;
    if (c.failed == -1) {
      EXPECT_EQ(registers.words[0], u64{0xF} | u64{1} << 4 | u64{3} << 6 | u64{1} << 16) << c.what;
      EXPECT_EQ(holder.table.Slot(2).counts[eSPS_VERTEX], 2u);
    }
  }

  // A second binding may grow an array in place into free registers, but
  // not move it or grow it into a neighbour.
  TShaderParameterTable<4> holder;
  ASSERT_TRUE(holder.table.Initialize(&list));
  S_SHADER_REGISTER_SET registers;
  ClearRegisterSet(&registers);
  set(0, 0, 1);
  set(1, 64, 1);
  set(2, 96, 2);
  set(3, 256, 1);
  ASSERT_EQ(holder.table.ClaimVertexRegisters(b, 0, &registers), -1);
  // The set holds the claims of one pass and starts empty each time; what lasts between passes is
  // the location kept in the table's slots.
  ClearRegisterSet(&registers);
  set(2, 96, 4);
  // vArr keeps its start at register 6 and now takes 6 to 9, all free.
  EXPECT_EQ(holder.table.ClaimVertexRegisters(b, 0, &registers), -1);
  EXPECT_EQ(holder.table.Slot(2).counts[eSPS_VERTEX], 4u);
  ClearRegisterSet(&registers);
  set(2, 112, 4);
  // Offset 112 would move the start from register 6 to 7, which fails even though the registers
  // themselves are free.
  EXPECT_EQ(holder.table.ClaimVertexRegisters(b, 0, &registers), 2);
  ClearRegisterSet(&registers);
  // Written straight into the slot, because a claim would refuse to move vY from register 16 to
  // 10.
  holder.table.Slot(3).registers[eSPS_VERTEX] = MakeConstantLocation(0, 160, 1);
  set(3, 160, 1);
  set(2, 96, 8);  // would reach vY at register 10
  // Every row of the list has the vertex bit alone, so there is nothing to place and the oversized
  // entry does no harm.
  EXPECT_EQ(holder.table.ClaimPixelRegisters(b, 0, &registers), -1);  // no pixel slots
  // vArr would now cover registers 6 to 13. The failure falls on slot 2 although vY's turn comes
  // later, unlike the overlap on a fresh table above, which was reported for slot 3.
  EXPECT_EQ(holder.table.ClaimVertexRegisters(b, 0, &registers), 2);
  ReleaseShaderStageBinding(b);
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

}  // namespace
