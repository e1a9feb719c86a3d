// A whole file read only when what was opened is a regular file: a folder, a
// pipe nobody writes or a device is refused at once, saying what it is.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "text/RegularFile.h"
#include "text/Utf8Path.h"

namespace vorenta::text {
namespace {

using Outcome = RegularFileRead::Outcome;

struct Case {
  const char* what;
  // Makes the thing at `path` (in a fresh folder); returns the path to read.
  std::function<std::filesystem::path(const std::filesystem::path& path)> make;
  Outcome outcome;
  std::string bytes;  // kRead
  std::string kind;   // kNotRegular
};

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
    {"device",
     [](const auto&) {
       return std::filesystem::path(
#ifdef _WIN32
           "NUL"
#else
           "/dev/null"
#endif
       );
     },
     Outcome::kNotRegular, "", "a pipe, a socket or a device"},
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

class ReadRegularFileTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadRegularFileTest, ReadsOnlyARegularFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vorenta-regular-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const RegularFileRead read = ReadRegularFile(GetParam().make(folder / "thing"));
  EXPECT_EQ(read.outcome, GetParam().outcome);
  EXPECT_EQ(read.bytes, GetParam().bytes);
  EXPECT_EQ(read.kind, GetParam().kind);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRegularFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) {
                           std::string n = param.param.what;
                           for (auto& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace vorenta::text
