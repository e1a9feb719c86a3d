#pragma once
// Windows-1252, the Western code page that mail programs write (and that
// texts labelled ISO-8859-1 or US-ASCII usually are): each byte one
// character.

#include <string>
#include <string_view>

namespace vorenta::text {

// Bytes 80-9F are the code page's punctuation and letters (the euro sign,
// curly quotes, ...); the five it leaves unassigned, and every other byte,
// stand for the code point of the same number, as ISO-8859-1 has them.
// Never throws on content.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace vorenta::text
