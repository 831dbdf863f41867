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

QString UpdateFirmwareView::getCollectImagePath1(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("assets/image/Connect/connect_img_stomp 1.png");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("assets/image/Connect/connect_img_corvane ii.png");
    return QStringLiteral("assets/image/Connect/connect_img_stage 1.png");
}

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
    auto* button = new ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"),
                                   vnTr(QStringLiteral("Firmware Update")), VNColors::app_main, VNFonts::size14, this);
    button->setObjectName(QStringLiteral("firmwareUpdateButton"));
    button->setFixedSize(200, 40);
    m_button = button;
    connect(m_button, &QAbstractButton::clicked, this, &UpdateFirmwareView::firmwareUpdateRequested);
    col->addSpacing(12);
    col->addWidget(m_button, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* hint = ConnectViewParts::plainText(
        vnTr(QStringLiteral("If the device is not connected for a long time, please try restarting the device or software.")),
        VNFonts::size14, QColor::fromRgba(0xFF999999), this);
    hint->setWordWrap(true);
    hint->setFixedWidth(int(ScreenAdapt::windowSize().width() * 0.7));
    col->addWidget(hint, 0, Qt::AlignHCenter);
    col->addStretch(1);
    refresh();
}

void UpdateFirmwareView::setProgress(double progress)
{
    m_progress = progress;
    refresh();
}

void UpdateFirmwareView::setFirmwarePathWaiting(bool waiting)
{
    m_pathWaiting = waiting;
    refresh();
}

bool UpdateFirmwareView::buttonShown() const { return !m_button->isHidden(); }
bool UpdateFirmwareView::progressShown() const { return !m_bar->isHidden(); }

void UpdateFirmwareView::refresh()
{
    const bool running = m_progress != 0;
    m_updating->setVisible(running);
    m_bar->setVisible(running);
    m_bar->setValue(m_progress);
    m_button->setVisible(m_progress <= 0 && !m_pathWaiting);
}

void UpdateFirmwareView::paintEvent(QPaintEvent*) { ConnectViewParts::paintBackground(this); }
