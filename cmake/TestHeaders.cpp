// The source whose compilation makes the test programs' precompiled headers (see
// dbupdate_add_test); it has nothing of its own.
