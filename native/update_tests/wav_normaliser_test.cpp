#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VNUSBTools.h"
#include "VNWavNormaliser.h"
#include "WavFixtures.h"

namespace {

using wavtest::Format;

class WavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vn_update_wavXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        outDir = dir + "/out";
        ASSERT_EQ(::mkdir(outDir.c_str(), 0700), 0);
    }
    void TearDown() override { wavtest::run({"rm", "-rf", dir}); }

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
        if (VNWavNormaliser::normaliseInto(path, outDir, out) != VNWavNormaliser::Result::Ok)
            return std::nullopt;
        EXPECT_EQ(out, outDir + "/Temporary.wav");
        return wavtest::readWav(out);
    }

    std::string dir, outDir;
};

// Where the library sits: beside the test executable.
std::string binDir()
{
    if (const char* bin = std::getenv("VN_TEST_BIN_DIR"))
        return bin;
    char buf[4096];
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

TEST(WavNormaliser, LengthRuleInSinglePrecision)
{
    EXPECT_EQ(VNWavNormaliser::resampledLength(48000, 48000, 44100), 44100);
    EXPECT_EQ(VNWavNormaliser::resampledLength(1000, 22050, 44100), 2000);
    EXPECT_EQ(VNWavNormaliser::resampledLength(1525, 44100, 44100), 1524);
    EXPECT_EQ(VNWavNormaliser::resampledLength(1524, 44100, 44100), 1524);
    EXPECT_EQ(VNWavNormaliser::resampledLength(0, 48000, 44100), 0);
    EXPECT_EQ(VNWavNormaliser::resampledLength(100, 0, 44100), 0);
}

TEST_F(WavTest, WorkedLengthsAndTheLeftChannel)
{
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
    double err = 0;
    for (size_t i = 100; i < 4000; ++i)
        err = std::max(err, std::abs(d->samples[i] - wavtest::tone(i, 0, 44100)));
    EXPECT_LT(err, 1e-3);
}

// Every format, channel count and rate, against sox converting the same file.
TEST_F(WavTest, MatrixAgreesWithSox)
{
    ASSERT_TRUE(wavtest::run({"sox", "--version"})) << "sox is installed by scripts/setup.sh";
    double worst = 1000;
    std::string worstName;
    int files = 0;
    auto check = [&](const std::string& name, const std::string& path) {
        const auto ours = convert(path);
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
        EXPECT_GT(snr, 60.0) << name;
        if (snr < worst) {
            worst = snr;
            worstName = name;
        }
        ++files;
    };
    for (Format f : {Format::Int8, Format::Int16, Format::Int24, Format::Int32, Format::Float32})
        for (int channels : {1, 2})
            for (uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
                const std::string name = std::string(wavtest::nameOf(f)) + "_" + std::to_string(channels) + "ch_" +
                                         std::to_string(rate);
                check(name, write(name + ".wav", wavtest::makeWav(f, channels, rate, rate / 4)));
            }
    check("extensible i24 stereo 48k", write("ext.wav", wavtest::makeWav(Format::Int24, 2, 48000, 12000, true)));
    check("extensible f32 mono 96k", write("extf.wav", wavtest::makeWav(Format::Float32, 1, 96000, 24000, true)));
    // The sample files Debian's alsa-utils ships.
    if (DIR* d = ::opendir("/usr/share/sounds/alsa")) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".wav") == 0)
                check(n, "/usr/share/sounds/alsa/" + n);
        }
        ::closedir(d);
    }
    std::printf("[ figures  ] %d files, lowest SNR against sox %.1f dB (%s)\n", files, worst, worstName.c_str());
}

TEST_F(WavTest, RefusesWhatItCannotConvert)
{
    std::string out;
    using R = VNWavNormaliser::Result;
    EXPECT_EQ(VNWavNormaliser::normaliseInto(dir, outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto(dir + "/missing.wav", outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto("", outDir, out), R::NotReadable);
    EXPECT_EQ(VNWavNormaliser::normaliseInto(write("t.txt", {'h', 'e', 'l', 'l', 'o'}), outDir, out), R::NotWav);
    auto rate0 = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    std::fill(rate0.begin() + 24, rate0.begin() + 28, 0);
    EXPECT_NE(VNWavNormaliser::normaliseInto(write("r0.wav", rate0), outDir, out), R::Ok);
    auto noChannels = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    noChannels[22] = 0;
    EXPECT_NE(VNWavNormaliser::normaliseInto(write("c0.wav", noChannels), outDir, out), R::Ok);
    // 1 Hz: 1,000 samples would become 44 million.
    EXPECT_EQ(VNWavNormaliser::normaliseInto(write("slow.wav", wavtest::makeWav(Format::Int16, 1, 1, 1000)), outDir, out),
              R::TooLong);
    // A data chunk that claims 4 GiB.
    auto huge = wavtest::makeWav(Format::Int16, 1, 44100, 100);
    wavtest::put(huge, 0, 0);
    for (int i = 0; i < 4; ++i)
        huge[40 + static_cast<size_t>(i)] = 0xFF;
    const auto r = VNWavNormaliser::normaliseInto(write("huge.wav", huge), outDir, out);
    if (r == R::Ok) {
        const auto d = wavtest::readWav(out);
        ASSERT_TRUE(d);
        EXPECT_LE(d->samples.size(), 200u);
    }
    // Nothing half-written is left behind.
    DIR* d = ::opendir(outDir.c_str());
    while (dirent* e = ::readdir(d))
        EXPECT_TRUE(std::string(e->d_name).rfind(".Temporary", 0) != 0) << e->d_name;
    ::closedir(d);
}

TEST_F(WavTest, ReadOnlySourceIsEnough)
{
    const std::string path = write("ro.wav", wavtest::makeWav(Format::Int24, 1, 48000, 480));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto d = convert(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->samples.size(), 441u);
}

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
    const auto folder = VNWavNormaliser::privateFolder();
    ASSERT_TRUE(folder);
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    std::string out;
    ASSERT_EQ(VNWavNormaliser::normalise(write("p.wav", wavtest::makeWav(Format::Int16, 1, 44100, 10)), out),
              VNWavNormaliser::Result::Ok);
    EXPECT_EQ(out, *folder + "/Temporary.wav");

    // A folder left open to others, or a link planted in its place, is not used.
    ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
    EXPECT_FALSE(VNWavNormaliser::privateFolder());
}

TEST_F(WavTest, PlantedLinkIsRefused)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string target = dir + "/elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = dir + "/VNUSBTools-" + std::to_string(::geteuid());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(VNWavNormaliser::privateFolder());
    std::string out;
    EXPECT_EQ(VNWavNormaliser::normalise(write("q.wav", wavtest::makeWav(Format::Int16, 1, 44100, 10)), out),
              VNWavNormaliser::Result::NoPrivateFolder);
}

TEST_F(WavTest, ExportReturnsTheSamePathEachTime)
{
    void* lib = ::dlopen((binDir() + "/libVNUSBTools.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto fn = reinterpret_cast<decltype(&::getNormalWav)>(::dlsym(lib, "getNormalWav"));
    ASSERT_NE(fn, nullptr);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string path = write("e.wav", wavtest::makeWav(Format::Int16, 2, 48000, 4800));
    const char* first = fn(path.c_str());
    ASSERT_NE(first, nullptr);
    const std::string a = first;
    const char* second = fn(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a, std::string(second));
    EXPECT_EQ(a, dir + "/VNUSBTools-" + std::to_string(::geteuid()) + "/Temporary.wav");
    EXPECT_EQ(fn(dir.c_str()), nullptr);
    EXPECT_EQ(fn(nullptr), nullptr);
    ::dlclose(lib);
}
