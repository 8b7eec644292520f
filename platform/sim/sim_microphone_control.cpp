/*
 * Scripts a SimAudioInput from /sim microphone requests. It checks every key's type and range
 * first, then reads any sound file, builds the device format from the current default, the file
 * and the explicit keys, and applies device, source and failures in a fixed order before
 * describing the microphone. play_sim_sound installs already decoded samples directly as a float32
 * device.
 */
#include "platform/sim/sim_microphone_control.h"

#include <cmath>

namespace kelvo::platform {
namespace {

using nlohmann::json;

const json* member(const json& request, const char* key) {
    auto it = request.find(key);
    // A null value counts as absent, so "rate": null leaves the rate untouched.
    return it == request.end() || it->is_null() ? nullptr : &*it;
}

json describe(SimAudioInput& mic) {
    json out = json::object();
    std::string error;
    if (auto f = mic.default_input_format(error)) {
        out["device"] = {{"format", f->format_name}, {"channels", f->channels}, {"rate", f->sample_rate}};
    } else {
        // The device is null whenever no default format can be had, and the error text is
        // discarded.
        out["device"] = nullptr;
    }
    out["stream_running"] = mic.stream_running();
    out["streams_started"] = mic.streams_started();
    return out;
}

}  // namespace

// Replaces the device format as a whole with float32 and the sound's channel count and rate, then
// installs the samples as the source.
void play_sim_sound(SimAudioInput& mic, SoundSamples sound) {
    AudioFormat f;
    f.sample_format = SampleFormat::f32;
    f.format_name = "float32le";
    f.channels = sound.channels;
    f.sample_rate = sound.sample_rate;
    mic.set_device(f);
    mic.set_source(std::move(sound.interleaved));
}

SimReply script_sim_microphone(SimAudioInput* mic, const json& request, const SimSoundReader& read_file) {
    const auto fail = sim_fail;
    if (!mic) return fail("bad_request: there is no sim microphone in this run");
    // Check everything before changing anything, so a bad request changes nothing.
    const json* file = member(request, "file");
    const json* samples = member(request, "samples");
    const json* rate = member(request, "rate");
    const json* channels = member(request, "channels");
    const json* format = member(request, "format");
    const json* device = member(request, "device");
    const json* deliver = member(request, "deliver");
    // A file and samples exclude each other, so at most one source is set below.
    if (file && samples) return fail("bad_request: microphone takes a file or samples, not both");
    if (file && !file->is_string()) return fail("bad_request: microphone: file must be a path");
    if (samples && !samples->is_array()) return fail("bad_request: microphone: samples must be a list of numbers");
    if (samples)
        for (const auto& v : *samples)
            if (!v.is_number()) return fail("bad_request: microphone: samples must be a list of numbers");
    // The rate may be fractional, from 0 to 10000000.
    if (rate && !(rate->is_number() && rate->get<double>() >= 0 && rate->get<double>() <= 1e7))
        return fail("bad_request: microphone: rate must be a number from 0 to 10000000");
    if (channels && !sim_whole_number(*channels, 64)) return fail("bad_request: microphone: channels must be 0 to 64");
    if (format && !format->is_string()) return fail("bad_request: microphone: format must be a text");
    if (device && !device->is_boolean()) return fail("bad_request: microphone: device must be true or false");
    if (deliver && !sim_whole_number(*deliver, 1e9)) return fail("bad_request: microphone: deliver must be a frame count");
    for (const char* key : {"fail_build", "fail_start", "error"})
        if (const json* v = member(request, key); v && !v->is_string())
            return fail(std::string("bad_request: microphone: ") + key + " must be a text");

    std::optional<SoundSamples> wav;
    // The file is read only after every check, and a failed read still returns before anything
    // changes.
    if (file) {
        if (!read_file) return fail("bad_request: microphone: sound files cannot be read in this run");
        std::string error;
        wav = read_file(file->get<std::string>(), error);
        if (!wav) return fail("bad_request: microphone: " + error);
    }

    std::string no_device;
    // Starts from the current default format, or from an AudioFormat with defaults when there is
    // no device. An empty format name becomes "float32le".
    auto f = mic->default_input_format(no_device).value_or(AudioFormat{});
    if (f.format_name.empty()) f.format_name = "float32le";
    if (wav) {
        f.channels = wav->channels;
        f.sample_rate = wav->sample_rate;
    }
    // Explicit keys override the file: a file at 44100 Hz sent with "rate": 16000 gives a device
    // at 16000 Hz.
    if (rate) f.sample_rate = rate->get<double>();
    if (channels) f.channels = channels->get<std::uint32_t>();
    if (format) {
        const auto name = format->get<std::string>();
        // "f32" and "s16" map to their names and sample formats, and any other name is kept as
        // given with SampleFormat::other. Without "format", the sample format stays as it was.
        f.format_name = name == "f32" ? "float32le" : name == "s16" ? "s16le" : name;
        f.sample_format = name == "f32"   ? SampleFormat::f32
                          : name == "s16" ? SampleFormat::s16
                                          : SampleFormat::other;
    }
    // "device": false removes the device and ignores the other format keys. "device": true alone
    // reinstalls the current or default format.
    if (device && !device->get<bool>()) mic->set_device(std::nullopt);
    else if (wav || rate || channels || format || device) mic->set_device(f);
    if (wav) mic->set_source(std::move(wav->interleaved));
    if (samples) mic->set_source(samples->get<std::vector<float>>());
    // Failures are set after the device and source, so the new device is already in place when
    // they apply.
    if (const json* v = member(request, "fail_build")) mic->fail_build(v->get<std::string>());
    if (const json* v = member(request, "fail_start")) mic->fail_start(v->get<std::string>());
    if (const json* v = member(request, "error")) mic->raise_error(v->get<std::string>());
    json out = describe(*mic);
    // Delivery runs after describe, so stream_running and streams_started show the state before
    // the frames are delivered.
    if (deliver) out["delivered"] = mic->deliver(deliver->get<std::size_t>());
    return sim_ok(out);
}

}  // namespace kelvo::platform
