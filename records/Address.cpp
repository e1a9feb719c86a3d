#include "records/Address.h"

#include <cstddef>

namespace vorenta::records {

std::string HostName(std::string_view address) {
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos)
    address.remove_prefix(scheme + 3);
  if (const size_t at = address.find_first_of("/?#"); at != std::string_view::npos)
    address = address.substr(0, at);
  if (const size_t credentials = address.rfind('@'); credentials != std::string_view::npos)
    address.remove_prefix(credentials + 1);
  return std::string(address.substr(0, address.find(':')));
}

std::string LinkAddress(std::string_view base, std::string_view version) {
  std::string address(base);
  address += "/?qq=Kestrune";
  address += version;
  return address;
}

bool IsWebAddress(std::string_view text) {
  constexpr std::string_view kWebStarts[] = {"http://", "https://", "ftp://", "www."};
  for (std::string_view start : kWebStarts) {
    if (text.size() < start.size()) continue;
    bool same = true;
    for (size_t i = 0; i < start.size() && same; ++i) {
      const char c = text[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == start[i];
    }
    if (same) return true;
  }
  return false;
}

std::string MailAddress(std::string_view email) { return "mailto:" + std::string(email); }

std::string ChatAddress(std::string_view chatHost, std::string_view qq, std::string_view homePage) {
  std::string address = "http://";
  address += chatHost;
  address += "/msgrd?V=1&Uin=";
  address += qq;
  address += "&Site=";
  address += HostName(homePage);
  address += "&Menu=yes";
  return address;
}

}  // namespace vorenta::records
