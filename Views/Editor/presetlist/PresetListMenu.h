#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class ContextMenu;

// One entry of the preset row menu: grey and inert while disabled, red for
// deleting; it closes its own menu before acting.
class PresetMenuEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    PresetMenuEntry(const QString& text, bool enabled, bool red, ContextMenu& menu, std::function<void()> action);
    QString text() const { return m_text; }
    bool isEntryEnabled() const { return m_enabled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    bool m_enabled;
    bool m_red;
    QPointer<ContextMenu> m_menu;
    std::function<void()> m_action;
    bool m_hover = false;
    bool m_pressed = false;
};

namespace PresetListMenu {
// The id of the entry last copied: Paste follows it wherever it moved.
int copiedId();
void setCopiedId(int id);
} // namespace PresetListMenu
