#pragma once
// The rollback journal that makes every change atomic. Before the first page
// of the database changes, the old images of the pages about to change go to
// "<file>-journal" together with the file's old size, and the journal is
// flushed; then the pages are written and the file flushed; then the journal
// is deleted. Opening a file with a journal beside it rolls the journal back
// first, so a crash at any point leaves the old or the new state.
//
// The change stamp. Page 0 keeps, at kHeaderStampOffset, the book's identity,
// chosen at random by the first change this engine makes to the file, the
// identity of the change that wrote the book last, chosen at random by every
// change, and a mark that is set while that change is under way. A change
// writes page 0 first, with its new stamp and the mark set, then its other
// pages, then page 0 again without the mark, then flushes; so the stamp names
// the exact state the book is in (any later change replaces it), and the
// mark tells a book that holds part of a change. The journal names the stamp
// the change found and the one it writes. Jet leaves those bytes zero and
// neither Jet nor the other readers look at them (a file that Jet made shows
// zeros there: "never changed by this engine", no change under way).
//
// A change too large to keep in memory stores itself in parts before it
// commits (spills, see Pager.h): each part appends a segment to the journal,
// flushes it, then writes its pages to the book and flushes the book; the
// commit writes the last segment, then the pages, as above. Page 0's mark
// counts the segments whose pages the change has begun to write (written
// first in each part, with page 0), 0 when no change is under way.
//
// Journal layout (little-endian): segments, one after another.
//   0  8  magic "VRNJRNL5"
//   8  8  database size in bytes before the change (every segment the same)
//   16 4  number of page images
//   20 4  FNV-1a checksum of the rest of the header (bytes 0..19 and 24..63)
//   24 16 the stamp page 0 held before the change (book, change)
//   40 16 the stamp the change writes
//   56 4  the segment's number, from 1
//   60 4  number of checksum records
//   64    page images, page 0's first in the first segment: page number (4)
//         + checksum of the page number and the rest of the record (4) +
//         checksums of the page's eight 512-byte sectors as this part of the
//         change leaves them (8 x 4) + the page as stored before the change
//         (4096); then the checksum records of pages whose image an earlier
//         segment holds and which this part writes again: page number (4) +
//         checksum (4) + the sector checksums as this part leaves them (8 x 4)
// The records' and sectors' checksums are of 64-bit words (WordChecksum in
// Journal.cpp), as a change computes them for every page it writes; the
// header's is FNV-1a. Each segment's header is written after its records,
// so a segment cut short by a crash has no header; the book was not touched
// by its part yet then, so what it names still holds the bytes of an
// earlier part or the old ones.
//
// The previous release wrote "VRNJRNL3": one segment, its header as above
// but bytes 56..63 zero, its records all page images, and every checksum
// FNV-1a (a record's of its page number, then of its bytes from 8 on; a
// sector's of its bytes). Such a journal, left by a process of that release
// that died, is read as a journal of one segment with those checksums: it
// names the stamps of its change, so it is applied or refused as that
// release would have. Bytes after its records make it one that does not
// read whole. That release's mark was 1 while a change was under way: one
// part, as it reads now. Of a journal whose header was never written, the
// records' checksums tell the layout.
//
// A journal is rolled back only onto the state its change began from or
// left: page 0 must hold the stamp the change found or the one it wrote
// (else the journal is of another book, or of another change of this one:
// an earlier one, or one of a copy); the file must be at least as large as
// before the change, every page named must lie inside that old size, and
// every sector of every page named must hold its old bytes or bytes a
// segment records for it (a sector, not the whole page: a power cut may tear
// a page's write). Otherwise the journal is refused (JetError
// ForeignJournal), naming it and the reason, and both files stay as they are.
//
// A journal whose segments read whole is applied whole. One whose last part
// does not (cut short, or a checksum fails; everything from the first
// segment that does not read whole counts as that part) is settled by page
// 0's mark: when it counts exactly the segments before that part, and no
// record of the part that reads finds bytes only it names in the book, the
// part was never acted on and the segments before it are applied (none:
// the journal is removed, as the book holds none of the change); when page
// 0 has no mark and the book holds none of the change (no page differing
// from its old image), the journal is removed. Otherwise the book needs
// recovery: refused (JetError NeedsRecovery), naming both files, neither
// changed; so is a book whose page 0 has the mark with no journal beside it.
// Journals of the other earlier layouts ("VRNJRNL1", "VRNJRNL2", which name
// no change, and "VRNJRNL4", which was never released) are refused like
// other files that are no journal: as needing recovery where page 0 has the
// mark.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

std::string JournalPath(const std::string& databasePath);

// Which book, in which state: page 0's change stamp. Zero: never changed by this engine.
struct BookStamp {
  std::uint64_t book = 0;
  std::uint64_t change = 0;
  bool operator==(const BookStamp&) const = default;
};
BookStamp ReadStamp(const std::uint8_t* page0);
void WriteStamp(std::uint8_t* page0, const BookStamp& stamp);
// The mark of a change under way: the number of its parts whose pages it has
// begun to write (see above); 0 for none.
bool ChangeUnderWay(const std::uint8_t* page0);
std::uint32_t PartsUnderWay(const std::uint8_t* page0);
void MarkChangeUnderWay(std::uint8_t* page0, std::uint32_t parts);
// The stamp a change writes over `from`: the same book (a new one for a
// book without), a new change.
BookStamp NextStamp(const BookStamp& from);

inline constexpr std::size_t kJournalSectors = 8;
using SectorChecksums = std::array<std::uint32_t, kJournalSectors>;
// The checksums of a page's sectors, as the journal keeps them for its new bytes.
SectorChecksums PageSectorChecksums(const std::uint8_t* page);

struct PageImage {
  std::uint32_t page = 0;
  // kPageSize bytes as stored before the change, borrowed; null for a page
  // whose old image an earlier segment of the change holds.
  const std::uint8_t* bytes = nullptr;
  // Of the page as stored after this part of the change (page 0 without the mark).
  SectorChecksums newSectors{};
};

// The stamps of a change: the one page 0 held, the one the change writes.
struct ChangeStamps {
  BookStamp from;
  BookStamp to;
};

// The journal of one change of `databasePath`, written a segment at a time.
// Owns the open journal file; the journal stays on disk when this goes
// (removing it is the commit's last step, or the roll-back's).
class JournalWriter {
 public:
  // Starts the journal, replacing one left there. Throws JetError(Io).
  JournalWriter(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                const ChangeStamps& stamps);
  // Writes a segment with `pages` (their images first, in the order given,
  // then the checksum records), its header after them, and flushes the
  // journal. Throws JetError(Io); the segment then may be cut short.
  void Append(const std::vector<PageImage>& pages);
  // Segments written so far.
  std::uint32_t Segments() const { return segments_; }

 private:
  std::unique_ptr<RandomFile> file_;
  std::uint64_t oldSize_;
  ChangeStamps stamps_;
  std::uint64_t end_ = 0;
  std::uint32_t segments_ = 0;
};

// Writes and flushes the journal of a change of `databasePath` in one segment.
void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  const ChangeStamps& stamps, const std::vector<PageImage>& oldImages);

// Rolls back a journal left beside `databasePath`, if any, onto `database`
// (that file, open for writing; the caller holds its lock exclusively):
// checks that the journal belongs to the book's state, writes the old images
// back and restores the old size, flushes, then writes page 0's (whose mark
// lets the next open finish a roll-back cut short), flushes and removes the
// journal. A journal
// that does not read whole and whose change had not begun is removed
// without touching the database. Throws JetError naming the journal when it
// cannot be applied (ForeignJournal, NeedsRecovery: see above) or the roll-back itself fails
// (Io); the journal then stays, and the next open tries again.
void RollBackJournal(FileSystem& fs, const std::string& databasePath, RandomFile& database);

// Throws JetError(NeedsRecovery) naming `databasePath` for a book whose page 0
// (`page0`, as stored) has the mark of a change under way while no journal
// is beside it: a part of a change whose journal is gone.
void RefuseChangeWithoutJournal(const std::string& databasePath, const std::uint8_t* page0);

}  // namespace vorenta::jet
