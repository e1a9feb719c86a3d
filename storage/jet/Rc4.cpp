#include "storage/jet/Rc4.h"

#include <array>
#include <cassert>
#include <utility>

namespace vorenta::jet {

void Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  assert(!key.empty() && key.size() <= 256);
  std::array<std::uint8_t, 256> s;
  for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (auto& b : data) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    b ^= s[static_cast<std::uint8_t>(s[x] + s[y])];
  }
}

}  // namespace vorenta::jet
