#pragma once

#include <QWidget>

#include <functional>

class VnDivider;

// A tappable row: its content stretched over the row, a gap of 14 and an
// optional divider under it; 8 free below, 8 left and right, 4 above and below inside.
class VNUnderLineListTile : public QWidget
{
    Q_OBJECT
public:
    VNUnderLineListTile(QWidget* content, bool underline = true, std::function<void()> onTap = {},
                        QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    VnDivider* divider() const { return m_divider; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* m_content;
    VnDivider* m_divider = nullptr;
    std::function<void()> m_onTap;
};
