#include "VNBootUpdateIni.h"

#include "VNRegularFile.h"

#include <ini.h>

#include <cstdlib>
#include <cstring>

namespace {

int32_t decimal(const char* v)
{
    return static_cast<int32_t>(std::strtol(v, nullptr, 10));
}

int handler(void* user, const char* section, const char* name, const char* value)
{
    auto& d = *static_cast<BootDescription*>(user);
    if (std::strstr(section, "General") != nullptr) {
        if (std::strcmp(name, "FirmwareNum") == 0)
            d.firmwareNum = decimal(value);
        else if (std::strcmp(name, "PackSize") == 0)
            d.packSize = decimal(value);
    }
    if (std::strstr(section, "Firmware") != nullptr) {
        if (std::strcmp(name, "Patch") == 0)
            d.patches.emplace_back(value);
        else if (std::strcmp(name, "Base") == 0)
            d.bases.push_back(BootDescription::parseBase(value));
        else if (std::strcmp(name, "Check") == 0)
            d.checks.push_back(decimal(value));
        else if (std::strcmp(name, "ID") == 0)
            d.ids.push_back(decimal(value));
        else if (std::strcmp(name, "Mark") == 0)
            d.marks.push_back(decimal(value));
    }
    return 1;  // every line is accepted; the parse never stops
}

}  // namespace

uint32_t BootDescription::parseBase(const char* text)
{
    uint32_t v = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        const char c = *p;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            continue;
        v = v << 4 | digit;
    }
    return v;
}

int32_t BootDescription::read(const std::string& iniPath, BootDescription& out)
{
    out = BootDescription();
    if (iniPath.empty())
        return -2;
    // Read through the guarded reader first: inih's own open would wait for
    // ever on a named pipe and read a device without end.
    std::string text;
    if (vnfile::readRegularFile(iniPath, kMaxIniBytes, text) != vnfile::ReadStatus::Ok)
        return -2;
    const int r = ini_parse_string(text.c_str(), &handler, &out);
    // A line inih could not read is skipped; only a file that does not open,
    // or inih's own failure, stops the update.
    return r < 0 ? -2 : 0;
}

std::string bootPackPath(const std::string& iniPath, const std::string& patch)
{
    std::string p = patch;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || patch[0] == '/' || p.rfind("//", 0) == 0 || (p.size() >= 2 && p[1] == ':'))
        return {};
    if (p[0] == '/')
        p.erase(0, 1);  // the usual "\name.bin": relative to the INI's folder
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = std::min(p.find('/', start), p.size());
        if (p.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    if (p.empty() || p.back() == '/')
        return {};
    const auto slash = iniPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : iniPath.substr(0, slash);
    return (folder.empty() ? std::string() : folder) + "/" + p;
}
