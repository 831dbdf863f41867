/*
 * Turns notices and connection changes from the global event bus into calls on the provider and
 * its preset control. A factory reset requests the name list at once, then runs two one-shot
 * timers in turn: the first requests the drum settings and starts the second, which loads the
 * preset list. Losing the connection stops both, so no pending step goes out afterwards.
 */
#include "Views/Editor/EditorReactions.h"

#include "dialog/DialogHelper.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/EffectChainProvider.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

EditorReactions::EditorReactions(EffectChainProvider* provider)
    : QObject(provider)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("editorReactions"));
    m_drum.setSingleShot(true);
    m_list.setSingleShot(true);
    connect(&m_drum, &QTimer::timeout, this, [this] {
        m_provider->presetControl().requestDrumSettings();
        // The second delay starts only here, so at 1000 ms each the list load comes about 2000 ms
        // after the reset.
        m_list.start(m_followUpMs);
    });
    connect(&m_list, &QTimer::timeout, this, [this] { m_provider->presetControl().startLoadPresetList(); });
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        onNotice(static_cast<quint32>(e.address), e.status);
    });
    GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(this, [this](const VNDeviceStateChangeEvent& e) {
        if (e.status == ConnectionStatus::notConnected)
            stopFollowUps();
    });
}

EditorReactions* EditorReactions::ensure(EffectChainProvider* provider)
{
    if (!provider)
        return nullptr;
    // The constructor makes the provider the parent, so this lookup finds an earlier instance, and
    // the provider deletes it with itself.
    if (auto* existing = provider->findChild<EditorReactions*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new EditorReactions(provider);
}

void EditorReactions::stopFollowUps()
{
    m_drum.stop();
    m_list.stop();
}

void EditorReactions::onNotice(quint32 address, int status)
{
    auto& control = m_provider->presetControl();
    switch (address) {
    case MessageAddress::presetData:
        control.setSelectModelIndex(0);
        m_provider->setOperateCancelClick();
        break;
    case MessageAddress::factoryReset:
        control.requestUserIrNameList();
        // A repeated reset may arrive while the list load is pending; stopping it and restarting
        // the drum timer runs the sequence once, from the beginning.
        m_list.stop();
        m_drum.start(m_followUpMs);
        break;
    case MessageAddress::dspOverload:
        // The guarded pointer turns null once the dialog is destroyed, so a later notice can open
        // a new one. Notices dropped here are not kept for later.
        if (status != 1 || m_caution || !m_pageShown)
            return;
        {
            DialogHelper::PromptOptions options;
            options.ifCancelBtn = false;
            options.barrierDismissible = false;
            m_caution = DialogHelper::textPromptDialog(
                [] {}, vnTr(QStringLiteral("System overload !\n Please try to reorganize your effect chain !")),
                vnTr(QStringLiteral("CAUTION")), options);
        }
        break;
    default:
        break;
    }
}
