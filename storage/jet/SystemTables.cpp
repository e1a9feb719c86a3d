#include "storage/jet/SystemTables.h"

namespace vorenta::jet {

const std::vector<TableSpec>& SystemTableSpecs() {
  using T = ColumnType;
  static const std::vector<TableSpec> specs = {
      {"MSysObjects",
       {{"Id", T::Long},
        {"ParentId", T::Long},
        {"Name", T::Text, 255},
        {"Type", T::Integer},
        {"DateCreate", T::DateTime},
        {"DateUpdate", T::DateTime},
        {"Owner", T::Binary, 255},
        {"Flags", T::Long},
        {"Database", T::Memo},
        {"Connect", T::Memo},
        {"ForeignName", T::Text, 255},
        {"RmtInfoShort", T::Binary, 255},
        {"RmtInfoLong", T::Ole},
        {"Lv", T::Ole},
        {"LvProp", T::Ole},
        {"LvModule", T::Ole},
        {"LvExtra", T::Ole}},
       {{"Id", {"Id"}, true, true}, {"ParentIdName", {"ParentId", "Name"}, false, true}}},
      {"MSysACEs",
       {{"ObjectId", T::Long},
        {"SID", T::Binary, 255},
        {"ACM", T::Long},
        {"FInheritable", T::Boolean}},
       {{"ObjectId", {"ObjectId"}, false, false}}},
      {"MSysQueries",
       {{"ObjectId", T::Long},
        {"Attribute", T::Byte},
        {"Order", T::Binary, 255},
        {"Name1", T::Text, 255},
        {"Name2", T::Text, 255},
        {"Expression", T::Memo},
        {"Flag", T::Integer},
        {"LvExtra", T::Long}},
       {{"ObjectIdAttribute", {"ObjectId", "Attribute", "Order"}, false, true}}},
      {"MSysRelationships",
       {{"szRelationship", T::Text, 255},
        {"grbit", T::Long},
        {"ccolumn", T::Long},
        {"icolumn", T::Long},
        {"szObject", T::Text, 255},
        {"szColumn", T::Text, 255},
        {"szReferencedObject", T::Text, 255},
        {"szReferencedColumn", T::Text, 255}},
       {{"szObject", {"szObject"}, false, false},
        {"szReferencedObject", {"szReferencedObject"}, false, false},
        {"szRelationship", {"szRelationship"}, false, false}}},
  };
  return specs;
}

std::uint8_t SystemIndexFlags(const std::string& table, const std::string& index) {
  if (table == "MSysRelationships") return 0x82;  // ignore nulls
  if (table == "MSysACEs") return 0x80;
  return index == "Id" || index == "ParentIdName" || index == "ObjectIdAttribute" ? 0x81
                                                                                  : 0x80;  // unique
}

}  // namespace vorenta::jet
