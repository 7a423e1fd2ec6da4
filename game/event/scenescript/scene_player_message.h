#pragma once
// The 2-D player's message part: a reduced copy of the talk message
// window. One message at a time from the scene's message file (script
// number + 18330, read through the checked talk message table), with a
// speaker's name and portrait, the typewriter and the caption bar (0
// normal, 1 auto). No fast-forward, choices, title card or person caption.
// Main thread only.
#include "game/event/talk/talk_message_table.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/message_window.h"

class CScenePlayerMessage {
 public:
  static constexpr u32 kFileBase = 18330;
  static constexpr u32 kSheetId = 7404;
  static constexpr i32 kNoPortrait = 9999;
  static constexpr u32 kNoSpeaker = 65535;
  static constexpr u32 kCaptionNormal = 0, kCaptionAuto = 1, kCaptionNone = 303;
  static constexpr u32 kMaxPortraits = 20;
  static constexpr u32 kLayer = 13;

  CScenePlayerMessage() { m_text.typewriter = 1; }
  CScenePlayerMessage(const CScenePlayerMessage&) = delete;
  CScenePlayerMessage& operator=(const CScenePlayerMessage&) = delete;

  // The message file, then sheet 7404 and the portrait sheets of the
  // listed persons (kind k: variants 0..k-1). False when the message file
  // cannot be read; a failed sheet load clears `loaded` only.
  [[nodiscard]] bool Load(u32 scriptNumber, const u16* persons, const u32* kinds, u32 count);
  // Clears the state of the last script (text, speaker, caption).
  void Reset();
  // Message file and sheets released, the text box stopped.
  void Term();

  // Speaker 65535: none; 9999: a name without portrait.
  void ShowMessage(i32 index, u32 speaker, u32 expression);
  void CloseText();
  // Closes the text; the portrait on the other side when `alternate`.
  void CloseTextSide(bool alternate);
  void RevealAll();
  bool IsRevealing() const { return m_text.IsRevealing(); }
  bool IsBusy() const { return IsRevealing() || m_advanceWait > 0.0f; }
  bool IsTextOpen() const { return m_text.IsBoxVisible(); }
  bool IsTextClosed() const { return !m_text.IsBoxVisible(); }
  void SetTextVisible(bool on) { m_textVisible = on ? 1 : 0; }
  void SetAuto(bool on) { m_auto = on ? 1 : 0; }
  void SetTypewriterInterval(f32 seconds) { m_text.secondsPerChar = seconds; }
  void Update(f32 seconds);
  void Draw();

  bool IsLoaded() const { return m_loaded != 0; }
  bool IsTextVisible() const { return m_textVisible != 0; }
  bool IsAuto() const { return m_auto != 0; }
  u32 GetCurrentMessage() const { return m_currentMessage; }
  i32 GetSpeaker() const { return m_speaker; }
  f32 GetAdvanceWait() const { return m_advanceWait; }
  u32 GetCaptionId() const { return m_captionId; }
  bool IsCaptionVisible() const { return m_captionVisible != 0; }
  const char* GetSpeakerName() const { return m_speakerName; }
  CMessageWindow& GetTextBox() { return m_text; }
  const CTalkMessageTable& GetTable() const { return m_table; }
  CUiResourceGroup& GetResourceGroup() { return m_group; }

 private:
  void SetCaption(u32 id);
  f32 AutoWait() const;

  CTalkMessageTable m_table;
  u32 m_currentMessage = 0;
  i32 m_speaker = -1;
  u32 m_textLength = 0;
  f32 m_advanceWait = 0.5f;
  char m_speakerName[128] = {};
  u32 m_textVisible = 0;
  u32 m_loaded = 1;
  u32 m_auto = 0;
  u32 m_captionVisible = 0;
  u32 m_captionId = kCaptionNone;
  CUiResourceGroup m_group;
  CMessageWindow m_text{m_group};
};
