/*
 * Checks that the WAV normaliser turns sources of varied format, channel count and rate into a
 * mono, 24-bit, 44100 Hz file named Temporary.wav, and that it refuses what it cannot convert. The
 * fixture tests write generated WAV bytes into a fresh directory, convert them and read the result
 * back. Reference samples come from a generated tone, from sox or from resampling the whole input
 * in one pass. Sources that might make the conversion hang run on a separate thread with a time
 * limit. The filter tests use no files: they feed signals straight to libsoxr with the
 * normaliser's own settings.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "VNUSBTools.h"
#include "VNWavNormaliser.h"
#include "WavFixtures.h"
#include "../../usb_tools/testing/TestTemp.h"

namespace {

using wavtest::Format;

// The output name is fixed, so tests sharing a folder would overwrite each other's result. A new
// directory for each test keeps them apart, even when several test processes run at once.
class WavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer; the
        // string must stay alive until the finished name has been copied into dir.
        std::string tmplTemplate = testTempBase() + "/vn_update_wavXXXXXX";
        char* tmpl = tmplTemplate.data();
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        outDir = dir + "/out";
        ASSERT_EQ(::mkdir(outDir.c_str(), 0700), 0);
    }
    // Also runs after a failed ASSERT, which only returns from the test body, so the directory
    // does not outlive a failing test.
    void TearDown() override { wavtest::run({"rm", "-rf", dir}); }

    // Loops reuse one name for several cases and so rely on a later write replacing the earlier
    // content.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/" + name;
        wavtest::writeFile(path, bytes);
        return path;
    }

    // Normalises into outDir and reads the result back.
    std::optional<wavtest::Decoded> convert(const std::string& path)
    {
        std::string out;
        // The reason for a refusal is dropped here. Tests that care which Result came back call
        // normaliseInto themselves.
        if (VNWavNormaliser::normaliseInto(path, outDir, out) != VNWavNormaliser::Result::Ok)
            return std::nullopt;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and only compiles in a
        // void function.
        EXPECT_EQ(out, outDir + "/Temporary.wav");
        return wavtest::readWav(out);
    }

    std::string dir, outDir;
};

// Where the library sits: beside the test executable.
std::string binDir()
{
    // The variable wins over the lookup below, for runs where the library is not beside the
    // executable.
    if (const char* bin = std::getenv("VN_TEST_BIN_DIR"))
        return bin;
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned count; on
    // failure the count is -1 and the string is left empty.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

void expectTargetFormat(const wavtest::Decoded& d)
{
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.rate, 44100u);
    EXPECT_EQ(d.bits, 24);
}

}  // namespace

// The expected length is the frame count times target rate over source rate, cut to a whole
// number: 1000 frames at 22050 Hz become 2000.
TEST(WavNormaliser, LengthRuleInSinglePrecision)
{
    EXPECT_EQ(VNWavNormaliser::resampledLength(48000, 48000, 44100), 44100);
    EXPECT_EQ(VNWavNormaliser::resampledLength(1000, 22050, 44100), 2000);
    // Equal rates do not promise an equal length: for 1525 the single-precision result falls just
    // under the whole number and truncation takes it to 1524. 1524 itself survives, so this is
    // rounding and not a constant loss of one.
    EXPECT_EQ(VNWavNormaliser::resampledLength(1525, 44100, 44100), 1524);
    EXPECT_EQ(VNWavNormaliser::resampledLength(1524, 44100, 44100), 1524);
    EXPECT_EQ(VNWavNormaliser::resampledLength(0, 48000, 44100), 0);
    // A source rate of zero gives length 0 instead of a division by zero.
    EXPECT_EQ(VNWavNormaliser::resampledLength(100, 0, 44100), 0);
}

TEST_F(WavTest, WorkedLengthsAndTheLeftChannel)
{
    // The expected counts are those of the length rule, checked here on files that were really
    // written. The case with no frames must succeed with an empty result, not be refused.
    struct Case {
        uint32_t rate;
        int channels;
        size_t frames;
        size_t expected;
    };
    for (const Case c : {Case{48000, 2, 48000, 44100}, Case{22050, 1, 1000, 2000}, Case{44100, 1, 1525, 1524},
                         Case{44100, 1, 1524, 1524}, Case{44100, 2, 0, 0}}) {
        const auto d = convert(write("w.wav", wavtest::makeWav(Format::Int16, c.channels, c.rate, c.frames)));
        ASSERT_TRUE(d) << c.rate << " " << c.frames;
        expectTargetFormat(*d);
        EXPECT_EQ(d->samples.size(), c.expected) << c.rate << " " << c.frames;
    }
    // Left channel only: the result follows channel 0's tone, not a mix.
    const auto d = convert(write("s.wav", wavtest::makeWav(Format::Float32, 2, 44100, 4410)));
    ASSERT_TRUE(d);
    // Holds the largest deviation from channel 0's tone. The loop leaves out 100 samples at the
    // start and about 400 of the 4410 at the end, so a filter's edge effects do not count, and
    // index 3999 stays inside the result.
    double err = 0;
    for (size_t i = 100; i < 4000; ++i)
        err = std::max(err, std::abs(d->samples[i] - wavtest::tone(i, 0, 44100)));
    EXPECT_LT(err, 1e-3);
}

// Every format, channel count and rate, against sox converting the same file.
TEST_F(WavTest, MatrixAgreesWithSox)
{
    // A missing sox fails the test rather than skipping it, so the comparison cannot drop out
    // unnoticed.
    ASSERT_TRUE(wavtest::run({"sox", "--version"})) << "sox is installed by scripts/setup.sh";
    // Starts far above the limits used below, so the first ordinary figure replaces it.
    double worst = 1000;
    std::string worstName;
    int files = 0;
    // Our filter keeps the band up to 98 % of the Nyquist frequency, sox's
    // "rate -v" up to 95 %: the two differ only by what a source holds in
    // between. That is the quantisation noise of an 8-bit source (itself only
    // about 45 dB below these tones), so those agree to 50 dB, the rest to 60.
    auto check = [&](const std::string& name, const std::string& path, double least = 60.0) {
        const auto ours = convert(path);
        // ASSERT inside the lambda leaves only the lambda: a file that fails is reported and the
        // remaining files are still compared.
        ASSERT_TRUE(ours) << name;
        expectTargetFormat(*ours);
        const std::string soxOut = dir + "/sox.wav";
        ASSERT_TRUE(wavtest::soxConvert(path, soxOut)) << name;
        const auto theirs = wavtest::readWav(soxOut);
        ASSERT_TRUE(theirs) << name;
        // sox rounds the length, we truncate in single precision: one sample apart at most.
        EXPECT_LE(std::abs(static_cast<long>(ours->samples.size()) - static_cast<long>(theirs->samples.size())), 1)
            << name;
        const double snr = wavtest::snrDb(theirs->samples, ours->samples);
        EXPECT_GT(snr, least) << name;
        if (snr < worst) {
            worst = snr;
            worstName = name;
        }
        ++files;
    };
    // Five formats, two channel counts and four rates make 40 files, before the two extensible
    // ones and whatever the system's sound folder holds.
    for (Format f : {Format::Int8, Format::Int16, Format::Int24, Format::Int32, Format::Float32})
        for (int channels : {1, 2})
            for (uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
                const std::string name = std::string(wavtest::nameOf(f)) + "_" + std::to_string(channels) + "ch_" +
                                         std::to_string(rate);
                // A quarter of a second of sound; the integer division gives 5512 frames at 22050
                // Hz.
                check(name, write(name + ".wav", wavtest::makeWav(f, channels, rate, rate / 4)),
                      f == Format::Int8 ? 50.0 : 60.0);
            }
    check("extensible i24 stereo 48k", write("ext.wav", wavtest::makeWav(Format::Int24, 2, 48000, 12000, true)));
    check("extensible f32 mono 96k", write("extf.wav", wavtest::makeWav(Format::Float32, 1, 96000, 24000, true)));
    // The sample files Debian's alsa-utils ships.
    if (DIR* d = ::opendir("/usr/share/sounds/alsa")) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The length test comes first because size() - 4 would wrap around for a shorter name.
            // It also drops the entries "." and "..".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".wav") == 0)
                check(n, "/usr/share/sounds/alsa/" + n);
        }
        ::closedir(d);
    }
    // The count is printed because it varies with the machine: without the sound folder the loop
    // above is passed over in silence.
    std::printf("[ figures  ] %d files, lowest SNR against sox %.1f dB (%s)\n", files, worst, worstName.c_str());
}

TEST_F(WavTest, RefusesWhatItCannotConvert)
{
    std::string out;
    using R = VNWavNormaliser::Result;
    // A directory can be opened for reading on Linux, so it needs a refusal of its own and is
    // tested beside the missing file and the empty path.
    EXPECT_EQ(VNWavNormaliser::normaliseInto(dir, outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto(dir + "/missing.wav", outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto("", outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto(write("t.txt", {'h', 'e', 'l', 'l', 'o'}), outDir, out), R::NotWav);
    auto rate0 = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    // Bytes 24 to 27 of the plain 44-byte header hold the sample rate. Zero there would make the
    // length rule divide by zero, and the test leaves open which refusal is given.
    std::fill(rate0.begin() + 24, rate0.begin() + 28, 0);
    EXPECT_NE(VNWavNormaliser::normaliseInto(write("r0.wav", rate0), outDir, out), R::Ok);
    auto noChannels = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    // Byte 22 is the low byte of the channel count. For a mono file the high byte is zero already,
    // so clearing this one makes the count 0.
    noChannels[22] = 0;
    EXPECT_NE(VNWavNormaliser::normaliseInto(write("c0.wav", noChannels), outDir, out), R::Ok);
    // 1 Hz: 1,000 samples would become 44 million.
    EXPECT_EQ(VNWavNormaliser::normaliseInto(write("slow.wav", wavtest::makeWav(Format::Int16, 1, 1, 1000)), outDir, out),
              R::TooLong);
    // A data chunk that claims 4 GiB.
    auto huge = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    wavtest::put(huge, 0, 0);
    // The data chunk's size field starts at byte 40; four bytes of 0xFF declare 4,294,967,295
    // bytes where the file holds 200.
    for (int i = 0; i < 4; ++i)
        huge[40 + static_cast<size_t>(i)] = 0xFF;
    const auto r = VNWavNormaliser::normaliseInto(write("huge.wav", huge), outDir, out);
    // Both outcomes pass: a refusal, or a file with no more samples than the source could supply.
    // What must not happen is output sized by the declared length.
    if (r == R::Ok) {
        const auto d = wavtest::readWav(out);
        ASSERT_TRUE(d);
        EXPECT_LE(d->samples.size(), 200u);
    }
    // Nothing half-written is left behind.
    DIR* d = ::opendir(outDir.c_str());
    // rfind with position 0 only tests whether the name starts with the prefix. A finished
    // Temporary.wav has no leading dot and passes.
    while (dirent* e = ::readdir(d))
        EXPECT_TRUE(std::string(e->d_name).rfind(".Temporary", 0) != 0) << e->d_name;
    ::closedir(d);
}

// With mode 0444 an ordinary user cannot open the source for writing, so the conversion has to
// make do with read access. 480 frames at 48000 Hz give 441.
TEST_F(WavTest, ReadOnlySourceIsEnough)
{
    const std::string path = write("ro.wav", wavtest::makeWav(Format::Int24, 1, 48000, 480));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto d = convert(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->samples.size(), 441u);
}

// The second source is the shorter one on purpose: if the new data were written over the old file
// without cutting it, samples of the first 3000 would remain behind the 500.
TEST_F(WavTest, SecondCallReplacesTheFirstFile)
{
    ASSERT_TRUE(convert(write("a.wav", wavtest::makeWav(Format::Int16, 1, 44100, 3000))));
    const auto d = convert(write("b.wav", wavtest::makeWav(Format::Int16, 1, 44100, 500)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->samples.size(), 500u);
}

TEST_F(WavTest, PrivateFolderIsOursAndClosedToOthers)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    // With XDG_RUNTIME_DIR unset and TMPDIR set to the test's directory, the folder is created
    // inside dir, so the checks below never touch a real user's folder.
    const auto folder = VNWavNormaliser::privateFolder();
    ASSERT_TRUE(folder);
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a symbolic link and report the directory
    // behind it.
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    std::string out;
    ASSERT_EQ(VNWavNormaliser::normalise(write("p.wav", wavtest::makeWav(Format::Int16, 1, 44100, 10)), out),
              VNWavNormaliser::Result::Ok);
    // normalise takes no output folder: it has to pick the one privateFolder returned.
    EXPECT_EQ(out, *folder + "/Temporary.wav");

    // A folder left open to others, or a link planted in its place, is not used.
    ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
    // The folder exists by now with the wrong mode. The call returns nothing instead of quietly
    // setting the mode back to 0700.
    EXPECT_FALSE(VNWavNormaliser::privateFolder());
}

TEST_F(WavTest, PlantedLinkIsRefused)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    // The link's target has the right owner and mode 0700, so the link itself is the only ground
    // for refusing.
    const std::string target = dir + "/elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = dir + "/VNUSBTools-" + std::to_string(::geteuid());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(VNWavNormaliser::privateFolder());
    std::string out;
    // The refusal has to reach the caller as its own result; following the link would put the
    // output in a place someone else chose.
    EXPECT_EQ(VNWavNormaliser::normalise(write("q.wav", wavtest::makeWav(Format::Int16, 1, 44100, 10)), out),
              VNWavNormaliser::Result::NoPrivateFolder);
}

TEST_F(WavTest, ExportReturnsTheSamePathEachTime)
{
    // RTLD_NOW resolves every function at load time, so a missing dependency shows up here with a
    // dlerror text and not in a later call. RTLD_LOCAL keeps the library's symbols out of the
    // global scope.
    void* lib = ::dlopen((binDir() + "/libVNUSBTools.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    // Taking the type from the header's declaration keeps the cast in step with it. dlsym is given
    // the bare name, so the export must have C linkage.
    auto fn = reinterpret_cast<decltype(&::getNormalWav)>(::dlsym(lib, "getNormalWav"));
    ASSERT_NE(fn, nullptr);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string path = write("e.wav", wavtest::makeWav(Format::Int16, 2, 48000, 4800));
    const char* first = fn(path.c_str());
    ASSERT_NE(first, nullptr);
    // Copied before the second call, so the comparison does not depend on the first pointer's text
    // surviving it.
    const std::string a = first;
    const char* second = fn(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a, std::string(second));
    EXPECT_EQ(a, dir + "/VNUSBTools-" + std::to_string(::geteuid()) + "/Temporary.wav");
    // Through the C interface a refusal is a null pointer; a null argument must give the same and
    // not crash.
    EXPECT_EQ(fn(dir.c_str()), nullptr);
    EXPECT_EQ(fn(nullptr), nullptr);
    ::dlclose(lib);
}

namespace {

// Runs the conversion on a thread of its own so that a conversion that never
// returns fails the test instead of hanging it.
std::optional<VNWavNormaliser::Result> normaliseWithin(const std::string& path, const std::string& outDir,
                                                       std::chrono::seconds bound)
{
    // Shared between this function and the thread: after a timeout the function returns while the
    // thread may still run, and the promise must live until that thread is done with it.
    auto done = std::make_shared<std::promise<VNWavNormaliser::Result>>();
    auto result = done->get_future();
    // path and outDir are captured by copy for the same reason. The thread is detached because
    // joining it, like the destructor of a future from std::async, would wait for the very hang
    // this guards against.
    std::thread([done, path, outDir] {
        std::string out;
        done->set_value(VNWavNormaliser::normaliseInto(path, outDir, out));
    }).detach();
    if (result.wait_for(bound) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// The data chunk's declared size sits right before its samples in makeWav's files.
void setDeclaredDataBytes(std::vector<uint8_t>& wav, uint32_t bytes)
{
    // Walks the chunks from byte 12, behind the RIFF size and the WAVE mark. In a plain file the
    // fmt chunk has 16 bytes, so the next step is 12 + 8 + 16 = 36, where "data" stands with its
    // size at byte 40.
    for (size_t i = 12; i + 8 <= wav.size();) {
        const uint32_t size = static_cast<uint32_t>(wav[i + 4]) | static_cast<uint32_t>(wav[i + 5]) << 8 |
                              static_cast<uint32_t>(wav[i + 6]) << 16 | static_cast<uint32_t>(wav[i + 7]) << 24;
        if (std::memcmp(wav.data() + i, "data", 4) == 0) {
            // Sizes are little-endian, so the lowest byte goes first: 101 becomes 0x65, 0, 0, 0.
            for (int b = 0; b < 4; ++b)
                wav[i + 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(bytes >> (8 * b));
            return;
        }
        // A chunk of odd size is followed by a pad byte that its size does not count: size 3 moves
        // on by 8 + 3 + 1 = 12.
        i += 8 + size + (size & 1);
    }
}

}  // namespace

TEST_F(WavTest, ImplausibleFormatsAreRefusedAtOnce)
{
    using R = VNWavNormaliser::Result;
    auto wide32 = wavtest::makeWav(Format::Int32, 1441, 44100, 1);  // a 5,764-byte frame
    auto wide24 = wavtest::makeWav(Format::Int24, 2000, 44100, 2);  // 6,000-byte frames
    auto headerOnly = wavtest::makeWav(Format::Int32, 1441, 44100, 0);
    // Declares 23,056 bytes, exactly four frames, in a file that ends with its header. The size
    // looks consistent with the frame width, yet there is nothing to read.
    setDeclaredDataBytes(headerOnly, 5764 * 4);
    auto overclaim = wavtest::makeWav(Format::Int16, 1, 44100, 50);  // 144 bytes
    // 44 bytes of header and 50 samples of 2 bytes; this pins the figure used in the case name.
    ASSERT_EQ(overclaim.size(), 144u);
    setDeclaredDataBytes(overclaim, 66u * 1000 * 1000);
    auto oneByteShort = wavtest::makeWav(Format::Int16, 1, 44100, 50);
    // The chunk really holds 100 bytes, so this is the smallest overclaim possible.
    setDeclaredDataBytes(oneByteShort, 101);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{"1441 ch x 32 bit", wide32}, Case{"2000 ch x 24 bit", wide24},
                          Case{"44-byte 1441 ch header", headerOnly}, Case{"144 bytes claiming 66 MB", overclaim},
                          Case{"one byte short", oneByteShort}}) {
        const auto r = normaliseWithin(write("x.wav", c.bytes), outDir, std::chrono::seconds(20));
        // A hang ends the whole test, because the stray thread could still write to outDir while
        // later cases look there.
        ASSERT_TRUE(r) << c.name << ": never returned";
        EXPECT_EQ(*r, R::BadFormat) << c.name;
        struct stat st {};
        // The folder starts empty and the cases here should all be refused, so any output file is
        // wrong. The accepted 32-channel file has to come after this loop, since it does create
        // one.
        EXPECT_NE(::stat((outDir + "/Temporary.wav").c_str(), &st), 0) << c.name << ": wrote a file";
    }
    // 32 channels is still a WAV the unit's IR import can take the first channel of.
    const auto d = convert(write("32.wav", wavtest::makeWav(Format::Int16, 32, 44100, 100)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->samples.size(), 100u);
}

// One data chunk decides: the first that holds bytes. A later one is never
// read in its place, and a length the file cannot hold is refused.
TEST_F(WavTest, OneDataChunkDecides)
{
    using R = VNWavNormaliser::Result;
    using wavtest::chunk;
    using wavtest::wavWithChunks;
    // Little-endian 0x1000 and 0xF000, which are 4096 and -4096.
    const std::vector<uint8_t> two{0x00, 0x10, 0x00, 0xF0};  // 2 samples of 16 bits
    const std::vector<uint8_t> four(8, 0x20);                 // 4 samples
    // The size field says 22,000,000 while only 27 bytes follow.
    const wavtest::Chunk claims22MB{"data", 22000000, std::vector<uint8_t>(27, 0x55)};
    // samples is compared only when the conversion succeeds, so refused cases carry 0 there.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        R result;
        size_t samples;
    };
    // The three-byte LIST chunk has an odd length, so the reader also has to get past a pad byte
    // to find the data. In the RF64 cases the number after the chunk list is the length ds64
    // carries; it must agree with the chunk's own.
    const std::vector<Case> cases{
        {"4 bytes, then 22 MB claimed in 83 bytes", wavtest::twoDataChunksClaiming22MB(), R::Ok, 2},
        {"22 MB claimed, then 4 bytes", wavWithChunks({claims22MB, chunk("data", two)}), R::BadFormat, 0},
        {"4 bytes, then 8 bytes", wavWithChunks({chunk("data", two), chunk("data", four)}), R::Ok, 2},
        {"empty, then 4 bytes, then 8 bytes",
         wavWithChunks({chunk("data", {}), chunk("LIST", {'a', 'b', 'c'}), chunk("data", two), chunk("data", four)}),
         R::Ok, 2},
        {"RF64: ds64 claims 22 MB, the chunk says 4",
         wavWithChunks({chunk("data", two), chunk("data", four)}, 22000000), R::BadFormat, 0},
        {"RF64: ds64 says 4, two chunks", wavWithChunks({chunk("data", two), chunk("data", four)}, 4), R::Ok, 2},
    };
    ASSERT_EQ(cases[0].bytes.size(), 83u);
    // Each round first removes the previous output; the existence check below would otherwise
    // mistake an earlier case's file for this one's.
    for (const Case& c : cases) {
        ::unlink((outDir + "/Temporary.wav").c_str());
        const auto r = normaliseWithin(write("x.wav", c.bytes), outDir, std::chrono::seconds(20));
        ASSERT_TRUE(r) << c.name << ": never returned";
        EXPECT_EQ(*r, c.result) << c.name;
        struct stat st {};
        // Fills st for the size check too. Two samples take 6 bytes, so 1024 leaves ample room for
        // a header but none for silence padded up to a claimed 22 MB.
        const bool written = ::stat((outDir + "/Temporary.wav").c_str(), &st) == 0;
        EXPECT_EQ(written, c.result == R::Ok) << c.name;
        if (!written)
            continue;
        // The writer's header and 3 bytes a sample: nothing made up.
        EXPECT_LT(st.st_size, 1024) << c.name;
        const auto d = wavtest::readWav(outDir + "/Temporary.wav");
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->samples.size(), c.samples) << c.name;
    }
}

TEST_F(WavTest, SpecialFilesAreRefusedWithoutBlocking)
{
    // Opening a FIFO for reading normally waits until something opens it for writing, which never
    // happens here.
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir + "/zero.wav";
    // /dev/zero delivers bytes without end. Behind a link it shows up as a device only once the
    // link is followed.
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), link, std::string("/dev/null")}) {
        const auto r = normaliseWithin(path, outDir, std::chrono::seconds(20));
        ASSERT_TRUE(r) << path << ": blocked";
        EXPECT_EQ(*r, VNWavNormaliser::Result::NotReadable) << path;
    }
}

// The streamed conversion gives the samples of one pass over the whole file,
// across block edges, rates up and down, and the flushed tail.
TEST_F(WavTest, StreamedOutputMatchesOnePass)
{
    struct Case {
        uint32_t rate;
        int channels;
        size_t frames;
    };
    // One step of a 24-bit sample when full scale is 1.0, as 2^23 is 8,388,608.
    const double lsb = 1.0 / 8388608.0;
    // Twice kBlockFrames plus 7 forces two full blocks and a short remainder; 3 frames at 48000 Hz
    // are less than one block and shrink to 2 samples.
    for (const Case c : {Case{48000, 2, 100000}, Case{96000, 1, 40000}, Case{22050, 1, 1000},
                         Case{44100, 1, 1525}, Case{44100, 2, VNWavNormaliser::kBlockFrames * 2 + 7},
                         Case{8000, 1, 20000}, Case{48000, 1, 3}}) {
        const auto bytes = wavtest::makeWav(Format::Int24, c.channels, c.rate, c.frames);
        const auto d = convert(write("m.wav", bytes));
        ASSERT_TRUE(d) << c.rate << " " << c.frames;
        // The source's first channel as the reader gives it: 24-bit values over 2^23.
        const auto source = wavtest::readWav(dir + "/m.wav");
        ASSERT_TRUE(source);
        // Narrowing to float loses nothing here: a 24-bit value over 2^23 fits the 24-bit
        // significand of a float.
        std::vector<float> in(source->samples.begin(), source->samples.end());
        const auto onePass = VNWavNormaliser::resampleToRate(in, c.rate, VNWavNormaliser::kTargetRate);
        // Must hold before the loop, which indexes both results by the one-pass length.
        ASSERT_EQ(d->samples.size(), onePass.size()) << c.rate << " " << c.frames;
        double worst = 0;
        for (size_t i = 0; i < onePass.size(); ++i)
            worst = std::max(worst, std::abs(d->samples[i] - static_cast<double>(onePass[i])));
        // One step of difference is allowed because the file's samples are rounded to 24 bits and
        // the one-pass floats are not; 1e-12 absorbs the comparison's own arithmetic.
        EXPECT_LE(worst, 1.0 * lsb + 1e-12) << c.rate << " " << c.frames;
    }
}

namespace {

// One channel through the normaliser's filter in double precision, so that
// levels far below what 24 bits can hold are measurable.
std::vector<double> resampleDouble(const std::vector<double>& in, double from, double to)
{
    // 16 spare samples keep the buffer from cutting the output short if libsoxr yields slightly
    // more than the ratio suggests.
    std::vector<double> out(static_cast<size_t>(static_cast<double>(in.size()) * to / from) + 16);
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = VNWavNormaliser::filterSpec();
    const soxr_runtime_spec_t runtime = VNWavNormaliser::runtimeSpec();
    // soxr_oneshot returns an error text, so null means success. The null argument after the input
    // length declines the count of samples consumed.
    EXPECT_EQ(soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality,
                           &runtime),
              nullptr);
    // Without this the unused zeros would stay at the end, and levelDb would take its middle
    // second from the wrong place.
    out.resize(done);
    return out;
}

// Level in dB of the whole-hertz frequency f over one second of x (rate r)
// from its middle: a whole number of cycles, so nothing leaks between
// frequencies.
double levelDb(const std::vector<double>& x, double f, double r)
{
    // x must last at least one second, or the subtraction below wraps around; callers pass about
    // three.
    const size_t n = static_cast<size_t>(r);
    const size_t from = (x.size() - n) / 2;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        // Correlates the signal with a cosine and a sine of frequency f, so the phase of the tone
        // does not matter.
        const double phase = 2 * M_PI * f * static_cast<double>(i) / r;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    // Twice the magnitude over n is the tone's amplitude: 1.0 reads as 0 dB and 0.5 as about -6.
    // The tiny addend avoids the logarithm of zero.
    return 20 * std::log10(2 * std::hypot(re, im) / static_cast<double>(n) + 1e-300);
}

// Amplitude 1, so a tone that passes the filter unchanged measures 0 dB. Three seconds leave about
// a second on either side of the measured one, away from the filter's start and end.
std::vector<double> sine(double f, double rate, double seconds)
{
    std::vector<double> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
    return x;
}

}  // namespace

// The filter keeps the band up to 98 % of the narrower Nyquist frequency
// within 3 dB (a transition band under 2 %) and holds everything from that
// Nyquist frequency up at least 180 dB down, sampling down and up.
TEST(WavNormaliserFilter, TransitionBandAndStopBand)
{
    const double out = VNWavNormaliser::kTargetRate;
    for (const double from : {48000.0, 96000.0, 22050.0}) {
        // The lower of the two rates sets the limit: 22050 Hz for a 48000 Hz source, 11025 Hz for
        // a 22050 Hz one.
        const double nyquist = std::min(from, out) / 2;
        // Pass band: flat well inside it, at most 3 dB down at 98 %.
        for (const double f : {std::round(0.5 * nyquist), std::round(0.9 * nyquist), std::ceil(0.98 * nyquist)}) {
            // The frequencies are rounded because levelDb needs whole hertz; ceil keeps the last
            // one from falling below 98 %, so 10804.5 becomes 10805.
            const double level = levelDb(resampleDouble(sine(f, from, 3), from, out), f, out);
            // The tones at 50 % and 90 % get the strict limit of -0.01 dB, the one at 98 % gets -3
            // dB.
            EXPECT_GT(level, f < 0.95 * nyquist ? -0.01 : -3.0) << from << " Hz source, " << f << " Hz";
        }
        if (from > out) {
            // Above the output's Nyquist frequency: what folds back.
            for (const double f : {22100.0, 23000.0, 26000.0, 40000.0}) {
                // The source cannot hold such a tone itself: at 48000 Hz only 22100 and 23000 are
                // tried, at 96000 Hz all four.
                if (f >= from / 2)
                    continue;
                // The distance from the output rate: 23000 Hz would fold to 21100 Hz, 40000 Hz to
                // 4100 Hz.
                const double alias = out - f > 0 ? out - f : f - out;
                const double level = levelDb(resampleDouble(sine(f, from, 3), from, out), alias, out);
                EXPECT_LT(level, -180.0) << from << " Hz source, " << f << " Hz folds to " << alias;
            }
        } else {
            // Sampling up: the images above the source's Nyquist frequency.
            for (const double f : {1000.0, 5000.0, 10000.0, 10900.0}) {
                // A 1000 Hz tone sampled at 22050 Hz has its first image at 21050 Hz, which the
                // output could carry if the filter let it through.
                const double image = from - f;
                const double level = levelDb(resampleDouble(sine(f, from, 3), from, out), image, out);
                EXPECT_LT(level, -180.0) << from << " Hz source, " << f << " Hz images at " << image;
            }
        }
    }
}

// The runtime settings trade memory and threads only: the samples equal
// those of libsoxr's default settings.
TEST(WavNormaliserFilter, RuntimeSettingsKeepTheSamples)
{
    for (const double from : {48000.0, 96000.0, 22050.0, 8000.0}) {
        std::vector<float> in(static_cast<size_t>(from));
        uint32_t x = 12345;
        for (size_t i = 0; i < in.size(); ++i) {
            // A generator with a fixed seed gives the same noise in every run; unsigned arithmetic
            // wraps by definition.
            x = x * 1103515245u + 12345u;
            // The upper 24 bits scaled to 0..1 and centred give noise within 0.125 either way, so
            // with the sine the peak stays under 0.625.
            in[i] = 0.5f * std::sin(static_cast<float>(i) * 0.07f) + 0.25f * (static_cast<float>(x >> 8) / 16777216.0f - 0.5f);
        }
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = VNWavNormaliser::filterSpec();
        const soxr_runtime_spec_t runtime = VNWavNormaliser::runtimeSpec();
        // The largest growth is from 8000 Hz, 44100 / 8000 = 5.5125, so six times the input is
        // enough for each rate.
        std::vector<float> ours(in.size() * 6), theirs(in.size() * 6);
        size_t oursDone = 0, theirsDone = 0;
        ASSERT_EQ(soxr_oneshot(from, 44100, 1, in.data(), in.size(), nullptr, ours.data(), ours.size(), &oursDone, &io,
                               &quality, &runtime),
                  nullptr);
        // The same call with null for the runtime settings, which selects libsoxr's defaults.
        ASSERT_EQ(soxr_oneshot(from, 44100, 1, in.data(), in.size(), nullptr, theirs.data(), theirs.size(), &theirsDone,
                               &io, &quality, nullptr),
                  nullptr);
        ASSERT_EQ(oursDone, theirsDone) << from;
        double worst = 0;
        for (size_t i = 0; i < oursDone; ++i)
            worst = std::max(worst, static_cast<double>(std::abs(ours[i] - theirs[i])));
        // At most one step of a 24-bit sample, the resolution of the output file.
        EXPECT_LE(worst, 1.0 / 8388608.0) << from;
    }
}
