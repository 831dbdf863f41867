/*
 * Keeps sizes given as design values in step with the window, each held as a callback that
 * recomputes it from a window size. add() runs the callback at once and stores it in a ScaledSizes
 * child of the owner widget, so the list dies with that widget. apply() later walks the widget
 * tree from a root and reruns the stored callbacks with the new size. The sizing helpers all
 * register through add().
 */
#include "Views/Global/widgets/ScaledSizes.h"

#include <QBoxLayout>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>

#include "vn_components_package/ScreenAdapt.h"

ScaledSizes::ScaledSizes(QWidget* owner) : QObject(owner) { setObjectName(QStringLiteral("scaledSizes")); }

void ScaledSizes::add(QWidget* owner, Fn fn)
{
    if (!owner || !fn)
        return;
    // Callbacks for one owner share one object; searching direct children only keeps a nested
    // widget's list from being picked up.
    auto* s = owner->findChild<ScaledSizes*>(QString(), Qt::FindDirectChildrenOnly);
    if (!s)
        s = new ScaledSizes(owner);
    fn(ScreenAdapt::windowSize());
    s->m_fns.append(std::move(fn));
}

void ScaledSizes::applyBelow(QObject* o, const QSize& window)
{
    ScaledSizes* own = nullptr;
    // A copy: a size applied may add or remove children.
    const QObjectList children = o->children();
    for (QObject* c : children) {
        if (auto* s = qobject_cast<ScaledSizes*>(c))
            own = s;
        else if (c->isWidgetType())
            applyBelow(c, window);
    }
    // Run after the loop, so inner widgets are resized before the widget that holds them.
    if (own) {
        // Copied so that a callback calling add() on this owner cannot change the list during
        // iteration.
        const QList<Fn> fns = own->m_fns;
        for (const Fn& fn : fns)
            fn(window);
    }
}

void ScaledSizes::apply(QWidget* root, const QSize& window)
{
    // A negative width or height is ignored, but 0 x 0 counts as valid and is applied.
    if (root && window.isValid())
        applyBelow(root, window);
}

void ScaledSizes::fixedWidth(QWidget* w, double designWidth)
{
    add(w, [w, designWidth](const QSize& win) { w->setFixedWidth(qRound(ScreenAdapt::w(designWidth, win))); });
}

void ScaledSizes::fixedHeight(QWidget* w, double designHeight)
{
    add(w, [w, designHeight](const QSize& win) { w->setFixedHeight(qRound(ScreenAdapt::h(designHeight, win))); });
}

void ScaledSizes::minimumWidth(QWidget* w, double designWidth)
{
    add(w, [w, designWidth](const QSize& win) { w->setMinimumWidth(qRound(ScreenAdapt::w(designWidth, win))); });
}

// Only left and right scale, both by width; top and bottom are used as given.
void ScaledSizes::margins(QWidget* owner, QLayout* l, double left, int top, double right, int bottom)
{
    QPointer<QLayout> lay(l);
    add(owner, [lay, left, top, right, bottom](const QSize& win) {
        if (lay)
            lay->setContentsMargins(qRound(ScreenAdapt::w(left, win)), top, qRound(ScreenAdapt::w(right, win)),
                                    bottom);
    });
}

void ScaledSizes::spacingW(QWidget* owner, QBoxLayout* l, double designWidth)
{
    QPointer<QBoxLayout> lay(l);
    add(owner, [lay, designWidth](const QSize& win) {
        if (lay)
            lay->setSpacing(qRound(ScreenAdapt::w(designWidth, win)));
    });
}

void ScaledSizes::spacingH(QWidget* owner, QBoxLayout* l, double designHeight)
{
    QPointer<QBoxLayout> lay(l);
    add(owner, [lay, designHeight](const QSize& win) {
        if (lay)
            lay->setSpacing(qRound(ScreenAdapt::h(designHeight, win)));
    });
}

QSpacerItem* ScaledSizes::space(QWidget* owner, QBoxLayout* l, double design)
{
    // Read once here, so a later change of the layout's direction does not switch the axis.
    const bool along = l->direction() == QBoxLayout::LeftToRight || l->direction() == QBoxLayout::RightToLeft;
    auto* item = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->addSpacerItem(item);
    QPointer<QBoxLayout> lay(l);
    add(owner, [lay, item, design, along](const QSize& win) {
        // indexOf() only compares pointers, so an item already removed from the layout is caught
        // before it is dereferenced.
        if (!lay || lay->indexOf(item) < 0)
            return;
        if (along)
            item->changeSize(qRound(ScreenAdapt::w(design, win)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        else
            item->changeSize(0, qRound(ScreenAdapt::h(design, win)), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // changeSize() does not notify the layout, which would otherwise keep using its cached
        // sizes.
        lay->invalidate();
    });
    return item;
}
