#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// The whole number a text is, exactly: decimal digits, a minus sign before them at most.
// Nothing else passes (a blank, a plus sign, a fraction, a unit), nor a number past int64.
inline std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace orvane
