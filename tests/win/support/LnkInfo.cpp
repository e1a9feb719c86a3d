#include "tests/win/support/LnkInfo.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vorenta::testing {
namespace {

// Wine's kernel32 maps a Windows path to the host's.
std::string HostPath(const std::filesystem::path& path) {
  using Mapper = char*(CDECL*)(LPCWSTR);
  const auto map = reinterpret_cast<Mapper>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!map) throw std::runtime_error("lnkinfo runs on the host: these tests need Wine");
  char* host = map(std::filesystem::absolute(path).wstring().c_str());
  if (!host) throw std::runtime_error("no host path for " + path.string());
  std::string result(host);
  HeapFree(GetProcessHeap(), 0, host);
  return result;
}

std::wstring Wide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The text after "Name ... :" on lnkinfo's line for that field.
std::string Field(const std::string& output, const std::string& name) {
  const size_t line = output.find("\t" + name);
  if (line == std::string::npos) return {};
  const size_t colon = output.find(": ", line);
  const size_t end = output.find('\n', line);
  if (colon == std::string::npos || colon > end) return {};
  return output.substr(colon + 2, end - colon - 2);
}

}  // namespace

LnkInfo ReadWithLnkinfo(const std::filesystem::path& link) {
  static int counter = 0;
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("lnkinfo-" + std::to_string(GetCurrentProcessId()) +
                                                "-" + std::to_string(++counter) + ".txt");
  std::filesystem::remove(out);
  const std::string hostOut = HostPath(out);
  // Wine starts a host program but gives no handle to wait on and passes its
  // output nowhere: the output goes to a file, renamed once it is whole. The
  // link's local path is stored in the ANSI code page, GBK here.
  std::wstring command =
      Wide("Z:\\bin\\sh -c \"lnkinfo -c windows-936 '" + HostPath(link) + "' >'" + hostOut +
           ".part' 2>&1; mv '" + hostOut + ".part' '" + hostOut + "'\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    throw std::runtime_error("cannot start lnkinfo through /bin/sh");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(out)) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("lnkinfo gave no output within 20 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out, std::ios::binary);
  LnkInfo info;
  info.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(out);
  if (info.output.find("Link information:") == std::string::npos)
    throw std::runtime_error("lnkinfo read no link:\n" + info.output);
  info.localPath = Field(info.output, "Local path");
  info.workingDirectory = Field(info.output, "Working directory");
  return info;
}

}  // namespace vorenta::testing
