#pragma once

#include <QWidget>

class QBoxLayout;
class SearchBarWidget;

// Main page 1: the layout of a preset management view holding fixed sample
// rows. No control of it has an effect and it reads nothing from the unit; no
// tab of the app bar leads here.
class PatchManage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSampleRows = 10;

    explicit PatchManage(QWidget* parent = nullptr);

    SearchBarWidget* searchBar() const { return m_search; }
    QWidget* frame() const { return m_frame; }
    QWidget* lowerFrame() const { return m_lower; }
    QList<QWidget*> iconButtons() const { return m_icons; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    SearchBarWidget* m_search = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_lower = nullptr;
    QWidget* m_list = nullptr;
    QList<QWidget*> m_icons;
};
