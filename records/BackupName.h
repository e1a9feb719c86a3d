#pragma once
// The name of the copy of the book made before its management password
// changes: "bak_", a stamp taken from the status-bar clock's text, "_.udb".
#include <string>
#include <string_view>

namespace vorenta::records {

// The clock's text without the characters that may not stand in a file
// name (\ / : * ? " < > |), and without blanks and "-": "2010-05-13
// 12:34:56" gives "20100513123456", and a date written with slashes gives
// the same. Every other character stays.
std::string BackupStamp(std::string_view clockText);

// "bak_" + BackupStamp(clockText) + "_.udb".
std::string BackupFileName(std::string_view clockText);

}  // namespace vorenta::records
