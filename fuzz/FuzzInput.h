#pragma once
// What the parser targets share: the input cut into texts at NUL bytes, and
// the one way a target reports a broken property.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vorenta::fuzz {

// The input as `count` texts: the first count - 1 end at a NUL byte each,
// the last one takes the rest, NULs included. Missing texts are empty.
inline std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const std::size_t nul = rest.find('\0');
    parts.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  parts.emplace_back(rest);
  return parts;
}

// A property that must hold for every input; libFuzzer keeps the input that
// breaks it as a crash.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace vorenta::fuzz
