SELECT 1 FROM RDB$DATABASE;
--block--
SELECT 2 FROM RDB$DATABASE;
--block--
SELECT 3 FROM RDB$DATABASE;
--block--
/* reorder the project table: never closed
SELECT 4 FROM RDB$DATABASE;
