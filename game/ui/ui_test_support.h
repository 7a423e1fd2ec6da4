#pragma once
// Base of the UI tests: a device on a back buffer of the game's sizes (see
// tools/testing/capture_2d.h), a frame stand-in with the screen size, the
// frame mode and three shared 2-D pixel shaders (shader 0 with "fAlpha"),
// a main heap and a file heap of their own (locked, as the game's are; both
// must be empty again at the end), a file source serving fixture files by id
// (the game data's, which the UI loads through), and the 2-D layer started.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/capture_2d.h"
#include "tools/testing/test_block.h"

namespace talv::testing {

class CFakeUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return width; }
  u32 GetRenderHeight() override { return height; }
  u32 GetFrameMode() override { return frameMode; }
  void BindShared2DPixelShader(u32 index) override {
    if (index < 3 && shaders[index] && device) device->Set2DPixelShader(5, shaders[index]);
  }
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32 index) override { return index < 3 ? shaders[index] : nullptr; }
  void SetFrameSkipCountdown(u32 frames) override { skipCountdown = frames; }
  bool IsQuitting() override { return quitting.load(std::memory_order_acquire); }
  void FlushGraphics() override { ++flushes; }
  u32 GetFlowStateId() override { return flowStateId; }

  u32 width = 1920, height = 1080, frameMode = 1;
  u32 skipCountdown = 0;
  u32 flushes = 0;
  u32 flowStateId = 1;
  std::atomic<bool> quitting{false};
  orgl::CDX11GraphicsDevice* device = nullptr;
  orgl::CDX11HLPixelShader* shaders[3] = {};
};

// Scripted pads: the words a test sets stay until it changes them.
class CFakeUiInput : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pads[player] : S_UI_PAD{}; }
  void SetPadVibration(u32 player, u32 motor, u32 frames, f32 strength) override {
    vibrations.push_back({player, motor, frames, strength});
  }
  // Held and pressed (a fresh press), or held and repeating.
  void Press(u32 player, u32 bits) { pads[player] = S_UI_PAD{bits, bits, bits, {}}; }
  void Repeat(u32 player, u32 bits) { pads[player] = S_UI_PAD{bits, 0, bits, {}}; }
  void Release() { pads[0] = pads[1] = S_UI_PAD{}; }

  struct S_VIBRATION {
    u32 player, motor, frames;
    f32 strength;
  };
  S_UI_PAD pads[2] = {};
  std::vector<S_VIBRATION> vibrations;
};

class CFakeUiBattle : public IUiBattle {
 public:
  void SetBattleFlagBits(u64 bits, bool on) override { word = on ? word | bits : word & ~bits; }
  u64 GetBattleFlagWord() override { return word; }
  u32 GetPlayerPerson(u32 slot) override { return slot < 4 ? persons[slot] : kUiNoPerson; }
  const SUiSpriteRecord* GetCharacterPortrait(u32 person, u32 slot) override {
    portraitAsks.push_back({person, slot});
    return portrait;
  }
  const CCharaGrowth* GetUnitGrowth(u32 slot) override { return slot < 4 ? unitGrowth[slot] : nullptr; }
  u64 word = 0;
  u32 persons[4] = {kUiNoPerson, kUiNoPerson, kUiNoPerson, kUiNoPerson};
  const SUiSpriteRecord* portrait = nullptr;
  const CCharaGrowth* unitGrowth[4] = {};
  std::vector<std::pair<u32, u32>> portraitAsks;
};

class CFakeUiSound : public IUiSound {
 public:
  void PlaySe(u32 id, f32) override { played.push_back(id); }
  std::vector<u32> Take() {
    std::vector<u32> out;
    out.swap(played);
    return out;
  }
  std::vector<u32> played;
};

// A heap seen through: every call reaches `heap`, frees are logged, and
// blocks of one size can be refused.
class CWatchedHeap final : public orgl::IMemoryAllocator {
 public:
  explicit CWatchedHeap(orgl::IMemoryAllocator* heap) : m_heap(heap) {}

  u64 GetLargestFreeSize() override { return m_heap->GetLargestFreeSize(); }
  u64 GetUsedSizeByTag(u16 tag) override { return m_heap->GetUsedSizeByTag(tag); }
  u64 GetUsedSize() override { return m_heap->GetUsedSize(); }
  u64 GetTotalSize() override { return m_heap->GetTotalSize(); }
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return size == refusedSize ? nullptr : m_heap->Alloc(size, info);
  }
  void* AllocAligned(u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    return size == refusedSize ? nullptr : m_heap->AllocAligned(size, alignment, info);
  }
  void* Realloc(void* pointer, u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return size == refusedSize ? nullptr : m_heap->Realloc(pointer, size, info);
  }
  void* ReallocAligned(void* pointer, u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    return size == refusedSize ? nullptr : m_heap->ReallocAligned(pointer, size, alignment, info);
  }
  void Free(void* pointer) override {
    if (pointer) frees.push_back(pointer);
    m_heap->Free(pointer);
  }
  u32 CountUsedBlocks() override { return m_heap->CountUsedBlocks(); }
  u64 GetPeakUsedSize() override { return m_heap->GetPeakUsedSize(); }
  u64 ResetPeakUsedSize() override { return m_heap->ResetPeakUsedSize(); }
  u64 GetBlockSize(void* pointer) override { return m_heap->GetBlockSize(pointer); }
  bool IsSafe() override { return m_heap->IsSafe(); }
  orgl::S_ALLOCATION_INFO* GetBlockHeader(void* pointer) override { return m_heap->GetBlockHeader(pointer); }

  // Where `pointer` was freed in the log; the log's size when it was not.
  size_t FreedAt(const void* pointer) const {
    return static_cast<size_t>(std::find(frees.begin(), frees.end(), pointer) - frees.begin());
  }

  u64 refusedSize = 0;
  std::vector<void*> frees;

 private:
  orgl::IMemoryAllocator* m_heap;
};

// UI logic without a device: pads, sounds and a main heap.
class UiLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &heap;
    g_UiServices.input = &input;
    g_UiServices.sound = &sound;
    g_UiServices.battle = &battle;
  }
  void TearDown() override {
    g_UiServices = S_UI_SERVICES{};
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << "UI memory left allocated";
  }
  CTestHeap heap;
  CFakeUiInput input;
  CFakeUiSound sound;
  CFakeUiBattle battle;
};

class UiTest : public Capture2DTest {
 protected:
  explicit UiTest(u32 width = 1920, u32 height = 1080, u32 srgb = 1) : Capture2DTest(width, height, srgb) {
    frame.width = width;
    frame.height = height;
  }

  void SetUp() override {
    Capture2DTest::SetUp();
    if (HasFatalFailure()) return;
    for (u32 i = 0; i < 3; ++i) {
      const std::vector<u8> code = plat::dxbc::WriteShader(
          i == 0 ? fixtures::AlphaPixelShader() : fixtures::MinimalShader(plat::dxbc::ProgramType::Pixel));
      frame.shaders[i] = device->CreatePixelShader(code.data(), static_cast<u32>(code.size()));
      ASSERT_NE(frame.shaders[i], nullptr);
    }
    frame.device = device;
    ASSERT_TRUE(mainHeap.Initialize(m_mainMemory.get(), kHeapBytes, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                    orgl::kHeapClassCount));
    ASSERT_TRUE(fileHeap.Initialize(m_fileMemory.get(), kHeapBytes, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                    orgl::kHeapClassCount));
    SetGameDataFileSource(&files, &mainHeap);
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &mainHeap;
    g_UiServices.frame = &frame;
    g_UiServices.input = &input;
    g_UiServices.sound = &sound;
    g_UiServices.battle = &battle;
    ASSERT_TRUE(Draw2DInit());
  }

  void ReleaseStreamObjects() override {
    // What was recorded runs before anything it uses goes.
    if (device->In2DMode()) device->End2D();
    if (m_frameOpen) device->EndFrame(0);
    device->Present();
    ReleaseUiObjects();
    Draw2DTerm();
    EXPECT_EQ(mainHeap.CountUsedBlocks(), 0u) << "UI memory left allocated";
    EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u) << "file memory left allocated";
    SetGameDataFileSource(nullptr, nullptr);
    mainHeap.Terminate();
    fileHeap.Terminate();
    g_UiServices = S_UI_SERVICES{};
    for (orgl::CDX11HLPixelShader*& shader : frame.shaders) Drop(shader);
  }
  // Fixtures that keep UI objects drop them here (before the layer goes).
  virtual void ReleaseUiObjects() {}

  // A frame with the 2-D state reset, for tests that read the words.
  void BeginFrame2D() {
    BeginFrame();
    ASSERT_TRUE(device->Begin2D());
    Draw2DResetState(device);
  }
  void BeginFrame() {
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
    m_frameOpen = true;
  }
  // Closes the frame and runs what it recorded.
  void EndFrame() {
    if (device->In2DMode()) device->End2D();
    device->EndFrame(0);
    device->Present();
    m_frameOpen = false;
  }
  const u32* Mark() const { return device->GetWritePointer(); }

  CFakeUiFrame frame;
  CFakeUiInput input;
  CFakeUiSound sound;
  CFakeUiBattle battle;
  orgl::CSafeMemoryAllocator mainHeap;
  orgl::CSafeMemoryAllocator fileHeap;
  CFakeFileSource files{&fileHeap};

 private:
  static constexpr u64 kHeapBytes = 8u << 20;
  CTestBlock m_mainMemory{kHeapBytes};
  CTestBlock m_fileMemory{kHeapBytes};
  bool m_frameOpen = false;
};

}  // namespace talv::testing
