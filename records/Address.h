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

// Whether a home-page text from a record may be handed to the system: a
// web address, which starts with "http://", "https://", "ftp://" or "www."
// in any letter case. The shell runs anything else it is given (a program's
// path, a file: or other scheme, a bare program name), and a record may come
// from a file somebody else wrote.
bool IsWebAddress(std::string_view text);

// The message for a home page that is not a web address.
inline constexpr const char* kNotAWebAddressMessage =
    "主页不是网址, 未打开. 网址须以http://, https://, ftp://或www.开头.";

// A new message to `email`: "mailto:" followed by it.
std::string MailAddress(std::string_view email);

// The web-chat page for the QQ number `qq` on the chat service `chatHost`,
// naming the maker's site (the host of `homePage`) as the one it comes from.
std::string ChatAddress(std::string_view chatHost, std::string_view qq, std::string_view homePage);

}  // namespace vorenta::records
