#pragma once

#include <QPointer>

#include "vn_components_package/RouteHost.h"

#include "Views/Global/widgets/SettingsControls.h"

class QListWidget;

// Stand-in drop-down: an outlined field with the shown text and the drop-down
// arrow; a tap (or Enter, Space, Alt+Down) opens the offered texts as a list
// under the field, at most 150 high, on a route of the window. Up and Down step
// through the offered texts without opening the list.
class SettingsChoiceField : public QWidget, public ChoiceControl {
    Q_OBJECT
public:
    SettingsChoiceField(const ChoiceFieldSpec& spec, QWidget* parent);
    ~SettingsChoiceField() override;

    QWidget* widget() override { return this; }
    void apply(const ChoiceFieldSpec& spec) override;
    void setOnChosen(std::function<void(const QString&)> fn) override { m_onChosen = std::move(fn); }
    QString shownText() const override { return m_spec.shown; }
    QStringList offeredTexts() const override { return m_spec.offered; }
    void openList() override;

    // The open list (tests), or null.
    QListWidget* openListWidget() const;
    QSize sizeHint() const override;

    static constexpr double kListMaxHeight = 150;
    static constexpr double kItemHeight = 30;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void choose(const QString& text);

    ChoiceFieldSpec m_spec;
    bool m_sized = false;
    std::function<void(const QString&)> m_onChosen;
    QPointer<Route> m_route;
};
