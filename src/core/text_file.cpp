#include "core/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* RuntimeError::what() const noexcept { return std::strerror(Code); }

namespace {

constexpr std::size_t ReadChunk = 1 << 20;
constexpr std::size_t WriteChunk = 1 << 16;

}  // namespace

void WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    ssize_t Done = ::write(Fd, Data, Size);
    if (Done < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(errno);
    }
    Data += Done;
    Size -= static_cast<std::size_t>(Done);
  }
}

// ---------------------------------------------------------------- reading

TextReader::TextReader() : Buffer(new char[ReadChunk]) {}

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
  PhysicalEnd = PendingLf = false;
  return 0;
}

void TextReader::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Pos = Length = 0;
  PhysicalEnd = PendingLf = false;
}

bool TextReader::Fill() {
  if (Fd < 0 || PhysicalEnd) return false;
  for (;;) {
    ssize_t Got = ::read(Fd, Buffer.get(), ReadChunk);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(errno);
    }
    Pos = 0;
    Length = static_cast<std::size_t>(Got);
    if (Got == 0) PhysicalEnd = true;
    return Got > 0;
  }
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
    const char* P = FindLineEnd(Start, Stop);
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

void TextReader::Compact() {
  char* Base = Buffer.get();
  std::memmove(Base, Base + Pos, Length - Pos);
  Length -= Pos;
  Pos = 0;
  while (Length < ReadChunk && !PhysicalEnd) {
    ssize_t Got = ::read(Fd, Base + Length, ReadChunk - Length);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(errno);
    }
    if (Got == 0) PhysicalEnd = true;
    Length += static_cast<std::size_t>(Got);
  }
}

namespace {
constexpr std::size_t RanOff = static_cast<std::size_t>(-1);
}

// One pass over the buffer that finds Count lines, or RanOff when it needs more data.
std::size_t TextReader::ScanLines(std::string_view* Out, std::size_t Count, std::size_t Max) {
  const char* Base = Buffer.get();
  std::size_t Start = Pos, Done = 0, P = Pos;
  enum { Go, Finished, More };
  // End is a CR, a LF that does not follow a CR, or a Ctrl-Z.
  auto Hit = [&](std::size_t End) __attribute__((always_inline)) {
    const char C = Base[End];
    if (C == CtrlZ) {
      if (End > Start) Out[Done++] = std::string_view(Base + Start, std::min(End - Start, Max));
      Pos = End;
      return Finished;
    }
    Out[Done++] = std::string_view(Base + Start, std::min(End - Start, Max));
    Start = End + 1;
    if (C == '\r') {
      if (End + 1 < Length) Start += Base[End + 1] == '\n';
      else if (!PhysicalEnd && Done < Count) return More;
      else if (!PhysicalEnd) PendingLf = true;
    }
    if (Done == Count) {
      Pos = Start;
      return Finished;
    }
    return Go;
  };
#if defined(__SSE2__)
  const __m128i Cr = _mm_set1_epi8('\r'), Lf = _mm_set1_epi8('\n'), Z = _mm_set1_epi8(CtrlZ);
  std::uint64_t CarryCr = 0;
  for (; Length - P >= 64; P += 64) {
    std::uint64_t CrMask = 0, LfMask = 0, ZMask = 0;
    for (int K = 0; K < 4; ++K) {
      __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Base + P + 16 * K));
      CrMask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Cr)))) << (16 * K);
      LfMask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Lf)))) << (16 * K);
      ZMask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Z)))) << (16 * K);
    }
    std::uint64_t Ends = CrMask | ZMask | (LfMask & ~((CrMask << 1) | CarryCr));
    CarryCr = CrMask >> 63;
    while (Ends) {
      std::size_t End = P + static_cast<std::size_t>(__builtin_ctzll(Ends));
      Ends &= Ends - 1;
      if (End < Start) continue;  // a LF whose CR ended the line before this pass
      auto R = Hit(End);
      if (R == Finished) return Done;
      if (R == More) return RanOff;
    }
  }
#endif
  for (; P < Length; ++P) {
    const char C = Base[P];
    if (C != '\r' && C != '\n' && C != CtrlZ) continue;
    if (P < Start) continue;  // the LF of a CR LF already taken
    auto R = Hit(P);
    if (R == Finished) return Done;
    if (R == More) return RanOff;
  }
  if (!PhysicalEnd) return RanOff;
  if (Start < Length) Out[Done++] = std::string_view(Base + Start, std::min(Length - Start, Max));
  Pos = Length;
  return Done;
}

std::size_t TextReader::ReadLines(std::string_view* Out, std::size_t Count, std::size_t Max) {
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    if (AtEnd()) return 0;
    std::size_t Got = ScanLines(Out, Count, Max);
    if (Got != RanOff) return Got;
    Compact();
  }
  // Lines too long to stand together in one buffer: one at a time, kept in copies.
  Owned.resize(Count);
  std::size_t Done = 0;
  for (; Done < Count && !AtEnd(); ++Done) {
    Owned[Done].assign(ReadLine(Max));
    Out[Done] = Owned[Done];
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
  int Descriptor = ::open(Name.c_str(), O_RDWR | O_CLOEXEC);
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
  std::string Out;
  Out.swap(Pending);
  WriteAll(Fd, Out.data(), Out.size());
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
  } catch (const RuntimeError&) {
    if (::ftruncate(Fd, Before) == 0) (void)::fsync(Fd);
    throw;
  }
}

// ---------------------------------------------------------------- replacement

namespace {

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
    ::unlink(Temporary.c_str());
  }
}

int FileReplacement::Begin(const std::string& Name) {
  Target = Name;
  Temporary = Name + ".new";
  // The file itself must be writable, as creating it in place would need.
  int Existing = ::open(Name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (Existing >= 0) {
    ::close(Existing);
  } else if (errno != ENOENT) {
    return errno;
  }
  int Descriptor = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Descriptor < 0) return errno;
  struct stat Info;
  if (::stat(Name.c_str(), &Info) == 0) (void)::fchmod(Descriptor, Info.st_mode & 07777);
  Writer.Adopt(Descriptor);
  Open = true;
  return 0;
}

void FileReplacement::Commit() {
  Writer.Sync();
  Writer.Close();
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) {
    int Code = errno;
    ::unlink(Temporary.c_str());
    Open = false;
    throw RuntimeError(Code);
  }
  Open = false;
  int Directory = ::open(DirectoryOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (Name == "." || Name == ".." || Name.size() < 4) continue;
    std::string Tail = Name.substr(Name.size() - 4);
    for (char& C : Tail)
      if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
    if (Tail == ".PIX") Names.push_back(Name);
  }
  ::closedir(Directory);
  return Names;
}

int DeleteFile(const std::string& Name) { return ::unlink(Name.c_str()) == 0 ? 0 : errno; }
