#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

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

// How much of `bytes` ends on a whole UTF-8 character: a sequence cut off at
// the end waits for its rest.
size_t WholeCharacters(const std::string& bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Standard error on a console: the UTF-8 messages go as characters
// (WriteConsoleW), since their bytes would be read in the console's code
// page, and a Chinese file name would come out garbled.
class ConsoleTextBuffer : public std::streambuf {
 public:
  explicit ConsoleTextBuffer(HANDLE console) : console_(console) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    WriteWholeCharacters();
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    WriteWholeCharacters();
    return c;
  }

 private:
  void WriteWholeCharacters() {
    const size_t whole = WholeCharacters(pending_);
    const std::u16string wide = text::Utf8ToUtf16(std::string_view(pending_).substr(0, whole));
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, whole);
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

void UseConsoleForStandardError() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(error, &mode)) return;
  static ConsoleTextBuffer buffer(error);
  std::cerr.rdbuf(&buffer);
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

std::optional<std::string> ReadSecretLine() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(input, &savedInputMode)) return ReadLineBytes(input);
  hiddenInput = input;
  SetConsoleCtrlHandler(RestoreEchoOnBreak, TRUE);
  SetConsoleMode(input, (savedInputMode | ENABLE_LINE_INPUT) & ~DWORD{ENABLE_ECHO_INPUT});
  std::optional<std::string> line = ReadConsoleLine(input);
  SetConsoleMode(input, savedInputMode);
  SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
  std::cerr << "\r\n" << std::flush;
  return line;
}

}  // namespace vorenta::udbtool
