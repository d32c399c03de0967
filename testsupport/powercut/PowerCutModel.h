#pragma once

// Replays what the file recorder saw of a run and builds, at every point of the run, the folder
// a kill would leave (everything done so far, as the page cache keeps it) and folders a power
// cut could leave: only what a flush put on disk, and of what none did, any part.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::powercut {

struct TFileImage {
  std::string Bytes;
  unsigned Mode = 0;  // permission bits

  bool operator==(const TFileImage&) const = default;
};

// A folder's files by name.
using TFolderImage = std::map<std::string, TFileImage>;

// The regular files of a folder as they are now.
[[nodiscard]] TFolderImage ReadFolder(const std::string& AFolder);

class TRecordedRun;
struct TReplayState;

// A file's bytes and mode in one state, or none when no file has the name: the replay's own
// image where the state is the replay's (a kill, or none of the file's changes that wait for a
// flush kept), otherwise built for the state. A point of a run has dozens of states over files
// the size of a database, and copying the image for each took most of the model's time. Valid
// while the visit that got it lasts.
class TFileInState {
public:
  TFileInState() = default;
  [[nodiscard]] static TFileInState Shared(const TFileImage& AImage);
  [[nodiscard]] static TFileInState Built(TFileImage AImage);

  explicit operator bool() const { return FShared != nullptr || FBuilt.has_value(); }
  const TFileImage& operator*() const { return FBuilt ? *FBuilt : *FShared; }
  const TFileImage* operator->() const { return &**this; }
  // Two files are the same when neither is there, or both are with the same bytes and mode.
  friend bool operator==(const TFileInState& A, const TFileInState& B) {
    return !A || !B ? !A == !B : *A == *B;
  }

private:
  const TFileImage* FShared = nullptr;
  std::optional<TFileImage> FBuilt;
};

// One state of the folder at one point of a run. Valid while the visit that got it lasts.
class TFolderState {
public:
  [[nodiscard]] bool Has(const std::string& AName) const { return FNames.count(AName) != 0; }
  [[nodiscard]] TFileInState File(const std::string& AName) const;
  // Which of the changes not yet on disk this state kept: for a failure's message.
  [[nodiscard]] const std::string& Description() const { return FDescription; }

private:
  friend class TRecordedRun;

  const TReplayState* FReplay = nullptr;
  bool FKilled = false;           // everything done so far, flushed or not
  int FWritesKept = 0;            // 0: none of the unflushed writes, 1: all, 2: a random part
  std::uint64_t FSeed = 0;
  std::map<std::string, std::uint64_t> FNames;  // name -> inode
  std::string FDescription;
};

// A point of the run: right after one of its records.
struct TPoint {
  std::string Change;  // the change the point comes after, in words
  std::string Mark;    // the program's own mark, when the point comes after one
};

using TPointVisit = std::function<void(const TPoint& APoint, const TFolderState& AKilled,
                                       const std::vector<TFolderState>& ACut)>;

class TRecordedRun {
public:
  // The records of ALogFile, made over a folder that held AStart when the run began. Throws
  // std::runtime_error for a log it cannot read or a change the model does not know.
  TRecordedRun(const std::string& ALogFile, TFolderImage AStart);
  ~TRecordedRun();
  TRecordedRun(TRecordedRun&&) noexcept;
  TRecordedRun& operator=(TRecordedRun&&) noexcept;

  // Replays the run and calls AVisit at every point: with the folder as a kill there would
  // leave it and with the folders a power cut could leave. Where the changes not on disk are
  // few, every combination of the name changes; the unflushed writes kept all, none and a part
  // picked at random from ASeed.
  void ForEachPoint(std::uint64_t ASeed, const TPointVisit& AVisit) const;

  // The folder as the run left it: what a kill at its end would leave.
  [[nodiscard]] TFolderImage End() const;

  // How many flushes of each kind the run made: "fsync" of a file's contents and metadata,
  // "folder" of the folder's names.
  [[nodiscard]] std::map<std::string, int> Flushes() const;

private:
  struct TRecord;
  static std::vector<TFolderState> CutStates(const TReplayState& AState, std::uint64_t ASeed, std::size_t APoint);

  std::vector<TRecord> FRecords;
  TFolderImage FStart;
};

}  // namespace testsupport::powercut
