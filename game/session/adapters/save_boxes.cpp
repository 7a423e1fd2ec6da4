// The save manager's two boxes over the UI's text boxes.
#include "game/session/adapters/save_boxes.h"

#include "game/data/save_data_manager.h"
#include "game/ui/menu/menu_text_box.h"

namespace {

// The manager waits for phase kSaveBoxDone: the boxes' closed state.
static_assert(kSaveBoxDone == CMenuFadePanel::kClosed);

// A UI box as the save manager drives it: sized about its text and centred.
template <class Interface, class Box>
class CSaveBox : public Interface {
 public:
  void SetText(const char* text) override { box.SetText(text ? text : "", 1); }
  void Open() override { box.Open(); }
  void Update(f32 frameFactor) override { box.StepBox(frameFactor); }
  u32 GetPhase() const override { return box.textState; }

  Box box;
};

class CSavePromptBox final : public CSaveBox<ISavePromptBox, CMenuPromptBox> {
 public:
  // Decide keeps the choice (0 go on), cancel answers 1.
  u32 GetAnswer() const override { return box.answer; }
};

class CSaveMessageBox final : public CSaveBox<ISaveMessageBox, CMenuMessageBox> {
 public:
  void Reset() override { box.Stop(); }
};

CSavePromptBox g_savePrompt;
CSaveMessageBox g_saveMessage;

}  // namespace

namespace adapters {

ISavePromptBox* SavePromptBox() { return &g_savePrompt; }
ISaveMessageBox* SaveMessageBox() { return &g_saveMessage; }

u32 SaveBoxesToDraw() {
  // Only the request that opened a box steps it: a request ended early
  // (Finish, Reset) leaves its box behind, which must not stay on screen.
  const CSaveDataManager* manager = g_pSaveDataManager;
  if (!manager) return 0;
  const i32 state = manager->GetState();
  u32 boxes = 0;
  if (state == eSAVE_STATE_CONFIRM && g_savePrompt.box.IsBoxVisible()) boxes |= kSavePromptShown;
  if (state == eSAVE_STATE_SHOW_MESSAGE && g_saveMessage.box.IsBoxVisible()) boxes |= kSaveMessageShown;
  return boxes;
}

void RenderSaveBoxes() {
  const u32 boxes = SaveBoxesToDraw();
  if (boxes & kSavePromptShown) g_savePrompt.box.Render(kSaveBoxLayer);
  if (boxes & kSaveMessageShown) g_saveMessage.box.Render(kSaveBoxLayer);
}

void StopSaveBoxes() {
  g_savePrompt.box.Stop();
  g_saveMessage.box.Stop();
}

}  // namespace adapters
