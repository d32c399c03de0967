#pragma once

// What the file recorder writes and the power-cut model reads: one record per change a program
// made to the files of one folder, in the order the changes completed.

#include <cstdint>

namespace testsupport::powercut {

// The folder to watch (an absolute path) and the file the records go to. Without both the
// recorder does nothing.
inline constexpr const char* SFolderVariable = "DBUPDATE_RECORD_FOLDER";
inline constexpr const char* SLogVariable = "DBUPDATE_RECORD_LOG";
// "fsync:N" or "folder:N": the recorder skips the program's Nth flush of a file's contents and
// metadata (fsync) or of the folder (counted from 1), reports it as done and records nothing:
// for showing that a test notices the flush missing.
inline constexpr const char* SDropFlushVariable = "DBUPDATE_RECORD_DROP_FLUSH";
// The function a recorded program calls to put a mark of its own among the records; looked up
// with dlsym, so that a program without the recorder simply finds none.
inline constexpr const char* SMarkFunction = "dbupdate_record_mark";
using TMarkFunction = void (*)(const char* AText);

enum class TRecordKind : std::uint32_t {
  Initial,      // the folder at the start: Name is a file of it, File its inode, Value its mode
  Create,       // a new file: File, its mode in Value; nameless until a Name record
  Name,         // Name now leads to File (a new file's name, a link)
  Rename,       // Name is "from\0to"
  Unlink,       // Name is gone
  Write,        // Size bytes at Offset of File, the bytes following the record
  Resize,       // File is Value bytes long now
  Mode,         // File's permission bits are Value now
  Flush,        // what was recorded of File before record number Since is on disk; Value 1 when
                // its metadata too (fsync), 0 when only what its data needs (fdatasync)
  FolderFlush,  // every name change recorded before record number Since is on disk
  Mark,         // Name is the program's own text
};

struct TRecordHeader {
  TRecordKind Kind = TRecordKind::Mark;
  std::uint32_t NameSize = 0;  // bytes of the name after the header
  std::uint64_t File = 0;      // inode number
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;      // bytes of data after the name
  std::uint64_t Value = 0;
  std::uint64_t Since = 0;
  // Writes made through a descriptor opened for synchronous writes are on disk when they return.
  std::uint64_t Durable = 0;
};

}  // namespace testsupport::powercut
