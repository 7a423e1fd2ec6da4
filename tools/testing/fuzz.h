#pragma once
// Fuzz targets define LLVMFuzzerTestOneInput and may define TalvFuzzSeeds,
// the valid inputs that regression runs and fuzzing sessions start from.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds();
// A target whose every input is costly (worker threads, whole images) may
// define this: its regression run takes 1/cost of the usual mutations, and
// the libFuzzer session explores the rest.
int TalvFuzzRegressCost();
