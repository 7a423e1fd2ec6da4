#include "game/render/custom_chara_compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "game/data/fake_file_source.h"

namespace {

using orgl::CDX11TexContext;
using orgl::CDX11Texture;
using talv::testing::CLogTarget;

u32 s_readyCalls = 0;
// The one record that IsReady reports as not ready. While it is null, each registered record
// counts as ready.
const SCustomChara* s_notReady = nullptr;
bool IsReady(const SCustomChara* record) {
  ++s_readyCalls;
  return record != s_notReady;
}
// Indices in call order. BindShared writes nothing to the command stream, so these binds can only
// be checked here and not in the log.
std::vector<u32> s_sharedBinds;
void BindShared(u32 index) { s_sharedBinds.push_back(index); }

// Holds everything a test hands to the compositor. Source() keeps its sets and textures in the two
// vectors, so a test can create them inline and leave their release to ReleaseListObjects().
class CustomCharaCompositorTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal failure in the base SetUp() only returns from that function, so without this check
    // the code below would go on to use a device that may not exist.
    if (HasFatalFailure()) return;
    s_readyCalls = 0;
    s_notReady = nullptr;
    s_sharedBinds.clear();
    SetCustomCharaCompositorServices({&IsReady, &BindShared});
    compositor = CreateCustomCharaCompositor(&heap);
    ASSERT_NE(compositor, nullptr);
    ASSERT_EQ(GetCustomCharaCompositor(), compositor);
    // UpdateCustomCharaCompositor() must run after the frame has begun, so the frame is opened
    // here and the tests can compose straight away.
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  }
  void ReleaseListObjects() override {
    // Sets go before textures because their slots point at the bindings inside those textures.
    for (CDX11TexContext* set : sets) orgl::ReleaseResourceRef(set);
    for (CDX11Texture* t : textures) orgl::ReleaseResourceRef(t);
    DestroyCustomCharaCompositor();
    EXPECT_EQ(GetCustomCharaCompositor(), nullptr);
    // Only the compositor is given this heap, so a block still in use here is one that
    // DestroyCustomCharaCompositor() did not give back.
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    SetCustomCharaCompositorServices({});
  }

  // A source set of `count` small textures, each named for the log.
  CDX11TexContext* Source(const std::string& name, u32 count) {
    // The texture index is appended to the name: Source("S", 5) yields S0 to S4. Keep the names of
    // one test distinct, or its log lines can't be told apart.
    CDX11TexContext* set = device->CreateTexContext(count);
    EXPECT_NE(set, nullptr);
    for (u32 i = 0; i < count; ++i) {
      CDX11Texture* t = device->CreateTexture(4, 4, 1, 1, 0, 0);
      EXPECT_NE(t, nullptr);
      textures.push_back(t);
      EXPECT_TRUE(set->SetSlot(static_cast<i32>(i), &t->m_binding));
      // The sampler lines in the log print a texture's selected view, so that pointer is the key,
      // not the texture's own address.
      names[CLogTarget::Str(t->m_binding.SelectedView())] = name + std::to_string(i);
    }
    sets.push_back(set);
    return set;
  }
  // Names the targets of a record's slot: A0-A4 in drawing order, and so on.
  void NameTargets(const SCustomChara* record, const std::string& prefix) {
    // Finds the slot by its owner, so the record must be registered first; otherwise nothing is
    // named. Sets with fewer than nine targets leave the rest of their row null, and those are
    // skipped. With prefix "r0", set 2 and target 3 the name is "r0C3".
    for (const auto& slot : compositor->slots) {
      if (slot.owner != record) continue;
      // Targets are logged by surface, unlike source textures, which are logged by view.
      for (u32 s = 0; s < kCompositorSets; ++s)
        for (u32 t = 0; t < kCompositorMaxTargets; ++t)
          if (slot.targets[s][t])
            names[CLogTarget::Str(slot.targets[s][t]->GetSurface(0))] = prefix + "ABCD"[s] + std::to_string(t);
    }
  }
  // The log since `from` with every known pointer named.
  std::vector<std::string> Log(const u32* from) {
    // Each replacement searches the line from its start again, so a short name must never contain
    // the text of a pointer, or the inner loop would not end.
    std::vector<std::string> lines = LogSince(from);
    for (std::string& line : lines)
      for (const auto& [pointer, name] : names)
        for (size_t at = line.find(pointer); at != std::string::npos; at = line.find(pointer))
          line.replace(at, pointer.size(), name);
    return lines;
  }
  // Matches at the start of a line only. A shortened prefix therefore counts a whole group:
  // "PushRenderTargets null 1 r0C" covers r0C0 to r0C4.
  static u32 Count(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<u32>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // Matches anywhere in a line. Callers put a space before a texture name so that it matches only
  // where an argument begins.
  static bool Has(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  CTestHeap heap;
  CCustomCharaCompositor* compositor = nullptr;
  std::vector<CDX11TexContext*> sets;
  std::vector<CDX11Texture*> textures;
  // Maps a pointer as the log prints it to its short name.
  std::map<std::string, std::string> names;
  // One more than kCompositorSlots, so that the last record finds no free slot.
  SCustomChara records[17] = {};
};

// Two registrations need two unregistrations: after the first the slot is still held. The next one
// comes while hold is set and must leave the record registered; once hold is cleared, a single
// further call frees the slot.
TEST_F(CustomCharaCompositorTest, RegistrationsCountAndTheHoldFlagKeepsTheSlot) {
  RegisterCustomChara(compositor, &records[0]);
  RegisterCustomChara(compositor, &records[0]);
  UnregisterCustomChara(compositor, &records[0]);
  EXPECT_TRUE(IsCustomCharaRegistered(compositor, &records[0]));
  compositor->hold = true;
  UnregisterCustomChara(compositor, &records[0]);
  EXPECT_TRUE(IsCustomCharaRegistered(compositor, &records[0]));
  compositor->hold = false;
  UnregisterCustomChara(compositor, &records[0]);
  EXPECT_FALSE(IsCustomCharaRegistered(compositor, &records[0]));
  UnregisterCustomChara(compositor, &records[0]);  // not registered: nothing
  RegisterCustomChara(compositor, nullptr);
  // Slots start out with a null owner, so merely comparing owners would report null as registered.
  EXPECT_FALSE(IsCustomCharaRegistered(compositor, nullptr));
}

TEST_F(CustomCharaCompositorTest, SeventeenthRecordGetsNoTextures) {
  for (SCustomChara& r : records) RegisterCustomChara(compositor, &r);
  for (u32 i = 0; i < 16; ++i) {
    CDX11TexContext* a = GetCustomCharaTexture(compositor, &records[i], 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCount(), 5);
    EXPECT_EQ(GetCustomCharaTexture(compositor, &records[i], 1)->GetCount(), 9);
    // Sets run from 0 to 3, so 4 is the first index out of range and must give null, even for a
    // registered record.
    EXPECT_EQ(GetCustomCharaTexture(compositor, &records[i], 4), nullptr);
  }
  // The newcomer is turned away and evicts nobody: the loop above has just found the textures of
  // the first sixteen after all seventeen registrations.
  EXPECT_FALSE(IsCustomCharaRegistered(compositor, &records[16]));
  EXPECT_EQ(GetCustomCharaTexture(compositor, &records[16], 0), nullptr);
  EXPECT_EQ(GetCustomCharaTexture(compositor, nullptr, 0), nullptr);
  // Slot k of a five-texture set shows base texture k: t1, t4, t2, t5, t3.
  const auto& slot = compositor->slots[0];
  CDX11TexContext* a = GetCustomCharaTexture(compositor, &records[0], 0);
  // Maps a context slot to an index in targets, which is in drawing order. Slot 1 shows index 3,
  // the fourth target drawn, and the golden list below fills that target, A3, from base texture
  // S1.
  const u32 drawOrderOfSlot[5] = {0, 3, 1, 4, 2};
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(a->GetSlot(static_cast<i32>(k)), &slot.targets[0][drawOrderOfSlot[k]]->m_binding);
  EXPECT_EQ(slot.targets[0][0]->m_binding.width, 1024);
  EXPECT_EQ(slot.targets[1][0]->m_binding.width, 128);
  // Index 4 is w1, the first of the wide targets, after p1, p2, q1 and q2.
  EXPECT_EQ(slot.targets[1][4]->m_binding.width, 512);
}

TEST_F(CustomCharaCompositorTest, SecondQueuedRequestReplacesTheFirst) {
  RegisterCustomChara(compositor, &records[0]);
  CDX11TexContext* first = Source("X", 5);
  CDX11TexContext* second = Source("Y", 5);
  QueueCustomCharaCompose(compositor, &records[0], 2, first, nullptr, nullptr, nullptr, 0);
  QueueCustomCharaCompose(compositor, &records[0], 2, second, nullptr, nullptr, nullptr, 0);
  const u32* from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  const std::vector<std::string> log = Log(from);
  EXPECT_TRUE(Has(log, " Y0"));
  EXPECT_FALSE(Has(log, " X0"));
  // One draw for each of set C's five targets, as there are no tones or layers. Ten would mean
  // that both requests had been composed.
  EXPECT_EQ(Count(log, "DrawRect2D"), 5u);
  from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  EXPECT_EQ(Count(Log(from), "DrawRect2D"), 0u) << "the request was cleared";
}

// Record 1 is queued first, yet record 0 composes first: the order comes from the slots, not from
// the calls. Both pending sets of record 0 go out in one update, and record 1 waits for the next.
TEST_F(CustomCharaCompositorTest, CharactersComposeOnConsecutiveFramesInSlotOrder) {
  RegisterCustomChara(compositor, &records[0]);
  RegisterCustomChara(compositor, &records[1]);
  NameTargets(&records[0], "r0");
  NameTargets(&records[1], "r1");
  CDX11TexContext* base = Source("S", 5);
  QueueCustomCharaCompose(compositor, &records[1], 3, base, nullptr, nullptr, nullptr, 0);
  QueueCustomCharaCompose(compositor, &records[0], 2, base, nullptr, nullptr, nullptr, 0);
  QueueCustomCharaCompose(compositor, &records[0], 3, base, nullptr, nullptr, nullptr, 0);
  const u32* from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  std::vector<std::string> log = Log(from);
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 r0C"), 5u);
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 r0D"), 5u) << "every set of the slot in one frame";
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 r1"), 0u);
  from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  log = Log(from);
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 r1D"), 5u);
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 r0"), 0u);
}

// A request whose record is not ready is discarded, not postponed, and it doesn't use up the
// frame: the search moves on to the next slot. The second update runs with everything ready and
// still draws nothing.
TEST_F(CustomCharaCompositorTest, NotReadyResourcesDropTheRequests) {
  RegisterCustomChara(compositor, &records[0]);
  RegisterCustomChara(compositor, &records[1]);
  NameTargets(&records[1], "r1");
  CDX11TexContext* base = Source("S", 5);
  QueueCustomCharaCompose(compositor, &records[0], 0, base, nullptr, nullptr, nullptr, 0);
  QueueCustomCharaCompose(compositor, &records[1], 2, base, nullptr, nullptr, nullptr, 0);
  s_notReady = &records[0];
  const u32* from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  EXPECT_EQ(Count(Log(from), "PushRenderTargets null 1 r1C"), 5u) << "the next slot composes this frame";
  s_notReady = nullptr;
  from = device->GetWritePointer();
  UpdateCustomCharaCompositor(compositor);
  EXPECT_EQ(Count(Log(from), "DrawRect2D"), 0u) << "record 0's request was dropped";
}

TEST_F(CustomCharaCompositorTest, WithoutABaseOnlyToneLayersAreDrawnOnUnclearedTargets) {
  RegisterCustomChara(compositor, &records[0]);
  NameTargets(&records[0], "");
  // Sixteen textures, so that the indices mode 2 reads, 8 and 9, exist.
  CDX11TexContext* tone1 = Source("T", 16);
  CDX11TexContext* tone2 = Source("U", 16);
  const u32* from = device->GetWritePointer();
  ComposeCustomCharaNow(compositor, &records[0], 2, nullptr, tone1, tone2, nullptr, 0);
  const std::vector<std::string> log = Log(from);
  EXPECT_EQ(Count(log, "PushRenderTargets"), 5u);
  for (const std::string& line : log) {
    if (line.rfind("PushRenderTargets", 0) == 0) {
      // The first number after "whole whole" is 15 for the cleared targets of the golden list.
      // Here it must be 0, so what a target already holds is kept.
      EXPECT_NE(line.find(" whole whole 0 0 1 0"), std::string::npos) << line;
    }
  }
  // Two tone sets with two textures each: T8, T9, U8 and U9. All five targets are still pushed,
  // including those that get no draw.
  EXPECT_EQ(Count(log, "DrawRect2D"), 4u);
  // Mode 2 uses tone textures 8 and 9.
  EXPECT_TRUE(Has(log, " T8"));
  EXPECT_TRUE(Has(log, " U9"));
  EXPECT_EQ(s_sharedBinds, (std::vector<u32>{1, 1}));
}

// Covers a null entry in the layer list, which must be skipped without shifting the layers after
// it, and a missing second tone set.
TEST_F(CustomCharaCompositorTest, SetBComposesLayersOntoTheirTargets) {
  RegisterCustomChara(compositor, &records[0]);
  NameTargets(&records[0], "");
  CDX11TexContext* base = Source("S", 9);
  CDX11TexContext* tone = Source("T", 16);
  CDX11TexContext* layers[4] = {Source("L", 2), nullptr, Source("M", 3), Source("N", 1)};
  const u32* from = device->GetWritePointer();
  ComposeCustomCharaNow(compositor, &records[0], 1, base, tone, nullptr, layers, 4);
  const std::vector<std::string> log = Log(from);
  EXPECT_EQ(Count(log, "PushRenderTargets null 1 B"), 9u);
  // p1, p2: L0; w1: S, T, M, N; w2: S, T, M; w3; w4; w5: S, T, M.
  EXPECT_EQ(Count(log, "DrawRect2D"), 2u + 4 + 3 + 1 + 1 + 3);
  for (const char* texture : {" L0", " L1", " S4", " S5", " S6", " S7", " S8", " T4", " T5", " T6", " M0", " M1",
                              " M2", " N0"})
    EXPECT_TRUE(Has(log, texture)) << texture;
  // The w targets take base textures 4 to 8. The first four are supplied but must stay unused.
  for (const char* texture : {" S0", " S1", " S2", " S3"}) EXPECT_FALSE(Has(log, texture)) << texture;
}

// The whole set-A compose with a base and two tone sets, word by word as
// the decoder reads them back.
TEST_F(CustomCharaCompositorTest, SetAComposeMatchesItsGoldenCommandList) {
  RegisterCustomChara(compositor, &records[0]);
  NameTargets(&records[0], "");
  CDX11TexContext* base = Source("S", 5);
  CDX11TexContext* tone1 = Source("T", 2);
  CDX11TexContext* tone2 = Source("U", 2);
  const u32* from = device->GetWritePointer();
  ComposeCustomCharaNow(compositor, &records[0], 0, base, tone1, tone2, nullptr, 0);
  const std::vector<std::string> log = Log(from);
  // A state that already has the wanted value leaves no line. Blending is switched off for t1, so
  // the base draw of t2 shows no SetBlendEnable; the tone layers of t2 switch it on, so t3 has to
  // switch it off again. Moving a state change in the compositor can therefore add or remove lines
  // further down.
  const std::vector<std::string> golden = {
      // The compose render state (after the defaults).
      "SetBlendEnable 0 1",
      "SetBlendFunction 255 5587968",
      "SetAlphaFunc 4 100",
      "SetDepthFunc 3",
      "SetCullMode 1",
      "SetAlphaFunc 4 0",
      "SetAlphaTest 1",
      "Set2DPixelShader 3 null",
      // t1: cleared; base 0, the tone layers with red, green and blue only.
      "PushRenderTargets null 1 A0 whole whole 15 0 1 0",
      "Begin2D",
      "SetBlendEnable 0 0",
      "SetTextureSampler 4 0 3150869 S0",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 0",
      "SetTextureSampler 4 0 3150869 T0",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 1",
      "SetColorWriteMask 0 1 1 1 0",
      "SetTextureSampler 4 0 3150869 U0",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 1",
      "End2D",
      "PopRenderTargets 0",
      // t2: base 2, the tone layers blended with alpha reference 254.
      "PushRenderTargets null 1 A1 whole whole 15 0 1 0",
      "Begin2D",
      "SetTextureSampler 4 0 3150869 S2",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 0",
      "SetBlendEnable 0 1",
      "SetAlphaFunc 4 254",
      "SetTextureSampler 4 0 3150869 T1",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 1",
      "SetAlphaFunc 4 0",
      "SetColorWriteMask 0 1 1 1 0",
      "SetAlphaFunc 4 254",
      "SetTextureSampler 4 0 3150869 U1",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "SetColorWriteMask 0 1 1 1 1",
      "SetAlphaFunc 4 0",
      "End2D",
      "PopRenderTargets 0",
      // t3-t5: base 4, 1 and 3.
      "PushRenderTargets null 1 A2 whole whole 15 0 1 0",
      "Begin2D",
      "SetBlendEnable 0 0",
      "SetTextureSampler 4 0 3150869 S4",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "End2D",
      "PopRenderTargets 0",
      "PushRenderTargets null 1 A3 whole whole 15 0 1 0",
      "Begin2D",
      "SetTextureSampler 4 0 3150869 S1",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "End2D",
      "PopRenderTargets 0",
      "PushRenderTargets null 1 A4 whole whole 15 0 1 0",
      "Begin2D",
      "SetTextureSampler 4 0 3150869 S3",
      "DrawRect2D 0 0 1024 512 0 0 1 1 4294967295 0",
      "End2D",
      "PopRenderTargets 0",
  };
  // Compares the whole list, so an extra, missing or reordered command fails as well as a changed
  // argument.
  EXPECT_EQ(log, golden);
}

}  // namespace
