#pragma once

#include <QFileDialog>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The editor's file and folder pickers. Qt's own dialog, not the platform's,
// so that it speaks the editor's language (Qt's texts from the translation
// VNLocalizations installs, dates in the default locale) and wears the
// window's dark colours whatever the platform would show; a child of the
// window, modal over it.
class AppFileDialog {
public:
    // Existing files (several, or one); empty when cancelled.
    static QStringList getOpenFileNames(QWidget* parent, const QString& directory = QString(),
                                        const QString& filter = QString());
    static QString getOpenFileName(QWidget* parent, const QString& directory = QString(),
                                   const QString& filter = QString());
    // An existing folder; empty when cancelled.
    static QString getExistingDirectory(QWidget* parent, const QString& directory = QString());

    // The dialog the calls above run, made but not shown (tests look at it
    // before it runs; see setOpenedHook).
    static QFileDialog* make(QWidget* parent, QFileDialog::FileMode mode, const QString& directory,
                             const QString& filter);
    // Called with each dialog once it is shown, before the user acts (tests);
    // an empty function removes it.
    static void setOpenedHook(std::function<void(QFileDialog*)> hook);

    // The dialog's colours: the background of the window it opens over, the
    // pages' greys for its texts and fields, the accent for what is chosen.
    static QPalette palette(const QWidget* parent);
};
