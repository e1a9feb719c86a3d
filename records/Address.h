#pragma once
// The addresses the program hands to the browser and the mail program, and
// the host names the about page shows. Texts from fields go in exactly as
// typed: nothing is trimmed, escaped or encoded.
#include <string>
#include <string_view>

namespace vorenta::records {

// The host name of an address: what follows "scheme://" (if any) up to the
// first '/', ':', '?' or '#'. "http://www.example.com/x" gives
// "www.example.com"; a bare host is returned as it is.
std::string HostName(std::string_view address);

// A page of the maker or a partner, with the program's project word and its
// version: `base`, "/?qq=", "Kestrune", `version`, with nothing between.
std::string LinkAddress(std::string_view base, std::string_view version);

// A new message to `email`: "mailto:" followed by it.
std::string MailAddress(std::string_view email);

// The web-chat page for the QQ number `qq` on the chat service `chatHost`,
// naming the maker's site (the host of `homePage`) as the one it comes from.
std::string ChatAddress(std::string_view chatHost, std::string_view qq, std::string_view homePage);

}  // namespace vorenta::records
