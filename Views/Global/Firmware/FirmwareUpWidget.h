#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ConnectPageController;
class LinkLabel;
class OutlineButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class WaitDialog;

// The "Firmware Settings" page: the unit's version with "Check Update", the
// image path with Browse, "Update Now", and the steps to force the unit into
// its loader by hand. The update itself is run by the connection page: this
// page sends the unit into its loader and hands it the image's path.
class FirmwareUpWidget : public QWidget {
    Q_OBJECT
public:
    // The unit must restart into its loader within this (scaled with the link
    // timing); otherwise the wait ends and the kept path is dropped.
    static constexpr int kUpdateWaitMs = 20000;
    static constexpr quint32 kEnterUpdateMode = 0x0500000E;
    // The downloaded image's name inside the private download folder.
    static constexpr const char* kDownloadName = "firmware.bin";

    explicit FirmwareUpWidget(QWidget* parent = nullptr);

    // Replaces the native file dialog (tests); an empty function restores it.
    static void setFileChooser(std::function<QString()> chooser);
    // Replaces what "Check Update" runs (tests); an empty function restores the update check.
    static void setCheckUpdateHandler(std::function<void()> handler);

    // Browse and Update Now, as their buttons run them.
    void checkUpdate();
    void browse();
    void updateNow();
    // Holds the checked bytes, sends the unit into its loader and hands the
    // held image to the connection page. False when no unit took the write.
    bool startUpdate(const QByteArray& checkedBytes);

    // A download that ended while its unit was away, offered now that one of
    // its variant is connected (loaded, or waiting in its loader).
    static void offerKeptImage(ConnectPageController* controller);
    // The text shown when a checked download is kept for its unit.
    static QString keptText() { return QStringLiteral("The firmware was downloaded and checked. The update will be offered when the %1 is connected."); }

    // The page's own line under the path field that names a refused file and
    // the reason; hidden while nothing was refused.
    QLabel* refusalLine() const { return m_refusal; }
    // What that line says for a refused file (the reason already translated).
    static QString refusedFileText(const QString& path, const QString& reason);

    QLineEdit* pathField() const { return m_path; }
    QLabel* versionLabel() const { return m_version; }
    QAbstractButton* browseButton() const { return m_browse; }
    OutlineButton* updateButton() const { return m_update; }
    OutlineButton* checkButton() const { return m_check; }
    WaitDialog* waitDialog() const { return m_wait; }

private:
    static void tip(const QString& text, const QString& title = QString());
    // Names the refused file on the page (empty reason: clears the line).
    void showRefusal(const QString& path, const QString& reason);
    std::function<void()> acceptHandler();
    static void downloadFinished(QPointer<FirmwareUpWidget> page, const QString& path, const QString& variant);
    // Holds the checked bytes, sends the unit into its loader and hands the held
    // image to the connection page, with wait open until the unit restarts.
    static bool sendToLoader(const QByteArray& checkedBytes, WaitDialog* wait);

    QLineEdit* m_path;
    QLabel* m_refusal;
    QLabel* m_version;
    QAbstractButton* m_browse;
    OutlineButton* m_update;
    OutlineButton* m_check;
    WaitDialog* m_wait;
};
