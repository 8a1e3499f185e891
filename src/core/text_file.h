// DOS text files: CR, CR LF or LF end a line, Ctrl-Z ends the data, lines are written
// with CR LF. Whole-file writers replace their file through a temporary file, and an
// entry appended to the picks file goes to disk in one write.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "base/text.h"
#include "vector/vector_kernels.h"

class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // 0 on success, else the errno value. A directory cannot be opened; anything else that
  // is not a regular file (a FIFO, a device) reads as empty and is never waited on.
  int Open(const std::string& Name);
  // The same, the next line starting at Offset, a place Offset() gave for that file.
  int OpenAt(const std::string& Name, std::uint64_t Offset);
  // Reads a regular file already open elsewhere, from Offset (a place Offset() gave for
  // it) on, by reads at given places, so that readers on several threads may share one
  // descriptor; the descriptor stays open when this reader closes.
  void OpenShared(int Descriptor, std::uint64_t Offset);
  int Descriptor() const { return Fd; }
  void Close();
  // Where in the file the next line starts (a CR LF that ended the line before taken
  // whole), so that another reader can start there.
  std::uint64_t Offset();

  // True at the physical end or at the first Ctrl-Z.
  bool AtEnd() {
    if (PendingLf || Pos >= Length) return AtEndSlow();
    return Buffer[Pos] == CtrlZ;
  }
  // The first Max bytes of the next line; the rest of it is skipped. Past the end: empty.
  // The view stays valid until the next read.
  std::string_view ReadLine(std::size_t Max) {
    if (!PendingLf && Pos < Length) {
      const char* Start = Buffer.get() + Pos;
      const char* Stop = Buffer.get() + Length;
      const char* End = Kernels().FindLineEnd(Start, Stop);
      if (End < Stop && *End != CtrlZ) {
        std::size_t Size = static_cast<std::size_t>(End - Start);
        Pos += Size + 1;
        if (*End == '\r') {
          if (Pos < Length) Pos += Buffer[Pos] == '\n';
          else PendingLf = true;  // the LF, if any, is in the next read
        }
        return std::string_view(Start, Size < Max ? Size : Max);
      }
    }
    return ReadLineSlow(Max);
  }
  // Reads up to Count lines into Out, each cut to Max bytes; the views stay valid until
  // the next read. Fewer than Count when the data ends first. ReadAhead bytes from the
  // start of every view can be read (those past the line hold anything), so a caller may
  // compare a short line a whole vector at a time.
  std::size_t ReadLines(std::string_view* Out, std::size_t Count, std::size_t Max);
  static constexpr std::size_t ReadAhead = 64;
  // Whether a view from the last read lies in the reader's own buffer (a line too long for
  // it lies elsewhere), so that lines next to each other there can be copied at once.
  bool InBuffer(std::string_view V) const {
    return V.data() >= Buffer.get() && V.data() + V.size() <= Buffer.get() + Length;
  }
  // Skips the rest of the current line, line end included.
  void SkipLine() { ReadLine(0); }

  // Weights: skips blanks and line ends (codes 32 and below), then takes the token up to
  // the next such code and skips the rest of its line. Empty when the data ended first.
  std::optional<std::string> ReadBlankDelimitedToken();

 private:
  bool Fill();  // false at the physical end; throws RuntimeError on a read error
  // One read into the buffer after Length, which is page-aligned; false at the physical
  // end. A stop request ends the run here (BreakKey), so long reads stay stoppable.
  bool ReadMore();
  void BufferChanged();  // clears the bytes after the data and retires the line ends found
  int PeekByte();  // -1 at the physical end
  void TakePendingLf();
  bool AtEndSlow();
  std::string_view ReadLineSlow(std::size_t Max);
  std::size_t ScanLines(std::string_view* Out, std::size_t Count, std::size_t Max);
  // Moves the bytes not yet taken so that they end on a page boundary and reads once
  // after them; false when the buffer has no room left.
  bool Compact();
  struct FreeBuffer {
    void operator()(char* P) const { std::free(P); }
  };
  int Fd = -1;
  bool Shared = false;  // Fd belongs to someone else and is read at BufferAt + Length
  std::unique_ptr<char[], FreeBuffer> Buffer;  // page-aligned
  std::size_t Pos = 0;
  std::size_t Length = 0;
  std::uint64_t BufferAt = 0;  // the place in the file of the buffer's first byte
  bool PhysicalEnd = false;
  bool PendingLf = false;
  // Line ends found ahead by ReadLines: Ends[EndsNext..EndsCount) lie between EndsPos
  // and ScannedTo, while Pos is still EndsPos and the buffer was not read into since.
  std::unique_ptr<std::uint32_t[]> Ends;
  std::size_t EndsNext = 0, EndsCount = 0, EndsPos = 0, ScannedTo = 0;
  std::uint64_t CarryCr = 0;
  static constexpr std::size_t NoMark = static_cast<std::size_t>(-1);
  std::size_t MarkAt = NoMark;  // the first Ctrl-Z found ahead, which ends the data
  unsigned Generation = 0, EndsGeneration = 0;
  std::string Scratch;
  std::unique_ptr<char[]> Owned;  // lines too long for the buffer, Max bytes apart
  std::size_t OwnedSize = 0;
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
  // Creates a file that must not exist yet (EEXIST when it does).
  int CreateNew(const std::string& Name);
  // Opens an existing file for appending, first cutting it at a Ctrl-Z found in its last
  // 128 bytes. Fails (ENOENT) when the file does not exist.
  int OpenAppend(const std::string& Name);
  // Takes over an open descriptor (used for temporary files and pipes).
  void Adopt(int Descriptor) { Fd = Descriptor; }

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
  // The length of the file now (all pending text written first).
  std::uint64_t Length();

 private:
  int OpenForWriting(const std::string& Name, int Flags);
  int Fd = -1;
  std::string Pending;
};

// Whole-file replacement: the new text goes to a temporary file in the same directory,
// NAME.XXXXXX.new with a name of its own for every replacement, which is synced and
// renamed over the old file by Commit. Until then the old file is untouched, and a
// replacement that is never committed leaves no trace. A name that is not a regular file
// (a device such as /dev/null, a named pipe) is never replaced: the text is written into
// it as it comes. A named pipe that nobody reads is refused (ENXIO) rather than waited on.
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

// Flushes a directory's entries to disk (after a rename in it); errors are ignored.
void SyncDirectory(const std::string& Path);

// Removes the temporary files of replacements of the named files that a killed run left
// in the current directory.
void RemoveLeftoverReplacements(const std::vector<std::string>& Names);
