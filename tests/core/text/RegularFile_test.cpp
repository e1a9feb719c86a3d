// A whole file read only when what was opened is a regular file: a folder, a
// pipe nobody writes or a device is refused at once, saying what it is. A
// whole file written beside its target and renamed over it: a failure leaves
// the old file, and what is no regular file is refused before any write.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>  // setrlimit
#include <sys/stat.h>      // mkfifo

#include <csignal>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "text/RegularFile.h"
#include "text/Utf8Path.h"

namespace vorenta::text {
namespace {

using Outcome = RegularFileRead::Outcome;

// A fresh folder of the test's own, removed at the end.
class FreshFolder : public ::testing::Test {
 protected:
  FreshFolder()
      : folder_(std::filesystem::temp_directory_path() /
                ("vorenta-regular-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(folder_);
  }
  ~FreshFolder() override { std::filesystem::remove_all(folder_); }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path folder_;
};

// A case's name as GoogleTest allows it: its description, '_' for blanks.
template <class Param>
std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
  std::string name = info.param.what;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

struct Case {
  const char* what;
  // Makes the thing at `path` (in a fresh folder); returns the path to read.
  std::function<std::filesystem::path(const std::filesystem::path& path)> make;
  Outcome outcome;
  std::string bytes;  // kRead
  std::string kind;   // kNotRegular
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

std::filesystem::path NullDevice(const std::filesystem::path&) {
#ifdef _WIN32
  return "NUL";
#else
  return "/dev/null";
#endif
}

std::filesystem::path Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

const std::string kBinary("a\0\r\n\xFF\xFE z", 8);

const Case kCases[] = {
    {"file with every kind of byte", [](const auto& p) { return Write(p, kBinary); },
     Outcome::kRead, kBinary, ""},
    {"empty file", [](const auto& p) { return Write(p, ""); }, Outcome::kRead, "", ""},
    {"file larger than one read", [](const auto& p) { return Write(p, std::string(200000, 'x')); },
     Outcome::kRead, std::string(200000, 'x'), ""},
    {"missing file", [](const auto& p) { return p; }, Outcome::kCannotOpen, "", ""},
    {"folder",
     [](const auto& p) {
       std::filesystem::create_directory(p);
       return p;
     },
     Outcome::kNotRegular, "", "a folder"},
    {"device", NullDevice, Outcome::kNotRegular, "", "a pipe, a socket or a device"},
#ifndef _WIN32
    // Opening a pipe that nobody writes would wait for ever.
    {"pipe nobody writes",
     [](const auto& p) {
       EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
       return p;
     },
     Outcome::kNotRegular, "", "a pipe, a socket or a device"},
#endif
    {"file with a Chinese name",
     [](const auto& p) { return Write(p.parent_path() / PathOf("类别.dat"), "x"); }, Outcome::kRead,
     "x", ""},
};

class ReadRegularFileTest : public FreshFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(ReadRegularFileTest, ReadsOnlyARegularFile) {
  const RegularFileRead read = ReadRegularFile(GetParam().make(folder_ / "thing"));
  EXPECT_EQ(read.outcome, GetParam().outcome);
  EXPECT_EQ(read.bytes, GetParam().bytes);
  EXPECT_EQ(read.kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRegularFileTest, ::testing::ValuesIn(kCases), CaseName<Case>);

using WriteOutcome = RegularFileWrite::Outcome;

struct WriteCase {
  const char* what;
  // Makes what is at the target (in a fresh folder); returns the target.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  WriteOutcome outcome;
  std::string kind;          // kNotRegular
  std::string contentAfter;  // of a regular target, when it is one
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

const std::string kOld = "the old content, longer than the new one";
const std::string kNew = "new";

const WriteCase kWriteCases[] = {
    {"new file", [](const auto& f) { return f / "out.vcf"; }, WriteOutcome::kWritten, "", kNew},
    {"longer file replaced whole", [](const auto& f) { return Write(f / "out.vcf", kOld); },
     WriteOutcome::kWritten, "", kNew},
    {"file with a Chinese name",
     [](const auto& f) { return Write(f / PathOf("通讯录.csv"), kOld); }, WriteOutcome::kWritten,
     "", kNew},
    {"null device", NullDevice, WriteOutcome::kWritten, "", ""},
    {"folder",
     [](const auto& f) {
       std::filesystem::create_directory(f / "out");
       return f / "out";
     },
     WriteOutcome::kNotRegular, "a folder", ""},
    // Something in the way of the file written beside it: the old file stays.
    {"temporary cannot be made",
     [](const auto& f) {
       std::filesystem::create_directory(TemporaryBeside(f / "out.csv"));
       return Write(f / "out.csv", kOld);
     },
     WriteOutcome::kWriteFailed, "", kOld},
#ifdef _WIN32
    {"console device", [](const auto& f) { return f / "CON"; }, WriteOutcome::kNotRegular,
     "a pipe, a socket or a device", ""},
    {"serial port with an extension", [](const auto& f) { return f / "com1.txt"; },
     WriteOutcome::kNotRegular, "a pipe, a socket or a device", ""},
    {"named pipe", [](const auto&) { return std::filesystem::path(L"\\\\.\\pipe\\vorenta-none"); },
     WriteOutcome::kNotRegular, "a pipe, a socket or a device", ""},
#else
    // Opening a pipe that nobody reads would wait for ever.
    {"pipe nobody reads",
     [](const auto& f) {
       EXPECT_EQ(mkfifo((f / "out").c_str(), 0600), 0);
       return f / "out";
     },
     WriteOutcome::kNotRegular, "a pipe, a socket or a device", ""},
    {"device other than null", [](const auto&) { return std::filesystem::path("/dev/zero"); },
     WriteOutcome::kNotRegular, "a pipe, a socket or a device", ""},
#endif
};

class WriteRegularFileTest : public FreshFolder, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRegularFileTest, WritesOnlyARegularFileAndLeavesNoTemporary) {
  const WriteCase& c = GetParam();
  const std::filesystem::path target = c.make(folder_);
  const RegularFileWrite written = WriteRegularFile(target, kNew);
  EXPECT_EQ(written.outcome, c.outcome);
  EXPECT_EQ(written.kind, c.kind);
  EXPECT_EQ(written.reason.empty(), c.outcome != WriteOutcome::kWriteFailed) << written.reason;
  if (std::filesystem::is_regular_file(target)) {
    EXPECT_EQ(Read(target), c.contentAfter);
  }
  EXPECT_FALSE(std::filesystem::is_regular_file(TemporaryBeside(target)));
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteRegularFileTest, ::testing::ValuesIn(kWriteCases),
                         CaseName<WriteCase>);

// A file written in pieces as they are made: the pieces in order; a producer
// that fails part way leaves the old file whole and nothing beside it.
TEST_F(FreshFolder, AFileMadeInPiecesIsWholeOrNotThereAtAll) {
  const std::filesystem::path file = Write(folder_ / "cards.vcf", kOld);
  const RegularFileWrite written = WriteRegularFile(file, [](const auto& put) {
    for (int i = 0; i < 3; ++i) put(std::string(70000, static_cast<char>('a' + i)));
  });
  EXPECT_EQ(written.outcome, WriteOutcome::kWritten);
  EXPECT_EQ(Read(file),
            std::string(70000, 'a') + std::string(70000, 'b') + std::string(70000, 'c'));
  const auto failing = [](const auto& put) {
    put(std::string(70000, 'x'));
    throw std::runtime_error("the book is damaged");
  };
  EXPECT_THROW(WriteRegularFile(file, failing), std::runtime_error);
  EXPECT_EQ(Read(file).size(), 210000u);
  EXPECT_FALSE(std::filesystem::exists(TemporaryBeside(file)));
  EXPECT_THROW(WriteRegularFile(folder_ / "new.vcf", failing), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new.vcf"));
  EXPECT_FALSE(std::filesystem::exists(TemporaryBeside(folder_ / "new.vcf")));
}

#ifndef _WIN32
TEST_F(FreshFolder, AReplacedFileKeepsItsModeAndALinkStaysALink) {
  const std::filesystem::path file = Write(folder_ / "private.vcf", kOld);
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::filesystem::path link = folder_ / "link.vcf";
  std::filesystem::create_symlink(file, link);
  ASSERT_EQ(WriteRegularFile(link, kNew).outcome, WriteOutcome::kWritten);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(file), kNew);
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A new file has what the umask leaves, as any program's new file: an export
// under a private umask was readable and writable by everyone.
TEST_F(FreshFolder, ANewFileFollowsTheUmask) {
  const mode_t saved = ::umask(077);
  const WriteOutcome outcome = WriteRegularFile(folder_ / "new.vcf", kNew).outcome;
  ::umask(saved);
  ASSERT_EQ(outcome, WriteOutcome::kWritten);
  EXPECT_EQ(std::filesystem::status(folder_ / "new.vcf").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A disk that fills part way, as a file size limit makes it: the write fails
// with the system's reason and the old file is whole.
TEST_F(FreshFolder, ADiskThatFillsPartWayLeavesTheOldFileWhole) {
  const std::filesystem::path file = Write(folder_ / "big.csv", kOld);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a kill
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const RegularFileWrite written = WriteRegularFile(file, std::string(100000, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_EQ(written.outcome, WriteOutcome::kWriteFailed);
  EXPECT_EQ(written.reason, "File too large");
  EXPECT_EQ(Read(file), kOld);
  EXPECT_FALSE(std::filesystem::exists(TemporaryBeside(file)));
}
#endif

}  // namespace
}  // namespace vorenta::text
