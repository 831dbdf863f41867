/*
 * Lays out the top strip and joins three sources of change: the shared page index, the accent
 * colour event and the version check. They all lead to rebuild(), which copies the update flags
 * from the global record to the settings tab's dot and asks for new geometry and repaints. The
 * check object belongs to the application instead of the bar, so an answer can still be recorded
 * after the bar is gone; the destructor settles who deletes it.
 */
#include "Views/AppBar/VNAppBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/DrumWidget.h"
#include "Views/AppBar/MainPageController.h"
#include "Views/AppBar/VersionCheckService.h"
#include "model/global/GlobalDataStruct.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"

namespace {

// A picture fitted into a fixed box and tinted with the accent colour.
class TintedPicture : public QWidget {
public:
    TintedPicture(const QString& asset, QSize box, QWidget* parent)
        : QWidget(parent)
        , m_asset(asset)
    {
        setFixedSize(box);
        setObjectName(asset);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent colour is read at each paint, so a plain update() is enough to recolour the
        // picture.
        AppImages::paint(p, m_asset, rect(), VNColors::app_main);
    }

private:
    QString m_asset;
};

}  // namespace

// The check gets the application as parent, not this bar. As a child it would be destroyed with
// the bar, and a running request would be lost.
VNAppBar::VNAppBar(const QString& deviceName, QWidget* parent)
    : QWidget(parent)
    , m_deviceName(deviceName)
    , m_check(new VersionCheckService(QCoreApplication::instance()))
{
    setObjectName(QStringLiteral("VNAppBar"));
    setFixedHeight(76);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(15);
    auto* logo = new TintedPicture(navLogoPath(), QSize(220, 40), this);
    logo->setObjectName(QStringLiteral("variantLogo"));
    row->addWidget(logo, 0, Qt::AlignVCenter);
    row->addSpacing(30);
    row->addSpacing(8);
    // The numbers are page indexes, not positions in the row: the tabs stand for pages 0 and 2,
    // and page 1 has none here.
    m_editTab = new AppBarTab(0, vnTr(QStringLiteral("Edit")), this);
    row->addWidget(m_editTab, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_globalTab = new AppBarTab(2, vnTr(QStringLiteral("Global Settings")), this);
    row->addWidget(m_globalTab, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addStretch(1);
    m_drum = new DrumWidget(this);
    row->addWidget(m_drum, 0, Qt::AlignVCenter);
    row->addSpacing(20);
    auto* maker = new TintedPicture(QStringLiteral("assets/image/Nav/nav_logo_vantor.png"), QSize(78, 20), this);
    maker->setObjectName(QStringLiteral("makerLogo"));
    row->addWidget(maker, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    connect(&MainPageController::instance(), &MainPageController::pageIndexChanged, this, [this] { rebuild(); });
    GlobalEventBus::instance().on<VNAppMainColorEvent>(this, [this](const VNAppMainColorEvent&) { rebuild(); });
    // The flags are the answer's even when the bar has gone before it arrived.
    connect(m_check, &VersionCheckService::finished, m_check, [](const VersionCheckResult& r) {
        auto& g = GlobalDataStruct::sharedInstance();
        // The answer can only raise a flag; clearing is left to checkUpdate().
        g.softwareUpdateAvailable = g.softwareUpdateAvailable || r.softwareUpdateAvailable;
        g.firmwareUpdateAvailable = g.firmwareUpdateAvailable || r.firmwareUpdateAvailable;
    });
    // Connected after the slot that stores the flags. Qt runs direct slots in connection order, so
    // rebuild() already sees the new values here.
    connect(m_check, &VersionCheckService::finished, this, [this] {
        rebuild();
        Q_EMIT updateCheckDone(true);
    });
    connect(m_check, &VersionCheckService::failed, this, [this] { Q_EMIT updateCheckDone(false); });
    rebuild();
    checkUpdate();
}

VNAppBar::~VNAppBar()
{
    // Null when the application has already deleted its children, the check among them.
    if (!m_check)
        return;
    // A running check outlives the bar: it still stores its flags, then deletes itself on
    // whichever signal ends it. An idle one would get no such signal and is deleted at once.
    if (m_check->isRunning()) {
        connect(m_check, &VersionCheckService::finished, m_check, &QObject::deleteLater);
        connect(m_check, &VersionCheckService::failed, m_check, &QObject::deleteLater);
    } else {
        delete m_check.data();
    }
}

QString VNAppBar::getNavLogoPath(const QString& deviceName)
{
    // The match is exact, case included; a name that is neither of these two gets the stage logo.
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("assets/image/Nav/nav_logo_stomp.png");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("assets/image/Nav/nav_logo_253.png");
    return QStringLiteral("assets/image/Nav/nav_logo_stage.png");
}

void VNAppBar::checkUpdate()
{
    // Leaves before the flags are touched, so a second call does not wipe them during a running
    // check.
    if (m_check->isRunning())
        return;
    auto& g = GlobalDataStruct::sharedInstance();
    // Needed because the finished slot only ORs into the flags; an earlier true would otherwise
    // survive a check that finds nothing newer.
    g.softwareUpdateAvailable = false;
    g.firmwareUpdateAvailable = false;
    // start() itself emits neither finished nor failed when it returns false, so the outcome is
    // reported from here.
    if (!m_check->start(VersionCheckService::checkUrlFor(m_deviceName), g.firwareVersion))
        Q_EMIT updateCheckDone(false);
}

AppBarTab* VNAppBar::tab(int index) const
{
    // Takes a page index, so 1 and anything else outside 0 and 2 yields null.
    return index == 0 ? m_editTab : index == 2 ? m_globalTab : nullptr;
}

bool VNAppBar::globalTabHasDot() const { return m_globalTab->updateIcon(); }

QSize VNAppBar::sizeHint() const { return {1300, 76}; }

void VNAppBar::rebuild()
{
    const auto& g = GlobalDataStruct::sharedInstance();
    // One dot stands for both kinds of update.
    m_globalTab->setUpdateIcon(g.softwareUpdateAvailable || g.firmwareUpdateAvailable);
    // The hinted widths depend on which label is bold, so they are asked for again after a page
    // change.
    m_editTab->updateGeometry();
    m_globalTab->updateGeometry();
    update();
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

void VNAppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF222326));
}

void VNAppBar::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
