/*
 * Builds the firmware page and drives an update from a picked file or a finished download to the
 * moment the unit is told to enter its loader. Both routes read the image once, judge those bytes
 * and pass them to sendToLoader(), which holds a private copy, writes the command to the unit and
 * publishes the copy's path in a VNJumpFirmwareEvent. The transfer itself is done elsewhere; the
 * page learns of its end through VNMessageProcessEvent. A download whose unit has gone is kept in
 * FirmwareImageCheck and offered later by offerKeptImage(), which works without the page.
 */
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/widgets/UpdateDot.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Connection/ConnectPageController.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/WaitDialog.h"
#include "Views/Global/WebLinks.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "dialog/DialogFrame.h"
#include "dialog/Toast.h"
#include "dialog/VNAlertWidget.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/PresetLink.h"
#include "net/DownloadFolder.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/VNDevice.h"
#include "usb_tools/VNDeviceManager.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/ImageButton.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

// fromRgba() reads the value as alpha, red, green, blue, so the leading FF makes both greys
// opaque; a plain 0xCCCCCC would be fully transparent.
const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);
const QColor kDim = QColor::fromRgba(0xFF808080);

// Shared by all pages and returned by reference, so setFileChooser() can assign it before a page
// exists. While it is empty, browse() opens the normal file dialog.
std::function<QString()>& chooserSlot()
{
    static std::function<QString()> f;
    return f;
}

// The same arrangement for the update check: a handler stored here replaces the whole of
// checkUpdate(), including its clean-up of the old download.
std::function<void()>& checkSlot()
{
    static std::function<void()> f;
    return f;
}

// An image whose height follows the window and whose width keeps the asset's proportions.
class Picture : public QWidget {
public:
    // designHeight in design units, following the window's height.
    Picture(const QString& asset, double designHeight, QWidget* parent) : QWidget(parent), m_asset(asset)
    {
        setObjectName(asset);
        ScaledSizes::add(this, [this, designHeight](const QSize& window) {
            const int height = qRound(ScreenAdapt::h(designHeight, window));
            const QSize natural = AppImages::naturalSize(m_asset);
            // A 400 by 200 asset at height 150 becomes 400 * 150 / 200 = 300 wide. When the
            // natural size is unknown, twice the height is used, which also keeps the division
            // away from zero.
            const int w = natural.isEmpty() ? height * 2 : natural.width() * height / qMax(1, natural.height());
            setFixedSize(w, height);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppImages::paint(p, m_asset, rect());
    }

private:
    QString m_asset;
};


// The row is returned without a parent layout, so the caller has to add it to one. The host is
// what the scaled margins and spacing are registered with.
QHBoxLayout* indentedRow(QWidget* host)
{
    auto* row = new QHBoxLayout;
    ScaledSizes::margins(host, row, 50, 0, 0, 0);
    ScaledSizes::spacingW(host, row, 16);
    return row;
}

}  // namespace

void FirmwareUpWidget::setFileChooser(std::function<QString()> chooser) { chooserSlot() = std::move(chooser); }
void FirmwareUpWidget::setCheckUpdateHandler(std::function<void()> handler) { checkSlot() = std::move(handler); }

// The wait dialog is created before the body runs because the event handler and the button slots
// below use it without a null test.
FirmwareUpWidget::FirmwareUpWidget(QWidget* parent) : QWidget(parent), m_wait(new WaitDialog(this))
{
    setObjectName(QStringLiteral("FirmwareUpWidget"));
    // The name is read once, so the picture and the second recovery step stay those of the unit
    // connected when the page was built.
    const QString device = vn_functions::connectedDeviceName();
    const GlobalDataStruct& g = GlobalDataStruct::sharedInstance();
    GlobalWidgets& rows = GlobalWidgets::getInstance();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 30, 0, 20);
    ScaledSizes::spacingH(this, col, 14);

    auto* top = indentedRow(this);
    auto* current = DialogFrame::plainLabel(vnTr(QStringLiteral("Current firmware version: ")) + g.firwareVersion,
                                            VNFonts::size15, kGrey, this);
    current->setObjectName(QStringLiteral("currentVersion"));
    top->addWidget(current);
    m_check = new OutlineButton(vnTr(QStringLiteral("Check Update")), kGrey, QColor(), VNFonts::size15, this);
    m_check->setObjectName(QStringLiteral("checkUpdateButton"));
    connect(m_check, &OutlineButton::clicked, this, &FirmwareUpWidget::checkUpdate);
    UpdateCheckFlow::instance().bindButton(m_check, UpdateCheckFlow::Kind::Firmware);
    top->addWidget(m_check);
    // The dot follows the flag, also when a check on this page raises it.
    auto* dot = new UpdateDot(this);
    dot->setObjectName(QStringLiteral("updateDot"));
    // The starting state comes from the flag, since a check may have raised it before this page
    // existed and its outcome signal will not come again.
    dot->setVisible(g.firmwareUpdateAvailable);
    top->addWidget(dot, 0, Qt::AlignTop);
    // The dot is the connection's context object, so Qt drops the connection with the dot and the
    // lambda cannot use a deleted widget.
    connect(&UpdateCheckFlow::instance(), &UpdateCheckFlow::outcome, dot,
            [dot] { dot->setVisible(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable); });
    top->addStretch(1);
    col->addLayout(top);
    col->addWidget(rows.getLine(this));

    col->addWidget(FirmwareUpWidgetState::getText(
        vnTr(QStringLiteral("Please select the firmware file (.bin), and click the \"Update Now\" button.")), 900, kGrey,
        this));
    col->addWidget(FirmwareUpWidgetState::getText(
        vnTr(QStringLiteral("Note: The device will reboot once. A \"Device Disconnected\" message will occur after "
                            "reboot, which is normal. Please wait for a few seconds.")),
        900, kDim, this));

    auto* pathRow = indentedRow(this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathField"));
    ScaledSizes::fixedWidth(m_path, 550);
    m_path->setStyleSheet(QStringLiteral("QLineEdit { color: #CCCCCC; background: transparent; border: 1px solid "
                                         "#666666; border-radius: 4px; padding: 4px 8px; }"));
    // The page is rebuilt when the font size changes; the path is sized as its other texts are.
    QFont pathFont(QString::fromLatin1(VNFonts::family()));
    // setPixelSize() accepts only values above zero, so a size that rounds to 0 is raised to 1.
    pathFont.setPixelSize(qMax(1, qRound(VNFonts::size15)));
    m_path->setFont(pathFont);
    pathRow->addWidget(m_path);
    auto* browse = new ImageButton(QStringLiteral("assets/image/global/global_settings_btn_brow.png"), QString(), kGrey,
                                   VNFonts::size14, this);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setFixedSize(36, 30);
    browse->setCursor(Qt::PointingHandCursor);
    m_browse = browse;
    connect(browse, &QAbstractButton::clicked, this, &FirmwareUpWidget::browse);
    pathRow->addWidget(browse);
    pathRow->addStretch(1);
    col->addLayout(pathRow);

    auto* versionRow = indentedRow(this);
    versionRow->addWidget(DialogFrame::plainLabel(vnTr(QStringLiteral("Firmware Version: ")), VNFonts::size15, kGrey, this));
    m_version = DialogFrame::plainLabel(QString(), VNFonts::size15, kGrey, this);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    // The label starts out empty; the minimum width reserves room so that a short version text
    // does not push the Update Now button along.
    ScaledSizes::minimumWidth(m_version, 120);
    versionRow->addWidget(m_version);
    m_update = new OutlineButton(vnTr(QStringLiteral("Update Now")), kGrey, QColor(), VNFonts::size15, this);
    m_update->setObjectName(QStringLiteral("updateNowButton"));
    connect(m_update, &OutlineButton::clicked, this, &FirmwareUpWidget::updateNow);
    versionRow->addWidget(m_update);
    versionRow->addStretch(1);
    col->addLayout(versionRow);
    col->addWidget(rows.getLine(this));

    col->addWidget(FirmwareUpWidgetState::getText(
        vnTr(QStringLiteral("Please follow the steps below if you can't update firmware for your device:")), 900, kGrey,
        this));
    auto* pictureRow = indentedRow(this);
    pictureRow->addWidget(new Picture(FirmwareUpWidgetState::getUpdateFirwarePath(device), 150, this));
    pictureRow->addStretch(1);
    col->addLayout(pictureRow);
    col->addWidget(FirmwareUpWidgetState::getText(
        vnTr(QStringLiteral("1, Turn the unit off while keeping USB connection.")), 900, kGrey, this));
    const QString step2 = FirmwareUpWidgetState::getFiewareUpdateString(device);
    // A unit without a second step yields an empty string, which is shown as it is and not looked
    // up as a translation key.
    col->addWidget(FirmwareUpWidgetState::getText(step2.isEmpty() ? QString() : vnTr(step2), 900, kGrey, this));
    col->addWidget(FirmwareUpWidgetState::getText(
        vnTr(QStringLiteral("3, Launch Corvane II Editor software and click \"Firmware Update\" button. Browse and "
                            "choose your firmware file in the popped out window, then click \"Update now\". Restart "
                            "your device after updating your firmware, and DONE!")),
        900, kGrey, this));
    auto* linkRow = indentedRow(this);
    auto* link = new LinkLabel(vnTr(QStringLiteral("Download firmware >")), VNFonts::size15, this);
    link->setObjectName(QStringLiteral("downloadLink"));
    // Link availability is read once, when the page is built.
    link->setLinkEnabled(WebLinks::available());
    connect(link, &LinkLabel::clicked, link, [] { WebLinks::open(QStringLiteral("/support/2")); });
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    col->addLayout(linkRow);
    col->addStretch(1);

    // A finished or failed transfer ends the firmware pump and any wait still open.
    GlobalEventBus::instance().on<VNMessageProcessEvent>(this, [this](const VNMessageProcessEvent& e) {
        // Events of kind 1 are passed over, and a hidden page ignores the others too, so it does
        // not touch the device for a transfer it is not showing.
        if (e.kind == 1 || !isVisible())
            return;
        // The unit may already be gone when the event arrives; the wait below is closed all the
        // same.
        if (VNDevice* d = VNDeviceManager::instance().getCurrentDevice())
            d->startJuceCallbackTimer(2, true);
        if (m_wait->isOpen())
            m_wait->close();
    });
}

void FirmwareUpWidget::checkUpdate()
{
    // The handler is copied out of the slot before it is called, so it may replace itself through
    // setCheckUpdateHandler() while running.
    if (const auto fn = checkSlot()) {
        fn();
        return;
    }
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    // This test has to come before the removal below: a running flow may be working on a download
    // of that very name.
    if (flow.isRunning())
        return;
    // An image left by an earlier download goes, whatever this check finds.
    DownloadFolder().remove(QString::fromLatin1(kDownloadName));
    const GlobalDataStruct& g = GlobalDataStruct::sharedInstance();
    flow.start(UpdateCheckFlow::Kind::Firmware, vn_functions::connectedDeviceName(), g.firwareVersion,
               acceptHandler());
}

// The returned handler may run after the page is gone, so it captures a QPointer and no bare this.
// Nothing in it needs the page; the pointer is merely passed on to downloadFinished().
std::function<void()> FirmwareUpWidget::acceptHandler()
{
    QPointer<FirmwareUpWidget> self(this);
    return [self] {
        // The address is the variant's: the image is judged against that variant
        // whether or not its unit is still there when the download ends.
        const QString variant = vn_functions::connectedDeviceName();
        const QUrl url = FirmwareUpWidgetState::getFirmwareUpdateUrl(variant);
        UpdateCheckFlow::instance().download(UpdateCheckFlow::Kind::Firmware, url, QString::fromLatin1(kDownloadName),
                                             FirmwareImageCheck::kMaxImageBytes,
                                             [self, variant](const QString& path) { downloadFinished(self, path, variant); });
    };
}

// Ends in one of three ways: the file is removed and the reason shown, the image is kept for an
// absent unit, or the user is asked whether to update now. The page may be null throughout.
void FirmwareUpWidget::downloadFinished(QPointer<FirmwareUpWidget> page, const QString& path, const QString& variant)
{
    // A downloaded image passes the same check as a picked one before it is
    // offered, on the bytes read here, which are the bytes that will be sent.
    // The image is read through the download folder that was checked, not by its path.
    QByteArray bytes;
    const DownloadFolder folder;
    const DownloadFolder::Read folderRead =
        folder.read(QString::fromLatin1(kDownloadName), FirmwareImageCheck::kMaxImageBytes, &bytes);
    // Being too large is told apart from the other read failures, which are all reported as a
    // storage problem. If the folder itself did not open, the message names the place of that
    // error instead of the file.
    if (folderRead != DownloadFolder::Read::Ok) {
        DownloadFolder().remove(QString::fromLatin1(kDownloadName));
        tip(UpdateCheckFlow::downloadFailedText(folderRead == DownloadFolder::Read::TooLarge
                                                    ? DownloadAnswer::Failure::TooLarge
                                                    : DownloadAnswer::Failure::Storage,
                                                folder.isOpen() ? path : folder.errorWhere()));
        return;
    }
    // The read has already succeeded, so Read::Ok is passed on, and the name test is off because
    // the download's name is chosen by the program and not by the user.
    const FirmwareImageCheck::Refusal refusal =
        FirmwareImageCheck::judge(path, FirmwareImageCheck::Read::Ok, bytes, variant, false);
    if (refusal != FirmwareImageCheck::Refusal::None) {
        DownloadFolder().remove(QString::fromLatin1(kDownloadName));
        tip(vnTr(FirmwareImageCheck::refusalText(refusal)));
        return;
    }
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    // A page that was closed is treated like a missing unit, because startUpdate() needs the
    // page's wait dialog. A different unit counts as missing too: an image for one variant is not
    // offered to another.
    if (!page || device == nullptr || device->name() != variant) {
        // Its unit went away meanwhile: the checked image is kept, and offered
        // when a unit of its variant is connected again.
        FirmwareImageCheck::keepForUnit(bytes, variant);
        tip(vnTr(keptText()).arg(variant), vnTr(QStringLiteral("Download complete.")));
        return;
    }
    GlobalWidgets::getInstance().getUpdateAlert(
        nullptr, vnTr(QStringLiteral("Download complete.")),
        vnTr(QStringLiteral("Download complete, do you want to update the firmware now? ")), false, true, false, nullptr,
        [page, bytes](bool ok) {
            if (ok && page)
                page->startUpdate(bytes);
        });
}

// Works for a controller instead of a page, so a download kept by downloadFinished() can be
// offered when no firmware page is open.
void FirmwareUpWidget::offerKeptImage(ConnectPageController* controller)
{
    QPointer<ConnectPageController> ctl(controller);
    GlobalWidgets::getInstance().getUpdateAlert(
        nullptr, vnTr(QStringLiteral("Download complete.")),
        vnTr(QStringLiteral("Download complete, do you want to update the firmware now? ")), false, true, false, nullptr,
        [ctl](bool ok) {
            // The device is looked up when the user answers, as it may have been unplugged or
            // swapped while the question was open.
            const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
            // The result is a copy of the held image, so its bytes stay valid when sendToLoader()
            // calls hold(), which drops the stored record. It has to be fetched before
            // stopWaiting(), after which keptFor() returns nothing.
            const auto kept = device ? FirmwareImageCheck::keptFor(device->name()) : std::nullopt;
            // Asked once; declined, the file stays in the download folder for a later Update Now.
            FirmwareImageCheck::stopWaiting();
            if (ok && !kept && device) {
                // Its copy changed since it was checked: it is not sent, and the user is told.
                tip(vnTr(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::Changed)));
                return;
            }
            if (!ok || !kept || !ctl)
                return;
            // A unit already in its loader needs no restart command, so the transfer starts
            // straight from the private copy, which keptFor() has just compared with the checked
            // bytes.
            if (ctl->status() == ConnectionStatus::connected_Firmware) {
                ctl->startFirmwareTransfer(kept->path);
                return;
            }
            // The wait lives with the controller; the restart's clean-up closes it.
            auto* wait = new WaitDialog(ctl.data());
            // On failure the wait was never opened and nobody else will close it, so it is deleted
            // here. On success it stays, with the controller as its parent.
            if (!sendToLoader(kept->bytes, wait))
                wait->deleteLater();
        });
}

// An empty title falls back to the translated "Firmware Update".
void FirmwareUpWidget::tip(const QString& text, const QString& title)
{
    // The page's notices and refusals: the dialog factory's tip alert, "OK" only.
    VNAlertWidget::getInstance().getTipAlert(nullptr, title.isEmpty() ? vnTr(QStringLiteral("Firmware Update")) : title,
                                             text, {}, false);
}

// Browse only fills in the path and version. The bytes read here are dropped again, and
// updateNow() reads the file anew.
void FirmwareUpWidget::browse()
{
    // An open wait means a choice or an update is already in progress; a second click is ignored.
    if (m_wait->isOpen())
        return;
    // The wait dialog covers the file dialog and the read; nothing times it out here.
    m_wait->open(24 * 3600 * 1000, {});
    const QString path = chooserSlot() ? chooserSlot()()
                                       : QFileDialog::getOpenFileName(window(), QString(), QString(), QString());
    // Cancelling leaves the earlier path and version as they were, but the wait has to be closed
    // or the page would stay blocked.
    if (path.isEmpty()) {
        m_wait->close();
        return;
    }
    QByteArray bytes;
    const FirmwareImageCheck::Read read = FirmwareImageCheck::readImage(path, &bytes);
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    const FirmwareImageCheck::Refusal refusal = FirmwareUpWidgetState::browseVerdict(path, read, bytes, device);
    m_wait->close();
    // A refused file leaves both fields unchanged, so the version shown is not that of an image
    // that failed the checks.
    if (refusal != FirmwareImageCheck::Refusal::None) {
        ExToast::showErrorToast(vnTr(FirmwareImageCheck::refusalText(refusal)));
        return;
    }
    m_path->setText(path);
    m_version->setText(FirmwareImageCheck::versionLabel(bytes));
    update();
}

// The path field can be edited by hand and the file may have changed since Browse, so nothing
// found there is relied on: reading and judging start over.
void FirmwareUpWidget::updateNow()
{
    if (m_wait->isOpen())
        return;
    // Read once: every test runs on these bytes, and these bytes are sent.
    const QString path = m_path->text();
    QByteArray bytes;
    const FirmwareImageCheck::Read read =
        path.isEmpty() ? FirmwareImageCheck::Read::NotAFile : FirmwareImageCheck::readImage(path, &bytes);
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    // An empty path still goes through the verdict, so that case gets its text from refusalText()
    // like the others.
    const FirmwareImageCheck::Refusal refusal = FirmwareUpWidgetState::updateVerdict(path, read, bytes, device);
    if (refusal != FirmwareImageCheck::Refusal::None) {
        tip(vnTr(FirmwareImageCheck::refusalText(refusal)));
        return;
    }
    startUpdate(bytes);
}

// For bytes that have passed the checks; they are not judged again here. The page's own wait
// dialog shows the progress.
bool FirmwareUpWidget::startUpdate(const QByteArray& checkedBytes)
{
    if (VNDeviceManager::instance().getCurrentDevice() == nullptr)
        return false;
    return sendToLoader(checkedBytes, m_wait);
}

// The order is private copy, command to the unit, wait, event. True means the command was written
// and the path published, not that the transfer succeeded; false means the wait was not opened and
// no event was sent.
bool FirmwareUpWidget::sendToLoader(const QByteArray& checkedBytes, WaitDialog* wait)
{
    const VNDevice* device = VNDeviceManager::instance().getCurrentDevice();
    if (device == nullptr)
        return false;
    // The connection page sends the private copy of exactly these bytes.
    const QString held = FirmwareImageCheck::hold(checkedBytes, device->name());
    if (held.isEmpty()) {
        tip(vnTr(FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::NoPrivateCopy)));
        return false;
    }
    if (!PresetLink::write(kEnterUpdateMode, QByteArray())) {
        // The unit did not get the command, so the copy made a moment ago is deleted and no image
        // stays held for a loader that will not appear.
        FirmwareImageCheck::releaseHeld();
        return false;
    }
    // The wait is opened before the event goes out, so a listener that reacts at once and ends the
    // wait finds it open.
    wait->open(kUpdateWaitMs, [] {
        ExToast::showErrorToast(vnTr(QStringLiteral("Data transfer timeout. Please try again.")));
        // The user was told it failed: a loader that turns up later must not
        // start a transfer on its own.
        GlobalEventBus::instance().fire(VNJumpFirmwareEvent{QString()});
    });
    // The event carries the path of the private copy, not of the file the user picked, so later
    // changes to that file do not matter.
    GlobalEventBus::instance().fire(VNJumpFirmwareEvent{held});
    return true;
}
