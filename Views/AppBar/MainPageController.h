#pragma once

#include <QObject>

// The one shared page index of the main view: 0 preset editor, 1 patch management,
// 2 global settings. The connection page registers it first; the app bar finds it.
class MainPageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
public:
    // Registration returns the instance already there, or makes one (index 0).
    static MainPageController& instance();

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index);

Q_SIGNALS:
    void pageIndexChanged(int index);

private:
    MainPageController() = default;
    int m_pageIndex = 0;
};
