#include "platform/Unit_Shortcuts.h"

#include <windows.h>
// Needs the declarations above.
#include <shlobj.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/AnsiText.h"

namespace vorenta::platform {
namespace {

// Releases the interface on every way out.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_) p_->Release();
  }
  Interface* operator->() const { return p_; }
  void** Out() { return reinterpret_cast<void**>(&p_); }

 private:
  Interface* p_ = nullptr;
};

[[noreturn]] void ThrowComError(const char* what, HRESULT hr) {
  char code[16];
  wsprintfA(code, "%08lX", static_cast<unsigned long>(hr));
  throw std::system_error(static_cast<int>(hr), std::system_category(),
                          std::string(what) + " (error " + code + ")");
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(ToAnsi(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(ToAnsi(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Up to and including the last separator (or a drive's colon). The text is
// UTF-8, whose multi-byte characters never hold a byte that looks like one;
// in GBK a backslash can be the second byte of a character.
std::string FolderPart(const std::string& path) {
  return path.substr(0, path.find_last_of("\\/:") + 1);
}

std::string BaseNameWithoutExtension(const std::string& path) {
  const std::string name = path.substr(FolderPart(path).size());
  return name.substr(0, name.rfind('.'));
}

// A special folder's path, when the code names one with a file-system path.
std::optional<std::string> SpecialFolderPath(int code) {
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, code, &items)) || !items) return std::nullopt;
  char path[MAX_PATH] = {};
  const bool found = SHGetPathFromIDListA(items, path) != 0;
  CoTaskMemFree(items);
  if (!found) return std::nullopt;
  return FromAnsi(path);
}

// The folder the link goes in, by the rules of CreateShortcut.
std::optional<std::string> ChooseFolder(std::string linkFolder, int specialFolder) {
  if (linkFolder.empty() && specialFolder == -1) specialFolder = CSIDL_DESKTOP;
  if (specialFolder >= 0) return SpecialFolderPath(specialFolder);
  if (linkFolder.empty()) return std::nullopt;
  if (IsSeparator(linkFolder.back())) linkFolder.pop_back();
  if (!IsDirectory(linkFolder)) return std::nullopt;
  return linkFolder;
}

}  // namespace

bool CreateShortcut(const std::string& targetPath, const std::string& linkName,
                    const std::string& linkFolder, int specialFolder) {
  if (!IsFile(targetPath)) return false;
  const std::string name = linkName.empty() ? BaseNameWithoutExtension(targetPath) : linkName;

  ComRef<IShellLinkA> link;
  if (const HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellLinkA, link.Out());
      FAILED(hr))
    ThrowComError("The shell link object could not be created", hr);
  link->SetPath(ToAnsi(targetPath).c_str());
  link->SetWorkingDirectory(ToAnsi(FolderPart(targetPath)).c_str());

  const std::optional<std::string> folder = ChooseFolder(linkFolder, specialFolder);
  if (!folder) return false;
  const std::string linkPath = ToAnsi(*folder + "\\" + name + ".lnk");

  ComRef<IPersistFile> file;
  if (const HRESULT hr = link->QueryInterface(IID_IPersistFile, file.Out()); FAILED(hr))
    ThrowComError("The shell link cannot be saved to a file", hr);
  return file->Save(AnsiToWide(linkPath).c_str(), FALSE) == S_OK;
}

}  // namespace vorenta::platform
