#pragma once
// The rollback journal that makes every change atomic. Before the first page
// of the database changes, the old images of the pages about to change go to
// "<file>-journal" together with the file's old size, and the journal is
// flushed; then the pages are written and the file flushed; then the journal
// is deleted. Opening a file with a journal beside it rolls the journal back
// first, so a crash at any point leaves the old or the new state.
//
// Journal layout (little-endian):
//   0  8  magic "VRNJRNL2"
//   8  8  database size in bytes before the change
//   16 4  number of page images
//   20 4  FNV-1a checksum of bytes 8..19 and of everything from offset 24 on
//   24 4  the book's identity: checksum of its page 0 as stored before the change
//   28 4  zero
//   32    images: page number (4) + checksums of the page's eight 512-byte
//         sectors as the change writes them (8 x 4) + the page as stored
//         before the change (4096), each
// The header is written after the images, so a journal cut short by a crash
// fails its check; the database was not touched yet then, and the journal is
// simply removed.
//
// A journal is rolled back only onto the file it belongs to: the file must be
// at least as large as before the change, every page named must lie inside
// that old size, page 0 must be the book's, and every sector of every page
// named must hold its old or its new bytes (a sector, not the whole page:
// a power cut may tear a page's write).
// A restored backup or another book under the same name fails these checks;
// the journal is then refused, naming it, and both files stay as they are.
// A journal of the first layout ("VRNJRNL1": no identity, no checksums of the
// new pages, images at offset 24 without the checksum) gets the same checks
// of size and page numbers and is rolled back when it fits.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

std::string JournalPath(const std::string& databasePath);

// The checksum the journal uses (FNV-1a, 32 bits).
std::uint32_t JournalChecksum(const std::uint8_t* data, std::size_t size);

inline constexpr std::size_t kJournalSectors = 8;
using SectorChecksums = std::array<std::uint32_t, kJournalSectors>;
// The checksums of a page's sectors, as the journal keeps them for its new bytes.
SectorChecksums PageSectorChecksums(const std::uint8_t* page);

struct PageImage {
  std::uint32_t page = 0;
  const std::uint8_t* bytes = nullptr;  // kPageSize bytes as stored before the change, borrowed
  SectorChecksums newSectors{};         // of the page as stored after the change
};

// Writes and flushes the journal for a change of `databasePath`;
// `bookIdentity` is the JournalChecksum of its page 0 as stored now.
void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  std::uint32_t bookIdentity, const std::vector<PageImage>& oldImages);

// Rolls back a journal left beside `databasePath`, if any, onto `database`
// (that file, open for writing; the caller holds its lock exclusively):
// checks that the journal belongs to it, writes the old images back,
// restores the old size, flushes and removes the journal. An incomplete
// journal is removed without touching the database. Throws JetError naming
// the journal when it does not fit the file (CorruptFile) or the roll-back
// itself fails (Io); the journal then stays, and the next open tries again.
void RollBackJournal(FileSystem& fs, const std::string& databasePath, RandomFile& database);

}  // namespace vorenta::jet
