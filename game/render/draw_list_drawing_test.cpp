/*
 * Drives the draw-list functions with fake shaders and recording callbacks in place of the real
 * part drawers. The fixture puts its recorders into the global g_DrawListPartSeams and points
 * g_drawn at its own vector, so a test can fill the scene's resource tables, draw some entries and
 * compare pass logs, begin and end counts and recorded parts. The scene remembers its active
 * shader between draw calls, which is why tests count begins over several calls.
 */
#include "game/render/draw_list_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "game/data/fake_file_source.h"

namespace {

// Logs the pass protocol as text: p with the pass number for a successful BeginPass, r for
// ResetPass, e for EndPass. A refused BeginPass logs nothing, so a lone e means the caller closed
// a pass that never began. begins rises even when Begin reports failure.
class CFakeRunShader final : public orgl::CShader {
 public:
  bool Begin() override {
    ++begins;
    return beginWorks;
  }
  void End() override { ++ends; }
  u32 ResolvePassCount() override { return passes; }
  bool BeginPass(u32 pass) override {
    if (!passWorks) return false;
    log += "p" + std::to_string(pass);
    return true;
  }
  void EndPass() override { log += "e"; }
  void ResetPass() override { log += "r"; }

  int begins = 0, ends = 0;
  bool beginWorks = true, passWorks = true;
  u32 passes = 1;
  std::string log;
};

// The seams are plain function pointers and cannot carry a fixture, so the recorders write through
// globals. This one is set only between SetUp and TearDown; RecordDraw needs it non-null.
std::vector<const orgl::S_MODEL_MESH*>* g_drawn = nullptr;

void RecordDraw(SDrawContext* context, orgl::CShader*) { g_drawn->push_back(context->part); }
int g_materialDraws = 0;
// Loads and draws append to one string so that their order can be compared, not just their number.
std::string g_materialSteps;
void RecordMaterialDraw(SDrawContext*, orgl::CShader*) {
  ++g_materialDraws;
  g_materialSteps += "draw ";
}
void RecordMaterialLoad(SDrawContext*, orgl::CShader*) { g_materialSteps += "load "; }

class DrawListDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = orgl::CScene::Create(nullptr, &heap_);
    ASSERT_NE(scene_, nullptr);
    g_drawn = &drawn_;
    g_DrawListPartSeams.drawPart = &RecordDraw;
    g_DrawListPartSeams.drawMaterialPart = &RecordMaterialDraw;
    g_DrawListPartSeams.loadMaterialConstants = &RecordMaterialLoad;
    g_materialDraws = 0;
    g_materialSteps.clear();
    // Part i asks for resource slot i, so Entry(n) meets the shader a test put in m_resources[n].
    for (u32 i = 0; i < 8; ++i) parts_[i].resourceSlot = static_cast<i16>(i);
  }
  void TearDown() override {
    g_DrawListPartSeams = {};
    g_drawn = nullptr;
    // The slots point at shaders local to the test body, which are already gone here; the scene
    // must not reach them while it is destroyed.
    for (auto& slot : scene_->m_resources) slot = nullptr;
    for (auto& slot : scene_->m_overrideResources) slot = nullptr;
    scene_->m_activeShader = nullptr;
    scene_->Destroy();
  }
  SDrawEntry Entry(u32 slot, bool withRecord = true) {
    return SDrawEntry{&parts_[slot], withRecord ? &instance_ : nullptr};
  }
  void Draw(const std::vector<SDrawEntry>& entries) {
    DrawListEntries(scene_, static_cast<u32>(entries.size()), entries.data(), &context_);
  }

  CTestHeap heap_;
  orgl::CScene* scene_ = nullptr;
  orgl::S_MODEL_MESH parts_[8] = {};
  SDrawInstance instance_{};
  SDrawContext context_;
  std::vector<const orgl::S_MODEL_MESH*> drawn_;
};

// Slots 0 to 3 fail in four ways: no shader, Begin refused, zero passes, pass 0 refused. Of the
// seven entries only the two on slot 4 that have a record are drawn.
TEST_F(DrawListDrawingTest, FailingRunsAreSkippedAndTheLoopGoesOn) {
  CFakeRunShader unbeginnable, passless, passFails, good;
  unbeginnable.beginWorks = false;
  passless.passes = 0;
  passFails.passWorks = false;
  scene_->m_resources[1] = &unbeginnable;
  scene_->m_resources[2] = &passless;
  scene_->m_resources[3] = &passFails;
  scene_->m_resources[4] = &good;
  // slot 0 holds no shader
  Draw({Entry(0), Entry(1), Entry(2), Entry(3), Entry(4), Entry(4, false), Entry(4)});
  ASSERT_EQ(drawn_.size(), 2u);
  EXPECT_EQ(drawn_[0], &parts_[4]);
  EXPECT_EQ(good.begins, 1) << "the entry without record does not end the run";
  EXPECT_EQ(passFails.log, "e") << "a failed pass 0 still ends the pass";
  EXPECT_EQ(good.log, "p0re") << "one pass draws the whole run";
  EXPECT_EQ(scene_->m_activeShader, &good);
  EXPECT_EQ(unbeginnable.ends, 1) << "ended when the next shader began";
}

// Three entries times two passes make the six draws. The match is on the shader itself, so slots 5
// and 6 count as one.
TEST_F(DrawListDrawingTest, SameShaderAcrossRangesBegunOnce) {
  CFakeRunShader shared;
  shared.passes = 2;
  scene_->m_resources[5] = &shared;
  scene_->m_resources[6] = &shared;
  Draw({Entry(5)});
  Draw({Entry(6), Entry(5)});
  EXPECT_EQ(shared.begins, 1);
  EXPECT_EQ(drawn_.size(), 2u * 3u) << "two passes";
  EndSceneShader(scene_);
  EXPECT_EQ(shared.ends, 1);
  Draw({Entry(5)});
  EXPECT_EQ(shared.begins, 2) << "begun again after the draw operation ended it";
}

TEST_F(DrawListDrawingTest, PerItemPassesDrawEachEntryAlone) {
  CFakeRunShader shader;
  shader.passes = 2;
  shader.m_flags |= orgl::CShader::kFlagClassOption;
  scene_->m_resources[1] = &shader;
  Draw({Entry(1), Entry(1)});
  // Each entry logs p0rp1re: both passes back to back with a single EndPass after the last, before
  // the next entry starts.
  EXPECT_EQ(shader.log, "p0rp1rep0rp1re");
  EXPECT_EQ(drawn_.size(), 4u);
}

TEST_F(DrawListDrawingTest, AlternateTableAndStrideZero) {
  CFakeRunShader main, alternate, extra;
  scene_->m_resources[2] = &main;
  scene_->m_overrideResources[2] = &alternate;
  scene_->m_resources[orgl::CScene::kPassSlot] = &extra;
  const std::vector<SDrawEntry> entries = {Entry(2)};
  DrawListEntriesAlternate(scene_, 1, entries.data(), &context_);
  EXPECT_EQ(alternate.begins, 1);
  EXPECT_EQ(main.begins, 0);
  // With a scale of 0 the part's own slot 2 no longer counts and the lookup lands on m_slotBase.
  scene_->m_slotScale = 0;
  scene_->m_slotBase = orgl::CScene::kPassSlot;
  EXPECT_EQ(GetEntryShader(scene_, entries[0]), &extra);
  EXPECT_EQ(GetEntryAlternateShader(scene_, entries[0]), nullptr) << "no extra entry in the alternate table";
  drawn_.clear();
  DrawListEntriesAlternate(scene_, 1, entries.data(), &context_);
  EXPECT_TRUE(drawn_.empty());
}

TEST_F(DrawListDrawingTest, EntryDispatchByPartKind) {
  SDrawInstance other{};
  const struct {
    u16 kind;
    size_t plain;
    int material;
    const char* materialSteps;  // a kind-1 part's constants are loaded before its draw
  } rows[] = {{0, 1, 0, ""}, {2, 1, 0, ""}, {1, 0, 1, "load draw "}, {3, 0, 0, ""}, {0xFFFF, 0, 0, ""}};
  for (const auto& row : rows) {
    drawn_.clear();
    g_materialDraws = 0;
    g_materialSteps.clear();
    parts_[1].kind = row.kind;
    // Starts from a different record so that the move from record to previousRecord shows. It is
    // set again for each row because the draw overwrites it, even for kinds that draw nothing.
    context_.record = &other;
    DrawListEntry(Entry(1), &context_, nullptr);
    EXPECT_EQ(drawn_.size(), row.plain) << row.kind;
    EXPECT_EQ(g_materialDraws, row.material) << row.kind;
    EXPECT_EQ(g_materialSteps, row.materialSteps) << row.kind;
    EXPECT_EQ(context_.previousRecord, &other);
    EXPECT_EQ(context_.record, &instance_);
    EXPECT_EQ(context_.part, &parts_[1]);
  }
}

TEST(DrawListRanges, ClippedToTheTotals) {
  CTestHeap heap;
  struct : CModelDrawList {
    void Draw(orgl::CScene*) override {}
  } list;
  ASSERT_TRUE(list.AllocateBuffers(&heap, 4, 8, 4));
  // A closed list without entries: both ranges empty whatever the owner set.
  list.opaqueFirst = 3;
  list.translucentMax = 100;
  EXPECT_EQ(OpaqueRange(list).count, 0u);
  EXPECT_EQ(TranslucentRange(list).count, 0u);
  // The start is clipped as well as the count: opaqueFirst 3 gives the head of the entries, not a
  // place past them.
  EXPECT_EQ(OpaqueRange(list).first, list.Entries());
}

}  // namespace
