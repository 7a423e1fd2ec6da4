/*
 * Holds the global table of service pointers and adapts the engine's archive list to the
 * extra-content interface, reading the list pointer at each call so that the adapter can be handed
 * out before the list exists.
 */
#include "game/data/resources/resource_services.h"

#include "engine/core/dlc_archive_list.h"

S_RESOURCE_SERVICES g_ResourceServices;

orgl::CScene* GetResourceScene() {
  return g_ResourceServices.renderSetup ? g_ResourceServices.renderSetup->GetScene() : nullptr;
}

namespace {

class CEngineExtraContent final : public IExtraContentSource {
 public:
  bool HasEntry(u32 kind, u32 index) override {
    return orgl::g_pDlcArchiveList && orgl::g_pDlcArchiveList->HasArchive(kind, index);
  }
  void* ReadEntry(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u64* size) override {
    const orgl::CDlcArchiveList* list = orgl::g_pDlcArchiveList;
    const orgl::DlcArchiveItem* item = list ? list->Find(kind, index) : nullptr;
    if (!item) return nullptr;
    void* block = list->LoadItem(kind, index, allocator, 0, 0);
    // Written only on success; after a null result the caller's variable keeps its old value.
    if (block && size) *size = item->size;
    return block;
  }
};

CEngineExtraContent s_engineExtraContent;

}  // namespace

IExtraContentSource* GetEngineExtraContentSource() { return &s_engineExtraContent; }
