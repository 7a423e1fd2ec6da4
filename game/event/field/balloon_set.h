#pragma once
// Up to three speech balloons over people near the player: short lines of
// the conversation tables (with their voice) or, in game mode 3, of the
// battle texts. The boxes are the HUD's balloon boxes, made through the
// event services' field HUD; without it no balloon opens. Made and driven
// by the field event manager; its owner (the battle session) puts it in
// g_pBalloonSet. Seconds. Main thread only.
#include <cassert>
#include "engine/core/memory.h"
#include "game/event/event_services.h"
#include "game/event/field/field_world.h"

class CBalloonSet {
 public:
  static constexpr u32 kBalloonCount = 3;
  static constexpr f32 kFadeSeconds = 0.15f;
  static constexpr i32 kTextOriginX = 24, kTextOriginY = 12;
  static constexpr u32 kEscortMoveMode = 4;
  // The static rectangles the balloons start from (left, top, width, height).
  static constexpr f32 kRects[kBalloonCount][4] = {{75, 225, 270, 105}, {60, 450, 450, 105}, {1350, 90, 300, 105}};

  struct SBalloon {
    IEventBalloonBox* box = nullptr;
    CCharacter* character = nullptr;
    f32 displayTime = 0.0f;
    u32 hasText = 0;
  };

  // A new set (tag 45); null when the allocation fails.
  [[nodiscard]] static CBalloonSet* Make(orgl::IMemoryAllocator* allocator, IFieldWorld& world);
  // Destructor and free; nothing for null.
  static void Free(CBalloonSet* set);

  explicit CBalloonSet(IFieldWorld* world) : m_world(world) { assert(world); }
  ~CBalloonSet() { Term(); }
  CBalloonSet(const CBalloonSet&) = delete;
  CBalloonSet& operator=(const CBalloonSet&) = delete;

  // Makes and sets up the three boxes; false when the HUD cannot make them.
  [[nodiscard]] bool Init();
  void Term();
  // A balloon with message m over c; false when none is free, c is the
  // escort, its head is behind the camera or out of the depth range, or c
  // still waits out its balloon time or cooldown.
  bool Open(i32 message, CCharacter* c);
  void CloseAll();
  void CloseFor(const CCharacter* c);
  void Update(f32 seconds);
  void Draw(u32 layer);

  const SBalloon& GetBalloon(u32 n) const { return m_balloons[n < kBalloonCount ? n : 0]; }

 private:
  void Close(SBalloon& balloon);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  IFieldWorld* m_world;
  SBalloon m_balloons[kBalloonCount];
};

extern CBalloonSet* g_pBalloonSet;
