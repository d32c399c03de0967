/*
 * Replays a recording of file changes record by record, keeping for each inode the image surely on
 * disk, the image a kill would leave and the changes no flush has covered yet. For the folder it
 * keeps the names on disk, the current names and the pending name changes. A record's sequence
 * number is its index, and a flush moves into the durable side only changes numbered below its
 * Since. ForEachPoint hands the visitor, after each record, a kill state over the current side and
 * power-cut states built from the durable side plus chosen pending changes. These states point
 * into the replay, so they last only while the visit runs.
 */
#include "testsupport/powercut/PowerCutModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "testsupport/FileBytes.h"
#include "testsupport/powercut/RecordFormat.h"

namespace testsupport::powercut {

// Name holds the file name, or for a rename both names parted by a null byte. Data holds a write's
// bytes, which pending changes point at rather than copy.
struct TRecordedRun::TRecord {
  TRecordHeader Header;
  std::string Name;
  std::string Data;
};

namespace {

// A change to a file that no flush has covered yet. Always is set for a synchronous write,
// which is on disk whatever becomes of the changes before it.
struct TFileChange {
  std::uint64_t Seq = 0;
  TRecordKind Kind = TRecordKind::Write;
  std::uint64_t Offset = 0;
  std::uint64_t Value = 0;
  const std::string* Data = nullptr;
  bool Always = false;
};

// Durable is what every power-cut state has on disk, and Current is what a kill leaves. Pending
// holds the changes between them in record order.
struct TInode {
  TFileImage Durable;
  TFileImage Current;
  std::vector<TFileChange> Pending;
};

struct TNameChange {
  std::uint64_t Seq = 0;
  TRecordKind Kind = TRecordKind::Name;
  std::string From;
  std::string To;
  std::uint64_t File = 0;
};

void Apply(TFileImage& AImage, const TFileChange& AChange) {
  switch (AChange.Kind) {
    case TRecordKind::Write: {
      // A write past the end fills the gap with zero bytes: 4 bytes at offset 10 of a 6-byte file
      // make it 14 bytes long, with bytes 6 to 9 zero.
      const std::size_t End = AChange.Offset + AChange.Data->size();
      if (AImage.Bytes.size() < End) {
        AImage.Bytes.resize(End, '\0');
      }
      std::memcpy(AImage.Bytes.data() + AChange.Offset, AChange.Data->data(), AChange.Data->size());
      break;
    }
    case TRecordKind::Resize:
      AImage.Bytes.resize(AChange.Value, '\0');
      break;
    case TRecordKind::Mode:
      AImage.Mode = static_cast<unsigned>(AChange.Value);
      break;
    default:
      break;
  }
}

// A name change on a folder that may lack what the change expects: a change that cannot be
// made in this state is left out, as the system would have refused it.
void Apply(std::map<std::string, std::uint64_t>& ANames, const TNameChange& AChange) {
  switch (AChange.Kind) {
    case TRecordKind::Name:
      // emplace leaves a name that is already there pointing at its old inode.
      ANames.emplace(AChange.To, AChange.File);
      break;
    case TRecordKind::Rename:
      if (const auto Found = ANames.find(AChange.From); Found != ANames.end()) {
        const std::uint64_t File = Found->second;
        ANames.erase(Found);
        ANames[AChange.To] = File;
      }
      break;
    case TRecordKind::Unlink:
      ANames.erase(AChange.From);
      break;
    default:
      break;
  }
}

// Whether a state that keeps a random part of the unflushed writes keeps this one.
bool KeptAtRandom(std::uint64_t ASeed, std::uint64_t AChangeSeq) {
  // The same seed and change always give the same choice, so every file of a state, and every run
  // with that seed, agrees on which writes a random part keeps.
  std::seed_seq Seed{ASeed, AChangeSeq};
  std::mt19937_64 Random(Seed);
  return (Random() & 1u) != 0;
}

}  // namespace

// The files and names at one point of the replay.
struct TReplayState {
  std::map<std::uint64_t, TInode> Inodes;
  std::map<std::string, std::uint64_t> DurableNames;
  std::map<std::string, std::uint64_t> CurrentNames;
  std::vector<TNameChange> PendingNames;

  // Takes the first current name, in name order, that points at the inode. A created file has none
  // before its Name record.
  [[nodiscard]] std::string NameOfInode(std::uint64_t AFile) const {
    for (const auto& [Name, File] : CurrentNames) {
      if (File == AFile) {
        return Name;
      }
    }
    return "unnamed file " + std::to_string(AFile);
  }

  TInode& Inode(std::uint64_t AFile) {
    const auto Found = Inodes.find(AFile);
    if (Found == Inodes.end()) {
      throw std::runtime_error("a change to file " + std::to_string(AFile) + ", which the recording never saw made");
    }
    return Found->second;
  }
};

TFolderImage ReadFolder(const std::string& AFolder) {
  TFolderImage Folder;
  for (const auto& Entry : std::filesystem::directory_iterator(AFolder)) {
    struct stat Info {};
    // lstat does not follow links, so only regular files are read. The mode keeps the permission,
    // setuid, setgid and sticky bits.
    if (::lstat(Entry.path().c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
      Folder[Entry.path().filename().string()] = {ReadFileBytes(Entry.path().string()), Info.st_mode & 07777u};
    }
  }
  return Folder;
}

TFileInState TFileInState::Shared(const TFileImage& AImage) {
  TFileInState File;
  File.FShared = &AImage;
  return File;
}

TFileInState TFileInState::Built(TFileImage AImage) {
  TFileInState File;
  File.FBuilt = std::move(AImage);
  return File;
}

TFileInState TFolderState::File(const std::string& AName) const {
  const auto Found = FNames.find(AName);
  if (Found == FNames.end()) {
    return {};
  }
  const TInode& Inode = FReplay->Inodes.at(Found->second);
  if (FKilled) {
    return TFileInState::Shared(Inode.Current);
  }
  const auto Kept = [&](const TFileChange& AChange) {
    // Changes marked Always are kept even when FWritesKept is 0, so the image still carries
    // synchronous writes made after unflushed ones.
    return AChange.Always || FWritesKept == 1 || (FWritesKept == 2 && KeptAtRandom(FSeed, AChange.Seq));
  };
  const auto FirstKept = std::find_if(Inode.Pending.begin(), Inode.Pending.end(), Kept);
  if (FirstKept == Inode.Pending.end()) {
    return TFileInState::Shared(Inode.Durable);
  }
  TFileImage Image = Inode.Durable;
  // Kept changes are applied in record order, so a later write wins where two overlap.
  for (auto Change = FirstKept; Change != Inode.Pending.end(); ++Change) {
    if (Kept(*Change)) {
      Apply(Image, *Change);
    }
  }
  return TFileInState::Built(std::move(Image));
}

TRecordedRun::TRecordedRun(const std::string& ALogFile, TFolderImage AStart) : FStart(std::move(AStart)) {
  std::ifstream Log(ALogFile, std::ios::binary);
  if (!Log) {
    throw std::runtime_error("no recording in " + ALogFile);
  }
  for (;;) {
    TRecord Record{};
    // The header is read as the raw bytes of TRecordHeader. A read that fails at a header, as at
    // the end of the file, ends the loop.
    if (!Log.read(reinterpret_cast<char*>(&Record.Header), sizeof Record.Header)) {
      break;
    }
    Record.Name.resize(Record.Header.NameSize);
    Record.Data.resize(Record.Header.Size);
    if (!Log.read(Record.Name.data(), static_cast<std::streamsize>(Record.Name.size())) ||
        !Log.read(Record.Data.data(), static_cast<std::streamsize>(Record.Data.size()))) {
      throw std::runtime_error("the recording " + ALogFile + " ends inside a record");
    }
    // A mark whose name starts with '!' reports a change the recorder could not model, and the
    // rest of the name says which.
    if (Record.Header.Kind == TRecordKind::Mark && Record.Name.starts_with('!')) {
      throw std::runtime_error("the run made a change the model does not know: " + Record.Name.substr(1));
    }
    FRecords.push_back(std::move(Record));
  }
}

TRecordedRun::~TRecordedRun() = default;
TRecordedRun::TRecordedRun(TRecordedRun&&) noexcept = default;
TRecordedRun& TRecordedRun::operator=(TRecordedRun&&) noexcept = default;

std::map<std::string, int> TRecordedRun::Flushes() const {
  std::map<std::string, int> Flushes{{"fsync", 0}, {"folder", 0}};
  for (const TRecord& Record : FRecords) {
    // A Flush with Value 0 is an fdatasync and is not counted. Both keys are present even when
    // their count is zero.
    if (Record.Header.Kind == TRecordKind::Flush && Record.Header.Value != 0) {
      ++Flushes["fsync"];
    } else if (Record.Header.Kind == TRecordKind::FolderFlush) {
      ++Flushes["folder"];
    }
  }
  return Flushes;
}

namespace {

std::string Describe(const TReplayState& AState, const TRecordHeader& AHeader, const std::string& AName) {
  const auto File = [&] { return AState.NameOfInode(AHeader.File); };
  switch (AHeader.Kind) {
    case TRecordKind::Initial: return "start: " + AName;
    case TRecordKind::Create: return "create " + File();
    case TRecordKind::Name: return "name " + AName;
    case TRecordKind::Rename: return "rename " + AName.substr(0, AName.find('\0')) + " -> " + AName.substr(AName.find('\0') + 1);
    case TRecordKind::Unlink: return "unlink " + AName;
    case TRecordKind::Write:
      return std::string(AHeader.Durable != 0 ? "synchronous " : "") + "write of " + std::to_string(AHeader.Size) +
             " bytes at " + std::to_string(AHeader.Offset) + " of " + File();
    case TRecordKind::Resize: return "size " + std::to_string(AHeader.Value) + " of " + File();
    case TRecordKind::Mode: return "mode of " + File();
    case TRecordKind::Flush: return std::string(AHeader.Value != 0 ? "fsync " : "fdatasync ") + File();
    case TRecordKind::FolderFlush: return "fsync of the folder";
    case TRecordKind::Mark: return "mark " + AName;
  }
  return "unknown record";
}

void Replay(TReplayState& AState, const TRecordHeader& AHeader, const std::string& AName, const std::string& AData,
            std::uint64_t ASeq, const TFolderImage& AStart) {
  switch (AHeader.Kind) {
    case TRecordKind::Initial: {
      const auto Found = AStart.find(AName);
      // A file the start image lacks begins empty. The mode comes from the header's Value, and the
      // file is both on disk and current from the start.
      TFileImage Image{Found != AStart.end() ? Found->second.Bytes : std::string(), static_cast<unsigned>(AHeader.Value)};
      AState.Inodes[AHeader.File] = {Image, Image, {}};
      AState.DurableNames[AName] = AHeader.File;
      AState.CurrentNames[AName] = AHeader.File;
      break;
    }
    case TRecordKind::Create: {
      const TFileImage Empty{{}, static_cast<unsigned>(AHeader.Value)};
      AState.Inodes[AHeader.File] = {Empty, Empty, {}};
      break;
    }
    case TRecordKind::Name:
    case TRecordKind::Rename:
    case TRecordKind::Unlink: {
      TNameChange Change{ASeq, AHeader.Kind, {}, {}, AHeader.File};
      if (AHeader.Kind == TRecordKind::Rename) {
        Change.From = AName.substr(0, AName.find('\0'));
        Change.To = AName.substr(AName.find('\0') + 1);
      } else if (AHeader.Kind == TRecordKind::Name) {
        Change.To = AName;
      } else {
        Change.From = AName;
      }
      // The current names change at once, while the durable names change only when a folder flush
      // covers the change.
      Apply(AState.CurrentNames, Change);
      AState.PendingNames.push_back(std::move(Change));
      break;
    }
    case TRecordKind::Write:
    case TRecordKind::Resize:
    case TRecordKind::Mode: {
      TInode& Inode = AState.Inode(AHeader.File);
      const TFileChange Change{ASeq, AHeader.Kind, AHeader.Offset, AHeader.Value, &AData, AHeader.Durable != 0};
      Apply(Inode.Current, Change);
      if (Change.Always) {
        Apply(Inode.Durable, Change);
        // A synchronous change still joins Pending when unflushed changes precede it. That way
        // states keeping some of those changes end with its bytes on top.
        if (Inode.Pending.empty()) {
          break;  // on disk in every state
        }
      }
      Inode.Pending.push_back(Change);
      break;
    }
    case TRecordKind::Flush: {
      TInode& Inode = AState.Inode(AHeader.File);
      std::vector<TFileChange> Left;
      for (const TFileChange& Change : Inode.Pending) {
        // An fdatasync (Value 0) leaves mode changes waiting, and a change numbered Since or later
        // stays pending. With Since 7, a write numbered 5 reaches the durable image and one
        // numbered 8 stays.
        if (Change.Seq < AHeader.Since && (Change.Kind != TRecordKind::Mode || AHeader.Value != 0)) {
          Apply(Inode.Durable, Change);
        } else {
          Left.push_back(Change);
        }
      }
      // A synchronous write that came after stays on top of what this flush put under it.
      for (const TFileChange& Change : Left) {
        if (Change.Always) {
          Apply(Inode.Durable, Change);
        }
      }
      Inode.Pending = std::move(Left);
      break;
    }
    case TRecordKind::FolderFlush: {
      std::vector<TNameChange> Left;
      for (TNameChange& Change : AState.PendingNames) {
        // Only name changes numbered below Since reach the durable names, as for a file flush.
        if (Change.Seq < AHeader.Since) {
          Apply(AState.DurableNames, Change);
        } else {
          Left.push_back(std::move(Change));
        }
      }
      AState.PendingNames = std::move(Left);
      break;
    }
    case TRecordKind::Mark:
      break;
  }
}

// With up to 4 pending name changes every subset is tried, at most 16 masks. With more, the empty
// and full masks and 14 random ones are tried.
constexpr std::size_t AllNameCombinationsUpTo = 4;
constexpr int RandomNameCombinations = 14;

}  // namespace

// The power-cut states of one point.
std::vector<TFolderState> TRecordedRun::CutStates(const TReplayState& AState, std::uint64_t ASeed,
                                                  std::size_t APoint) {
  const std::size_t Changes = AState.PendingNames.size();
  std::vector<std::uint64_t> Masks;
  if (Changes <= AllNameCombinationsUpTo) {
    for (std::uint64_t Mask = 0; Mask < (std::uint64_t{1} << Changes); ++Mask) {
      Masks.push_back(Mask);
    }
  } else {
    std::seed_seq Seed{ASeed, std::uint64_t{APoint}};
    std::mt19937_64 Random(Seed);
    // Mask 0 keeps no pending name change and the all-ones mask keeps them all. The random masks
    // come from the seed and the point, so a run with the same seed is repeatable.
    Masks = {0, ~std::uint64_t{0}};
    for (int Index = 0; Index < RandomNameCombinations; ++Index) {
      Masks.push_back(Random());
    }
  }
  bool WritesPending = false;
  for (const auto& Entry : AState.Inodes) {
    WritesPending = WritesPending || !Entry.second.Pending.empty();
  }
  std::vector<TFolderState> States;
  for (const std::uint64_t Mask : Masks) {
    // With no write pending, keeping none, all or a part gives the same files, so one state per
    // mask is enough. Otherwise each mask gives three states: 2 name changes give 4 × 3 = 12
    // states.
    for (int WritesKept = 0; WritesKept < (WritesPending ? 3 : 1); ++WritesKept) {
      TFolderState State;
      State.FReplay = &AState;
      State.FWritesKept = WritesKept;
      // Mixes the point into the seed, so the random part of the writes varies from point to
      // point.
      State.FSeed = ASeed ^ (APoint * 0x9E3779B97F4A7C15u);
      State.FNames = AState.DurableNames;
      std::string Kept;
      for (std::size_t Index = 0; Index < Changes; ++Index) {
        // Bit i keeps change i, and past 64 changes the bits repeat. Changes apply in order onto
        // the durable names, so a kept rename whose source was never named there is skipped.
        if (((Mask >> (Index % 64)) & 1u) != 0) {
          Apply(State.FNames, AState.PendingNames[Index]);
          Kept += " #" + std::to_string(AState.PendingNames[Index].Seq);
        }
      }
      static const char* const WritesWords[] = {"none", "all", "a random part"};
      State.FDescription = "power cut keeping unflushed name changes {" + Kept + " } and " +
                           WritesWords[WritesKept] + " of the unflushed writes";
      States.push_back(std::move(State));
    }
  }
  return States;
}

void TRecordedRun::ForEachPoint(std::uint64_t ASeed, const TPointVisit& AVisit) const {
  TReplayState State;
  for (std::size_t Index = 0; Index < FRecords.size(); ++Index) {
    const TRecord& Record = FRecords[Index];
    TPoint Point;
    // Described before it is replayed, so file names are those in use up to this record.
    Point.Change = Describe(State, Record.Header, Record.Name);
    Point.Change += " (record " + std::to_string(Index) + ")";
    Replay(State, Record.Header, Record.Name, Record.Data, Index, FStart);
    if (Record.Header.Kind == TRecordKind::Mark) {
      Point.Mark = Record.Name;
    }
    if (Record.Header.Kind == TRecordKind::Initial) {
      continue;  // the folder as it was before the run
    }
    // The kill state reads the current names and images of State, which the next record changes.
    TFolderState Killed;
    Killed.FReplay = &State;
    Killed.FKilled = true;
    Killed.FNames = State.CurrentNames;
    Killed.FDescription = "kill";
    AVisit(Point, Killed, CutStates(State, ASeed, Index));
  }
}

TFolderImage TRecordedRun::End() const {
  TReplayState State;
  for (std::size_t Index = 0; Index < FRecords.size(); ++Index) {
    // The current side after the last record is copied out, since State is local.
    Replay(State, FRecords[Index].Header, FRecords[Index].Name, FRecords[Index].Data, Index, FStart);
  }
  TFolderImage Folder;
  for (const auto& [Name, File] : State.CurrentNames) {
    Folder[Name] = State.Inodes.at(File).Current;
  }
  return Folder;
}

}  // namespace testsupport::powercut
