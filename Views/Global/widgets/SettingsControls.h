#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

// The two controls the settings rows are made of, behind a thin interface: a
// drop-down field and a slider with a value field. The rows only describe what to show
// and hear the user's choice; which widget draws it is the kit's business.

struct ChoiceFieldSpec {
    QStringList offered;   // the texts the list offers (no empty ones)
    QString shown;         // the text the field shows, offered or not
    double width = 200;    // design units
    double height = 35;
    QColor borderColor = QColor::fromRgba(0xFF666666);
};

struct ValueSliderSpec {
    bool upAndDown = false;  // value row under the track; otherwise the field right of it
    double width = 300;      // design units
    double height = 15;
    double min = 0;
    double max = 100;
    double step = 1;
    double value = 0;
    int index = 0;
    QString conversionId = QStringLiteral("ValToStr_000000");
    QColor activeColor;
    QColor inactiveColor = QColor::fromRgba(0xFF080808);
    bool editable = true;
    bool enabled = true;
    double trackHeight = 10;
    double sizeBoxHeight = 0;
    double textFont = 14;
    QString title;
    QString symbol;
};

class ChoiceControl {
public:
    virtual ~ChoiceControl() = default;
    virtual QWidget* widget() = 0;
    // Replaces what is offered and shown without touching the widget's focus.
    virtual void apply(const ChoiceFieldSpec& spec) = 0;
    // Called with the text the user chose from the offered list.
    virtual void setOnChosen(std::function<void(const QString&)> fn) = 0;
    virtual QString shownText() const = 0;
    virtual QStringList offeredTexts() const = 0;
    // Opens the list as a tap does (tests and keyboard).
    virtual void openList() = 0;
};

class ValueSliderControl {
public:
    virtual ~ValueSliderControl() = default;
    virtual QWidget* widget() = 0;
    // A field being typed in keeps its text; everything else takes the values given.
    virtual void apply(const ValueSliderSpec& spec) = 0;
    virtual void setOnChanged(std::function<void(double)> fn) = 0;
    virtual double value() const = 0;
    virtual QString valueText() const = 0;
};

// Makes the controls: the control kit's (KitChoiceField, KitValueSlider).
class SettingsControlKit {
public:
    virtual ~SettingsControlKit() = default;
    virtual ChoiceControl* makeChoice(const ChoiceFieldSpec& spec, QWidget* parent) = 0;
    virtual ValueSliderControl* makeSlider(const ValueSliderSpec& spec, QWidget* parent) = 0;

    static SettingsControlKit& current();
    static void setCurrent(std::unique_ptr<SettingsControlKit> kit);
};
