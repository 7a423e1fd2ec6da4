/*
 * Keeps a single loading tips screen in a file-local object that creates it on Start, destroys it
 * on Stop and lends it out as a raw pointer.
 */
#include "game/session/adapters/loading_tips.h"

#include "game/menu/system/loading_tips_screen.h"

namespace {

class CLoadingTipsNeighbour final : public IResourceNeighbour {
 public:
  bool Start() override {
    if (!m_screen) m_screen = CreateLoadingTipsScreen(nullptr);
    return m_screen != nullptr;
  }
  void Stop() override {
    CMenuObject::Destroy(nullptr, m_screen);
    // Without this reset Get would hand out the destroyed screen and the next Start would keep it.
    m_screen = nullptr;
  }
  CLoadingTipsScreen* Get() const { return m_screen; }

 private:
  CLoadingTipsScreen* m_screen = nullptr;
};

CLoadingTipsNeighbour g_loadingTips;

}  // namespace

namespace adapters {

IResourceNeighbour* LoadingTipsNeighbour() { return &g_loadingTips; }
CLoadingTipsScreen* LoadingTipsScreen() { return g_loadingTips.Get(); }

}  // namespace adapters
