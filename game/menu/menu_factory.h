#pragma once
// How menu objects are made, and the stand-ins of pages and parts not built
// yet.
//
// CreateMenuObject<T>(allocator, args...) is the one factory of the menu
// screens: T is allocated through the allocator (null: the main heap) with
// tag 45, constructed with the arguments and initialised; when Init fails
// it is terminated, destroyed and freed, and the answer is null (null also
// when the allocation fails). Release what it made with
// CMenuObject::Destroy(allocator, object). A named factory of a screen
// (CreateItemList, CreateCharaList, ...) is a one-line wrapper of it.
//
// A root keeps a table of its page and part factories. A page or part whose
// issue has not landed is made by CreateMenuStandInPage /
// CreateMenuStandInPart until that issue puts its own factory in the table:
// the page opens, draws nothing and closes with result 2 on cancel; the
// part draws nothing. Main thread only.
#include <type_traits>
#include <utility>

#include "game/ui/menu/menu_window.h"

template <class T, class... A>
[[nodiscard]] T* CreateMenuObject(orgl::IMemoryAllocator* allocator, A&&... args) {
  static_assert(std::is_base_of_v<CMenuObject, T>, "menu objects only");
  return CMenuObject::Create<T>(allocator, std::forward<A>(args)...);
}

// The entries of a root's factory tables.
using MenuPageFactory = CMenuWindow* (*)(orgl::IMemoryAllocator* allocator);
using MenuPartFactory = CMenuObject* (*)(orgl::IMemoryAllocator* allocator);

// A page that opens, draws nothing and closes with result 2 (sound 2) when
// its player presses cancel.
class CMenuStandInPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void UpdateInput(f32 dt) override;
};

// A part that opens and closes like any part and draws nothing.
class CMenuStandInPart : public CMenuPart {
 public:
  void Draw(u32) override {}
};

CMenuWindow* CreateMenuStandInPage(orgl::IMemoryAllocator* allocator);
CMenuObject* CreateMenuStandInPart(orgl::IMemoryAllocator* allocator);
