/*
 * Forwards the flow state's steps to the CEventViewer singleton, looked up afresh on each call, so
 * a step without a viewer does nothing. Create, Init and Load come first, then ReadInput ahead of
 * Update so that a press acts in the same frame. ReleaseResources, Unload and Destroy touch the
 * viewer only when Create made it here.
 */
#include "game/event/viewer/event_viewer_driver.h"

bool EventViewerDriver::Create() {
  // An existing viewer is used as it is and m_owned stays unchanged: one made elsewhere is left
  // for its maker, one made here earlier stays owned.
  if (CEventViewer::Get()) return true;
  if (!CEventViewer::Create(m_sounds, m_voice)) return false;
  m_owned = true;
  return true;
}

void EventViewerDriver::Init() {
  if (CEventViewer* v = CEventViewer::Get()) v->Init();
}

void EventViewerDriver::Load(u32 scene) {
  m_scene = scene;
  if (CEventViewer* v = CEventViewer::Get()) (void)v->Load(scene);
}

// Skip outranks confirm: with both pressed, confirm is not looked at, even when the scene is
// already skipped and the skip press itself does nothing.
void EventViewerDriver::ReadInput(u32 pressed, u32 confirmMask) {
  if (pressed & kSkipButton) {
    if (!IsSkipped()) Skip();
  } else if ((pressed & confirmMask) && CanAdvance()) {
    Advance();
  }
}

bool EventViewerDriver::IsSkipped() const {
  const CEventViewer* v = CEventViewer::Get();
  return v && v->IsSkipped();
}

void EventViewerDriver::Skip() {
  if (CEventViewer* v = CEventViewer::Get()) v->Skip();
}

bool EventViewerDriver::CanAdvance() const {
  const CEventViewer* v = CEventViewer::Get();
  return v && v->IsWaitingForInput();
}

void EventViewerDriver::Advance() {
  if (CEventViewer* v = CEventViewer::Get()) v->Advance();
}

void EventViewerDriver::StartFade() {
  if (CEventViewer* v = CEventViewer::Get()) v->StartFade();
}

void EventViewerDriver::Update(f32 seconds) {
  if (CEventViewer* v = CEventViewer::Get()) v->Update(seconds);
}

void EventViewerDriver::Draw2D() {
  if (CEventViewer* v = CEventViewer::Get()) v->Draw2D();
}

bool EventViewerDriver::IsDone() const {
  const CEventViewer* v = CEventViewer::Get();
  return v && v->IsDone();
}

void EventViewerDriver::CancelVoice() {
  if (CEventViewer* v = CEventViewer::Get()) v->GetVoice().Cancel();
}

void EventViewerDriver::ReleaseResources() {
  if (CEventViewer* v = CEventViewer::Get(); v && m_owned) v->ReleaseResources();
}

void EventViewerDriver::Unload() {
  if (CEventViewer* v = CEventViewer::Get(); v && m_owned) v->Unload();
}

void EventViewerDriver::Destroy() {
  if (!m_owned) return;
  CEventViewer::Destroy();
  m_owned = false;
}
