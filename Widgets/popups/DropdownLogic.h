#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <optional>

#include "vn_components_package/AnimationTimeline.h"

// One choice of a drop-down: the text shown and the value it stands for.
struct DropdownEntry {
    QString text;
    QVariant value;
    bool operator==(const DropdownEntry&) const = default;
};

// Pure rules of the drop-down field and its pop-up, shared by the widget and tests.
struct DropdownLogic {
    static constexpr int kDefaultListHeight = 200;
    // The pop-up's single entry is never lower than this.
    static constexpr int kMinEntryHeight = 48;

    // The pop-up's opening and closing: its value runs linearly to 1 while opening;
    // while closing it holds 1 for the first third and then falls linearly.
    static constexpr int kOpenMs = 300;
    static constexpr int kCloseMs = 300;
    static AnimationSpec popupSpec();

    // The pop-up at value v with n entries, unit = 1 / (n + 1.5): the card fades in
    // over 0..1/3, widens over 0..unit and lengthens over 0..n x unit, from its top
    // end corner; entry i fades in over (i + 1) unit .. (i + 2.5) unit (at most 1).
    struct PopupLook {
        double opacity = 1;
        double width = 1;   // fraction of the full width, kept at the end edge
        double height = 1;  // fraction of the full height, from the top
        QList<double> entryOpacity;
        bool operator==(const PopupLook&) const = default;
    };
    static PopupLook popupLook(double v, int entries);
    // The part of the card shown (fractions of its rectangle).
    static QRectF shownPart(const PopupLook& look, bool rightToLeft);

    // Height of the pop-up list: the caller's maximum when given (and positive), else 200.
    static int listHeight(std::optional<int> maxHeight);
    // Height the pop-up list takes for `entries` rows of `rowHeight`: as tall as they
    // are, at most `maxHeight` (it scrolls beyond), never lower than kMinEntryHeight.
    static int fittedListHeight(int maxHeight, int entries, int rowHeight);

    // Where the pop-up goes in a window, for a field at `field` (window coordinates):
    // under the field, as wide as it; aligned on the field's right edge when the field
    // has more room on its left (in right-to-left text also when equal), else on its
    // left edge; then held inside the window.
    static QRect placePopup(const QRect& field, QSize window, QSize popup, bool rightToLeft = false);

    // Indexes of the entries whose text, in lower case, contains the search text in
    // lower case, in list order. An empty search keeps every entry.
    static QList<int> filter(const QList<DropdownEntry>& entries, const QString& search);

    // The entry that shows `value`, or -1 when none does (an unset or unknown value
    // shows an empty field rather than a neighbouring entry).
    static int indexOfValue(const QList<DropdownEntry>& entries, const QVariant& value);
    static int indexOfText(const QList<DropdownEntry>& entries, const QString& text);
};
