#include "VNWavNormaliser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int64_t kOutBlock = 1024;
// Bytes read from the source, and gathered for the output, per system call.
constexpr int64_t kStreamBufferBytes = 16384;

// libsoxr at its highest precision (32-bit, stop-band beyond 180 dB), linear
// phase. One channel, float in and out.
soxr_t makeResampler(double sourceRate, double targetRate)
{
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = VNWavNormaliser::filterSpec();
    const soxr_runtime_spec_t runtime = VNWavNormaliser::runtimeSpec();
    soxr_t r = soxr_create(sourceRate, targetRate, 1, &err, &io, &quality, &runtime);
    if (r != nullptr && err != nullptr) {
        soxr_delete(r);
        return nullptr;
    }
    return r;
}

// Opens a user-chosen path for reading only when it is a regular file: a
// FIFO, a device or a socket would block the open or never end.
int openRegularFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The path may have changed between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t* p) { return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32; }

struct DataChunk {
    int64_t start = 0;
    uint64_t bytes = 0;
};

// The one "data" chunk a conversion reads: the first that holds bytes, found
// by walking the RIFF chunks as the WAV reader walks them (in an RF64 file
// every data chunk is as long as its "ds64" chunk says). An empty data chunk
// holds nothing and is passed over, as the editor's IR reader passes it over.
// nullopt when the walk meets none.
std::optional<DataChunk> findDataChunk(int fd, int64_t fileSize)
{
    uint8_t head[12];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if ((std::memcmp(head, "RIFF", 4) != 0 && !rf64) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint64_t rf64DataBytes = 0;
    if (rf64) {
        uint8_t ds64[8 + 16];
        if (::pread(fd, ds64, sizeof ds64, 12) != static_cast<ssize_t>(sizeof ds64) ||
            std::memcmp(ds64, "ds64", 4) != 0)
            return std::nullopt;
        rf64DataBytes = le64(ds64 + 16);
    }
    int64_t at = 12;
    for (int chunks = 0; chunks < 1024 && at + 8 <= fileSize; ++chunks) {
        uint8_t chunk[8];
        if (::pread(fd, chunk, sizeof chunk, at) != static_cast<ssize_t>(sizeof chunk))
            return std::nullopt;
        uint64_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (rf64 && rf64DataBytes > 0)
                size = rf64DataBytes;
            if (size > 0)
                return DataChunk{at + 8, size};
        }
        // No chunk the file can hold steps past its end: the walk ends there.
        if (size > static_cast<uint64_t>(fileSize))
            return std::nullopt;
        at += 8 + static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
    }
    return std::nullopt;
}

// The source, read through the descriptor that was checked, in large reads.
class FdInputStream : public juce::InputStream {
public:
    // Only the first `limit` bytes of the file are seen through the stream.
    FdInputStream(int fd, int64_t limit) : fd_(fd)
    {
        struct stat st {};
        size_ = ::fstat(fd_, &st) == 0 ? std::min<int64_t>(st.st_size, limit) : 0;
        // No larger than the file: a short impulse response is read in one go.
        buffer_.resize(static_cast<size_t>(std::clamp<int64_t>(size_, 1, kStreamBufferBytes)));
    }
    ~FdInputStream() override { ::close(fd_); }

    juce::int64 getTotalLength() override { return size_; }
    bool isExhausted() override { return position_ >= size_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 pos) override
    {
        position_ = std::clamp<int64_t>(pos, 0, size_);
        return true;
    }
    int read(void* dest, int bytes) override
    {
        auto* out = static_cast<uint8_t*>(dest);
        int done = 0;
        while (done < bytes && position_ < size_) {
            if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFill_) {
                if (!fill())
                    break;
            }
            const int64_t offset = position_ - bufferStart_;
            const int64_t take = std::min<int64_t>(bytes - done, bufferFill_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, static_cast<size_t>(take));
            done += static_cast<int>(take);
            position_ += take;
        }
        return done;
    }

private:
    bool fill()
    {
        ssize_t n;
        do {
            n = ::pread(fd_, buffer_.data(), buffer_.size(), position_);
        } while (n < 0 && errno == EINTR);
        bufferStart_ = position_;
        bufferFill_ = n > 0 ? n : 0;
        return n > 0;
    }

    int fd_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;
    int64_t bufferFill_ = 0;
};

// The temporary output file. Any failed write is remembered in failed, which
// outlives the stream (the WAV writer deletes it).
class FdOutputStream : public juce::OutputStream {
public:
    // expectedBytes sizes the write buffer (up to kStreamBufferBytes).
    FdOutputStream(int fd, bool& failed, int64_t expectedBytes) : fd_(fd), failed_(failed)
    {
        pending_.reserve(static_cast<size_t>(std::clamp<int64_t>(expectedBytes, 256, kStreamBufferBytes)));
    }
    ~FdOutputStream() override { flushPending(); }

    void flush() override { flushPending(); }
    bool setPosition(juce::int64 pos) override
    {
        flushPending();
        if (::lseek(fd_, pos, SEEK_SET) < 0)
            return false;
        position_ = pos;
        return true;
    }
    juce::int64 getPosition() override { return position_; }
    bool write(const void* data, size_t bytes) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        if (pending_.size() + bytes > pending_.capacity())
            flushPending();
        if (bytes >= pending_.capacity()) {
            writeAll(p, bytes);
        } else {
            pending_.insert(pending_.end(), p, p + bytes);
        }
        position_ += static_cast<int64_t>(bytes);
        return !failed_;
    }

private:
    void flushPending()
    {
        writeAll(pending_.data(), pending_.size());
        pending_.clear();
    }
    void writeAll(const uint8_t* p, size_t size)
    {
        while (size > 0 && !failed_) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failed_ = true;
                return;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
    }

    int fd_;
    bool& failed_;
    int64_t position_ = 0;
    std::vector<uint8_t> pending_;
};

}  // namespace

soxr_quality_spec_t VNWavNormaliser::filterSpec()
{
    soxr_quality_spec_t spec = soxr_quality_spec(SOXR_32_BITQ, SOXR_LINEAR_PHASE);
    spec.passband_end = kPassbandEnd;
    return spec;
}

soxr_runtime_spec_t VNWavNormaliser::runtimeSpec()
{
    // One thread: a single channel gives OpenMP nothing to share out. DFTs
    // of at most 2^12 points: the same samples as libsoxr's default 2^17,
    // in about a quarter less memory.
    soxr_runtime_spec_t spec = soxr_runtime_spec(1);
    spec.log2_large_dft_size = 12;
    return spec;
}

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
    soxr_t r = makeResampler(sourceRate, targetRate);
    if (r == nullptr) {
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
        const soxr_error_t err = soxr_process(r, feeding ? in.data() + consumed : nullptr,
                                              feeding ? in.size() - consumed : 0, &idone, out.data() + have,
                                              out.size() - have, &odone);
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
    const int sourceFd = openRegularFile(sourcePath);
    if (sourceFd < 0)
        return Result::NotReadable;
    struct stat st {};
    if (::fstat(sourceFd, &st) != 0) {
        ::close(sourceFd);
        return Result::NotReadable;
    }
    const int64_t fileSize = st.st_size;
    // One data chunk decides: the first that holds bytes. A length the file
    // cannot hold would be made up with silence. The reader sees the file up
    // to that chunk's end only, so a later "data" chunk cannot take its place
    // (the reader keeps the last one its walk meets).
    const auto data = findDataChunk(sourceFd, fileSize);
    if (data && data->bytes > static_cast<uint64_t>(fileSize - data->start)) {
        ::close(sourceFd);
        return Result::BadFormat;
    }
    auto stream = std::make_unique<FdInputStream>(sourceFd, data ? data->start + static_cast<int64_t>(data->bytes)
                                                                 : fileSize);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return Result::NotWav;
    const double rate = reader->sampleRate;
    if (!(rate >= 1.0 && rate <= 10.0e6) || reader->numChannels == 0 || reader->lengthInSamples < 0)
        return Result::BadFormat;
    // Refused before a sample is read: the reader cannot step through frames
    // wider than its buffer, and nobody records hundreds of channels.
    const int64_t frameBytes =
        static_cast<int64_t>(reader->numChannels) * ((static_cast<int64_t>(reader->bitsPerSample) + 7) / 8);
    if (reader->numChannels > static_cast<unsigned>(kMaxChannels) || frameBytes <= 0 || frameBytes > kMaxFrameBytes)
        return Result::BadFormat;
    const int64_t n = reader->lengthInSamples;
    // The samples read are that chunk's, and no more than it holds.
    if (n > static_cast<int64_t>(data ? data->bytes : 0) / frameBytes)
        return Result::BadFormat;
    const int64_t h = resampledLength(n, rate, kTargetRate);
    if (n > kMaxSamples || h < 0 || h > kMaxSamples)
        return Result::TooLong;

    std::unique_ptr<soxr, decltype(&soxr_delete)> resampler(nullptr, &soxr_delete);
    if (n > 0 && h > 0) {
        resampler.reset(makeResampler(rate, kTargetRate));
        if (resampler == nullptr)
            return Result::WriteFailed;
    }

    // Written beside the target and renamed into place, so the result is
    // never half written.
    const std::string target = folder + "/" + kOutputName;
    std::string temp = folder + "/.Temporary.wav.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Result::WriteFailed;
    bool outputFailed = false;
    bool ok = true;
    {
        auto* out = new FdOutputStream(fd, outputFailed, 64 + h * (kTargetBits / 8));
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out, kTargetRate, 1, kTargetBits, {}, 0));
        if (writer == nullptr) {
            delete out;
            ok = false;
        } else {
            int64_t written = 0;
            auto put = [&](const float* samples, int64_t count) {
                count = std::min(count, h - written);
                if (count <= 0)
                    return true;
                const float* channels[1] = {samples};
                written += count;
                return writer->writeFromFloatArrays(channels, 1, static_cast<int>(count));
            };
            std::vector<float> in(static_cast<size_t>(std::min<int64_t>(kBlockFrames, std::max<int64_t>(n, 1))));
            std::vector<float> resampled(static_cast<size_t>(std::clamp<int64_t>(h, 1, kOutBlock)));
            int64_t readFrames = 0;
            // The first channel only: the unit's IRs are mono, and the left
            // channel of a stereo file is what it expects.
            while (ok && readFrames < n && written < h) {
                const int count = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(in.size()), n - readFrames));
                float* channels[1] = {in.data()};
                if (!reader->read(channels, 1, readFrames, count)) {
                    ok = false;
                    break;
                }
                readFrames += count;
                size_t consumed = 0;
                while (ok && consumed < static_cast<size_t>(count) && written < h) {
                    size_t idone = 0, odone = 0;
                    if (soxr_process(resampler.get(), in.data() + consumed, static_cast<size_t>(count) - consumed,
                                     &idone, resampled.data(), resampled.size(), &odone) != nullptr ||
                        (idone == 0 && odone == 0)) {
                        ok = false;
                        break;
                    }
                    consumed += idone;
                    ok = put(resampled.data(), static_cast<int64_t>(odone));
                }
            }
            // The tail the resampler still holds, then silence if it ran dry
            // before the length rule's count.
            while (ok && written < h && resampler != nullptr) {
                size_t idone = 0, odone = 0;
                const size_t want = static_cast<size_t>(std::min<int64_t>(resampled.size(), h - written));
                if (soxr_process(resampler.get(), nullptr, 0, &idone, resampled.data(), want, &odone) != nullptr) {
                    ok = false;
                    break;
                }
                if (odone == 0)
                    break;
                ok = put(resampled.data(), static_cast<int64_t>(odone));
            }
            std::fill(resampled.begin(), resampled.end(), 0.0f);
            while (ok && written < h)
                ok = put(resampled.data(), static_cast<int64_t>(resampled.size()));
            ok = ok && writer->flush();
            writer.reset();  // rewrites the header and flushes the stream
        }
    }
    if (::close(fd) != 0 || !ok || outputFailed || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return Result::WriteFailed;
    }
    outPath = target;
    return Result::Ok;
}
