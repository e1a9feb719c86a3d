# The write side of the Jet engine, over the read side's library (which also
# holds the file layer and the journal, since opening rolls a journal back).
# Included from storage/jet/CMakeLists.txt; the guard makes other includes
# harmless.
include_guard(GLOBAL)
vorenta_library(vorenta_jet_write
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Compaction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeaderWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IndexKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IndexTree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LongValueWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NewBook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Pager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RowEncoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StructureCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemTables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableDefWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextStorage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UsageMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueCodec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WritableDatabase.cpp
  DEPS vorenta_jet vorenta_text)
