#pragma once

#include <QPointer>

#include "Views/Global/widgets/SettingsControls.h"

class DropdownSearch;
class EQSliderWidget;

// The settings rows' controls drawn by the control kit: the drop-down search in
// menu mode inside the rows' outline, and the slider with value field.
class KitChoiceField : public QWidget, public ChoiceControl {
    Q_OBJECT
public:
    KitChoiceField(const ChoiceFieldSpec& spec, QWidget* parent);

    QWidget* widget() override { return this; }
    void apply(const ChoiceFieldSpec& spec) override;
    void setOnChosen(std::function<void(const QString&)> fn) override { m_onChosen = std::move(fn); }
    QString shownText() const override { return m_spec.shown; }
    QStringList offeredTexts() const override { return m_spec.offered; }
    void openList() override;
    DropdownSearch* dropdown() const { return m_dropdown; }

    static constexpr int kListMaxHeight = 150;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ChoiceFieldSpec m_spec;
    DropdownSearch* m_dropdown;
    std::function<void(const QString&)> m_onChosen;
};

class KitValueSlider : public QWidget, public ValueSliderControl {
    Q_OBJECT
public:
    KitValueSlider(const ValueSliderSpec& spec, QWidget* parent);

    QWidget* widget() override { return this; }
    void apply(const ValueSliderSpec& spec) override;
    void setOnChanged(std::function<void(double)> fn) override { m_onChanged = std::move(fn); }
    double value() const override;
    QString valueText() const override;
    EQSliderWidget* slider() const { return m_slider; }

private:
    void rebuild();

    ValueSliderSpec m_spec;
    QSize m_window;  // the window size the slider's width is scaled for
    EQSliderWidget* m_slider = nullptr;
    std::function<void(double)> m_onChanged;
};

// The kit the settings rows use.
std::unique_ptr<SettingsControlKit> makeKitControls();
