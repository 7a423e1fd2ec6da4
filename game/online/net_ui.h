#pragma once
// What the connect dialog and its prompts need of the UI framework: its
// text boxes (the menu text, prompt and message boxes), the full-screen
// dimming rectangle, the yes/no sound, and the status indicator of the
// state screens. The dialog runs on CNetStateBox, which keeps a box's text
// states without drawing; the UI framework attaches its real boxes
// (CNetConnectDialog::AttachBoxes) and installs g_pNetUi.
#include "platform/types.h"

// A box's text states.
enum : u32 {
  kNetBoxFadingIn = 0,
  kNetBoxShown = 1,
  kNetBoxFadingOut = 2,
  kNetBoxClosed = 3,
  kNetBoxIdle = 4,
};

class INetBox {
 public:
  virtual ~INetBox() = default;
  // Text state idle, fade timer 0.
  virtual void Stop() = 0;
  // The text, with the typewriter reveal restarted.
  virtual void SetText(const char* text) = 0;
  virtual void Open() = 0;
  // Fades out; nothing while fading out, closed or idle.
  virtual void Close() = 0;
  virtual void StepBox(f32 step) = 0;
  virtual void DrawIfActive(u32 layer) = 0;
  virtual u32 GetTextState() const = 0;
  // The base open/close transition has ended.
  virtual bool IsAnimDone() const = 0;
  // Prompts: active while shown, fading or closed with an unread answer.
  virtual bool IsActive() const = 0;
  virtual u32 GetAnswer() const = 0;  // 0 first choice, 1 second
  virtual void SetAnswer(u32 answer) = 0;

  bool IsHidden() const { return GetTextState() >= kNetBoxClosed; }
  bool IsVisible() const { return !IsHidden(); }
};

// A box as a state machine without a picture: opening and closing take 0.15 s
// of steps (dt / 60 seconds a step), as the menu text boxes do. A prompt
// answers through Answer (its player's choice).
class CNetStateBox final : public INetBox {
 public:
  void Stop() override;
  void SetText(const char* text) override;
  void Open() override;
  void Close() override;
  void StepBox(f32 step) override;
  void DrawIfActive(u32) override {}
  u32 GetTextState() const override { return m_state; }
  bool IsAnimDone() const override { return true; }
  bool IsActive() const override;
  u32 GetAnswer() const override { return m_answer; }
  void SetAnswer(u32 answer) override { m_answer = answer; }

  // The player's choice: closes the box with the answer at once.
  void Answer(u32 answer);
  const char* GetText() const { return m_text; }

 private:
  static constexpr f32 kFadeSeconds = 0.15f;
  u32 m_state = kNetBoxIdle;
  f32 m_timer = 0.0f;
  u32 m_answer = 1;
  char m_text[512] = {};
};

// The UI services of the dialog; null until the UI framework installs them.
class INetUi {
 public:
  virtual ~INetUi() = default;
  // A black rectangle over the whole screen with the alpha, on the layer.
  virtual void DrawDim(u8 alpha, u32 layer) = 0;
  virtual void PlaySe(u32 id) = 0;
};
extern INetUi* g_pNetUi;

// The state screens' status indicator (created by flow states; the
// composition root fills g_pNetStatusIndicator with an adapter that reaches
// the current one and does nothing while there is none).
class INetStatusIndicator {
 public:
  virtual ~INetStatusIndicator() = default;
  virtual u32 GetKind() const = 0;
  // Kinds of 9 or more are ignored.
  virtual void SetKind(u32 kind) = 0;
  virtual void Update(f32 step) = 0;
  virtual void Draw() = 0;
  // Frees the indicator.
  virtual void Free() = 0;
};
extern INetStatusIndicator* g_pNetStatusIndicator;

// Layers the dialog draws on.
constexpr u32 kNetDimLayer = 10;
constexpr u32 kNetBoxLayer = 13;
