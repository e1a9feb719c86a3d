#pragma once
// Contact records as vCard 4.0 (RFC 6350), UTF-8.
//
// A card per record: UID and REV (see CardStamp), FN and N (the whole name
// as the family name), CATEGORIES, the QQ number twice
// (IMPP;X-SERVICE-TYPE=QQ:x-apple:NUMBER as Apple's address books write it,
// and X-QQ for readers that know only that), TEL with TYPE cell, voice and
// fax, ADR (the whole address as the street), EMAIL, URL, NOTE, and 编号 as
// X-VORENTA-ID. An empty field writes no property. Values are escaped as
// text (\\ \, \; \n; a URI too, since readers split it at an unescaped comma
// as well), every line ends in CR LF and is folded to at most 75 octets,
// never inside a UTF-8 sequence or an escape.
//
// Reading takes what address books, phones and mail programs write as
// vCard 2.1, 3.0 and 4.0 (see VCardReader) and maps the properties back.

#include <optional>
#include <string>
#include <string_view>

#include "records/ContactRecord.h"
#include "records/Interchange.h"
#include "text/ByteSource.h"

namespace vorenta::records {

// What a card carries beside its record: the UID an address book keys it on
// and the REV time it last changed ("20270101T223000Z"); either empty writes
// no property.
struct CardStamp {
  std::string_view uid;
  std::string_view rev;
};

// One card, BEGIN:VCARD to END:VCARD, each line ended by CR LF.
std::string FormatVCard(const ContactRecord& record, const CardStamp& stamp = {});
// The same written at `p`, which has room for VCardBound(record, stamp)
// bytes; returns the end of what was written. For a writer of many cards
// that puts them straight where they go.
std::size_t VCardBound(const RecordView& record, const CardStamp& stamp);
char* WriteVCard(const RecordView& record, const CardStamp& stamp, char* p);

// The cards of a source in file order, one at a time, as a lenient reader
// of RFC 6350, RFC 2426 and vCard 2.1 takes them:
// - line ends CR LF, LF, CR and CR CR LF; folded lines (a space or a tab)
//   and quoted-printable soft breaks joined; blank lines passed over;
// - the group prefix ("item1.") and the parameter forms of each version
//   (2.1's bare types, lists, quotes); an unquoted LABEL that holds colons
//   ends at the colon before the value, not at its first one;
// - values in UTF-8, US-ASCII, ISO-8859-1 or Windows-1252 (the last two
//   read as Windows-1252, as browsers read them) and the GBK family, plain
//   or quoted-printable; escapes \n \, \; \: \\ and \" undone;
// - the name from FN, else N composed (PersonName), else ORG, else the
//   first EMAIL, else the first TEL; several values for a field joined with
//   ", " (notes by a line break); of several addresses the preferred one
//   (PREF, TYPE=pref) or else the first goes to 地址, and each other one to
//   备注 as a line "地址: …"; a line break in a value becomes CR LF;
// - properties of no field (BDAY, PHOTO, ...) passed over; X-VORENTA-ID
//   never read back.
// A card that cannot be read (a line that is not a content line, a value in
// another encoding or character set, a card without END:VCARD, a line
// outside any card, once for the lines up to the next card) comes with its
// problem and the line of it; the reader goes on after it. Whether a card has its name and category
// is the caller's check (FirstMissingField).
class VCardReader {
 public:
  explicit VCardReader(text::ByteSource& source) : lines_(source) {}
  // The next card, or nothing at the end of the source. Throws FormatError
  // for a source in UTF-16.
  std::optional<ParsedRecord> Next();

 private:
  struct LogicalLine {
    std::size_t line = 0;  // its first physical line
    std::string text;
  };
  // The next line with its continuations joined; false at the end.
  bool NextLogical(LogicalLine& logical);
  // Whether a line outside a card follows another one (already reported).
  bool StrayLine();

  LineReader lines_;
  std::optional<PhysicalLine> pending_;  // read ahead to see if it continues a line
  std::optional<LogicalLine> again_;     // a line to be read once more
  bool strayLines_ = false;              // since the last card, lines outside any
  bool ended_ = false;
};

}  // namespace vorenta::records
