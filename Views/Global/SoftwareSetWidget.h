#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

// The editor's own settings: font size and accent colour (applied at once and
// stored), the language (stored, applied at the next start), the version with
// the check for a newer editor, and the link to the maker's about page.
class SoftwareSetWidget : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareSetWidget(QWidget* parent = nullptr);

    // What the language row shows for a stored value: "中文" only for "zh".
    static int languagePosition(const QString& stored);
    // Stored values outside their lists fall back to the defaults.
    static int shownFontSize(int stored);
    static qint64 shownColor(qint64 stored);

    // The "Check Update" button runs this; without one it is shown disabled.
    static void setCheckUpdateHandler(std::function<void()> handler);

    void redraw();

private:
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};
