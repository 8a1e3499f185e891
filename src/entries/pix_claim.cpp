// A ".PIX" file being imported is first renamed to a claim, NAME.import-OFFSET.new, which
// the walk never lists: OFFSET is the length of the picks file before its entry. The
// entry is then appended and the claim deleted. A run that stops in between leaves the
// claim, and the next start tells from the picks file whether the entry went in.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <dirent.h>
#include <string>
#include <vector>

#include "core/pool_files.h"
#include "core/text_file.h"
#include "entries/entries.h"

namespace {

const std::string ClaimMark = ".import-";
const std::string ClaimEnd = ".new";

// The original name and the offset of a claim's name; false for any other name.
bool ParseClaim(const std::string& Claim, std::string& Name, std::uint64_t& Offset) {
  if (Claim.size() <= ClaimEnd.size() || Claim.compare(Claim.size() - ClaimEnd.size(), ClaimEnd.size(), ClaimEnd) != 0)
    return false;
  const std::size_t Mark = Claim.rfind(ClaimMark);
  if (Mark == std::string::npos) return false;
  const std::size_t Digits = Mark + ClaimMark.size(), End = Claim.size() - ClaimEnd.size();
  if (Digits >= End || End - Digits > 19) return false;
  Offset = 0;
  for (std::size_t I = Digits; I < End; ++I) {
    if (Claim[I] < '0' || Claim[I] > '9') return false;
    Offset = Offset * 10 + static_cast<std::uint64_t>(Claim[I] - '0');
  }
  Name = Claim.substr(0, Mark);
  return IsPixFileName(Name);
}

// The block an import of the file appends: its name line and 63 picks, each ended by
// CR LF. False when the file holds fewer lines.
bool ClaimedBlock(const std::string& Claim, std::string& Block) {
  TextReader File;
  if (File.Open(Claim) != 0) return false;
  Block.assign(File.ReadLine(LineMax)).append("\r\n");
  for (int K = 0; K < 63; ++K) {
    if (File.AtEnd()) return false;
    Block.append(File.ReadLine(LineMax)).append("\r\n");
  }
  return true;
}

// Gives a claimed file its name back, never over a file that took the name since.
bool Unclaim(const std::string& Claim, const std::string& Name) {
  return ::renameat2(AT_FDCWD, Claim.c_str(), AT_FDCWD, Name.c_str(), RENAME_NOREPLACE) == 0;
}

// Settles one claim left by a run that stopped: the entry is in the picks file at Offset
// (the claim is deleted), or not at all (the file gets its name back, and a torn start of
// the entry is cut off).
void Settle(const std::string& Claim, const std::string& Name, std::uint64_t Offset) {
  std::string Block;
  int Picks = ::open(PicksFileName, O_RDWR | O_CLOEXEC);
  struct stat Info;
  if (!ClaimedBlock(Claim, Block) || Picks < 0 || ::fstat(Picks, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    if (Picks >= 0) ::close(Picks);
    Unclaim(Claim, Name);
    return;
  }
  const std::uint64_t Size = static_cast<std::uint64_t>(Info.st_size);
  std::string Found;
  if (Size > Offset) {
    Found.resize(std::min<std::uint64_t>(Size - Offset, Block.size()));
    const ssize_t Got = ::pread(Picks, Found.data(), Found.size(), static_cast<off_t>(Offset));
    Found.resize(Got > 0 ? static_cast<std::size_t>(Got) : 0);
  }
  if (Found == Block) {
    ::close(Picks);
    ::unlink(Claim.c_str());
    return;
  }
  if (!Found.empty() && Size < Offset + Block.size() && Block.compare(0, Found.size(), Found) == 0) {
    // The entry was cut short by a power cut before it reached the disk.
    if (::ftruncate(Picks, static_cast<off_t>(Offset)) == 0) (void)::fsync(Picks);
  }
  ::close(Picks);
  Unclaim(Claim, Name);
}

}  // namespace

std::string ClaimPixFile(const std::string& Name, std::uint64_t PicksLength) {
  const std::string Claim = Name + ClaimMark + std::to_string(PicksLength) + ClaimEnd;
  if (::renameat2(AT_FDCWD, Name.c_str(), AT_FDCWD, Claim.c_str(), RENAME_NOREPLACE) != 0) return "";
  // The claim must be on disk before the entry is, or a power cut could bring back both.
  SyncDirectory(".");
  return Claim;
}

void ReleasePixClaim(const std::string& Claim, const std::string& Name) {
  if (!Claim.empty()) Unclaim(Claim, Name);
}

void FinishInterruptedImports() {
  std::vector<std::string> Claims;
  if (DIR* Directory = ::opendir(".")) {
    while (struct dirent* Entry = ::readdir(Directory)) Claims.emplace_back(Entry->d_name);
    ::closedir(Directory);
  }
  for (const std::string& Claim : Claims) {
    std::string Name;
    std::uint64_t Offset;
    if (ParseClaim(Claim, Name, Offset)) Settle(Claim, Name, Offset);
  }
}
