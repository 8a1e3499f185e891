/*
 * Converts between single bytes and Unicode through one glyph table, and encodes the result as
 * UTF-8. The first lookup builds both directions from the table, and later ones share them. The
 * directions are not symmetric: each byte has a glyph, but a character without a usable byte gives
 * -1.
 */
#include "console/cp437.h"

#include <array>
#include <unordered_map>

namespace {

// Glyphs of bytes 0..255; byte 0 shows blank.
constexpr const char* Glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// The lead byte alone decides the length, and nothing is validated, so Text must be well-formed
// UTF-8. For é, the bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
char32_t DecodeUtf8(const char* Text) {
  auto B = [&](int I) { return static_cast<unsigned char>(Text[I]); };
  if (B(0) < 0x80) return B(0);
  if (B(0) < 0xE0) return ((B(0) & 0x1F) << 6) | (B(1) & 0x3F);
  if (B(0) < 0xF0) return ((B(0) & 0x0F) << 12) | ((B(1) & 0x3F) << 6) | (B(2) & 0x3F);
  return ((B(0) & 0x07) << 18) | ((B(1) & 0x3F) << 12) | ((B(2) & 0x3F) << 6) | (B(3) & 0x3F);
}

struct Tables {
  std::array<char32_t, 256> ToUnicode;
  std::unordered_map<char32_t, int> FromUnicode;
  Tables() {
    for (int I = 0; I < 256; ++I) {
      ToUnicode[I] = DecodeUtf8(Glyphs[I]);
      // The low half stays out of the reverse map, so the symbols shown for bytes 1 to 31 and 127
      // do not turn into control codes.
      if (I >= 128) FromUnicode.emplace(ToUnicode[I], I);
    }
  }
};

const Tables& Table() {
  // Built on first use and constant afterwards, so references to it stay valid while the program
  // runs.
  static const Tables T;
  return T;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char Byte) { return Table().ToUnicode[Byte]; }

int UnicodeToCp437(char32_t Code) {
  // Printable ASCII maps to itself without a lookup; control codes and 127 go on to the map and
  // yield -1.
  if (Code >= 32 && Code < 127) return static_cast<int>(Code);
  auto Found = Table().FromUnicode.find(Code);
  return Found == Table().FromUnicode.end() ? -1 : Found->second;
}

// Each range adds one continuation byte carrying six bits. U+2502 takes the three-byte branch and
// becomes E2 94 82. Surrogates and values past U+10FFFF are not rejected.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out.push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else if (C < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (C >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view Bytes) {
  std::string Out;
  Out.reserve(Bytes.size());
  for (unsigned char B : Bytes) AppendUtf8(Out, Cp437ToUnicode(B));
  return Out;
}
