#pragma once
// CEventDirector stages the conversations of the field and of battle
// outside the event scenes. The field event queue hands it the lines
// (AddTalkLine) and starts them (StartTalk, StartTalkAt); the director shows
// them in its talk box with the speaker's name, gesture and voice, notes the
// glossary terms they link, turns the talkers toward each other and runs its
// own camera, which blends from the game camera to a view framing the two
// talkers and back. The field event manager makes, owns and drives it and
// hands it to its queue; the manager's owner (the battle session) puts it in
// g_pEventDirector. Seconds. Main thread only.
#include "game/battle/player/game_camera.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_world.h"
#include "game/ui/text/text_printer.h"
#include "game/data/sequence_flags.h"

struct TalkLine {
  u32 speaker = 0xFFFFFFFF;  // person id
  const char* text = "";     // UTF-8, owned by the conversation data
  u32 reserved0 = 0xFFFFFFFF;
  i32 gesture = -1;  // gesture table index; -1 or 65535 none
  u32 reserved1 = 0xFFFFFFFF;
  u32 portrait = 0;  // 0-4
  i32 voice = -1;    // 1 and above plays a voice
};

class CEventDirector final : public CEventDirectorState {
 public:
  static constexpr u32 kMaxLines = 32;
  static constexpr u32 kMaxTerms = 16;
  static constexpr u32 kGestureCount = 61;
  static constexpr u16 kGestureMotions[kGestureCount] = {
      930,  931,  932,  933,  934,  935,  936,  937,  938,  939,  940,  941,  942,  943,  944,  945,
      946,  947,  948,  949,  950,  960,  961,  962,  963,  964,  965,  966,  967,  968,  978,  920,
      1616, 1617, 1750, 1751, 1752, 969,  970,  971,  972,  973,  974,  975,  976,  977,  1691, 1680,
      1701, 1702, 1703, 1601, 1758, 1759, 1760, 315,  1692, 1758, 1759, 70,   70};
  enum : u32 { kBlendIn = 0, kBlendBack = 1, kIdle = 2 };
  enum : u32 { kGlossaryLineTerms = 0, kGlossarySpeakerTerm = 1, kGlossaryNone = 2 };
  static constexpr f32 kTalkDistanceValue = 10.0f, kIdleDistanceValue = 30.0f;
  static constexpr f32 kBlendSeconds = 0.5f;
  static constexpr f32 kEyeLift = 0.2268928f;  // radians
  static constexpr f32 kFieldOfView = 0.7330383f;
  // The talk box on the 1920x1080 screen and its text origin.
  static constexpr i32 kBoxX = 384, kBoxY = 762, kBoxW = 1152, kBoxH = 192, kTextX = 126, kTextY = 60;
  static constexpr u32 kCaptionNoTerms = 135, kCaptionNone = 129, kCaptionBoth = 134, kCaptionTermsOnly = 136;
  static constexpr u32 kNoCaption = 303;
  static constexpr u32 kLayer = 7;

  // A new director (tag 45) over the world; null when the allocation fails.
  [[nodiscard]] static CEventDirector* Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world);
  // Term, then freed through its allocator; nothing for null.
  static void Destroy(CEventDirector* director);

  explicit CEventDirector(IFieldWorld* world);
  ~CEventDirector();
  CEventDirector(const CEventDirector&) = delete;
  CEventDirector& operator=(const CEventDirector&) = delete;

  // Binds the camera to the first player character, initialises the talk
  // box; false when the box cannot be made.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator);
  void Term();

  // A 33rd line is dropped. Every line also enters the conversation log.
  void AddTalkLine(u32 speaker, const char* text, u32 reserved0, i32 gesture, u32 reserved1, u32 portrait, i32 voice);
  void StartTalk(CCharacter* speaker, CCharacter* partner, u32 frame, u32 keepCamera, u32 ownsConversation,
                 u32 turnMode, u32 close);
  void StartTalkAt(CCharacter* speaker, const orgl::S_FLOAT_VECTOR4& focus, f32 unused, u32 frame);
  void SetTalkActors(CCharacter* speaker, CCharacter* partner, u32 frame, u32 keepOwnsConversation, u32 keepUnframed,
                     u32 turnMode, u32 close);
  void TurnToPartner(CCharacter* a, CCharacter* b);
  void FrameTalkCamera(u32 useFocus, u32 frame, u32 close);
  void ShowLine();
  void NoteMentionedTerms(u32 speaker, const char* text);
  // The position of the first linked term not read yet; 0 when none.
  i32 FindFirstUnreadTerm() const;

  void Update(f32 dt);
  void AdvanceOnConfirm();
  void UpdateSkipMode();
  void EndLines();
  void EndTalk();
  void ReturnCamera();
  void HoldCamera(f32 frames);
  void MoveCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 frames);
  void UpdateCamera(f32 dt);
  void FinishTalk();
  void SyncSceneView();
  void Draw(u32 layer);

  // ---- state the field side and tests read
  u32 GetTalkState() const { return m_talkState; }
  u32 GetBlendState() const { return m_blendState; }
  f32 GetBlendTimer() const { return m_blendTimer; }
  i32 GetLineCount() const { return m_lineCount; }
  i32 GetCurrentLine() const { return m_currentLine; }
  const TalkLine& GetLine(u32 n) const { return m_lines[n < kMaxLines ? n : 0]; }
  i32 GetTermCount() const { return m_termCount; }
  const i32* GetTerms() const { return m_terms; }
  i32 GetSpeakerTerm() const { return m_speakerTerm; }
  u32 GetGlossarySource() const { return m_glossarySource; }
  // The field event manager's glossary page: which terms it shows, the
  // term it highlights (-1 none).
  void SetGlossarySource(u32 source) { m_glossarySource = source; }
  void SetHighlightedTerm(i32 n) { m_highlightedTerm = n; }
  i32 GetHighlightedTerm() const { return m_highlightedTerm; }
  u32 IsSkipMode() const { return m_skipMode; }
  u32 GetCaption() const { return m_caption; }
  const orgl::S_FLOAT_VECTOR4& GetDestinationEye() const { return m_destEye; }
  const orgl::S_FLOAT_VECTOR4& GetDestinationTarget() const { return m_destTarget; }
  const CGameCamera& GetCamera() const { return m_camera; }
  CCharacter* GetSpeaker() const { return m_speaker; }
  CCharacter* GetPartner() const { return m_partner; }
  // Set by the field event queue while a field activity runs.
  u32 m_fieldActivity = 0;

 private:
  void ResetTerms();
  void ResetLines();
  void OpenTalkBox();
  void CloseTalkBox();
  void SetCaption(u32 message);
  void SetCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target);
  // The game camera's view; the director camera's when there is none.
  void GameView(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target);
  void RequestTalkMotion(CCharacter* c);
  void SetPartnerLocks(u32 on);
  COfficer* PartnerOfficer();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_talkBoxAllocator = nullptr;
  IFieldWorld* m_world;
  CCharacter* m_speaker = nullptr;
  CCharacter* m_partner = nullptr;
  orgl::S_FLOAT_VECTOR4 m_focus{0.0f, 0.0f, 0.0f, 1.0f};
  CGameCamera m_camera;
  orgl::S_FLOAT_VECTOR4 m_destEye{0.0f, 0.0f, 0.0f, 1.0f}, m_destTarget{0.0f, 0.0f, 0.0f, 1.0f};
  f32 m_blendTimer = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_savedEye{0.0f, 0.0f, 0.0f, 1.0f}, m_savedTarget{0.0f, 0.0f, 0.0f, 1.0f};
  u32 m_blendState = kIdle;
  u32 m_talkState = 0;
  u32 m_linesPresent = 0;
  TalkLine m_lines[kMaxLines];
  i32 m_lineCount = 0;
  i32 m_currentLine = 0;
  u32 m_glossarySource = kGlossaryNone;
  i32 m_terms[kMaxTerms];
  SNoticeHighlight m_termRects[kMaxTerms] = {};
  u32 m_termIds[kMaxTerms] = {};  // the terms as the talk box reads them
  i32 m_termCount = 0;
  i32 m_highlightedTerm = -1;
  i32 m_speakerTerm = -1;
  u32 m_skipMode = 0;
  u32 m_ownsConversation = 0;
  u32 m_cameraCaptured = 1;
  u32 m_unframed = 1;
  f32 m_holdFrames = 0.0f;
  u32 m_caption = kNoCaption;
  bool m_initialised = false;
};

// The free queries: false when no director exists.
namespace event_director {
inline bool IsPlaying() { return CEventDirectorState::IsPlaying(); }
inline bool IsTalkBoxOpen() { return CEventDirectorState::IsTalkBoxOpen(); }
}  // namespace event_director
