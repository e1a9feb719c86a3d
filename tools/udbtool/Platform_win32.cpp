#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdio>

#include "text/Unicode.h"
#include "tools/udbtool/CommandLine.h"

namespace vorenta::udbtool {
namespace {

std::string FromWide(const wchar_t* s) {
  return text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(s));
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(FromWide(words[i]));
  LocalFree(words);
  return args;
}

std::string ProgramFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::string path = FromWide(buffer);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void UseBinaryStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vorenta::udbtool
