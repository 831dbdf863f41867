#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The help page's log export: a systemLog reply is taken only when the user
// asked for it on this page and no reply has been taken since. The wish ends
// with the reply, a time-out, the page going or the unit going.
class DeviceLogExport : public QObject {
    Q_OBJECT
public:
    enum class Outcome { NotAsked, Cancelled, Saved, Failed };
    static constexpr int kTimeoutMs = 10000;

    explicit DeviceLogExport(QObject* parent = nullptr);

    // Sends the request; false (nothing pending) without a unit.
    bool ask();
    bool pending() const { return m_pending; }
    void drop();

    // A systemLog reply. Asks for a folder only when the reply is one we wait
    // for and holds the 4 leading bytes; shows the outcome's toast.
    Outcome take(const QByteArray& reply);

    // The folder picker (an empty text: cancelled); tests put their own.
    using FolderChooser = std::function<QString()>;
    static void setFolderChooser(FolderChooser chooser);
    QString lastPath() const { return m_lastPath; }

private:
    bool m_pending = false;
    QTimer* m_timer;
    QString m_lastPath;
};
