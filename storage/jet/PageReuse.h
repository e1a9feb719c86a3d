#pragma once
// The audit of a page used again. A page the global usage map marks free
// keeps its old bytes, so what it holds says only what it was; whether it
// still is that is told by whoever would list it, and that takes the
// catalog, the table definitions and the index trees, which the usage maps
// below them do not know. The maps ask this audit (through the
// FreePageAudit they are given) before they hand out a free page.

#include <cstdint>

#include "storage/jet/UsageMap.h"

namespace vorenta::jet {

class Pager;

// JetError (CorruptFile) when `page`, which the global map marks free, is
// still in use: a data page that a map of the table it names still lists, a
// long-value page that a memo column's map lists, a page holding a map that
// a definition points at, an index page of the table it names, a definition
// page of a table of the catalog, or a bitmap page of a live map. Reads the
// catalog only for the kinds of page that name no owner.
void RequireReusable(Pager& pager, std::uint32_t page);

// The usage maps of `pager`, auditing each free page with RequireReusable
// before they hand it out.
inline UsageMaps AuditedMaps(Pager& pager) { return UsageMaps(pager, &RequireReusable); }

}  // namespace vorenta::jet
