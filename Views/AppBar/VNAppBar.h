#pragma once

#include <QPointer>
#include <QWidget>

#include "Views/AppBar/VersionCheckService.h"

class VersionCheckService;
class AppBarTab;
class DrumWidget;

// The strip across the top of the main view: the variant's logo, the page tabs, and
// the maker's logo. Its tabs set the shared page index. When it is made it asks the
// version service for a newer editor or firmware and marks "Global Settings" if so.
class VNAppBar : public QWidget {
    Q_OBJECT
public:
    explicit VNAppBar(const QString& deviceName, QWidget* parent = nullptr);
    ~VNAppBar() override;

    static QString getNavLogoPath(const QString& deviceName);
    QString navLogoPath() const { return getNavLogoPath(m_deviceName); }

    // Starts the version check (done once by the constructor).
    void checkUpdate();

    VersionCheckService* versionCheck() const { return m_check.data(); }
    AppBarTab* tab(int index) const;
    bool globalTabHasDot() const;
    DrumWidget* drumPanel() const { return m_drum; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void updateCheckDone(bool ok);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();

    QString m_deviceName;
    QPointer<VersionCheckService> m_check;
    AppBarTab* m_editTab;
    AppBarTab* m_globalTab;
    DrumWidget* m_drum;
};
