/*
 * Drives a menu window that steps and draws a table of child objects and can lay a yes/no prompt
 * or a message over them. Step runs the prompt first, then the message, and returns early while
 * either is up, so input, children and the window's own update stand still. Otherwise Update moves
 * the state from opening to open, or from closing to hidden, once the window's animation and its
 * children are done. ShowPrompt and ShowMessage store callbacks that run after the box has closed.
 */
#include "game/ui/menu/menu_window.h"

#include <algorithm>
#include <cassert>

#include "game/ui/ui_services.h"

namespace {
bool IsBoxUp(const CMenuTextBox* box) {
  const u32 s = box->textState;
  return s == CMenuTextBox::kFadingIn || s == CMenuTextBox::kShown || s == CMenuTextBox::kFadingOut;
}
}  // namespace

bool CMenuWindow::Init(orgl::IMemoryAllocator* allocator) {
  m_prompt = CMenuPromptBox::Create(allocator);
  if (!m_prompt) return false;
  m_message = CMenuMessageBox::Create(allocator);
  if (!m_message) return false;
  inputLock = 0;
  captionMessage = kNoCaption;
  iconGroup = iconIndex = -1;
  return OnInit(allocator);
}

void CMenuWindow::Term(orgl::IMemoryAllocator* allocator) {
  Delete(allocator, m_prompt);
  Delete(allocator, m_message);
  m_prompt = nullptr;
  m_message = nullptr;
  // Frees only the slot array, not the objects in it; OnTerm runs afterwards and can no longer
  // reach them through m_children.
  FreeChildren(allocator);
  OnTerm(allocator);
}

void CMenuWindow::FreeChildren(orgl::IMemoryAllocator* allocator) {
  if (m_children) HeapOf(allocator)->Free(m_children);
  m_children = nullptr;
  m_childCount = 0;
}

// ---- the per-frame drive ------------------------------------------------------------------------

u32 CMenuWindow::Step(f32 dt) {
  stepResult = 0;
  if (state == kHidden) return 0;
  if (state == kOpening) timer = std::min(timer + dt, kTransition);
  if (state == kClosing) timer = std::max(timer - dt, 0.0f);
  if (StepPromptBox(dt)) return stepResult;
  if (StepMessageBox(dt)) return stepResult;
  if (IsOpen()) UpdateInput(dt);
  return Update(dt);
}

bool CMenuWindow::StepPromptBox(f32 dt) {
  if (!m_prompt) return false;
  m_prompt->StepBox(dt);
  if (!m_prompt->IsActive()) return false;
  // Closed but still active means an answer is waiting. Going idle below makes IsActive false, so
  // the answer is delivered once.
  if (m_prompt->textState != CMenuTextBox::kClosed) return true;
  Callback callback;
  if (m_prompt->answer == 0) {
    callback = m_first;
  } else if (m_prompt->answer == 1) {
    callback = m_second;
  } else {
    return true;
  }
  // Dropped before the call: a callback may show the next prompt.
  m_prompt->textState = CMenuTextBox::kIdle;
  m_first = m_second = nullptr;
  if (callback) callback(this);
  return true;
}

bool CMenuWindow::StepMessageBox(f32 dt) {
  if (!m_message) return false;
  m_message->StepBox(dt);
  if (IsBoxUp(m_message)) return true;
  if (!m_message->closedFlag) return false;
  Callback callback = m_messageDone;
  // Cleared before the call: a callback may show the next message.
  m_message->Clear();
  m_messageDone = nullptr;
  if (callback) callback(this);
  // Unlike the prompt, a finished message lets the window update in the same step. If the callback
  // showed another message, IsBoxBusy still holds back input.
  return false;
}

u32 CMenuWindow::Update(f32 dt) {
  // Taken before children and UpdateMain run: if UpdateMain closes an open window, `at` is still
  // kOpen, so hiding waits for a later step even with no animation left.
  const u32 at = state;
  StepChildren(dt);
  const u32 r = UpdateMain(dt);
  if (at == kOpening) {
    if (IsAnimDone() && !IsAnyChildOpening()) state = kOpen;
    return r;
  }
  if (at == kClosing && IsAnimDone() && AreChildrenHidden()) {
    state = kHidden;
    // Handed out in this one step; from the next, Step returns 0 because the window is hidden.
    return closeResult;
  }
  return r;
}

void CMenuWindow::Draw(u32 layer) {
  DrawMain(layer);
  for (u32 i = 0; i < m_childCount; ++i) {
    const SChild& c = m_children[i];
    if (c.object && !(c.flags & kChildNoDraw)) c.object->Render(c.layer);
  }
  if (m_prompt) m_prompt->DrawIfActive(kBoxLayer);
  if (m_message) m_message->DrawIfActive(kBoxLayer);
}

bool CMenuWindow::IsOpen() const {
  if (inputLock || IsBoxBusy()) return false;
  return state == kOpen;
}

bool CMenuWindow::IsBoxBusy() const { return (m_prompt && m_prompt->IsActive()) || (m_message && IsBoxUp(m_message)); }

// ---- opening and closing -------------------------------------------------------------------------

void CMenuWindow::OpenWithParam(u32 parameter) {
  param = parameter;
  for (u32 i = 0; i < m_childCount; ++i)
    if (m_children[i].object && !(m_children[i].flags & kChildNoOpen)) m_children[i].object->Open();
  OnOpen();
  // Set after OnOpen, so a state written there does not last.
  state = kOpening;
  timer = 0.0f;
}

void CMenuWindow::CloseWithResult(u32 result) {
  closeResult = result;
  for (u32 i = 0; i < m_childCount; ++i)
    if (m_children[i].object && !(m_children[i].flags & kChildNoClose)) m_children[i].object->Close();
  OnClose();
  CMenuObject::Close();
}

// ---- children ------------------------------------------------------------------------------------

bool CMenuWindow::AllocChildren(orgl::IMemoryAllocator* allocator, u32 n) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  orgl::IMemoryAllocator* heap = HeapOf(allocator);
  auto* children = heap ? static_cast<SChild*>(heap->AllocZeroed(u64{n} * sizeof(SChild), &info)) : nullptr;
  if (!children) return false;
  // The old table goes only once the new one exists, so a failed allocation leaves the children as
  // they were.
  FreeChildren(allocator);
  for (u32 i = 0; i < n; ++i) children[i] = SChild{nullptr, kDefaultChildLayer, 0};
  m_children = children;
  m_childCount = n;
  return true;
}

void CMenuWindow::SetChild(u32 n, CMenuObject* object, u32 layer, bool noOpen, bool noClose, bool noStep,
                           bool noDraw) {
  assert(n < m_childCount);
  if (n >= m_childCount) return;
  SChild& c = m_children[n];
  c.object = object;
  c.layer = layer;
  // Replaces the slot's earlier flags rather than adding to them.
  c.flags = static_cast<u8>((noOpen ? kChildNoOpen : 0) | (noClose ? kChildNoClose : 0) |
                            (noStep ? kChildNoStep : 0) | (noDraw ? kChildNoDraw : 0));
}

void CMenuWindow::StepChildren(f32 dt) {
  for (u32 i = 0; i < m_childCount; ++i)
    if (m_children[i].object && !(m_children[i].flags & kChildNoStep)) m_children[i].object->Step(dt);
}

bool CMenuWindow::AreChildrenHidden() const {
  for (u32 i = 0; i < m_childCount; ++i) {
    const SChild& c = m_children[i];
    // CloseWithResult leaves kChildNoClose children open, so waiting for them could keep the
    // window from ever hiding.
    if (c.object && !(c.flags & kChildNoClose) && !c.object->IsHidden()) return false;
  }
  return true;
}

bool CMenuWindow::IsAnyChildOpening() const {
  for (u32 i = 0; i < m_childCount; ++i) {
    const SChild& c = m_children[i];
    if (c.object && !(c.flags & kChildNoOpen) && c.object->IsOpening()) return true;
  }
  return false;
}

// ---- boxes ---------------------------------------------------------------------------------------

void CMenuWindow::ShowMessage(const char* text, Callback callback, u32 sound) {
  if (!m_message) return;
  if (sound) UiPlaySe(kSeOpen);
  m_message->SetText(text, 1);
  m_message->Open();
  // Replaces a callback still pending from an earlier message, which then never runs.
  m_messageDone = callback;
}

void CMenuWindow::ShowPrompt(const char* text, Callback first, Callback second, u32 sound, u32 firstByDefault) {
  if (!m_prompt) return;
  if (sound) UiPlaySe(kSeOpen);
  m_prompt->SetText(text, 1);
  m_prompt->Open();
  // Must follow Open, which resets the answer to 1. With firstByDefault set the choice starts at
  // 0, yet cancel still answers 1 and runs `second`.
  m_prompt->answer = firstByDefault ? 0 : 1;
  m_first = first;
  m_second = second;
}

void CMenuWindow::ClearMessage() {
  if (m_message) m_message->Clear();
  m_messageDone = nullptr;
}

// The prompt itself stays up; once answered, it goes idle and calls nothing.
void CMenuWindow::ClearPromptCallbacks() { m_first = m_second = nullptr; }
