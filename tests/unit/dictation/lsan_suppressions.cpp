// whisper.cpp 1.9.1 does not free the model's ggml context and weight buffer when it rejects a
// model file part-way through loading (a download cut short). That memory is whisper's, lost
// inside one failed whisper_init call; the loader is built without frame pointers, so its
// allocations are named by their ggml frames only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:ggml_init\nleak:ggml_backend_buffer_init\nleak:ggml_aligned_malloc\n";
}
