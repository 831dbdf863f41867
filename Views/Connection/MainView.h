#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class VNAppBar;
class QVBoxLayout;

// The loaded unit's view: the app bar over the page area, which follows the shared
// page index; on a first run, the tips overlay lies over everything until "OK".
class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(const QString& deviceName, QWidget* parent = nullptr);

    VNAppBar* appBar() const { return m_bar; }
    QWidget* currentPage() const { return m_page; }
    QWidget* tipsOverlay() const { return m_tips; }

    static QString tipsImagePath();

Q_SIGNALS:
    // The user closed the first-run tips (stored already).
    void tipsClosed();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void showPage(int index);
    // What a kept page was built for: the text size and the accent colour.
    struct Look {
        double fontOffset;
        QRgb accent;
        bool operator==(const Look&) const = default;
    };
    static Look currentLook();

    VNAppBar* m_bar;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_tips;
    // The kept editor and settings pages (either may be hidden), and the look
    // each was built for.
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_settings;
    Look m_editorLook{};
    Look m_settingsLook{};
};
