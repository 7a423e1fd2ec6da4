#pragma once
// Fuzz targets define LLVMFuzzerTestOneInput and may define TalvFuzzSeeds,
// the valid inputs that regression runs and fuzzing sessions start from.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds();
