/*
 * Runs the connect dialog's boxes and turns the player's answers into bits of a shared flag word.
 * Update does the work: it steps the open boxes, records the answer of any that has closed, opens
 * the retry prompt if it is wanted and still unanswered, and works out the idle bit last. Callers
 * ask for the retry by setting its bit and then read the outcome from the same word.
 */
#include "game/online/net_prompts.h"

#include "game/online/net_text.h"

namespace {
constexpr u32 kSeOpen = 17;
}

CNetDialog::CNetDialog() {
  for (u32 i = 0; i < kBoxCount; ++i) m_boxes[i] = &m_stateBoxes[i];
}

// The box is not owned and must outlive its use here. The one it replaces is not stopped.
void CNetDialog::AttachBox(Box which, INetBox* box) { m_boxes[which] = box ? box : &m_stateBoxes[which]; }

void CNetDialog::Reset() {
  flags = 0;
  for (INetBox* box : m_boxes) box->Stop();
}

u32 CNetDialog::CloseAll() {
  flags = kNetPromptIdle;
  for (INetBox* box : m_boxes) box->Stop();
  return 1;
}

bool CNetDialog::AnyPromptActive() const {
  for (Box b : {kPromptA, kPromptB, kPromptC, kPromptD})
    if (m_boxes[b]->IsActive()) return true;
  return false;
}

bool CNetDialog::IsBusy() const {
  return m_boxes[kText]->IsVisible() || AnyPromptActive() || m_boxes[kMessageF]->IsVisible();
}

// A prompt that has closed stays active until its answer is read here. Stop then makes it
// inactive, so one answer is counted once.
void CNetDialog::StepPrompt(Box which, u32 onFirst, u32 onSecond, f32 step) {
  INetBox& box = *m_boxes[which];
  if (!box.IsActive()) return;
  box.StepBox(step);
  if (box.GetTextState() != kNetBoxClosed) return;
  flags |= box.GetAnswer() == 0 ? onFirst : onSecond;
  box.Stop();
}

void CNetDialog::StepMessage(Box which, f32 step) {
  INetBox& box = *m_boxes[which];
  if (!box.IsVisible()) return;
  box.StepBox(step);
  if (box.GetTextState() != kNetBoxClosed) return;
  flags |= kNetPromptDeclined;
  box.Stop();
}

u32 CNetDialog::Update(f32 step) {
  if (m_boxes[kText]->IsVisible()) m_boxes[kText]->StepBox(step);
  StepPrompt(kPromptA, 0, kNetPromptDeclined, step);
  StepPrompt(kPromptB, 0, kNetPromptDeclined, step);
  StepPrompt(kPromptC, kNetPromptRetry, kNetPromptDeclined | kNetPromptIdle, step);
  // D reads the other way round from A and B: its first choice is the one that sets the declined
  // bit.
  StepPrompt(kPromptD, kNetPromptDeclined, 0, step);
  StepMessage(kMessageF, step);
  StepMessage(kMessageE, step);
  // This runs after the steps above so that an answer given in this update counts. The wanted bit
  // is not cleared; the retry or declined bit is what stops the prompt from opening again. After a
  // decline, for example, flags 0x1 become 0x7.
  if ((flags & kNetPromptRetryWanted) && !(flags & kNetPromptRetry) && !m_boxes[kPromptC]->IsActive() &&
      !m_boxes[kPromptD]->IsActive() && !(flags & kNetPromptDeclined))
    OpenRetryPrompt();
  // Recomputed last, over whatever the steps set. Message E and the text box do not count here.
  if (!AnyPromptActive() && m_boxes[kMessageF]->IsHidden())
    flags |= kNetPromptIdle;
  else
    flags &= ~kNetPromptIdle;
  return 1;
}

void CNetDialog::Draw() {
  if (m_boxes[kText]->IsVisible()) m_boxes[kText]->DrawIfActive(kNetBoxLayer);
  for (Box b : {kPromptA, kPromptB, kPromptC, kPromptD})
    if (m_boxes[b]->IsActive()) m_boxes[b]->DrawIfActive(kNetBoxLayer);
  for (Box b : {kMessageE, kMessageF})
    if (m_boxes[b]->IsVisible()) m_boxes[b]->DrawIfActive(kNetBoxLayer);
}

void CNetDialog::OpenRetryPrompt() {
  INetBox& c = *m_boxes[kPromptC];
  c.Stop();
  // The cursor starts on the second choice, which declines.
  c.SetAnswer(1);
  c.SetText(GetNetText(kNetTextRetry));
  c.Open();
  if (g_pNetUi) g_pNetUi->PlaySe(kSeOpen);
}
