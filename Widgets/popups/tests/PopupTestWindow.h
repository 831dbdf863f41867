/*
 * Gives the popup tests a real, shown window whose RouteHost holds a blank home page, and a guard
 * that switches the locale for one scope. Tests put their popups into host, compare geometry with
 * surface() and save pictures from grab() under the path artifact() builds.
 */
#pragma once

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <memory>

#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"

// A window with a route host over a plain home page, the way the editor's window
// holds its pages, dialogs and menus.
struct PopupTestWindow {
    explicit PopupTestWindow(QSize size = {1300, 740})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, QColor(0x11, 0x12, 0x14));
        window->setPalette(pal);
        host = new RouteHost(window.get());
        home = new QWidget;
        host->setHome(home);
        window->show();
        // A short turn of the event loop handles the show and layout events before a test measures
        // anything.
        QTest::qWait(1);
    }
    QWidget* surface() const { return window.get(); }
    QImage grab() const { return window->grab().toImage(); }

    static QString artifact(const QString& name)
    {
        const QString bin = qEnvironmentVariable("VN_TEST_BIN_DIR");
        // The pictures land in artifacts beside the bin directory, or under the current directory
        // when the variable is unset or empty.
        QDir out(bin.isEmpty() ? QDir::currentPath() : bin + QStringLiteral("/.."));
        out.mkpath(QStringLiteral("artifacts"));
        return out.filePath(QStringLiteral("artifacts/") + name);
    }

    std::unique_ptr<QWidget> window;
    RouteHost* host;
    QWidget* home;
};

// Switches the text table for one scope.
struct LocaleScope {
    // The old locale is read in the initialiser list, before the body replaces it; the destructor
    // depends on that order.
    explicit LocaleScope(const QString& locale)
        : previous(VNLocalizations::currentLocale())
    {
        VNLocalizations::setCurrentLocale(locale);
    }
    ~LocaleScope() { VNLocalizations::setCurrentLocale(previous); }
    QString previous;
};
