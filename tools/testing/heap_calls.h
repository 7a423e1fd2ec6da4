#pragma once
// Calls of the global operator new in the benchmark binary, every thread's
// together: a bench reads it before and after its loop to report the
// allocations an iteration makes.
#include <cstdint>

namespace talv::bench {

[[nodiscard]] std::uint64_t HeapCalls();

}  // namespace talv::bench
