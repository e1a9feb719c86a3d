#include "storage/jet/PageFile.h"

#include <cstring>
#include <filesystem>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Rc4.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kCacheLimit = 512;  // pages kept in memory at most

[[noreturn]] void ThrowNotJet4(const std::string& name, const std::string& why) {
  throw JetError(ErrorKind::CorruptFile, name + " is not a Jet 4 database (" + why + ")");
}

// Checks the first bytes of a file (at most one page) before anything else is
// read: the signature and the version.
void CheckSignature(const std::string& name, ByteSpan head, std::uint64_t size) {
  if (size == 0) ThrowNotJet4(name, "the file is empty");
  static constexpr char kJet[] = "Standard Jet DB";
  static constexpr char kAce[] = "Standard ACE DB";
  const bool longEnough = head.size() >= format::kHeaderVersionOffset + 4;
  const bool jet = longEnough && std::memcmp(head.data() + format::kHeaderSignatureOffset, kJet,
                                             sizeof kJet) == 0;
  const bool ace = longEnough && std::memcmp(head.data() + format::kHeaderSignatureOffset, kAce,
                                             sizeof kAce) == 0;
  if (!longEnough || head[0] != format::kPageHeader || (!jet && !ace))
    ThrowNotJet4(name, "no Jet database signature at its start");
  const std::uint32_t version = Get32(head, format::kHeaderVersionOffset);
  if (ace || version >= 2) ThrowNotJet4(name, "it is an Access 2007 or later (.accdb) database");
  if (version == format::kVersionJet3) ThrowNotJet4(name, "it is a Jet 3 (Access 97) database");
  if (version != format::kVersionJet4)
    ThrowNotJet4(name, "unknown version " + std::to_string(version));
  if (size < kPageSize)
    throw JetError(ErrorKind::CorruptFile, name + " is damaged: it is truncated to " +
                                               std::to_string(size) +
                                               " bytes, less than one 4096-byte page");
  if (size % kPageSize != 0)
    throw JetError(ErrorKind::CorruptFile,
                   name + " is damaged: its size, " + std::to_string(size) +
                       " bytes, is not a whole number of 4096-byte pages (truncated?)");
  if (size / kPageSize > 0xFFFFFFu)
    throw JetError(ErrorKind::CorruptFile, name + " is damaged: it is larger than any Jet 4 file");
}

void Unmask(std::vector<std::uint8_t>& page0) {
  Rc4Apply(format::kHeaderMaskKey,
           std::span(page0).subspan(format::kHeaderMaskOffset, format::kHeaderMaskSize));
}

}  // namespace

std::unique_ptr<PageFile> PageFile::Open(const std::string& path) {
  const std::filesystem::path fsPath(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  auto stream = std::make_unique<std::ifstream>(fsPath, std::ios::binary);
  if (!*stream)
    throw JetError(ErrorKind::Io, "Cannot open " + path + ": no such file or no access");
  stream->seekg(0, std::ios::end);
  const std::streamoff end = stream->tellg();
  if (end < 0) throw JetError(ErrorKind::Io, "Cannot read " + path);
  const auto size = static_cast<std::uint64_t>(end);
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kPageSize)));
  stream->seekg(0);
  if (!stream->read(reinterpret_cast<char*>(head.data()),
                    static_cast<std::streamsize>(head.size())))
    throw JetError(ErrorKind::Io, "Cannot read " + path);
  CheckSignature(path, head, size);
  return std::unique_ptr<PageFile>(new PageFile(path, std::move(stream), {}, size));
}

std::unique_ptr<PageFile> PageFile::FromBytes(std::string name, std::vector<std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  CheckSignature(name, ByteSpan(bytes).first(std::min<std::size_t>(bytes.size(), kPageSize)), size);
  return std::unique_ptr<PageFile>(new PageFile(std::move(name), nullptr, std::move(bytes), size));
}

PageFile::PageFile(std::string name, std::unique_ptr<std::ifstream> stream,
                   std::vector<std::uint8_t> bytes, std::uint64_t size)
    : name_(std::move(name)),
      stream_(std::move(stream)),
      bytes_(std::move(bytes)),
      pageCount_(static_cast<std::uint32_t>(size / kPageSize)) {}

PageFile::~PageFile() = default;

void PageFile::SetDatabaseKey(std::uint32_t key) {
  databaseKey_ = key;
  cache_.clear();
}

std::vector<std::uint8_t> PageFile::Load(std::uint32_t n) const {
  std::vector<std::uint8_t> page(kPageSize);
  const std::uint64_t at = static_cast<std::uint64_t>(n) * kPageSize;
  if (stream_) {
    stream_->clear();
    stream_->seekg(static_cast<std::streamoff>(at));
    if (!stream_->read(reinterpret_cast<char*>(page.data()), kPageSize))
      throw JetError(ErrorKind::Io, "Cannot read page " + std::to_string(n) + " of " + name_);
  } else {
    std::memcpy(page.data(), bytes_.data() + at, kPageSize);
  }
  if (n == 0) {
    Unmask(page);
  } else if (databaseKey_ != 0) {
    const std::uint32_t k = databaseKey_ ^ n;
    const std::uint8_t key[4] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                 static_cast<std::uint8_t>(k >> 16),
                                 static_cast<std::uint8_t>(k >> 24)};
    Rc4Apply(key, page);
  }
  return page;
}

PageRef PageFile::Read(std::uint32_t n, const char* what) const {
  if (n >= pageCount_) {
    ThrowCorrupt(name_, std::string(what) + " refers to page " + std::to_string(n) +
                            ", past the end of the file (" + std::to_string(pageCount_) +
                            " pages)");
  }
  if (const auto it = cache_.find(n); it != cache_.end()) return it->second;
  auto page = std::make_shared<const std::vector<std::uint8_t>>(Load(n));
  if (cache_.size() >= kCacheLimit) cache_.clear();
  cache_.emplace(n, page);
  return page;
}

}  // namespace vorenta::jet
