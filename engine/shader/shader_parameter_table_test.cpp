// Parameter tables: slots built from chained lists, lookups, setters with
// their dirty bits and ranges, storage, selection, and the constant commands
// an upload records.
#include "engine/shader/shader_parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/shader/shader_test_support.h"

namespace {

using namespace orgl;
using talv::testing::Array;
using talv::testing::Inline;

// The second field is a stage mask, bit 0 for vertex and bit 1 for pixel. The last is the array
// length, with 0 for a single value.
const S_SHADER_PARAM_DESC kBase[] = {
    {"vA", 0b11, eSPT_FLOAT4, 0},
    {"mB", 0b01, eSPT_MATRIX, 0},
    {"fC", 0b10, eSPT_FLOAT, 4},
};
const S_SHADER_PARAM_DESC kMore[] = {
    {"bD", 0b10, eSPT_BOOL, 3},
    {"nE", 0b01, eSPT_INT, 0},
    {"vF", 0b01, eSPT_FLOAT4, 8},
};
const S_SHADER_PARAM_LIST kBaseList{nullptr, 0, 3, kBase};
// The second field is the slot at which a list starts: kMore follows the three slots of kBase, so
// bD is slot 3, nE slot 4 and vF slot 5.
const S_SHADER_PARAM_LIST kList{&kBaseList, 3, 3, kMore};

using talv::testing::Bit;

TEST(ShaderParameterTable, SlotsFollowTheChainOldestFirst) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  EXPECT_EQ(t.m_slotCount, 6u);
  EXPECT_EQ(t.m_refCount, 1u);
  struct S_ROW {
    u32 slot;
    i16 vertexOrdinal, pixelOrdinal;
    u16 state, declared;
  };
  // Ordinals number the slots that a stage uses, in slot order, with -1 for a slot it does not
  // use. Vertex has slots 0, 1, 4 and 5 as 0 to 3, pixel has 0, 2 and 3 as 0 to 2. The four floats
  // of fC would fit the 16-byte value area, yet like the matrix they start without a value and
  // wait for storage.
  const S_ROW rows[] = {{0, 0, 0, eSVS_INLINE, 0}, {1, 1, -1, eSVS_NONE, 0}, {2, -1, 1, eSVS_NONE, 4},
                        {3, -1, 2, eSVS_INLINE, 3}, {4, 2, -1, eSVS_INLINE, 0}, {5, 3, -1, eSVS_NONE, 8}};
  for (const S_ROW& r : rows) {
    const S_SHADER_PARAM& s = t.Slot(r.slot);
    EXPECT_EQ(s.ordinals[eSPS_VERTEX], r.vertexOrdinal) << r.slot;
    EXPECT_EQ(s.ordinals[eSPS_PIXEL], r.pixelOrdinal) << r.slot;
    EXPECT_EQ(s.ordinals[eSPS_HULL], -1) << r.slot;
    EXPECT_EQ(s.valueState, r.state) << r.slot;
    EXPECT_EQ(s.declaredCount, r.declared) << r.slot;
    EXPECT_EQ(s.variable[eSPS_VERTEX], 0u);
  }
  EXPECT_EQ(t.m_stageCounts[eSPS_VERTEX], 4u);
  EXPECT_EQ(t.m_stageCounts[eSPS_PIXEL], 3u);
  EXPECT_EQ(t.m_dirty, 0u);
}

TEST(ShaderParameterTable, LookupsByNameAndHint) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  EXPECT_EQ(CShaderParameterTable::FindNameIndex(&kList, "fC"), 2);
  EXPECT_EQ(CShaderParameterTable::FindNameIndex(&kList, "nope"), -1);
  EXPECT_EQ(CShaderParameterTable::FindParameterId(&kList, "nE"), 4u | 1u << 8);
  EXPECT_EQ(CShaderParameterTable::FindParameterId(&kList, "nope"), CShaderParameterTable::kNoParameter);
  const u32 nE = 4u | 1u << 8;
  // The hint never decides the result. The right id, one with the wrong slot, zero and a value far
  // out of range all end at the id of nE, so a caller may keep a stale one.
  for (u32 hint : {nE, 1u << 8, 0u, 0xFFFFFFFFu}) EXPECT_EQ(t.FindParameter(hint, "nE"), nE) << hint;
  EXPECT_EQ(t.FindParameter(0, "nope"), CShaderParameterTable::kNoParameter);
}

TEST(ShaderParameterTable, ListsBeyondSixtyFourSlotsAreRefused) {
  // One slot more than the 64 bits of the dirty mask can tell apart. Such a list is refused as a
  // whole, not cut to 64.
  std::vector<S_SHADER_PARAM_DESC> many(65, S_SHADER_PARAM_DESC{"x", 1, eSPT_FLOAT, 0});
  const S_SHADER_PARAM_LIST list{nullptr, 0, 65, many.data()};
  TShaderParameterTable<1> holder;
  EXPECT_FALSE(holder.table.Initialize(&list));
  EXPECT_EQ(holder.table.m_slotCount, 0u);
  EXPECT_EQ(CShaderParameterTable::Create(nullptr, &list, 0), nullptr);
}

TEST(ShaderParameterTable, CreatedTablesGoBackToTheirHeap) {
  alignas(16) static u8 block[64 << 10];
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(block, sizeof(block), kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  CShaderParameterTable* t = CShaderParameterTable::Create(&heap, &kList, 32);
  ASSERT_NE(t, nullptr);
  // The heap may round a block up, so its size is checked as a lower bound.
  EXPECT_GE(heap.GetBlockSize(t), CShaderParameterTable::MeasureCreated(&kList, 32));
  EXPECT_EQ(heap.GetBlockHeader(t)->tag, 6u);
  t->AddRef();
  EXPECT_EQ(t->Release(), 1u);
  // The last Release gives the block back to the heap it came from, which the used size of 0
  // confirms. The pointer must not be used after this.
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(ShaderParameterTable, ScalarSettersDirtyOnlyOnChange) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  const f32 zero[4] = {0, 0, 0, 0}, negativeZero[4] = {-0.0f, 0, 0, 0}, one[4] = {1, 2, 3, 4};
  t.SetShaderConstantVector(0, zero);  // held value 0 already
  // -0.0f has another bit pattern than 0 but compares equal as a float. The setter compares values
  // and not bytes, so the slot stays clean.
  t.SetShaderConstantVector(0, negativeZero);
  EXPECT_EQ(t.m_dirty, 0u);
  t.SetShaderConstantVector(0, one);
  EXPECT_EQ(t.m_dirty, Bit(0));
  EXPECT_EQ(t.Slot(0).value.floats[3], 4.0f);
  t.SetShaderConstantWord(4, 0);
  EXPECT_EQ(t.m_dirty, Bit(0));
  t.SetShaderConstantWord(4, 7);
  EXPECT_EQ(t.m_dirty, Bit(0) | Bit(4));
  t.SetShaderConstantWord(99, 7);  // beyond the slots: ignored

  // A matrix needs storage; equal matrices leave it clean.
  f32 matrix[16] = {}, identity[16] = {};
  // Steps of 5 run down the diagonal of a 4x4 matrix: elements 0, 5, 10 and 15.
  for (u32 i = 0; i < 4; ++i) identity[i * 5] = 1;
  t.m_dirty = 0;
  t.SetShaderConstantMatrix(1, identity);
  EXPECT_EQ(t.m_dirty, 0u);
  // The slot keeps a pointer to this array and the setter writes through it, so the array has to
  // live as long as it stays attached.
  ASSERT_TRUE(t.AttachStorage(1, matrix, sizeof(matrix)));
  t.SetShaderConstantMatrix(1, identity);
  EXPECT_EQ(t.m_dirty, Bit(1));
  EXPECT_EQ(matrix[5], 1.0f);
  t.m_dirty = 0;
  t.SetShaderConstantMatrix(1, identity);
  EXPECT_EQ(t.m_dirty, 0u);
  // A scalar set cannot overwrite the storage pointer.
  t.SetShaderConstantVector(1, one);
  EXPECT_EQ(t.Slot(1).value.storage, matrix);
}

TEST(ShaderParameterTable, ArraySettersWidenTheDirtyRangeInsideTheStorage) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  f32 storage[4 * 64] = {};
  const f32 values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  t.SetVectorArray(5, 0, 1, values);  // no storage yet: nowhere to go
  EXPECT_EQ(t.m_dirty, 0u);
  // The element count comes from the attached bytes, 256 / 16 = 16, and replaces the declared 8
  // for as long as the storage is attached.
  ASSERT_TRUE(t.AttachStorage(5, storage, 16 * 16));
  EXPECT_EQ(t.Slot(5).declaredCount, 16u);
  // A clean range is [0, 0), and joining takes the lower start and the higher end. [2, 5)
  // therefore gives [0, 5), and [10, 12) then gives [0, 12), with the untouched elements between
  // them included.
  t.SetVectorArray(5, 2, 3, values);
  t.SetVectorArray(5, 10, 2, values);
  EXPECT_EQ(t.m_dirty, Bit(5));
  EXPECT_EQ(t.Slot(5).dirtyFirst, 0u);
  EXPECT_EQ(t.Slot(5).dirtyCount, 12u);
  // The first index moves the target only: element 2 is filled from the start of values, not from
  // its third vector.
  EXPECT_EQ(storage[2 * 4 + 1], 2.0f);
  EXPECT_EQ(storage[10 * 4], 1.0f);
  // 15 + 2 = 17 elements exceed the 16 attached, so not even element 15 is written and the range
  // stays as it was.
  t.SetVectorArray(5, 15, 2, values);  // past the storage: refused whole
  EXPECT_EQ(t.Slot(5).dirtyCount, 12u);

  // Reattaching fewer elements clips the range; detaching restores the count.
  ASSERT_TRUE(t.AttachStorage(5, storage, 6144));
  EXPECT_EQ(t.Slot(5).declaredCount, 384u);
  ASSERT_TRUE(t.AttachStorage(5, storage, 16 * 5));
  // The pending range [0, 12) is cut to the five elements that are left, so an upload cannot read
  // past the new end.
  EXPECT_EQ(t.Slot(5).dirtyCount, 5u);
  // Without storage the slot has no value to send, so its dirty bit goes too.
  ASSERT_TRUE(t.AttachStorage(5, nullptr, 0));
  EXPECT_EQ(t.Slot(5).declaredCount, 8u);
  EXPECT_EQ(t.Slot(5).valueState, eSVS_NONE);
  EXPECT_EQ(t.m_dirty, 0u);

  // Small bool arrays and scalars keep their values in place.
  EXPECT_FALSE(t.AttachStorage(3, storage, 64));
  EXPECT_FALSE(t.AttachStorage(0, storage, 64));
  const u32 words[3] = {1, 0, 1};
  t.SetWords(3, 0, 3, words);
  EXPECT_EQ(t.m_dirty, Bit(3));
  EXPECT_EQ(t.Slot(3).dirtyCount, 3u);
  t.m_dirty = 0;
  // These two words equal the ones held at positions 1 and 2, so nothing is marked.
  t.SetWords(3, 1, 2, words + 1);
  EXPECT_EQ(t.m_dirty, 0u);
  // A run past the 16-byte value area is cut at its end.
  t.SetWords(3, 3, 2, words);
  EXPECT_EQ(t.m_dirty, Bit(3));
  EXPECT_EQ(t.Slot(3).value.words[3], 1u);
  // The start is still 0 because clearing m_dirty by hand leaves the slot's range alone: [0, 3)
  // joined with [3, 4) is [0, 4). The cut is made at the fourth word of the value area, not at the
  // three bools declared.
  EXPECT_EQ(t.Slot(3).dirtyFirst, 0u);
  EXPECT_EQ(t.Slot(3).dirtyCount, 4u);
  t.m_dirty = 0;
  // Word 4 begins at byte 16, right behind the value area, so nothing is left of the run.
  t.SetWords(3, 4, 1, words);
  EXPECT_EQ(t.m_dirty, 0u);
}

TEST(ShaderParameterTable, TwoFloatAndMatrixSettersCompareFirst) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  const f32 v[4] = {1, 2, 3, 4}, xy[2] = {1, 2};
  t.SetShaderConstantVector(0, v);
  t.m_dirty = 0;
  t.SetShaderConstantVector2(0, xy);  // the held x and y: z and w stay
  EXPECT_EQ(t.m_dirty, 0u);
  const f32 other[2] = {1, 5};
  t.SetShaderConstantVector2(0, other);
  EXPECT_EQ(t.m_dirty, Bit(0));
  EXPECT_EQ(std::vector<f32>(t.Slot(0).value.floats, t.Slot(0).value.floats + 4), (std::vector<f32>{1, 5, 3, 4}));

  // A matrix needs 64 bytes of storage; a NaN matrix is always sent.
  f32 m[16] = {};
  t.m_dirty = 0;
  t.SetShaderConstantMatrix(1, m);
  EXPECT_EQ(t.m_dirty, 0u);
  alignas(16) f32 held[16] = {};
  // 32 bytes are accepted as storage but hold only half a matrix, so the setter writes nothing.
  // With all 64 bytes the next set goes through and finds equal zeros, which again leaves the slot
  // clean.
  ASSERT_TRUE(t.AttachStorage(1, held, 32));
  t.SetShaderConstantMatrix(1, m);
  EXPECT_EQ(t.m_dirty, 0u);
  ASSERT_TRUE(t.AttachStorage(1, held, sizeof held));
  t.SetShaderConstantMatrix(1, m);
  EXPECT_EQ(t.m_dirty, 0u);
  // NaN compares unequal even to itself, so the second set of the very same matrix still counts as
  // a change. A comparison of bytes would leave it clean.
  m[5] = std::nanf("");
  t.SetShaderConstantMatrix(1, m);
  EXPECT_EQ(t.m_dirty, Bit(1));
  t.m_dirty = 0;
  t.SetShaderConstantMatrix(1, m);
  EXPECT_EQ(t.m_dirty, Bit(1));
}

TEST(ShaderParameterTable, DirtyRangesSaturateAtSixteenBits) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  std::vector<f32> storage(0x20000);
  ASSERT_TRUE(t.AttachStorage(2, storage.data(), u32(storage.size() * sizeof(f32))));
  const f32 values[2] = {1, 2};
  // The set covers elements 0xFFFF and 0x10000, so the joined range would end at 0x10001. Cut to
  // 16 bits that would be 1, and an upload would send a single element. The storage itself still
  // receives both values.
  t.SetFloatArray(2, 0xFFFF, 2, values);
  EXPECT_EQ(storage[0x10000], 2.0f);
  EXPECT_EQ(t.Slot(2).dirtyFirst, 0u);
  EXPECT_EQ(t.Slot(2).dirtyCount, 0xFFFFu) << "not wrapped to a short range";
}

TEST(ShaderParameterTable, InvalidateAllAndSelection) {
  TShaderParameterTable<6> holder;
  CShaderParameterTable& t = holder.table;
  ASSERT_TRUE(t.Initialize(&kList));
  // Plays a bound pixel shader that declares two of the three bools. InvalidateAll takes its range
  // from this count and not from the declared 3.
  t.Slot(3).counts[eSPS_PIXEL] = 2;
  t.InvalidateAll();
  // Slots without a value (1, 2, 5) stay clean.
  EXPECT_EQ(t.m_dirty, Bit(0) | Bit(3) | Bit(4));
  EXPECT_EQ(t.Slot(3).dirtyCount, 2u);

  // InitializeSelectable expects one block with the selection record directly in front of the
  // table, and returns the table inside it.
  struct {
    S_SHADER_PARAM_SELECTION selection;
    TShaderParameterTable<6> table;
  } selectable;
  CShaderParameterTable* s = CShaderParameterTable::InitializeSelectable(&selectable, &kList);
  ASSERT_EQ(static_cast<void*>(s), static_cast<void*>(&selectable.table));
  // A leftover register from an earlier binding. Select has to clear it, or the slot would pass
  // for one that is already placed.
  s->Slot(3).registers[eSPS_PIXEL] = 0x40;
  // Picks slots 0, 1 and 3 and numbers the ordinals anew within them: slot 3 was pixel ordinal 2
  // and becomes 1, because slot 2 is no longer counted.
  s->Select(0b1011);
  const S_SHADER_PARAM_SELECTION* sel = s->Selection();
  ASSERT_EQ(sel->count, 3u);
  EXPECT_EQ(std::vector<u8>(sel->slots, sel->slots + 3), (std::vector<u8>{0, 1, 3}));
  EXPECT_EQ(s->Slot(3).registers[eSPS_PIXEL], 0u);  // newly selected
  EXPECT_EQ(s->Slot(1).ordinals[eSPS_VERTEX], 1);
  EXPECT_EQ(s->Slot(3).ordinals[eSPS_PIXEL], 1);
  EXPECT_EQ(s->m_stageCounts[eSPS_VERTEX], 2u);
  EXPECT_EQ(s->m_stageCounts[eSPS_PIXEL], 2u);
  // An empty selection is valid. The record is updated in place, so the pointer taken above still
  // reads the current state.
  s->Select(0);
  EXPECT_EQ(sel->count, 0u);
  EXPECT_EQ(s->m_stageCounts[eSPS_VERTEX], 0u);
}

// ---- uploads through the recording context ----------------------------------------------------------

class ShaderConstantUploadTest : public talv::testing::ConstantStreamTest {
 protected:
  void SetUp() override {
    ConstantStreamTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one has to stop
    // by itself before it goes on with a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(holder.table.Initialize(&kList));
  }

  // The write pointer is taken before the upload, so the log holds just the commands that this
  // call recorded.
  std::vector<std::string> Upload(u64 mask) {
    const u32* from = device->GetWritePointer();
    t().UploadMasked(device, mask);
    return LogSince(from);
  }
  CShaderParameterTable& t() { return holder.table; }

  TShaderParameterTable<6> holder;
};

TEST_F(ShaderConstantUploadTest, PackedAndRegisterFormsReachTheContext) {
  const f32 v[4] = {1, 2, 3, 4};
  // The arguments are buffer slot, byte offset and element count.
  const u32 vLoc = MakeConstantLocation(0, 32, 1), pReg = MakeConstantLocation(1, 48, 1);
  t().SetShaderConstantVector(0, v);
  // A location in variable asks for the packed form and one in registers for the register form.
  // Slot 0 gets one of each, in different stages, so a single upload runs both.
  t().Slot(0).variable[eSPS_VERTEX] = vLoc;
  t().Slot(0).registers[eSPS_PIXEL] = pReg;
  // Vertex first (command 56), then pixel (57); both in the recorder's stage numbers.
  const u32* from = device->GetWritePointer();
  EXPECT_EQ(Upload(Bit(0)), (std::vector<std::string>{Inline(kStageVertex, vLoc, v, 16), Inline(kStagePixel, pReg, v, 16)}));
  EXPECT_EQ(from[0] & 0xFFFF, 56u);

  // A float array of 4 in register form: one widened register per element.
  f32 storage[4] = {5, 6, 7, 8};
  ASSERT_TRUE(t().AttachStorage(2, storage, sizeof(storage)));
  t().SetFloatArray(2, 0, 4, storage);
  t().Slot(2).registers[eSPS_PIXEL] = pReg;
  t().Slot(2).counts[eSPS_PIXEL] = 4;
  std::vector<std::string> expected;
  // Registers lie 16 bytes apart: 5 goes out as (5, 5, 5, 5) at pReg, 6 as (6, 6, 6, 6) at pReg +
  // 16, and so on.
  for (u32 j = 0; j < 4; ++j) {
    const f32 x[4] = {storage[j], storage[j], storage[j], storage[j]};
    expected.push_back(Inline(kStagePixel, pReg + 16 * j, x, 16));
  }
  EXPECT_EQ(Upload(Bit(2)), expected);
  EXPECT_EQ(t().Slot(2).dirtyCount, 0u);
}

TEST_F(ShaderConstantUploadTest, ArraysSendTheirDirtyElements) {
  f32 storage[8 * 4];
  for (u32 i = 0; i < 32; ++i) storage[i] = f32(i);
  ASSERT_TRUE(t().AttachStorage(5, storage, sizeof(storage)));
  const u32 loc = MakeConstantLocation(2, 0, 8);
  t().Slot(5).variable[eSPS_VERTEX] = loc;
  t().Slot(5).counts[eSPS_VERTEX] = 6;  // the bound shader declares fewer
  // The source is element 3 of the storage itself, so no value changes, and still the range grows
  // to [0, 5): this setter marks without comparing, unlike SetWords.
  t().SetVectorArray(5, 3, 2, storage + 12);
  // Packed: from element 0 to the end of the dirty range.
  EXPECT_EQ(Upload(Bit(5)), (std::vector<std::string>{Array(kStageVertex, loc, 5, 16, storage)}));
  // Register form: the dirty elements within the shader's count, at their
  // registers. A clean range starts at 0, so [4, 8) makes [0, 8).
  t().Slot(5).variable[eSPS_VERTEX] = 0;
  // With variable at 0 the upload turns to the register form.
  t().Slot(5).registers[eSPS_VERTEX] = loc;
  t().SetVectorArray(5, 4, 4, storage + 16);
  EXPECT_EQ(Upload(Bit(5)), (std::vector<std::string>{Array(kStageVertex, loc, 6, 16, storage)}));
  // Written directly, since the setters would join with a clean range and start at 0. Of [4, 8)
  // the shader's count of 6 leaves elements 4 and 5, which go to byte offset 4 * 16 = 64.
  t().Slot(5).dirtyFirst = 4;
  t().Slot(5).dirtyCount = 4;
  EXPECT_EQ(Upload(Bit(5)), (std::vector<std::string>{Array(kStageVertex, loc + 64, 2, 16, storage + 16)}));

  // Extra stages are written only when the slot says so; int arrays take a
  // register an element.
  const u32 words[3] = {1, 0, 1};
  t().SetWords(3, 0, 3, words);
  t().Slot(3).registers[eSPS_GEOMETRY] = loc;
  t().Slot(3).counts[eSPS_GEOMETRY] = 3;
  EXPECT_TRUE(Upload(Bit(3)).empty());
  // The upload before this sent nothing but still used up the range. Word 0 now goes from 1 to 0
  // and makes a new range [0, 1), which is why one element is expected below and not three.
  t().SetWords(3, 0, 1, words + 1);
  // Bit 2 is the geometry stage, counted from hull at bit 0.
  t().Slot(3).extraStages = 1 << 2;
  const u32 sent[3] = {0, 0, 1};
  EXPECT_EQ(Upload(Bit(3)), (std::vector<std::string>{Array(kStageGeometry, loc, 1, 4, sent)}));
}

TEST_F(ShaderConstantUploadTest, OneStageUploadsAndDiscardsClearTheRanges) {
  f32 matrix[16];
  for (u32 i = 0; i < 16; ++i) matrix[i] = f32(i);
  ASSERT_TRUE(t().AttachStorage(1, matrix, sizeof(matrix)));
  t().Slot(1).variable[eSPS_VERTEX] = 0x100;
  t().Slot(0).variable[eSPS_PIXEL] = 0x200;
  const u32* from = device->GetWritePointer();
  // Both calls get the same mask, but slot 0 is bound for pixel only and slot 1 for vertex only,
  // so each call records one command and passes over the other slot.
  t().UploadMaskedVertex(device, Bit(0) | Bit(1));
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{Inline(kStageVertex, 0x100, matrix, 64)}));
  from = device->GetWritePointer();
  t().UploadMaskedPixel(device, Bit(0) | Bit(1));
  // Slot 0 was never set. The mask alone decides what is sent, so its initial zeros go out.
  const f32 zero[4] = {};
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{Inline(kStagePixel, 0x200, zero, 16)}));

  f32 storage[16] = {};
  ASSERT_TRUE(t().AttachStorage(5, storage, sizeof(storage)));
  t().SetVectorArray(5, 1, 2, storage);
  // Drops the pending range without recording a command.
  t().DiscardMasked(Bit(5));
  EXPECT_EQ(t().Slot(5).dirtyCount, 0u);
}

}  // namespace
