#pragma once

#include <cstdint>
#include <string>

namespace app::testing {

// Blocks of the tests' own packages, for a demo database.

// A block that changes the database, so that a run that is undone has something to undo.
inline const std::string SChangeBlock = "UPDATE SYS_VAR SET V_STRING = 'changed' WHERE S_PARAM = 'DBID';\r\n";

// A first block that changes the database, and a second that fails.
inline const std::string SFailingScript = SChangeBlock + "--block--\r\nALTER TABLE T_NO_SUCH_TABLE ADD X INTEGER;\r\n";

// A block of one statement that turns a loop AIterations times in the engine: the default runs
// for minutes, so that only a cancel ends it in time.
inline std::string LongStatementBlock(std::uint64_t AIterations = 4'000'000'000) {
  return "SET TERM ^ ;\r\nEXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < " + std::to_string(AIterations) +
         ") DO I = I + 1; END^\r\nSET TERM ; ^\r\n";
}

inline const std::string SRussianText = "Проект №1";

// Russian text in a comment and in a string literal, in a script in UTF-8 with its byte-order
// mark: block 0 makes the table ATable with the column AColumn (as the SQL names them, quoted or
// not), block 1 writes SRussianText into it.
inline std::string RussianTextScript(const std::string& ATable, const std::string& AColumn) {
  return "\xEF\xBB\xBF/* Заметки о проекте: текст на русском языке */\r\n"
         "CREATE TABLE " + ATable + " (" + AColumn + " VARCHAR(60));\r\n"
         "--block--\r\n"
         "INSERT INTO " + ATable + " (" + AColumn + ") VALUES ('" + SRussianText + "');\r\n";
}

// With quoted Russian names too.
inline const std::string SRussianScript = RussianTextScript("\"Заметки\"", "\"Текст\"");
inline const std::string SRussianTextQuery = "SELECT \"Текст\" FROM \"Заметки\"";

// With plain names. The engine keeps names in UTF-8 and takes the bytes of a connection without a
// character set for them: in an 8-bit code page (Windows' 1251) a Russian name is "Malformed
// string" to it, whatever this program does.
inline const std::string SRussianLiteralScript = RussianTextScript("T_RUSSIAN_TEXT", "S_TEXT");
inline const std::string SRussianLiteralQuery = "SELECT S_TEXT FROM T_RUSSIAN_TEXT";

}  // namespace app::testing
