#pragma once
// Backend selection for the modules that keep per-backend state; called by
// plat::Init and plat::Shutdown.
namespace plat::detail {

void InitRegistry(bool headless);
void InitWindows(bool headless);
void ShutdownWindows();

}  // namespace plat::detail
