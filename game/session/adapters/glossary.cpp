/*
 * Forwards the field events' glossary calls to a menu page fixed in event mode; each wrapper owns
 * one page, from creation until Release.
 */
#include "game/session/adapters/glossary.h"

#include <new>

#include "game/menu/system/glossary_page.h"
#include "game/ui/parts/caption_bar.h"

namespace {

class CEventGlossaryPage final : public IEventGlossaryPage {
 public:
  explicit CEventGlossaryPage(CGlossaryPage* page) : m_page(page) {}
  // Null must match the allocator given to CreateGlossaryPage.
  ~CEventGlossaryPage() { CMenuObject::Destroy(nullptr, m_page); }

  void Setup(u32 selection, u32 closeMask) override { m_page->Setup(CGlossaryPage::kModeEvent, selection, closeMask); }
  void AddTerm(u32 term) override { m_page->AddTerm(term, false); }
  void Open(u32 player) override { m_page->OpenWithParam(player); }
  bool IsHidden() const override { return m_page->IsHidden(); }
  u32 Step(f32 dt) override { return m_page->Step(dt); }
  void Draw(u32 layer) override { m_page->Render(layer); }
  void SetCaption(u32 message) override {
    // Stored on the page too, so the message is kept while no caption bar exists.
    m_page->captionMessage = message;
    if (g_pCaptionBar) g_pCaptionBar->SetMessage(message);
  }
  u32 GetSelectedIndex() const override { return m_page->GetSelectedIndex(); }
  // Frees wrapper and page together; the caller's pointer is dead afterwards.
  void Release() override { delete this; }

 private:
  CGlossaryPage* m_page;
};

}  // namespace

namespace adapters {

IEventGlossaryPage* MakeGlossaryPage() {
  CGlossaryPage* page = CreateGlossaryPage(nullptr);
  if (!page) return nullptr;
  auto* wrapper = new (std::nothrow) CEventGlossaryPage(page);
  // Without a wrapper nothing owns the page, so it would leak here.
  if (!wrapper) CMenuObject::Destroy(nullptr, page);
  return wrapper;
}

}  // namespace adapters
