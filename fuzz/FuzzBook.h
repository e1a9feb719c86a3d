#pragma once
// What the book targets share: one sound book of our own, made once per
// process (table data with short, one-row and chained memos, table Pass, and
// a table of fixed types), a damaged copy of it from the input, and the files
// on disk the engine works on, in a folder of the process's own (in memory
// where the system has one).
//
// Damage: the input is a list of patches, each
//   page (1 byte, modulo the book's pages), offset (2, little-endian, modulo
//   4096), length (1), then that many bytes written there;
// so that mutations land on the structures of the book rather than on bytes
// that nothing reads.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/NewBook.h"
#include "storage/jet/Database.h"
#include "storage/jet/Journal.h"

namespace vorenta::fuzz {

inline const std::string& WorkFolder();

inline void RemoveWorkFolder() {
  std::error_code ec;
  std::filesystem::remove_all(WorkFolder(), ec);
}

inline const std::string& WorkFolder() {
  // Never destroyed: the handler that removes it runs after static destructors.
  static const std::string& folder = *new std::string([] {
    const std::filesystem::path shm = "/dev/shm";
    const auto base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    const auto dir = base / ("vorenta-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Gone when the process ends normally, so that runs do not pile up books
    // in memory; an input that breaks a property leaves it for a look.
    std::atexit(RemoveWorkFolder);
    return dir.string();
  }());
  return folder;
}

// In one read: byte by byte, the instrumented stream would cost more than the
// engine's work on the book.
inline std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Removes `path` and its journal, so that each input starts from nothing.
inline void RemoveBook(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(jet::JournalPath(path), ec);
}

inline const std::vector<std::uint8_t>& SoundBook() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string path = WorkFolder() + "/sound.udb";
    RemoveBook(path);
    storage::CreateBook(path, {"", "E308B1BD2882775F"});
    {
      jet::Database db = jet::Database::Open(path, "", jet::Access::kReadWrite);
      using T = jet::ColumnType;
      // A column of each fixed type the statements write, for values out of range.
      db.CreateTable({"Numbers",
                      {{"金额", T::Currency},
                       {"单精度", T::Single},
                       {"整数", T::Integer},
                       {"字节", T::Byte},
                       {"日期", T::DateTime},
                       {"长整数", T::Long}},
                      {}});
      db.Insert("Numbers",
                {{"金额", jet::Value(std::string("1.5"))}, {"整数", jet::Value(std::int32_t{7})}});
      const std::string memos[] = {"短", std::string(300, 'm') + "备注",
                                   std::string(4100, 'c') + "链"};
      for (int i = 0; i < 3; ++i)
        db.Insert("data", {{"分类", jet::Value(std::string("朋友"))},
                           {"姓名", jet::Value("名" + std::to_string(i))},
                           {"备注", jet::Value(memos[i])}});
    }
    auto book = ReadWhole(path);
    RemoveBook(path);
    return book;
  }();
  return bytes;
}

inline std::vector<std::uint8_t> DamagedBook(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> book = SoundBook();
  const std::size_t pages = book.size() / 4096;
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::size_t page = data[at] % pages;
    const std::size_t offset = (data[at + 1] | (data[at + 2] << 8)) % 4096;
    const std::size_t length = data[at + 3];
    at += 4;
    for (std::size_t i = 0; i < length && at < size; ++i, ++at)
      book[page * 4096 + (offset + i) % 4096] = data[at];
  }
  return book;
}

}  // namespace vorenta::fuzz
