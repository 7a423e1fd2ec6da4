#include "game/stage/stage_mesh_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"

namespace {

// Note fills this by position in a brace list, so the order of the fields must match the order of
// the getters there.
struct PassStates {
  std::string list;
  u32 depthFunc;
  bool alphaTest;
  u32 alphaFunc;
  u32 alphaRef;
  bool blend;
  u32 blendWord;
  bool stencil;
  u32 stencilRef;
  u32 cull;
};

// Notes the context's states at each list draw.
class RecordingLists : public IStageMeshLists {
 public:
  explicit RecordingLists(orgl::CDX11SynergisticGraphicsContext* c) : m_c(c) {}
  void DrawMeshList(u32 list) override { Note("mesh " + std::to_string(list)); }
  void DrawMeshListMasked(u32 list) override { Note("masked " + std::to_string(list)); }
  void DrawShadowList(u32 cascade, u32 list) override {
    // Cascade first, then list: cascade 2 with list 7 is noted as "shadow 2 7".
    Note("shadow " + std::to_string(cascade) + " " + std::to_string(list));
  }
  std::vector<PassStates> seen;

 private:
  void Note(std::string list) {
    seen.push_back({std::move(list), m_c->GetDepthFunc(), m_c->GetAlphaTest(), m_c->GetAlphaFunc(),
                    m_c->GetAlphaRef(), m_c->GetBlendEnable(0), m_c->GetBlendWord(0), m_c->GetStencilEnable(),
                    m_c->GetStencilRef(), m_c->GetCullMode()});
  }
  orgl::CDX11SynergisticGraphicsContext* m_c;
};

class StageMeshPassesTest : public talv::testing::OneListStreamTest {};

TEST_F(StageMeshPassesTest, PassStatesAndTheirRestore) {
  using Pass = std::function<void(orgl::CDX11SynergisticGraphicsContext*, IStageMeshLists*)>;
  struct Case {
    const char* name;
    Pass pass;
    std::vector<std::string> lists;
    u32 depthFunc;
    u32 alphaRef;
    bool blend;
    bool stencil;  // on with reference 20 while drawing
    bool stencilRestored;
  };
  const Case cases[] = {
      {"opaque", [](auto* c, auto* l) { DrawStageOpaqueLists(c, false, l); }, {"mesh 0", "mesh 1"}, 3, 128, false,
       true, true},
      {"opaque greater", [](auto* c, auto* l) { DrawStageOpaqueLists(c, true, l); }, {"mesh 0", "mesh 1"}, 6, 128,
       false, true, true},
      {"list 3", [](auto* c, auto* l) { DrawStageList3(c, true, l); }, {"mesh 3"}, 6, 128, false, true, true},
      {"blended", [](auto* c, auto* l) { DrawStageBlendedList(c, false, l); }, {"mesh 5"}, 3, 0, true, false, true},
      {"masked", [](auto* c, auto* l) { DrawStageMaskedList(c, l); }, {"masked 8"}, 3, 128, false, true, false},
      {"shadow", [](auto* c, auto* l) { DrawStageShadowCascade(c, 2, l); }, {"shadow 2 7"}, 3, 128, false, false,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // What was current before: alpha test off with function 5 and reference
    // 9; the masked pass finds the stencil on with reference 20 and keeps it.
    device->SetAlphaTest(false);
    device->SetAlphaTestFunc(5, 9);
    device->SetBlendEnable(0, false);
    device->SetStencilEnable(true);
    device->SetStencilFunc(7, kStageStencilRef, 255);
    device->SetCullMode(3);
    RecordingLists lists(device);
    k.pass(device, &lists);
    // Has to end the test on a mismatch, since the loop below indexes seen by the expected count.
    ASSERT_EQ(lists.seen.size(), k.lists.size());
    for (size_t i = 0; i < k.lists.size(); ++i) {
      const PassStates& s = lists.seen[i];
      EXPECT_EQ(s.list, k.lists[i]);
      EXPECT_EQ(s.depthFunc, k.depthFunc);
      EXPECT_TRUE(s.alphaTest);
      EXPECT_EQ(s.alphaFunc, 4u);
      EXPECT_EQ(s.alphaRef, k.alphaRef);
      EXPECT_EQ(s.blend, k.blend);
      if (k.blend) {
        EXPECT_EQ(s.blendWord, kStageBlendedBlendWord);
      }
      EXPECT_EQ(s.stencil, k.stencil);
      if (k.stencil) {
        EXPECT_EQ(s.stencilRef, kStageStencilRef);
      }
      // Cull mode 3 was set before the pass, so a 2 shows that the shadow pass set its own. The
      // case is picked by its name, so renaming it changes what is expected here.
      EXPECT_EQ(s.cull, std::string(k.name) == "shadow" ? 2u : 3u);
    }
    EXPECT_FALSE(device->GetAlphaTest());
    EXPECT_EQ(device->GetAlphaFunc(), 5u);
    EXPECT_EQ(device->GetAlphaRef(), 9u);
    if (k.stencilRestored) {
      // The stencil was on with reference 20 before the pass. Off and 255 therefore show a return
      // to fixed values, unlike the alpha states above, which come back as the 5 and 9 they were.
      EXPECT_FALSE(device->GetStencilEnable());
      EXPECT_EQ(device->GetStencilFunc(), 7u);
      EXPECT_EQ(device->GetStencilRef(), 255u);
      EXPECT_EQ(device->GetStencilWriteMask(), 255u);
    } else {
      EXPECT_TRUE(device->GetStencilEnable());
      EXPECT_EQ(device->GetStencilRef(), kStageStencilRef);
    }
    EXPECT_TRUE(device->GetDepthWrite());
    EXPECT_EQ(device->GetColorWriteBits(0) & 15u, 15u);
  }
}

}  // namespace
