#pragma once

#include <cstdint>
#include <string>

namespace app::testing {

// Blocks of the tests' own packages, for a demo database.

// A block that changes the database, so that a run that is undone has something to undo.
inline const std::string SChangeBlock = "UPDATE SYS_VAR SET V_STRING = 'changed' WHERE S_PARAM = 'DBID';\r\n";

// A block of one statement that turns a loop AIterations times in the engine: the default runs
// for minutes, so that only a cancel ends it in time.
inline std::string LongStatementBlock(std::uint64_t AIterations = 4'000'000'000) {
  return "SET TERM ^ ;\r\nEXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < " + std::to_string(AIterations) +
         ") DO I = I + 1; END^\r\nSET TERM ; ^\r\n";
}

}  // namespace app::testing
