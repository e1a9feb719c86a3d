#include "records/BackupName.h"

namespace vorenta::records {
namespace {

// All ASCII, so taking them out byte by byte leaves every UTF-8 sequence whole.
constexpr std::string_view kRemoved = ":- \\/*?\"<>|";

}  // namespace

std::string BackupStamp(std::string_view clockText) {
  std::string stamp;
  for (char c : clockText)
    if (kRemoved.find(c) == std::string_view::npos) stamp += c;
  return stamp;
}

std::string BackupFileName(std::string_view clockText) {
  return "bak_" + BackupStamp(clockText) + "_.udb";
}

}  // namespace vorenta::records
