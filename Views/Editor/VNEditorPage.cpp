#include "Views/Editor/VNEditorPage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Editor/chain/EffectChainWidget.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "provider/EffectChainProvider.h"
#include "provider/Provider.h"

VNEditorPage::VNEditorPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VNEditorPage"));
    // The page is parented before it is built, so the root's provider is found.
    EffectChainProvider* provider = Consumer::get<EffectChainProvider>(parent);
    if (!provider)
        return;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    m_chain = new EffectChainWidget(provider, this);
    m_chain->setFixedHeight(m_chain->sizeHint().height());
    row->addStretch(1);
    row->addWidget(m_chain, 4);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(2);

    // A new preset starts at its first slot with no node selected; outside
    // scene 0 nothing of the routing can be edited, so no node stays selected.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [provider](const VNMessageNoticeEvent& e) {
        auto& control = provider->presetControl();
        const auto address = static_cast<quint32>(e.address);
        if (address == MessageAddress::presetData) {
            control.setSelectModelIndex(0);
            provider->setOperateCancelClick();
        } else if (address == MessageAddress::currentScene && control.scene != 0) {
            provider->setOperateCancelClick();
        }
    });
}
