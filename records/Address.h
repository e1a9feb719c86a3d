#pragma once
// Small pieces of address handling that the about page's captions need.
#include <string>
#include <string_view>

namespace vorenta::records {

// The host name of an address: what follows "scheme://" (if any) up to the
// first '/', ':', '?' or '#'. "http://www.example.com/x" gives
// "www.example.com"; a bare host is returned as it is.
std::string HostName(std::string_view address);

}  // namespace vorenta::records
