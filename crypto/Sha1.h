#pragma once
// SHA-1 (FIPS 180-4), for name-based identities (RFC 4122 version 5 UUIDs),
// not for secrets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vorenta::crypto {

std::array<std::uint8_t, 20> Sha1(std::string_view bytes);

// The name-based UUID (version 5) of `name` in the namespace `space` (its 16
// bytes), in its usual form "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx".
std::string NameBasedUuid(const std::array<std::uint8_t, 16>& space, std::string_view name);

// The same written at `out` (kUuidTextSize characters), the name given in
// parts that are one text together: for many names, without a string each.
inline constexpr std::size_t kUuidTextSize = 36;
void WriteNameBasedUuid(const std::array<std::uint8_t, 16>& space,
                        std::initializer_list<std::string_view> name, char* out);

}  // namespace vorenta::crypto
