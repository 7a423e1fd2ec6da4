// The online layer (game/online) as the main loop reaches it, and the UI
// (game/ui, game/menu) as the online layer's dialog and status indicator
// reach it.
#include "game/session/adapters/online.h"

#include <memory>
#include <type_traits>

#include "game/menu/net_status_indicator.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_loopback_service.h"
#include "game/online/net_message.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"

namespace {

// The online front: the receive pump every frame (it answers -1 while the
// layer is not set up, as always here), and the local-only status bit as
// the frame's online status flag.
class COnlineFront final : public IOnlineHooks {
 public:
  void UpdateFront(f32 factor) override { (void)NetFrontPump(&g_NetSession, factor, 0); }
  bool IsStatusFlagSet() override { return IsNetStatusSet(kNetStatusLocalOnly); }
};

// At termination: the connect dialog back to idle (twice, as the game does),
// the session shut down only when the layer was set up.
void ResetConnectDialog() {
  g_NetConnectDialog.Term();
  g_NetConnectDialog.Term();
  if (g_NetLayerSetUp) ShutdownNetSession(&g_NetSession);
}

// ---- the online layer's UI ------------------------------------------------------------

constexpr bool SameTextState(u32 net, u32 ui) { return net == ui; }
static_assert(SameTextState(kNetBoxFadingIn, CMenuTextBox::kFadingIn) &&
              SameTextState(kNetBoxShown, CMenuTextBox::kShown) &&
              SameTextState(kNetBoxFadingOut, CMenuTextBox::kFadingOut) &&
              SameTextState(kNetBoxClosed, CMenuTextBox::kClosed) && SameTextState(kNetBoxIdle, CMenuTextBox::kIdle));

// A UI text box as the connect dialog drives it: sized about its text when
// given one. Only prompts have an answer (the others read as the second).
template <class Box>
class CNetBox final : public INetBox {
 public:
  static constexpr bool kPrompt = std::is_same_v<Box, CMenuPromptBox>;

  void Stop() override { box.Stop(); }
  void SetText(const char* text) override { box.SetText(text, 1); }
  void Open() override { box.Open(); }
  void Close() override { box.Close(); }
  void StepBox(f32 step) override { box.StepBox(step); }
  void DrawIfActive(u32 layer) override { box.DrawIfActive(layer); }
  u32 GetTextState() const override { return box.textState; }
  bool IsAnimDone() const override { return box.IsAnimDone(); }
  bool IsActive() const override {
    if constexpr (kPrompt) return box.IsActive();
    return box.IsBoxVisible();
  }
  u32 GetAnswer() const override {
    if constexpr (kPrompt) return box.answer;
    return 1;
  }
  void SetAnswer(u32 answer) override {
    if constexpr (kPrompt) box.answer = answer;
  }

  Box box;
};

// The dimming rectangle and the sound effects of the connect dialog.
class CNetUiServices final : public INetUi {
 public:
  void DrawDim(u8 alpha, u32 layer) override {
    const u8 black[4] = {0, 0, 0, alpha};
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, black, layer, true);
  }
  void PlaySe(u32 id) override { UiPlaySe(id); }
};

// The connect dialog's boxes: status and notice, and its prompt set's text
// box, four prompts and two message boxes.
struct S_NET_BOXES {
  S_NET_BOXES() { status.box.typewriter = 1; }

  CNetBox<CMenuTextBox> status, notice, text;
  CNetBox<CMenuPromptBox> prompts[4];
  CNetBox<CMenuMessageBox> messages[2];
};

void AttachConnectDialogBoxes(S_NET_BOXES* boxes) {
  CNetDialog& d = g_NetConnectDialog.dialog;
  g_NetConnectDialog.AttachBoxes(boxes ? &boxes->status : nullptr, boxes ? &boxes->notice : nullptr);
  d.AttachBox(CNetDialog::kText, boxes ? &boxes->text : nullptr);
  const CNetDialog::Box prompts[4] = {CNetDialog::kPromptA, CNetDialog::kPromptB, CNetDialog::kPromptC,
                                      CNetDialog::kPromptD};
  for (u32 i = 0; i < 4; ++i) d.AttachBox(prompts[i], boxes ? &boxes->prompts[i] : nullptr);
  d.AttachBox(CNetDialog::kMessageE, boxes ? &boxes->messages[0] : nullptr);
  d.AttachBox(CNetDialog::kMessageF, boxes ? &boxes->messages[1] : nullptr);
}

// The state screens' status indicator the flow states made, while one exists.
class CNetStatusIndicatorSlot final : public INetStatusIndicator {
 public:
  u32 GetKind() const override {
    const NetStatusIndicator* indicator = NetStatusIndicator::Get();
    return indicator ? indicator->GetKind() : 0;
  }
  void SetKind(u32 kind) override {
    if (NetStatusIndicator* indicator = NetStatusIndicator::Get()) indicator->SetKind(kind);
  }
  void Update(f32 step) override {
    if (NetStatusIndicator* indicator = NetStatusIndicator::Get()) indicator->Update(step);
  }
  void Draw() override {
    if (NetStatusIndicator* indicator = NetStatusIndicator::Get()) indicator->Draw();
  }
  void Free() override {
    if (NetStatusIndicator* indicator = NetStatusIndicator::Get()) indicator->Free();
  }
};

std::unique_ptr<CLoopbackNetService> g_loopbackService;

COnlineFront g_onlineFront;
S_NET_BOXES g_netBoxes;
CNetUiServices g_netUi;
CNetStatusIndicatorSlot g_netStatusIndicator;

}  // namespace

namespace adapters {

bool StartLoopbackOnline(plat::LoopbackEndpoint* endpoint) {
  StopLoopbackOnline();
  if (!endpoint) return true;
  g_loopbackService = std::make_unique<CLoopbackNetService>(endpoint);
  if (g_loopbackService->Install()) return true;
  g_loopbackService.reset();
  return false;
}

void StopLoopbackOnline() {
  if (g_loopbackService) g_loopbackService->Uninstall();
  g_loopbackService.reset();
}

IOnlineHooks* OnlineFront() { return &g_onlineFront; }
INetUi* NetUi() { return &g_netUi; }
INetStatusIndicator* NetStatusIndicatorSlot() { return &g_netStatusIndicator; }
void ResetOnlineDialog() { ResetConnectDialog(); }
void AttachNetBoxes(bool attach) { AttachConnectDialogBoxes(attach ? &g_netBoxes : nullptr); }

}  // namespace adapters
