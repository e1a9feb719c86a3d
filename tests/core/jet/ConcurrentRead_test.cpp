// Several threads read pages of one pager at once, as a dump split among
// threads does: each page comes back with the file's bytes, whatever the
// others read, read ahead or trim meanwhile. Run under ThreadSanitizer by
// the test command, which then also checks that the cache is only touched
// under its lock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/jet/Database.h"
#include "storage/jet/Format.h"
#include "tests/core/jet/SynthSamples.h"

namespace vorenta::jet {
namespace {

// How many pages each of several threads, reading the book at `path` at
// once, found unlike `bytes` (the file's contents).
std::vector<unsigned> ReadOnThreads(const std::string& path,
                                    const std::vector<std::uint8_t>& bytes) {
  const Database db = Database::Open(path, "");
  const Pager& pager = db.Pages();
  const std::uint32_t pages = pager.PageCount();
  EXPECT_GT(pages, 2048u + 100);  // more than the cache keeps: reads trim it meanwhile
  constexpr unsigned kThreads = 8;
  std::vector<unsigned> wrong(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // First each from its own start (a scan of its part, read ahead),
        // then all from the first page: the same pages as the others at once.
        for (unsigned round = 0; round < 2; ++round) {
          const std::uint32_t start = round % 2 == 0 ? 1 + t * (pages / kThreads) : 1;
          for (std::uint32_t k = 0; k < pages - 1; ++k) {
            const std::uint32_t n = 1 + (start - 1 + k) % (pages - 1);
            const PageRef page = pager.Read(n);
            if (std::memcmp(page->data(), bytes.data() + std::size_t{n} * kPageSize, kPageSize))
              ++wrong[t];
          }
        }
      });
  }
  return wrong;
}

TEST(ConcurrentRead, ThreadsReadingAtOnceEachGetTheFilesBytes) {
  const std::vector<std::uint8_t> bytes = synth::BigBook(60000);
  // A name of its own: two runs of the tests on one machine must not share the file.
  const std::string path =
      testing::TempDir() + "/concurrent-read-" + std::to_string(std::random_device{}()) + ".mdb";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::vector<unsigned> wrong = ReadOnThreads(path, bytes);
  std::filesystem::remove(path);  // once the book is closed: Windows keeps an open file
  for (unsigned t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0u) << "thread " << t;
}

}  // namespace
}  // namespace vorenta::jet
