// Built into the ThreadSanitizer test program only.
//
// cpp-httplib, which serves the test AI service, is the system's library,
// built without ThreadSanitizer: its inlined atomics and reference counts
// are invisible to it, so memory its worker threads hand to each other
// looks unsynchronised. Reports raised from inside it are about the test's
// server, not about the code under test, and are left out; everything the
// library's own threads do is still checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
