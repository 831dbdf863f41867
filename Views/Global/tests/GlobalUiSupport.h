#pragma once

// Driving the settings rows with the pointer, as a user does: open a drop-down
// with a click, click the entry; tap a switch; press on a slider.

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include "Views/Global/widgets/SettingsKitControls.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/popups/DropdownSearch.h"

inline DropdownSearch* dropdownOf(QWidget* row)
{
    return row ? row->findChild<DropdownSearch*>() : nullptr;
}

// Clicks the field open, then clicks the entry with this text. False when the
// field or the entry is not there.
inline bool clickChoice(QWidget* row, const QString& text)
{
    DropdownSearch* d = dropdownOf(row);
    if (!d)
        return false;
    QTest::mouseClick(d, Qt::LeftButton, {}, d->rect().center());
    QApplication::processEvents();
    DropdownPopup* popup = d->popup();
    if (!popup)
        return false;
    const auto entries = popup->shownEntries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).text != text)
            continue;
        QWidget* r = popup->row(i);
        popup->list()->ensureWidgetVisible(r, 0, 0);
        QApplication::processEvents();
        QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        QApplication::processEvents();
        return true;
    }
    d->closePopup();
    return false;
}

inline QString shownText(QWidget* row)
{
    auto* f = row ? row->findChild<KitChoiceField*>() : nullptr;
    return f ? f->shownText() : QString();
}

inline void tapSwitch(QWidget* row)
{
    auto* s = qobject_cast<SwitchRow*>(row);
    QTest::mouseClick(s->tapArea(), Qt::LeftButton, {}, s->tapArea()->rect().center());
    QApplication::processEvents();
}

inline EQSliderWidget* sliderOf(QWidget* row)
{
    return row ? row->findChild<EQSliderWidget*>() : nullptr;
}

// Presses the slider where the value v sits.
inline void pressSliderAt(EQSliderWidget* s, double v)
{
    const QPoint at(qRound(s->xForValue(v)), qRound(s->sliderRect().center().y()));
    QTest::mousePress(s, Qt::LeftButton, {}, at);
    QTest::mouseRelease(s, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}
