#include "Views/Connection/ConnectPageController.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include "Views/AppBar/MainPageController.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "model/files/VNUserFile.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/UiLog.h"


ConnectPageController::Services ConnectPageController::presetControlServices()
{
    auto pc = [] { return &VNModelPresetControl::sharedInstance(); };
    Services s;
    s.requestSoftState = [pc] { pc()->requestSoftState(); };
    s.requestCurretIndex = [pc] { pc()->requestCurretIndex(); };
    s.requesetCurretScene = [pc] { pc()->requesetCurretScene(); };
    s.startLoadPresetList = [pc] { pc()->startLoadPresetList(); };
    s.requestFirwareVersion = [pc] { pc()->requestFirwareVersion(); };
    s.requestDrumSettings = [pc] { pc()->requestDrumSettings(); };
    s.requestPersetStar = [pc] { pc()->requestPersetStar(); };
    s.requestUserIrNameList = [pc] { pc()->requestUserIrNameList(); };
    s.requestAlgTimes = [pc] { pc()->requestAlgTimes(); };
    s.presetListEmpty = [pc] { return pc()->presetList.isEmpty(); };
    s.resetForDisconnect = [pc] {
        VNModelPresetControl* control = pc();
        control->copiedPresetIndex = -1;
        if (control->currentPreset)
            control->currentPreset->change = 0;
        control->presetList.clear();
    };
    return s;
}

ConnectPageController::ConnectPageController(QObject* parent) : ConnectPageController(presetControlServices(), parent)
{
}

ConnectPageController::ConnectPageController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &ConnectPageController::stepTimedOut);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (m_phase == TransferPhase::Sending)
            setPhase(TransferPhase::Waiting);
    });
}

void ConnectPageController::setPhase(TransferPhase phase)
{
    if (phase == TransferPhase::Waiting || phase == TransferPhase::Sending)
        m_stallTimer->start(VNLinkTiming::ms(kStallMs));
    else
        m_stallTimer->stop();
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT transferPhaseChanged(phase);
}

void ConnectPageController::offerKeptFirmware()
{
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    if (device && FirmwareImageCheck::keptChangedFor(device->name())) {
        // Not sent, and said: the image must be downloaded again.
        FirmwareImageCheck::releaseHeld();
        Q_EMIT showToast(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::Changed));
        return;
    }
    if (device && FirmwareImageCheck::keptFor(device->name()))
        Q_EMIT keptFirmwareReady();
}

void ConnectPageController::setSilentUnit(const QString& name)
{
    if (name == m_silentUnit)
        return;
    m_silentUnit = name;
    Q_EMIT silentUnitChanged(name);
}

ConnectPageController::~ConnectPageController() = default;

void ConnectPageController::initState()
{
    if (m_started)
        return;
    m_started = true;
    GlobalEventBus& bus = GlobalEventBus::instance();
    bus.on<VNJumpFirmwareEvent>(this, [this](const VNJumpFirmwareEvent& e) { onJumpFirmware(e); });
    // The guidance kept over our own drop of a silent unit waits for the scan
    // to find that unit again; a scan that finds none means it was unplugged
    // meanwhile (even before our drop was told), and the guidance goes with it.
    connect(&VNDeviceManager::instance(), &VNDeviceManager::scanFoundNoUnit, this,
            [this] { setSilentUnit(QString()); });
    VNDeviceManager::instance().startScanTimer();
    bus.on<VNDeviceStateChangeEvent>(this, [this](const VNDeviceStateChangeEvent& e) { onStateChange(e); });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) { onNotice(e); });
    bus.on<VNMessageProcessEvent>(this, [this](const VNMessageProcessEvent& e) { onProcess(e); });
}

void ConnectPageController::setStatus(ConnectionStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void ConnectPageController::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void ConnectPageController::onStateChange(const VNDeviceStateChangeEvent& e)
{
    qCDebug(lcUi).noquote() << "VNDeviceStateChangeEvent status:" + connectionStatusText(e.status);
    if (e.status == ConnectionStatus::notConnected) {
        setStatus(ConnectionStatus::notConnected);
        disconnectCleanup();
        return;
    }
    setStatus(e.status);
    if (e.status == ConnectionStatus::connecting && !m_loaded) {
        m_answered = false;
        MainPageController::instance().setPageIndex(0);
        m_pollCount = 0;
        setProgress(0);
        stopPoll();
        m_pollTimer = new QTimer(this);
        // A coarse timer may fire each tick up to 5 % early or late, and the
        // chain waits for the fifth: the polls keep their 200 ms exactly.
        m_pollTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pollTimer, &QTimer::timeout, this, &ConnectPageController::pollTick);
        m_pollTimer->start(VNLinkTiming::ms(VNLinkTiming::softStatePollMs));
    }
}

void ConnectPageController::pollTick()
{
    m_services.requestSoftState();
    if (m_pollCount > kPollsBeforeChain) {
        stopPoll();
        startChain();
    }
    ++m_pollCount;
}

void ConnectPageController::stopPoll()
{
    if (m_pollTimer == nullptr)
        return;
    m_pollTimer->stop();
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
}

void ConnectPageController::startChain()
{
    m_chainActive = true;
    if (m_silentUnit.isEmpty()) {
        m_loadingShown = true;
        Q_EMIT showLoadingDialog();
    }
    m_services.requestCurretIndex();
    expect(MessageAddress::currentPresetIndex, m_services.requestCurretIndex);
}

void ConnectPageController::expect(int32_t address, std::function<void()> resend)
{
    if (!m_chainActive)
        return;
    m_expected = address;
    m_resend = std::move(resend);
    m_attempts = 0;
    m_stepTimer->start(stepTimeoutMs());
}

int ConnectPageController::stepTimeoutMs() const
{
    return m_stepTimeoutOverrideMs > 0 ? m_stepTimeoutOverrideMs : VNLinkTiming::deadlineMs(kChainStepTimeoutMs);
}

void ConnectPageController::stepTimedOut()
{
    if (!m_chainActive)
        return;
    if (m_attempts < kChainResends) {
        ++m_attempts;
        qCDebug(lcUi).noquote() << "start-up reply" << QString::number(m_expected, 16) << "missing, asking again ("
                           << m_attempts << ")";
        if (m_resend)
            m_resend();
        m_stepTimer->start(stepTimeoutMs());
        return;
    }
    qWarning().noquote() << "start-up reply" << QString::number(m_expected, 16)
                         << "never came; dropping the connection for a new attempt";
    stopChain();
    closeLoading();
    const bool toldBefore = !m_silentUnit.isEmpty();
    if (!m_answered) {
        // Attached, yet not one reply: the unit is in a state the editor cannot
        // talk to (its boot loader, or stuck). The page says so and what to do;
        // later attempts run quietly under that guidance, without the spinner.
        VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
        setSilentUnit(device ? device->name() : QStringLiteral("Corvane II"));
    }
    if (!toldBefore)
        Q_EMIT showTimeoutText(timeoutText());
    // The next scan finds the unit again and runs the chain from the start.
    VNDeviceManager& manager = VNDeviceManager::instance();
    if (VNDevice* device = manager.getCurrentDevice()) {
        m_droppingSilent = !m_silentUnit.isEmpty();
        manager.disConnectDevice(device);
    }
}

void ConnectPageController::stopChain()
{
    m_chainActive = false;
    m_expected = 0;
    m_resend = nullptr;
    m_stepTimer->stop();
}

void ConnectPageController::closeLoading()
{
    if (!m_loadingShown)
        return;
    m_loadingShown = false;
    Q_EMIT closeLoadingDialog();
}

void ConnectPageController::finishChain()
{
    stopChain();
    closeLoading();
    m_loaded = true;
    setStatus(ConnectionStatus::connected);
    setPhase(TransferPhase::Idle);
    if (m_announceVersion) {
        m_announceVersion = false;
        Q_EMIT showSuccessToast(vnTr(transferDoneText()).arg(m_firmwareVersion));
    }
    offerKeptFirmware();
}

void ConnectPageController::onNotice(const VNMessageNoticeEvent& e)
{
    if (!m_shown)
        return;
    if (!m_answered) {
        m_answered = true;
        setSilentUnit(QString());
    }
    const int32_t a = e.address;
    if (a == MessageAddress::softStatePing) {
        enterFirmwareMode();
        return;
    }
    // Only a reply the chain waits for moves its step on; the same address
    // asked for by another page is handled by the rules below alone.
    const bool awaited = m_chainActive && a == m_expected;

    switch (a) {
    case MessageAddress::currentPresetIndex:
        // The dispatcher asks for the preset itself; a resend starts over here.
        if (awaited)
            expect(MessageAddress::presetData, m_services.requestCurretIndex);
        break;
    case MessageAddress::presetData:
        if (awaited)
            expect(MessageAddress::currentScene, m_services.requesetCurretScene);
        break;
    case MessageAddress::currentScene:
        advance(awaited, m_services.startLoadPresetList, MessageAddress::presetList);
        break;
    case MessageAddress::presetList:
        advance(awaited, m_services.requestFirwareVersion, MessageAddress::firmwareVersion);
        break;
    case MessageAddress::firmwareVersion:
        m_firmwareVersion = VNBaseDefine::getDataString(e.data);
        advance(awaited, m_services.requestDrumSettings, MessageAddress::drumSettings);
        if (VNDeviceManager::firmwareSupportsHeartbeat(m_firmwareVersion))
            VNDeviceManager::instance().startHeartbeat();
        break;
    case MessageAddress::drumSettings:
        advance(awaited, m_services.requestPersetStar, MessageAddress::presetModified);
        break;
    case MessageAddress::presetModified:
        // The flag is also asked for after every preset and announced by the
        // unit unasked; only the chain's own request moves the chain on.
        if (!awaited)
            break;
        qCDebug(lcUi) << "Request IR name....";
        advance(awaited, m_services.requestUserIrNameList, MessageAddress::irNames);
        break;
    case MessageAddress::irNames:
        if (vn_functions::compareVersion(m_firmwareVersion, QStringLiteral("V1.0.3")) == 1) {
            qCDebug(lcUi) << "requestAlgTimes....";
            m_services.requestAlgTimes();
        }
        if (!m_loaded) {
            if (!m_services.presetListEmpty())
                finishChain();
            else if (awaited)
                // The list never arrived whole: its request is what the
                // chain still needs, and a time-out asks for it again.
                expect(MessageAddress::presetList, m_services.startLoadPresetList);
        }
        break;
    default:
        break;
    }
}

void ConnectPageController::advance(bool awaited, const std::function<void()>& request, int32_t next)
{
    // Once loaded, other pages ask for these addresses too; that restarts nothing.
    if (m_loaded)
        return;
    request();
    if (awaited)
        expect(next, request);
}

void ConnectPageController::enterFirmwareMode()
{
    stopPoll();
    stopChain();
    // The loader answered below the loading dialog: the chain will not run.
    closeLoading();
    setStatus(ConnectionStatus::connected_Firmware);
    if (m_firmwarePath.isEmpty()) {
        offerKeptFirmware();
        return;
    }
    const QString path = m_firmwarePath;
    m_firmwarePath.clear();
    Q_EMIT firmwarePathChanged(false);
    startFirmwareTransfer(path);
}

bool ConnectPageController::deviceAttached() const
{
    return VNDeviceManager::instance().getCurrentDevice() != nullptr;
}

bool ConnectPageController::isDeviceFirmware(const QByteArray& fileBytes) const
{
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    if (device == nullptr)
        return false;
    return device->isDeviceFirmware(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fileBytes.constData()),
                                 static_cast<std::size_t>(fileBytes.size())));
}

bool ConnectPageController::readFirmwareFile(const QString& path, QByteArray* bytes)
{
    // The extension is checked as written: "BIN" is not taken for a firmware image.
    // A pipe or a device picked by mistake is refused at once, never waited on
    // or read without end.
    return FirmwareImageCheck::hasBinSuffix(path) &&
           FirmwareImageCheck::readImage(path, bytes) == FirmwareImageCheck::Read::Ok;
}

ConnectPageController::FirmwareStart ConnectPageController::startFirmwareTransfer(const QString& path)
{
    VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    if (device == nullptr) {
        Q_EMIT showToast(noDeviceText());
        return FirmwareStart::NoDevice;
    }
    // One read, one judgement, and the bytes judged are the bytes sent: a held
    // image is taken from memory, any other file is read once and held.
    using namespace FirmwareImageCheck;
    QByteArray bytes;
    Refusal refusal = Refusal::None;
    if (const auto held = heldAt(path)) {
        bytes = held->bytes;
        refusal = judge(path, Read::Ok, bytes, device->name(), false);
    } else {
        const Read read = readImage(path, &bytes);
        refusal = judge(path, read, bytes, device->name(), true);
    }
    QString sendPath;
    if (refusal == Refusal::None) {
        sendPath = heldAt(path) ? path : hold(bytes, device->name());
        if (sendPath.isEmpty())
            refusal = Refusal::NoPrivateCopy;
    }
    if (refusal != Refusal::None) {
        Q_EMIT showToast(refusalText(refusal));
        return refusal == Refusal::WrongVariant ? FirmwareStart::Incompatible : FirmwareStart::NotAnImage;
    }
    setProgress(0);
    setPhase(TransferPhase::Waiting);
    device->startJuceCallbackTimer(2);
    if (device->startUpdateFirmware(sendPath) < 0) {
        // The device already stopped its firmware pump and reported a failed
        // transfer, which sets the progress back to 0.
        return FirmwareStart::Refused;
    }
    return FirmwareStart::Started;
}

void ConnectPageController::onProcess(const VNMessageProcessEvent& e)
{
    if (!m_shown)
        return;
    if (e.kind == 1) {
        if (e.total != 0) {
            setProgress(static_cast<double>(e.value) / e.total * 100.0);
            setPhase(TransferPhase::Sending);
        }
        return;
    }
    stopFirmwarePump();
    if (e.kind == 0) {
        // The unit took the image; the private copy has served.
        FirmwareImageCheck::releaseHeld();
        m_announceVersion = true;
        setPhase(TransferPhase::Finished);
        return;
    }
    setProgress(0);
    setPhase(TransferPhase::Failed);
    Q_EMIT showToast(transferFailedText());
}

void ConnectPageController::stopFirmwarePump()
{
    if (VNDevice* device = VNDeviceManager::instance().getCurrentDevice())
        device->startJuceCallbackTimer(2, true);
}

void ConnectPageController::onJumpFirmware(const VNJumpFirmwareEvent& e)
{
    m_firmwarePath = e.path;
    Q_EMIT firmwarePathChanged(!m_firmwarePath.isEmpty());
}

void ConnectPageController::disconnectCleanup()
{
    qCDebug(lcUi) << "Disconnect";
    // Our own drop of a silent unit keeps the guidance up until the next scan
    // (see initState); a unit that went away by itself takes it along.
    if (!m_droppingSilent)
        setSilentUnit(QString());
    m_droppingSilent = false;
    Q_EMIT clearCopyData();
    Q_EMIT clearPresetSearch();
    stopPoll();
    stopChain();
    if (m_services.resetForDisconnect)
        m_services.resetForDisconnect();
    setProgress(0);
    m_loaded = false;
    // A unit that leaves in the middle of a transfer did not take the image.
    if (m_phase == TransferPhase::Waiting || m_phase == TransferPhase::Sending) {
        setPhase(TransferPhase::Failed);
        Q_EMIT showToast(transferFailedText());
    }
    closeLoading();
    Q_EMIT closeRoutesAboveFirst();
}
