// DOS text files: CR, CR LF or LF end a line, Ctrl-Z ends the data, lines are written
// with CR LF. Whole-file writers replace their file through a temporary file, and an
// entry appended to the picks file goes to disk in one write.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An input or output error that nothing handles on purpose; main() reports it.
struct RuntimeError : std::exception {
  int Code;
  explicit RuntimeError(int ErrorCode) : Code(ErrorCode) {}
  const char* what() const noexcept override;
};

constexpr char CtrlZ = 26;

class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // 0 on success, else the errno value. A directory cannot be opened.
  int Open(const std::string& Name);
  bool IsOpen() const { return Fd >= 0; }
  void Close();

  // True at the physical end or at the first Ctrl-Z.
  bool AtEnd();
  // The first Max bytes of the next line; the rest of it is skipped. Past the end: empty.
  // The view stays valid until the next read.
  std::string_view ReadLine(std::size_t Max);
  // Skips the rest of the current line, line end included.
  void SkipLine() { ReadLine(0); }

  // Weights: skips blanks and line ends (codes 32 and below), then takes the token up to
  // the next such code and skips the rest of its line. Empty when the data ended first.
  std::optional<std::string> ReadBlankDelimitedToken();

 private:
  bool Fill();  // false at the physical end; throws RuntimeError on a read error
  int PeekByte();  // -1 at the physical end

  int Fd = -1;
  std::vector<char> Buffer;
  std::size_t Pos = 0;
  std::size_t Length = 0;
  bool PhysicalEnd = false;
  std::string Scratch;
};

// A whole number from -32768 to 32767 written as an optional sign and decimal digits.
std::optional<std::int16_t> ParseWholeNumber(std::string_view Token);

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // 0 on success, else the errno value.
  int Create(const std::string& Name);
  // Opens an existing file for appending, first cutting it at a Ctrl-Z found in its last
  // 128 bytes. Fails (ENOENT) when the file does not exist.
  int OpenAppend(const std::string& Name);
  // Takes over an open descriptor (used for temporary files and pipes).
  void Adopt(int Descriptor) { Fd = Descriptor; }
  bool IsOpen() const { return Fd >= 0; }

  void Write(std::string_view Text);
  void WriteLine(std::string_view Text);
  void Flush();
  // Flushes the data to the disk itself.
  void Sync();
  void Close();
  // Closes without writing what is still pending.
  void Abandon();

  // Appends Block in one write and syncs it; if the write fails part way the file is cut
  // back to its old length, so it never holds half a block.
  void AppendDurably(std::string_view Block);

 private:
  int Fd = -1;
  std::string Pending;
};

// Whole-file replacement: the new text goes to a temporary file in the same directory,
// which is synced and renamed over the old file by Commit. Until then the old file is
// untouched, and a replacement that is never committed leaves no trace.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Checks that Name can be written and opens the temporary file: 0 or the errno value.
  int Begin(const std::string& Name);
  TextWriter& Out() { return Writer; }
  void Commit();

 private:
  std::string Target;
  std::string Temporary;
  TextWriter Writer;
  bool Open = false;
};

// Names in the current directory that end in ".PIX" in any letter case, in listing order.
std::vector<std::string> ListPixFiles();

// 0 on success, else the errno value.
int DeleteFile(const std::string& Name);
