#pragma once
// The rollback journal that makes every change atomic. Before the first page
// of the database changes, the old images of the pages about to change go to
// "<file>-journal" together with the file's old size, and the journal is
// flushed; then the pages are written and the file flushed; then the journal
// is deleted. Opening a file with a journal beside it rolls the journal back
// first, so a crash at any point leaves the old or the new state.
//
// Journal layout (little-endian):
//   0  8  magic "VRNJRNL1"
//   8  8  database size in bytes before the change
//   16 4  number of page images
//   20 4  FNV-1a checksum of everything from offset 24 on
//   24    images: page number (4) + 4096 bytes, each
// The header is written after the images, so a journal cut short by a crash
// fails its check; the database was not touched yet then, and the journal is
// simply removed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

std::string JournalPath(const std::string& databasePath);

struct PageImage {
  std::uint32_t page = 0;
  const std::uint8_t* bytes = nullptr;  // kPageSize bytes, borrowed
};

// Writes and flushes the journal for a change of `databasePath`.
void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  const std::vector<PageImage>& oldImages);

// Rolls back a journal left beside `databasePath`, if any: writes the old
// images back, restores the old size, flushes and removes the journal. An
// incomplete journal is removed without touching the database. Throws
// JetError(Io) when the roll-back itself fails (the journal then stays).
void RollBackJournal(FileSystem& fs, const std::string& databasePath);

}  // namespace vorenta::jet
