/*
 * Adapts a DropDownRequest to the DropdownSearch widget, passing entry positions in as the
 * choices' values and getting them back when one is picked.
 */
#include "Views/Editor/factory/ParameterDropDown.h"

#include "Widgets/popups/DropdownSearch.h"
#include "vn_components_package/RouteHost.h"

QWidget* makeParameterDropDown(const ParameterControlFactory::DropDownRequest& request, QWidget* parent)
{
    QList<DropdownEntry> entries;
    entries.reserve(request.entries.size());
    // Each entry carries its own position, so a pick names the entry it was.
    for (int i = 0; i < request.entries.size(); ++i)
        entries.append({request.entries.at(i).text, QVariant(i)});
    // An invalid QVariant stands for no selection, since 0 would name the first entry.
    const QVariant current = request.selected >= 0 ? QVariant(request.selected) : QVariant();
    auto* d = new DropdownSearch(entries, current, parent);
    d->setObjectName(QStringLiteral("parameterDropDown"));
    d->setMaxHeight(request.popupMaxHeight);
    d->setTextColor(request.textColour);
    d->setFieldBackground(request.background, request.radius);
    if (!request.arrowPicture.isEmpty())
        d->setButtonPicture(request.arrowPicture);
    // Copied because the request is only borrowed for this call, while the connection lives as
    // long as the widget.
    const auto onPick = request.onPick;
    QObject::connect(d, &DropdownSearch::picked, d, [onPick](const QVariant& v) {
        // toInt returns 0 on failure, which is also a real index, so ok tells the two apart.
        bool ok = false;
        const int index = v.toInt(&ok);
        if (ok && onPick)
            onPick(index);
    });
    return d;
}

int parameterDropDownWidth(const ParameterControlFactory::DropDownRequest& request)
{
    QStringList texts;
    texts.reserve(request.entries.size());
    for (const auto& e : request.entries)
        texts.append(e.text);
    return DropdownSearch::widthShowingWhole(texts);
}
