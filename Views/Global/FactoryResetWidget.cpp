/*
 * Builds the reset page and carries a chosen reset through to the unit. The constructor adds three
 * rows through getTextButWidget, and the row's kind (0 global settings, 1 patches, 2 all data)
 * picks the question in the click handler and becomes the request's payload. After the alert's
 * callback, startReset sends that payload to kFactoryReset and opens m_wait. The constructor's
 * event bus handler closes m_wait when a notice with the same address comes back, so request and
 * answer are matched by address alone.
 */
#include "Views/Global/FactoryResetWidget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QVBoxLayout>

#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/WaitDialog.h"
#include "dialog/DialogFrame.h"
#include "dialog/VNAlertWidget.h"
#include "dialog/Toast.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {
constexpr quint32 kFactoryReset = 0x05000006;

// Exact, case-sensitive matches on the device name; any other name, an empty one included, gets
// the last range.
QString patchRange(const QString& device)
{
    if (device == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("P00-1~P32-3");
    if (device == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("P01-1~P31-4");
    return QStringLiteral("P01-1~P25-5");
}
}  // namespace

QString FactoryResetWidget::getResetText(const QString& device)
{
    // The range is put in before vnTr runs, so the lookup receives the finished sentence, for
    // example with "P00-1~P32-3" in it, and not the text with %1.
    return vnTr(QStringLiteral("This operation will reset %1 to factory patches.").arg(patchRange(device)));
}

QString FactoryResetWidget::getResetTipText(const QString& device)
{
    return vnTr(QStringLiteral("This operation will reset %1 to factory patches. Do you want to continue?")
                    .arg(patchRange(device)));
}

FactoryResetWidget::FactoryResetWidget(QWidget* parent) : QWidget(parent), m_wait(new WaitDialog(this))
{
    setObjectName(QStringLiteral("FactoryResetWidget"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 30, 0, 0);
    ScaledSizes::spacingH(this, col, 20);
    // Read once for the row's label. The click handler asks for the name again, so the question
    // follows the device connected at that moment.
    const QString device = vn_functions::connectedDeviceName();
    GlobalWidgets& g = GlobalWidgets::getInstance();
    col->addWidget(getTextButWidget(vnTr(QStringLiteral("This operation will reset global settings to factory defaults.")),
                                    vnTr(QStringLiteral("Reset Global")), 0));
    col->addWidget(g.getLine(this));
    col->addWidget(getTextButWidget(getResetText(device), vnTr(QStringLiteral("Reset Patches")), 1));
    col->addWidget(g.getLine(this));
    col->addWidget(getTextButWidget(vnTr(QStringLiteral("This operation will reset all data, including patches.")),
                                    vnTr(QStringLiteral("Reset All Data")), 2));
    col->addWidget(g.getLine(this));
    col->addStretch(1);

    // The payload and kind of the notice are not looked at. The isOpen() test makes a notice that
    // arrives while no reset is waiting a no-op.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (quint32(e.address) == kFactoryReset && m_wait->isOpen())
            m_wait->close();
    });
}

// The kind also ends up in the object names, so the patches row is "resetRow1" and its button
// "resetButton1". Changing the numbering therefore changes the names, the question and the bytes
// sent.
QWidget* FactoryResetWidget::getTextButWidget(const QString& text, const QString& buttonText, int kind)
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("resetRow%1").arg(kind));
    auto* row = new QHBoxLayout(w);
    ScaledSizes::margins(w, row, 40, 0, 0, 0);
    ScaledSizes::spacingW(w, row, 30);
    auto* b = new OutlineButton(buttonText, QColor::fromRgba(0xFFCCCCCC), QColor(), VNFonts::size15, w);
    b->setObjectName(QStringLiteral("resetButton%1").arg(kind));
    ScaledSizes::fixedWidth(b, 150);
    row->addWidget(b);
    auto* l = DialogFrame::plainLabel(text, VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), w);
    l->setWordWrap(true);
    ScaledSizes::fixedWidth(l, 600);
    row->addWidget(l);
    row->addStretch(1);
    connect(b, &OutlineButton::clicked, this, [this, kind, buttonText] {
        const QString device = vn_functions::connectedDeviceName();
        const QString tip =
            kind == 0   ? vnTr(QStringLiteral("This operation will reset global settings to factory defaults. Do you want to continue?"))
            : kind == 1 ? getResetTipText(device)
                        : vnTr(QStringLiteral("This operation will reset all data, including patches.  Do you want to continue?"));
        // The alert is a shared instance and not owned by this widget, so its callback may run
        // after the widget is gone. The QPointer is null by then and the reset is dropped.
        QPointer<FactoryResetWidget> self(this);
        VNAlertWidget::getInstance().getTipAlert(this, buttonText, tip, [self, kind](bool) {
            if (self)
                self->startReset(kind);
        });
    });
    return w;
}

void FactoryResetWidget::startReset(int kind)
{
    PresetByteWriter w;
    // The kind is the whole payload, one 32-bit integer.
    w.i32(kind);
    // No unit, no request, and no spinner waiting for one.
    if (!PresetLink::write(kFactoryReset, w.data()))
        return;
    // Reached only after the write succeeded. The toast belongs to the 30000 ms limit; an echo
    // before that closes the dialog from the event bus handler.
    m_wait->open(kResetTimeoutMs, [] { ExToast::showErrorToast(vnTr(QStringLiteral("Data transfer timeout. Please try again."))); });
}
