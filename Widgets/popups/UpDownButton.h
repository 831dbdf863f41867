#pragma once

#include <QList>
#include <QObject>
#include <QWidget>
#include <functional>

// The two hover flags of the previous/next buttons.
class HoverCtr : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool previousHovered() const { return m_previous; }
    bool nextHovered() const { return m_next; }
    void setPreviousHovered(bool on);
    void setNextHovered(bool on);
Q_SIGNALS:
    void changed();

private:
    bool m_previous = false;
    bool m_next = false;
};

// What the previous/next buttons need of the preset list's shared controller: its
// search text and its three ways to step. The controller decides how a step reaches
// the unit (and whether it asks to save first).
struct PresetStepTarget {
    std::function<QString()> searchText;
    std::function<void(QWidget* context)> goToPrevious;
    std::function<void(QWidget* context)> goToNext;
    std::function<void(bool down, bool updateDevice)> updateSelectedIndexWithBool;
};

// Neighbouring preset positions, with wrap-around, for whoever implements the steps.
struct PresetStepLogic {
    // The next (down) or previous position in a list of `count` presets.
    static int neighbour(int current, bool down, int count = 300);
    // The next or previous position among the matches of a search (ascending); -1 when
    // there is none. From a position that is not a match, the nearest match that way.
    static int neighbourMatch(const QList<int>& matches, int current, bool down);
};

// The preset editor tool bar's previous/next buttons.
class UpDownButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButton = 30;

    explicit UpDownButton(PresetStepTarget target, QWidget* parent = nullptr);

    HoverCtr* hover() const { return m_hover; }
    QRect previousRect() const;
    QRect nextRect() const;
    // Colour of a button's background: the accent while hovered, else 0xFF333333.
    QColor backgroundColour(bool next) const;

    // The controller's search text changed: the buttons rebuild.
    void searchTextChanged();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void step(bool next);
    int hit(QPoint at) const;  // 0 previous, 1 next, -1 none

    PresetStepTarget m_target;
    HoverCtr* m_hover;
    int m_pressed = -1;
};
