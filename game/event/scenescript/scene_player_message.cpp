/*
 * Shows one scene message at a time in a text box with speaker name, portrait and caption bar, and
 * times how long it holds the script. Load brings in the text table and sprite sheets, ShowMessage
 * fills and opens the box, and Update runs the typewriter and then counts down m_advanceWait.
 * IsBusy combines those two phases, so a caller can tell when the message may be left. Auto mode
 * changes the length of the wait, the caption and the indicator.
 */
#include "game/event/scenescript/scene_player_message.h"

#include <algorithm>
#include <cstring>

#include "game/data/chara_rules.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/caption_bar.h"

namespace {

constexpr f32 kNormalWait = 0.5f;
constexpr f32 kMaxTypewriterStep = 59.0f;
constexpr u32 kFallbackSprites = 16;
constexpr u32 kMaxVariants = 5;
// The sheet and five variants of each portrait.
constexpr u32 kMaxRequests = 1 + CScenePlayerMessage::kMaxPortraits * kMaxVariants;

template <u32 N>
void CopyCut(char (&out)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

S_UI_GROUP_FILE SheetRequest(u32 fileId) {
  S_UI_GROUP_FILE file;
  file.fileId = fileId;
  const u32 rows = GetSpriteRectCount(fileId);
  // A sheet without known sprite rectangles still asks for 16 sprites, so the request is never for
  // zero.
  file.spriteCount = rows ? rows : kFallbackSprites;
  file.compressed = 1;
  return file;
}

}  // namespace

bool CScenePlayerMessage::Load(u32 scriptNumber, const u16* persons, const u32* kinds, u32 count) {
  m_table.Unload();
  m_table.Init(nullptr);
  // Any kind but 0 takes the id as it is.
  if (!m_table.Load(scriptNumber + kFileBase, 1)) return false;

  S_UI_GROUP_FILE requests[kMaxRequests];
  u32 n = 0;
  requests[n++] = SheetRequest(kSheetId);
  for (u32 p = 0; p < count && p < kMaxPortraits; ++p) {
    // Both this clamp and the kMaxPortraits test keep n within requests: one sheet plus 20 persons
    // with 5 variants is 101 entries.
    const u32 kind = std::min(kinds[p], kMaxVariants);
    for (u32 v = 0; v < kind; ++v) requests[n++] = SheetRequest(GetPersonAssetFileId(persons[p], v));
  }
  m_group.Unload();
  if (!m_group.Load(requests, n, nullptr) || !m_group.Poll()) {
    m_group.Unload();
    m_loaded = 0;
    return false;
  }
  m_loaded = 1;
  return true;
}

void CScenePlayerMessage::Reset() {
  m_currentMessage = 0;
  m_speaker = -1;
  m_textLength = 0;
  m_advanceWait = kNormalWait;
  m_speakerName[0] = 0;
  m_textVisible = 0;
  m_captionVisible = 0;
  m_captionId = kCaptionNone;
  m_text.Clear();
  m_text.Stop();
  m_text.SetSpeaker(-1);
  m_text.SetName(nullptr);
  m_text.side = 0;
}

void CScenePlayerMessage::Term() {
  // Has to come before Reset, which clears m_captionVisible.
  if (m_captionVisible && g_pCaptionBar) g_pCaptionBar->Close();
  Reset();
  m_table.Unload();
  m_group.Unload();
  m_auto = 0;
  m_loaded = 1;
}

void CScenePlayerMessage::SetCaption(u32 id) {
  m_captionId = id;
  m_captionVisible = 1;
  if (g_pCaptionBar) g_pCaptionBar->SetMessage(id);
}

// Reading time for auto mode: 2 s plus 1 s per 60 bytes of text, the extra capped at 2 s. 90 bytes
// wait 3.5 s; 120 or more wait 4 s.
f32 CScenePlayerMessage::AutoWait() const {
  return 2.0f + std::min(static_cast<f32>(m_textLength) / 60.0f, 2.0f);
}

void CScenePlayerMessage::ShowMessage(i32 index, u32 speaker, u32 expression) {
  const u32 message = CTalkMessageTable::ClampIndex(index);
  m_currentMessage = message;
  const char* text = m_table.GetText(static_cast<i32>(message));
  m_textLength = static_cast<u32>(std::strlen(text));
  m_text.Clear();
  m_text.typewriter = 1;
  m_text.AddText(text, 0);

  if ((speaker & 0xFFFFu) == kNoSpeaker) {
    m_speaker = -1;
    m_text.SetSpeaker(-1);
    m_text.SetName(nullptr);
  } else {
    m_speaker = static_cast<i32>(speaker);
    // 9999 still fills in the name below, but the box gets -1 and so no portrait.
    m_text.SetSpeaker(m_speaker == kNoPortrait ? -1 : m_speaker);
    CopyCut(m_speakerName, m_table.GetSpeaker(static_cast<i32>(message)));
    m_text.SetName(m_speakerName);
    // The expression goes to the box as it is; none is the first picture.
    m_text.SetVariant(expression == 65535 ? 0 : static_cast<i32>(expression));
  }

  // Consecutive messages reuse an open box; it is opened again only when gone or already fading
  // out.
  if (!m_text.IsBoxVisible() || m_text.textState == CMenuFadePanel::kFadingOut) m_text.Open();
  if (!(m_captionVisible && (m_captionId == kCaptionNormal || m_captionId == kCaptionAuto)))
    SetCaption(kCaptionNormal);
  m_advanceWait = m_auto ? AutoWait() : kNormalWait;
}

void CScenePlayerMessage::CloseText() {
  m_text.Close();
  m_advanceWait = 0.0f;
  if (g_pCaptionBar) g_pCaptionBar->Close();
  m_captionVisible = 0;
}

void CScenePlayerMessage::CloseTextSide(bool alternate) {
  CloseText();
  m_text.side = alternate ? 1 : 0;
}

void CScenePlayerMessage::RevealAll() {
  // Read before ResetReveal touches the state. In auto mode a call during the typewriter starts
  // the reading wait, while a later call ends that wait at once; in manual mode the wait is always
  // dropped.
  const bool wasRevealing = m_text.IsRevealing();
  m_text.ResetReveal();
  m_advanceWait = m_auto && wasRevealing ? AutoWait() : 0.0f;
}

void CScenePlayerMessage::Update(f32 seconds) {
  // The box's parts count thirtieths of a second.
  const f32 step = 30.0f * seconds;
  m_text.indicatorMode = m_auto ? 1 : 0;
  const u32 caption = m_auto ? kCaptionAuto : kCaptionNormal;
  if (m_captionVisible && m_captionId != caption) SetCaption(caption);
  // The name's cross-fade counts in seconds, unlike the box's step, so its value is saved and, if
  // it was running, written back reduced by the real time.
  const f32 nameFade = m_text.crossFadeTimer;
  m_text.StepBox(std::min(step, kMaxTypewriterStep));
  if (nameFade > 0.0f) m_text.crossFadeTimer = std::max(nameFade - seconds, 0.0f);
  // The wait starts to run only once the text is fully revealed. It may fall below zero, which
  // IsBusy treats as finished.
  if (!m_text.IsRevealing()) m_advanceWait -= seconds;
  if (g_pCaptionBar) g_pCaptionBar->Step(step);
}

void CScenePlayerMessage::Draw() {
  if (!m_loaded) return;
  if (m_textVisible) m_text.Render(kLayer);
  if (m_captionVisible && g_pCaptionBar) g_pCaptionBar->Render(kLayer);
}
