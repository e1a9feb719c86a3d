#pragma once
// The category list file "class.dat": plain GBK text, one category per line,
// every line (the last one too) ended by CR LF; no header, no byte-order mark.
// Items are UTF-8 in memory.

#include <string>
#include <string_view>
#include <vector>

namespace vorenta::records {

// The category box's list before any file is read.
const std::vector<std::string>& DefaultCategories();

// Splits at CR LF, a lone CR or a lone LF. A line break at the very end adds
// no empty item; an empty line elsewhere is an empty item. A NUL byte ends
// the text, so zero bytes (or a leading NUL) give an empty list.
std::vector<std::string> ParseCategoryText(std::string_view gbk);

// Each item in GBK followed by CR LF.
std::string FormatCategoryText(const std::vector<std::string>& items);

// Reads and parses the whole file at `path` (UTF-8). Throws std::runtime_error
// with a message fit to show when the file cannot be opened or read.
std::vector<std::string> LoadCategoryFile(const std::string& path);

// Creates the file or replaces its whole content. Throws std::runtime_error
// when it cannot be written completely.
void SaveCategoryFile(const std::string& path, const std::vector<std::string>& items);

}  // namespace vorenta::records
