/*
 * Runs a conversation as two parts that advance separately. Update steps the talk box and moves
 * through the queued lines on a press or in skip mode, while UpdateCamera blends the director's
 * camera and, once a blend back has run out, calls FinishTalk to release the talkers. The two meet
 * in m_blendState and m_blendTimer, which the start and end methods set. Lines have to be added
 * before StartTalk, which does nothing without one; Init comes before the talk box is used and
 * Term before destruction.
 */
#include "game/event/field/event_director.h"
#include <cassert>
#include <cmath>
#include <cstring>
#include "engine/core/memory.h"
#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/war_records.h"
#include "game/event/event_marker_list.h"
#include "game/event/event_services.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"
#include "game/data/sequence_flags.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Compared with squared lengths, so two points less than about 0.0035 apart count as one place.
constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr f32 kDegrees = 0.017453292f;
constexpr u32 kGenericSpeaker = 1934;
constexpr u32 kCustomPerson = 1439;
constexpr u32 kLastNamedPerson = 1933;
constexpr u32 kGlossaryTerms = 500;
// Bases of two flag ranges indexed by glossary term: term 12 uses 8157 for known and 10157 for
// read, and the 500 terms end at 8644 and 10644.
constexpr u32 kKnownFlag = 8145, kReadFlag = 10145;
constexpr u32 kNameBytes = 256;
constexpr u32 kSkipIconOn = 2;
constexpr u16 kMotionTurn = 920, kMotionTalk = 1600, kMotionTalkLarge = 901;
constexpr i32 kGestureNone = 65535;  // a line's gesture index that plays none

void SetDistanceValue(f32 value) {
  if (g_pGameResourceManager) g_pGameResourceManager->distanceValue = value;
}

void CloseFieldMenuPage() {
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->CloseLastPage();
}

void OpenFieldMenuPage() {
  if (IEventFieldHud* hud = GetEventFieldHud()) hud->OpenLastPage();
}

// Unit direction on the ground plane, with height ignored: an offset of x 3, z 4 gives 0.6 and
// 0.8. Points in the same place give +z, which avoids a division by zero.
S_FLOAT_VECTOR4 GroundDirection(const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to) {
  const f32 x = to.x - from.x, z = to.z - from.z;
  const f32 lengthSq = x * x + z * z;
  if (lengthSq < kEpsilon) return {0.0f, 0.0f, 1.0f, 0.0f};
  const f32 inv = 1.0f / std::sqrt(lengthSq);
  return {x * inv, 0.0f, z * inv, 0.0f};
}

// UpdateCamera passes eye and target points here, not rotations, and their w goes in with the
// other three components. t is the weight of b.
S_FLOAT_VECTOR4 Slerp(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 t) {
  const orgl::S_FLOAT_QUATERNION qa{a.x, a.y, a.z, a.w}, qb{b.x, b.y, b.z, b.w};
  orgl::S_FLOAT_QUATERNION out;
  QuatSlerp(&out, &qa, &qb, t);
  return {out.x, out.y, out.z, out.w};
}

bool Pressed(u32 bits) { return (EventPressedButtons(0) & bits) != 0; }

}  // namespace

// The director keeps the allocator that made it, since Destroy frees it through the same one. The
// talk box is not ready until Init has succeeded.
CEventDirector* CEventDirector::Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world) {
  CEventDirector* director =
      allocator ? orgl::NewObject<CEventDirector>(allocator, orgl::kAllocTagGame, &world) : nullptr;
  if (!director) return nullptr;
  director->m_allocator = allocator;
  return director;
}

void CEventDirector::Destroy(CEventDirector* director) {
  if (!director) return;
  director->Term();
  orgl::DeleteObject(director->m_allocator, director);
}

CEventDirector::CEventDirector(IFieldWorld* world) : m_world(world) {
  assert(world);
  ResetTerms();
}

CEventDirector::~CEventDirector() { assert(!m_initialised && "Term before the director goes"); }

bool CEventDirector::Init(orgl::IMemoryAllocator* allocator) {
  CCharacter* first = m_world->FirstPlayerCharacter();
  m_camera.SetCharacter(first);
  // Preset view in case the world reports none; eye and target differ so that the camera has a
  // direction to look in.
  S_FLOAT_VECTOR4 eye{0.0f, 0.0f, -1.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  m_world->GameCameraView(&eye, &target);
  m_camera.Setup(eye, target, CSceneCamera::kDefaultNear, CSceneCamera::kDefaultFar, kFieldOfView, 0.0f,
                 16.0f / 9.0f);
  if (!m_talkBox.Init(allocator)) return false;
  // Set only once the box exists: after a failed Init, Term has nothing to undo and the
  // destructor's assertion still holds.
  m_initialised = true;
  m_talkBox.fadeDuration = 0.15f;
  m_talkBox.SetRect(kBoxX, kBoxY, kBoxW, kBoxH);
  m_talkBox.SetTextOffset(kTextX, kTextY);
  m_talkBox.textState = CNoticeLayout::kClosed;
  m_talkBoxAllocator = allocator;
  ResetTerms();
  return true;
}

void CEventDirector::Term() {
  if (!m_initialised) return;
  m_talkBox.Term(m_talkBoxAllocator);
  m_initialised = false;
}

// -1 marks an empty slot or no term, because 0 is a valid glossary index.
void CEventDirector::ResetTerms() {
  for (i32& t : m_terms) t = -1;
  m_termCount = 0;
  m_highlightedTerm = -1;
  m_speakerTerm = -1;
  m_glossarySource = kGlossaryNone;
}

void CEventDirector::ResetLines() {
  for (TalkLine& line : m_lines) line = TalkLine{};
  m_lineCount = 0;
  m_currentLine = 0;
  m_linesPresent = 0;
}

void CEventDirector::AddTalkLine(u32 speaker, const char* text, u32 reserved0, i32 gesture, u32 reserved1,
                                 u32 portrait, i32 voice) {
  // This comes before the log entry is written, so a line that finds the array full is missing
  // from the log as well.
  if (m_lineCount >= static_cast<i32>(kMaxLines)) return;
  TalkLine& line = m_lines[m_lineCount];
  line.speaker = speaker;
  // Only the pointer is kept, so the text must stay alive until ResetLines. Null becomes an empty
  // string, which spares the later readers a check.
  line.text = text ? text : "";
  line.reserved0 = reserved0;
  line.gesture = gesture;
  line.reserved1 = reserved1;
  // The portrait counts for speakers 0 to 99 and for person 1439. Speaker 250 with portrait 3 is
  // stored with 0.
  line.portrait = (speaker < 100 || speaker == kCustomPerson) ? portrait : 0;
  line.voice = voice;
  ++m_lineCount;
  m_linesPresent = 1;

  // The log record holds the person id in its first four bytes and the text from byte 8 on; the
  // rest stays zero. The copy is limited to the room after those eight bytes.
  u8 record[kLogRecordSize] = {};
  std::memcpy(record, &speaker, 4);
  CTextPrinter::CopyText(reinterpret_cast<char*>(record + 8), kLogRecordSize - 8, line.text);
  g_ProgressData.PushLogEntry(record);
}

void CEventDirector::OpenTalkBox() {
  m_talkBox.typewriter = 1;
  m_talkBox.Open();
}

void CEventDirector::CloseTalkBox() {
  m_talkBox.Close();
  m_talkBox.ClearTexts();
  m_talkBox.Clear();
}

// Shows the current line, then settles camera and actors. With a partner and keepCamera 0 the rest
// passes to SetTalkActors, which frames the view again if frame is 1. Without a queued line
// nothing changes, not even the speaker.
void CEventDirector::StartTalk(CCharacter* speaker, CCharacter* partner, u32 frame, u32 keepCamera,
                               u32 ownsConversation, u32 turnMode, u32 close) {
  if (m_lineCount <= 0) return;
  CloseFieldMenuPage();
  m_speaker = speaker;
  m_partner = partner;
  ShowLine();
  OpenTalkBox();
  m_talkState = 1;
  // Framing needs a partner and no blend back in progress. A frame of 0 records that this talk
  // left the view unframed, which ReturnCamera later uses to choose where its blend starts.
  if ((m_cameraCaptured || keepCamera == 0) && m_blendState != kBlendBack && frame == 1 && partner) {
    FrameTalkCamera(0, 1, close);
    m_blendState = kBlendIn;
    m_unframed = 0;
  } else if (frame == 0) {
    m_unframed = 1;
  }
  m_ownsConversation = ownsConversation;
  if (partner) SetDistanceValue(kTalkDistanceValue);
  SetEventSequenceFlag(kSequenceBitEventTalk, true);
  if (keepCamera == 0 && partner) {
    SetTalkActors(speaker, partner, frame, 1, 1, turnMode, close);
    return;
  }
  // Reached when the camera is kept or there is no partner. A blend that is not idle is replaced
  // by one from the director camera's present place to the game view; a timed move from MoveCamera
  // is left to run.
  if (m_blendState != kIdle && !(m_holdFrames > 0.0f)) {
    m_savedEye = m_camera.eye;
    m_savedTarget = m_camera.target;
    GameView(&m_destEye, &m_destTarget);
    m_blendState = kBlendIn;
    m_playing = 1;
    m_blendTimer = 0.0f;
  }
}

// Frames the speaker against a point, so m_focus must be set before FrameTalkCamera reads it. The
// third argument is ignored. With lines queued the view is framed first; the last call then
// applies the caller's frame, where 0 puts the destination back on the game view.
void CEventDirector::StartTalkAt(CCharacter* speaker, const S_FLOAT_VECTOR4& focus, f32, u32 frame) {
  CloseFieldMenuPage();
  m_focus = focus;
  if (m_lineCount > 0) {
    m_speaker = speaker;
    ShowLine();
    OpenTalkBox();
    FrameTalkCamera(1, 1, 0);
    m_blendState = kBlendIn;
    m_unframed = 0;
    m_talkState = 1;
    m_ownsConversation = 1;
    SetEventSequenceFlag(kSequenceBitEventTalk, true);
  }
  FrameTalkCamera(1, frame, 0);
  if (m_fieldActivity == 0 && GetGameMode() == 0 && m_speaker) RequestTalkMotion(m_speaker);
}

// Classes 0 to 6 play motion 1600; class 7 and above play 901.
void CEventDirector::RequestTalkMotion(CCharacter* c) {
  c->RequestMotion(c->m_spawnRecord.charaClass < 7 ? kMotionTalk : kMotionTalkLarge);
}

// A null speaker changes nothing. turnMode 0 turns the pair through TurnToPartner, 1 gives the
// partner a fixed facing from its officer's direction, and other values leave the facings as they
// are.
void CEventDirector::SetTalkActors(CCharacter* speaker, CCharacter* partner, u32 frame, u32 keepOwnsConversation,
                                   u32 keepUnframed, u32 turnMode, u32 close) {
  if (!speaker) return;
  m_speaker = speaker;
  m_partner = partner;
  if (frame == 1 && partner) {
    FrameTalkCamera(0, 1, close);
    m_blendState = kBlendIn;
  }
  if (keepOwnsConversation == 0) m_ownsConversation = 0;
  if (keepUnframed == 0) m_unframed = 0;
  if (!partner) return;
  if (turnMode == 0) {
    TurnToPartner(speaker, partner);
  } else if (turnMode == 1) {
    static constexpr f32 kPi = 3.14159265f;
    // Angles by officer direction, measured from +z toward +x: direction 0 gives pi/2 and faces
    // +x, direction 6 gives 0 and faces +z. A direction of 8 or more keeps the present facing.
    static constexpr f32 kDirections[8] = {kPi / 2, 3 * kPi / 4, kPi, -3 * kPi / 4, -kPi / 2, -kPi / 4, 0.0f, kPi / 4};
    const COfficer* officer = m_world->OfficerOf(partner);
    if (officer && officer->direction < 8) {
      const f32 a = kDirections[officer->direction];
      partner->m_facing = {std::sin(a), 0.0f, std::cos(a), 0.0f};
    }
    partner->m_talkBits |= CCharacter::kTalkFixedFacing;
    partner->m_inConversation = 1;
  }
}

// Locks or frees the partner along with the character of the officer paired with it. It works
// through m_partner, so it has to run before that is cleared.
void CEventDirector::SetPartnerLocks(u32 on) {
  if (!m_partner) return;
  m_partner->m_inConversation = on;
  const COfficer* officer = m_world->OfficerOf(m_partner);
  if (officer && officer->partner)
    if (CCharacter* companion = m_world->CharacterOf(officer->partner)) companion->m_inConversation = on;
}

// The facing of a is set at once; b is only asked to turn by a motion, and only when a stands
// outside its cone of view.
void CEventDirector::TurnToPartner(CCharacter* a, CCharacter* b) {
  if (!a || !b) return;
  a->m_facing = GroundDirection(a->m_position, b->m_position);
  b->m_inConversation = 1;
  if (m_cameraCaptured) {
    const S_FLOAT_VECTOR4 toA = GroundDirection(b->m_position, a->m_position);
    const f32 fx = b->m_facing.x, fz = b->m_facing.z;
    const f32 length = std::sqrt(fx * fx + fz * fz);
    // A facing of zero length counts as looking straight at a, so no turn is asked for.
    const f32 dot = length > 0.0f ? (fx * toA.x + fz * toA.z) / length : 1.0f;
    // Rounding can push the dot product slightly past 1, where acos gives NaN; the clamp prevents
    // that.
    const f32 angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)));
    // The parameter is the full cone in degrees: 120 allows 60, about 1.05 radians, to either
    // side.
    const f32 halfCone = m_world->FieldParam(1) * kDegrees * 0.5f;
    const bool still = b->m_spawnRecord.type == 35;
    if (angle > halfCone && b->Posture() != 38 && !still) b->RequestMotion(kMotionTurn);
    if (!still) RequestTalkMotion(a);
  }
  a->m_talkPartner = b;
  a->m_inConversation = 1;
  a->m_talkBits |= CCharacter::kTalkTalking;
  // Lifts the fixed facing that turnMode 1 may have left on b from an earlier talk.
  b->m_talkBits &= ~CCharacter::kTalkFixedFacing;
  const COfficer* officer = m_world->OfficerOf(b);
  if (officer && officer->partner)
    if (CCharacter* companion = m_world->CharacterOf(officer->partner)) companion->m_inConversation = 1;
}

void CEventDirector::GameView(S_FLOAT_VECTOR4* eye, S_FLOAT_VECTOR4* target) {
  *eye = m_camera.eye;
  *target = m_camera.target;
  m_world->GameCameraView(eye, target);
}

void CEventDirector::SetCamera(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target) {
  m_camera.SetEye(eye);
  m_camera.SetTarget(target);
}

// Works out the two ends of a camera blend, the saved view and the destination, and starts
// playback through m_playing. It does not touch m_blendState, so a caller that wants a blend sets
// that itself.
void CEventDirector::FrameTalkCamera(u32 useFocus, u32 frame, u32 close) {
  if (!m_speaker || (!m_partner && useFocus != 1)) return;
  GameView(&m_savedEye, &m_savedTarget);
  m_camera.SetCharacter(m_world->FirstPlayerCharacter());
  if (m_cameraCaptured) SetCamera(m_savedEye, m_savedTarget);
  const S_FLOAT_VECTOR4 centre = useFocus == 1 ? m_focus : m_partner->m_position;
  if (frame == 0) {
    m_destEye = m_savedEye;
    m_destTarget = m_savedTarget;
    SetCamera(m_savedEye, m_savedTarget);
    m_playing = 1;
    return;
  }
  const S_FLOAT_VECTOR4& s = m_speaker->m_position;
  // The camera looks at the midpoint of the two, and the candidate eye places lie around it,
  // measured from the speaker's direction.
  const S_FLOAT_VECTOR4 m{(s.x + centre.x) * 0.5f, (s.y + centre.y) * 0.5f, (s.z + centre.z) * 0.5f, s.w};
  f32 ox = s.x - m.x, oz = s.z - m.z, oy = s.y - m.y;
  const f32 lengthSq = ox * ox + oy * oy + oz * oz;
  if (lengthSq < kEpsilon) {
    ox = 0.0f, oy = 0.0f, oz = 1.0f;
  } else {
    const f32 inv = 1.0f / std::sqrt(lengthSq);
    ox *= inv, oy *= inv, oz *= inv;
  }
  // A field parameter of 200 gives a radius of 300, or 240 for a close view.
  const f32 r = m_world->FieldParam(0) * 0.5f * (close == 1 ? 2.4f : 3.0f);
  ox *= r, oy *= r, oz *= r;
  static constexpr f32 kCandidates[4] = {-30.0f, 30.0f, -150.0f, 150.0f};
  S_FLOAT_VECTOR4 best{};
  f32 bestDistance = 0.0f;
  // The four places lie 30 degrees to either side of the speaker's end and of the opposite end.
  // The one nearest the game camera's eye wins, which keeps the move short; on a tie the earlier
  // one stays.
  for (u32 i = 0; i < 4; ++i) {
    const f32 a = kCandidates[i] * kDegrees;
    const f32 c = std::cos(a), sn = std::sin(a);
    const S_FLOAT_VECTOR4 p{m.x + ox * c + oz * sn, m.y + oy, m.z + oz * c - ox * sn, m.w};
    const f32 dx = p.x - m_savedEye.x, dy = p.y - m_savedEye.y, dz = p.z - m_savedEye.z;
    const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (i == 0 || d < bestDistance) best = p, bestDistance = d;
  }
  // The height is replaced after the choice: about 0.225 of the radius above the midpoint, so
  // roughly 67 for a radius of 300.
  best.y = m.y + std::sin(kEyeLift) * r;
  best.w = m.w;
  m_destEye = best;
  m_destTarget = m;
  const S_FLOAT_VECTOR4 half{(m.x + best.x) * 0.5f, (m.y + best.y) * 0.5f, (m.z + best.z) * 0.5f, 1.0f};
  const S_FLOAT_VECTOR4 from{m.x, m.y, m.z, 1.0f};
  // Only the half of the sight line next to the midpoint is tested against the stage.
  bool blocked = m_world->HasStage() && m_world->SegmentHitsStage(from, half);
  const f32 obstruction = m_world->CameraObstructionDistance();
  if (obstruction > 0.0f && obstruction < 250.0f) blocked = true;
  if (m_cameraCaptured) SetCamera(m_destEye, m_destTarget);
  // With a blocked view both ends become the game view, so the blend runs its time without moving
  // the camera.
  if (blocked) {
    m_destEye = m_savedEye;
    m_destTarget = m_savedTarget;
  }
  // A camera that is not captured keeps its place: both ends become its present view, whatever was
  // worked out above.
  if (!m_cameraCaptured) {
    m_savedEye = m_destEye = m_camera.eye;
    m_savedTarget = m_destTarget = m_camera.target;
  }
  m_playing = 1;
}

void CEventDirector::ShowLine() {
  if (m_currentLine < 0 || m_currentLine >= m_lineCount) return;
  const TalkLine& line = m_lines[m_currentLine];
  char name[kNameBytes] = {};
  GetPersonDisplayName(line.speaker, name, kNameBytes, true, 0);
  const u32 gameMode = GetGameMode();
  // The text printer expands the line's mark-up when it lays it out, for
  // the box and for the linked terms alike.
  if (gameMode == 0) NoteMentionedTerms(line.speaker, line.text);
  // One line drawn (the text, no choices): a box that draws no line never
  // finishes typing, so neither a single decide nor skip mode moves it on.
  m_talkBox.SetText(line.text, name, 1, static_cast<i32>(line.speaker), line.portrait, "", "", 0);
  // A person who has spoken puts up the marker of its person id: the
  // battle's events can wait for a talk (event condition 74).
  if (line.speaker <= kLastNamedPerson && g_pEventMarkerList)
    (void)g_pEventMarkerList->Set(line.speaker, kEventMarkerShown);

  // The gesture goes to the talker whose officer is the speaking person, the partner being tried
  // first; if neither matches, none plays. A talker whose officer has the proxy bit gets neither
  // the hold nor the motion.
  if (line.gesture >= 0 && line.gesture != kGestureNone && line.speaker != kGenericSpeaker) {
    CCharacter* talker = nullptr;
    const COfficer* partnerOfficer = m_partner ? m_world->OfficerOf(m_partner) : nullptr;
    const COfficer* speakerOfficer = m_speaker ? m_world->OfficerOf(m_speaker) : nullptr;
    if (partnerOfficer && partnerOfficer->person == line.speaker) {
      talker = m_partner;
    } else if (speakerOfficer && speakerOfficer->person == line.speaker) {
      talker = m_speaker;
    }
    const COfficer* record = talker ? m_world->OfficerOf(talker) : nullptr;
    if (talker && !(record && (record->extraBits & kOfficerExtraProxy))) {
      talker->SetBehaviourHold(true);
      if (line.gesture < static_cast<i32>(kGestureCount)) talker->RequestMotion(kGestureMotions[line.gesture]);
    }
  }

  if (gameMode == 0 && line.voice >= 1) {
    const i32 voice = m_world->FindVoice(line.speaker, static_cast<u32>(line.voice));
    if (voice >= 0) m_world->PlayVoice(voice, nullptr);
  }
}

// Rebuilds the glossary state for one line: the speaker's own entry in m_speakerTerm and the terms
// found in the text in m_terms. Terms within the glossary's range are also flagged as known.
void CEventDirector::NoteMentionedTerms(u32 speaker, const char* text) {
  ResetTerms();
  if (speaker <= kLastNamedPerson || speaker == kCustomPerson) {
    // A person whose record is part of a chain is looked up under the id at the chain's start,
    // since the search below compares a single person id.
    u32 person = speaker;
    const i32 index = g_PersonIndexTable.FindByPerson(speaker);
    if (index >= 0 && index < static_cast<i32>(CPersonIndexTable::kRecordCount)) {
      const S_PERSON_INDEX_RECORD* record = g_PersonIndexTable.GetRecord(static_cast<u32>(index));
      if (record && record->chainStart < CPersonIndexTable::kRecordCount &&
          record->chainStart != static_cast<u32>(index))
        person = g_PersonIndexTable.GetPersonId(record->chainStart);
    }
    for (u32 k = 0; k < kGlossaryTerms; ++k) {
      const S_TIP_RECORD* record = g_TipTable.GetRecord(k);
      if (!record) break;
      if (record->person != person || (person > kLastNamedPerson && person != kCustomPerson)) continue;
      // The first record of the person decides. A resolved index of 500 or above sets no flag and
      // does not count as a speaker entry for the caption.
      m_speakerTerm = static_cast<i32>(ResolveChainForChapter(k));
      if (m_speakerTerm < static_cast<i32>(kGlossaryTerms)) SetGameFlag(kKnownFlag + static_cast<u32>(m_speakerTerm));
      break;
    }
  }

  u32 rows[kMaxTerms] = {};
  // Goes in as the room in the arrays and comes back as the number of terms; the cap further down
  // keeps the loop inside them.
  u32 count = kMaxTerms;
  S_TERM_RECTS rects[kMaxTerms] = {};
  // The printer is shared, so the style used to locate the terms is set here and reset right
  // after.
  g_TextPrinter.size = 30.0f;
  g_TextPrinter.lineHeight = 30.0f;
  g_TextPrinter.lineSpacing = 6.0f;
  g_TextPrinter.wrapWidth = 900;
  g_TextPrinter.LocateGlossaryTerms(text ? text : "", rows, &count, rects);
  g_TextPrinter.ResetStyle();
  if (count > kMaxTerms) count = kMaxTerms;
  m_termCount = static_cast<i32>(count);
  for (u32 i = 0; i < count; ++i) {
    m_terms[i] = static_cast<i32>(rows[i]);
    m_termIds[i] = rows[i];
    std::memcpy(m_termRects[i].rects, rects[i].rect, sizeof rects[i].rect);
    if (rows[i] < kGlossaryTerms) SetGameFlag(kKnownFlag + rows[i]);
  }
}

// Gives a position in m_terms, not a term. With terms 12 and 40 and only 12 read it returns 1;
// with both read it returns 0, the same answer as when the first is unread.
i32 CEventDirector::FindFirstUnreadTerm() const {
  for (i32 i = 0; i < m_termCount; ++i) {
    const i32 t = m_terms[i];
    if (t >= 0 && t < static_cast<i32>(kGlossaryTerms) && !IsGameFlagSet(kReadFlag + static_cast<u32>(t))) return i;
  }
  return 0;
}

void CEventDirector::Update(f32 dt) {
  // The box is stepped in sixtieths of a second: 1/60 s advances it by 1, or by 4 in skip mode.
  m_talkBox.StepBox(dt * (m_skipMode ? 240.0f : 60.0f));
  if (m_talkBox.textState != CNoticeLayout::kShown) return;
  // If this press ends the conversation, EndLines clears m_linesPresent, so the skip step in the
  // same update does not advance it again.
  if (m_talkBox.IsBoxVisible() && m_linesPresent && Pressed(kUiButtonDecide)) AdvanceOnConfirm();
  UpdateSkipMode();
}

// A press during the reveal stays on the line; only one after it moves on. With three lines, a
// press on index 2 raises it to 3 and ends them.
void CEventDirector::AdvanceOnConfirm() {
  if (m_talkBox.IsRevealing()) {
    m_talkBox.ResetReveal();
    return;
  }
  ++m_currentLine;
  m_world->PlaySe(0);
  if (m_currentLine >= m_lineCount) {
    EndLines();
  } else {
    ShowLine();
  }
}

void CEventDirector::SetCaption(u32 message) {
  if (m_caption == message) return;
  m_caption = message;
  if (g_pCaptionBar) g_pCaptionBar->SetMessage(message);
}

void CEventDirector::UpdateSkipMode() {
  if (Pressed(kUiButtonCancel)) {
    m_skipMode ^= 1u;
    m_talkBox.indicatorMode = m_skipMode ? kSkipIconOn : 0;
  }
  // Skip mode also waits for the reveal. It takes at most one line per update, without the sound a
  // press makes.
  if (m_skipMode && m_linesPresent && !m_talkBox.IsRevealing()) {
    ++m_currentLine;
    if (m_currentLine >= m_lineCount) {
      EndLines();
    } else {
      ShowLine();
    }
  }
  const bool listableSpeaker = m_speakerTerm >= 0 && m_speakerTerm < static_cast<i32>(kGlossaryTerms);
  if (m_termCount == 0) {
    SetCaption(listableSpeaker ? kCaptionNoTerms : kCaptionNone);
  } else {
    SetCaption(listableSpeaker ? kCaptionBoth : kCaptionTermsOnly);
  }
}

COfficer* CEventDirector::PartnerOfficer() { return m_partner ? m_world->OfficerOf(m_partner) : nullptr; }

void CEventDirector::EndLines() {
  // The reward is paid once: its pending bit is cleared along with it, so a later talk adds
  // nothing unless the bit is set again.
  if (COfficer* officer = PartnerOfficer(); officer && (officer->extraBits & kOfficerExtraRewardPending)) {
    AddWarCounter(officer->talkReward);  // the campaign counter, capped at 6000
    officer->extraBits &= ~kOfficerExtraRewardPending;
  }
  CloseTalkBox();
  m_blendState = kBlendBack;
  m_blendTimer = kBlendSeconds;
  m_skipMode = 0;
  m_talkBox.indicatorMode = 0;
  // An owned conversation stays in kBlendBack, so UpdateCamera counts the half second down and
  // calls FinishTalk. Otherwise the blend goes idle and the partner stays set until a later blend
  // back finishes the talk.
  if (m_ownsConversation) {
    GameView(&m_savedEye, &m_savedTarget);
    SetCamera(m_savedEye, m_savedTarget);
    m_cameraCaptured = 1;
  } else {
    m_blendState = kIdle;
    m_cameraCaptured = 0;
    m_savedEye = m_camera.eye;
    m_savedTarget = m_camera.target;
  }
  m_talkState = 0;
  SetEventSequenceFlag(kSequenceBitEventTalk, false);
  ResetLines();
  ResetTerms();
}

// A blend back already under way is left alone, so its timer does not start over; the speaker is
// released in either case.
void CEventDirector::EndTalk() {
  if (m_partner && PartnerOfficer() && m_blendState != kBlendBack) {
    SetPartnerLocks(0);
    m_blendState = kBlendBack;
    m_blendTimer = kBlendSeconds;
    if (m_ownsConversation) SetCamera(m_savedEye, m_savedTarget);
  }
  if (m_speaker) {
    m_speaker->m_inConversation = 0;
    m_speaker->m_talkPartner = nullptr;
    m_speaker->m_talkBits &= ~CCharacter::kTalkTalking;
  }
}

// Starts the way back to the game camera, which UpdateCamera then carries out. While m_holdFrames
// is set this does nothing; HoldCamera makes that return.
void CEventDirector::ReturnCamera() {
  if (GetGameMode() != 0 || m_holdFrames > 0.0f) return;
  if (COfficer* officer = PartnerOfficer(); officer && (officer->extraBits & kOfficerExtraEventTalk)) {
    officer->extraBits &= ~kOfficerExtraEventTalk;
    m_world->ClearTroopEventBit(officer);
  }
  S_FLOAT_VECTOR4 gameEye, gameTarget;
  GameView(&gameEye, &gameTarget);
  // With a partner, a framed view is enough to start from the director's camera; without one the
  // camera must also be uncaptured. Otherwise the blend starts from the game view itself and shows
  // no move of its own.
  const bool fromDirector = (!m_partner && !m_unframed && !m_cameraCaptured) || (m_partner && !m_unframed);
  const S_FLOAT_VECTOR4 startEye = fromDirector ? m_camera.eye : gameEye;
  const S_FLOAT_VECTOR4 startTarget = fromDirector ? m_camera.target : gameTarget;
  m_playing = 1;
  m_blendState = kBlendBack;
  m_blendTimer = kBlendSeconds;
  m_talkBox.Close();
  if (m_partner && !m_unframed && !m_ownsConversation) {
    m_savedEye = m_camera.eye;
    m_savedTarget = m_camera.target;
  } else {
    m_savedEye = gameEye;
    m_savedTarget = gameTarget;
  }
  m_destEye = startEye;
  m_destTarget = startTarget;
  m_linesPresent = 0;
  // FinishTalk stops playback only for an owned conversation, so this makes the blend back end
  // there.
  m_ownsConversation = 1;
  m_cameraCaptured = 1;
  OpenFieldMenuPage();
}

// Returns to the game view over the given frames, starting at once from the camera's present
// place: 90 frames take 1.5 seconds. With 0 frames the timer is already out and the next
// UpdateCamera finishes the talk.
void CEventDirector::HoldCamera(f32 frames) {
  m_holdFrames = frames;
  m_ownsConversation = 1;
  m_cameraCaptured = 1;
  m_blendState = kBlendBack;
  m_playing = 1;
  m_destEye = m_camera.eye;
  m_destTarget = m_camera.target;
  m_blendTimer = frames / 60.0f;
}

// Blends from the game view to the given one in frames / 60 seconds, or in kBlendSeconds when
// frames is 0. m_holdFrames stays set after arrival and is cleared by FinishTalk.
void CEventDirector::MoveCamera(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, f32 frames) {
  GameView(&m_savedEye, &m_savedTarget);
  SetCamera(m_savedEye, m_savedTarget);
  m_camera.SetCharacter(m_world->FirstPlayerCharacter());
  m_destEye = eye;
  m_destTarget = target;
  m_holdFrames = frames;
  m_blendState = kBlendIn;
  m_blendTimer = 0.0f;
  m_playing = 1;
}

void CEventDirector::UpdateCamera(f32 dt) {
  if (!m_playing) return;
  // Above zero in both cases, so the division below is defined.
  const f32 duration = m_holdFrames > 0.0f ? m_holdFrames / 60.0f : kBlendSeconds;
  // Tested before the timer moves, so the step that reaches 0 still sets the camera exactly on the
  // game view, and the talk finishes on the next call.
  if (m_blendState == kBlendBack && m_blendTimer <= 0.0f) {
    FinishTalk();
    if (!m_playing) return;
  }
  if (m_blendState == kBlendIn) m_blendTimer = std::fmin(m_blendTimer + dt, duration);
  if (m_blendState == kBlendBack) m_blendTimer = std::fmax(m_blendTimer - dt, 0.0f);
  if (m_blendTimer < duration) {
    // The weight of the destination in both directions: 0.1 s into a half-second blend in gives
    // 0.2, and 0.1 s into the blend back gives 0.8.
    const f32 f = m_blendTimer / duration;
    if (m_blendState == kBlendBack) {
      // The game view is fetched anew at each step, so the way back ends where the game camera is
      // by then.
      S_FLOAT_VECTOR4 gameEye, gameTarget;
      GameView(&gameEye, &gameTarget);
      SetCamera(Slerp(gameEye, m_destEye, f), Slerp(gameTarget, m_destTarget, f));
    } else {
      SetCamera(Slerp(m_savedEye, m_destEye, f), Slerp(m_savedTarget, m_destTarget, f));
    }
  } else {
    // A zero step must not end the blend: a blend back starts with a full timer and would go idle
    // before it had moved.
    if (dt > 0.0f && m_blendState != kIdle) m_blendState = kIdle;
    SetCamera(m_destEye, m_destTarget);
  }
  // The scene camera's rebuild only: the game camera's own follow step is
  // not the director's.
  m_camera.CSceneCamera::Update(true, true);
}

// The partner's release comes first because SetPartnerLocks and PartnerOfficer read m_partner,
// which is cleared below. m_speaker stays set.
void CEventDirector::FinishTalk() {
  if (m_partner) {
    SetPartnerLocks(0);
    m_partner->m_talkBits &= ~CCharacter::kTalkFixedFacing;
    if (COfficer* officer = PartnerOfficer(); officer && (officer->extraBits & kOfficerExtraEventTalk)) {
      officer->extraBits &= ~kOfficerExtraEventTalk;
      m_world->ClearTroopEventBit(officer);
    }
  }
  if (m_speaker) {
    m_speaker->m_inConversation = 0;
    m_speaker->m_talkPartner = nullptr;
    m_speaker->m_talkBits &= ~CCharacter::kTalkTalking;
  }
  SetDistanceValue(kIdleDistanceValue);
  m_partner = nullptr;
  OpenFieldMenuPage();
  m_talkState = 0;
  // A conversation that is not owned plays on: with the timer at 0 and the blend idle,
  // UpdateCamera keeps the camera on the saved view.
  if (m_ownsConversation) m_playing = 0;
  m_blendTimer = 0.0f;
  m_blendState = kIdle;
  m_holdFrames = 0.0f;
  CloseTalkBox();
  SetEventSequenceFlag(kSequenceBitEventTalk, false);
  if (m_speaker) m_speaker->m_talkBits &= ~CCharacter::kTalkQueued;
}

void CEventDirector::SyncSceneView() {
  // With two or more active player slots the director's camera is not passed to the scene view.
  if (!m_playing || m_world->ActivePlayerSlots() >= 2) return;
  m_world->SyncSceneView(m_camera);
}

void CEventDirector::Draw(u32 layer) {
  if (m_talkBox.textState >= CNoticeLayout::kClosed || m_talkState != 1) return;
  // The highlight arrays are lent to the box for this one draw and taken back after it, so it
  // keeps no pointers into the director between draws.
  m_talkBox.highlightRects = m_termRects;
  m_talkBox.highlightIds = m_termIds;
  m_talkBox.highlightCount = m_termCount;
  m_talkBox.highlightIndex = m_highlightedTerm;
  m_talkBox.Draw(layer);
  m_talkBox.highlightRects = nullptr;
  m_talkBox.highlightIds = nullptr;
  m_talkBox.highlightCount = 0;
  m_talkBox.highlightIndex = -1;
}
