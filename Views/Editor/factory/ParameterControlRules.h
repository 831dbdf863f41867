#pragma once

#include "model/catalogue/VNKnobModel.h"

#include <QColor>
#include <QList>
#include <QString>

class VNModelManagerCenter;
class VNModelPresetControl;

// The choices the parameter control factory makes, without widgets: which
// control a knob gets, the value it shows, a drop-down's entries and pictures.
class ParameterControlRules
{
public:
    enum class Kind { DropDown, Switch, EqBand, Slider, Knob };

    struct Entry
    {
        QString text;
        double value = 0;
        bool operator==(const Entry&) const = default;
    };

    static Kind kindOf(const VNKnobModel& knob);

    // The knob's default, or, with a current preset whose model (category,
    // code) has a knob of this id, the stored parameter as the current scene shows it.
    static double valueShown(const VNKnobModel& knob, int slotId, int code, const VNModelManagerCenter& catalogue,
                             const VNModelPresetControl& control);

    // Decimals of every text of the knob (from its step's text).
    static int decimals(const VNKnobModel& knob);

    // The entries of a drop-down knob: min .. max in steps of 1, only those the
    // conversion really has a text for.
    static QList<Entry> dropDownEntries(const VNKnobModel& knob);
    // The entry whose text is the text of `value`, or -1 (an empty field).
    static int selectedEntry(const VNKnobModel& knob, const QList<Entry>& entries, double value);
    // The value a picked entry's text stands for, rounded to the knob's decimals.
    static double pickedValue(const VNKnobModel& knob, const QString& text);

    // The cabinet category's picture of a drop-down's selected text.
    static QString cabPicture(const QString& selectedText);
    static constexpr int kCabCategory = 6;

    // A switch is on when the value shown, truncated toward zero, is 1.
    static bool switchOn(double value);
    static QString switchOffPicture() { return QStringLiteral("assets/image/Switch/edit_btn_para_off.png"); }
    static QString switchOnPicture(int categoryIndex, const VNModelManagerCenter& catalogue);

    static QString dropDownArrowPicture()
    {
        return QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_category.png");
    }
    // The drop-down's selected text colour: the category's first colour.
    static QColor dropDownTextColour(const VNKnobModel& knob, const VNModelManagerCenter& catalogue);
};
