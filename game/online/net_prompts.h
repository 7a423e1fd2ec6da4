#pragma once
// The prompt windows of the connect dialog: a text box, four yes/no prompts
// and two message boxes, with a flag word in which the prompts report how
// the player answered. Only the retry prompt (C) is ever opened here.
#include "game/online/net_ui.h"

// CNetDialog flags.
enum : u32 {
  kNetPromptRetryWanted = 0x1,
  kNetPromptDeclined = 0x2,  // declined or acknowledged
  kNetPromptIdle = 0x4,      // no prompt active
  kNetPromptRetry = 0x8,     // retry accepted
};

class CNetDialog {
 public:
  enum Box : u32 { kText, kPromptA, kPromptB, kPromptC, kPromptD, kMessageE, kMessageF, kBoxCount };

  CNetDialog();
  virtual ~CNetDialog() = default;
  CNetDialog(const CNetDialog&) = delete;
  CNetDialog& operator=(const CNetDialog&) = delete;

  // Flags 0, every box stopped.
  void Reset();
  // Flags kNetPromptIdle, every box stopped; 1.
  u32 CloseAll();
  u32 Update(f32 step);
  void Draw();
  bool IsIdle() const { return (flags & kNetPromptIdle) != 0; }
  // The text box or message F visible, or a prompt active.
  bool IsBusy() const;
  void OpenRetryPrompt();

  // The UI framework's boxes in place of the state boxes (null keeps one).
  void AttachBox(Box which, INetBox* box);
  INetBox& GetBox(Box which) { return *m_boxes[which]; }
  const INetBox& GetBox(Box which) const { return *m_boxes[which]; }
  CNetStateBox& GetStateBox(Box which) { return m_stateBoxes[which]; }

  u32 flags = 0;

 private:
  bool AnyPromptActive() const;
  void StepPrompt(Box which, u32 onFirst, u32 onSecond, f32 step);
  void StepMessage(Box which, f32 step);

  CNetStateBox m_stateBoxes[kBoxCount];
  INetBox* m_boxes[kBoxCount];
};
