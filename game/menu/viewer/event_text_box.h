#pragma once
// A text box of the event scenes (three to an array there) whose drawing
// and reveal belong to the battle HUD; here only what every element's
// set-up and tear-down runs: the text box base and six cleared words.
#include "game/ui/menu/menu_text_box.h"

class CEventTextBox : public CMenuTextBox {
 public:
  CEventTextBox() = default;
  ~CEventTextBox() override = default;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override { return true; }
  void Term(orgl::IMemoryAllocator*) override {}

  // The destructor; the memory goes back to the allocator (null: the main
  // heap) only with kDeleteFreesMemory in `flags`. Nothing for null.
  static constexpr u32 kDeleteFreesMemory = 1u << 0;
  static void DeleteWithFlags(CEventTextBox* box, u32 flags, orgl::IMemoryAllocator* allocator);

  // The HUD's words.
  u32 hudWords[5] = {0, 0, 0, 0, 0};
  u64 hudTail = 0;
};
