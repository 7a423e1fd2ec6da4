#pragma once
// CMenuWindow: the base of every menu page. A menu object that opens,
// closes, steps and draws an array of child objects together with itself,
// owns a prompt box and a message box that take the pad away from the page
// while they are up, and reports how it ended through its close result.
// Layouts (or any owner) drive a page once a frame with Step and read its
// result: while open what UpdateMain answers, and the close result once, in
// the step the page becomes hidden.
//
// A page subclass provides OnInit (make its parts, AllocChildren and
// SetChild them), OnTerm (destroy them: the window never destroys its
// children), UpdateMain, DrawMain, and usually UpdateInput, OnOpen and
// OnClose. Main thread only.
#include "game/ui/menu/menu_text_box.h"

class CMenuWindow : public CMenuObject {
 public:
  // Child flags: what the window does not do for the child.
  enum : u8 { kChildNoOpen = 1, kChildNoClose = 2, kChildNoStep = 4, kChildNoDraw = 8 };
  static constexpr u32 kDefaultChildLayer = 7;
  static constexpr u32 kBoxLayer = 10;
  static constexpr u32 kNoCaption = 303;

  using Callback = void (*)(CMenuWindow* window);

  struct SChild {
    CMenuObject* object;
    u32 layer;
    u8 flags;
  };

  CMenuWindow() = default;
  ~CMenuWindow() override = default;

  // The two boxes, then OnInit; false when a box cannot be made or OnInit
  // fails (Term undoes what was made).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // Deletes the boxes, frees the child array, then OnTerm.
  void Term(orgl::IMemoryAllocator* allocator) override;
  // Children, UpdateMain, and the end of the own transition once the
  // children it waits for are done; the close result once, when hidden.
  u32 Update(f32 dt) override;
  // DrawMain, the children on their layers, the prompt and the message box.
  void Draw(u32 layer) override;
  // Open, and neither the input lock nor a box up.
  bool IsOpen() const override;
  // The per-frame drive: the transition, the prompt, the message, then
  // UpdateInput (while open) and Update. While a box is up the page gets
  // neither, and the step result (0 unless a callback set one) returns.
  u32 Step(f32 dt) override;

  // ---- the page's operations
  virtual void Refresh() {}
  [[nodiscard]] virtual bool OnInit(orgl::IMemoryAllocator* allocator) = 0;
  virtual void OnTerm(orgl::IMemoryAllocator* allocator) = 0;
  virtual void OnOpen() {}
  virtual void OnClose() {}
  virtual u32 UpdateMain(f32) { return stepResult; }
  virtual void DrawMain(u32) {}
  // A notice from the screen's owner about what became of the page's
  // request (kind `a`, two values); pages that wait on one take it.
  virtual void Notify(u32 /*a*/, u32 /*b*/, u32 /*c*/) {}

  // ---- opening and closing
  // Opens the children the window opens, OnOpen, then opening from 0.
  void OpenWithParam(u32 parameter);
  // The result kept; the children the window closes close; OnClose; then
  // closing (only from open or opening).
  void CloseWithResult(u32 result);

  // ---- children
  // n entries: no object, layer 7, no flags. False (nothing changed) when
  // the array cannot be had.
  [[nodiscard]] bool AllocChildren(orgl::IMemoryAllocator* allocator, u32 n);
  void SetChild(u32 n, CMenuObject* object, u32 layer, bool noOpen, bool noClose, bool noStep, bool noDraw);
  void StepChildren(f32 dt);
  // True without children; else every child the window closes is hidden.
  bool AreChildrenHidden() const;
  bool IsAnyChildOpening() const;
  u32 GetChildCount() const { return m_childCount; }
  const SChild* GetChild(u32 n) const { return n < m_childCount ? &m_children[n] : nullptr; }

  // ---- boxes
  // The message sound (with `sound`), the box sized about the text and
  // opened; the callback runs once it has faded out.
  void ShowMessage(const char* text, Callback callback, u32 sound);
  // The same for the prompt, with the first or the second answer chosen;
  // the callback of the answer runs once it has faded out.
  void ShowPrompt(const char* text, Callback first, Callback second, u32 sound, u32 firstByDefault);
  void ClearMessage();
  void ClearPromptCallbacks();
  // The prompt active, or the message box fading or shown.
  bool IsBoxBusy() const;
  CMenuPromptBox* GetPromptBox() const { return m_prompt; }
  CMenuMessageBox* GetMessageBox() const { return m_message; }

  u32 param = 0;
  u32 closeResult = 2;  // 1 decided, 2 cancelled
  u32 stepResult = 0;   // cleared at each Step; callbacks and UpdateMain set it
  u32 captionMessage = kNoCaption;
  i32 iconGroup = -1;
  i32 iconIndex = -1;
  u32 inputLock = 0;

 private:
  // True while the prompt keeps the page (also in its callback's step).
  bool StepPromptBox(f32 dt);
  // True while the message box is up.
  bool StepMessageBox(f32 dt);
  void FreeChildren(orgl::IMemoryAllocator* allocator);

  SChild* m_children = nullptr;
  u32 m_childCount = 0;
  CMenuPromptBox* m_prompt = nullptr;
  CMenuMessageBox* m_message = nullptr;
  Callback m_first = nullptr;
  Callback m_second = nullptr;
  Callback m_messageDone = nullptr;
};
