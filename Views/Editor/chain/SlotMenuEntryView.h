#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class ContextMenu;

// One entry of the slot menu: 48 high on the menu's grey, its text light when
// enabled (red for a destructive one), dim and inert when not. A tap closes
// the menu by its own handle first, so a dialog the action opens stays open.
class SlotMenuEntryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr QRgb kBackground = 0xFF333333;
    static constexpr QRgb kText = 0xFFCCCCCC;
    static constexpr QRgb kRed = 0xFFE5484D;
    static constexpr QRgb kDisabled = 0xFF5C5E68;

    SlotMenuEntryView(const QString& text, bool enabled, bool red, std::function<void()> action, ContextMenu* menu);

    QString text() const { return m_text; }
    bool isActionEnabled() const { return m_enabled; }
    QColor textColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    bool m_enabled;
    bool m_red;
    std::function<void()> m_action;
    QPointer<ContextMenu> m_menu;
    bool m_pressed = false;
};
