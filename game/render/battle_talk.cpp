/*
 * Runs a queued battle conversation, plus label and music helpers that stand on their own. Lines
 * are queued, Start shows the first, and Update takes input, pages on and asks the window to close
 * after the last line. The talk ends in a later Update, once the window reports closed, and leaves
 * a cool-down that Update also counts down. The talk camera has its own state and clock and is
 * stepped separately.
 */
#include "game/render/battle_talk.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Zero is a playable voice id, so empty entries carry -1 instead.
void ClearLine(S_TALK_LINE& line) {
  std::memset(&line, 0, sizeof(line));
  line.person = line.voice = line.slot = line.expression = -1;
}

}  // namespace

CBattleTalk::CBattleTalk(ITalkServices* services) : m_s(services) {
  assert(services);
  ClearLines();
}

bool CBattleTalk::Init() {
  ClearLines();
  return true;
}

void CBattleTalk::ClearLines() {
  for (S_TALK_LINE& line : m_lines) ClearLine(line);
  m_lineCount = 0;
  m_currentLine = 0;
}

// Shown lines keep their places until the queue is cleared, so the limit holds for a whole talk. A
// line added before the window is told to close is still reached, because Advance reads the count
// afresh.
void CBattleTalk::AddLine(i32 person, i32 value, const char* text, i32 voice, i32 slot, i32 expression,
                          u32 timerFlag) {
  if (m_lineCount >= static_cast<i32>(kTalkLines)) return;
  S_TALK_LINE& line = m_lines[m_lineCount++];
  ClearLine(line);
  // Bounded: a longer text is cut at 511 bytes.
  if (text) std::strncpy(line.text, text, kTalkTextBytes - 1);
  line.text[kTalkTextBytes - 1] = '\0';
  line.person = person;
  line.value = value;
  line.voice = voice;
  line.slot = slot;
  line.expression = expression;
  line.timerFlag = timerFlag;
}

void CBattleTalk::Start() {
  m_active = 1;
  m_s->SetBattleFlags(m_s->GetBattleFlags() | eBF_TALKING);
  m_s->PlaceWindow(0.15f, 384, 768, 1152, 192, 126, 60);
  ShowNextLine();
  m_s->SetWindowTalkFlag();
  m_s->OpenWindow();
  m_fastMode = 0;
}

void CBattleTalk::ToggleFastMode() {
  m_fastMode ^= 1;
  m_s->SetWindowSpeed(m_fastMode ? 2 : 0);
}

void CBattleTalk::ShowNextLine() {
  if (m_currentLine < 0 || m_currentLine >= static_cast<i32>(kTalkLines)) return;
  const S_TALK_LINE line = m_lines[m_currentLine];
  char name[128] = "";
  if (line.person <= kTalkLastNamedPerson) m_s->GetPersonName(line.person, name, sizeof(name));
  m_s->SetWindowText(line.text, name, line.person, line.value);
  if (m_s->CancelPressed()) ToggleFastMode();
  m_s->CancelVoice();
  if (line.voice >= 0) m_s->PlayVoice(static_cast<u32>(line.voice), 1.0f);
  m_s->ExpireIdleWindowTimers();
  if (line.timerFlag) m_s->StartWindowTimer(line.slot);
  if (line.expression > 0) m_s->SetExpression(line.slot, line.expression);
  // From here the index names the line after the one on screen, so it equals the count while the
  // last line shows.
  ++m_currentLine;
}

void CBattleTalk::Advance() {
  if (m_currentLine < m_lineCount) {
    ShowNextLine();
    m_s->PlaySe(0);
    return;
  }
  m_s->CloseWindow();
  m_s->ClearWindowTexts();
  m_s->FinishWindowTalk();
  m_s->PlaySe(2);
  m_s->ExpireIdleWindowTimers();
}

void CBattleTalk::FastModeStep() {
  if (m_s->CancelPressed()) ToggleFastMode();
  if (m_fastMode && !m_s->IsRevealing()) Advance();
  if (m_s->GetCaptionMessage() != kCaptionTalk) m_s->SetCaptionMessage(kCaptionTalk);
}

void CBattleTalk::Update(f32 step) {
  // Comes before the active check because End clears m_active; placed after it, the cool-down
  // would stand still and its flag would stay set. A step of 1 is a sixtieth of a second.
  if (m_coolDown > 0.0f) {
    m_coolDown -= step / 60.0f;
    if (m_coolDown <= 0.0f) {
      m_coolDown = 0.0f;
      m_s->SetBattleFlags(m_s->GetBattleFlags() & ~eBF_TALK_COOL_DOWN);
    }
  }
  const f32 reveal = m_fastMode ? step * 10.0f : step;
  if (!m_active || !m_s->HasWindow()) return;
  if (m_s->GetWindowState() == 3) {
    End();
    return;
  }
  if (!m_s->IsCaptionHidden()) m_s->StepCaption(step);
  m_s->StepWindow(reveal);
  // Presses count in state 1 alone, so none can page while the window is closing.
  if (m_s->GetWindowState() != 1) return;
  if (m_s->ConfirmPressed()) {
    if (m_s->IsRevealing())
      m_s->ResetReveal();
    else
      Advance();
  }
  FastModeStep();
}

void CBattleTalk::End() {
  m_s->SetCaptionMessage(kCaptionNone);
  m_active = 0;
  ClearLines();
  m_coolDown = m_s->GetCoolDownSeconds();
  m_fastMode = 0;
  m_s->ClearHudTalkWord();
  m_s->SetBattleFlags((m_s->GetBattleFlags() & ~eBF_TALKING) | eBF_TALK_COOL_DOWN);
  m_s->CancelVoice();
}

void CBattleTalk::Draw() {
  if (!m_s->HasWindow()) return;
  m_s->DrawWindow(kDrawLayer);
  if (m_s->IsWindowOpen()) m_s->DrawCaption(kDrawLayer);
}

// ---- talk camera ---------------------------------------------------------------------------------

u32 CBattleTalk::StartCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& point, f32 duration) {
  // EndCamera does not clear this latch, so the set-up happens once in the life of the object.
  if (!m_cameraOn) {
    m_s->SetUpTalkCamera();
    m_cameraOn = 1;
  }
  m_cameraEye = eye;
  m_cameraPoint = point;
  m_blendDuration = duration;
  m_blendTime = 0.0f;
  m_cameraState = duration > 0.0f ? kCameraIn : kCameraOff;
  return m_cameraState;
}

u32 CBattleTalk::EndCamera(f32 duration) {
  // The blend out starts from the camera as it stands, so ending halfway through a blend in
  // continues from there.
  m_s->GetTalkCamera(&m_cameraEye, &m_cameraPoint);
  m_blendDuration = duration;
  m_blendTime = 0.0f;
  m_cameraState = duration > 0.0f ? kCameraOut : kCameraOff;
  return m_cameraState;
}

void CBattleTalk::UpdateCamera(f32 step) {
  // Here step is in seconds and the duration in sixtieths: a duration of 30 takes 30 updates of
  // 1/60.
  if (m_blendTime < m_blendDuration) m_blendTime += 60.0f * step;
  if (m_blendTime >= m_blendDuration) {
    m_blendTime = m_blendDuration;
    // The state moves on before the blend below, so the finishing update writes the stored eye and
    // point unblended.
    if (m_cameraState == kCameraIn) m_cameraState = kCameraHeld;
    if (m_cameraState == kCameraOut) m_cameraState = kCameraOff;
  }
  const f32 t = m_blendDuration > 0.0f ? m_blendTime / m_blendDuration : 1.0f;
  orgl::S_FLOAT_VECTOR4 eye = m_cameraEye, point = m_cameraPoint;
  if (m_cameraState == kCameraIn || m_cameraState == kCameraOut) {
    orgl::S_FLOAT_VECTOR4 playerEye, playerPoint;
    m_s->GetPlayerCamera(m_cameraState == kCameraOut, &playerEye, &playerPoint);
    if (m_cameraState == kCameraIn) {
      QuatSlerp(&eye, &playerEye, &m_cameraEye, t);
      QuatSlerp(&point, &playerPoint, &m_cameraPoint, t);
    } else {
      QuatSlerp(&eye, &m_cameraEye, &playerEye, t);
      QuatSlerp(&point, &m_cameraPoint, &playerPoint, t);
    }
  }
  m_s->SetTalkCamera(eye, point);
}

// ---- place labels and the music --------------------------------------------------------------

u32 DrawPlaceLabels(const S_PLACE_LABEL* labels, u32 count, const orgl::S_FLOAT_VECTOR4& eye,
                    const orgl::S_FLOAT_MATRIX44& viewProjection, u32 distanceHundreds, IPlaceLabelPrinter* printer) {
  if (!labels || !printer) return 0;
  const f32 limit = static_cast<f32>(distanceHundreds) * 100.0f;
  u32 drawn = 0;
  for (u32 i = 0; i < std::min(count, 4u); ++i) {
    const S_PLACE_LABEL& label = labels[i];
    if (!label.text) continue;
    const orgl::S_FLOAT_VECTOR4 p{label.position.x, label.position.y + 250.0f, label.position.z, 1.0f};
    const f32 dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    // Measured from the raised point and compared in squares, which spares a root; a label exactly
    // on the limit still passes.
    if (dx * dx + dy * dy + dz * dz > limit * limit) continue;
    orgl::S_FLOAT_VECTOR4 clip;
    Vec4Transform(&clip, &viewProjection, &p);
    if (clip.w == 0.0f) continue;
    const f32 x = clip.x / clip.w, y = clip.y / clip.w, z = clip.z / clip.w;
    // Negated so that a NaN depth is rejected too.
    if (!(z >= 0.0f && z <= 1.0f)) continue;
    const f32 w = printer->MeasureWidth(label.text, 24.0f);
    // 4608 is 192 x 24: a text 384 wide at size 24 gets size 12 and so fits 192.
    const f32 hsize = w > 192.0f ? 4608.0f / w : 24.0f;
    printer->Print(label.text, hsize, 960.0f * (1.0f + x) - w / 2.0f, 540.0f - 540.0f * y - 12.0f, z);
    ++drawn;
  }
  return drawn;
}

bool RestartBattleBgm(bool force, i32 musicCode, const u8* progress, u32 progressSize, PlayBgmFn play) {
  if (!play || musicCode < 0) return false;
  // Code 63 splits into track 6 and variant 3. Negative codes have already returned, so the casts
  // cannot wrap.
  const u32 track = static_cast<u32>(musicCode / 10), variant = static_cast<u32>(musicCode % 10);
  if (force) {
    play(track, variant, false);
    return true;
  }
  // The size test stands before the read, so a short table refuses the track. A forced restart has
  // returned by now and needs no table.
  if (track >= 129 || !progress || track >= progressSize || progress[track] <= 1) return false;
  play(track, 1, false);
  return true;
}
