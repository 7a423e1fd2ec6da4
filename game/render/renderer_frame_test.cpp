/*
 * Runs whole frames on a recording device and checks the command log they leave. The fixture
 * builds a renderer over a pool of 8 x 8 textures and gives each surface a number, so that Begins
 * can turn a logged target set into text such as "5,20,21/23". Paired and Section then work on
 * that text and the log together, and both must come from the same recording. Draw callbacks store
 * what they see in file-level vectors, which a test clears before it records. The tests change
 * switches, settings or the view block between frames and compare the results; a few call the
 * parameter maths directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/lpv_shaders.h"
#include "game/render/cluster_lists.h"
#include "game/render/render_pass.h"
#include "game/render/render_system_test_support.h"
#include "game/render/renderer.h"
#include "game/render/renderer_test_support.h"
#include "game/render/view_draw_setup.h"

namespace {

// Kept outside the fixture because the reader receives nothing but an index. SetUp zeroes it, so a
// value set by one test does not reach the next.
u32 g_frameSettings[21] = {};
u32 ReadFrameSetting(u32 index) { return index < 21 ? g_frameSettings[index] : 0; }

// Spells a pointer the way the log does, so that a logged word can be looked up in `names`.
std::string FramePtr(const void* p) { return p ? "p" + std::to_string(reinterpret_cast<uptr>(p)) : "null"; }

class RendererFrameTest : public talv::testing::RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked for here.
    if (HasFatalFailure()) return;
    for (u32& s : g_frameSettings) s = 0;
    g_frameSettings[eSETTING_PARTICLES] = 1;
    g_frameSettings[eSETTING_AO] = 0;
    SetRendererSettingsReader(ReadFrameSetting);
    system = Loaded();
    ASSERT_NE(system, nullptr);
    for (u32 s = 0; s < kSpecialSlotCount; ++s) system->SetSpecialSlot(static_cast<ESpecialSlot>(s), kSpecialSlotRows[s]);
    for (const auto& [mask, row] : kFeatureMapA) ASSERT_TRUE(system->AddFeatureShader(row, mask));
    for (const auto& [mask, row] : kFeatureMapB) ASSERT_TRUE(system->AddFeatureShaderB(row, mask));
    AddPool();
    SRendererDesc desc;
    desc.scene = Scene();
    desc.pool = &pool;
    desc.device = device;
    desc.renderSystem = system;
    // The renderer reads the fixture's own array. A test can change switches.words after creation
    // and the next frame follows it.
    desc.switches = switches.words;
    desc.shadowsSetting = 1;
    renderer = CRenderer::Create(&heap, desc);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->AcquireTargets(SGBufferConfig{}));
    // A: 0-3, B: 4, C: 0-3, D: 4, F: 4.
    const u32 ab[18] = {0, 1, 2, 3, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 1};
    // Each list is two runs of eight target indices, each run followed by its count. Here word 8
    // is 0, so the first run is empty, while word 9 names index 4 and word 17 counts one entry.
    // Index i is pool id i + 1, so this run shows up as id 5.
    const u32 ef[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1};
    renderer->SetTargetLists(ab, ab, ef);
    const u32 reflection[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1};
    renderer->SetReflectionTargetLists(reflection);
    context = orgl::CSceneContext::Create(1, nullptr);
    ASSERT_NE(context, nullptr);
    renderer->SetDefaultLightContext(0, context);
    camera.nearZ = 10.0f;
    camera.farZ = 1000.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 1.0f;
    // Identity matrices put the eye at the origin, so tests can move it by writing one translation
    // element.
    for (u32 k = 0; k < 4; ++k) camera.view.m[k][k] = camera.projection.m[k][k] = camera.viewProjection.m[k][k] = 1.0f;
  }
  // The renderer lets go of the context before the test's reference is released, and is destroyed
  // before the pool's free textures are. The base class tears down last, and the null checks allow
  // for a SetUp that stopped halfway.
  void ReleaseMore() override {
    SetRendererSettingsReader(nullptr);
    if (renderer) {
      renderer->SetDefaultLightContext(0, nullptr);
      CRenderer::Destroy(renderer);
    }
    renderer = nullptr;
    if (context) orgl::ReleaseResourceRef(context);
    context = nullptr;
    pool.ReleaseFree();
    RenderSystemTest::ReleaseMore();
  }
  // Makes `count` textures under one id and records a number for each surface. Id 1 with two
  // textures yields 1 and 1001; id 15 with four mip levels yields 15, 1501, 1502 and 1503.
  void Add(u32 id, u32 count, u32 format = 28, u32 mips = 1) {
    for (u32 k = 0; k < count; ++k) {
      orgl::CDX11Texture* t = device->CreateTargetTexture(8, 8, mips, format, 0, 0, false, 1, false);
      ASSERT_NE(t, nullptr);
      pool.freeById[id].push_back(t);
      // Second buffers read id + 1000, mip surfaces id x 100 + level.
      for (u32 s = 0; s < t->GetSurfaceCount(); ++s)
        names[FramePtr(t->GetSurface(s))] = s ? id * 100 + s : id + 1000 * k;
    }
  }
  void AddPool() {
    Add(0, 2);
    // Ids 1 to 3 get two textures, the others one. These are G-buffer targets 0 to 2, the ones
    // that can ping-pong.
    for (u32 id = 1; id <= 8; ++id) Add(id, id <= 3 ? 2 : 1);
    Add(15, 1, 28, 4);
    for (u32 id : {9u, 10u, 11u, 14u, 17u, 18u, 19u, 20u, 21u, 22u, 25u, 34u}) Add(id, 1);
    // Ids 23, 26 and 40 of this group turn up on the depth side of the expected sets.
    for (u32 id : {16u, 23u, 24u, 26u, 40u}) Add(id, 1, 78);
    Add(39, 2);
  }
  // The frame's recorded command log.
  std::vector<std::string> Frame(u32 mode = 1, u32 view = 0) {
    return Record([&] {
      // DrawView always begins in mode 1, so other modes have to spell out the same three calls.
      if (mode == 1) return CRenderPass::DrawView(renderer, view, camera);
      CRenderPass::Begin(renderer, mode, CRenderPass::kDefaultBeginFlags);
      renderer->RenderFrame(view, camera);
      CRenderPass::End(renderer, CRenderPass::kDefaultEndFlags);
    });
  }
  // Each target-set begin as "colour ids/depth id" (pool ids; 0 for the
  // main target, ids x 100 + level for mips).
  std::vector<std::string> Begins(const std::vector<std::string>& log) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.rfind("PushRenderTargets ", 0) != 0) continue;
      // 18 is the length of "PushRenderTargets " with its space. The depth pointer comes next,
      // then the colour count, then that many colour pointers; the rest of the line is left
      // unread.
      std::istringstream in(line.substr(18));
      std::string depth, word;
      u32 count = 0;
      in >> depth >> count;
      std::string entry;
      for (u32 i = 0; i < count; ++i) {
        in >> word;
        entry += (i ? "," : "") + Name(word);
      }
      // A null depth becomes "-". A set with one colour surface 20 and no depth reads "20/-", and
      // one with depth 26 alone reads "/26".
      out.push_back(entry + "/" + (depth == "null" ? "-" : Name(depth)));
    }
    return out;
  }
  std::string Name(const std::string& ptr) const {
    auto it = names.find(ptr);
    // Surfaces that did not come from the pool have no number, which is why the shadow map reads
    // "/?".
    return it == names.end() ? "?" : std::to_string(it->second);
  }
  CViewPassBlock* Block() { return renderer->GetViewBlock(0); }
  void SetRecord(u32 record, u32 word, f32 value) {
    // The rows must stand in the order of the pass record constants, because `record` indexes them
    // directly.
    u32* words[ePASS_RECORDS] = {Block()->ambientOcclusion, Block()->reflection, Block()->ripple, Block()->snow,
                                 Block()->subsurface, Block()->lightVolume, Block()->fog};
    // Records are raw words, so the float's bit pattern is stored. To store an integer, a test
    // passes it through bit_cast to f32 first.
    words[record][word] = std::bit_cast<u32>(value);
  }

  RenderSwitches switches;
  talv::testing::FakeTargetPool pool;
  std::map<std::string, u32> names;
  CRenderSystem* system = nullptr;
  CRenderer* renderer = nullptr;
  orgl::CSceneContext* context = nullptr;
  orgl::S_CAMERA camera{};
};

// Each begin with the resolve flags of its end: "begin:flags".
std::vector<std::string> Paired(const std::vector<std::string>& begins, const std::vector<std::string>& log) {
  std::vector<std::string> out;
  // A stack of positions in `out`: sets nest, so a pop belongs to the most recent begin still
  // open.
  std::vector<size_t> open;
  size_t next = 0;
  for (const std::string& line : log) {
    if (line.rfind("PushRenderTargets ", 0) == 0) {
      open.push_back(out.size());
      // `begins` is walked in step with the push lines of `log`. A list taken from another
      // recording would pair the wrong names.
      out.push_back(begins[next++]);
    } else if (line.rfind("PopRenderTargets ", 0) == 0 && !open.empty()) {
      // 17 is the length of "PopRenderTargets " with its space; what follows is the resolve flags.
      // A begin that is not closed keeps its bare name, without a colon.
      out[open.back()] += ":" + line.substr(17);
      open.pop_back();
    }
  }
  return out;
}

// The lines between the first begin of `target` and its end.
std::vector<std::string> Section(const std::vector<std::string>& begins, const std::vector<std::string>& log,
                                 const std::string& target, u32 occurrence = 0) {
  std::vector<std::string> out;
  size_t next = 0;
  u32 depth = 0, seen = 0;
  bool inside = false;
  for (const std::string& line : log) {
    if (line.rfind("PushRenderTargets ", 0) == 0) {
      // The index moves on at each push, inside the section or not, to stay level with the log.
      const bool match = begins[next++] == target;
      if (inside) {
        // Counts sets opened inside the section, so that their pops are not taken for its end.
        ++depth;
      } else if (match && seen++ == occurrence) {
        inside = true;
        depth = 0;
        continue;
      }
    } else if (inside && line.rfind("PopRenderTargets ", 0) == 0) {
      // At depth 0 the pop closes the section's own set. Without such a pop the section runs to
      // the end of the log.
      if (depth == 0) return out;
      --depth;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  // Each comparison adds 0 or 1. rfind with position 0 can match only at the start of the line,
  // which makes it a prefix test.
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::vector<std::array<f32, 4>> g_cascadeBias;
// Runs inside a draw list, so it sees the biases the mapper holds for the cascade being drawn. It
// also serves as a plain call counter, through the vector's size.
void RecordCascadeBias(orgl::CScene*, u64 cascade) {
  const orgl::CCascadeShadowMapper* m = g_pRenderer->GetFrame().cascadeMapper;
  g_cascadeBias.push_back({f32(cascade), m->m_depthBias, m->m_slopeBias, m->m_depthRangeBiasScale});
}

TEST_F(RendererFrameTest, BeginClearsTheExtraTargetsAndWithSwitch17TheGBuffer) {
  auto begins = Begins(Record([&] { CRenderPass::Begin(renderer, 1, 63); }));
  EXPECT_EQ(begins, (std::vector<std::string>{"20/-", "22/-"}));
  EXPECT_EQ(renderer->GetState(), 1u);
  switches.words[eSWITCH_CLEAR_GBUFFER] = 1;
  begins = Begins(Record([&] { CRenderPass::Begin(renderer, 1, 63); }));
  // With the switch on, all eight first buffers are cleared in one set and the second buffers of
  // the three doubled targets in another, ahead of the two sets that are cleared anyway.
  EXPECT_EQ(begins, (std::vector<std::string>{"1,2,3,4,5,6,7,8/-", "1001,1002,1003/-", "20/-", "22/-"}));
}

TEST_F(RendererFrameTest, RenderFrameOutsideModes0And1DrawsNothingAndEndIdles) {
  // Mode 2 is stored as the state, so RenderFrame returns before it runs any list and no main
  // target is opened.
  CRenderPass::Begin(renderer, 2, 63);
  EXPECT_TRUE(Record([&] { renderer->RenderFrame(0, camera); }).empty());
  // End closes only a target set the frame began.
  EXPECT_TRUE(Record([&] { CRenderPass::End(renderer, CRenderPass::kDefaultEndFlags); }).empty());
  EXPECT_EQ(renderer->GetState(), 2u);
  EXPECT_TRUE(Record([&] { renderer->RenderFrame(0, camera); }).empty());
}

TEST_F(RendererFrameTest, AViewWithoutASlotKeepsThePreviousFrameRecord) {
  Block()->groupMasks[1] = 5;
  (void)Frame(1, 0);
  EXPECT_EQ(renderer->GetFrame().defaultContext, context);
  // The block now says 0, but view 7 has no block to publish, so the frame record still holds 5
  // from view 0.
  Block()->groupMasks[1] = 0;
  (void)Frame(1, 7);
  EXPECT_EQ(renderer->GetFrame().groupMasks[1], 5u);
  EXPECT_EQ(renderer->GetFrame().defaultContext, context);
}

TEST_F(RendererFrameTest, EveryTargetSetOfAFrameIsEnded) {
  for (u32 particles : {0u, 1u}) {
    g_frameSettings[eSETTING_PARTICLES] = particles;
    const auto log = Frame();
    // Equal counts mean the frame hands the device back with as many target sets open as it found.
    EXPECT_EQ(CountPrefix(log, "PushRenderTargets "), CountPrefix(log, "PopRenderTargets ")) << particles;
    const auto paired = Paired(Begins(log), log);
    // End closes the main set, or with particles the set of their composite.
    const std::string closed = "0/23:" + std::to_string(CRenderPass::kDefaultEndFlags);
    EXPECT_EQ(std::count(paired.begin(), paired.end(), closed), 1) << particles;
    // Without particles, the set that End closes was opened near the start of the frame, so it
    // cannot be the last begin. With particles it is the last one.
    EXPECT_EQ(paired.back() == closed, particles == 1) << particles;
  }
}

TEST_F(RendererFrameTest, Mode1RunsThePassListInOrderWithTheDefaultSwitches) {
  const std::vector<std::string> expected = {
      "20/-", "22/-",          // Begin
      "/?",                    // the shadow map (cleared, nothing to draw)
      "0/23", "0/23",          // main target, main depth clear
      "1,2,3,4/23",            // 2: geometry list 0 (list A)
      "25/23",                 // 5: linear depth
      "11/-", "9/-", "14/-", "10/-",  // the occlusion chain into AO 11: second pass, occlusion, first blur
      "4/23",                  // AO applied (role 4)
      "6/23", "6/23",          // 8: shadow mask, sets 0 and 2
      "5/23",                  // 9: lighting pass 0 (list B)
      "5,20,21/23",            // 10: lighting pass 2 (list F, subsurface source and mask)
      "22/23",                 // 11: blur intermediate (the fixture shader has one pass)
      "0/23",                  // 12: forward list
      "/26", "1,2,3,4/23", "5/23",  // 13: depth copy, list C, lighting pass 1 (list D)
      "34/23",                 // 14: light-shaft source
      // 17: the reflection chain's levels, each alone (the march and its
      // level passes over the chain's mips), composite
      "15/-", "1501/-", "1502/-", "1503/-", "0/23",
      "/40", "39/40", "0/23",  // 18: particles
  };
  // The whole sequence is compared, so a set that is added, dropped or moved makes the test fail,
  // not just a missing one.
  EXPECT_EQ(Begins(Frame()), expected);
}

// A backdrop is drawn over the whole output right after its clear, before
// the main depth clear and the passes; taken away, the output holds only
// the clear.
TEST_F(RendererFrameTest, ABackdropIsTheOutputsFirstDrawAfterItsClear) {
  orgl::CDX11Texture* picture = device->CreateTargetTexture(8, 8, 1, 28, 0, 0, false, 1, false);
  ASSERT_NE(picture, nullptr);
  // The line after the output's begin (its first "0/23" set, cleared).
  auto afterOutputBegin = [this](const std::vector<std::string>& log) {
    const std::vector<std::string> begins = Begins(log);
    size_t push = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].rfind("PushRenderTargets ", 0) != 0) continue;
      // `begins` holds one entry per push line, so its index advances on pushes while i advances
      // on every line. Without a match the log's size is returned, which the bounds assertions
      // below reject.
      if (begins[push++] == "0/23") return i + 1;
    }
    return log.size();
  };
  renderer->SetBackdrop(picture);
  // Mode 0 is enough here, because the backdrop is drawn before the two modes part.
  const std::vector<std::string> log = Frame(0);
  renderer->SetBackdrop(nullptr);
  const std::vector<std::string> plain = Frame(0);
  const size_t at = afterOutputBegin(log), plainAt = afterOutputBegin(plain);
  ASSERT_LT(at + 3, log.size());
  EXPECT_EQ(log[at], "Begin2D");
  EXPECT_EQ(log[at + 2], "DrawRect2D 0 0 8 8 0 0 1 1 4294967295 0") << "the whole output";
  EXPECT_EQ(log[at + 4], "End2D");
  EXPECT_EQ(log[at + 5].rfind("PushRenderTargets ", 0), 0u) << "then the main depth clear";
  ASSERT_LT(plainAt, plain.size());
  EXPECT_EQ(plain[plainAt].rfind("PushRenderTargets ", 0), 0u) << "taken away: the depth clear at once";
  // The renderer has already been told to drop the picture, so this gives up the test's own
  // reference.
  orgl::ReleaseResourceRef(picture);
}

TEST_F(RendererFrameTest, Mode0DrawsTheMainListAndParticles) {
  renderer->AddMainDraw(0, 0, CSceneDrawItem::kDefaultContext, 0, RecordCascadeBias);
  g_cascadeBias.clear();
  EXPECT_EQ(Begins(Frame(0)), (std::vector<std::string>{"20/-", "22/-", "/?", "0/23", "0/23", "/40", "39/40", "0/23"}));
  // One recorded call shows that the main list ran once. The begins alone could not show it, as
  // the draw opens no target set.
  EXPECT_EQ(g_cascadeBias.size(), 1u);
}

TEST_F(RendererFrameTest, SettingsGateTheirSteps) {
  // Each case changes one setting. `absent` names sets that must disappear, and `present` names
  // one that must stay, so a frame that draws nothing at all does not pass.
  struct Case {
    u32 setting, value;
    std::vector<std::string> absent, present;
  } cases[] = {
      {eSETTING_AO, 1, {"25/23", "11/23", "4/23"}, {"6/23"}},
      {eSETTING_REFLECTION, 2, {"15/-"}, {"34/23"}},
      {eSETTING_LIGHT_SHAFT, 1, {"34/23"}, {"15/-"}},
      {eSETTING_PARTICLES, 0, {"/40", "39/40"}, {"15/-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const u32 saved = g_frameSettings[c.setting];
    g_frameSettings[c.setting] = c.value;
    const auto begins = Begins(Frame());
    for (const std::string& b : c.absent) EXPECT_FALSE(Contains(begins, b)) << b;
    for (const std::string& b : c.present) EXPECT_TRUE(Contains(begins, b)) << b;
    // Put back before the next case, so that the settings do not add up.
    g_frameSettings[c.setting] = saved;
  }
  // Reflection 2 still composites after the light-shaft source.
  g_frameSettings[eSETTING_REFLECTION] = 2;
  const auto begins = Begins(Frame());
  const auto at = std::find(begins.begin(), begins.end(), "34/23");
  ASSERT_NE(at, begins.end());
  EXPECT_EQ(*(at + 1), "0/23");
}

TEST_F(RendererFrameTest, Steps13To17CopyThePictureFirst) {
  switches.words[eSWITCH_COMPOSITE] = 1;
  const auto log = Frame();
  const auto begins = Begins(log);
  std::vector<std::string> after;  // the begin that follows each copy
  size_t next = 0;
  bool copied = false;
  const std::string copy = "CopyTargetRect 0 ";
  for (const std::string& line : log) {
    if (line.rfind(copy, 0) == 0) {
      // The copy has to land in the second buffer of target 0, the output's own double.
      EXPECT_NE(line.find(FramePtr(renderer->GetPoolTarget(0, 1)->GetSurface(0))), std::string::npos) << line;
      copied = true;
    } else if (line.rfind("PushRenderTargets ", 0) == 0) {
      // `next` still points at the set opened by this line, because it is raised afterwards.
      if (copied) after.push_back(begins[next]);
      copied = false;
      ++next;
    }
  }
  // The three copies belong to the second geometry step, followed by its depth copy, to the
  // composite, which draws to the output, and to the reflection step, which starts its chain.
  EXPECT_EQ(after, (std::vector<std::string>{"/26", "0/23", "15/-"}));
}

TEST_F(RendererFrameTest, DecalsAndSnowCoverPingPongTheDecalTargetsBack) {
  CClusterDecalList* decals = system->GetDecalList(0);
  ASSERT_NE(decals, nullptr);
  auto ready = [&] {
    ASSERT_TRUE(decals->BeginWrite(0));
    decals->EndWrite();
  };
  SDecalEntry decal{};
  decal.words[0] = std::bit_cast<u32>(1.0f);
  renderer->SetLightGroupDecal(0, 0, 0, decal, 1);
  ready();
  auto begins = Begins(Frame());
  EXPECT_TRUE(Contains(begins, "1001,1002,1003/23")) << "decals write the other buffers";
  // 7 is bits 0, 1 and 2: targets 0 to 2 now have their second buffers current.
  EXPECT_EQ(renderer->GetPingPong(), 7u);
  // Snow cover writes them back.
  switches.words[eSWITCH_SNOW_COVER] = 1;
  // Snow cover needs the switch, edit mode 2 and the frame's snow flag together.
  renderer->SetEditMode(2);
  renderer->SetSnowCoverEnabled(0, 1);
  ready();
  begins = Begins(Frame());
  const auto at = std::find(begins.begin(), begins.end(), "1001,1002,1003/23");
  ASSERT_NE(at, begins.end());
  // The pass lists its targets as 2, 1, 0, so the first buffers appear in the order 3, 2, 1.
  EXPECT_EQ(*(at + 1), "3,2,1/23");
  EXPECT_EQ(renderer->GetPingPong(), 0u);
  // The lighting passes read the current buffers again.
  EXPECT_TRUE(Contains(begins, "5,20,21/23"));
}

// A lighting pass reads the G-buffer's current buffers while it writes its
// list: of a doubled target it writes the other buffer, never the texture it
// reads, and that buffer is current afterwards.
TEST_F(RendererFrameTest, LightingPassesWriteTheOtherBufferOfDoubledTargets) {
  // A and C: 0-3; B and D: 0 (doubled) and 4; F: 4.
  const u32 ab[18] = {0, 1, 2, 3, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 2};
  const u32 ef[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1};
  renderer->SetTargetLists(ab, ab, ef);
  const auto begins = Begins(Frame());
  // The second run {0, 4} names target 0 and index 4. The geometry pass left 1 current, so
  // lighting writes 1001 next to 5.
  const auto pass0 = std::find(begins.begin(), begins.end(), "1001,5/23");
  ASSERT_NE(pass0, begins.end()) << "pass 0 writes the second buffer of target 0";
  EXPECT_EQ(*(pass0 + 1), "5,20,21/23");
  // Geometry list 1 writes the buffer pass 0 made current; pass 1 the other.
  const auto list1 = std::find(pass0, begins.end(), "1001,2,3,4/23");
  ASSERT_NE(list1, begins.end());
  // Pass 0 had made 1001 current, so this pass goes back to 1. That is the second flip, and bit 0
  // returns to 0.
  EXPECT_EQ(*(list1 + 1), "1,5/23");
  EXPECT_EQ(renderer->GetPingPong(), 0u) << "two flips of target 0";
}

TEST_F(RendererFrameTest, GBufferEntriesPastTheArraysAreEmptyOrNone) {
  for (u32 i : {8u, 9u, 100u}) {
    orgl::CDX11Texture* const* e = renderer->GetGBufferEntry(i);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e[0], nullptr);
    EXPECT_EQ(e[1], nullptr);
  }
  // Indices just past the arrays yield a pair of nulls that can be read safely as entries, but the
  // highest u32 yields no entry at all, so callers must test the pointer too.
  EXPECT_EQ(renderer->GetGBufferEntry(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(renderer->GetGBufferEntry(2)[1], renderer->GetGBuffer(2, 1));
  // A list naming indices past the G-buffer draws only what exists.
  const u32 wild[18] = {0, 9, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 1};
  renderer->SetTargetLists(wild, nullptr, nullptr);
  // The first run counts four entries, 0, 9, 0xFFFFFFFF and 1. The two in the middle have no
  // texture, which leaves ids 1 and 2.
  EXPECT_TRUE(Contains(Begins(Frame()), "1,2/23"));
}

TEST_F(RendererFrameTest, GroupSetsWithMask0RunOnceWithTheDefaultGroup) {
  const auto log = Frame();
  const auto begins = Begins(log);
  for (u32 occurrence : {0u, 1u}) {  // shadow mask sets 0 and 2
    EXPECT_EQ(CountPrefix(Section(begins, log, "6/23", occurrence), "Draw "), 1u) << occurrence;
  }
  EXPECT_EQ(CountPrefix(Section(begins, log, "5/23"), "Draw "), 1u);
  EXPECT_EQ(CountPrefix(Section(begins, log, "5,20,21/23"), "Draw "), 1u);
  // Two groups of set 0: two draws.
  Block()->groupMasks[0] = 5;
  const auto log2 = Frame();
  // Mask 5 is bits 0 and 2, so groups 0 and 2 of the set each draw once and the default group is
  // not used.
  EXPECT_EQ(CountPrefix(Section(Begins(log2), log2, "6/23"), "Draw "), 2u);
}

TEST_F(RendererFrameTest, GroupStencilIsSetPerGroupAndRestoredAfterTheLast) {
  // The first four words are the stencil enable, function, reference and mask, as the expected
  // "SetStencilFunc 3 9 15" shows.
  const u32 on[12] = {1, 3, 9, 15};
  renderer->SetLightGroup(0, 0, 0, on, nullptr, nullptr);
  const u32 off[12] = {0, 7, 255, 255};
  renderer->SetLightGroup(0, 0, 1, off, nullptr, nullptr);
  const auto log = Frame();
  const auto section = Section(Begins(log), log, "6/23");
  std::vector<std::string> stencil, expectedStencil = {"SetStencilEnable 1", "SetStencilFunc 3 9 15", "Draw",
                                                       "SetStencilEnable 0", "Draw", "SetStencilFunc 7 255 255"};
  for (const std::string& l : section) {
    // SetStencilOps shares the prefix but is not under test, so it is filtered out.
    if (l.rfind("SetStencil", 0) == 0 && l.rfind("SetStencilOps", 0) != 0) stencil.push_back(l);
    if (l.rfind("Draw ", 0) == 0) stencil.push_back("Draw");
  }
  // Group 0 turns the stencil on and draws. Group 1 turns it off and draws without setting a
  // function. The last line is the restore that ForEachLightGroup makes after both.
  EXPECT_EQ(stencil, expectedStencil);
  EXPECT_FALSE(device->GetStencilEnable());
  EXPECT_EQ(device->GetStencilFunc(), 7u);
  EXPECT_EQ(device->GetStencilRef(), 255u);
}

TEST_F(RendererFrameTest, ShadowMaskWritesTheChannelsOfTheGroupsMaskWord) {
  const u32 on[12] = {0, 7, 255, 255};
  renderer->SetLightGroup(0, 0, 0, on, nullptr, nullptr);
  renderer->SetLightGroupStencil(0, 0, 0, 4);  // blue only
  const auto log = Frame();
  const auto section = Section(Begins(log), log, "6/23");
  // The first number is the target slot and the next four are red, green, blue and alpha. Mask
  // word 4 is bit 2, so blue alone is 1.
  EXPECT_TRUE(Contains(section, "SetColorWriteMask 0 0 0 1 0"));
  EXPECT_EQ(device->GetColorWriteMask(0), 15u) << "restored";
}

TEST_F(RendererFrameTest, ADecalGroupFlaggedTwiceDrawsAgainWhereItsStencilTestFailed) {
  CClusterDecalList* decals = system->GetDecalList(0);
  ASSERT_TRUE(decals->BeginWrite(0));
  decals->EndWrite();
  const u32 stencil[12] = {1, 2, 5, 255};
  renderer->SetLightGroup(0, 0, 0, stencil, nullptr, nullptr);
  SDecalEntry decal{};
  decal.words[0] = std::bit_cast<u32>(1.0f);
  renderer->SetLightGroupDecal(0, 0, 0, decal, 1);
  const auto log = Frame();
  std::vector<std::string> seen;
  for (const std::string& l : Section(Begins(log), log, "1001,1002,1003/23")) {
    if (l.rfind("SetStencilFunc", 0) == 0) seen.push_back(l);
    if (l.rfind("Draw ", 0) == 0) seen.push_back("Draw");
  }
  // The second draw keeps reference 5 and mask 255 and changes just the function, from 2 to 5. The
  // final line is the restore to the default.
  EXPECT_EQ(seen, (std::vector<std::string>{"SetStencilFunc 2 5 255", "Draw", "SetStencilFunc 5 5 255", "Draw",
                                            "SetStencilFunc 7 255 255"}));
}

TEST_F(RendererFrameTest, LightVolumePropagationRuns31StepsFirstThen25Or1) {
  auto* shader = dynamic_cast<orgl::CLPVPropagationShader*>(system->GetSpecialShader(eSPECIAL_LPV_B));
  ASSERT_NE(shader, nullptr);
  auto dispatches = [](const std::vector<std::string>& log) {
    return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Dispatch ", 0) == 0; });
  };
  EXPECT_EQ(dispatches(Frame()), 0);
  EXPECT_EQ(renderer->GetLastLightVolumeSteps(), 0u) << "switches 3 and 10 are off by default";
  switches.words[eSWITCH_LIGHT_VOLUME] = 1;
  switches.words[eSWITCH_PROPAGATION] = 1;
  // Word 0 is read as an integer, so the 1 goes in as raw bits and not as 1.0f.
  SetRecord(ePASS_LPV, 0, std::bit_cast<f32>(1u));  // the render system's enable word
  SetRecord(ePASS_LPV, 6, 0.5f);
  SetRecord(ePASS_LPV, 7, 0.25f);
  SetRecord(ePASS_LPV, 9, 2.0f);
  SetRecord(ePASS_LPV, 13, 1.5f);  // the last-iteration weight, clamped to 1
  CLPVVolume* lpv = renderer->GetLightVolume();
  ASSERT_NE(lpv, nullptr);
  CLPVStepBuffers* acc = lpv->GetStepBuffers(eLPV_ACCUMULATE);
  CLPVStepBuffers* injection = lpv->GetStepBuffers(eLPV_INJECTION);
  ASSERT_TRUE(acc && injection);
  // Remembered before the first update, because the checks below compare the banks before and
  // after each frame.
  orgl::CDX11Texture* first = acc->Current();

  EXPECT_EQ(dispatches(Frame()), 31);
  EXPECT_EQ(renderer->GetLastLightVolumeSteps(), 31u);
  // The last of 31 iterations (30, even) read the injection's first half and wrote
  // the accumulation's other bank, which the volume now shows (and the
  // settings hand on after the update).
  EXPECT_EQ(shader->m_sources[0], injection->m_textures[0]);
  EXPECT_EQ(shader->m_destinations[2], injection->m_textures[5]);
  EXPECT_EQ(shader->m_fourthDestination, first == acc->m_textures[0] ? acc->m_textures[3] : acc->m_textures[0]);
  EXPECT_NE(acc->Current(), first);
  EXPECT_EQ(shader->m_fourthDestination, acc->Current());
  using S = orgl::CLPVPropagationShader;
  EXPECT_EQ(shader->m_cells[S::eLP_ITERATE_MAX].AsInt(), 31);
  EXPECT_EQ(shader->m_cells[S::eLP_ITERATE_COUNT].AsInt(), 30);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_FLUX_AMPLIFIER].AsFloat(), 1.0f);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_OCCLUSION_AMPLIFIER].AsFloat(), 0.5f);
  EXPECT_FLOAT_EQ(shader->m_cells[S::eLP_INTERPOLATE].AsFloat(), 1.0f);
  EXPECT_EQ(shader->m_cells[S::eLP_LPV_DEPTH].AsInt(), 32);
  EXPECT_EQ(shader->m_cells[S::eLP_FADE_START].AsInt(), -1) << "a fade count of -1 leaves the fade cells";

  EXPECT_EQ(dispatches(Frame()), 25);
  EXPECT_EQ(renderer->GetLastLightVolumeSteps(), 25u);
  EXPECT_EQ(acc->Current(), first) << "flipped back";
  // Word 9 is the one thing changed between these frames: at 2 a later frame runs 25 steps, at 0 a
  // single one.
  SetRecord(ePASS_LPV, 9, 0.0f);
  EXPECT_EQ(dispatches(Frame()), 1);
  EXPECT_EQ(renderer->GetLastLightVolumeSteps(), 1u);
  // The injection and propagation shaders must not stay attached once the frame is over.
  EXPECT_EQ(renderer->GetLightVolumeRenderer()->GetInjectionShader(), nullptr) << "attached for the update only";
  EXPECT_EQ(renderer->GetLightVolumeRenderer()->GetPropagationShader(), nullptr);
}

TEST_F(RendererFrameTest, TheLightVolumeFollowsTheCameraAndClearsAllStepsOnlyOnItsFirstFrame) {
  switches.words[eSWITCH_LIGHT_VOLUME] = 1;
  switches.words[eSWITCH_PROPAGATION] = 1;
  CLPVVolume* lpv = renderer->GetLightVolume();
  ASSERT_NE(lpv, nullptr);
  // Textures cleared: the volume's clears bind no depth, whole textures,
  // every channel to 0.
  auto cleared = [](const std::vector<std::string>& log) {
    u32 n = 0;
    for (const std::string& l : log) {
      // The first condition picks sets without a depth target, the second those that clear whole
      // textures.
      if (l.rfind("PushRenderTargets null ", 0) != 0 || l.find(" whole whole 15 0 1 0") == std::string::npos) continue;
      // 23 is the length of "PushRenderTargets null " with its space, so the colour count is
      // parsed. Adding the counts gives textures, not target sets.
      n += static_cast<u32>(std::stoul(l.substr(23)));
    }
    return n;
  };
  camera.view.m[3][0] = -1000.0f;  // the eye at x = 1000, looking down -z
  EXPECT_EQ(cleared(Frame()), 12u) << "the first frame clears every step: 6 + 2 + 2 + 1 + 1";
  // Cells of 16 (record words 18-20, the view block's default) over 32 cells.
  EXPECT_FLOAT_EQ(lpv->GetExtent(0).x, 512.0f);
  EXPECT_FLOAT_EQ(lpv->GetExtent(0).z, 512.0f);
  // Box centre 1000 + 0 (x), pushed 0.3 x 512 ahead along -z; the grid
  // maps the box onto 0..1 (0.5 at its centre).
  const orgl::S_FLOAT_MATRIX44 first = lpv->GetUnsnapped(0);
  // Multiplies the world position by the scale on the diagonal and adds the translation row, which
  // is enough because this camera has no rotation. In z the centre is 0.3 x 512 = 153.6 ahead, at
  // -153.6.
  EXPECT_NEAR(1000.0f * first.m[0][0] + first.m[3][0], 0.5f, 1e-4f);
  EXPECT_NEAR(-153.6f * first.m[2][2] + first.m[3][2], 0.5f, 1e-4f);

  // The eye moves 4 units while a cell is 16. The unsnapped matrix therefore changes, but the
  // snapped one does not.
  camera.view.m[3][0] = -1004.0f;  // less than a cell
  EXPECT_EQ(cleared(Frame()), 8u) << "later frames clear only injection, geometry and reflection";
  // Last frame's matrix must be carried over bit for bit, hence memcmp instead of a tolerance.
  EXPECT_EQ(std::memcmp(&lpv->GetPreviousUnsnapped(0), &first, sizeof(first)), 0);
  EXPECT_NE(lpv->GetUnsnapped(0).m[3][0], first.m[3][0]);
  EXPECT_EQ(std::memcmp(&lpv->GetWorldToGrid(0), &lpv->GetPreviousWorldToGrid(0), sizeof(first)), 0)
      << "the snapped box stays on its cell";
}

TEST_F(RendererFrameTest, LinearizeDepthSetsTheDepthParameterAndHalfTexelOffset) {
  auto log = Frame();
  // With near 10 and far 1000 the first value is -990 / 10000 = -0.099 and the second is 1 / near
  // = 0.1. Exchanging the planes gives 0.099 and 1 / 1000 = 0.001.
  EXPECT_FLOAT_EQ(renderer->GetDepthParam()[0], (10.0f - 1000.0f) / (10.0f * 1000.0f));
  EXPECT_FLOAT_EQ(renderer->GetDepthParam()[1], 0.1f);
  const auto section = Section(Begins(log), log, "25/23");
  // Half a texel of an 8-texel target is 0.5 / 8 = 0.0625, so the coordinates run from -0.0625 to
  // 0.9375.
  ASSERT_EQ(CountPrefix(section, "DrawRect2D 0 0 8 8 -0.0625 -0.0625 0.9375 0.9375 "), 1u);
  camera.flags = 2;  // near and far exchanged
  (void)Frame();
  EXPECT_FLOAT_EQ(renderer->GetDepthParam()[0], (1000.0f - 10.0f) / (10.0f * 1000.0f));
  EXPECT_FLOAT_EQ(renderer->GetDepthParam()[1], 0.001f);
  // Near = far keeps the previous value and skips the draw.
  for (f32 nearZ : {1000.0f, 0.0f}) {
    camera.flags = 0;
    camera.nearZ = nearZ;
    log = Frame();
    EXPECT_FALSE(Contains(Begins(log), "25/23")) << nearZ;
    EXPECT_FLOAT_EQ(renderer->GetDepthParam()[1], 0.001f);
    EXPECT_TRUE(std::isfinite(renderer->GetDepthParam()[0]));
  }
}

TEST(RendererFrameMaths, AmbientOcclusionParametersAreClamped) {
  const f32 ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const f32 settings[8] = {0.5f, 3.0f, 1.5f, -0.2f, 40.0f, 40.0f, 90.0f, 0.0f};
  // The group's values are all 1, so the products equal the settings. Radius 0.5 is raised to 1
  // while 3 stays, and intensities 1.5 and -0.2 are held to 1 and 0.
  const SAmbientOcclusionParams p = ComputeAmbientOcclusionParams(ones, settings);
  EXPECT_EQ(p.radius[0], 1.0f);
  EXPECT_EQ(p.radius[1], 3.0f);
  EXPECT_EQ(p.intensity[0], 1.0f);
  EXPECT_EQ(p.intensity[1], 0.0f);
  // Near and far are both 40 here. The far end is moved just beyond the near one, so the range
  // does not have zero width, and the fade is marked off.
  EXPECT_EQ(p.fadeFar, 40.0f * 1.0000119f + 1.1920929e-5f);
  EXPECT_EQ(p.fadeOn, 0u);
  EXPECT_FLOAT_EQ(p.angle, 90.0f * 0.017453292f);
  const f32 open[8] = {2, 2, 0.5f, 0.5f, 10.0f, 20.0f, 0, 0};
  const SAmbientOcclusionParams q = ComputeAmbientOcclusionParams(ones, open);
  EXPECT_EQ(q.fadeFar, 20.0f);
  // A real range, 10 to 20, is kept as it is and turns the fade on.
  EXPECT_EQ(q.fadeOn, 1u);
}

TEST_F(RendererFrameTest, AmbientOcclusionUsesTheDefaultGroupTimesTheFrameSettings) {
  for (u32 k = 0; k < 8; ++k) SetRecord(ePASS_AO, k, 0.0f);
  SetRecord(ePASS_AO, 4, 5.0f);
  SetRecord(ePASS_AO, 5, 5.0f);
  SetRecord(ePASS_AO, 6, 180.0f);
  (void)Frame();
  const SAmbientOcclusionParams& p = renderer->GetAmbientOcclusionParams();
  // The record's radius is 0, so the product is 0 and the lower limit of 1 applies.
  EXPECT_EQ(p.radius[0], 1.0f);
  EXPECT_EQ(p.fadeOn, 0u);
  EXPECT_EQ(p.fadeFar, 5.0f * 1.0000119f + 1.1920929e-5f);
  EXPECT_FLOAT_EQ(p.angle, 3.1415927f);
}

TEST(RendererFrameMaths, DeferredLightingFeatureMask) {
  const struct {
    u32 features;
    bool second;
    u32 mask;
  } cases[] = {
      {0, false, 1},         {0, true, 3},          {1 | 3 << 1, false, 17}, {1 | 2 << 1, false, 9},
      {3 << 1, false, 1},    {0x10, false, 65},     {0x20, false, 33},       {0x40, false, 5},
      {1 | 2 << 1 | 0x40, true, 15},
  };
  // Bit 0 of the mask is set in every case, and `second` adds 2. Feature bit 0 lets the two-bit
  // field above it count: 3 adds 16 and 2 adds 8, while 3 << 1 without bit 0 adds nothing. The
  // last case is 1 + 8 + 4 + 2 = 15.
  for (const auto& c : cases) EXPECT_EQ(DeferredLightingFeatureMask(c.features, c.second), c.mask) << c.features;
}

TEST_F(RendererFrameTest, LightingPassesResolve013) {
  const auto log = Frame();
  const auto paired = Paired(Begins(log), log);
  EXPECT_TRUE(Contains(paired, "5/23:0"));
  EXPECT_TRUE(Contains(paired, "5,20,21/23:3"));
  // Passes 0 and 1 both write "5/23", so the flag after the colon is what tells them apart.
  EXPECT_TRUE(Contains(paired, "5/23:1"));
}

TEST_F(RendererFrameTest, ShadowCascadesDrawTheirCastersOnlyWhenEnabledWithTheirBias) {
  orgl::CCascadeShadowMapper* mapper = Block()->cascadeMapper;
  ASSERT_NE(mapper, nullptr);
  ASSERT_EQ(mapper->m_cascadeCount, 4u);
  for (u32 i = 0; i < 4; ++i) {
    renderer->AddCascadeDraw(0, 0, i, i, RecordCascadeBias);
    // Each cascade gets its own values, 0.25 to 1.0 and 0.125 to 0.5, so a bias left over from the
    // cascade before would be noticed.
    Block()->shadow.SetF(eSHADOW_SCALE + i, 0.25f * f32(i + 1));
    Block()->shadow.SetF(eSHADOW_BIAS + i, 0.125f * f32(i + 1));
  }
  g_cascadeBias.clear();
  mapper->m_casterMask = 15;
  const f32 before = mapper->m_depthBias;
  (void)Frame();
  // Until cascadedDone is set, neither the caster lists run nor the mapper's biases are written.
  EXPECT_TRUE(g_cascadeBias.empty());
  EXPECT_EQ(mapper->m_depthBias, before);
  Block()->status.cascadedDone = 1;
  // The mask is set again before the second frame, so that all four cascades are drawn in it as
  // well.
  mapper->m_casterMask = 15;
  (void)Frame();
  ASSERT_EQ(g_cascadeBias.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(g_cascadeBias[i][0], f32(i)) << i;
    EXPECT_EQ(g_cascadeBias[i][1], 0.25f * f32(i + 1)) << i;
    EXPECT_EQ(g_cascadeBias[i][2], 0.125f * f32(i + 1)) << i;
    EXPECT_EQ(g_cascadeBias[i][3], -1.0f) << i;
  }
}

// The view's lights from index 0, then a cluster callback's after them.
SClusterLightItem g_clusterItems[3] = {};
// Fills entries 0 and 1. The callback below appends a third, which gives the count of 3 and the
// two view lights the test expects.
void WriteViewLights(CClusterLightList* list, u64) { (void)list->SetViewLights(g_clusterItems, 2); }
void AddCallbackLight(CClusterLightList* list, u64) { (void)list->AddLights(g_clusterItems + 2, 1); }

TEST_F(RendererFrameTest, LightCullingWritesTheViewsAndCallbacksLightsThenBuildsAndInstallsTheSlot) {
  renderer->SetClusterPrepareCallback(0, WriteViewLights, 0);
  renderer->AddClusterDraw(0, AddCallbackLight, 0);
  CClusterLightList* list = system->GetLightList();
  ASSERT_NE(list, nullptr);
  for (u32 frame = 0; frame < 3; ++frame) {
    (void)Frame();
    const u32 slot = list->GetCurrentSlot();
    ASSERT_NE(slot, CClusterRing::kNoSlot) << frame;
    // With a ring of two slots, for example, frames 0, 1 and 2 would use slots 0, 1 and 0.
    EXPECT_EQ(slot, frame % list->GetSettings().ringSize) << "the ring turns each frame";
    EXPECT_EQ(list->GetLightCount(slot), 3u) << frame;
    EXPECT_EQ(list->GetViewGroupCount(slot), 2u) << frame;
    // The culled slot is the engine's, and the frame gave it back.
    using Accessory = orgl::CClusterLightListAccessory;
    EXPECT_EQ(Accessory::GetBuffer(Accessory::eBUF_INDICES), list->GetIndexBuffer());
    EXPECT_EQ(Accessory::GetBuffer(Accessory::eBUF_POSITIONS), list->GetSlot(slot).positions);
    // All slots are free again after the frame, so the reference taken while culling was released.
    EXPECT_EQ(list->GetFreeCount(), list->GetSettings().ringSize);
    EXPECT_EQ(list->GetReadyCount(), 0u);
    f32 start = 0.0f, end = 0.0f;
    Accessory::GetClusterDepthRange(&start, &end);
    EXPECT_EQ(start, list->GetSliceTable()[1]);
    EXPECT_EQ(end, list->GetSliceTable()[list->GetSettings().slices]);
  }
}

// Whether the main passes' scene gave its receivers a shadow provider, and
// its first shadow texture then.
std::vector<std::pair<bool, const orgl::S_TEXTURE_BINDING*>> g_providers;
void RecordProvider(orgl::CScene* scene, u64) {
  // Read while the geometry list is drawing, because the provider is withdrawn again before the
  // frame ends.
  const orgl::IShadowProvider* provider = scene->m_environment.shadow;
  g_providers.emplace_back(provider != nullptr, provider ? provider->GetShadowTexture(0) : nullptr);
}

TEST_F(RendererFrameTest, TheMainPassesReceiveTheCascadesOnlyOnceTheFrameDrewThem) {
  orgl::CCascadeShadowMapper* mapper = Block()->cascadeMapper;
  ASSERT_NE(mapper, nullptr);
  renderer->AddGeometryDraw(0, 0, 0, 0, 0, RecordProvider);
  g_providers.clear();
  (void)Frame();
  ASSERT_EQ(g_providers.size(), 1u);
  EXPECT_FALSE(g_providers[0].first) << "a slot not fitted this frame has no shadows to give";
  Block()->status.cascadedDone = 1;
  (void)Frame();
  ASSERT_EQ(g_providers.size(), 2u);
  EXPECT_TRUE(g_providers[1].first);
  ASSERT_NE(mapper->GetShadowTexture(0), nullptr);
  EXPECT_EQ(g_providers[1].second, mapper->GetShadowTexture(0));
  // The scene must not keep pointing at the renderer's link between frames.
  EXPECT_EQ(Scene()->m_extra, nullptr) << "dropped with the frame";
}

TEST_F(RendererFrameTest, AnEmptyShaderSlotDrawsNothingAndRestoresState) {
  // The slot is emptied, so the step has no shader to draw with, while the lighting pass before it
  // must still write its targets.
  system->ResetSpecialSlot(eSPECIAL_SUBSURFACE);
  const u32 on[12] = {1, 3, 9, 15};
  renderer->SetLightGroup(0, 2, 0, on, nullptr, nullptr);
  const auto begins = Begins(Frame());
  EXPECT_FALSE(Contains(begins, "22/23"));
  EXPECT_TRUE(Contains(begins, "5,20,21/23"));
  // Set 2 has a group that enables the stencil, so the restore is checked on the path where the
  // subsurface step draws nothing.
  EXPECT_FALSE(device->GetStencilEnable());
  EXPECT_EQ(device->GetStencilFunc(), 7u);
}

}  // namespace
