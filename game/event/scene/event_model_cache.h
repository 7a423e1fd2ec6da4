#pragma once
// The event scenes' own model caches: plain model ids the scripts request
// (the scene uses cache 0; start-up makes it). Each is made once on the
// main heap and lives until DestroyEventModelCaches.
#include "game/data/resources/resource_loaders.h"
#include "platform/types.h"

constexpr u32 kEventModelCacheCount = 4;

// True when cache n exists afterwards; false for n past the array or when
// the main heap is full.
[[nodiscard]] bool CreateEventModelCache(u32 n);
// Null while cache n does not exist.
CModelCache* GetEventModelCache(u32 n);
// Unloads what each cache holds and frees it.
void DestroyEventModelCaches();
