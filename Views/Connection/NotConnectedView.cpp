#include "Views/Connection/NotConnectedView.h"

#include <QVBoxLayout>

#include "Views/Connection/ConnectViewParts.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"

NotConnectedView::NotConnectedView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notConnectionPage"));
    const QColor grey = QColor::fromRgba(0xFF999999);
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    col->addWidget(ConnectViewParts::picture(QStringLiteral("assets/image/Connect/connect_icon_corvane ii.png"),
                                             QSize(120, 120), this),
                   0, Qt::AlignHCenter);
    col->addSpacing(20);
    col->addWidget(ConnectViewParts::plainText(vnTr(QStringLiteral("No Device Connected")), VNFonts::size20, grey, this));
    col->addSpacing(10);
    auto* hint = ConnectViewParts::plainText(
        vnTr(QStringLiteral("If the device is not connected for a long time, please try restarting the device or software.")),
        VNFonts::size14, grey, this);
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addStretch(1);
}

void NotConnectedView::paintEvent(QPaintEvent*) { ConnectViewParts::paintBackground(this); }
