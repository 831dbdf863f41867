/*
 * Both lookups work on the offered list, so positions skip empty texts: in {"A", "", "B"}, "B" is
 * at 1.
 */
#include "Views/Global/SettingRow.h"

namespace DownboxRules {

QStringList offered(const QStringList& options)
{
    QStringList out;
    for (const QString& t : options)
        if (!t.isEmpty())
            out << t;
    return out;
}

QString shown(const QStringList& options, int index)
{
    const QStringList list = offered(options);
    // first() below needs an element, so an empty list returns early.
    if (list.isEmpty())
        return QString();
    return index >= 0 && index < list.size() ? list.at(index) : list.first();
}

int positionOf(const QStringList& options, const QString& text)
{
    return int(offered(options).indexOf(text));
}

}  // namespace DownboxRules
