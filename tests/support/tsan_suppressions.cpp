// Linked into every test binary of a thread-sanitizer build. Qt is not built with the
// sanitizer, so the atomics and futexes behind its shared strings, queued and blocking calls
// are invisible to it and every hand-over through Qt looks like a race. Reports whose stacks
// pass through Qt's code are left out; races between our own threads are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n";
}
