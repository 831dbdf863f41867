#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// One parameter of an effect model. The sync-related fields (codeing, range,
// default and step) change while a tempo-sync switch has turned the knob into a
// note-value knob; the origin fields keep the asset values to undo that.
class VNKnobModel
{
public:
    enum ControlType { DropDown = 2, Switch = 3, EqBand = 4, Slider = 5 };

    QString name;
    double defaultValue = 0.0;
    double syncDefault = 4.0;
    int id = -1;
    double step = 1.0;
    int sync = -1;
    double displayMin = 0.0;
    double displayMax = 0.0;
    QString codeing;
    int type = -1;
    int categoryIndex = -1;

    // Called by the knob's control with a real (knob, sliders, drop-down) or a bool
    // (switch). Empty until a handler factory is installed in the catalogue.
    std::function<void(const QVariant &)> onChanged;

    double originStep = 0.0;
    double originDefaultValue = 0.0;
    QString originCodeing;
    double originDisplayMin = 0.0;
    double originDisplayMax = 0.0;

    void setStep(double v) { step = v; }
    void setDefaultValue(double v) { defaultValue = v; }
    void setDisplayMin(double v) { displayMin = v; }
    void setDisplayMax(double v) { displayMax = v; }

    // Knobs of the list form may be sync partners and take the sync-aware handler.
    bool isListForm() const { return listForm; }
    void setListForm(bool on) { listForm = on; }

    // The kind passed to the rotary knob: 2 (discrete) for note values and small
    // stepped ranges, otherwise the given type.
    int getTpye(int givenType) const;

    // Accent colours of the knob's category, first colour first.
    QList<QColor> getProgressColor() const;
    static QList<QColor> progressColorsForCategory(const QString &categoryName);

    // The display settings of one of the knob's two forms: its own (the asset
    // values) or the tempo-sync note values, which a partner knob takes while
    // its switch is on.
    struct Form
    {
        QString codeing;
        double displayMin = 0.0;
        double displayMax = 0.0;
        double step = 1.0;
        double defaultValue = 0.0;
        bool operator==(const Form &) const = default;
    };
    Form form(bool noteValues) const;
    void applyForm(const Form &f);

    // Turns this knob into the tempo-sync note-value knob (on) or back to its asset
    // values (off).
    void applySyncMode(bool on) { applyForm(form(on)); }

private:
    bool listForm = false;
};

using VNKnobModelPtr = std::shared_ptr<VNKnobModel>;
