#include "update/RunFiles.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Utf8.h"

namespace update {
namespace {

TEST(RunRecord, NamesTheBackupAndNothingOutsideTheDatabasesFolder) {
  EXPECT_EQ(RunRecordFile("/data/client.fdb"), "/data/client.fdb.update-in-progress");
  EXPECT_EQ(ParseRunRecord(FormatRunRecord("kvorn_201475_839.tmp")), "kvorn_201475_839.tmp");
  EXPECT_EQ(ParseRunRecord(FormatRunRecord("копия базы.tmp")), "копия базы.tmp");

  const std::string Written = FormatRunRecord("kvorn_201475_839.tmp");
  for (const std::string& NotARecord :
       {std::string(), std::string("backup=kvorn_201475_839.tmp\n"), Written.substr(0, Written.size() - 1),
        FormatRunRecord(""), FormatRunRecord(".."), FormatRunRecord("../kvorn.tmp"), FormatRunRecord("/etc/passwd"),
        FormatRunRecord("C:kvorn.tmp"), FormatRunRecord("sub\\kvorn.tmp"), FormatRunRecord(std::string("a\0b", 3))}) {
    EXPECT_EQ(ParseRunRecord(NotARecord), std::nullopt) << NotARecord;
  }
}

// The record's name is the database's and a suffix; a database name too long to take the suffix
// keeps its start, cut at a character's edge, and a digest of the whole name.
TEST(RunRecord, ALongDatabaseNameGetsARecordNameOfItsOwnThatFits) {
  const std::string Latin = std::string(246, 'a') + ".fdb";
  const std::string Cyrillic = [] {
    std::string Name;
    for (int Letter = 0; Letter < 123; ++Letter) {
      Name += "б";
    }
    return Name + ".fdb";
  }();
  for (const std::string& Name : {Latin, Cyrillic}) {
    SCOPED_TRACE(Name.size());
    const std::string Record = RunRecordFile("/data/" + Name);
    ASSERT_TRUE(Record.starts_with("/data/"));
    const std::string RecordName = Record.substr(6);
    EXPECT_TRUE(platform::FitsInFileName(RecordName));
    EXPECT_TRUE(RecordName.ends_with(".update-in-progress"));
    EXPECT_TRUE(platform::IsWellFormedUtf8(RecordName));
    EXPECT_EQ(RunRecordFile("/data/" + Name), Record) << "the same at every start";
    std::string Other = Name;
    Other[Other.size() - 5] = 'x';  // the same start, another name
    EXPECT_NE(RunRecordFile("/data/" + Other), Record);
  }
}

}  // namespace
}  // namespace update
