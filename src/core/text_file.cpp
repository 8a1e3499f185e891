#include "core/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stop.h"
#include "core/pool_files.h"

namespace {

constexpr std::size_t ReadChunk = 1 << 20;
// Reads land on page boundaries: the kernel copies to a misaligned buffer several times
// slower (0.39 s against 0.07 s for a 1 GB picks file here).
constexpr std::size_t BufferAlign = 4096;
constexpr std::size_t WriteChunk = 1 << 20;  // large writes cost the kernel less per byte

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader() {
  void* Memory = nullptr;
  if (::posix_memalign(&Memory, BufferAlign, ReadChunk + ReadAhead) != 0) throw std::bad_alloc();
  Buffer.reset(static_cast<char*>(Memory));
}

TextReader::~TextReader() { Close(); }

int TextReader::Open(const std::string& Name) {
  Close();
  // Non-blocking, so that a FIFO of that name cannot hang the program; reads block again.
  int Descriptor = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Descriptor < 0) return errno;
  ::fcntl(Descriptor, F_SETFL, ::fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
  struct stat Info;
  if (::fstat(Descriptor, &Info) != 0) {
    int Code = errno;
    ::close(Descriptor);
    return Code;
  }
  if (S_ISDIR(Info.st_mode)) {
    ::close(Descriptor);
    return EISDIR;
  }
  Fd = Descriptor;
  Pos = Length = 0;
  BufferAt = 0;
  PendingLf = false;
  // A device or a FIFO may never end a line, or never end at all.
  PhysicalEnd = !S_ISREG(Info.st_mode);
  ++Generation;
  return 0;
}

int TextReader::OpenAt(const std::string& Name, std::uint64_t Offset) {
  if (const int Code = Open(Name)) return Code;
  if (::lseek(Fd, static_cast<off_t>(Offset), SEEK_SET) < 0) {
    const int Code = errno;
    Close();
    return Code;
  }
  BufferAt = Offset;
  return 0;
}

void TextReader::OpenShared(int Descriptor, std::uint64_t Offset) {
  Close();
  Fd = Descriptor;
  Shared = true;
  Pos = Length = 0;
  BufferAt = Offset;
  PendingLf = PhysicalEnd = false;
  ++Generation;
}

std::uint64_t TextReader::Offset() {
  TakePendingLf();
  return BufferAt + Pos;
}

void TextReader::Close() {
  if (Fd >= 0 && !Shared) ::close(Fd);
  Fd = -1;
  Shared = false;
  Pos = Length = 0;
  BufferAt = 0;
  PhysicalEnd = PendingLf = false;
  ++Generation;
}

bool TextReader::ReadMore() {
  for (;;) {
    ThrowIfStopRequested();
    // The file's place is always BufferAt + Length: what the buffer holds ends there.
    ssize_t Got = Shared ? ::pread(Fd, Buffer.get() + Length, ReadChunk - Length, static_cast<off_t>(BufferAt + Length))
                         : ::read(Fd, Buffer.get() + Length, ReadChunk - Length);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(errno);
    }
    Length += static_cast<std::size_t>(Got);
    if (Got == 0) PhysicalEnd = true;
    return Got > 0;
  }
}

void TextReader::BufferChanged() {
  std::memset(Buffer.get() + Length, 0, ReadAhead);
  ++Generation;
}

bool TextReader::Fill() {
  if (Fd < 0 || PhysicalEnd) return false;
  BufferAt += Length;
  Pos = Length = 0;
  const bool Got = ReadMore();
  BufferChanged();
  return Got;
}

int TextReader::PeekByte() {
  if (Pos >= Length && !Fill()) return -1;
  return static_cast<unsigned char>(Buffer[Pos]);
}

void TextReader::TakePendingLf() {
  if (!PendingLf) return;
  PendingLf = false;
  if (PeekByte() == '\n') ++Pos;
}

bool TextReader::AtEndSlow() {
  TakePendingLf();
  int Byte = PeekByte();
  return Byte < 0 || Byte == CtrlZ;
}

std::string_view TextReader::ReadLineSlow(std::size_t Max) {
  TakePendingLf();
  Scratch.clear();
  for (;;) {
    if (Pos >= Length && !Fill()) return Scratch;
    const char* Start = Buffer.get() + Pos;
    const char* Stop = Buffer.get() + Length;
    const char* P = Kernels().FindLineEnd(Start, Stop);
    std::size_t Run = static_cast<std::size_t>(P - Start);
    if (Scratch.size() < Max) Scratch.append(Start, std::min(Run, Max - Scratch.size()));
    Pos += Run;
    if (P == Stop) continue;
    if (*P == CtrlZ) return Scratch;  // the data ends here; the mark stays
    ++Pos;
    if (*P == '\r' && PeekByte() == '\n') ++Pos;
    return Scratch;
  }
}

bool TextReader::Compact() {
  char* Base = Buffer.get();
  const std::size_t Left = Length - Pos;
  const std::size_t Start = (BufferAlign - Left % BufferAlign) % BufferAlign;
  if (Start + Left >= ReadChunk) return false;
  std::memmove(Base + Start, Base + Pos, Left);
  BufferAt += Pos - Start;  // modulo 2^64, as Offset() adds Pos back
  Pos = Start;
  Length = Start + Left;
  ReadMore();
  BufferChanged();
  return true;
}

namespace {

constexpr std::size_t RanOff = static_cast<std::size_t>(-1);

// Line ends are looked for this many bytes at a time, ahead of the lines taken.
constexpr std::size_t EndsChunk = 1 << 14;

}  // namespace

// Takes lines from the line ends already found ahead, finding more a chunk at a time,
// until Count lines are taken; RanOff when the buffer needs more data first.
std::size_t TextReader::ScanLines(std::string_view* Out, std::size_t Count, std::size_t Max) {
  const auto FindEnds = Kernels().FindEnds;
  if (!Ends) Ends.reset(new std::uint32_t[EndsChunk + 64]);
  if (Pos != EndsPos || Generation != EndsGeneration) {
    EndsNext = EndsCount = 0;
    ScannedTo = Pos;
    CarryCr = 0;  // Pos is never the LF of a CR LF
    MarkAt = NoMark;
    EndsGeneration = Generation;
  }
  // Members are copied to locals so that writing the views cannot be taken to change them.
  const char* const Base = Buffer.get();
  std::uint32_t* const Found = Ends.get();
  const std::size_t Size = Length;
  std::size_t Start = Pos, Done = 0, Next = EndsNext, Stop = EndsCount;
  auto Finish = [&](std::size_t NewPos) {
    Pos = EndsPos = NewPos;
    EndsNext = Next;
    EndsCount = Stop;
    return Done;
  };
  for (;;) {
    if (__builtin_expect(Next == Stop, 0)) {
      if (MarkAt != NoMark) {
        // The data ends at a Ctrl-Z; a line before it has no line end.
        if (MarkAt > Start) Out[Done++] = std::string_view(Base + Start, std::min(MarkAt - Start, Max));
        return Finish(MarkAt);  // the mark stays
      }
      if (ScannedTo >= Size) {
        if (!PhysicalEnd) return RanOff;
        // The last line has no line end.
        if (Start < Size) Out[Done++] = std::string_view(Base + Start, std::min(Size - Start, Max));
        return Finish(Size);
      }
      // The bytes after Length are zeros, never a line end, so the last block may run past.
      const std::size_t To = std::min(Size, ScannedTo + EndsChunk);
      std::uint64_t ZSeen = 0;
      Stop = FindEnds(Base, ScannedTo, To, CarryCr, Found, ZSeen);
      Next = 0;
      ScannedTo += (To - ScannedTo + 63) / 64 * 64;
      if (ZSeen) {
        // Nothing after the first Ctrl-Z counts.
        for (std::size_t K = 0; K < Stop; ++K)
          if (Base[Found[K]] == CtrlZ) {
            MarkAt = Found[K];
            Stop = K;
            ScannedTo = Size;
            break;
          }
      } else if (Stop > 0 && Found[Stop - 1] + 1 == Size && Base[Size - 1] == '\r' && !PhysicalEnd) {
        // The LF of this CR, if any, is in the next read; the line is taken after it.
        --Stop;
      }
      continue;
    }
    const std::size_t End = Found[Next++];
    Out[Done++] = std::string_view(Base + Start, std::min(End - Start, Max));
    Start = End + 1 + ((Base[End] == '\r') & (Base[End + 1] == '\n'));
    if (__builtin_expect(Done == Count, 0)) return Finish(Start);
  }
}

std::size_t TextReader::ReadLines(std::string_view* Out, std::size_t Count, std::size_t Max) {
  // Each compaction reads more or reaches the end, until the batch no longer fits.
  do {
    if (AtEnd()) return 0;
    std::size_t Got = ScanLines(Out, Count, Max);
    if (Got != RanOff) return Got;
  } while (Compact());
  // Lines too long to stand together in one buffer: one at a time, each copied.
  const std::size_t Size = Count * Max + ReadAhead;
  if (OwnedSize < Size) {
    Owned.reset(new char[Size]());
    OwnedSize = Size;
  }
  std::size_t Done = 0;
  for (; Done < Count && !AtEnd(); ++Done) {
    std::string_view Line = ReadLine(Max);
    char* Copy = Owned.get() + Done * Max;
    std::memcpy(Copy, Line.data(), Line.size());
    Out[Done] = std::string_view(Copy, Line.size());
  }
  return Done;
}

std::optional<std::string> TextReader::ReadBlankDelimitedToken() {
  TakePendingLf();
  for (;;) {
    int Byte = PeekByte();
    if (Byte < 0 || Byte == CtrlZ) return std::nullopt;
    if (Byte > 32) break;
    ++Pos;
  }
  std::string Token;
  for (;;) {
    int Byte = PeekByte();
    if (Byte < 0 || Byte == CtrlZ || Byte <= 32) break;
    if (Token.size() < 64) Token.push_back(static_cast<char>(Byte));
    ++Pos;
  }
  SkipLine();
  return Token;
}

std::optional<std::int16_t> ParseWholeNumber(std::string_view Token) {
  std::size_t I = 0;
  bool Negative = false;
  if (I < Token.size() && (Token[I] == '+' || Token[I] == '-')) Negative = Token[I++] == '-';
  if (I == Token.size()) return std::nullopt;
  long Value = 0;
  for (; I < Token.size(); ++I) {
    if (Token[I] < '0' || Token[I] > '9') return std::nullopt;
    Value = Value * 10 + (Token[I] - '0');
    if (Value > 32768) return std::nullopt;
  }
  if (Negative) Value = -Value;
  if (Value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(Value);
}

// ---------------------------------------------------------------- writing

TextWriter::~TextWriter() {
  if (Fd >= 0) ::close(Fd);  // an error path: whatever is pending is dropped
}

int TextWriter::OpenForWriting(const std::string& Name, int Flags) {
  int Descriptor = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | Flags, 0666);
  if (Descriptor < 0) return errno;
  Fd = Descriptor;
  Pending.clear();
  return 0;
}

int TextWriter::Create(const std::string& Name) { return OpenForWriting(Name, O_TRUNC); }
int TextWriter::CreateNew(const std::string& Name) { return OpenForWriting(Name, O_EXCL); }

int TextWriter::OpenAppend(const std::string& Name) {
  // O_APPEND: every write lands at the end, whatever else has written there since.
  int Descriptor = ::open(Name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (Descriptor < 0) return errno;
  struct stat Info;
  if (::fstat(Descriptor, &Info) != 0 || S_ISDIR(Info.st_mode)) {
    int Code = S_ISDIR(Info.st_mode) ? EISDIR : errno;
    ::close(Descriptor);
    return Code;
  }
  if (S_ISREG(Info.st_mode) && Info.st_size > 0) {
    off_t Tail = Info.st_size < 128 ? Info.st_size : 128;
    char Last[128];
    ssize_t Got = ::pread(Descriptor, Last, static_cast<std::size_t>(Tail), Info.st_size - Tail);
    if (Got < 0) {
      int Code = errno;
      ::close(Descriptor);
      throw RuntimeError(Code);
    }
    for (ssize_t I = 0; I < Got; ++I)
      if (Last[I] == CtrlZ) {
        if (::ftruncate(Descriptor, Info.st_size - Tail + I) != 0) {
          int Code = errno;
          ::close(Descriptor);
          throw RuntimeError(Code);
        }
        break;
      }
  }
  if (::lseek(Descriptor, 0, SEEK_END) < 0) {
    int Code = errno;
    ::close(Descriptor);
    throw RuntimeError(Code);
  }
  Fd = Descriptor;
  Pending.clear();
  return 0;
}

void TextWriter::Abandon() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Pending.clear();
}

void TextWriter::Write(std::string_view Text) {
  if (Pending.empty() && Text.size() >= WriteChunk && Fd >= 0) {
    WriteAll(Fd, Text.data(), Text.size());  // large enough to go out without a copy
    return;
  }
  Pending.append(Text);
  if (Pending.size() >= WriteChunk) Flush();
}

void TextWriter::WriteLine(std::string_view Text) {
  Pending.append(Text);
  Pending.append("\r\n");
  if (Pending.size() >= WriteChunk) Flush();
}

void TextWriter::Flush() {
  if (Fd < 0 || Pending.empty()) return;
  try {
    WriteAll(Fd, Pending.data(), Pending.size());
  } catch (...) {
    Pending.clear();  // what could not be written is not tried again
    throw;
  }
  Pending.clear();
}

void TextWriter::Sync() {
  Flush();
  if (Fd >= 0 && ::fsync(Fd) != 0 && errno != EINVAL && errno != EROFS) throw RuntimeError(errno);
}

void TextWriter::Close() {
  if (Fd < 0) return;
  int Descriptor = Fd;
  try {
    Flush();
  } catch (...) {
    ::close(Descriptor);
    Fd = -1;
    throw;
  }
  Fd = -1;
  if (::close(Descriptor) != 0 && errno != EINTR) throw RuntimeError(errno);
}

void TextWriter::AppendDurably(std::string_view Block) {
  Flush();
  off_t Before = ::lseek(Fd, 0, SEEK_END);
  if (Before < 0) throw RuntimeError(errno);
  try {
    WriteAll(Fd, Block.data(), Block.size());
    if (::fsync(Fd) != 0 && errno != EINVAL && errno != EROFS) throw RuntimeError(errno);
  } catch (...) {
    if (::ftruncate(Fd, Before) == 0) (void)::fsync(Fd);
    throw;
  }
}

std::uint64_t TextWriter::Length() {
  Flush();
  struct stat Info;
  if (::fstat(Fd, &Info) != 0) throw RuntimeError(errno);
  return static_cast<std::uint64_t>(Info.st_size);
}

// ---------------------------------------------------------------- replacement

namespace {

constexpr const char* TemporarySuffix = ".new";

std::string DirectoryOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

}  // namespace

FileReplacement::~FileReplacement() {
  if (Open) {
    Writer.Abandon();
    if (!Temporary.empty()) ::unlink(Temporary.c_str());
  }
}

int FileReplacement::Begin(const std::string& Name) {
  Target = Name;
  // A device or a pipe is written into as the text comes, never replaced (no temporary
  // file: Temporary stays empty). A pipe that nobody reads fails with ENXIO rather than
  // hang.
  struct stat Kind;
  if (::stat(Name.c_str(), &Kind) == 0 && !S_ISREG(Kind.st_mode)) {
    if (S_ISDIR(Kind.st_mode)) return EISDIR;
    const int Descriptor = ::open(Name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Descriptor < 0) return errno;
    (void)::fcntl(Descriptor, F_SETFL, ::fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
    Writer.Adopt(Descriptor);
    Open = true;
    return 0;
  }
  // The file itself must be writable, as creating it in place would need.
  int Existing = ::open(Name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (Existing >= 0) {
    ::close(Existing);
  } else if (errno != ENOENT) {
    return errno;
  }
  // A name of its own, so that no two replacements ever share a temporary file.
  Temporary = Name + ".XXXXXX" + TemporarySuffix;
  int Descriptor = ::mkostemps(Temporary.data(), static_cast<int>(std::strlen(TemporarySuffix)), O_CLOEXEC);
  if (Descriptor < 0) return errno;
  struct stat Info;
  if (::stat(Name.c_str(), &Info) == 0) {
    (void)::fchmod(Descriptor, Info.st_mode & 07777);
  } else {
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    (void)::fchmod(Descriptor, 0666 & ~Mask);  // as creating the file in place would
  }
  Writer.Adopt(Descriptor);
  Open = true;
  return 0;
}

void FileReplacement::Commit() {
  Writer.Sync();  // a device that cannot be synced is no fault
  Writer.Close();
  if (Temporary.empty()) {  // written through: nothing to rename
    Open = false;
    return;
  }
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) {
    int Code = errno;
    ::unlink(Temporary.c_str());
    Open = false;
    throw RuntimeError(Code);
  }
  Open = false;
  SyncDirectory(DirectoryOf(Target));
}

void SyncDirectory(const std::string& Path) {
  int Directory = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Directory >= 0) {
    (void)::fsync(Directory);
    ::close(Directory);
  }
}

// ---------------------------------------------------------------- directory

std::vector<std::string> ListPixFiles() {
  std::vector<std::string> Names;
  DIR* Directory = ::opendir(".");
  if (!Directory) return Names;
  while (struct dirent* Entry = ::readdir(Directory)) {
    std::string Name = Entry->d_name;
    if (IsPixFileName(Name)) Names.push_back(Name);
  }
  ::closedir(Directory);
  return Names;
}

int DeleteFile(const std::string& Name) { return ::unlink(Name.c_str()) == 0 ? 0 : errno; }

void RemoveLeftoverReplacements(const std::vector<std::string>& Names) {
  DIR* Directory = ::opendir(".");
  if (!Directory) return;
  std::vector<std::string> Leftovers;
  const std::string Suffix = TemporarySuffix;
  while (struct dirent* Entry = ::readdir(Directory)) {
    const std::string Name = Entry->d_name;
    for (const std::string& Target : Names) {
      if (Name.size() < Target.size() + Suffix.size() || Name.compare(0, Target.size(), Target) != 0 ||
          Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        continue;
      // NAME.new as older runs made it, or NAME.XXXXXX.new.
      const std::string Middle = Name.substr(Target.size(), Name.size() - Target.size() - Suffix.size());
      bool Ours = Middle.empty();
      if (Middle.size() == 7 && Middle[0] == '.') {
        Ours = true;
        for (std::size_t I = 1; I < 7; ++I)
          Ours = Ours && ((Middle[I] >= '0' && Middle[I] <= '9') || ((Middle[I] | 32) >= 'a' && (Middle[I] | 32) <= 'z'));
      }
      if (Ours) Leftovers.push_back(Name);
    }
  }
  ::closedir(Directory);
  for (const std::string& Name : Leftovers) {
    struct stat Info;
    if (::lstat(Name.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) ::unlink(Name.c_str());
  }
}
