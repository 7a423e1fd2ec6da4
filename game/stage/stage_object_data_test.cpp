/*
 * Checks how a stage's object section is read from bytes into run-time tables, and how those
 * tables are then used. Most cases take SampleSection, perhaps change a field, write it out and
 * hand it to LoadedSection, which reads it and on leaving requires the heap to be empty again. The
 * assertions are worked out from the sample's numbers, so a change there moves expected values in
 * many tests. Later cases find types, write placements back into the section, link levels and
 * build instance transforms. The resource list at the end needs no section and runs on counted
 * resources.
 */
#include "game/stage/stage_object_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_placements.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_objects.h"

namespace {

namespace fx = talv::fixtures;

// The same bounds serve x, y and z. The type decides how much room the shape takes in its block:
// 32 bytes for type 0 and 48 for type 1.
fx::ShapeFixture Shape(u8 type, f32 lo, f32 hi) {
  fx::ShapeFixture s;
  s.type = type;
  for (u32 k = 0; k < 3; ++k) {
    s.box.min[k] = lo;
    s.box.max[k] = hi;
  }
  return s;
}

// Three types (models 0, 1, 2; classes 0, 1, 2), three models (model 0:
// parts 0-1 over resources 0 and 1 with anchors 0-1 and 2; model 1: one
// part without a resource; model 2: no parts), two resources (0 with two
// shapes and two attached models, 1 with nothing), five light-map pairs and
// one motion.
fx::ObjectSectionFixture SampleSection() {
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({{}, {}}, 4);
  f.types = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}};
  f.models = {{0, 2, {}, {}}, {2, 1, {}, {}}, {3, 0, {}, {}}};
  // Resource, first anchor and anchor count. The resource 0xFFFF means none and must not be used
  // as an index.
  f.parts = {{0, 0, 2, {}}, {1, 2, 1, {}}, {0xFFFF, 0, 0, {}}};
  f.anchors.resize(3);
  // Each anchor's x is its index plus one, so a lookup shows which anchor it found: index 2 reads
  // 3.
  for (u32 i = 0; i < 3; ++i) f.anchors[i].position[0] = static_cast<f32>(i + 1);
  f.intact = {{Shape(0, 0.0f, 1.0f), Shape(1, -1.0f, 0.5f)}, {}};
  fx::AttachedModelFixture boxed;
  boxed.translation[0] = 5;
  boxed.translation[1] = 6;
  boxed.translation[2] = 7;
  const f32 lo[4] = {-1, -1, -1, 0}, hi[4] = {3, 1, 1, 0};
  std::memcpy(boxed.min, lo, sizeof lo);
  std::memcpy(boxed.max, hi, sizeof hi);
  f.attached = {{boxed, fx::AttachedModelFixture{}}, {}};
  fx::MotionRecordFixture travel;
  travel.period = 2.0f;
  travel.velocity[0] = 5.0f;
  f.motion = fx::WriteMotionSection({0}, {travel});
  f.lightMaps = true;
  f.lightMapPairs = {{10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}};
  return f;
}

// The section in a 16-byte aligned block of exactly its size, and the data
// read from it.
struct LoadedSection {
  std::vector<u8> bytes;
  u8* block = nullptr;
  CTestHeap heap;
  CStageObjectData* data = nullptr;

  // aligned_alloc needs a size that is a multiple of 16, so the allocation is rounded up, while
  // the reader is told the true size and must stop there. An empty section skips the copy, since
  // data() of an empty vector may be null.
  explicit LoadedSection(std::vector<u8> section, u32 stage = 3, bool variant = false) : bytes(std::move(section)) {
    block = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    data = CStageObjectData::Create(StageObjectDataSource{block, bytes.size(), stage, variant}, &heap);
  }
  // Runs for refused sections too, where data is null, so a refused case also shows that the
  // failed read gave back what it had allocated. The data goes before the block that it was read
  // from.
  ~LoadedSection() {
    CStageObjectData::Destroy(data);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    std::free(block);
  }
  // A copy would free the same block and destroy the same data twice.
  LoadedSection(const LoadedSection&) = delete;
  LoadedSection& operator=(const LoadedSection&) = delete;
};

void ExpectVector(const orgl::S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
  EXPECT_EQ(v.w, w);
}

TEST(StageObjectData, ReadsTypesModelsResourcesAttachedModelsLightMapsAndMotions) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  const CStageObjectData& d = *s.data;
  ASSERT_GE(d.GetTypeCount(), 3u);
  EXPECT_EQ(d.GetType(1)->modelIndex, 1u);
  EXPECT_EQ(d.GetType(2)->switchGroup, 3u);
  EXPECT_EQ(d.GetModelCount(), 3u);
  EXPECT_EQ(d.GetModel(1)->firstPart, 2u);
  EXPECT_EQ(d.GetPartDefCount(), 3u);
  EXPECT_EQ(d.GetPartDefs()[1].resource, 1u);
  EXPECT_EQ(d.GetAnchorCount(), 3u);
  EXPECT_EQ(d.GetResourceCount(), 2u);
  EXPECT_FALSE(d.HasBrokenTable());

  // Resource 0: the union of its two shapes' boxes; resource 1 has none.
  const StageResourceBox* box = d.GetBox(0, 0);
  // The shapes span 0 to 1 and -1 to 0.5, so the union is -1 to 1: centre 0, half extent 1. The
  // fourth component is 1 in the centre and 0 in the half extent, for a resource without shapes as
  // well.
  ExpectVector(box->centre, 0.0f, 0.0f, 0.0f, 1.0f);
  ExpectVector(box->halfExtent, 1.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_NE(box->shapes, nullptr);
  EXPECT_EQ(box->shapeBytes, 4u + 32 + 48);
  ExpectVector(d.GetBox(0, 1)->centre, 0.0f, 0.0f, 0.0f, 1.0f);
  ExpectVector(d.GetBox(0, 1)->halfExtent, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(d.GetBox(1, 0)->shapes, nullptr);

  ASSERT_EQ(d.GetAttachedCount(0), 2u);
  EXPECT_EQ(d.GetAttachedCount(1), 0u);
  const StageAttachedModel* a = d.GetAttached(0, 0);
  // The centre comes from the box alone, (-1 + 3) / 2 = 1 in x; the translation (5, 6, 7) goes
  // into the local matrix and does not move it.
  ExpectVector(a->centre, 1.0f, 0.0f, 0.0f, 0.0f);
  ExpectVector(a->halfExtent, 2.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(a->local.m[3][0], 5.0f);
  EXPECT_EQ(a->local.m[3][2], 7.0f);
  EXPECT_EQ(a->local.m[1][1], 1.0f);

  // Five pairs: three slots, the extras from the first halves of pairs 3 and 4.
  EXPECT_EQ(d.GetLightMapSlotCount(), 3u);
  // Pairs 3 and 4 are held back for the extras, so slot 3 is out of range below although its pair
  // is in the section.
  EXPECT_EQ(d.GetExtraLightMapA(), 40u);
  EXPECT_EQ(d.GetExtraLightMapB(), 50u);
  u16 intact = 0, broken = 0;
  ASSERT_TRUE(d.GetLightMapSlot(2, &intact, &broken));
  EXPECT_EQ(intact, 30u);
  EXPECT_EQ(broken, 31u);
  EXPECT_FALSE(d.GetLightMapSlot(3, &intact, &broken));

  ASSERT_NE(d.GetMotionTable(), nullptr);
  EXPECT_EQ(d.GetMotionTable()->GetMotionCount(), 1u);
  EXPECT_EQ(d.GetClothNodeCount(), 2u);
  EXPECT_EQ(d.GetActiveClothCount(), 0u);
}

// Stage 75 itself is already too late, and a variant rules the motions out even for stage 3. The
// read still succeeds with a null motion table, so users have to check for it.
TEST(StageObjectData, MotionsOnlyForStagesBelow75WithoutAVariant) {
  const std::vector<u8> section = fx::WriteObjectSection(SampleSection());
  LoadedSection late(section, 75);
  ASSERT_NE(late.data, nullptr);
  EXPECT_EQ(late.data->GetMotionTable(), nullptr);
  LoadedSection variant(section, 3, true);
  ASSERT_NE(variant.data, nullptr);
  EXPECT_EQ(variant.data->GetMotionTable(), nullptr);
}

TEST(StageObjectData, TheStageGivesItsNumberVariantAndActiveData) {
  const std::vector<u8> section = fx::WriteObjectSection(SampleSection());
  CStage stage;
  stage.m_stageNumber = 80;
  LoadedSection late(section, MakeObjectDataSource(stage, nullptr, 0).stageNumber,
                     MakeObjectDataSource(stage, nullptr, 0).loadingVariant);
  ASSERT_NE(late.data, nullptr);
  EXPECT_EQ(late.data->GetMotionTable(), nullptr);
  // The two words have separate jobs: the first marks the variant being loaded, the second picks
  // which of the two data pointers is the active one.
  stage.m_variantWords[0] = 1;
  EXPECT_TRUE(MakeObjectDataSource(stage, nullptr, 0).loadingVariant);
  LoadedSection variant(section);
  stage.m_objectData[0] = late.data;
  stage.m_objectData[1] = variant.data;
  EXPECT_EQ(stage.GetObjectData(), late.data);
  stage.m_variantWords[1] = 1;
  EXPECT_EQ(stage.GetObjectData(), variant.data);
}

// A single pair stays an ordinary slot, and the extras read 0. With no light-map entry at all the
// section is still accepted and there are no slots.
TEST(StageObjectData, FewerThanTwoLightMapPairsGiveNoExtras) {
  fx::ObjectSectionFixture f = SampleSection();
  f.lightMapPairs = {{7, 8}};
  LoadedSection s(fx::WriteObjectSection(f));
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.data->GetLightMapSlotCount(), 1u);
  EXPECT_EQ(s.data->GetExtraLightMapA(), 0u);
  EXPECT_EQ(s.data->GetExtraLightMapB(), 0u);
  f.lightMaps = false;
  LoadedSection none(fx::WriteObjectSection(f));
  ASSERT_NE(none.data, nullptr);
  EXPECT_EQ(none.data->GetLightMapSlotCount(), 0u);
}

// The first index of GetBox is the look, 0 intact and 1 broken, the second the resource. The
// broken box of resource 1 spans 2 to 4, hence centre 3 and half extent 1.
TEST(StageObjectData, PairedResourceTablesOfEqualCountsGiveBrokenBoxes) {
  fx::ObjectSectionFixture f = SampleSection();
  f.paired = true;
  f.broken = {{}, {Shape(0, 2.0f, 4.0f)}};
  LoadedSection s(fx::WriteObjectSection(f));
  ASSERT_NE(s.data, nullptr);
  EXPECT_TRUE(s.data->HasBrokenTable());
  EXPECT_EQ(s.data->GetResourceCount(), 2u);
  ExpectVector(s.data->GetBox(0, 0)->halfExtent, 1.0f, 1.0f, 1.0f, 0.0f);
  ExpectVector(s.data->GetBox(1, 1)->centre, 3.0f, 3.0f, 3.0f, 1.0f);
  ExpectVector(s.data->GetBox(1, 1)->halfExtent, 1.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(s.data->GetBox(1, 0)->shapes, nullptr);
}

TEST(StageObjectData, PairOfUnequalCountsIsOneTableOfTwo) {
  // [2][off A][off B]; A's count 4 and B's count 0x104 differ, and each
  // reads as a shape block (header 4, no shape; header 4, one 32-byte shape).
  std::vector<u8> table;
  // A paired table begins in the same way, with 2 and two offsets, so the counts behind the
  // offsets have to be compared. Since these differ, the 2 is taken as a resource count and the
  // offsets as those of shape blocks.
  fx::PutAt<u32>(&table, 0, 2);
  fx::PutAt<u32>(&table, 4, 16);
  fx::PutAt<u32>(&table, 8, 48);
  fx::PutAt<u32>(&table, 16, 4);
  // Stored low byte first, 0x104 gives a header size of 4 and a shape count of 1. The shape then
  // starts at 52 and its block ends at 84.
  fx::PutAt<u32>(&table, 48, 0x104);
  // The minimum before it stays 0, so x spans 0 to 9 and the half extent is 4.5.
  fx::PutAt<f32>(&table, 48 + 4 + 16, 9.0f);  // the shape's max x
  table.resize(96);
  fx::ObjectSectionFixture f = SampleSection();
  f.resourceTable = table;
  f.attached = {{}, {}};
  LoadedSection s(fx::WriteObjectSection(f));
  ASSERT_NE(s.data, nullptr);
  EXPECT_FALSE(s.data->HasBrokenTable());
  EXPECT_EQ(s.data->GetResourceCount(), 2u);
  EXPECT_EQ(s.data->GetBox(0, 0)->shapeBytes, 4u);
  EXPECT_EQ(s.data->GetBox(0, 1)->shapeBytes, 36u);
  EXPECT_EQ(s.data->GetBox(0, 1)->halfExtent.x, 4.5f);
}

// Each case breaks one count or offset of the sample; the section is refused.
TEST(StageObjectData, MalformedSectionsAreRefused) {
  fx::ObjectSectionOffsets o;
  const std::vector<u8> good = fx::WriteObjectSection(SampleSection(), &o);
  const u32 models = o.entries[2];
  const u32 parts = models + o.modelEntries[2];
  const u32 resources = o.entries[3];
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>*)> edit;
  };
  const auto u32At = [](std::vector<u8>* b, size_t at, u32 v) { fx::PutAt<u32>(b, at, v); };
  // Word 0 is the entry count and the offset of entry n is at 4 + 4 * n, so 4 + 4 * 2 belongs to
  // the model table. Part records are 112 bytes apart. The wrapping start matters because model 0
  // has two parts: 0xFFFFFFFF + 2 is 1 in 32 bits, which an end check without care for overflow
  // would accept.
  const Case cases[] = {
      {"entry count beyond the section", [&](auto* b) { u32At(b, 0, 0x40000000); }},
      {"model table beyond the section", [&](auto* b) { u32At(b, 4 + 4 * 2, static_cast<u32>(b->size())); }},
      {"no model table", [&](auto* b) { u32At(b, 4 + 4 * 2, 0); }},
      {"no resource table", [&](auto* b) { u32At(b, 4 + 4 * 3, 0); }},
      {"no attached-model table", [&](auto* b) { u32At(b, 4 + 4 * 6, 0); }},
      {"types off alignment", [&](auto* b) { u32At(b, 4 + 4 * 1, o.entries[1] + 2); }},
      {"model table count 4", [&](auto* b) { u32At(b, models, 4); }},
      {"model count beyond the records", [&](auto* b) { u32At(b, models + o.modelEntries[0], 1000); }},
      {"model parts beyond the section", [&](auto* b) { u32At(b, models + o.modelEntries[1] + 4, 0x100000); }},
      {"model part start wrapping", [&](auto* b) { u32At(b, models + o.modelEntries[1], 0xFFFFFFFF); }},
      {"part anchors beyond the section", [&](auto* b) { u32At(b, parts + 96, 0x100000); }},
      {"part anchor start beyond the array", [&](auto* b) { u32At(b, parts + 112 + 96, 0xFFFFFFFF); }},
      {"resource count beyond the table", [&](auto* b) { u32At(b, resources, 0x10000000); }},
      {"shape offset beyond the section", [&](auto* b) { u32At(b, resources + 4, 0x7FFFFFF0); }},
      {"shapes beyond the section",
       [&](auto* b) { (*b)[resources + orgl::LoadLe32(b->data() + resources + 4) + 1] = 255; }},
      {"attached offset beyond the section",
       [&](auto* b) { u32At(b, o.entries[6] + 4, static_cast<u32>(b->size())); }},
      {"light-map pairs beyond the section", [&](auto* b) { u32At(b, o.entries[7], 0x1000); }},
      {"motion counts beyond the section", [&](auto* b) { fx::PutAt<u16>(b, o.entries[5] + 18, 0xFFFF); }},
  };
  for (const Case& c : cases) {
    std::vector<u8> bytes = good;
    c.edit(&bytes);
    LoadedSection s(bytes);
    EXPECT_EQ(s.data, nullptr) << c.name;
  }
  // Every shorter section is refused or read without leaving the bytes.
  for (size_t n = 0; n < good.size(); n += 3) {
    // Steps of 3 reach lengths that are not multiples of 4 as well, and the first is the empty
    // section. Nothing is expected of data, but the destructor still requires an empty heap.
    LoadedSection s(std::vector<u8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    (void)s;
  }
  LoadedSection whole(good);
  EXPECT_NE(whole.data, nullptr);
}

TEST(StageObjectData, FailedAllocationsRefuseWithNothingLeft) {
  const std::vector<u8> bytes = fx::WriteObjectSection(SampleSection());
  u8* block = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15}));
  std::memcpy(block, bytes.data(), bytes.size());
  // Each round lets one more allocation through than the last. When Create succeeds, n is the
  // number of allocations it needed; the limit of 64 ends the loop if it never does.
  u32 n = 0;
  for (;; ++n) {
    ASSERT_LT(n, 64u);
    CTestHeap heap;
    heap.FailAfter(n);  // the n-th allocation and every later one fail
    CStageObjectData* data = CStageObjectData::Create(StageObjectDataSource{block, bytes.size(), 3, false}, &heap);
    const bool made = data != nullptr;
    CStageObjectData::Destroy(data);
    EXPECT_EQ(heap.GetUsedSize(), 0u) << n;
    if (made) break;
  }
  EXPECT_GE(n, 8u);  // object, motions, slots, boxes, far models, cloth nodes, attached models
  std::free(block);
}

TEST(StageObjectData, FindTypeByClassFallsBackToTypeZero) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  // A record begins with the kind and the parameter. A type matches through the class it names:
  // kind 5 with parameter 2 is class 1, which type 1 names.
  const StageObjectClass classes[3] = {{3, 0xFFFFFFFF, 0, 0, {}}, {5, 2, 0, 0, {}}, {7, 0, 0, 0, {}}};
  StageObjectType out{};
  EXPECT_EQ(s.data->FindTypeByClass(classes, 3, &out, 5, 2), 1u);
  EXPECT_EQ(out.modelIndex, 1u);
  EXPECT_EQ(s.data->FindTypeByClass(classes, 3, &out, 7, 0), 2u);
  // The parameter is widened with its sign.
  EXPECT_EQ(s.data->FindTypeByClass(classes, 3, &out, 3, -1), 0u);
  // Type 2 (model 2, the model-count limit) does not match: type 0.
  out.modelIndex = 99;
  EXPECT_EQ(s.data->FindTypeByClass(classes, 3, &out, 7, 1), 0u);
  EXPECT_EQ(out.modelIndex, 0u);
  // A class index outside the class records never matches.
  EXPECT_EQ(s.data->FindTypeByClass(classes, 1, &out, 7, 0), 0u);
}

TEST(StageObjectData, RunTimePlacementsAreWrittenWithTheirTypes) {
  fx::ObjectSectionOffsets o;
  LoadedSection s(fx::WriteObjectSection(SampleSection(), &o));
  ASSERT_NE(s.data, nullptr);
  const StageObjectClass classes[3] = {{3, 0, 0, 0, {}}, {5, 2, 0, 0, {}}, {7, 0, 0, 0, {}}};
  auto table = std::make_unique<StagePlacementTable>();
  table->Clear(2);
  ASSERT_TRUE(table->Add(7, {1.0f, 2.0f, 3.0f, 1.0f}, 3, 0, 0));
  ASSERT_TRUE(table->Add(5, {4.0f, 5.0f, 6.0f, 1.0f}, 3, 0, 2));
  const CStageObjectData& d = *s.data;
  // The table gives the parameter as an unsigned byte, and it is turned signed here so that 255 is
  // looked up as -1.
  const auto findType = [&](u8 kind, u8 parameter) {
    return static_cast<u16>(d.FindTypeByClass(classes, 3, nullptr, kind, static_cast<i8>(parameter)));
  };
  // The table is written in place over the list in the section's block; size runs to the section's
  // end, the furthest the writer may go.
  u8* list = s.block + o.entries[0];
  const u64 size = s.bytes.size() - o.entries[0];
  ASSERT_TRUE(table->WriteToSection(list, size, findType, nullptr));
  // Both offsets count from the start of the list, and the records follow a leading 4-byte word.
  // The type indices are 16 bits each.
  const u32 types = orgl::LoadLe32(list + 8), records = orgl::LoadLe32(list + 12) + 4;
  EXPECT_EQ(orgl::LoadLe16(list + types), 2u);
  EXPECT_EQ(orgl::LoadLe16(list + types + 2), 1u);
  f32 x;
  std::memcpy(&x, list + records + 28, sizeof x);
  EXPECT_EQ(x, 4.0f);
}

TEST(StageObjectData, LevelsFollowTheNearestLoadedLowerLevel) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  CStageObjectData& d = *s.data;
  StageModelSlot* slot0 = d.GetSlot(0, 0);
  StageModelSlot* slot1 = d.GetSlot(0, 1);
  StageModelSlot* slot2 = d.GetSlot(0, 2);
  // Linking needs no loaded model, so the rule can be tested on bare slots: a slot serves its own
  // level and the levels above it, up to the next one linked.
  d.LinkModelSlot(0, 0, slot0);
  const StageResourceBox* box = d.GetBox(0, 0);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(box->levels[k], slot0) << k;
  EXPECT_EQ(d.GetFarModel(0), slot0);
  d.LinkModelSlot(0, 2, slot2);
  const StageModelSlot* afterTwo[4] = {slot0, slot0, slot2, slot2};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(box->levels[k], afterTwo[k]) << k;
  EXPECT_EQ(d.GetFarModel(0), slot2);
  d.LinkModelSlot(0, 1, slot1);
  const StageModelSlot* afterOne[4] = {slot0, slot1, slot2, slot2};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(box->levels[k], afterOne[k]) << k;
  // The broken look has levels of its own and no far model.
  d.LinkModelSlot(0, 5, d.GetSlot(0, 5));
  // Slots 4 to 7 are the broken look, so slot 5 is its level 1. Level 0 stays null, as levels are
  // not filled from above.
  const StageResourceBox* broken = d.GetBox(1, 0);
  EXPECT_EQ(broken->levels[0], nullptr);
  for (u32 k = 1; k < 4; ++k) EXPECT_EQ(broken->levels[k], d.GetSlot(0, 5)) << k;
  EXPECT_EQ(d.GetFarModel(0), slot2);
  EXPECT_EQ(d.GetFarModel(1), nullptr);
}

TEST(StageObjectData, DrawFlagsGoToTheIntactLevelsOfAModelsResources) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  s.data->SetModelDrawFlag(0, 3);
  for (u32 r = 0; r < 2; ++r)
    for (u32 slot = 0; slot < 8; ++slot) EXPECT_EQ(s.data->GetSlot(r, slot)->drawFlag, slot < 4 ? 3 : 0) << r << slot;
  s.data->SetModelDrawFlag(1, 5);  // a part without a resource
  s.data->SetModelDrawFlag(9, 5);  // no such model
  EXPECT_EQ(s.data->GetSlot(0, 0)->drawFlag, 3);
}

TEST(StageObjectData, ClothStepsAtMostAThirtiethAndNotWithoutWind) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.data->ClothStepFor(0.05f), 0.0f);
  s.data->SetClothWind({0.0f, 0.0f, 0.5f, 0.0f});
  EXPECT_EQ(s.data->GetClothWind().z, 0.5f);
  // 0.05 is more than 1/30 and is cut down to it; the shorter 0.01 passes unchanged.
  EXPECT_EQ(s.data->ClothStepFor(0.05f), 0.033333335f);
  EXPECT_EQ(s.data->ClothStepFor(0.01f), 0.01f);
  s.data->UpdateCloth(0.05f);  // no active cloth: nothing to step
  s.data->SetClothParam(0, 1);
}

TEST(StageObjectData, PartFirstAnchorsAndInstanceTransforms) {
  LoadedSection s(fx::WriteObjectSection(SampleSection()));
  ASSERT_NE(s.data, nullptr);
  const CStageObjectData& d = *s.data;
  ASSERT_NE(GetPartFirstAnchor(d, 0, 0), nullptr);
  EXPECT_EQ(GetPartFirstAnchor(d, 0, 0)->position[0], 1.0f);
  ASSERT_NE(GetPartFirstAnchor(d, 0, 1), nullptr);
  EXPECT_EQ(GetPartFirstAnchor(d, 0, 1)->position[0], 3.0f);
  EXPECT_EQ(GetPartFirstAnchor(d, 0, 2), nullptr);  // past the parts
  EXPECT_EQ(GetPartFirstAnchor(d, 1, 0), nullptr);  // a part without anchors
  EXPECT_EQ(GetPartFirstAnchor(d, 7, 0), nullptr);

  orgl::S_FLOAT_MATRIX44 shared = orgl::kIdentityMatrix;
  shared.m[3][0] = 50.0f;
  StageInstanceRecord records[2] = {};
  records[0].matrix = orgl::kIdentityMatrix;
  records[0].matrix.m[3][0] = 100.0f;
  // A record with a source takes its matrix from there: after the call the record's own matrix
  // holds the shared one.
  records[1].source = &shared;
  records[1].lightMapSlot = 1;  // resource 1 has no attached models: origin 0
  orgl::S_FLOAT_VECTOR4 rows[3];
  GetStageInstanceTransform(records, 2, 0, d, rows);
  // The rows come out transposed, with the translation in the fourth component: 100 - 5 = 95 in x,
  // then 0 - 6 and 0 - 7. The slot left at 0 picks resource 0, whose first attached model has that
  // origin.
  ExpectVector(rows[0], 1.0f, 0.0f, 0.0f, 95.0f);  // the origin (5, 6, 7) taken out
  ExpectVector(rows[1], 0.0f, 1.0f, 0.0f, -6.0f);
  ExpectVector(rows[2], 0.0f, 0.0f, 1.0f, -7.0f);
  EXPECT_EQ(records[0].useCount, 1u);
  GetStageInstanceTransform(records, 2, 1, d, rows);
  ExpectVector(rows[0], 1.0f, 0.0f, 0.0f, 50.0f);
  EXPECT_EQ(records[1].matrix.m[3][0], 50.0f);
  EXPECT_EQ(records[1].useCount, 1u);
}

// Starts with one reference, and Destroy merely counts, so the objects can live on the stack and
// be looked at after their last release.
class CountedResource final : public orgl::CResource {
 public:
  explicit CountedResource(u32* destroyed) : m_destroyed(destroyed) { m_refCount = 1; }
  void Destroy() override { ++*m_destroyed; }

 private:
  u32* m_destroyed;
};

TEST(StageResourceList, AddsAndDropsOneReferenceOfEachHeldResource) {
  u32 destroyed = 0;
  CountedResource a(&destroyed), b(&destroyed);
  // The items lie behind the list header in one block, so the storage is sized by Bytes and
  // aligned for pointers. The null item in the middle must be passed over.
  alignas(8) u8 storage[StageResourceList::Bytes(3)] = {};
  auto* list = reinterpret_cast<StageResourceList*>(storage);
  list->count = 3;
  list->Items()[0] = &a;
  list->Items()[1] = nullptr;
  list->Items()[2] = &b;
  AddRefResourceList(list);
  EXPECT_EQ(a.GetRefCount(), 2u);
  EXPECT_EQ(b.GetRefCount(), 2u);
  ReleaseResourceList(list);
  EXPECT_EQ(a.GetRefCount(), 1u);
  // While references remain, the list keeps its pointer.
  EXPECT_EQ(list->Items()[0], &a);
  EXPECT_EQ(destroyed, 0u);
  // The last reference: destroyed once, holder cleared; a second release
  // finds nothing to drop.
  ReleaseResourceList(list);
  EXPECT_EQ(destroyed, 2u);
  EXPECT_EQ(list->Items()[0], nullptr);
  EXPECT_EQ(list->Items()[2], nullptr);
  ReleaseResourceList(list);
  EXPECT_EQ(destroyed, 2u);
  AddRefResourceList(nullptr);
  ReleaseResourceList(nullptr);
}

}  // namespace
