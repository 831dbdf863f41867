/*
 * Shows a unit that is in its update loader, and how far a firmware transfer has come. The
 * constructor lays out all the widgets once. The three setters each store one input, progress,
 * waiting file or transfer phase, and then call refresh(), which works out the visible state from
 * all three together, so the setters may be called in any order. A click on the button is only
 * passed on as a signal; the view starts no transfer itself.
 */
#include "Views/Connection/UpdateFirmwareView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Connection/ConnectViewParts.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ImageButton.h"
#include "vn_components_package/ScreenAdapt.h"

// The name must match exactly. Any name other than the two tested, an empty one included, gets the
// stage picture.
QString UpdateFirmwareView::getCollectImagePath1(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("assets/image/Connect/connect_img_stomp 1.png");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("assets/image/Connect/connect_img_corvane ii.png");
    return QStringLiteral("assets/image/Connect/connect_img_stage 1.png");
}

// Makes the same choice as getCollectImagePath1() for the right-hand picture; a new model needs a
// branch in both, or it shows a mixed pair.
QString UpdateFirmwareView::getCollectImagePath2(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("assets/image/Connect/connect_img_stomp 2.png");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("assets/image/Connect/connect_device_corvane ii.png");
    return QStringLiteral("assets/image/Connect/connect_img_stage 2.png");
}

UpdateFirmwareView::UpdateFirmwareView(const QString& deviceName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updateFirmwarePage"));
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    auto* pics = new QHBoxLayout;
    pics->addStretch(1);
    pics->addWidget(ConnectViewParts::picture(getCollectImagePath1(deviceName), QSize(200, 130), this));
    pics->addSpacing(20);
    pics->addWidget(ConnectViewParts::picture(getCollectImagePath2(deviceName), QSize(200, 130), this));
    pics->addStretch(1);
    col->addLayout(pics);
    col->addSpacing(20);
    col->addWidget(ConnectViewParts::plainText(vnTr(QStringLiteral("Device Connected")), VNFonts::size20,
                                               QColor(Qt::white), this));
    col->addSpacing(12);
    m_updating = ConnectViewParts::plainText(
        vnTr(QStringLiteral("Updating, please keep the device connected and do not shut down")), VNFonts::size14,
        QColor::fromRgba(0xFFCCCCCC), this);
    col->addWidget(m_updating);
    m_bar = new UpdateProgressBar(this);
    col->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_note = ConnectViewParts::plainText(QString(), VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), this);
    m_note->setObjectName(QStringLiteral("transferNote"));
    m_note->setWordWrap(true);
    col->addSpacing(8);
    col->addWidget(m_note, 0, Qt::AlignHCenter);
    auto* button = new ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"),
                                   vnTr(QStringLiteral("Firmware Update")), VNColors::app_main, VNFonts::size14, this);
    button->setObjectName(QStringLiteral("firmwareUpdateButton"));
    button->setFixedSize(200, 40);
    m_button = button;
    // The click changes nothing in the view: the button stays until a setter brings in a state
    // that hides it.
    connect(m_button, &QAbstractButton::clicked, this, &UpdateFirmwareView::firmwareUpdateRequested);
    col->addSpacing(12);
    col->addWidget(m_button, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* hint = ConnectViewParts::plainText(
        vnTr(QStringLiteral("If the device is not connected for a long time, please try restarting the device or software.")),
        VNFonts::size14, QColor::fromRgba(0xFF999999), this);
    hint->setWordWrap(true);
    // Seven tenths of the window's width, following it.
    ScreenAdapt::follow(this, [this, hint](const QSize& window) {
        // refresh() measures the note's wrapped height against this width.
        m_note->setFixedWidth(int(window.width() * 0.7));
        hint->setFixedWidth(int(window.width() * 0.7));
    });
    col->addWidget(hint, 0, Qt::AlignHCenter);
    col->addStretch(1);
    // This must come after all the widgets exist, since refresh() uses four of them through their
    // pointers. With the initial values it leaves the button showing and hides the bar, the note
    // and the updating line.
    refresh();
}

// The value is a percentage, and 0 means that no transfer is under way. It is stored as given;
// only the bar clamps it.
void UpdateFirmwareView::setProgress(double progress)
{
    m_progress = progress;
    refresh();
}

// A waiting file only hides the button; the bar and the note do not depend on it.
void UpdateFirmwareView::setFirmwarePathWaiting(bool waiting)
{
    m_pathWaiting = waiting;
    refresh();
}

void UpdateFirmwareView::setTransferPhase(ConnectPageController::TransferPhase phase)
{
    m_phase = phase;
    refresh();
}

QString UpdateFirmwareView::noteText() const { return m_note->isHidden() ? QString() : m_note->text(); }

bool UpdateFirmwareView::buttonShown() const { return !m_button->isHidden(); }
bool UpdateFirmwareView::progressShown() const { return !m_bar->isHidden(); }

// Sets every changing widget anew on each call instead of tracking what changed, so repeated calls
// with the same inputs give the same result.
void UpdateFirmwareView::refresh()
{
    using Phase = ConnectPageController::TransferPhase;
    // While waiting, the progress may still be 0; the phase alone then brings up the bar, at 0%.
    const bool busy = m_phase == Phase::Waiting || m_phase == Phase::Sending;
    // Progress counts without a phase too: 50 while Idle still shows the bar and the updating
    // line.
    const bool running = m_progress != 0 || busy;
    m_updating->setVisible(running && m_phase != Phase::Finished);
    m_bar->setVisible(running || m_phase == Phase::Finished);
    // A finished transfer shows a full bar whatever progress was reported last, so a final 98 or a
    // reset to 0 does not show.
    m_bar->setValue(m_phase == Phase::Finished ? 100.0 : m_progress);
    QString note;
    QColor colour = QColor::fromRgba(0xFFCCCCCC);
    switch (m_phase) {
    case Phase::Waiting: note = vnTr(QStringLiteral("Waiting for the unit to answer…")); break;
    case Phase::Failed:
        note = vnTr(QStringLiteral("The firmware update did not finish. The unit stays in its update loader: unplug it "
                                   "and plug it in again, then press \"Firmware Update\" and choose the file again."));
        colour = QColor::fromRgba(0xFFFF6B6B);
        break;
    case Phase::Finished: note = vnTr(QStringLiteral("Firmware update complete. The unit is restarting…")); break;
    case Phase::Idle:
    case Phase::Sending: break;
    }
    // The text goes in before the height is taken, because heightForWidth() measures the text the
    // label holds at that moment.
    m_note->setText(note);
    // Two lines at the larger fonts: the height follows the wrapped text.
    m_note->setFixedHeight(note.isEmpty() ? 0 : m_note->heightForWidth(m_note->width()));
    QPalette pal = m_note->palette();
    // The colour is set on every call, so the red of a failure does not carry over to the next
    // phase's note.
    pal.setColor(QPalette::WindowText, colour);
    m_note->setPalette(pal);
    m_note->setVisible(!note.isEmpty());
    // The button shows only when a new transfer can be asked for. Failed with progress 0 and no
    // waiting file shows it again for another try; Waiting, Sending and Finished hide it, and so
    // does any progress above 0.
    m_button->setVisible(m_progress <= 0 && !m_pathWaiting && !busy && m_phase != Phase::Finished);
}

void UpdateFirmwareView::paintEvent(QPaintEvent*) { ConnectViewParts::paintBackground(this); }
