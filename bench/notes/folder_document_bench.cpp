// Writing one folder's document of 200 notes, as a save does it: the base opened without
// following links, the file written beside its final name, synced, renamed into place.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "notes/folder_files.h"

namespace kelvo {
namespace {

constexpr int notes_per_folder = 200;

std::string folder_document_text() {
    std::string text = "# \xF0\x9F\x93\x81 Clients\n> AI-Organized Voice Folder managed by Kelvo Flow\n"
                       "> **Total Notes:** 200 \xE2\x80\xA2 **Last Updated:** 14/12/2026, 09:30:00\n\n";
    text += "## \xF0\x9F\x93\x8C Follow-ups (200)\n";
    for (int i = 0; i < notes_per_folder; ++i)
        text += "- [ ] **Call the client about the second quarter plan and send the revised numbers " +
                std::to_string(i) + "** _(Today 09:" + std::to_string(10 + i % 50) + ")_\n";
    return text;
}

void BM_SaveFolderDocument200Notes(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "kelvo-notes-bench";
    std::filesystem::remove_all(root);
    const notes::FolderPlace place{(root / "Documents").string(), std::string("me@example.org")};
    const std::string text = folder_document_text();
    for (auto _ : state) {
        auto saved = notes::save_folder_document(place, "Clients", text);
        if (!saved.error.empty()) state.SkipWithError(saved.error.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_SaveFolderDocument200Notes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
