#pragma once
// Contact records as vCard 4.0 (RFC 6350), UTF-8.
//
// A card per record: FN and N (the whole name as the family name), CATEGORIES,
// the QQ number twice (IMPP;X-SERVICE-TYPE=QQ:x-apple:NUMBER as Apple's
// address books write it, and X-QQ for readers that know only that), TEL with
// TYPE cell, voice and fax, ADR (the whole address as the street), EMAIL,
// URL, NOTE, and 编号 as X-VORENTA-ID. An empty field writes no property.
// Values are escaped as text (\\ \, \; \n; a URI too, since readers split
// it at an unescaped comma as well), every line ends in CR LF and is
// folded to at most 75 octets, never inside a UTF-8 sequence or an escape.
//
// Reading takes vCard 2.1, 3.0 and 4.0 cards (the group prefix and the
// parameter forms of each; 2.1's quoted-printable values and the GBK family
// of character sets), unfolds, unescapes, and maps the properties back;
// several values for one field are joined (", ", notes by a line break), a
// line break in a value becomes CR LF, and the properties of no field are
// passed over. X-VORENTA-ID is never read back.

#include <string>
#include <string_view>
#include <vector>

#include "records/ContactRecord.h"
#include "records/Interchange.h"

namespace vorenta::records {

// One card, BEGIN:VCARD to END:VCARD, each line ended by CR LF.
std::string FormatVCard(const ContactRecord& record);

// Every card of `text` in file order. Throws FormatError for a line that is
// not a content line, a property outside a card, a card without END:VCARD,
// and a value read that is in another encoding or character set, or is not
// UTF-8 once decoded. Whether a card has its name and category is the
// caller's check (FirstMissingField).
std::vector<ParsedRecord> ParseVCards(std::string_view text);

}  // namespace vorenta::records
