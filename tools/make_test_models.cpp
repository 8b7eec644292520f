// Writes speech and voice-activity model files that whisper.cpp loads, with random weights,
// so tests and benchmarks run the real engine without real models.
//
//   make-test-models DIR [--size tiny|base] [--language CODE] [--decode word|speech]
//
// The decoder is a lookup table from the previous token to the next: its attention layers add
// nothing (zero output weights, still computed), and the first block's feed-forward layer has
// one unit per known token that pushes the residual towards the token that must follow. The
// known tokens have orthogonal embeddings, so every step picks exactly what the table says:
//   start of transcript -> the chosen language (so it wins detection);
//   word: <|0.00|> " hello" <|30.00|>: one word, and a decode ends at the last timestamp;
//   speech: <|0.00|> " hello" <|1.00|><|1.00|> " w1001" <|2.00|><|2.00|> ... a word and two
//     timestamps per second, about 3 tokens a second as in real dictation, until a timestamp
//     reaches the end of the audio (whisper.cpp ends the decode there).
// The voice-activity model says "speech" everywhere.
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <ggml.h>
#include <whisper.h>

namespace {

struct Dims {
    int n_vocab = 51865;  // multilingual, 99 languages
    int n_audio_ctx = 1500;
    int n_state = 64;
    int n_head = 2;
    int n_audio_layer = 2;
    int n_text_ctx = 448;
    int n_text_layer = 1;  // not 2: whisper.cpp takes a 2-layer decoder for a distilled model and drops timestamps
    int n_mels = 80;
};

Dims dims_for(const std::string& size) {
    Dims d;
    if (size == "base") {
        d.n_state = 512;
        d.n_head = 8;
        d.n_audio_layer = 6;
        d.n_text_layer = 6;
    }
    return d;
}

// Token ids of a multilingual vocabulary of 51865 entries.
constexpr int token_sot = 50258;
constexpr int token_transcribe = 50359;
constexpr int token_timestamp0 = 50364;  // <|0.00|>; one step is 20 ms, up to <|30.00|>
constexpr int last_timestamp = 1500;
constexpr int token_spoken = 1000;  // the first word of every transcript
constexpr int file_tokens = 50257;  // tokens named in the file; whisper.cpp names the special ones

enum class Decode { word, speech };

// What follows each known token (two for a timestamp that both ends a segment and begins the
// next: whisper.cpp's rules allow only a timestamp after a segment's last word, and only a word
// after two timestamps).
std::map<int, std::vector<int>> decode_table(int language_token, Decode decode) {
    std::map<int, std::vector<int>> next;
    next[token_sot] = {language_token};
    next[token_transcribe] = {token_timestamp0};
    auto ts = [](int step) { return token_timestamp0 + std::min(step, last_timestamp); };
    if (decode == Decode::word) {
        next[ts(0)] = {token_spoken};
        next[token_spoken] = {ts(last_timestamp)};
        return next;
    }
    const int per_second = 50;
    for (int k = 0; k * per_second < last_timestamp; ++k) {
        next[ts(k * per_second)] = {token_spoken + k};
        if (k > 0) next[ts(k * per_second)].push_back(ts(k * per_second));
        next[token_spoken + k] = {ts((k + 1) * per_second)};
    }
    return next;
}

enum class Type : int32_t { f32 = 0, f16 = 1 };

class Writer {
public:
    explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    bool ok() const { return static_cast<bool>(out_); }

    template <class T>
    void put(T value) {
        out_.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void bytes(const std::string& s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }
    void floats(const std::vector<float>& v) {
        out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    }

    void tensor(const std::string& name, std::vector<int32_t> ne, Type type, const std::vector<float>& values) {
        put<int32_t>(static_cast<int32_t>(ne.size()));
        put<int32_t>(static_cast<int32_t>(name.size()));
        put<int32_t>(static_cast<int32_t>(type));
        for (int32_t n : ne) put<int32_t>(n);
        bytes(name);
        if (type == Type::f32) {
            floats(values);
        } else {
            std::vector<ggml_fp16_t> half(values.size());
            for (size_t i = 0; i < values.size(); ++i) half[i] = ggml_fp32_to_fp16(values[i]);
            out_.write(reinterpret_cast<const char*>(half.data()), static_cast<std::streamsize>(half.size() * 2));
        }
    }

    bool close() {
        out_.flush();
        const bool good = static_cast<bool>(out_);
        out_.close();
        return good;
    }

private:
    std::ofstream out_;
};

class Weights {
public:
    explicit Weights(uint32_t seed) : rng_(seed) {}
    std::vector<float> random(size_t n, float scale = 0.02f) {
        std::normal_distribution<float> dist(0.0f, scale);
        std::vector<float> v(n);
        for (auto& x : v) x = dist(rng_);
        return v;
    }
    static std::vector<float> fill(size_t n, float value) { return std::vector<float>(n, value); }

private:
    std::mt19937 rng_;
};

size_t count(const std::vector<int32_t>& ne) {
    size_t n = 1;
    for (int32_t d : ne) n *= static_cast<size_t>(d);
    return n;
}

// Simple triangular filters over the 201 frequency bins.
std::vector<float> mel_filters(int n_mel, int n_fft) {
    std::vector<float> f(static_cast<size_t>(n_mel) * n_fft, 0.0f);
    for (int m = 0; m < n_mel; ++m) {
        const double centre = 1.0 + (n_fft - 2.0) * (m + 1) / (n_mel + 1);
        const double width = (n_fft - 2.0) / (n_mel + 1);
        for (int k = 0; k < n_fft; ++k) {
            const double w = 1.0 - std::fabs(k - centre) / width;
            if (w > 0) f[static_cast<size_t>(m) * n_fft + k] = static_cast<float>(w);
        }
    }
    return f;
}

// Orthogonal vectors with zero mean (so a layer norm only scales them), each of length `norm`.
std::vector<std::vector<float>> orthogonal(size_t n, int dims, float norm, Weights& rnd) {
    std::vector<std::vector<double>> basis;
    std::vector<std::vector<float>> out;
    std::vector<double> ones(static_cast<size_t>(dims), 1.0 / std::sqrt(static_cast<double>(dims)));
    basis.push_back(ones);
    while (out.size() < n) {
        auto r = rnd.random(static_cast<size_t>(dims), 1.0f);
        std::vector<double> v(r.begin(), r.end());
        for (const auto& b : basis) {
            double dot = 0;
            for (int k = 0; k < dims; ++k) dot += v[k] * b[k];
            for (int k = 0; k < dims; ++k) v[k] -= dot * b[k];
        }
        double len = 0;
        for (double x : v) len += x * x;
        len = std::sqrt(len);
        if (len < 1e-3) continue;
        for (double& x : v) x /= len;
        basis.push_back(v);
        std::vector<float> f(v.size());
        for (size_t k = 0; k < v.size(); ++k) f[k] = static_cast<float>(v[k] * norm);
        out.push_back(std::move(f));
    }
    return out;
}

std::string write_speech_model(const std::filesystem::path& path, const Dims& d, int language_token, Decode decode) {
    Writer w(path);
    if (!w.ok()) return "cannot write " + path.string();
    Weights rnd(20240611);
    const int s = d.n_state;

    w.put<uint32_t>(0x67676d6c);  // "ggml"
    for (int32_t v : {d.n_vocab, d.n_audio_ctx, s, d.n_head, d.n_audio_layer, d.n_text_ctx, s, d.n_head,
                      d.n_text_layer, d.n_mels, 1 /* f16 weights */})
        w.put<int32_t>(v);

    const int n_fft = 201;
    w.put<int32_t>(d.n_mels);
    w.put<int32_t>(n_fft);
    w.floats(mel_filters(d.n_mels, n_fft));

    w.put<int32_t>(file_tokens);
    for (int i = 0; i < file_tokens; ++i) {
        std::string text = i == 220 ? " " : i == token_spoken ? " hello" : " w" + std::to_string(i);
        w.put<uint32_t>(static_cast<uint32_t>(text.size()));
        w.bytes(text);
    }

    auto t = [&](const std::string& name, std::vector<int32_t> ne, Type type, std::vector<float> values) {
        w.tensor(name, std::move(ne), type, values);
    };
    auto rand_t = [&](const std::string& name, std::vector<int32_t> ne, Type type) {
        t(name, ne, type, rnd.random(count(ne)));
    };
    auto ones = [&](const std::string& name, int n) { t(name, {n}, Type::f32, Weights::fill(n, 1.0f)); };
    auto zeros = [&](const std::string& name, int n) { t(name, {n}, Type::f32, Weights::fill(n, 0.0f)); };

    rand_t("encoder.positional_embedding", {s, d.n_audio_ctx}, Type::f32);
    rand_t("encoder.conv1.weight", {3, d.n_mels, s}, Type::f16);
    t("encoder.conv1.bias", {1, s}, Type::f32, Weights::fill(s, 0.0f));
    rand_t("encoder.conv2.weight", {3, s, s}, Type::f16);
    t("encoder.conv2.bias", {1, s}, Type::f32, Weights::fill(s, 0.0f));
    ones("encoder.ln_post.weight", s);
    zeros("encoder.ln_post.bias", s);

    // mlp: the feed-forward weights, when they are not random; quiet: the block adds only what the
    // feed-forward layer gives (its attention's output weights are zero).
    struct Mlp {
        std::vector<float> up, up_bias, down;
    };
    auto block = [&](const std::string& p, bool cross, const Mlp* mlp, bool quiet) {
        ones(p + "mlp_ln.weight", s);
        zeros(p + "mlp_ln.bias", s);
        if (mlp) {
            t(p + "mlp.0.weight", {s, 4 * s}, Type::f16, mlp->up);
            t(p + "mlp.0.bias", {4 * s}, Type::f32, mlp->up_bias);
            t(p + "mlp.2.weight", {4 * s, s}, Type::f16, mlp->down);
        } else {
            rand_t(p + "mlp.0.weight", {s, 4 * s}, Type::f16);
            zeros(p + "mlp.0.bias", 4 * s);
            if (quiet) t(p + "mlp.2.weight", {4 * s, s}, Type::f16, Weights::fill(static_cast<size_t>(4 * s) * s, 0.0f));
            else rand_t(p + "mlp.2.weight", {4 * s, s}, Type::f16);
        }
        zeros(p + "mlp.2.bias", s);
        for (std::string a : cross ? std::vector<std::string>{"attn", "cross_attn"} : std::vector<std::string>{"attn"}) {
            ones(p + a + "_ln.weight", s);
            zeros(p + a + "_ln.bias", s);
            rand_t(p + a + ".query.weight", {s, s}, Type::f16);
            zeros(p + a + ".query.bias", s);
            rand_t(p + a + ".key.weight", {s, s}, Type::f16);
            rand_t(p + a + ".value.weight", {s, s}, Type::f16);
            zeros(p + a + ".value.bias", s);
            if (quiet) t(p + a + ".out.weight", {s, s}, Type::f16, Weights::fill(static_cast<size_t>(s) * s, 0.0f));
            else rand_t(p + a + ".out.weight", {s, s}, Type::f16);
            zeros(p + a + ".out.bias", s);
        }
    };
    for (int i = 0; i < d.n_audio_layer; ++i) block("encoder.blocks." + std::to_string(i) + ".", false, nullptr, false);

    rand_t("decoder.positional_embedding", {s, d.n_text_ctx}, Type::f32);

    // The known tokens get orthogonal embeddings of this length: a logit of about 45 for the
    // token that must follow (about 32 each for two), about 0 for every other known token and
    // within a few units of 0 for the rest of the (small random) vocabulary.
    const auto table = decode_table(language_token, decode);
    std::vector<int> known;
    for (const auto& [from, to] : table) {
        known.push_back(from);
        known.insert(known.end(), to.begin(), to.end());
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    if (static_cast<int>(known.size()) >= s) return "the model is too small for its decode table";
    const float norm = 45.0f / std::sqrt(static_cast<float>(s));
    const auto vectors = orthogonal(known.size(), s, norm, rnd);
    std::map<int, const std::vector<float>*> vector_of;
    for (size_t i = 0; i < known.size(); ++i) vector_of[known[i]] = &vectors[i];
    std::vector<float> embedding = rnd.random(static_cast<size_t>(s) * d.n_vocab);
    for (const auto& [token, v] : vector_of) std::copy(v->begin(), v->end(), embedding.begin() + static_cast<long>(token) * s);

    // One unit per (token, next) pair: it fires only when the layer-normed input is that token
    // (length sqrt(s) along its direction) and adds ten times an embedding's length along the next.
    const float sharpness = 20.0f, threshold = 0.5f;
    const float fired = sharpness * (1.0f - threshold);
    Mlp lookup{std::vector<float>(static_cast<size_t>(4 * s) * s, 0.0f), std::vector<float>(static_cast<size_t>(4 * s), 0.0f),
               std::vector<float>(static_cast<size_t>(4 * s) * s, 0.0f)};
    int unit = 0;
    for (const auto& [from, to] : table) {
        for (int next : to) {
            if (unit >= 4 * s) return "the model is too small for its decode table";
            const auto& in = *vector_of[from];
            const auto& out = *vector_of[next];
            for (int k = 0; k < s; ++k) {
                lookup.up[static_cast<size_t>(unit) * s + k] = sharpness * in[k] / (norm * std::sqrt(static_cast<float>(s)));
                lookup.down[static_cast<size_t>(k) * 4 * s + unit] = 10.0f * out[k] / fired;
            }
            lookup.up_bias[static_cast<size_t>(unit)] = -sharpness * threshold;
            ++unit;
        }
    }
    t("decoder.token_embedding.weight", {s, d.n_vocab}, Type::f16, embedding);
    ones("decoder.ln.weight", s);
    zeros("decoder.ln.bias", s);
    for (int i = 0; i < d.n_text_layer; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", true, i == 0 ? &lookup : nullptr, true);

    return w.close() ? "" : "cannot write " + path.string();
}

// The layout of the Silero v5 detector that whisper.cpp reads; it answers "speech" everywhere.
std::string write_vad_model(const std::filesystem::path& path) {
    Writer w(path);
    if (!w.ok()) return "cannot write " + path.string();
    Weights rnd(5120);
    w.put<uint32_t>(0x67676d6c);
    const std::string type = "silero-16k";
    w.put<int32_t>(static_cast<int32_t>(type.size()));
    w.bytes(type);
    for (int32_t v : {5, 1, 2}) w.put<int32_t>(v);  // version
    w.put<int32_t>(512);                             // window
    w.put<int32_t>(64);                              // context
    const int32_t layers[4][3] = {{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}};
    w.put<int32_t>(4);
    for (const auto& l : layers)
        for (int32_t v : l) w.put<int32_t>(v);
    const int hidden = 128;
    for (int32_t v : {128, hidden, 128, 1}) w.put<int32_t>(v);  // lstm in, lstm hidden, final conv in, out

    w.tensor("_model.stft.forward_basis_buffer", {256, 1, 258}, Type::f16, rnd.random(256 * 258, 0.05f));
    for (int i = 0; i < 4; ++i) {
        const std::string p = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        w.tensor(p + "weight", {layers[i][2], layers[i][0], layers[i][1]}, Type::f16,
                 rnd.random(static_cast<size_t>(layers[i][0]) * layers[i][1] * layers[i][2], 0.05f));
        w.tensor(p + "bias", {layers[i][1]}, Type::f32, Weights::fill(layers[i][1], 0.0f));
    }
    w.tensor("_model.decoder.rnn.weight_ih", {hidden, 4 * hidden}, Type::f32, rnd.random(4 * hidden * hidden, 0.05f));
    w.tensor("_model.decoder.rnn.weight_hh", {hidden, 4 * hidden}, Type::f32, rnd.random(4 * hidden * hidden, 0.05f));
    w.tensor("_model.decoder.rnn.bias_ih", {4 * hidden}, Type::f32, Weights::fill(4 * hidden, 0.0f));
    w.tensor("_model.decoder.rnn.bias_hh", {4 * hidden}, Type::f32, Weights::fill(4 * hidden, 0.0f));
    // Zero weights and a large bias: the speech probability is about 1 for every window.
    w.tensor("_model.decoder.decoder.2.weight", {128, 1}, Type::f16, Weights::fill(128, 0.0f));
    w.tensor("_model.decoder.decoder.2.bias", {1}, Type::f32, Weights::fill(1, 10.0f));
    return w.close() ? "" : "cannot write " + path.string();
}

int usage() {
    std::fputs("usage: make-test-models DIR [--size tiny|base] [--language CODE] [--decode word|speech]\n", stderr);
    return 2;
}

// Writes next to the target and renames, so a reader never sees half a model.
std::string write_atomically(const std::filesystem::path& path, const auto& write) {
    auto partial = path;
    partial += ".partial";
    if (auto error = write(partial); !error.empty()) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return error;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    return ec ? "cannot write " + path.string() + ": " + ec.message() : "";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::string dir = args[0], size = "tiny", language = "en", decode_name;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        if (args[i] == "--size") size = args[i + 1];
        else if (args[i] == "--language") language = args[i + 1];
        else if (args[i] == "--decode") decode_name = args[i + 1];
        else return usage();
    }
    if (size != "tiny" && size != "base") return usage();
    // The tests' tiny models say one word whatever they hear; the base model speaks like a person.
    if (decode_name.empty()) decode_name = size == "base" ? "speech" : "word";
    if (decode_name != "word" && decode_name != "speech") return usage();
    const Decode decode = decode_name == "speech" ? Decode::speech : Decode::word;
    const int lang_id = whisper_lang_id(language.c_str());
    if (lang_id < 0) {
        std::fprintf(stderr, "make-test-models: unknown language %s\n", language.c_str());
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make-test-models: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const Dims d = dims_for(size);
    auto error = write_atomically(std::filesystem::path(dir) / "ggml-base.bin", [&](const auto& p) {
        return write_speech_model(p, d, token_sot + 1 + lang_id, decode);
    });
    if (error.empty())
        error = write_atomically(std::filesystem::path(dir) / "ggml-silero-v5.1.2.bin",
                                 [](const auto& p) { return write_vad_model(p); });
    if (!error.empty()) {
        std::fprintf(stderr, "make-test-models: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
