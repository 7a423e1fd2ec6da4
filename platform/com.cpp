#include "platform/com.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/detail/audio_internal.h"

namespace plat {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct ThreadCom {
  u32 count = 0;
  DWORD mode = 0;
};
thread_local ThreadCom t_com;
std::atomic<bool> g_failInit{false};

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    auto key = [](const GUID& g) {
      u64 tail = 0;
      for (u8 byte : g.Data4) tail = (tail << 8) | byte;
      return std::make_tuple(g.Data1, g.Data2, g.Data3, tail);
    };
    return key(a) < key(b);
  }
};

std::mutex g_overrideLock;
std::map<CLSID, ClassCreator, GuidLess>& Overrides() {
  static std::map<CLSID, ClassCreator, GuidLess> overrides;
  return overrides;
}

ClassCreator FindClass(const CLSID& clsid) {
  {
    std::lock_guard<std::mutex> lock(g_overrideLock);
    auto it = Overrides().find(clsid);
    if (it != Overrides().end()) return it->second;
  }
  return detail::FindAudioClass(clsid);
}

// The factory of one class: holds the creator it was made with.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(ClassCreator creator) : m_creator(std::move(creator)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  u32 AddRef() override { return __atomic_add_fetch(&m_refs, 1, __ATOMIC_SEQ_CST); }
  u32 Release() override {
    u32 refs = __atomic_sub_fetch(&m_refs, 1, __ATOMIC_SEQ_CST);
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return m_creator(iid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~ClassFactory() = default;
  ClassCreator m_creator;
  u32 m_refs = 1;
};

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  if (g_failInit.load()) return E_FAIL;
  coInit &= COINIT_APARTMENTTHREADED;  // only the threading model matters here
  if (t_com.count > 0) {
    if (t_com.mode != coInit) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.count = 1;
  t_com.mode = coInit;
  return S_OK;
}

void CoUninitialize() {
  if (t_com.count > 0) --t_com.count;
}

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* CoTaskMemRealloc(void* pointer, size_t size) { return std::realloc(pointer, size ? size : 1); }
void CoTaskMemFree(void* pointer) { std::free(pointer); }

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  ClassCreator creator = FindClass(clsid);
  if (!creator) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  return creator(iid, object);
}

HRESULT CoGetClassObject(const CLSID& clsid, DWORD, void*, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  ClassCreator creator = FindClass(clsid);
  if (!creator) return REGDB_E_CLASSNOTREG;
  auto* factory = new ClassFactory(std::move(creator));
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

namespace test {
void OverrideClass(const CLSID& clsid, ClassCreator creator) {
  std::lock_guard<std::mutex> lock(g_overrideLock);
  if (creator)
    Overrides()[clsid] = std::move(creator);
  else
    Overrides().erase(clsid);
}
void FailCoInitialize(bool fail) { g_failInit.store(fail); }
u32 GetCoInitializeCount() { return t_com.count; }
}  // namespace test

}  // namespace plat
