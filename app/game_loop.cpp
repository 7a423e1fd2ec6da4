// The main loop: outer switch of flow states, inner render / update / end of
// frame, step time and pacing.
#include "app/game_loop.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/timer.h"
#include "game/session/flow_state_manager.h"
#include "engine/core/system.h"
#include "platform/time.h"

namespace {

// Flat sleep of a frame counted off by m_skipCountdown; it replaces the measured rest of the
// nominal frame.
constexpr u32 kSkipSleepMs = 30;
constexpr u32 kMinPacingSleepMs = 2;
// Rounding can leave a border a hair off zero on either side; anything below this becomes exactly
// 0.
constexpr f32 kLetterboxEpsilon = 1.1920929e-5f;

u64 Counter() { return GetTimerCounter(); }

// The ticks are subtracted as integers before the conversion, so a large counter costs no
// precision. They are unsigned: with `to` earlier than `from` the difference would wrap to a huge
// time.
f32 SecondsBetween(u64 from, u64 to) { return static_cast<f32>(to - from) / static_cast<f32>(GetTimerFrequency()); }

bool g_nominalSteps = false;  // test::UseNominalFrameSteps

// The operand is cut to 16 bits and fills the upper half: opcode 22 with operand 7 gives
// 0x00070016.
u32 StateHeader(u32 opcode, u32 operand) { return opcode | (operand & 0xFFFF) << 16; }

}  // namespace

// Each outer pass plays one state: switch to it, run frames until a request or a quit, draw it
// once more, end it.
u32 CFlowStateManager::RunGameLoop() {
  while (!m_quitFlag) {
    const bool running = SwitchFlowState();
    // Only a failed switch that leaves no current state stops the loop here, and there is then no
    // state to end. With a state still present the pass goes on to its last picture and
    // EndFlowState.
    if (!running && !m_quitFlag && !GetCurrentState()) {
      RequestQuitWithError("no flow state to run");
      break;
    }
    if (running && m_requestKind == eFLOW_NONE) {
      // The first frame after a switch is updated before it is drawn.
      for (bool first = true; m_requestKind == eFLOW_NONE && !m_quitFlag; first = false) {
        if (!first) RenderFrame();
        UpdateFrame();
        // The loop condition is tested only after this, so an update that asks for a change or a
        // quit still gets its pacing and input.
        WaitNextFrame();
      }
    }
    if (!m_quitFlag) {
      // One more picture of the state that is about to end.
      RenderFrame();
      WaitNextFrame();
    }
    EndFlowState(m_quitFlag != 0);
  }
  return m_exitCode;
}

// The factor is read once, so the UI, the state, the online front and the sound all advance by the
// same amount. A service that is null is skipped.
void CFlowStateManager::UpdateFrame() {
  const S_FRAME_SERVICES& s = g_FrameServices;
  UpdateFrameTiming();
  const f32 factor = GetFrameFactor();
  if (s.ui) s.ui->Update(factor);
  UpdateFlowState(factor);
  if (s.online) s.online->UpdateFront(factor);
  if (s.sound) s.sound->Update(factor);
  if (s.archive && s.archive->HasBatchPending()) s.archive->UpdateBatch();
  // Nominal frames wait for the running background read, so a load ends on
  // the same frame whatever the machine's load.
  if (s.backRead) s.backRead->Update(g_nominalSteps ? 1 : 0, m_frameMode);
}

void CFlowStateManager::UpdateFrameTiming() {
  const u64 now = Counter();
  const f32 real = SecondsBetween(m_lastUpdateCounter, now);
  m_lastUpdateCounter = now;
  const f32 nominal = GetNominalStep();
  // Nominal frames are of one length as the states that time themselves
  // by the measured frame see it too: on the manual clock the measure
  // also holds the other threads' sleeps, which the machine's load sets.
  m_realFrameTime = g_nominalSteps ? nominal : real;
  const f32 off = static_cast<f32>(std::fabs(static_cast<f64>(real) - static_cast<f64>(nominal)));
  // With a nominal 16.67 ms, 17.5 ms snaps to 1/60 s, 18 ms stays 0.018 s and 200 ms is cut to
  // 0.05 s. m_realFrameTime keeps the uncut measure.
  m_stepTime = off <= kStepSnap || g_nominalSteps ? nominal : std::min(real, kMaxStepTime);
}

void CFlowStateManager::ResetFrameClock() { m_lastUpdateCounter = Counter(); }

// Input is read last, after the sleep, so the next update works on the newest state of the pads.
void CFlowStateManager::WaitNextFrame() {
  const S_FRAME_SERVICES& s = g_FrameServices;
  if (s.engine) s.engine->EndEngineFrame();
  if (m_skipCountdown != 0) {
    m_skipCountdown -= 1;
    plat::Sleep(kSkipSleepMs);
  } else {
    const u64 now = Counter();
    // Without this test a counter that went back would wrap in the unsigned subtraction.
    if (now > m_lastPacingCounter) {
      const f32 rest = GetNominalStep() - SecondsBetween(m_lastPacingCounter, now);
      if (rest > 0.0f) {
        const u32 ms = static_cast<u32>(static_cast<f64>(rest) * 1000.0);
        if (ms >= kMinPacingSleepMs) plat::Sleep(ms);
      }
    }
  }
  // Stamped after the sleep, so each frame is paced from its own start and an overlong one is not
  // made up for later.
  m_lastPacingCounter = Counter();
  if (s.pump) s.pump->PumpMessages();
  if (s.input) {
    s.input->UpdatePads();
    s.input->MapInput(static_cast<f32>(m_frameMode));
  }
}

void CFlowStateManager::RenderFrame() {
  const S_FRAME_SERVICES& s = g_FrameServices;
  IFrameRecorder* rec = s.recorder;
  if (!rec) return;  // nothing can be recorded yet

  FlowRenderTarget target = nullptr;
  if (s.targetPool && s.display && s.display->GetDesktopAspectClass() != 0 && s.display->IsFullScreen()) {
    target = s.targetPool->Acquire(kLetterboxTargetId);
  }
  // The target was acquired before this, so the early return has to give it back.
  if (!rec->BeginFrame(m_clearMask, m_clearColour, 1.0f, 0)) {
    if (target) s.targetPool->Release(target);
    return;
  }
  // Characters' textures are composed before anything draws with them.
  if (s.customChara) s.customChara->UpdateCompositor();
  // If the target is null or cannot be begun, the scene goes straight to the back buffer and the
  // copy below is skipped; a target held is still released.
  const bool intoTarget = target && rec->BeginRenderTargetWithDepth(target, 15, m_clearColour, 1.0f, 0);
  DrawFlowState();
  if (rec->Begin2D()) {
    S_SAVED_RENDER_STATES saved;
    rec->ReadRenderStates(&saved);
    if (s.ui) s.ui->Draw2DResetState();
    DrawFlowState2D();
    if (s.ui) s.ui->Draw();
    RestoreRenderStates(rec, saved);
    rec->End2D();
  }
  if (intoTarget) {
    rec->EndRenderTarget();
    if (rec->Begin2D()) {
      u32 width = 0;
      u32 height = 0;
      s.display->GetDesktopSize(&width, &height);
      const S_LETTERBOX box = ComputeLetterbox(width, height, s.display->GetResolutionWidth(),
                                               s.display->GetResolutionDisplayHeight());
      rec->SetTargetTexture(4, 0, target);
      rec->Set2DVertexShaderOverride(nullptr);
      rec->Set2DPixelShader(1);
      rec->DrawRect2D(box.left, box.top, box.right, box.bottom, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu,
                      std::bit_cast<f32>(kLetterboxDepthBits));
      rec->End2D();
    }
  }
  // Held until the rectangle that samples it has been recorded.
  if (target) s.targetPool->Release(target);
  rec->EndFrame(1);
}

void RestoreRenderStates(IFrameRecorder* recorder, const S_SAVED_RENDER_STATES& saved) {
  S_SAVED_RENDER_STATES m;
  recorder->ReadRenderStates(&m);
  if (saved.depthWrite != m.depthWrite) recorder->RecordStateCommand(StateHeader(kCmdDepthWrite, saved.depthWrite));
  if (saved.depthTest != m.depthTest) recorder->RecordStateCommand(StateHeader(kCmdDepthTest, saved.depthTest));
  if (saved.depthFunc != m.depthFunc) recorder->RecordStateCommand(StateHeader(kCmdDepthFunc, saved.depthFunc));
  if (saved.blendEnable0 != m.blendEnable0) {
    // Blend target 0 sits in the operand's low byte and the switch in its high byte: on gives
    // 0x0100000B.
    recorder->RecordStateCommand(StateHeader(kCmdBlendEnable, (saved.blendEnable0 & 0xFF) << 8));
  }
  if (saved.alphaTest != m.alphaTest) recorder->RecordStateCommand(StateHeader(kCmdAlphaTest, saved.alphaTest));
  // One command carries both values, so a change in either sends both.
  if (saved.alphaFunc != m.alphaFunc || saved.alphaRef != m.alphaRef) {
    recorder->RecordStateCommand(StateHeader(kCmdAlphaFunc, (saved.alphaRef & 0xFF) << 8 | (saved.alphaFunc & 0xFF)));
  }
  if (saved.scissorEnable != m.scissorEnable) {
    recorder->RecordStateCommand(StateHeader(kCmdScissorEnable, saved.scissorEnable));
  }
}

// Fits the largest 16:9 picture into the desktop, then applies its share of each side to the
// render size. For 1280x1024, unit is 80, fw 1 and fh 720/1024, so a height of 1024 gives top 152
// and bottom 872. The desktop sizes are divisors and must not be zero.
S_LETTERBOX ComputeLetterbox(u32 desktopWidth, u32 desktopHeight, u32 renderWidth, u32 displayHeight) {
  const f32 sw = static_cast<f32>(desktopWidth);
  const f32 sh = static_cast<f32>(desktopHeight);
  const f32 unit = std::min(sw / 16.0f, sh / 9.0f);
  const f32 fw = unit * 16.0f / sw;
  const f32 fh = unit * 9.0f / sh;
  const f32 w = static_cast<f32>(renderWidth);
  const f32 h = static_cast<f32>(displayHeight);
  f32 x0 = (w - fw * w) / 2.0f;
  f32 y0 = (h - fh * h) / 2.0f;
  if (x0 < kLetterboxEpsilon) x0 = 0.0f;
  if (y0 < kLetterboxEpsilon) y0 = 0.0f;
  return S_LETTERBOX{x0, y0, x0 + fw * w, y0 + fh * h};
}

namespace test {
// Stays in force until called again with false, for the step, the real frame time and the
// background read alike.
void UseNominalFrameSteps(bool nominal) { g_nominalSteps = nominal; }
}  // namespace test
