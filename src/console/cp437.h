// Code page 437: every byte has a glyph, control codes included.
#pragma once

#include <string>
#include <string_view>

char32_t Cp437ToUnicode(unsigned char Byte);
// The CP437 byte for a typed character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t Code);
void AppendUtf8(std::string& Out, char32_t Code);
std::string Cp437ToUtf8(std::string_view Bytes);
