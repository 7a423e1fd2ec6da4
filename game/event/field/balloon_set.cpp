/*
 * Shows short spoken lines over people's heads with a fixed pool of HUD boxes. Init gets the boxes
 * through the event services; Open takes a free one, fetches and measures the text, places the box
 * at the projected head and marks the person as talking. Closing a balloon undoes that mark, while
 * Update and Draw pass time and drawing on to the boxes. A person's speech timer and cooldown hold
 * back the next balloon even when a box is free.
 */
#include "game/event/field/balloon_set.h"
#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_services.h"
#include "game/ui/text/text_printer.h"

CBalloonSet* g_pBalloonSet = nullptr;

namespace {

constexpr u32 kClosed = 3;
constexpr u32 kBalloonReleased = 2;
constexpr u32 kNoVoice = 65535;

}  // namespace

CBalloonSet* CBalloonSet::Make(orgl::IMemoryAllocator* allocator, IFieldWorld& world) {
  CBalloonSet* set = allocator ? orgl::NewObject<CBalloonSet>(allocator, orgl::kAllocTagGame, &world) : nullptr;
  if (set) set->m_allocator = allocator;
  return set;
}

void CBalloonSet::Free(CBalloonSet* set) {
  if (!set) return;
  assert(g_pBalloonSet != set && "its owner takes the set out of its slot first");
  orgl::DeleteObject(set->m_allocator, set);
}

bool CBalloonSet::Init() {
  IEventFieldHud* hud = GetEventFieldHud();
  if (!hud) return false;
  for (u32 i = 0; i < kBalloonCount; ++i) {
    SBalloon& b = m_balloons[i];
    // A box already made is kept and only set up again; when one cannot be made, Term also
    // releases those made before it.
    if (!b.box) b.box = hud->CreateBalloonBox();
    if (!b.box) {
      Term();
      return false;
    }
    b.box->Setup(kFadeSeconds, kRects[i], kTextOriginX, kTextOriginY);
  }
  return true;
}

void CBalloonSet::Term() {
  for (SBalloon& b : m_balloons) {
    if (b.box) b.box->Release();
    // Cleared so that a second Term, such as the destructor's, releases nothing twice.
    b = SBalloon{};
  }
}

// Each refusal comes before the first write, so false leaves person and boxes unchanged. A
// negative message has no text but still claims a box and starts the timer; Draw skips that box.
bool CBalloonSet::Open(i32 message, CCharacter* c) {
  if (!c) return false;
  const COfficer* officer = m_world->OfficerOf(c);
  if (officer && officer->moveMode == kEscortMoveMode) return false;
  orgl::S_FLOAT_VECTOR4 head = c->m_position;
  head.y += c->m_height * c->m_scale;
  head.w = 1.0f;
  f32 px = 0.0f, py = 0.0f, depth = 0.0f;
  // The negated range also refuses a NaN depth.
  if (!m_world->Project(head, &px, &py, &depth) || !(depth >= 0.0f && depth <= 1.0f)) return false;
  // A head at py 0.5 lands on y 270 in the full view and on 135 in split view.
  const f32 half = m_world->IsSplitView() ? 270.0f : 540.0f;
  const f32 x = 960.0f + 960.0f * px, y = half - half * py;

  SBalloon* balloon = nullptr;
  for (SBalloon& b : m_balloons) {
    if (!b.box) continue;
    const u32 state = b.box->GetBoxState();
    // A box still closing (2) counts as free and may be taken over.
    if (state != 1 && state != 0) {
      balloon = &b;
      break;
    }
  }
  if (!balloon || c->m_speech.timer > 0.0f || c->m_speech.cooldown > 0.0f) return false;

  const char* text = nullptr;
  if (GetGameMode() == 3) {
    if (message >= 0) text = m_world->BattleText(message);
  } else if (message >= 0) {
    u32 voiceNumber = kNoVoice;
    text = m_world->ConversationText(c, static_cast<u32>(message), &voiceNumber);
    if (text && voiceNumber < kNoVoice && officer) {
      const i32 voice = m_world->FindVoice(officer->person, voiceNumber);
      if (voice >= 0) m_world->PlayVoice(voice, c);
    }
  }
  balloon->hasText = text ? 1 : 0;
  if (!text) text = "";

  // The printer is shared, so its settings are put back after measuring.
  const f32 savedSize = g_TextPrinter.size, savedHeight = g_TextPrinter.lineHeight;
  g_TextPrinter.size = 30.0f;
  g_TextPrinter.lineHeight = 42.0f;
  u32 width = 0, height = 0;
  g_TextPrinter.MeasureSize(text, &width, &height, 1);
  g_TextPrinter.size = savedSize;
  g_TextPrinter.lineHeight = savedHeight;

  const f32 time = m_world->FieldParam(4);
  balloon->displayTime = time;
  c->m_speech.timer = time;
  // Text measuring 200 by 42 gives a box of 245 by 60.
  const f32 rect[4] = {x, y, static_cast<f32>(width) + 45.0f, static_cast<f32>(height) + 18.0f};
  balloon->character = c;
  balloon->box->Open(text, rect);
  c->m_inConversation = 1;
  return true;
}

void CBalloonSet::Close(SBalloon& b) {
  b.box->Close();
  if (CCharacter* c = b.character) {
    c->m_inConversation = 0;
    c->m_speech.state = kBalloonReleased;
    c->m_lookTarget = nullptr;
  }
}

void CBalloonSet::CloseAll() {
  for (SBalloon& b : m_balloons)
    if (b.box && b.box->GetBoxState() < kClosed) Close(b);
}

// A closed balloon keeps its person, so the state test stops a later call from clearing that
// person's flags again.
void CBalloonSet::CloseFor(const CCharacter* c) {
  for (SBalloon& b : m_balloons)
    if (b.box && b.character == c && b.box->GetBoxState() <= 2) Close(b);
}

void CBalloonSet::Update(f32 seconds) {
  for (SBalloon& b : m_balloons)
    if (b.box) b.box->Step(seconds * 60.0f);
}

void CBalloonSet::Draw(u32 layer) {
  for (SBalloon& b : m_balloons)
    if (b.box && b.box->GetBoxState() != kClosed && b.hasText) b.box->Draw(layer);
}
