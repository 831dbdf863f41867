#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QBoxLayout;
class QLayout;
class QSpacerItem;
class QWidget;

// Sizes of the settings pages given in design units. Each is applied for the
// application window's size when it is added, and again whenever the settings
// shell hands a new window size down (apply): the shown page is laid out anew
// in place, its widgets, their texts, focus and pending waits untouched.
class ScaledSizes : public QObject {
    Q_OBJECT
public:
    using Fn = std::function<void(const QSize& window)>;

    // Runs fn now for ScreenAdapt's window size and on every apply to owner or
    // to a widget above it, for as long as owner lives.
    static void add(QWidget* owner, Fn fn);
    // Runs what is added below root (the deepest widgets first, so a page that
    // lines its rows up reads their new sizes) and then root's own.
    static void apply(QWidget* root, const QSize& window);

    // The common cases: widths with the window's width, heights with its height.
    static void fixedWidth(QWidget* w, double designWidth);
    static void fixedHeight(QWidget* w, double designHeight);
    static void minimumWidth(QWidget* w, double designWidth);
    static void margins(QWidget* owner, QLayout* l, double left, int top, double right, int bottom);
    static void spacingW(QWidget* owner, QBoxLayout* l, double designWidth);
    static void spacingH(QWidget* owner, QBoxLayout* l, double designHeight);
    // A fixed gap in a box layout: along a row scaled with the width, along a column with the height.
    static QSpacerItem* space(QWidget* owner, QBoxLayout* l, double design);

private:
    explicit ScaledSizes(QWidget* owner);
    static void applyBelow(QObject* o, const QSize& window);
    QList<Fn> m_fns;
};
