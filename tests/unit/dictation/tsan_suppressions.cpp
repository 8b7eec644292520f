// whisper.cpp is built without sanitizers on purpose; its thread pool synchronises through code
// ThreadSanitizer cannot see, so the copies and fills inside ggml's own workers look like races.
// Only reports with a ggml frame are silenced; our code never runs inside ggml's workers.
extern "C" const char* __tsan_default_suppressions() { return "race:ggml_\n"; }
