#include "VNWavNormaliser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <soxr.h>

namespace {

bool isPrivateDirectory(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool writeWholeFile(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int64_t VNWavNormaliser::resampledLength(int64_t n, double sourceRate, double targetRate)
{
    const float s = static_cast<float>(sourceRate);
    const float t = static_cast<float>(targetRate);
    if (!(s > 0.0f) || !(t > 0.0f) || n <= 0)
        return 0;
    const float nf = static_cast<float>(n);
    const float product = nf * t;
    const float h = product / s;
    if (!(h < 9.0e18f))
        return -1;
    return static_cast<int64_t>(h);
}

std::vector<float> VNWavNormaliser::resampleToRate(const std::vector<float>& in, double sourceRate, double targetRate)
{
    const int64_t h = resampledLength(static_cast<int64_t>(in.size()), sourceRate, targetRate);
    std::vector<float> out;
    if (in.empty() || h <= 0)
        return out;
    out.resize(static_cast<size_t>(h), 0.0f);
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_32_BITQ, 0);
    soxr_t r = soxr_create(sourceRate, targetRate, 1, &err, &io, &quality, nullptr);
    if (r == nullptr || err != nullptr) {
        if (r != nullptr)
            soxr_delete(r);
        out.clear();
        return out;
    }
    size_t have = 0;
    size_t consumed = 0;
    // Feed everything, then flush with no input until the tail is out; the
    // resampler drops its own delay, so sample 0 of the output lines up with
    // sample 0 of the input.
    while (have < out.size()) {
        size_t idone = 0, odone = 0;
        const bool feeding = consumed < in.size();
        err = soxr_process(r, feeding ? in.data() + consumed : nullptr, feeding ? in.size() - consumed : 0, &idone,
                           out.data() + have, out.size() - have, &odone);
        if (err != nullptr)
            break;
        consumed += idone;
        have += odone;
        if (!feeding && odone == 0)
            break;  // the resampler is empty; the rest stays silent
    }
    soxr_delete(r);
    return out;
}

std::optional<std::string> VNWavNormaliser::privateFolder()
{
    std::string base;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/' && isPrivateDirectory(run)) {
        base = run;
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
        base = tmp;
    } else {
        base = "/tmp";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/VNUSBTools-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // A folder someone else made in a shared place, or a link planted there,
    // is not used.
    if (!isPrivateDirectory(folder))
        return std::nullopt;
    return folder;
}

VNWavNormaliser::Result VNWavNormaliser::normalise(const std::string& sourcePath, std::string& outPath)
{
    const auto folder = privateFolder();
    if (!folder)
        return Result::NoPrivateFolder;
    return normaliseInto(sourcePath, *folder, outPath);
}

VNWavNormaliser::Result VNWavNormaliser::normaliseInto(const std::string& sourcePath, const std::string& folder,
                                                        std::string& outPath)
{
    if (sourcePath.empty())
        return Result::NotReadable;
    const juce::File source = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(sourcePath.c_str()));
    if (!source.existsAsFile())
        return Result::NotReadable;
    auto stream = std::make_unique<juce::FileInputStream>(source);
    if (!stream->openedOk())
        return Result::NotReadable;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return Result::NotWav;
    const double rate = reader->sampleRate;
    if (!(rate >= 1.0 && rate <= 10.0e6) || reader->numChannels == 0 || reader->lengthInSamples < 0)
        return Result::BadFormat;
    const int64_t n = reader->lengthInSamples;
    const int64_t h = resampledLength(n, rate, kTargetRate);
    if (n > kMaxSamples || h < 0 || h > kMaxSamples)
        return Result::TooLong;

    std::vector<float> samples(static_cast<size_t>(n));
    if (n > 0) {
        float* channels[1] = {samples.data()};
        // The first channel only: the unit's IRs are mono, and the left channel
        // of a stereo file is what it expects.
        if (!reader->read(channels, 1, 0, static_cast<int>(n)))
            return Result::NotWav;
    }
    const std::vector<float> out = resampleToRate(samples, rate, kTargetRate);
    if (static_cast<int64_t>(out.size()) != h)
        return Result::WriteFailed;

    // Build the whole file in memory, then put it in place by renaming, so the
    // result is never half written.
    juce::MemoryBlock block;
    {
        auto* memStream = new juce::MemoryOutputStream(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(memStream, kTargetRate, 1, kTargetBits, {}, 0));
        if (writer == nullptr) {
            delete memStream;
            return Result::WriteFailed;
        }
        const float* channels[1] = {out.data()};
        if (h > 0 && !writer->writeFromFloatArrays(channels, 1, static_cast<int>(h)))
            return Result::WriteFailed;
        writer->flush();
    }
    const std::string target = folder + "/" + kOutputName;
    std::string temp = folder + "/.Temporary.wav.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Result::WriteFailed;
    const bool written = writeWholeFile(fd, block.getData(), block.getSize());
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return Result::WriteFailed;
    }
    outPath = target;
    return Result::Ok;
}
