/*
 * Lays out the help page as one column of link, button and text rows, parted by lines, and
 * connects the export of the unit's log. The rows come from GlobalWidgets, and the web entries
 * take their enabled look from WebLinks. The log travels by the event bus: the export button calls
 * ask() on the DeviceLogExport, matching messages from the unit are passed to its take(), and a
 * lost connection calls its drop(). The page owns that object, so it goes when the page is closed.
 */
#include "Views/Global/HelpWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Global/DeviceLogExport.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/WebLinks.h"
#include "dialog/DialogFrame.h"
#include "dialog/Toast.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);

class WebIcon : public QWidget {
public:
    explicit WebIcon(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppImages::paint(p, QStringLiteral("assets/image/global/global_settings_icon_web.png"), rect(), VNColors::app_main);
    }
};

// Gives a layout the same left indent of 40 units as the other rows. Adding the inner layout also
// moves its widgets, made as children of the page, under the new wrapper.
QWidget* indented(QWidget* parent, QLayout* inner)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    ScaledSizes::margins(w, row, 40, 0, 0, 0);
    row->addLayout(inner);
    row->addStretch(1);
    return w;
}

}  // namespace

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent), m_log(new DeviceLogExport(this))
{
    setObjectName(QStringLiteral("HelpWidget"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 30, 0, 0);
    ScaledSizes::spacingH(this, col, 18);
    GlobalWidgets& g = GlobalWidgets::getInstance();
    // Asked once while the page is built; the links keep that state until the page is made anew.
    const bool linked = WebLinks::available();

    auto* site = new QHBoxLayout;
    site->setSpacing(12);
    site->addWidget(new WebIcon(this));
    auto* siteLink = new LinkLabel(vnTr(QStringLiteral("Vantor official website >")), VNFonts::size15, this);
    siteLink->setObjectName(QStringLiteral("websiteLink"));
    siteLink->setLinkEnabled(linked);
    connect(siteLink, &LinkLabel::clicked, this, [] { WebLinks::open(QStringLiteral("/")); });
    site->addWidget(siteLink);
    col->addWidget(indented(this, site));
    col->addWidget(g.getLine(this));

    // The gap is passed already scaled, because getTextButWidget expects pixels of the present
    // window.
    auto* manual = g.getTextButWidget(ScreenAdapt::w(40), vnTr(QStringLiteral("Using Help")),
                                      vnTr(QStringLiteral("Online Manual")),
                                      [](bool) { WebLinks::open(QStringLiteral("/support/1")); }, this);
    manual->setObjectName(QStringLiteral("manualRow"));
    // The builder returns a plain QWidget, so the button is found by its type; the row holds just
    // one.
    if (auto* b = manual->findChild<OutlineButton*>())
        b->setEnabledLook(linked);
    col->addWidget(manual);
    col->addWidget(g.getLine(this));

    auto* sales = new QVBoxLayout;
    sales->setSpacing(10);
    sales->addWidget(DialogFrame::plainLabel(vnTr(QStringLiteral("Sales Inquiries")), VNFonts::size15, kGrey, this));
    // The translated text is kept and captured by value, so what the button copies is exactly what
    // the row shows.
    const QString address = vnTr(QStringLiteral("support@vantor-audio.example"));
    // No gap of its own, since indented() already moves the whole block in.
    auto* mail = g.getTextButWidget(0, address, vnTr(QStringLiteral("Copy")), [address](bool) {
        QGuiApplication::clipboard()->setText(address);
        ExToast::showSuccessToast(vnTr(QStringLiteral("Copy Success")));
    }, this);
    mail->setObjectName(QStringLiteral("mailRow"));
    sales->addWidget(mail);
    auto* opinion = DialogFrame::plainLabel(
        vnTr(QStringLiteral("Your opinion is the driving force for our continuous progress. Please leave your questions "
                            "or make valuable Suggestions.")),
        VNFonts::size14, QColor::fromRgba(0xFF808080), this);
    opinion->setWordWrap(true);
    ScaledSizes::fixedWidth(opinion, 700);
    sales->addWidget(opinion);
    col->addWidget(indented(this, sales));

    // The name is compared while the page is built. Any other name, an empty one included, gets
    // the export row.
    if (vn_functions::connectedDeviceName() != QLatin1String("Corvane II Stage")) {
        col->addWidget(g.getLine(this));
        // The click reaches m_log through the page, so the guard makes it do nothing once the page
        // is gone.
        QPointer<HelpWidget> self(this);
        auto* exportRow = g.getTextButWidget(ScreenAdapt::w(40), vnTr(QStringLiteral("Export Syslog")),
                                             vnTr(QStringLiteral("Export")), [self](bool) {
                                                 if (self)
                                                     self->m_log->ask();
                                             },
                                             this);
        exportRow->setObjectName(QStringLiteral("exportRow"));
        col->addWidget(exportRow);
    }
    col->addStretch(1);

    // Subscribed whether or not the export row was added. The bytes are copied with their length
    // given, so zero bytes do not cut the data short and the event need not outlive the call.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (quint32(e.address) == 0x05000010)
            m_log->take(QByteArray(reinterpret_cast<const char*>(e.data.data()), qsizetype(e.data.size())));
    });
    GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(this, [this](const VNDeviceStateChangeEvent& e) {
        if (e.status == ConnectionStatus::notConnected)
            m_log->drop();
    });
}
