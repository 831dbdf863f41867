#include "Widgets/controls/FocusMark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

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
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }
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

bool keyboardNavigation()
{
    watchInput();
    return watch() && watch()->keyboard;
}

}  // namespace FocusMark
