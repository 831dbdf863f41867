#include "Views/Global/GlobalControllerWidget.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Global/ControlWidget.h"
#include "Views/Global/DeviceDisplayWidget.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Views/Global/FactoryResetWidget.h"
#include "Views/Global/Firmware/FirmwareUpWidget.h"
#include "Views/Global/HelpWidget.h"
#include "Views/Global/InpOutpSetWidget.h"
#include "Views/Global/ListViewCell.h"
#include "Views/Global/MidiWidget.h"
#include "Views/Global/SettingsRowsPage.h"
#include "Views/Global/SoftwareSetWidget.h"
#include "Views/Global/UsbAudioWidget.h"
#include "dialog/DialogFrame.h"
#include "model/global/GlobalDataStruct.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

std::function<QWidget*(QWidget*)>& factoryOf(int entry)
{
    static std::function<QWidget*(QWidget*)> factories[GlobalControllerWidget::kEntries];
    return factories[qBound(0, entry, GlobalControllerWidget::kEntries - 1)];
}

// A framed column (the menu and the page area).
class FramedColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x2A, 0x2B, 0x2F), 1));
        p.setBrush(QColor(0x16, 0x17, 0x19));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

}  // namespace

const QStringList& GlobalControllerWidget::entryTitles()
{
    static const QStringList titles = {"Input/Output",   "USB Audio",     "Controls", "MIDI Settings",
                                       "Global EQ",      "Device Display", "Factory Reset", "Help",
                                       "Software Settings", "Firmware Settings"};
    return titles;
}

const QStringList& GlobalControllerWidget::entryIcons()
{
    static const QStringList icons = {
        "assets/image/global/global_settings_icon_in&out.png",
        "assets/image/global/global_settings_icon_audio.png",
        "assets/image/global/global_settings_icon_control.png",
        "assets/image/global/global_settings_icon_midi.png",
        "assets/image/global/global_settings_icon_global_eq.png",
        "assets/image/global/global_settings_icon_display.png",
        "assets/image/global/global_settings_icon_reset.png",
        "assets/image/global/global_settings_icon_help.png",
        "assets/image/global/global_settings_icon_software_setting.png",
        "assets/image/global/global_settings_icon_firmware_update.png",
    };
    return icons;
}

bool GlobalControllerWidget::entryShowsDot(int entry, bool softwareUpdate, bool firmwareUpdate)
{
    return (entry == Software && softwareUpdate) || (entry == Firmware && firmwareUpdate);
}

void GlobalControllerWidget::setPageFactory(int entry, std::function<QWidget*(QWidget*)> factory)
{
    if (entry >= 0 && entry < kEntries)
        factoryOf(entry) = std::move(factory);
}

GlobalControllerWidget::GlobalControllerWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlobalControllerWidget"));
    for (const QString& t : entryTitles())
        m_titles << vnTr(t);

    auto* row = new QHBoxLayout(this);
    m_row = row;

    m_menu = new FramedColumn(this);
    m_menu->setObjectName(QStringLiteral("globalMenu"));
    auto* menu = new QVBoxLayout(m_menu);
    m_menuLayout = menu;
    menu->setSpacing(16);
    for (int i = 0; i < kEntries; ++i) {
        auto* cell = new ListViewCell(kMenuCellWidth, entryIcons().at(i), i == m_selected, m_titles.at(i), [this, i] { select(i); },
                                      false, m_menu);
        cell->setObjectName(QStringLiteral("menuCell%1").arg(i));
        menu->addWidget(cell);
        m_cells << cell;
    }
    menu->addStretch(1);
    row->addWidget(m_menu);

    m_pageArea = new FramedColumn(this);
    m_pageArea->setObjectName(QStringLiteral("globalPageArea"));
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageScroll = new QScrollArea(m_pageArea);
    m_pageScroll->setObjectName(QStringLiteral("globalPageScroll"));
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setWidgetResizable(true);
    m_pageScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_pageScroll->viewport()->setAutoFillBackground(false);
    // The page's controls take the keyboard; the area itself shows no stop.
    m_pageScroll->setFocusPolicy(Qt::NoFocus);
    m_pageLayout->addWidget(m_pageScroll);
    row->addWidget(m_pageArea, 1);
    applyScaledSizes();

    refreshMenu();
    rebuildShownPage();

    GlobalEventBus::instance().on<VNFontSizeEvent>(this, [this](const VNFontSizeEvent&) {
        refreshMenu();
        update();
    });
    GlobalEventBus::instance().on<VNAppMainColorEvent>(this, [this](const VNAppMainColorEvent&) {
        refreshMenu();
        update();
    });
}

void GlobalControllerWidget::refreshMenu()
{
    const GlobalDataStruct& d = GlobalDataStruct::sharedInstance();
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells.at(i)->setState(i == m_selected, m_titles.at(i),
                                entryShowsDot(i, d.softwareUpdateAvailable, d.firmwareUpdateAvailable));
}

void GlobalControllerWidget::select(int entry)
{
    if (entry < 0 || entry >= kEntries)
        return;
    const bool changed = entry != m_selected;
    m_selected = entry;
    refreshMenu();
    if (!changed)
        return;  // the shown page stays, and asks the unit nothing again
    // The old page goes now, with its subscriptions and its pending requests;
    // the tap that got here came from the menu, not from inside that page.
    rebuildShownPage();
}

void GlobalControllerWidget::reopen()
{
    if (!m_prepared) {
        m_selected = InputOutput;
        refreshMenu();
        rebuildShownPage();
    }
    m_prepared = false;
}

void GlobalControllerWidget::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (e->spontaneous())
        return;
    m_prepared = false;
    // Later than the next page's first frames; a page opened again before
    // this is made on the spot.
    QTimer::singleShot(kPrepareDelayMs, this, [this] {
        if (!isVisible() && !m_prepared)
            prepareFirstEntry();
    });
}

void GlobalControllerWidget::prepareFirstEntry()
{
    m_selected = InputOutput;
    refreshMenu();
    // The page that was shown goes now, with its subscriptions and waits.
    const SettingsRowsPage::AskWhenShown askLater;
    rebuildShownPage();
    m_prepared = true;
}

void GlobalControllerWidget::rebuildShownPage()
{
    delete m_pageScroll->takeWidget();
    m_page = getShowWidget();
    m_pageScroll->setWidget(m_page);
    // setWidget turns the background on; the page lies on the dark frame.
    m_page->setAutoFillBackground(false);
    m_laidOutFor = windowSize();
    // Made while the window had another size (a page made before its window
    // was shown): laid out for this one.
    if (m_laidOutFor != ScreenAdapt::windowSize())
        ScaledSizes::apply(m_page, m_laidOutFor);
}

QSize GlobalControllerWidget::windowSize() const
{
    // The window's own size: while it is being resized, its layout places this
    // page before the new size reaches ScreenAdapt.
    return isWindow() ? ScreenAdapt::windowSize() : window()->size();
}

void GlobalControllerWidget::applyScaledSizes()
{
    const QSize win = windowSize();
    auto w = [&](double d) { return qRound(ScreenAdapt::w(d, win)); };
    m_row->setContentsMargins(w(16), 10, w(16), 10);
    m_row->setSpacing(w(8));
    m_menu->setFixedWidth(w(kMenuWidth));
    m_menuLayout->setContentsMargins(w(10), qRound(ScreenAdapt::h(10, win)), w(10), 10);
    m_pageLayout->setContentsMargins(w(16), 0, w(16), 0);
    for (ListViewCell* cell : std::as_const(m_cells))
        cell->setFixedWidth(w(kMenuCellWidth));
}

void GlobalControllerWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyScaledSizes();
    // The shown page keeps its widgets, what is typed in them, the focus and
    // its pending waits; only its sizes and places change, and nothing is asked.
    const QSize win = windowSize();
    if (win != m_laidOutFor && m_page) {
        m_laidOutFor = win;
        // The rows line up by sizes read from ScreenAdapt: it learns the
        // window's new size here if it has not yet.
        if (!isWindow())
            ScreenAdapt::setWindowSize(win);
        ScaledSizes::apply(m_page, win);
    }
}

QWidget* GlobalControllerWidget::getShowWidget()
{
    // Made where it will sit: moved there afterwards, the page and every widget
    // in it would be styled a second time for the scroll area's style sheet.
    QWidget* host = m_pageScroll->viewport();
    if (const auto& f = factoryOf(m_selected))
        if (QWidget* w = f(host))
            return w;
    switch (m_selected) {
    case InputOutput: return new InpOutpSetWidget(host);
    case UsbAudio: return new UsbAudioWidget(host);
    case Controls: return new ControlWidget(host);
    case Midi: return new MidiWidget(host);
    case GlobalEq: return VNGlobalEQ::create(host);
    case DeviceDisplay: return new DeviceDisplayWidget(host);
    case FactoryReset: return new FactoryResetWidget(host);
    case Help: return new HelpWidget(host);
    case Software: return new SoftwareSetWidget(host);
    default: return new FirmwareUpWidget(host);
    }
}
