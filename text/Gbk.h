#pragma once
// UTF-8 <-> GBK (code page 936). Files and byte rules that speak of "the ANSI
// code page" use GBK explicitly, whatever the machine's code page, so that
// "class.dat" and password cipher texts are the same bytes everywhere.

#include <string>
#include <string_view>

namespace vorenta::text {

// Each byte sequence that is not valid GBK (a stray trail byte, a lead byte
// without its trail, an unassigned pair) becomes U+FFFD for its first byte,
// and decoding resumes at the next byte. Never throws on content.
std::string GbkToUtf8(std::string_view gbk);

// The same for GB18030, GBK's successor, which holds every Unicode
// character (two- and four-byte sequences beside GBK's own): what a
// spreadsheet on a Chinese system saves.
std::string Gb18030ToUtf8(std::string_view gb18030);

// A character that GBK cannot hold becomes '?'. Malformed UTF-8 is first
// read as U+FFFD, which GBK cannot hold either.
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace vorenta::text
