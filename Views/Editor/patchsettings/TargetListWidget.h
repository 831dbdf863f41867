#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// The left column of the patch settings tabs: selectable rows that do not
// scroll. Each row shows its title (or its rich text when spans are given) on
// one line over the option picture, tinted in the accent colour when selected.
class TargetListWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 166;
    static constexpr int kLineWidth = 2;
    static constexpr int kRowWidth = 160;
    static constexpr int kRowHeight = 46;
    static constexpr int kRowGap = 4;
    static constexpr int kTop = 8;
    static constexpr int kTextInset = 12;
    static constexpr quint32 kIdleColour = 0xFF333333;

    TargetListWidget(const QStringList& titles, std::function<void(int)> onSelect,
                     const QStringList& spans = {}, QWidget* parent = nullptr);

    // New row contents; the selection stays where it is.
    void setTitles(const QStringList& titles);
    void setSpans(const QStringList& spans);
    void setSelected(int row);
    int selected() const { return m_selected; }
    int rowCount() const { return int(m_spans.isEmpty() ? m_titles.size() : m_spans.size()); }
    const QStringList& spans() const { return m_spans; }

    static QRect rowRect(int row);
    // The 2 by 40 bar at the row's right edge.
    static QRect barRect(int row);
    static int rowAt(const QPoint& p, int rowCount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStringList m_titles;
    QStringList m_spans;
    std::function<void(int)> m_onSelect;
    int m_selected = 0;
    int m_pressed = -1;
};
