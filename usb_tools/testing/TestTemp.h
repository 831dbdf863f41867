#pragma once

// Where tests put their scratch files, sockets and folders: $TMPDIR when it is
// an absolute path, else /tmp, as QDir::tempPath() and mkstemp(3) users do,
// so a run given its own TMPDIR leaves nothing in the shared /tmp.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string testTempBase()
{
    std::string base;
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && t[0] == '/')
        base = t;
    else
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

// A new folder <base>/<prefix>XXXXXX (mkdtemp, mode 0700); empty on failure.
inline std::string makeTestTempDir(const std::string& prefix)
{
    std::string pattern = testTempBase() + "/" + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return {};
    return std::string(buf.data());
}

// A Unix socket path of this test process, <base>/<prefix>-<pid>.sock: parallel
// runs never share one. A socket's path holds at most 107 bytes, so under a
// long TMPDIR the prefix gives way to a short hash of itself.
inline std::string testSocketPath(const std::string& prefix)
{
    const std::string pid = std::to_string(::getpid());
    std::string path = testTempBase() + "/" + prefix + "-" + pid + ".sock";
    if (path.size() <= 100)
        return path;
    unsigned h = 2166136261u;  // FNV-1a, stable across runs
    for (unsigned char c : prefix)
        h = (h ^ c) * 16777619u;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", h);
    return testTempBase() + "/vn" + tag + "-" + pid + ".sock";
}
