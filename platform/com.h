#pragma once
// The small part of COM the program uses: per-thread initialisation, task
// memory, and object creation by class id from a factory table. Objects are
// plain reference-counted C++ objects.
#include <cstddef>
#include <functional>

#include "platform/types.h"

namespace plat {

using CLSID = GUID;
using IID = GUID;

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// Objects are released, never deleted, by their users.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual u32 AddRef() = 0;
  virtual u32 Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// S_OK for the thread's first initialisation, S_FALSE for a nested one in
// the same mode, RPC_E_CHANGED_MODE for another mode (which still needs no
// CoUninitialize). Each success is matched by one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Task memory: malloc-compatible blocks handed between components.
void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* pointer, size_t size);
void CoTaskMemFree(void* pointer);

// Creation by class id; the calling thread must have initialised COM
// (CO_E_NOTINITIALIZED otherwise). Unknown classes give REGDB_E_CLASSNOTREG,
// aggregation CLASS_E_NOAGGREGATION.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);
HRESULT CoGetClassObject(const CLSID& clsid, DWORD context, void* reserved, const IID& iid, void** object);

// creator(iid, out): a new object answering iid, or a failure.
using ClassCreator = std::function<HRESULT(const IID& iid, void** object)>;

namespace test {
// Replaces the creator of a class (an empty function restores the built-in one).
void OverrideClass(const CLSID& clsid, ClassCreator creator);
// Makes the next CoInitializeEx calls fail with E_FAIL.
void FailCoInitialize(bool fail);
// How many successful CoInitializeEx calls of this thread are unbalanced.
u32 GetCoInitializeCount();
}  // namespace test

}  // namespace plat
