/*
 * Shows the idle page while no unit is loaded, and extends it with recovery steps when a unit is
 * attached but silent. The constructor builds both parts once and hides the guidance block. After
 * that setSilentUnit() switches between the two by changing texts and visibility, with the device
 * name as the only input. The two query methods read the state back from the widgets themselves,
 * so there is no separate flag to keep in step.
 */
#include "Views/Connection/NotConnectedView.h"

#include <QVBoxLayout>

#include "Views/Connection/ConnectViewParts.h"
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/ScreenAdapt.h"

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
    m_title = ConnectViewParts::plainText(vnTr(QStringLiteral("No Device Connected")), VNFonts::size20, grey, this);
    m_title->setObjectName(QStringLiteral("notConnectedTitle"));
    col->addWidget(m_title);
    col->addSpacing(10);
    auto* hint = ConnectViewParts::plainText(
        vnTr(QStringLiteral("If the device is not connected for a long time, please try restarting the device or software.")),
        VNFonts::size14, grey, this);
    hint->setWordWrap(true);
    col->addWidget(hint);

    m_guidance = new QWidget(this);
    m_guidance->setObjectName(QStringLiteral("silentUnitGuidance"));
    auto* g = new QVBoxLayout(m_guidance);
    g->setContentsMargins(0, 16, 0, 0);
    g->setSpacing(8);
    m_heading = ConnectViewParts::plainText(QString(), VNFonts::size16, QColor::fromRgba(0xFFF4B755), m_guidance);
    m_heading->setWordWrap(true);
    g->addWidget(m_heading, 0, Qt::AlignHCenter);
    m_steps = ConnectViewParts::plainText(QString(), VNFonts::size14, QColor::fromRgba(0xFFCCCCCC), m_guidance);
    m_steps->setWordWrap(true);
    // plainText() centres its label; the steps are set back to the left so that their numbered
    // lines share one edge.
    m_steps->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Seven tenths of the window's width, following it.
    ScreenAdapt::follow(this, [this](const QSize& window) {
        // The widths are cut to whole pixels: a window 1001 wide gives 700. setSilentUnit()
        // measures the wrapped heights against these widths.
        m_heading->setFixedWidth(int(window.width() * 0.7));
        m_steps->setFixedWidth(int(window.width() * 0.7));
    });
    g->addWidget(m_steps, 0, Qt::AlignHCenter);
    // Hidden, the block takes no room in the layout, so the stretches above and below centre the
    // icon and the two grey lines alone.
    m_guidance->hide();
    col->addWidget(m_guidance, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

// An empty name puts the idle title back and hides the guidance, but leaves the heading and steps
// with their last texts. Any other name rewrites the three labels.
void NotConnectedView::setSilentUnit(const QString& deviceName)
{
    if (deviceName.isEmpty()) {
        m_title->setText(vnTr(QStringLiteral("No Device Connected")));
        m_guidance->hide();
        return;
    }
    // The name is filled in after translation, so the looked-up key keeps its %1 and is the same
    // for every unit.
    m_title->setText(vnTr(QStringLiteral("%1 is connected but does not answer.")).arg(deviceName));
    m_heading->setText(vnTr(QStringLiteral(
        "It may be starting in its boot loader. Unplug the USB cable and turn the unit off, then turn it on "
        "without pressing any footswitch and plug the cable in again. The editor keeps trying meanwhile.")));
    QStringList steps;
    steps << vnTr(QStringLiteral("If it still does not answer, update its firmware from the update loader:"));
    steps << vnTr(QStringLiteral("1, Turn the unit off while keeping USB connection."));
    // The second step depends on the model. An empty answer leaves its line out; the numbers are
    // part of the texts, so the other lines keep theirs.
    const QString step2 = FirmwareUpWidgetState::getFiewareUpdateString(deviceName);
    if (!step2.isEmpty())
        steps << vnTr(step2);
    steps << vnTr(QStringLiteral(
        "3, Press \"Firmware Update\" on the page that appears and choose the firmware file (.bin)."));
    m_steps->setText(steps.join(QLatin1Char('\n')));
    // Wrapped texts take the height they need at the font in use.
    for (QLabel* l : {m_heading, m_steps})
        l->setFixedHeight(l->heightForWidth(l->width()));
    m_guidance->show();
}

// isVisible() would also be false while the window itself is not shown; isHidden() tells only
// whether this block was hidden.
bool NotConnectedView::guidanceShown() const { return !m_guidance->isHidden(); }

QString NotConnectedView::guidanceText() const
{
    return m_title->text() + QLatin1Char('\n') + m_heading->text() + QLatin1Char('\n') + m_steps->text();
}

void NotConnectedView::paintEvent(QPaintEvent*) { ConnectViewParts::paintBackground(this); }
