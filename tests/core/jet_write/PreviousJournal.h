#pragma once
// The journal as the previous release wrote it ("VRNJRNL3"), for the tests
// and the fuzzer that check its journals, left beside a book by a process
// that died, still roll back: one header, then one record a page, every
// checksum FNV-1a a byte at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "storage/jet/Journal.h"

namespace vorenta::jet::testing {

using Bytes = std::span<const std::uint8_t>;

// The pages `after` differs from `before` in (of those `before` holds), with
// their old bytes (borrowed from `before`) and this release's checksums of
// their new sectors.
std::vector<PageImage> ImagesOfChange(Bytes before, Bytes after);

// The previous release's journal of a change of a book of `oldSize` bytes
// into `after` (page 0 without the mark) with `stamps`: a record for each of
// `images` (their page numbers and old bytes; the checksums of their new
// sectors are taken from `after`, zero for a page past its end).
std::vector<std::uint8_t> PreviousReleaseJournal(Bytes after, std::uint64_t oldSize,
                                                 const ChangeStamps& stamps,
                                                 const std::vector<PageImage>& images);

}  // namespace vorenta::jet::testing
