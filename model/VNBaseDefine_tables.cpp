#include "model/VNBaseDefine.h"

#include "res/vn_functions.h"

#include <QUrl>

// The lookups over the footswitch tables and the two text helpers of the shared
// tables; the byte helpers live in VNBaseDefine.cpp.

int VNBaseDefine::getFsValueWithName(const QString &name)
{
    for (const auto &[key, code] : vn_functions::kFSMapFunc()) {
        if (key == name)
            return code;
    }
    return -2;
}

QString VNBaseDefine::getFsFuncNameWithValue(int code)
{
    for (const auto &[key, value] : vn_functions::kFSMapFunc()) {
        if (value == code)
            return key;
    }
    return QStringLiteral("error");
}

int VNBaseDefine::getFSTapListIndexWithName(const QString &name)
{
    const qsizetype i = vn_functions::kFSTapList().indexOf(name);
    return i < 0 ? -2 : int(i);
}

int VNBaseDefine::getPatchFsFuncListIndexWithName(const QString &name)
{
    const qsizetype i = vn_functions::patchFsFuncList().indexOf(name);
    return i < 0 ? -2 : int(i);
}

QString VNBaseDefine::strPathToUrlPath(const QString &text)
{
    // The unit's export names keep the codes the earlier releases used, so the
    // parentheses map to %25 and %26; the percent sign itself stays.
    static const QList<QPair<QString, QString>> codes = {
        {"*", "%2A"}, {"\"", "%22"}, {"/", "%2F"}, {":", "%3A"}, {"?", "%3F"}, {"\\", "%5C"},
        {"<", "%3C"}, {">", "%3E"},  {"|", "%7C"}, {"$", "%24"}, {"(", "%25"}, {")", "%26"},
    };
    QString out = text;
    for (const auto &[from, to] : codes)
        out.replace(from, to);
    return out;
}

QString VNBaseDefine::getFirwareCheckUrl()
{
    return vn_functions::firmwareCheckUrlFor(vn_functions::connectedDeviceName());
}
