/*
 * Shows Qt's own file dialog in the editor's colours, font and language and returns the picked
 * paths. The three public getters differ in file mode and all go through run(), which builds the
 * dialog with make(), blocks in exec() and deletes it afterwards. A proxy model rewrites the size
 * and date columns in the default locale. An optional hook, shared by all calls, receives each
 * dialog once its event loop is running, which gives code a way to reach a dialog that blocks its
 * caller.
 */
#include "dialog/AppFileDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "res/VNColors.h"
#include "res/VNFonts.h"

namespace {

constexpr QRgb kWindowFallback = 0xFF050505;
constexpr QRgb kText = 0xFFCCCCCC;
constexpr QRgb kDimText = 0xFF666666;
constexpr QRgb kField = 0xFF181818;
constexpr QRgb kFieldAlternate = 0xFF1E1E1E;
constexpr QRgb kButton = 0xFF262626;

// A static inside a function is created on first use, so the hook can be set during static
// initialisation of another unit too.
std::function<void(QFileDialog*)>& openedHook()
{
    static std::function<void(QFileDialog*)> hook;
    return hook;
}

// The file model writes sizes and dates in the system's locale; the editor's
// own language is the default locale, which these columns follow instead.
class LocaleSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Column numbers of QFileSystemModel: name 0, size 1, type 2, date 3.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Roles other than the display text, and any source that isn't a file system model, pass
        // through unchanged.
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        // The file model knows just its own indexes, so the proxy's index has to be mapped before
        // asking for size or date.
        const QModelIndex source = mapToSource(index);
        // Folders fall through to the model's own text, as they have no file size to format.
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        if (index.column() == kDateColumn) {
            const QDateTime when = files->lastModified(source);
            return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QStringList run(QWidget* parent, QFileDialog::FileMode mode, const QString& directory, const QString& filter)
{
    QFileDialog* d = AppFileDialog::make(parent, mode, directory, filter);
    if (openedHook()) {
        QPointer<QFileDialog> shown(d);
        // exec() blocks, so the call is queued beforehand and fires from the dialog's own event
        // loop. With the dialog as context it is dropped if the dialog goes first. The hook is
        // looked up again because it may have been cleared meanwhile.
        QTimer::singleShot(0, d, [shown] {
            if (shown && openedHook())
                openedHook()(shown);
        });
    }
    QStringList picked;
    // The paths are read before the dialog is deleted; a cancelled dialog leaves the list empty.
    if (d->exec() == QDialog::Accepted)
        picked = d->selectedFiles();
    delete d;
    return picked;
}

}  // namespace

// Takes the background from the parent's top-level window, so the dialog blends with it, and uses
// a fixed dark colour without a parent. All three colour groups are filled, since a group left out
// would keep the default palette's colours.
QPalette AppFileDialog::palette(const QWidget* parent)
{
    const QWidget* window = parent ? parent->window() : nullptr;
    const QColor background = window ? window->palette().color(QPalette::Window) : QColor::fromRgba(kWindowFallback);
    QPalette pal;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        const QColor text = QColor::fromRgba(off ? kDimText : kText);
        pal.setColor(g, QPalette::Window, background);
        pal.setColor(g, QPalette::WindowText, text);
        pal.setColor(g, QPalette::Base, QColor::fromRgba(kField));
        pal.setColor(g, QPalette::AlternateBase, QColor::fromRgba(kFieldAlternate));
        pal.setColor(g, QPalette::Text, text);
        pal.setColor(g, QPalette::PlaceholderText, QColor::fromRgba(kDimText));
        pal.setColor(g, QPalette::Button, QColor::fromRgba(kButton));
        pal.setColor(g, QPalette::ButtonText, text);
        pal.setColor(g, QPalette::BrightText, VNColors::app_main);
        // A disabled selection drops the accent for the button grey and keeps the dim text, as
        // black would be hard to read on it.
        pal.setColor(g, QPalette::Highlight, off ? QColor::fromRgba(kButton) : VNColors::app_main);
        pal.setColor(g, QPalette::HighlightedText, off ? text : QColor::fromRgba(0xFF000000));
        pal.setColor(g, QPalette::Link, VNColors::app_main);
        pal.setColor(g, QPalette::ToolTipBase, QColor::fromRgba(kButton));
        pal.setColor(g, QPalette::ToolTipText, QColor::fromRgba(kText));
        // The bevels Fusion draws frames and buttons with.
        pal.setColor(g, QPalette::Light, QColor::fromRgba(0xFF3A3A3A));
        pal.setColor(g, QPalette::Midlight, QColor::fromRgba(0xFF303030));
        pal.setColor(g, QPalette::Mid, QColor::fromRgba(0xFF202020));
        pal.setColor(g, QPalette::Dark, QColor::fromRgba(0xFF101010));
        pal.setColor(g, QPalette::Shadow, QColor::fromRgba(0xFF000000));
    }
    return pal;
}

QFileDialog* AppFileDialog::make(QWidget* parent, QFileDialog::FileMode mode, const QString& directory,
                                 const QString& filter)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* d = new QFileDialog(window, QString(), directory, filter);
    d->setObjectName(QStringLiteral("appFileDialog"));
    // The platform's dialog would keep the platform's language and colours.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setFileMode(mode);
    // Hides files while a folder is being picked.
    if (mode == QFileDialog::Directory)
        d->setOption(QFileDialog::ShowDirsOnly, true);
    d->setWindowModality(Qt::WindowModal);
    // Set after the native dialog is turned off, because a proxy model works with Qt's widget
    // dialog alone. The dialog owns it as its parent.
    d->setProxyModel(new LocaleSizesAndDates(d));
    d->setLocale(QLocale());
    d->setPalette(palette(window));
    d->setAutoFillBackground(true);
    QFont f = QApplication::font();
    // setPixelSize rejects sizes of zero or less, so a very small scaled size is raised to 1.
    f.setPixelSize(qMax(1, qRound(VNFonts::size14)));
    d->setFont(f);
    return d;
}

// An empty function switches the hook off again.
void AppFileDialog::setOpenedHook(std::function<void(QFileDialog*)> hook) { openedHook() = std::move(hook); }

QStringList AppFileDialog::getOpenFileNames(QWidget* parent, const QString& directory, const QString& filter)
{
    return run(parent, QFileDialog::ExistingFiles, directory, filter);
}

QString AppFileDialog::getOpenFileName(QWidget* parent, const QString& directory, const QString& filter)
{
    // value(0) gives a null string for an empty list, so cancelling returns that and not an
    // out-of-range access.
    return run(parent, QFileDialog::ExistingFile, directory, filter).value(0);
}

QString AppFileDialog::getExistingDirectory(QWidget* parent, const QString& directory)
{
    return run(parent, QFileDialog::Directory, directory, QString()).value(0);
}
