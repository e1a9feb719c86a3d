#include "records/Address.h"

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

}  // namespace vorenta::records
