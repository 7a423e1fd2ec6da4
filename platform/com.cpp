#include "platform/com.h"

#include <atomic>

namespace plat {

namespace {
thread_local u32 t_count = 0;
thread_local DWORD t_model = 0;
std::atomic<bool> g_fail{false};
}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  if (g_fail.load()) return E_FAIL;
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (t_count && model != t_model) return RPC_E_CHANGED_MODE;
  t_model = model;
  return t_count++ ? S_FALSE : S_OK;
}

void CoUninitialize() {
  if (t_count) --t_count;
}

namespace test {
void FailCoInitialize(bool fail) { g_fail.store(fail); }
u32 GetCoInitializeCount() { return t_count; }
}  // namespace test

}  // namespace plat
