// The menu screens' calls (g_MenuServices).
#include "app/adapters/menu.h"

#include "app/pad_input.h"

namespace adapters {

// The decide button is connected; the custom chara's portrait waits for its
// picture (null: none drawn). Each menu issue adds its entries here.
SMenuServices MenuServices() {
  SMenuServices m{};
  m.decideButtonMask = [] { return DecideButtonMask; };
  return m;
}

}  // namespace adapters
