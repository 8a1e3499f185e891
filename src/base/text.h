// Small helpers for the DOS text every layer shows or stores.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Ends the data of a DOS text file.
constexpr char CtrlZ = 26;

// Keeps the first Max characters of a text.
inline std::string Cut(std::string_view Text, std::size_t Max) {
  return std::string(Text.substr(0, Max));
}

// Decimal text of a number, no padding.
inline std::string Num(long long Value) { return std::to_string(Value); }

// A line less one enclosing quote at either end, as a view into it.
inline std::string_view Unquoted(std::string_view Line) {
  if (!Line.empty() && Line.front() == '"') Line.remove_prefix(1);
  if (!Line.empty() && Line.back() == '"') Line.remove_suffix(1);
  return Line;
}
