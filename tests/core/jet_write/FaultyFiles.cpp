#include "tests/core/jet_write/FaultyFiles.h"

#include "storage/jet/JetError.h"

namespace vorenta::jet::testing {
namespace {

class FaultyFile : public RandomFile {
 public:
  FaultyFile(std::unique_ptr<RandomFile> inner, FaultyFiles& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  std::uint64_t Size() override { return inner_->Size(); }
  void ReadAt(std::uint64_t o, void* d, std::size_t s) override { inner_->ReadAt(o, d, s); }
  void WriteAt(std::uint64_t o, const void* d, std::size_t s) override {
    owner_.Count();
    inner_->WriteAt(o, d, s);
  }
  void Truncate(std::uint64_t s) override {
    owner_.Count();
    inner_->Truncate(s);
  }
  void Flush() override {
    owner_.Count();
    inner_->Flush();
  }
  bool TryLock(LockMode mode) override { return inner_->TryLock(mode); }
  void Unlock() override { inner_->Unlock(); }
  bool Replaced() override { return inner_->Replaced(); }
  bool TryLockAsDraft() override { return inner_->TryLockAsDraft(); }

 private:
  std::unique_ptr<RandomFile> inner_;
  FaultyFiles& owner_;
};

}  // namespace

void FaultyFiles::Count() {
  ++calls_;
  if (failAt_ != 0 && (calls_ == failAt_ || (crash_ && calls_ > failAt_)))
    throw JetError(ErrorKind::Io,
                   "Injected fault at file operation " + std::to_string(calls_) + ".");
}

std::unique_ptr<RandomFile> FaultyFiles::Open(const std::string& path, OpenMode mode) {
  if (crash_ && Fired()) Count();
  return std::make_unique<FaultyFile>(DiskFiles().Open(path, mode), *this);
}

void FaultyFiles::Remove(const std::string& path) {
  if (!namesChange_) Count();
  DiskFiles().Remove(path);
}

void FaultyFiles::RenameToNew(const std::string& from, const std::string& to) {
  if (!namesChange_) Count();
  DiskFiles().RenameToNew(from, to);
}

}  // namespace vorenta::jet::testing
