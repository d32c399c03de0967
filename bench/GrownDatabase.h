#pragma once

// The large database the benchmarks of a whole run work on: the demo database grown with rows of
// text the engine cannot squeeze.

#include <filesystem>
#include <string>

#include "testsupport/FixtureDatabase.h"
#include "testsupport/TempFolder.h"

namespace bench {

// About 4 kB of text a row, a little over 8 kB of file: about 2 GB.
inline constexpr int GrownDatabaseRows = 260'000;

inline void MakeGrownDatabase(const std::string& APath, int ARows = GrownDatabaseRows) {
  const testsupport::TTempFolder Fixture;
  std::filesystem::copy_file(testsupport::MakeDemoDatabase(Fixture), APath);
  testsupport::ExecuteSql(APath, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(ARows) +
                                     ") DO BEGIN INSERT INTO T_PROJECT (ID, S_NAME, S_DESCRIPTION) VALUES "
                                     "(GEN_ID(gen_t_project_id, 1), 'Bulk', LPAD('', 4000, "
                                     "UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END");
}

}  // namespace bench
