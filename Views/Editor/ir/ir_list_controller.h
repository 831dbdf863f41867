#pragma once

#include <QList>
#include <QObject>

#include "model/catalogue/VNUserIR.h"

class VNModelManagerCenter;

// The user IR names the IR pages list, one entry per user slot in slot order,
// as the unit last reported them. One per process once registered; it follows
// the catalogue's user IR list from then on.
class ir_list_controller : public QObject {
    Q_OBJECT
public:
    ir_list_controller() = default;

    // The registered controller, or null before the first one.
    static ir_list_controller* find();
    // The registered controller; registers an empty one when there is none.
    static ir_list_controller* registerIfMissing();
    // Every change of the catalogue's user IR list from now on lands in the
    // registered controller (registered at the first change).
    static void followCatalogue(VNModelManagerCenter* catalogue);

    const QList<VNUserIR>& irList() const { return m_irList; }
    void setIrList(const QList<VNUserIR>& list);

Q_SIGNALS:
    void irListChanged();

private:
    QList<VNUserIR> m_irList;
};
