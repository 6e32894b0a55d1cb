#pragma once
// One run of the report descriptor parser and of every consumer of its layout. Shared by the
// libFuzzer target and the corpus replay test; false when an invariant broke.

#include <cstddef>
#include <cstdint>

namespace corvane::fuzz {

bool FuzzReportDescriptorOne(const std::uint8_t* data, std::size_t size);

}  // namespace corvane::fuzz
