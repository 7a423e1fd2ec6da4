/*
 * Turns calls from the talk's owner into the state of a set of 2-D parts: text box, choice menu,
 * title card, overlay, person caption and the shared caption bar. Init binds the table and creates
 * the menu, LoadResources brings in the sprites, and the Show methods set up what to present.
 * Update then moves the parts, the waits and the choice state forward, and Draw renders what the
 * visibility flags allow. The setters for auto, fast-forward and skip only store flags, which
 * later calls read.
 */
#include "game/event/talk/talk_message_window.h"

#include <algorithm>
#include <cstring>

#include "game/data/roster_data.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kLayerParts = 7, kLayerOverlay = 2, kLayerText = 13;
constexpr f32 kTypewriterInterval = 0.02f;
constexpr f32 kNormalWait = 0.5f;
constexpr f32 kTitleSoundDelay = 1.0f;
constexpr f32 kTitleEarlyClose = 0.083333336f;
constexpr f32 kMaxTypewriterStep = 59.0f;
constexpr u32 kFallbackSheetSprites = 16;
constexpr f32 kVirtualWidth = 1920.0f, kVirtualHeight = 1080.0f;

// NUL-terminated copy cut to the buffer.
template <u32 N>
void CopyCut(char (&out)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

const char* CopySpecialActorName(const CCharaLookRecord* record, char (&out)[33]) {
  if (!record) return nullptr;
  const char* name = reinterpret_cast<const char*>(record->bytes + CCharaLookRecord::kNameOffset);
  const size_t n = strnlen(name, CCharaLookRecord::kNameSize);
  std::memcpy(out, name, n);
  out[n] = 0;
  return out;
}

CTalkMessageWindow::CTalkMessageWindow() { m_text.typewriter = 1; }

CTalkMessageWindow::~CTalkMessageWindow() { DestroyChoiceMenu(); }

// Frees through m_allocator, so Init has to call it before taking a new allocator.
void CTalkMessageWindow::DestroyChoiceMenu() {
  if (!m_choices) return;
  CMenuObject::Destroy(m_allocator, m_choices);
  m_choices = nullptr;
}

void CTalkMessageWindow::SetCaption(u32 id) {
  // Kept even without a caption bar, since later caption choices compare against this id.
  m_captionId = id;
  if (g_pCaptionBar) g_pCaptionBar->SetMessage(id);
}

void CTalkMessageWindow::Init(CTalkMessageTable* table, orgl::IMemoryAllocator* allocator) {
  DestroyChoiceMenu();
  m_table = table;
  m_allocator = allocator;
  m_settings[0] = 1, m_settings[1] = 0, m_settings[2] = ~0u;
  m_currentMessage = 0;
  m_speakerId = -1;
  m_textLength = 0;
  m_advanceWait = kNormalWait;
  m_titleSoundCountdown = 0.0f;
  m_speakerName[0] = 0;
  m_choiceState = eNO_CHOICE;
  m_textVisible = 0;
  m_fastForward = m_auto = 0;
  m_skipOffer[0] = m_skipOffer[1] = 0;
  m_captionVisible = 0;
  m_captionShown = 0;
  m_captionId = kCaptionNone;
  m_drawEnabled = m_overlayEnabled = m_presentationEnabled = 1;
  m_choices = CEventChoiceWindow::Create(allocator, m_group);
  if (m_choices && g_pCaptionBar) g_pCaptionBar->Hide();
}

void CTalkMessageWindow::LoadResources(u32 talkNumber, u32 talkKind, u32 setting0, u32 nameSubstitution,
                                       u32 setting2) {
  m_talkNumber = talkNumber;
  m_talkKind = talkKind;
  m_settings[0] = setting0, m_settings[1] = nameSubstitution, m_settings[2] = setting2;
  if (!LoadSheet()) m_drawEnabled = 0;
}

bool CTalkMessageWindow::LoadSheet() {
  if (!m_group.IsEmpty()) m_group.Unload();
  const u32 rows = GetSpriteRectCount(kEventSheetId);
  if (!m_group.LoadOne(kEventSheetId, rows ? rows : kFallbackSheetSprites)) return false;
  // A false poll counts as failure at once; nothing here waits for the sheet.
  if (!m_group.Poll()) {
    m_group.Unload();
    return false;
  }
  return true;
}

void CTalkMessageWindow::Term() {
  m_overlay.Close();
  m_caption.Close();
  DestroyChoiceMenu();
  m_table = nullptr;
  m_title.image = nullptr;
  m_group.Unload();
  m_text.Clear();
  m_text.Stop();
  m_text.SetSpeaker(-1);
  m_text.SetName(nullptr);
  m_textVisible = 0;
  m_drawEnabled = 1;
  m_fastForward = m_auto = 0;
  m_captionVisible = 0;
  m_choiceState = eNO_CHOICE;
  m_advanceWait = kNormalWait;
}

// Seconds to hold a message in auto mode: 2 plus one per 60 bytes of text, at most 4. An empty
// text waits 2, 90 bytes 3.5, and 120 bytes or more 4.
f32 CTalkMessageWindow::AutoWait() const {
  return 2.0f + std::min(std::max(static_cast<f32>(m_textLength) / 60.0f, 0.0f), 2.0f);
}

// Returns the table's own string, or `buffer` when a name was put in, so the buffer must live as
// long as the result is used. Callers check m_table first. Only text that goes through the buffer
// is cut to 511 bytes.
const char* CTalkMessageWindow::TextFor(i32 index, u32 talkKind, char (&buffer)[kTextBytes]) {
  const char* text = m_table->GetText(index);
  if (talkKind != 1 || !m_host) return text;
  const char* token = m_host->GetNameToken();
  const char* name = m_host->GetSpecialActorName();
  if (!token || !name) return text;
  CopyCut(buffer, text);
  ReplaceAll(buffer, kTextBytes, token, name);
  return buffer;
}

void CTalkMessageWindow::ShowMessage(i32 index, u32 speakerId, i32 expression, i32 motion, u32 talkKind) {
  // Only the low 16 bits count, read as signed: 65535 becomes -1 and so message 0, 65541 becomes
  // message 5.
  const i16 signedIndex = static_cast<i16>(index);
  const u32 message = CTalkMessageTable::ClampIndex(signedIndex);
  m_currentMessage = message;

  if (m_table) {
    char buffer[kTextBytes];
    const char* text = m_table->GetText(static_cast<i32>(message));
    // Measured before the name goes in, so the auto wait follows the length of the file's text.
    m_textLength = static_cast<u32>(std::strlen(text));
    text = TextFor(static_cast<i32>(message), talkKind, buffer);
    m_text.Clear();
    m_text.typewriter = 1;
    m_text.AddText(text, 0);
  }

  // Without a speaker the box loses its name and portrait, but m_speakerId and m_speakerName keep
  // the last speaker's values.
  if ((speakerId & 0xFFFFu) == kNoSpeaker) {
    m_text.SetSpeaker(-1);
    m_text.SetName(nullptr);
  } else {
    // With portraits off, GetSpeakerId reports 9999 and the box gets -1, while the name is still
    // set.
    m_speakerId = m_portraitsEnabled ? static_cast<i32>(speakerId) : kNameOnly;
    m_text.SetSpeaker(m_speakerId == kNameOnly ? -1 : m_speakerId);
    CopyCut(m_speakerName, m_table ? m_table->GetSpeaker(static_cast<i32>(message)) : "");
    if (m_settings[1] != 0 && m_host) {
      const char* chosen = m_host->GetChosenPersonName();
      const char* standIn = m_host->GetStandInPersonName();
      if (chosen && standIn) ReplaceAll(m_speakerName, kNameBytes, chosen, standIn);
    }
    m_text.SetName(m_speakerName);
    i32 portrait = expression >= -1 && expression <= 5 ? MapExpression(expression, {0, 0}).portrait : 0;
    // These two motions override the expression's portrait: expression 1 with motion 7 gives 4,
    // not 1.
    if (motion == 18 || motion == 7) portrait = 4;
    m_text.SetVariant(portrait);
  }

  // A box already open is left alone, so a following message does not open it again.
  if (!m_text.IsBoxVisible() || m_text.textState == CMenuFadePanel::kFadingOut) m_text.Open();

  if (m_host && m_host->IsOnline()) {
    if (!CaptionShows(kCaptionNormal)) SetCaption(kCaptionNormal);
  } else if (!SkipOffered()) {
    if (!CaptionShows(kCaptionNormal) && !CaptionShows(kCaptionAuto)) SetCaption(kCaptionNormal);
  } else if (!m_captionVisible || (m_captionId != kCaptionNormalSkip && m_captionId != kCaptionAutoSkip)) {
    SetCaption(kCaptionNormalSkip);
  }

  m_advanceWait = m_auto && !m_fastForward ? AutoWait() : kNormalWait;
  m_text.secondsPerChar = kTypewriterInterval;
}

void CTalkMessageWindow::ShowChoices(u32 count, const u16* indexes) {
  if (!m_choices) return;
  m_choices->Clear();
  for (u32 k = 0; k < count && k < CEventChoiceWindow::kMaxChoices; ++k) {
    const i32 index = static_cast<i32>(CTalkMessageTable::ClampIndex(indexes[k]));
    const char* text = "";
    // Each row has its own buffer because the rows are on show together. The kind comes from
    // SetTalk or LoadResources, not from the last ShowMessage, so it must be set before this call.
    if (m_table) text = TextFor(index, m_talkKind, m_choiceTexts[k]);
    m_choices->AddChoice(text);
  }
  m_choices->OpenAt(0);
  m_choiceDecided = 0;
  m_choiceState = eCHOICES_SHOWN;
  SetCaption(SkipOffered() ? kCaptionChoicesSkip : kCaptionChoices);
}

// The state stays at taken until Update finds the menu no longer busy, then becomes closed.
// Without a menu the state does not change.
u16 CTalkMessageWindow::TakeChoice() {
  if (!m_choices) return static_cast<u16>(kNoChoice);
  const u16 row = static_cast<u16>(m_choices->cursor);
  m_choices->Close();
  m_choiceState = eCHOICE_TAKEN;
  SetCaption((m_host && m_host->IsOnline()) || SkipOffered() ? kCaptionNormalSkip : kCaptionNormal);
  return row;
}

bool CTalkMessageWindow::IsChoiceDecided() const {
  return m_choices && m_choices->IsOpen() && m_choiceDecided != 0;
}

void CTalkMessageWindow::RevealAll() {
  // Has to be read before the reset. In auto mode, cutting a reveal short still leaves the wait of
  // 2 to 4 seconds; a call on finished text drops it to 0.
  const bool wasRevealing = m_text.IsRevealing();
  m_text.ResetReveal();
  m_advanceWait = m_auto && wasRevealing ? AutoWait() : 0.0f;
}

void CTalkMessageWindow::CloseText() {
  m_text.Close();
  m_advanceWait = 0.0f;
  if (g_pCaptionBar) g_pCaptionBar->Close();
}

void CTalkMessageWindow::ShowTitleCard(u32 talkKind, u32 talkNumber) {
  m_title.SetImage(static_cast<i32>(talkKind), talkNumber);
  m_title.earlyFade = 0.0f;
  m_title.Open();
  // Counted down in scaled time, so at a speed factor of 10 the sound comes after a tenth of a
  // second.
  m_titleSoundCountdown = kTitleSoundDelay;
  m_overlay.Open();
}

void CTalkMessageWindow::DismissTitle() {
  // The guard keeps repeated calls from restarting the early close. A title sound still waiting is
  // cancelled below.
  if (m_title.IsOpen() && !(m_title.earlyFade > 0.0f)) m_title.earlyFade = kTitleEarlyClose;
  m_titleSoundCountdown = 0.0f;
  m_captionVisible = m_presentationEnabled != 0 ? 1 : 0;
}

void CTalkMessageWindow::SetupPersonCaption(i32 kind, u32 personA, u32 personB, f32 x, f32 y) {
  m_caption.kind = kind;
  m_caption.SetTexts(personA, personB);
  // The floor of 1 avoids a division by zero. x = 640 in a 1280-wide picture becomes 960 in the
  // 1920-wide layout.
  const f32 width = static_cast<f32>(std::max<u32>(UiResolutionWidth(), 1));
  const f32 height = static_cast<f32>(std::max<u32>(UiRenderHeight(), 1));
  m_caption.position[0] = x * kVirtualWidth / width;
  m_caption.position[1] = y * kVirtualHeight / height;
  m_caption.Open();
}

void CTalkMessageWindow::Update(f32 scaledSeconds, f32 seconds) {
  // Thirtieths of a second in both frame modes.
  const f32 step = 30.0f * scaledSeconds;
  const f32 plainStep = 30.0f * seconds;
  m_caption.Step(step);
  m_overlay.Step(step * 0.5f);
  m_title.Step(step);

  if (m_titleSoundCountdown > 0.0f) {
    m_titleSoundCountdown -= scaledSeconds;
    if (m_titleSoundCountdown <= 0.0f) {
      if (m_host) m_host->PlaySe(kTitleSound);
      m_titleSoundCountdown = 0.0f;
    }
  }
  if (!m_captionVisible && m_title.IsHidden()) m_captionVisible = m_presentationEnabled != 0 ? 1 : 0;

  if (m_fastForward) {
    m_text.indicatorMode = 2;
  } else {
    const bool skip = SkipOffered();
    const u32 caption = m_auto ? (skip ? kCaptionAutoSkip : kCaptionAuto) : (skip ? kCaptionNormalSkip : kCaptionNormal);
    m_text.indicatorMode = m_auto ? 1 : 0;
    if (m_captionId != caption) SetCaption(caption);
  }

  // Fast-forward reveals four times as fast, not ten.
  const f32 typewriter = std::min(m_fastForward ? step / 10.0f * 4.0f : step, kMaxTypewriterStep);
  // Saved before StepBox so that its step cannot set the fade's pace. At 1/30 s per frame the fade
  // loses 1/60 each time, so 1.0 takes two seconds at normal speed and in fast-forward alike.
  const f32 nameFade = m_text.crossFadeTimer;
  m_text.StepBox(typewriter);
  // The name fade runs on real time, whatever the reveal's speed.
  if (nameFade > 0.0f) m_text.crossFadeTimer = std::max(nameFade - plainStep / 60.0f, 0.0f);

  if (!m_text.IsRevealing()) m_advanceWait -= scaledSeconds;

  if (m_choices) {
    m_choices->Step(step);
    if (m_choiceState == eCHOICE_TAKEN && !m_choices->IsBusy()) m_choiceState = eCHOICE_CLOSED;
  }
  if (g_pCaptionBar) g_pCaptionBar->Step(step);
}

// The flags hide parts without stopping them: Update steps them all the same. The overlay needs
// both its own flag and the presentation flag.
void CTalkMessageWindow::Draw() {
  if (!m_drawEnabled) return;
  m_caption.Render(kLayerParts);
  if (m_overlayEnabled && m_presentationEnabled) m_overlay.Render(kLayerOverlay);
  m_title.Render(kLayerParts);
  if (m_textVisible) m_text.Render(kLayerText);
  if (m_captionVisible && g_pCaptionBar) g_pCaptionBar->Render(kLayerText);
  if (m_choices) m_choices->Render(kLayerParts);
}
