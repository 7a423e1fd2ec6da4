#pragma once
// The loading screen and the busy spinner.
//   CLoadingScreen  the one global screen shown while a flow state loads:
//                   a CLoadingAnim child (bar, light sweep, six tiles, a
//                   caption and dots, sheet 7406) and a progress bar whose
//                   fill follows the steps the loader reports, smoothed.
//                   Other pieces call it the loading indicator or gauge.
//   CBusySpinner    six segments filling a third of a turn apart (0.8 s),
//                   then fading (0.5 s), over and over.
// Steps are reported from the loader thread (SetSteps, FinishSteps,
// WaitProgressFull, ResetWithValue); everything else runs on the main
// thread, which updates and draws the screen while the loader waits.
#include <atomic>
#include <mutex>

#include "game/ui/menu/menu_object.h"

struct SUiSpriteRecord;

class CLoadingAnim : public CMenuObject {
 public:
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Back to the start of the cycle.
  void Rewind();

  f32 time = 0.0f;  // seconds in the 1.6-s cycle
  i32 tileStep = 0;  // 0-11
  i32 dots = 0;      // 0-3
};

class CLoadingScreen : public CMenuObject {
 public:
  static constexpr f32 kBarWidth = 832.0f;
  static constexpr f32 kStepDelay = 20.0f;  // frames between released steps
  static constexpr u32 kProgressLayer = 7;

  // Makes the global screen (tag 45); false when it cannot be made or its
  // animation cannot (the global is then null).
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  // Releases the animation when still held, then the screen.
  static void Destroy(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // Keeps the loop's frame-skip countdown at 2, steps the animation,
  // releases pending steps and smooths the fill.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The animation rewound, shown, everything zero (once after creation).
  void ShowAndReset();
  // The animation rewound, shown, the fill empty (a loading state starts).
  void Begin();
  void ResetWithValue(i32 total);
  // `n` steps to release one by one, 20 frames apart (replacing any).
  void SetSteps(i32 n);
  // The pending steps done at once.
  void FinishSteps();
  bool IsProgressFull() const;
  // Yields until the bar is full or the game quits.
  void WaitProgressFull() const;
  void ReleaseAnim(orgl::IMemoryAllocator* allocator);

  // Other pieces' names.
  bool IsFull() const { return IsProgressFull(); }
  void WaitFull() const { WaitProgressFull(); }
  void BeginSection(i32 n) { SetSteps(n); }
  void EndSection() { FinishSteps(); }
  void Reset() { ShowAndReset(); }

  i32 GetDone() const;
  i32 GetPending() const;
  f32 GetFill() const { return fill.load(std::memory_order_acquire); }

  CLoadingAnim* animation = nullptr;
  std::atomic<i32> total{0};
  std::atomic<f32> fill{0.0f};  // pixels, 0 to the bar width
  // 0-1, the fill pattern's phase; the loader thread's reset writes it too.
  std::atomic<f32> scroll{0.0f};

 private:
  void SmoothProgress(i32 done);
  void DrawProgress();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  mutable std::mutex m_steps;  // done, pending, delay
  i32 m_done = 0;
  i32 m_pending = 0;
  f32 m_delay = 0.0f;
};

class CBusySpinner : public CMenuPart {
 public:
  // Made and inited (tag 45); null when the allocator refuses.
  [[nodiscard]] static CBusySpinner* Create(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Restart() { time = 0.0f; }

  f32 time = 0.0f;
  f32 angle = 0.0f;  // radians of fill
  f32 size = 0.0f;   // 0-1, the fade phase's scale and alpha
  u32 fading = 0;
};

extern CLoadingScreen* g_pLoadingScreen;

// Sprite n of the loading sheet 7406 (the boot group); null when absent.
const SUiSpriteRecord* GetLoadingSprite(u32 n);
constexpr u32 kLoadingSheetId = 7406;
