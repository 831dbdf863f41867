#include "Widgets/controls/FocusMark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace {

// Watches the input that reaches the application: a Tab or Backtab press starts
// keyboard navigation, a mouse press or a touch ends it.
class NavigationWatch final : public QObject {
public:
    explicit NavigationWatch(QObject* parent) : QObject(parent) {}
    bool keyboard = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                keyboard = true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            keyboard = false;
            break;
        case QEvent::FocusIn:
            // A stock line edit has no mark of its own: it gets the app's
            // before it sees this focus (its watch comes after this one).
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                FocusMark::attach(edit);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }
};

// The mark of a stock control: set by a focus that came by Tab, gone with the
// focus or with a mouse press on the control.
class AttachedMark final : public QObject {
public:
    explicit AttachedMark(QWidget* control) : QObject(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* control = static_cast<QWidget*>(watched);
        switch (e->type()) {
        case QEvent::FocusIn:
            m_shown = FocusMark::fromKeyboard(static_cast<QFocusEvent*>(e));
            control->update();
            break;
        case QEvent::FocusOut:
            m_shown = false;
            control->update();
            break;
        case QEvent::MouseButtonPress:
            if (m_shown) {
                m_shown = false;
                control->update();
            }
            break;
        case QEvent::Paint:
            if (m_shown && control->hasFocus()) {
                // The control draws itself first; the mark goes over it.
                static_cast<QObject*>(control)->event(e);
                QPainter p(control);
                FocusMark::paint(p, QRectF(control->rect()));
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_shown = false;
};

QPointer<NavigationWatch>& watch()
{
    static QPointer<NavigationWatch> w;
    return w;
}

}  // namespace

namespace FocusMark {

void watchInput()
{
    auto& w = watch();
    if (w)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        w = new NavigationWatch(app);
        app->installEventFilter(w);
    }
}

void attach(QWidget* control)
{
    static const char* const kAttached = "focusMarkAttached";
    if (!control || control->property(kAttached).toBool())
        return;
    control->setProperty(kAttached, true);
    watchInput();
    control->installEventFilter(new AttachedMark(control));
}

bool keyboardNavigation()
{
    watchInput();
    return watch() && watch()->keyboard;
}

}  // namespace FocusMark
