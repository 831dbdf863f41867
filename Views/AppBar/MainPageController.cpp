/*
 * Keeps the shared page index in one object that is created on first use and never destroyed.
 */
#include "Views/AppBar/MainPageController.h"

MainPageController& MainPageController::instance()
{
    static MainPageController* c = new MainPageController;
    return *c;
}

void MainPageController::setPageIndex(int index)
{
    if (index == m_pageIndex)
        return;
    // Stored before the signal, because the slots read pageIndex() back.
    m_pageIndex = index;
    Q_EMIT pageIndexChanged(index);
}
