#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdio>

#include "text/Unicode.h"
#include "tools/udbtool/CommandLine.h"
#include "tools/udbtool/Terminal.h"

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

namespace {

// The console's input mode while echo is off, for Ctrl+C to put back: the
// console would otherwise stay without echo for the batch file that ran us.
HANDLE hiddenInput = nullptr;
DWORD savedInputMode = 0;

BOOL WINAPI RestoreEchoOnBreak(DWORD) {
  SetConsoleMode(hiddenInput, savedInputMode);
  return FALSE;  // the default handler ends the process as before
}

std::optional<std::string> ReadLineBytes(HANDLE input) {
  return ReadLineByBytes([input](char& c) {
    DWORD got = 0;
    return ReadFile(input, &c, 1, &got, nullptr) && got == 1;
  });
}

// In line mode the console hands over the line once Enter is pressed, CR LF
// included, in as many reads as the buffer needs.
std::optional<std::string> ReadConsoleLine(HANDLE input) {
  std::u16string line;
  wchar_t buffer[256];
  DWORD got = 0;
  while (ReadConsoleW(input, buffer, 256, &got, nullptr) && got > 0) {
    line.append(reinterpret_cast<const char16_t*>(buffer), got);
    const size_t end = line.find(u'\n');
    if (end == std::u16string::npos) continue;
    line.resize(end);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    return text::Utf16ToUtf8(line);
  }
  return std::nullopt;
}

}  // namespace

void WritePrompt(const std::string& utf8) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(error, &mode)) {
    const std::u16string wide = text::Utf8ToUtf16(utf8);
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}

std::optional<std::string> ReadSecretLine() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(input, &savedInputMode)) return ReadLineBytes(input);
  hiddenInput = input;
  SetConsoleCtrlHandler(RestoreEchoOnBreak, TRUE);
  SetConsoleMode(input, (savedInputMode | ENABLE_LINE_INPUT) & ~DWORD{ENABLE_ECHO_INPUT});
  std::optional<std::string> line = ReadConsoleLine(input);
  SetConsoleMode(input, savedInputMode);
  SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
  WritePrompt("\r\n");
  return line;
}

}  // namespace vorenta::udbtool
