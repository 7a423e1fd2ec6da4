#pragma once
// Precompiled into every library outside platform/: operating-system
// calls belong to the platform layer, so naming them elsewhere is a compile
// error. The standard headers that mention these names internally are
// included first so that only our own code is held to the rule.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#pragma GCC poison fopen freopen fdopen popen open openat creat
#pragma GCC poison pthread_create pthread_join pthread_detach pthread_mutex_lock pthread_mutex_init
#pragma GCC poison pthread_cond_wait pthread_cond_signal pthread_setname_np pthread_self
#pragma GCC poison SDL_Init SDL_CreateWindow SDL_PollEvent SDL_Quit
