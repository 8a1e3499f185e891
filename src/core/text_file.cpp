#include "core/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* RuntimeError::what() const noexcept { return std::strerror(Code); }

namespace {

constexpr std::size_t ReadChunk = 1 << 16;
constexpr std::size_t WriteChunk = 1 << 16;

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

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader() : Buffer(ReadChunk) {}

TextReader::~TextReader() { Close(); }

int TextReader::Open(const std::string& Name) {
  Close();
  int Descriptor = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) return errno;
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
  PhysicalEnd = false;
  return 0;
}

void TextReader::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Pos = Length = 0;
  PhysicalEnd = false;
}

bool TextReader::Fill() {
  if (Fd < 0 || PhysicalEnd) return false;
  for (;;) {
    ssize_t Got = ::read(Fd, Buffer.data(), Buffer.size());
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

bool TextReader::AtEnd() {
  int Byte = PeekByte();
  return Byte < 0 || Byte == CtrlZ;
}

std::string_view TextReader::ReadLine(std::size_t Max) {
  Scratch.clear();
  for (;;) {
    if (Pos >= Length && !Fill()) return Scratch;
    const char* Start = Buffer.data() + Pos;
    const char* Stop = Buffer.data() + Length;
    const char* P = Start;
    while (P < Stop && *P != '\r' && *P != '\n' && *P != CtrlZ) ++P;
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

std::optional<std::string> TextReader::ReadBlankDelimitedToken() {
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

int TextWriter::Create(const std::string& Name) {
  int Descriptor = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Descriptor < 0) return errno;
  Fd = Descriptor;
  Pending.clear();
  return 0;
}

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
  int Existing = ::open(Name.c_str(), O_WRONLY | O_CLOEXEC);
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
