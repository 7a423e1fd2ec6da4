#pragma once
// The opaque window handle shared by the modules that take a window
// (input cooperative levels now; the window module owns what it points to).

namespace plat {

struct WindowObject;
using HWND = WindowObject*;

}  // namespace plat
