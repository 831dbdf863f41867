#include "VNLog.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

struct VNLog::State {
    std::mutex mutex;
    bool opened = false;
    std::string path;
    std::FILE* file = nullptr;
    long size = 0;
};

namespace {

bool makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::string nowText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[64];
    std::strftime(buf, sizeof buf, "%d %b %Y %H:%M:%S", &tm);
    return buf;
}

}  // namespace

bool consoleLinesWanted()
{
    static const bool wanted = [] {
        const char* v = std::getenv("VNUSBTOOLS_CONSOLE");
        return v != nullptr && *v != '\0' && std::string(v) != "0";
    }();
    return wanted;
}

void writeLog(const std::string& line)
{
    VNLog::getLogger().write(line);
}

VNLog& VNLog::getLogger()
{
    // Never destroyed: lines may still come from a MIDI thread while the
    // library unloads.
    static VNLog* logger = [] {
        auto* l = new VNLog;
        l->state_ = new State;
        return l;
    }();
    return *logger;
}

std::string VNLog::defaultPath()
{
#if defined(_WIN32)
    return "C://Users//logfile.txt";
#else
    std::string base;
    if (const char* s = std::getenv("XDG_STATE_HOME"); s != nullptr && s[0] == '/')
        base = s;
    else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0')
        base = std::string(h) + "/.local/state";
    else
        return {};
    return base + "/VNUSBTools/logfile.txt";
#endif
}

std::string VNLog::path() const
{
    std::lock_guard lock(state_->mutex);
    return state_->file != nullptr ? state_->path : std::string();
}

void VNLog::open()
{
    state_->opened = true;
    state_->path = defaultPath();
    if (state_->path.empty())
        return;
#if !defined(_WIN32)
    const auto slash = state_->path.rfind('/');
    if (!makeDirs(state_->path.substr(0, slash)))
        return;
#endif
    state_->file = std::fopen(state_->path.c_str(), "ab");
    if (state_->file == nullptr)
        return;
    std::fseek(state_->file, 0, SEEK_END);
    state_->size = std::ftell(state_->file);
    if (state_->size > kKeepBytes)
        trimTo(kKeepBytes);
    const std::string welcome =
        "\n**********************************************************\nvantor log\nLog started: " + nowText() +
        "\n\n";
    std::fwrite(welcome.data(), 1, welcome.size(), state_->file);
    state_->size += static_cast<long>(welcome.size());
}

void VNLog::trimTo(long keep)
{
    std::fclose(state_->file);
    state_->file = nullptr;
    std::vector<char> tail;
    if (std::FILE* in = std::fopen(state_->path.c_str(), "rb")) {
        std::fseek(in, 0, SEEK_END);
        const long size = std::ftell(in);
        const long from = size > keep ? size - keep : 0;
        std::fseek(in, from, SEEK_SET);
        tail.resize(static_cast<size_t>(size - from));
        tail.resize(std::fread(tail.data(), 1, tail.size(), in));
        std::fclose(in);
    }
    // Start at a line boundary.
    size_t start = 0;
    while (start < tail.size() && tail[start] != '\n')
        ++start;
    if (start < tail.size())
        ++start;
    state_->file = std::fopen(state_->path.c_str(), "wb");
    if (state_->file == nullptr)
        return;
    std::fwrite(tail.data() + start, 1, tail.size() - start, state_->file);
    state_->size = static_cast<long>(tail.size() - start);
}

void VNLog::write(const std::string& line)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->opened)
        open();
    if (state_->file == nullptr)
        return;
    std::fwrite(line.data(), 1, line.size(), state_->file);
    std::fputc('\n', state_->file);
    std::fflush(state_->file);
    state_->size += static_cast<long>(line.size() + 1);
    if (state_->size > kCapBytes)
        trimTo(kKeepBytes);
}
