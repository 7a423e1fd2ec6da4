#pragma once
// Component-object initialisation per thread.
#include "platform/types.h"

namespace plat {

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

// S_OK on the thread's first call, S_FALSE on later ones (each still needs
// its CoUninitialize); RPC_E_CHANGED_MODE when an initialised thread asks
// for the other threading model.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Balances one successful CoInitializeEx of this thread; extra calls do nothing.
void CoUninitialize();

namespace test {
// Makes the next CoInitializeEx calls fail with E_FAIL.
void FailCoInitialize(bool fail);
// How many successful CoInitializeEx calls of this thread are unbalanced.
u32 GetCoInitializeCount();
}  // namespace test

}  // namespace plat
