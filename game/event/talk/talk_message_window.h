#pragma once
// The talk scene's message window: the 2-D parts through which a talk
// talks to the player. One message at a time from the talk's message table
// (speaker name, portrait with an expression, typewriter text), two or
// three choices, a title card with the frame overlay at the start of a
// talk, person captions, and the caption bar kept in step with the
// playback mode (normal, auto, fast-forward). The talk scene's update and
// the talk script drive it; it never reads input itself.
//
// Times are seconds; the parts step in thirtieths of a second. Main thread only.
#include "game/event/talk/talk_message_table.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/event_choice_window.h"
#include "game/ui/text/event_panels.h"
#include "game/ui/text/message_window.h"

struct CCharaLookRecord;

// Actor 80's name for talk kind 1: the name text of the cast's special
// model record, copied into `out` (its 32 bytes at most, so a name without
// a NUL inside them is cut there). Null without a record.
const char* CopySpecialActorName(const CCharaLookRecord* record, char (&out)[33]);

// What the window takes from its owner (the talk scene or the 2-D player).
// Every answer has a "none" default.
class ITalkWindowHost {
 public:
  // The online layer's status bit 16.
  virtual bool IsOnline() { return false; }
  // The name token of kind-1 texts; null: no substitution.
  virtual const char* GetNameToken() { return nullptr; }
  // Actor 80's name for talk kind 1; null keeps the token.
  virtual const char* GetSpecialActorName() { return nullptr; }
  // The speaker-name substitution (second setting): the name text of the
  // person chosen in the progress data, and the text that replaces it.
  virtual const char* GetChosenPersonName() { return nullptr; }
  virtual const char* GetStandInPersonName() { return nullptr; }
  virtual void PlaySe(u32 id) { (void)id; }

 protected:
  ~ITalkWindowHost() = default;
};

class CTalkMessageWindow {
 public:
  static constexpr u32 kNoSpeaker = 65535;
  static constexpr i32 kNameOnly = 9999;  // a speaker shown without portrait
  static constexpr u32 kNoChoice = 65535;
  static constexpr u32 kTitleSound = 599;
  static constexpr u32 kTextBytes = 512;
  static constexpr u32 kNameBytes = 128;
  // Caption bar messages.
  static constexpr u32 kCaptionNormal = 268, kCaptionNormalSkip = 269, kCaptionAuto = 270, kCaptionAutoSkip = 271,
                       kCaptionChoices = 272, kCaptionChoicesSkip = 273, kCaptionNone = 303;
  enum EChoiceState : u32 { eNO_CHOICE, eCHOICES_SHOWN, eCHOICE_TAKEN, eCHOICE_CLOSED };

  CTalkMessageWindow();
  ~CTalkMessageWindow();
  CTalkMessageWindow(const CTalkMessageWindow&) = delete;
  CTalkMessageWindow& operator=(const CTalkMessageWindow&) = delete;

  void SetHost(ITalkWindowHost* host) { m_host = host; }
  // Binds the table (null allowed), clears every flag and counter, creates
  // the choice menu from `allocator` (null: the main heap) and, when that
  // succeeds, hides the caption bar.
  void Init(CTalkMessageTable* table, orgl::IMemoryAllocator* allocator = nullptr);
  // Stores the talk and the settings, then LoadSheet; without the sheet
  // nothing is drawn.
  void LoadResources(u32 talkNumber, u32 talkKind, u32 setting0, u32 nameSubstitution, u32 setting2);
  // Sheet 7404 into the resource group; false when it cannot be loaded.
  [[nodiscard]] bool LoadSheet();
  // The talk the title card and kind-1 substitution read.
  void SetTalk(u32 talkKind, u32 talkNumber) { m_talkKind = talkKind, m_talkNumber = talkNumber; }
  // Closes overlay and caption, destroys the choice menu, drops the table,
  // unloads the sheet and resets the playback state.
  void Term();

  void ShowMessage(i32 index, u32 speakerId, i32 expression, i32 motion, u32 talkKind);
  // Up to three rows from message indexes (outside 0-199: message 0).
  void ShowChoices(u32 count, const u16* indexes);
  // The cursor row (65535 without a menu); closes the menu.
  u16 TakeChoice();
  // The owner's decide on the open menu.
  void DecideChoice() { m_choiceDecided = 1; }
  bool IsChoiceDecided() const;
  bool IsRevealing() const { return m_text.IsRevealing(); }
  bool IsBusy() const { return IsRevealing() || m_advanceWait > 0.0f; }
  void RevealAll();
  void CloseText();
  void ShowTitleCard(u32 talkKind, u32 talkNumber);
  void DismissTitle();
  void SetPortraitSide(u32 value) { m_text.side = value == 1 ? 1 : 0; }
  // x, y in pixels of the 3-D picture.
  void SetupPersonCaption(i32 kind, u32 personA, u32 personB, f32 x, f32 y);
  void OpenPersonCaption() { m_caption.Open(); }
  void ClosePersonCaption() { m_caption.closeRequest = 1; }
  void CheckCaptionShown() {
    if (!m_caption.IsHidden()) m_captionShown = 1;
  }
  // scaledSeconds: seconds times the scene's speed factor (10 in fast-forward).
  void Update(f32 scaledSeconds, f32 seconds);
  void Draw();

  // The playback state the talk scene sets.
  void SetFastForward(bool on) { m_fastForward = on ? 1 : 0; }
  void SetAuto(bool on) { m_auto = on ? 1 : 0; }
  void SetSkipOffered(bool first, bool second) { m_skipOffer[0] = first ? 1 : 0, m_skipOffer[1] = second ? 1 : 0; }
  void SetPortraitsEnabled(bool on) { m_portraitsEnabled = on ? 1 : 0; }
  void SetTextVisible(bool on) { m_textVisible = on ? 1 : 0; }
  void SetPresentationEnabled(bool on) { m_presentationEnabled = on ? 1 : 0; }
  void SetOverlayEnabled(bool on) { m_overlayEnabled = on ? 1 : 0; }
  void SetChoiceState(u32 state) { m_choiceState = state; }

  u32 GetCurrentMessage() const { return m_currentMessage; }
  i32 GetSpeakerId() const { return m_speakerId; }
  u32 GetTextLength() const { return m_textLength; }
  f32 GetAdvanceWait() const { return m_advanceWait; }
  f32 GetTitleSoundCountdown() const { return m_titleSoundCountdown; }
  u32 GetChoiceState() const { return m_choiceState; }
  // The caption bar message the window last set (303 none).
  u32 GetCaptionId() const { return m_captionId; }
  bool IsCaptionVisible() const { return m_captionVisible != 0; }
  bool IsDrawEnabled() const { return m_drawEnabled != 0; }
  bool WasCaptionShown() const { return m_captionShown != 0; }
  const char* GetSpeakerName() const { return m_speakerName; }

  CMessageWindow& GetTextBox() { return m_text; }
  const CMessageWindow& GetTextBox() const { return m_text; }
  CEventChoiceWindow* GetChoiceMenu() { return m_choices; }
  CEventBanner& GetTitleCard() { return m_title; }
  CEventOverlay& GetFrameOverlay() { return m_overlay; }
  CEventCaption& GetPersonCaption() { return m_caption; }
  CUiResourceGroup& GetResourceGroup() { return m_group; }

 private:
  void SetCaption(u32 id);
  bool CaptionShows(u32 id) const { return m_captionVisible && m_captionId == id; }
  bool SkipOffered() const { return m_skipOffer[0] && m_skipOffer[1]; }
  f32 AutoWait() const;
  // The text of message `index`, the name token replaced for kind 1 (into `buffer`).
  const char* TextFor(i32 index, u32 talkKind, char (&buffer)[kTextBytes]);
  void DestroyChoiceMenu();

  CTalkMessageTable* m_table = nullptr;
  ITalkWindowHost* m_host = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_settings[3] = {1, 0, ~0u};
  u32 m_talkKind = 0;
  u32 m_talkNumber = 0;
  u32 m_currentMessage = 0;
  i32 m_speakerId = -1;
  u32 m_textLength = 0;
  f32 m_advanceWait = 0.5f;
  f32 m_titleSoundCountdown = 0.0f;
  char m_speakerName[kNameBytes] = {};
  u32 m_choiceState = eNO_CHOICE;
  u32 m_choiceDecided = 0;
  u32 m_portraitsEnabled = 1;
  u32 m_textVisible = 0;
  u32 m_drawEnabled = 1;
  u32 m_fastForward = 0;
  u32 m_auto = 0;
  u32 m_skipOffer[2] = {0, 0};
  u32 m_captionVisible = 0;
  u32 m_overlayEnabled = 1;
  u32 m_captionId = kCaptionNone;
  CUiResourceGroup m_group;
  CEventBanner m_title{m_group};
  CMessageWindow m_text{m_group};
  CEventChoiceWindow* m_choices = nullptr;
  CEventOverlay m_overlay{m_group};
  CEventCaption m_caption;
  u32 m_captionShown = 0;
  char m_choiceTexts[CEventChoiceWindow::kMaxChoices][kTextBytes] = {};
  u32 m_presentationEnabled = 1;
};
