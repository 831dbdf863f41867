#pragma once

#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QScrollBar;

// One line of a preset list: a preset row, or (on "Style") a group tile.
struct PresetLine {
    bool header = false;
    int group = -1;    // header: its group
    int index = -1;    // row: full-list preset index
    int position = -1; // row: place in the shown list or in its group
};

// What a line shows, asked of the panel while painting.
struct PresetLineLook {
    QString label;
    QString name;
    QString mark;          // after the name, never cut for it: " *" while the preset has unsaved changes
    bool current = false;  // the selected preset: accent text
    bool lit = false;      // row background 0xFF2B2C2E
    int count = 0;         // header: presets in the group
    bool expanded = false; // header
    double arrowTurns = 0; // header: the arrow picture's rotation, 0 (closed) to 0.5 (open)
};

// Where each part of a line is, in widget coordinates; painting and hit tests
// both use it.
struct PresetLineGeometry {
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 36;
    static constexpr int kLabelWidth = 50;
    static constexpr int kHandleWidth = 18;

    QRect line;
    QRect label;
    QRect name;
    QRect handle; // empty without a drag handle
};

// The rows of a preset list, painted from geometry, with its own always-visible
// scroll bar. It only reports intent: clicks with the click's own modifiers,
// menu requests, drops, header taps and keys.
class PresetRowsView : public QWidget {
    Q_OBJECT
public:
    explicit PresetRowsView(bool dragHandles, QWidget* parent = nullptr);

    void setLines(QList<PresetLine> lines);
    const QList<PresetLine>& lines() const { return m_lines; }
    void setLook(std::function<PresetLineLook(const PresetLine&)> look) { m_look = std::move(look); }
    // What the line shows now, as painting asks for it.
    PresetLineLook lookOfLine(int line) const
    {
        return m_look && line >= 0 && line < m_lines.size() ? m_look(m_lines.at(line)) : PresetLineLook{};
    }

    // The text a row shows in `width` pixels: the name, cut with an ellipsis
    // where it must be, then the whole mark.
    static QString fittedName(const QFontMetrics& metrics, const QString& name, const QString& mark, int width);
    // The text painted in line `line`'s name cell.
    QString shownName(int line) const;

    QScrollBar* scrollBar() const { return m_bar; }
    // Line geometry in widget coordinates at the current scroll offset.
    PresetLineGeometry geometryOf(int line) const;
    int lineAt(QPoint p) const;
    // The line showing preset `index`, -1 when none.
    int lineOfIndex(int index) const;
    int contentHeight() const;
    // Pixels one wheel turn scrolls, as a Qt list scrolls: `linesPerNotch` rows
    // (the platform's setting, three by default) per notch of 120, or the
    // device's own pixels when it reports them (touchpads).
    static double wheelPixels(QPoint angleDelta, QPoint pixelDelta, int linesPerNotch);
    bool dragging() const { return m_dragFrom >= 0 && m_dragMoved; }

    std::function<void(const PresetLine&, Qt::KeyboardModifiers)> onClick;
    std::function<void(const PresetLine&, QPoint surfacePos)> onMenu;
    std::function<void(int group)> onHeader;
    std::function<void(int fromPosition, int gap)> onDrop;
    std::function<bool(QKeyEvent*, bool press)> onKey;
    std::function<void()> onFocusLost;
    // The view took a new size while shown (its scroll range follows it).
    std::function<void()> onResized;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QFont rowFont() const;
    QRectF keyboardMarkRect() const;
    int lineTop(int line) const;
    int lineHeight(int line) const;
    void updateRange();

    QList<PresetLine> m_lines;
    QList<int> m_tops;
    std::function<PresetLineLook(const PresetLine&)> m_look;
    bool m_handles;
    QScrollBar* m_bar;
    int m_dragFrom = -1;
    bool m_dragMoved = false;
    int m_dragY = 0;
    QPoint m_pressPos;
    double m_wheelRest = 0;  // the part of a pixel fine wheels leave over
    bool m_keyboardFocus = false; // the focus came by Tab: the keyboard mark shows
};
