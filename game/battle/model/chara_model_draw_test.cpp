// The part model's private material table and skin palette binding, its
// ponytail mode and settle time, and the model set's second-level choice
// and draw submission.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cloth/cloth_data_test_support.h"
#include "engine/cloth/cloth_object.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "tools/testing/failing_allocator.h"

namespace {

namespace fx = talv::fixtures;

// `size` sets both the record's dataSize and the length of the value block made for it.
struct SDrawParam {
  std::string name;
  u16 type;
  u32 size;
};

// A material parameter list held in memory: the count, the records, and a
// value block per record filled with the record's index.
class CDrawParamList {
 public:
  // The records keep raw pointers into `m_names` and `m_values`, so both vectors get their full
  // size before the loop. Growing them inside it could move short strings and leave earlier names
  // dangling.
  explicit CDrawParamList(const std::vector<SDrawParam>& params)
      : m_bytes(sizeof(orgl::S_MODEL_PARAMETER_SET) + params.size() * sizeof(orgl::S_MODEL_PARAMETER)),
        m_names(params.size()),
        m_values(params.size()) {
    List()->count = static_cast<u32>(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      m_names[i] = params[i].name;
      // Each block is filled with the index plus one, so record 0 holds 1s and no block of a short
      // list looks like zeroed memory.
      m_values[i].assign(params[i].size, static_cast<u8>(i + 1));
      orgl::S_MODEL_PARAMETER& r = List()->Records()[i];
      r = {};
      r.dataSize = params[i].size;
      // The length leaves the terminator out, 7 for "ccrACol", but c_str() still supplies one for
      // a comparison that reads it.
      r.nameLength = static_cast<u32>(m_names[i].size());
      r.type = params[i].type;
      r.name = m_names[i].c_str();
      r.data = m_values[i].data();
    }
  }
  orgl::S_MODEL_PARAMETER_SET* List() { return reinterpret_cast<orgl::S_MODEL_PARAMETER_SET*>(m_bytes.data()); }
  const void* Value(size_t i) const { return m_values[i].data(); }

 private:
  alignas(16) std::vector<u8> m_bytes;
  std::vector<std::string> m_names;
  std::vector<std::vector<u8>> m_values;
};

// A 1 MiB heap whose used-block count shows what a table took and whether it all came back.
// `m_block` is declared before `m_heap`, so the heap is destroyed first, while its memory still
// exists.
class CDrawHeap {
 public:
  CDrawHeap() { EXPECT_TRUE(m_heap.Initialize(m_block.get(), kSize, 4, 4, 16)); }
  orgl::CMemoryAllocator* Heap() { return &m_heap; }
  u32 Blocks() { return m_heap.CountUsedBlocks(); }

 private:
  static constexpr u64 kSize = 1u << 20;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
  orgl::CMemoryAllocator m_heap;
};

// Pointers tell private from shared values: a record that got its own block has a data pointer
// different from the source's, while the bytes are equal in either case.
TEST(CharaMaterialTableTest, OnlyTypeThreeColourRecordsNamedExactlyGetPrivateBlocks) {
  CDrawHeap heap;
  CDrawParamList first({{"ccrACol", 3, 16},
                        {"ccrMCol", 3, 16},
                        {"ccrACol", 2, 16},   // another value type
                        {"ccrAColX", 3, 16},  // the names compare with their terminator
                        {"ccrACo", 3, 16},
                        {"fBW", 3, 4}});
  CDrawParamList second({{"ccrMCol", 3, 16}});
  orgl::S_MODEL_PARAMETER_SET* lists[2] = {first.List(), second.List()};
  // The source lists live in std::vector storage, not in this heap, so the count moves only with
  // what the table allocates.
  const u32 before = heap.Blocks();
  SCharaMaterialTable* table = CreateCharaMaterialTable(heap.Heap(), {2, lists});
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, 2u);
  const bool privateRecords[] = {true, true, false, false, false, false};
  for (u32 r = 0; r < 6; ++r) {
    const orgl::S_MODEL_PARAMETER& copy = table->lists[0]->Records()[r];
    EXPECT_EQ(copy.data != first.Value(r), privateRecords[r]) << r;
    EXPECT_EQ(std::memcmp(copy.data, first.Value(r), copy.dataSize), 0) << r;
    EXPECT_EQ(copy.name, first.List()->Records()[r].name) << "names stay shared";
  }
  // A second list shows that the copying does not stop after the first.
  EXPECT_NE(table->lists[1]->Records()[0].data, second.Value(0));
  // A private colour changes without touching the model data's.
  std::memset(const_cast<void*>(table->lists[0]->Records()[0].data), 0xEE, 16);
  // The source block of record 0 was filled with 1, so it would read 0xEE here if the table had
  // shared it.
  EXPECT_EQ(static_cast<const u8*>(first.Value(0))[0], 1);
  // The header, two lists and three private blocks.
  EXPECT_EQ(heap.Blocks(), before + 6);
  FreeCharaMaterialTable(table);
  EXPECT_EQ(heap.Blocks(), before);

  // No lists: a header with room for one, and nothing in it.
  table = CreateCharaMaterialTable(heap.Heap(), {0, nullptr});
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0u);
  FreeCharaMaterialTable(table);
  EXPECT_EQ(heap.Blocks(), before);
}

// Lets creation run out of memory at each of its allocations in turn and checks that the heap is
// back at its starting count every time.
TEST(CharaMaterialTableTest, AFailedAllocationFreesEverythingMadeSoFar) {
  CDrawHeap heap;
  CDrawParamList first({{"ccrACol", 3, 16}, {"fBW", 3, 4}, {"ccrMCol", 3, 16}});
  CDrawParamList second({{"ccrMCol", 3, 16}, {"ccrACol", 3, 16}});
  orgl::S_MODEL_PARAMETER_SET* lists[2] = {first.List(), second.List()};
  const u32 before = heap.Blocks();
  // Header, first list, its two blocks, second list, its two blocks: the
  // allocation that fails is each of them in turn.
  constexpr i64 kAllocations = 7;
  for (i64 budget = 0; budget < kAllocations; ++budget) {
    // A budget of n lets n allocations through. Budget 0 fails the header itself; budget 4 fails
    // the second list, when the header, the first list and its two colour blocks already have to
    // be undone.
    talv::testing::CFailingAllocator failing(heap.Heap(), budget);
    EXPECT_EQ(CreateCharaMaterialTable(&failing, {2, lists}), nullptr) << budget;
    EXPECT_EQ(heap.Blocks(), before) << budget;
  }
  // Exactly seven must be enough. One more allocation than the loop covers would fail here, so the
  // constant has to follow any change in how a table is built.
  talv::testing::CFailingAllocator enough(heap.Heap(), kAllocations);
  SCharaMaterialTable* table = CreateCharaMaterialTable(&enough, {2, lists});
  ASSERT_NE(table, nullptr);
  // The table stores the allocator it came from and gives its blocks back through it, so `enough`
  // must still exist at this point.
  FreeCharaMaterialTable(table);
  EXPECT_EQ(heap.Blocks(), before);
}

// The table comes from a list that has nothing to do with the rig's data, on a heap of its own, so
// that heap's count follows the table alone.
TEST(CharaMaterialTableTest, TheModelFreesItsTableWithItsData) {
  orgl::test::CTestSystem system;
  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  orgl::CModelData* data = rig.LoadModel(fx::RigChain(3));
  ASSERT_NE(data, nullptr);
  CDrawHeap heap;
  CDrawParamList colours({{"ccrACol", 3, 16}});
  orgl::S_MODEL_PARAMETER_SET* lists[1] = {colours.List()};
  const u32 before = heap.Blocks();
  {
    CGameCharaModel model;
    // Init reports 1 even with no second resource, cloth allocator or body.
    ASSERT_EQ(model.Init(data, nullptr, nullptr, nullptr), 1u);
    model.AdoptMaterialTable(CreateCharaMaterialTable(heap.Heap(), {1, lists}));
    ASSERT_NE(model.materialTable, nullptr);
    EXPECT_GT(heap.Blocks(), before);
    // Released by hand inside the scope, so the checks see the effect of ReleaseModelData itself
    // and not of the destructor.
    model.ReleaseModelData();
    EXPECT_EQ(model.materialTable, nullptr);
    EXPECT_EQ(heap.Blocks(), before);
  }
  // The reference from loading is dropped last, after the model that used the data is gone.
  orgl::ReleaseResourceRef(data);
}

// What a draw item's palette slot was given.
class CRecordedPalette final : public ISkinPaletteBinding {
 public:
  void BindClothPalette(const void* buffer, u32 count) override {
    this->buffer = buffer;
    this->count = count;
    defaulted = false;
  }
  // Clearing the buffer and count as well lets a test compare all three fields for either kind of
  // binding.
  void BindDefaultPalette(const orgl::S_MODEL_MESH&) override {
    buffer = nullptr;
    count = 0;
    defaulted = true;
  }
  const void* buffer = nullptr;
  u32 count = 0;
  // False until a binding arrives. An item that received no call at all has a null buffer but is
  // not `defaulted`, so it cannot pass for the default case.
  bool defaulted = false;
};

class CharaModelClothTest : public ::test::ClothDataTest {
 protected:
  // The models go first because they use data that was loaded through the base fixture.
  void ReleaseObjects() override {
    models.clear();
    ::test::ClothDataTest::ReleaseObjects();
  }
  // Each model is allocated on its own, so the pointers handed out, and the body pointer a part
  // keeps, stay valid when `models` grows.
  CGameCharaModel* Model(const fx::McClothRecords& records, CGameCharaModel* body = nullptr) {
    orgl::CModelData* data = Load(fx::McClothModel(records));
    EXPECT_NE(data, nullptr);
    models.push_back(std::make_unique<CGameCharaModel>());
    CGameCharaModel* m = models.back().get();
    EXPECT_EQ(m->Init(data, nullptr, nullptr, body), 1u);
    return m;
  }
  // Builds records with four bones and the given numbers of 2 by 2 cloths. Zero of both gives a
  // model that ends up without a cloth set.
  static fx::McClothRecords Sheets(u32 sheets, u32 verlets) {
    fx::McClothRecords r;
    r.bones.assign(4, fx::McBone{});
    fx::McSheetGrid sheet;
    sheet.width = sheet.height = 2;
    fx::McVerletGrid verlet;
    verlet.width = verlet.height = 2;
    for (u32 i = 0; i < sheets; ++i) r.sheets.push_back(fx::McSheetRecord(sheet));
    for (u32 i = 0; i < verlets; ++i) r.verlet.push_back(fx::McVerletRecord(verlet));
    return r;
  }
  std::vector<std::unique_ptr<CGameCharaModel>> models;
};

TEST_F(CharaModelClothTest, BindSkinPaletteChoosesTheClothObjectItsIndexNames) {
  // With 8 sheets and 4 Verlet cloths, 7 and 10003 are the last indices that name an object, and 8
  // and 10004 the first that do not.
  CGameCharaModel* body = Model(Sheets(8, 4));
  CGameCharaModel* part = Model(Sheets(0, 0), body);
  const orgl::CClothObjectSet* set = body->GetClothSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetClothCount(), 8u);
  ASSERT_EQ(set->GetVerletCount(), 4u);
  // The part has no set of its own, so any cloth buffer it binds can only come from its body.
  ASSERT_EQ(part->GetClothSet(), nullptr);
  const orgl::CClothObject* sheet7 = set->GetCloth(7);
  const orgl::CVerletClothObject* verlet3 = set->GetVerlet(3);
  ASSERT_NE(sheet7, nullptr);
  ASSERT_NE(verlet3, nullptr);
  struct SCase {
    const CGameCharaModel* model;
    u16 index;
    const void* buffer;  // null: the default binding
  };
  // Bit 15 is taken off before the split is applied: 0x8007 becomes 7, a sheet of the body's set,
  // and 10003 less the Verlet base of 10000 becomes Verlet cloth 3.
  const SCase cases[] = {
      {body, 7, sheet7->GetOutput(0)},
      {body, 10003, verlet3->GetOutput(0)},
      {body, 8, nullptr},      // past the sheets
      {body, 10004, nullptr},  // past the Verlet cloths
      {part, 0x8000 | 7, sheet7->GetOutput(0)},  // the body's set
      {part, 7, nullptr},      // its own: none
      {body, 0x8000 | 10003, verlet3->GetOutput(0)},  // a body is its own body
  };
  for (const SCase& c : cases) {
    orgl::S_MODEL_MESH section{};
    section.binding = c.index;
    CRecordedPalette item;
    c.model->BindSkinPalette(&item, section);
    EXPECT_EQ(item.buffer, c.buffer) << c.index;
    EXPECT_EQ(item.defaulted, c.buffer == nullptr) << c.index;
    // The count has to be the point count of the same object the buffer belongs to, and 0 for the
    // default binding.
    const u32 points = c.buffer == sheet7->GetOutput(0)    ? sheet7->GetPointCount()
                       : c.buffer == verlet3->GetOutput(0) ? verlet3->GetPointCount()
                                                           : 0;
    EXPECT_EQ(item.count, points) << c.index;
  }
}

TEST_F(CharaModelClothTest, PonytailsRunInTheCharactersModeAndResetsPassTheSettleTime) {
  fx::McClothRecords records = Sheets(0, 1);
  records.ponytails = {fx::McPonytailRecord({})};
  CGameCharaModel* m = Model(records);
  const orgl::CClothObjectSet* set = m->GetClothSet();
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->GetPonytail(0), nullptr);
  // Mode 1 must have replaced the engine's default of 2 by the time Init returns.
  EXPECT_EQ(set->GetPonytail(0)->GetSolverMode(), CGameCharaModel::kCharaPonytailMode);
  const orgl::CVerletClothObject* v = set->GetVerlet(0);
  ASSERT_NE(v, nullptr);
  // Any negative time is passed on as -1, so -5 does not arrive as it stands. Zero counts as a
  // real time and goes through unchanged.
  for (const auto& [given, passed] : {std::pair{-5.0f, -1.0f}, std::pair{0.0f, 0.0f}, std::pair{0.75f, 0.75f}}) {
    m->ResetCloth(given);
    EXPECT_EQ(v->GetSettleTimeScale(), passed) << given;
    EXPECT_TRUE(v->GetFlags() & orgl::kClothResetPending);
  }
}

// ---- the model set

TEST(CharaModelSetSubmitTest, SecondLevelFollowsTheFirstDrawnPartsSecondaryLevels) {
  orgl::test::CTestSystem system;
  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  std::vector<orgl::CModelData*> data;
  // data[0] gets one secondary level and data[1] three, one on each side of the limit of three at
  // which the second level is chosen.
  for (u32 secondary : {1u, 3u}) {
    fx::RigSpec spec = fx::RigChain(2);
    spec.meshes = {{0, {}}};
    spec.secondaryGroups = secondary;
    data.push_back(rig.LoadModel(spec));
    ASSERT_NE(data.back(), nullptr);
    EXPECT_EQ(GetSecondaryLevelCount(data.back()), secondary);
  }
  {
    // The models and the set live in an inner scope, so they are gone before the references to the
    // data are dropped below.
    CGameCharaModel body, part, second0, second1;
    ASSERT_EQ(part.Init(data[1], nullptr, nullptr, nullptr), 1u);
    ASSERT_EQ(second0.Init(data[0], nullptr, nullptr, nullptr), 1u);
    ASSERT_EQ(second1.Init(data[1], nullptr, nullptr, nullptr), 1u);
    CCharaModelSet set;
    // This body was never initialised and has no model data. The search starts at part 1, finds
    // that slot empty and so lets part 2 decide.
    set.parts[0] = &body;  // not drawn: it does not decide
    set.parts[2] = &part;
    set.partCount = 3;
    set.ChooseSecondLevel();
    EXPECT_EQ(set.secondLevel, 1u);
    EXPECT_EQ(set.stateBits & (kModelSetStateSecondLevel0 | kModelSetStateSecondLevel1),
              kModelSetStateSecondLevel0 | kModelSetStateSecondLevel1);
    // Level 1 keeps only second instances with more than one secondary level.
    set.second[0] = &second0;
    set.second[1] = &second1;
    // The count covers a third slot that stays null, to show that a gap inside the count is
    // dropped too.
    set.secondCount = 3;
    // 0xE moves down one bit to 0x7. Instance 0 has one level, not more than level 1, and goes;
    // instance 1 has three and stays; instance 2 is missing. That leaves 0x2.
    EXPECT_EQ(set.FilterSecondListMask(0xE), 0x2u);

    ASSERT_EQ(part.Init(data[0], nullptr, nullptr, nullptr), 1u);
    // ChooseSecondLevel only adds bits, so the ones from the first choice are cleared by hand.
    set.stateBits = 0;
    set.ChooseSecondLevel();
    EXPECT_EQ(set.secondLevel, 0u);
    EXPECT_EQ(set.stateBits, kModelSetStateSecondLevel0);
    EXPECT_EQ(set.FilterSecondListMask(0xE), 0x3u) << "level 0: both kept, the missing third dropped";

    // The body is still in slot 0, but it lies before the first drawn part and is not looked at.
    set.parts[2] = nullptr;
    set.stateBits = 0;
    // A level other than 0 shows that the value is left alone and not reset.
    set.secondLevel = 1;
    set.ChooseSecondLevel();
    EXPECT_EQ(set.stateBits, 0u) << "no part: nothing chosen";
    EXPECT_EQ(set.secondLevel, 1u);
  }
  for (orgl::CModelData* d : data) orgl::ReleaseResourceRef(d);
}

// Four bare models with base keys 10 to 13, all marked as shown. The body in slot 0 is not drawn
// by default, so most submissions give three entries, for parts 1 to 3.
class CharaModelSetSubmit : public ::testing::Test {
 protected:
  CharaModelSetSubmit() {
    for (u32 i = 0; i < 4; ++i) {
      set.parts[i] = &models[i];
      set.basePartKeys[i] = static_cast<u16>(10 + i);
    }
    set.partCount = 4;
    // Submission reads the working keys, which stay unset until the base keys are copied over.
    set.RefreshPartKeys();
    set.drawTag = 77;
    set.DrawBlock().partMask = 0xF;
    // Both lists are made for view 1, so only element 1 of the depth arrays matters. The two
    // values differ, so an entry shows which distance it was given.
    set.DrawBlock().depth[1] = 250.0f;
    set.DrawBlock().axial[1] = 90.0f;
  }
  std::vector<u32> Keys(const CCharaDrawList& list) {
    std::vector<u32> keys;
    for (u32 i = 0; i < list.Count(); ++i) keys.push_back(list.Entries()[i].partKey);
    return keys;
  }
  CGameCharaModel models[4];
  CCharaModelSet set;
  // The lists write into these arrays and do not own them; the capacity of 16 leaves room for all
  // the tests that share them.
  SCharaDrawEntry bufferA[16], bufferB[16];
  CCharaDrawList listA{bufferA, 16, 1}, listB{bufferB, 16, 1};
};

TEST_F(CharaModelSetSubmit, AKeyOverrideGivesEveryPartTheSameKey) {
  // The override of 5 replaces the keys 11, 12 and 13 that the second submission shows.
  set.SubmitPartsToList(&listA, kCharaPassTranslucent, nullptr, 5);
  EXPECT_EQ(Keys(listA), (std::vector<u32>{5, 5, 5}));
  EXPECT_EQ(listA.Entries()[0].passKind, kCharaPassTranslucent);
  EXPECT_EQ(listA.Entries()[0].depth, 250.0f);
  set.SubmitPartsToList(&listB, kCharaPassTranslucent, nullptr, CCharaModelSet::kOwnPartKey);
  EXPECT_EQ(Keys(listB), (std::vector<u32>{11, 12, 13}));
  EXPECT_EQ(models[2].drawTag, 77u);
  EXPECT_EQ(models[0].drawTag, 0u) << "the body is not drawn";
}

TEST_F(CharaModelSetSubmit, ABodyOnlySetDrawsNothingUnlessTheBodyIsDrawn) {
  // With one part and drawing from part 1 on, the loop has nothing to visit. Moving the first
  // drawn part to 0 brings the body in.
  set.partCount = 1;
  set.SubmitParts(&listA, &listB, nullptr);
  EXPECT_EQ(listA.Count() + listB.Count(), 0u);
  set.firstDrawnPart = 0;
  set.SubmitParts(&listA, &listB, nullptr);
  EXPECT_EQ(listA.Count(), 1u);
  EXPECT_EQ(listB.Entries()[0].model, &models[0]);
}

TEST_F(CharaModelSetSubmit, BothListsTakeTheShownPartsWithTheOverrideColourFromItsPartOn) {
  // 0xB is 1011 in binary: bits 1 and 3 leave parts 1 and 3, and the body's bit 0 has no effect
  // because drawing starts at part 1.
  set.DrawBlock().partMask = 0xB;  // part 2 hidden
  const orgl::S_FLOAT_VECTOR4 given{1.0f, 1.0f, 1.0f, 1.0f}, overrideColour{0.5f, 0.25f, 0.125f, 1.0f};
  // The override sits on the first drawn part, so the colour given to the call is used by no
  // entry.
  set.partOverrides[1] = &overrideColour;
  set.SubmitParts(&listA, &listB, &given);
  ASSERT_EQ(listA.Count(), 2u);
  ASSERT_EQ(listB.Count(), 2u);
  EXPECT_EQ(listA.Entries()[0].model, &models[1]);
  EXPECT_EQ(listA.Entries()[1].model, &models[3]);
  EXPECT_EQ(listA.Entries()[0].colourSource, &overrideColour);
  EXPECT_EQ(listA.Entries()[1].colourSource, &overrideColour) << "the override holds for the parts after it";
  EXPECT_EQ(listA.Entries()[1].colour[2], 0.125f) << "its colour as it stood";
  EXPECT_EQ(listA.Entries()[1].previous, &listA.Entries()[0]);
  // Keys go with the part's slot, not its place in the list: the second entry is part 3 and has
  // key 13.
  EXPECT_EQ(listB.Entries()[1].partKey, 13u);
  EXPECT_EQ(listA.MaxDepth(), 250.0f);
  EXPECT_EQ(listA.MinDepth(), 250.0f);
}

TEST_F(CharaModelSetSubmit, SecondInstancesGoAtTheAxialDistanceWithoutKeyOrColour) {
  CGameCharaModel second[2];
  set.second[0] = &second[0];
  set.second[1] = &second[1];
  set.secondCount = 3;  // the third is missing
  // All three bits are set, but the third instance is null, so two entries come out.
  set.SubmitSecondInstances(&listA, 0x7);
  ASSERT_EQ(listA.Count(), 2u);
  EXPECT_EQ(listA.Entries()[1].model, &second[1]);
  EXPECT_EQ(listA.Entries()[1].depth, 90.0f);
  EXPECT_EQ(listA.Entries()[1].passKind, kCharaPassOpaque);
  EXPECT_EQ(listA.Entries()[1].partKey, 0u);
  EXPECT_EQ(listA.Entries()[1].colourSource, nullptr);
}

TEST_F(CharaModelSetSubmit, AFullListDropsWhatDoesNotFit) {
  SCharaDrawEntry one[1];
  CCharaDrawList small{one, 1, 1};
  // Three parts are shown and there is room for one: the first is kept and the other two are
  // counted as dropped.
  set.SubmitPartsToList(&small, 0, nullptr, CCharaModelSet::kOwnPartKey);
  EXPECT_EQ(small.Count(), 1u);
  EXPECT_EQ(small.Dropped(), 2u);
  small.Begin();
  EXPECT_EQ(small.Count(), 0u);
}

TEST_F(CharaModelSetSubmit, DrawnPartsTakeTheSharedDrawResource) {
  struct CShared : orgl::CResource {
    // The object lives on the stack, so losing its last reference must not free it.
    void Destroy() override {}
  } shared;
  // The test's own reference keeps the count above zero while the models give theirs back: 1 of
  // its own and 3 for the drawn parts make 4.
  orgl::AddResourceRef(&shared);
  set.sharedDrawResource = &shared;
  set.SubmitPartsToList(&listA, 0, nullptr, CCharaModelSet::kOwnPartKey);
  EXPECT_EQ(models[1].auxiliary, &shared);
  EXPECT_EQ(orgl::ReadResourceRefCount(&shared), 4u) << "one reference a drawn part";
  set.SubmitPartsToList(&listA, 0, nullptr, CCharaModelSet::kOwnPartKey);
  EXPECT_EQ(orgl::ReadResourceRefCount(&shared), 4u) << "a part that holds it already takes none";
  // Releasing the model data also gives back the third resource, which leaves the test's reference
  // alone.
  for (u32 i = 1; i < 4; ++i) models[i].ReleaseModelData();
  EXPECT_EQ(orgl::ReadResourceRefCount(&shared), 1u);
  EXPECT_EQ(orgl::ReleaseResourceRef(&shared), 0u);
}


// Second data that offers entries of kinds 0-3 (bits 10-14 of the kind
// word, the other bits set too): the value reaches kinds 0 and 3 only, in
// every part from the first drawn one; other second data is left alone.
TEST_F(CharaModelSetSubmit, ThePartsSecondDataValueReachesEntriesOfKindsOtherThanOneAndTwo) {
  struct CEntries final : orgl::CResource, IPartSecondDataEntries {
    void Destroy() override {}
    std::span<SPartSecondDataEntry> GetSecondDataEntries() override { return entries; }
    SPartSecondDataEntry entries[4];
  };
  CEntries data[2];
  for (CEntries& d : data)
    for (u16 kind = 0; kind < 4; ++kind) d.entries[kind] = {static_cast<u16>(kind << 10 | 0x83FF), 0, 7.0f};
  // The pointers are written directly, without taking a reference.
  models[0].textureContext = &data[0];  // the body, not drawn
  models[2].textureContext = &data[1];
  set.SetPartsSecondDataValue(0.5f);
  // For kind 3 the word is 0x0C00 | 0x83FF = 0x8FFF. Shifted down by 10 it is 0x23, and the
  // five-bit mask takes off the top bit and leaves 3.
  const f32 expected[4] = {0.5f, 7.0f, 7.0f, 0.5f};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(data[1].entries[k].value, expected[k]) << "kind " << k;
    EXPECT_EQ(data[0].entries[k].value, 7.0f) << "the body's second data";
  }
  // The fixture's models outlive `data` and no reference was taken, so the pointers are cleared
  // before a model could release one.
  for (CGameCharaModel& m : models) m.textureContext = nullptr;
}

}  // namespace
