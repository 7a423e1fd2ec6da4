#pragma once
// The two global text objects every screen shares:
//   CCaptionBar  the button guide at the bottom right: icon/label pairs of
//                one message of the menu texts' message list (303: none),
//                sliding in from the right on every SetMessage.
//   CHintLabel   one line of text next to the focused list entry, made
//                narrower so that it stays within 540 px.
// Both are made and released by the UI system's start and stop. Main thread
// only.
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/text_printer.h"

class CCaptionBar : public CMenuPart {
 public:
  static constexpr u32 kNoMessage = 303;
  // The menu texts' list of messages.
  static constexpr u32 kMessageList = 8;

  // Makes the global bar (tag 45) and inits it; the global stays null when
  // the allocator refuses.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;

  // The guide of message `id`; slides in again on every call (also for the
  // same id, and for 303, which draws nothing and keeps the old guide).
  void SetMessage(u32 id);

  u32 messageId = kNoMessage;
  f32 width = 0.0f;
  SButtonGuide guide{};
};

class CHintLabel : public CMenuObject {
 public:
  static constexpr i32 kMaxSize = 30;
  static constexpr i32 kMaxWidth = 540;

  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // Opening shows and closing hides at once.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The caller keeps `text` alive; a null position keeps the stored one.
  void SetText(const char* text, const f32* position);

  const char* text = nullptr;
  f32 position[2] = {0, 0};
  u32 active = 1;  // 1: the entry can be chosen (brighter colours)
  i32 size = kMaxSize;
};

extern CCaptionBar* g_pCaptionBar;
extern CHintLabel* g_pHintLabel;
