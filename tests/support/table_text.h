// Reading the lister's output in the tests: code page 437 through the C
// library's own converter, screen lines and table cells.
#ifndef MBRTOOLS_TESTS_TABLE_TEXT_H
#define MBRTOOLS_TESTS_TABLE_TEXT_H

#include <string>
#include <vector>

std::string convertText(const std::string& text, const char* from, const char* to);
inline std::string cp437ToUtf8(const std::string& text) { return convertText(text, "CP437", "UTF-8"); }
inline std::string utf8ToCp437(const std::string& text) { return convertText(text, "UTF-8", "CP437"); }

// Output cut into lines of 80 characters, as the console shows it, in UTF-8.
std::vector<std::string> screenLines(const std::string& cp437);

// The cells of a table row given in UTF-8: the text between the vertical bars.
std::vector<std::string> rowCells(const std::string& utf8Row);

// A whole table kept in tests/expected as UTF-8 lines, as the lister's bytes.
std::string expectedTable(const std::string& name);

#endif
