// Getting the models: downloads from a server on 127.0.0.1 (a good file, a wrong checksum, a
// resume after a cut connection, a server that ignores Range, a .part already whole, offline),
// the voice-activity header check, the progress output, the listing and the command's choices.
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sstream>

#include <gtest/gtest.h>

#include "dictation/download_progress.h"
#include "dictation/model_download.h"
#include "dictation/models_command.h"
#include "model_server.h"
#include "test_models.h"
#include "tests/unit/test_support.h"

namespace kelvo::dictation {
namespace {

namespace fs = std::filesystem;

// 100,000 bytes and their SHA-1, computed apart from the code under test.
std::string model_test_body() {
    // Byte i is 'a' + i % 26, so byte 26 is 'a' again; a resume that appends from the wrong offset
    // changes the contents unless the offset is off by a multiple of 26, and the checksum then
    // fails.
    std::string b(100000, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 26);
    return b;
}
// Both digests describe model_test_body: SHA-1 is what each ModelSource here declares and checks,
// while SHA-256 is what a finished download reports in its result and what the command prints.
constexpr const char* model_test_sha1 = "807fab54d72457cf4bf06cbd68d831f2a87fb08c";
constexpr const char* model_test_sha256 = "bc634ceb27746878af610424e3afd5024f31e06f1f3479deda6cb33a21258bf7";

// Reads in binary so the downloaded bytes are compared exactly with the body.
std::string model_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folder first because tests remove the models folder between cases and then
// plant a .part or a model in it.
void model_write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own local server that already serves the body at /model.bin, plus a temporary
// folder whose models subfolder is the download target.
struct ModelDownload : ::testing::Test {
    test::ModelServer server;
    fs::path dir = test::temp_dir("model-download");
    fs::path models = dir / "models";
    std::string body = model_test_body();

    void SetUp() override { server.serve("/model.bin", body); }

    // The source points at this fixture's server and checks the body's SHA-1 unless another digest
    // is passed. The last field is the size cap (as max_bytes shows below): 1 MiB, well above the
    // 100,000-byte body.
    ModelSource source(std::string digest = model_test_sha1) const {
        return {"model.bin", "speech model", server.base() + "/model.bin", std::move(digest), platform::DigestKind::sha1, 1,
                1024 * 1024};
    }
};

TEST_F(ModelDownload, FetchesResumesAndRefuses) {
    // Exactly the first 50,000 bytes, the prefix a correct resume continues from.
    const std::string half(body.substr(0, 50000));
    const std::string wrong = std::string(40, '0');
    struct Case {
        const char* name;
        test::ModelServer::Mode mode;
        std::optional<std::string> part;  // what a .part holds before the run
        std::string digest;
        uint64_t max_bytes;
        std::string error;  // empty: the model is installed
        // The Range header of each request the server saw, in order; "" is a request without one.
        std::vector<std::string> ranges;
    };
    // "range ignored" keeps 50,000 'z' bytes, but the server sends the whole body and the install
    // still matches it, so the stale part is replaced and not prefixed. "part already whole" asks
    // for bytes=100000- and installs. "part too long and wrong" asks past the end (100004), then
    // makes a second request without a range and installs the clean body. "too large" refuses at a
    // 1000-byte cap.
    const Case cases[] = {
        {"fresh", test::ModelServer::Mode::honest, std::nullopt, model_test_sha1, 1 << 20, "", {""}},
        {"resumed", test::ModelServer::Mode::honest, half, model_test_sha1, 1 << 20, "", {"bytes=50000-"}},
        {"range ignored", test::ModelServer::Mode::ignore_range, std::string(50000, 'z'), model_test_sha1, 1 << 20, "",
         {"bytes=50000-"}},
        {"part already whole", test::ModelServer::Mode::honest, body, model_test_sha1, 1 << 20, "", {"bytes=100000-"}},
        {"part too long and wrong", test::ModelServer::Mode::honest, body + "junk", model_test_sha1, 1 << 20, "",
         {"bytes=100004-", ""}},
        {"wrong checksum", test::ModelServer::Mode::honest, std::nullopt, wrong, 1 << 20,
         "model.bin failed its checksum: expected SHA-1 " + wrong + ", got " + model_test_sha1 + "; the download was removed",
         {""}},
        {"too large", test::ModelServer::Mode::honest, std::nullopt, model_test_sha1, 1000,
         "model.bin is larger than 1000 bytes: refused", {""}},
    };
    // A fresh server per case keeps ranges() to this case's requests, and wiping models stops an
    // earlier install from counting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(models);
        test::ModelServer fresh;
        fresh.serve("/model.bin", body);
        fresh.set_mode(c.mode);
        if (c.part) model_write(models / "model.bin.part", *c.part);
        ModelSource s{"model.bin", "speech model", fresh.base() + "/model.bin", c.digest, platform::DigestKind::sha1, 1,
                      c.max_bytes};
        auto r = download_model(s, models.string(), {});
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(fresh.ranges(), c.ranges);
        // Checked for every case, whether it failed or not: no .part is left behind, whether the
        // download was installed, refused for its checksum or refused for its size.
        EXPECT_FALSE(fs::exists(models / "model.bin.part"));
        if (c.error.empty()) {
            EXPECT_EQ(model_read(models / "model.bin"), body);
            EXPECT_EQ(r.installed, (models / "model.bin").string());
            // The SHA-256 is reported even though the check used SHA-1.
            EXPECT_EQ(r.sha256, model_test_sha256);
        } else {
            EXPECT_FALSE(fs::exists(models / "model.bin"));
        }
    }
}

TEST_F(ModelDownload, ACutConnectionKeepsItsPartAndTheNextRunResumes) {
    // With cut_once the first response stops after 50,000 bytes. The fixture's own server is used
    // so its ranges() spans both runs.
    server.set_mode(test::ModelServer::Mode::cut_once);
    std::vector<uint64_t> seen;
    auto first = download_model(source(), models.string(), [&](uint64_t held, std::optional<uint64_t>) { seen.push_back(held); });
    EXPECT_FALSE(first.offline);
    // The parenthesis carries the cause of the cut, which is left unchecked. The message tells the
    // user that a rerun resumes.
    EXPECT_TRUE(first.error.starts_with("the download of model.bin stopped after 50000 bytes (")) << first.error;
    EXPECT_TRUE(first.error.ends_with("); run the download again to resume it")) << first.error;
    // The received prefix is kept on disk byte for byte as the .part.
    EXPECT_EQ(model_read(models / "model.bin.part"), body.substr(0, 50000));
    EXPECT_FALSE(fs::exists(models / "model.bin"));

    seen.clear();
    // On the resumed run the total stays the full body size, not the 50,000 bytes still missing,
    // so the progress covers the whole file.
    auto second = download_model(source(), models.string(), [&](uint64_t held, std::optional<uint64_t> total) {
        seen.push_back(held);
        EXPECT_EQ(total, body.size());
    });
    EXPECT_EQ(second.error, "");
    // The first request has no range; the second resumes at the length of the kept part.
    EXPECT_EQ(server.ranges(), (std::vector<std::string>{"", "bytes=50000-"}));
    EXPECT_EQ(model_read(models / "model.bin"), body);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.front(), 50000u);  // progress counts the bytes kept from the first run
    // The last report equals the whole body: 100,000 bytes.
    EXPECT_EQ(seen.back(), body.size());
}

TEST_F(ModelDownload, OfflineSaysSoAndLeavesNothing) {
    // A port that is taken but not listening: every connection is refused at once.
    const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The zeroed address has port 0, so the system picks a free loopback port and getsockname
    // reads it back. With no listen call, a connection there is refused.
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&addr), &size), 0);
    const int port = ntohs(addr.sin_port);
    ModelSource s = source();
    s.url = "http://127.0.0.1:" + std::to_string(port) + "/model.bin";
    auto r = download_model(s, models.string(), {});
    // The offline flag marks an unreachable host, as against the cut connection above, where it
    // stays false.
    EXPECT_TRUE(r.offline);
    EXPECT_TRUE(r.error.starts_with("no internet connection: cannot reach 127.0.0.1 (")) << r.error;
    EXPECT_FALSE(fs::exists(models / "model.bin"));

    // The same failure seen through the command: it returns 1 and writes the message to the error
    // output, prefixed with the program name.
    std::string out, err;
    ModelsDownloadSetup setup;
    // No variable and no program path, so the only folder is dir/models.
    setup.places = {nullptr, "", dir.string()};
    setup.sources = {s};
    EXPECT_EQ(download_models(setup, {[&](const std::string& t) { out += t; }, [&](const std::string& t) { err += t; }}), 1);
    EXPECT_NE(err.find("kelvo-flow: no internet connection: cannot reach 127.0.0.1"), std::string::npos) << err;
    ::close(closed);
}

TEST_F(ModelDownload, OnlyHttpsOrLoopbackAddresses) {
    struct Case {
        const char* value;
        std::string base;
        std::string error;
    };
    // A null or empty value gives no base and no error, so the published addresses apply. A
    // trailing slash is dropped. Plain http passes only for loopback, and a query or a fragment is
    // refused.
    const Case cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"http://127.0.0.1:8080/models/", "http://127.0.0.1:8080/models", ""},
        {"https://mirror.example/whisper", "https://mirror.example/whisper", ""},
        {"http://mirror.example/whisper", "", "KELVO_MODELS_URL is refused: http is accepted only for 127.0.0.1 and localhost"},
        {"ftp://secret-token@host/", "", "KELVO_MODELS_URL is refused: only https addresses are accepted"},
        {"https://host/x?token=1", "", "KELVO_MODELS_URL is refused: it must not carry a query or a fragment"},
    };
    for (const auto& c : cases) {
        auto a = models_address(c.value);
        EXPECT_EQ(a.base, c.base);
        EXPECT_EQ(a.error, c.error);
    }
    // Without a base the two sources point at the public hosts; with a base, each file name is
    // appended to it.
    const auto published = published_models();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].url, "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.bin");
    EXPECT_EQ(published[1].url, "https://huggingface.co/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin");
    EXPECT_EQ(published_models("http://127.0.0.1:9")[1].url, "http://127.0.0.1:9/ggml-silero-v5.1.2.bin");
    // download_model checks the address itself too, so a source built without models_address is
    // still refused.
    ModelSource plain = source();
    plain.url = "http://example.com/model.bin";
    EXPECT_EQ(download_model(plain, models.string(), {}).error,
              "the address of model.bin is refused: http is accepted only for 127.0.0.1 and localhost");
}

TEST(VoiceDetectorHeader, OnlyASilero512Header) {
    // Each header is a magic number, the length of the type string, the type bytes, and three
    // integers that form the version, each written in host byte order.
    auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto head = [&](uint32_t magic, const std::string& type, int a, int b, int c) {
        return i32(static_cast<int32_t>(magic)) + i32(static_cast<int32_t>(type.size())) + type + i32(a) + i32(b) + i32(c);
    };
    struct Case {
        std::string head;
        std::string problem;
    };
    // The cases cover a wrong magic, a wrong type, a wrong version, a type length of 1 << 30 (far
    // longer than the bytes present) and a two-byte input too short to hold the magic.
    const Case cases[] = {
        {head(0x67676d6c, "silero-16k", 5, 1, 2), ""},
        {head(0x67676d6d, "silero-16k", 5, 1, 2), "it does not start as a ggml file"},
        {head(0x67676d6c, "whisper", 5, 1, 2), "its model type is not silero-16k"},
        {head(0x67676d6c, "silero-16k", 6, 2, 0), "its version is not 5.1.2"},
        {i32(0x67676d6c) + i32(1 << 30), "its model type is unreadable"},
        {"gg", "it does not start as a ggml file"},
    };
    for (const auto& c : cases) EXPECT_EQ(voice_detector_header_problem(c.head), c.problem);
}

TEST_F(ModelDownload, TheVoiceDetectorIsAcceptedOnItsSizeAndHeader) {
    const std::string detector = model_read(test::test_models("en") / voice_detector_name);
    server.serve("/ggml-silero-v5.1.2.bin", detector);
    // At 300 KiB of 'x' this file passes the size check, so the header check is what refuses it.
    server.serve("/not-a-detector.bin", std::string(300 * 1024, 'x'));
    // Index 1 is the voice-activity source, here pointed at the local server.
    auto vad = published_models(server.base())[1];
    auto r = download_model(vad, models.string(), {});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(model_read(models / voice_detector_name), detector);

    vad.url = server.base() + "/not-a-detector.bin";
    vad.name = "other.bin";
    EXPECT_EQ(download_model(vad, models.string(), {}).error,
              "other.bin is not a voice-activity model: it does not start as a ggml file; the download was removed");
    vad.url = server.base() + "/model.bin";  // 100,000 bytes: too small to be the detector
    EXPECT_EQ(download_model(vad, models.string(), {}).error,
              "other.bin is 100000 bytes, not the size of a voice-activity model; the download was removed");
    // Both refusals removed the download and its .part.
    EXPECT_FALSE(fs::exists(models / "other.bin"));
    EXPECT_FALSE(fs::exists(models / "other.bin.part"));
}

TEST(DownloadProgress, ABarOnATerminalAndATenthPerLineElsewhere) {
    const std::vector<std::pair<uint64_t, std::optional<uint64_t>>> steps = {
        {5 << 20, 100 << 20}, {5 << 20, 100 << 20}, {6 << 20, 100 << 20}, {12 << 20, 100 << 20}, {100 << 20, 100 << 20}};
    std::string bar, plain;
    DownloadProgressReport on_terminal("ggml-base.bin", true, [&](const std::string& t) { bar += t; });
    DownloadProgressReport in_log("ggml-base.bin", false, [&](const std::string& t) { plain += t; });
    for (const auto& [held, total] : steps) {
        on_terminal.update(held, total);
        in_log.update(held, total);
    }
    // finish ends the bar's line with a newline; the log lines already end in one.
    on_terminal.finish();
    in_log.finish();
    EXPECT_EQ(bar,
              "\rggml-base.bin [#-----------------------------]   5%  5.0 MiB of 100.0 MiB"
              "\rggml-base.bin [#-----------------------------]   6%  6.0 MiB of 100.0 MiB"
              "\rggml-base.bin [###---------------------------]  12%  12.0 MiB of 100.0 MiB"
              "\rggml-base.bin [##############################] 100%  100.0 MiB of 100.0 MiB\n");
    EXPECT_EQ(plain,
              "ggml-base.bin: 5% (5.0 MiB of 100.0 MiB)\n"
              "ggml-base.bin: 12% (12.0 MiB of 100.0 MiB)\n"
              "ggml-base.bin: 100% (100.0 MiB of 100.0 MiB)\n");
    // With an unknown total only the size shows: 1536 bytes is 1.5 KiB, and 900 stays in bytes.
    EXPECT_EQ(progress_bar_line("a.bin", 1536, std::nullopt), "\ra.bin  1.5 KiB");
    EXPECT_EQ(progress_plain_line("a.bin", 900, std::nullopt), "a.bin: 900 B\n");
}

TEST(ModelsListing, NamesWhereEachModelWasFound) {
    const auto dir = test::temp_dir("models-listing");
    const auto env_dir = dir / "env";
    const auto data = dir / "data";
    fs::create_directories(env_dir);
    const std::string env = env_dir.string();
    // env must outlive places, which keeps only its pointer. The program path leads to
    // /opt/kelvo/share/kelvo-flow/models as the second folder.
    const ModelPlaces places{env.c_str(), "/opt/kelvo/bin/kelvo-flow", data.string()};
    const std::string folders = "Folders searched, in order:\n  " + env +
                                " (KELVO_WHISPER_MODELS)\n  /opt/kelvo/share/kelvo-flow/models (the installed data folder)\n  " +
                                (data / "models").string() + " (the data folder)\n";
    // Nothing is found at first. The missing voice-activity model is listed against the data
    // folder, as the folder it is expected in.
    EXPECT_EQ(models_listing(places),
              "ggml-base.bin (speech model): missing\n"
              "ggml-silero-v5.1.2.bin (voice-activity model): missing from " + (data / "models").string() +
                  " (without it silence isn't trimmed)\n"
                  "Get the missing models with: kelvo-flow models download\n" + folders);
    model_write(data / "models" / speech_model_name, "model");
    model_write(data / "models" / voice_detector_name, "detector");
    EXPECT_EQ(models_listing(places), "ggml-base.bin (speech model): " + (data / "models" / speech_model_name).string() +
                                          ", from the data folder\n"
                                          "ggml-silero-v5.1.2.bin (voice-activity model): " +
                                          (data / "models" / voice_detector_name).string() + "\n" + folders);
    model_write(env_dir / speech_model_name, "model");
    // Once the speech model is found through the variable, the missing voice-activity model is
    // listed against that folder instead.
    EXPECT_EQ(models_listing(places), "ggml-base.bin (speech model): " + (env_dir / speech_model_name).string() +
                                          ", from KELVO_WHISPER_MODELS\n"
                                          "ggml-silero-v5.1.2.bin (voice-activity model): missing from " + env +
                                          " (without it silence isn't trimmed)\n"
                                          "Get the missing models with: kelvo-flow models download\n" + folders);
}

TEST_F(ModelDownload, TheCommandDownloadsWhatIsMissingIntoTheDataFolder) {
    server.serve("/ggml-base.bin", body);
    server.serve("/ggml-silero-v5.1.2.bin", model_read(test::test_models("en") / voice_detector_name));
    ModelsDownloadSetup setup;
    setup.places = {nullptr, "", dir.string()};
    setup.sources = published_models(server.base());
    // The served body is not the real speech model, so the checksum is set to the body's own.
    setup.sources[0].digest = model_test_sha1;
    std::string out, err;
    const ModelsOutput output{[&](const std::string& t) { out += t; }, [&](const std::string& t) { err += t; }};

    EXPECT_EQ(download_models(setup, output), 0);
    EXPECT_EQ(model_read(models / speech_model_name), body);
    EXPECT_TRUE(fs::exists(models / voice_detector_name));
    EXPECT_TRUE(out.starts_with("Installed " + (models / speech_model_name).string() + " (SHA-256 " + model_test_sha256 + ")\n"))
        << out;
    EXPECT_TRUE(err.starts_with("Downloading ggml-base.bin (speech model) from " + server.base() + "/ggml-base.bin\n")) << err;
    // 100,000 bytes / 1024 is about 97.66, printed as 97.7 KiB.
    EXPECT_NE(err.find("ggml-base.bin: 100% (97.7 KiB of 97.7 KiB)\n"), std::string::npos) << err;

    out.clear();
    EXPECT_EQ(download_models(setup, output), 0);
    EXPECT_EQ(out, "ggml-base.bin is already installed: " + (models / speech_model_name).string() + "\n" +
                       "ggml-silero-v5.1.2.bin is already installed: " + (models / voice_detector_name).string() + "\n");
    // The second run made no request: both models were already in place.
    EXPECT_EQ(server.ranges().size(), 2u);

    // A speech model found first elsewhere is the one in use: nothing is fetched unless forced.
    const auto env_dir = dir / "env";
    model_write(env_dir / speech_model_name, "model");
    const std::string env = env_dir.string();
    // env must stay alive while setup holds its pointer.
    setup.places.models_env = env.c_str();
    out.clear();
    EXPECT_EQ(download_models(setup, output), 0);
    EXPECT_TRUE(out.starts_with("The speech model in use is " + (env_dir / speech_model_name).string() +
                                ", from KELVO_WHISPER_MODELS; nothing was downloaded.\n"))
        << out;
    setup.force = true;
    EXPECT_EQ(download_models(setup, output), 0);
    // Forced, both models are fetched again, which adds two requests.
    EXPECT_EQ(server.ranges().size(), 4u);
}

}  // namespace
}  // namespace kelvo::dictation
