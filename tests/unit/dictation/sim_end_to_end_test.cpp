// A whole `kelvo-flow --sim --serve` process: speech made now with espeak-ng is given to the sim
// microphone through /sim, the page's calls start, ask a live partial and stop, a transcript
// comes back, and the Voice Bar hears "audio-level" about 22 times a second meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_models.h"

extern char** environ;

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

pid_t spawn(std::vector<std::string> args, int out_fd, const std::vector<std::string>& extra_env) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings(extra_env);
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The running program, ended when the test ends.
struct SimProcess {
    pid_t pid = -1;
    int port = 0;
    std::string token;

    static fs::path program() {
        return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kelvo-flow";
    }

    bool start(const fs::path& log) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = spawn({program().string(), "--sim", "--serve", "--port", "0", "--log", log.string()}, fds[1],
                    {"KELVO_WHISPER_MODELS=" + test::test_models("en").string()});
        close(fds[1]);
        std::string out;
        char c;
        while (out.find('\n') == std::string::npos && read(fds[0], &c, 1) == 1) out += c;
        close(fds[0]);
        const auto at = out.find("127.0.0.1:");
        const auto hash = out.find("#token=");
        if (pid < 0 || at == std::string::npos || hash == std::string::npos) return false;
        port = std::stoi(out.substr(at + 10));
        token = out.substr(hash + 7, out.find('\n') - hash - 7);
        return true;
    }
    ~SimProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            wait_for(pid);
        }
    }
};

TEST(SimEndToEnd, RecordsSpeechFromAFileThroughThePageCommands) {
    if (!fs::exists(SimProcess::program())) GTEST_SKIP() << "kelvo-flow is not built in this folder";
    const auto dir = fs::temp_directory_path() / ("kelvo-dictation-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto wav = dir / "speech.wav";
    const pid_t espeak =
        spawn({"espeak-ng", "-w", wav.string(), "Please add milk and bread to the shopping list."}, -1, {});
    if (espeak < 0 || wait_for(espeak) != 0 || !fs::exists(wav)) GTEST_SKIP() << "espeak-ng is not installed";

    SimProcess app;
    ASSERT_TRUE(app.start(dir / "kelvo.log"));
    const httplib::Headers auth = {{"Authorization", "Bearer " + app.token}};
    httplib::Client client("127.0.0.1", app.port);
    client.set_read_timeout(300);
    auto post = [&](const std::string& path, const json& body) {
        auto res = client.Post(path, auth, body.dump(), "application/json");
        return res ? json::parse(res->body) : json{{"err", "no answer"}};
    };

    // The Voice Bar's event stream, with the time each level arrived.
    std::mutex mutex;
    std::vector<Clock::time_point> levels;
    std::atomic<bool> stop_listening{false}, connected{false};
    std::thread listener([&] {
        httplib::Client events("127.0.0.1", app.port);
        events.set_read_timeout(300);
        std::string pending;
        events.Get("/events?label=pill", auth, [&](const char* data, size_t len) {
            connected = true;
            pending.append(data, len);
            for (std::size_t at; (at = pending.find("event: audio-level")) != std::string::npos;) {
                pending.erase(0, at + 18);
                std::lock_guard lock(mutex);
                levels.push_back(Clock::now());
            }
            return !stop_listening.load();
        });
    });
    auto stop_listener = [&] {
        stop_listening = true;
        listener.join();
    };
    const auto deadline = Clock::now() + 30s;
    while (!connected && Clock::now() < deadline) std::this_thread::sleep_for(10ms);

    const auto mic = post("/sim", {{"op", "microphone"}, {"file", wav.string()}});
    EXPECT_TRUE(mic.contains("ok")) << mic.dump();
    // As the page does: it reports that it listens, so the watchdog does not take an open
    // microphone for an orphan when the machine is slow.
    EXPECT_EQ(post("/invoke", {{"cmd", "voice_state"}, {"args", {{"phase", "listening"}, {"run", 1}}}}),
              json({{"ok", nullptr}}));
    EXPECT_EQ(post("/invoke", {{"cmd", "start_native_recording"}}), json({{"ok", nullptr}}));
    const auto started = Clock::now();
    // Let the speech play for about two seconds of real time, counting the levels.
    while (Clock::now() - started < 2s) std::this_thread::sleep_for(20ms);
    const auto partial = post("/invoke", {{"cmd", "transcribe_live_partial"}, {"args", json::object()}});
    EXPECT_TRUE(partial.contains("ok") && partial["ok"].is_string()) << partial.dump();
    std::size_t heard = 0;
    Clock::time_point first, last;
    {
        std::lock_guard lock(mutex);
        heard = levels.size();
        if (heard > 1) {
            first = levels.front();
            last = levels.back();
        }
    }
    const auto stopped = post("/invoke", {{"cmd", "stop_native_recording_and_transcribe"}, {"args", json::object()}});
    stop_listener();
    ASSERT_TRUE(stopped.contains("ok")) << stopped.dump();
    EXPECT_FALSE(stopped["ok"].get<std::string>().empty());

    ASSERT_GT(heard, 10u);
    const double per_second = static_cast<double>(heard - 1) / std::chrono::duration<double>(last - first).count();
    // One every 45 ms is 22.2. The floor only catches a meter that stalls: on a loaded machine
    // (a CI host sharing its cores) each 45 ms sleep of the meter's thread runs long.
    EXPECT_GT(per_second, 8.0);
    EXPECT_LT(per_second, 23.0);
    fs::remove_all(dir);
}

// The sim recogniser scripted over POST /sim: an authorised English recogniser answers the
// dictation with its own text; one that fails hands the recording to the local engine.
TEST(SimEndToEnd, TheRecogniserIsScriptedThroughTheSimEndpoint) {
    if (!fs::exists(SimProcess::program())) GTEST_SKIP() << "kelvo-flow is not built in this folder";
    const auto dir = fs::temp_directory_path() / ("kelvo-speech-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    SimProcess app;
    ASSERT_TRUE(app.start(dir / "kelvo.log"));
    const httplib::Headers auth = {{"Authorization", "Bearer " + app.token}};
    httplib::Client client("127.0.0.1", app.port);
    client.set_read_timeout(300);
    auto post = [&](const std::string& path, const json& body) {
        auto res = client.Post(path, auth, body.dump(), "application/json");
        return res ? json::parse(res->body) : json{{"err", "no answer"}};
    };
    auto invoke = [&](const std::string& cmd) { return post("/invoke", {{"cmd", cmd}, {"args", json::object()}}); };

    EXPECT_TRUE(post("/sim", {{"op", "speech"}, {"status", "yes"}}).contains("err"));
    const auto scripted = post("/sim", {{"op", "speech"},
                                        {"status", 3},
                                        {"partials", {"Typed", "Typed on"}},
                                        {"final", "Typed on the device."},
                                        {"final_delay_ms", 50}});
    ASSERT_TRUE(scripted.contains("ok")) << scripted.dump();
    EXPECT_EQ(scripted["ok"]["script"]["status"], 3);
    // Half a second of sound at 16 kHz, played in real time.
    std::vector<float> sound(8000);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = 0.2f * static_cast<float>((i * 7919) % 97) / 97.0f - 0.1f;
    ASSERT_TRUE(post("/sim", {{"op", "microphone"}, {"samples", sound}, {"rate", 16000}}).contains("ok"));

    // The live partial is the recogniser's once it has been fed.
    auto await_recogniser_partial = [&] {
        std::string partial;
        for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline && partial.rfind("Typed", 0) != 0;) {
            std::this_thread::sleep_for(20ms);
            partial = invoke("transcribe_live_partial").value("ok", std::string());
        }
        return partial;
    };
    ASSERT_EQ(invoke("start_native_recording"), json({{"ok", nullptr}}));
    const auto partial = await_recogniser_partial();
    EXPECT_EQ(partial.rfind("Typed", 0), 0u) << partial;
    EXPECT_EQ(invoke("stop_native_recording_and_transcribe"), json({{"ok", "Typed on the device."}}));
    const auto seen = post("/sim", {{"op", "speech"}})["ok"]["seen"];
    EXPECT_EQ(seen["tasks_started"], 1);
    EXPECT_GT(seen["samples"].get<int>(), 0);

    // A recogniser that fails: the local engine answers.
    ASSERT_TRUE(post("/sim", {{"op", "speech"}, {"fail", true}}).contains("ok"));
    ASSERT_EQ(invoke("start_native_recording"), json({{"ok", nullptr}}));
    EXPECT_EQ(await_recogniser_partial().rfind("Typed", 0), 0u);
    EXPECT_EQ(invoke("stop_native_recording_and_transcribe"), json({{"ok", "hello"}}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
