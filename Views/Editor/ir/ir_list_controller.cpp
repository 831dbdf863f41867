/*
 * Keeps one process-wide holder of the user IR list and refills it whenever the catalogue signals
 * a change. Listeners hear of it through irListChanged.
 */
#include "Views/Editor/ir/ir_list_controller.h"

#include <QPointer>

#include "model/catalogue/VNModelManagerCenter.h"

namespace {
QPointer<ir_list_controller>& registered()
{
    static QPointer<ir_list_controller> controller;
    return controller;
}
}  // namespace

ir_list_controller* ir_list_controller::find() { return registered().data(); }

ir_list_controller* ir_list_controller::registerIfMissing()
{
    if (!registered())
        registered() = new ir_list_controller;  // lives for the rest of the run
    return registered().data();
}

void ir_list_controller::followCatalogue(VNModelManagerCenter* catalogue)
{
    static QPointer<VNModelManagerCenter> followed;
    if (!catalogue || followed == catalogue)
        return;
    followed = catalogue;
    QObject::connect(catalogue, &VNModelManagerCenter::userIRListChanged, catalogue, [catalogue] {
        ir_list_controller* c = registerIfMissing();
        // Clearing first makes the next call emit even when the names are unchanged, since
        // setIrList drops an equal non-empty list. Listeners therefore see an empty list, then the
        // new one.
        c->setIrList({});
        c->setIrList(catalogue->userIRList());
    });
}

void ir_list_controller::setIrList(const QList<VNUserIR>& list)
{
    if (m_irList == list && !list.isEmpty())
        return;
    m_irList = list;
    Q_EMIT irListChanged();
}
