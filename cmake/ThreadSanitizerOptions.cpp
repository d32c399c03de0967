// Built into every test program of a ThreadSanitizer build, so that the tests behave the same
// whether ctest, a script or a developer's shell starts them: any report fails the test.
//
// No lock-order checking: the database engine runs inside the process and holds more locks at
// once than the checker can follow (it stops the process), in an order that is the engine's own.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1 detect_deadlocks=0"; }

// The engine's threads share its page buffers under its own rules, and Qt's threads (the file
// dialog's folder reader) its data: the sanitizer sees only the system calls and copies on them,
// not these libraries' own memory or atomics, so what it reports inside them is not this
// program's.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libEngine12.so\n"
         "race:libfbclient.so\n"
         "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         "race:libQt6Test.so\n";
}
