#include "Views/Connection/MainView.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/AppBar/MainPageController.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/Editor/VNEditorPage.h"
#include "Views/Global/GlobalControllerWidget.h"
#include "Views/Manage/PatchManage.h"
#include "model/global/GlobalSoftwareSettings.h"
#include "res/AppPreferences.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/ImageButton.h"

namespace {

class TipsOverlay : public QWidget {
public:
    explicit TipsOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tipsOverlay"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppImages::paint(p, MainView::tipsImagePath(), rect(), QColor(), false);
    }
};

}  // namespace

MainView::MainView(const QString& deviceName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("createMainPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF050505));
    setPalette(pal);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_bar = new VNAppBar(deviceName, this);
    m_column->addWidget(m_bar);
    connect(&MainPageController::instance(), &MainPageController::pageIndexChanged, this, &MainView::showPage);
    showPage(MainPageController::instance().pageIndex());

    if (GlobalSoftwareSettings::sharedInstance().firstInstallation) {
        auto* tips = new TipsOverlay(this);
        auto* ok = new ImageButton(QStringLiteral("assets/image/Button/window_bg_ok.png"), vnTr(QStringLiteral("OK")),
                                   VNColors::app_main, VNFonts::size14, tips);
        ok->setObjectName(QStringLiteral("tipsOk"));
        ok->setFixedSize(80, 40);
        auto* col = new QVBoxLayout(tips);
        col->addStretch(1);
        col->addWidget(ok, 0, Qt::AlignHCenter);
        col->addSpacing(60);
        connect(ok, &QAbstractButton::clicked, this, [this] {
            GlobalSoftwareSettings::sharedInstance().firstInstallation = false;
            AppPreferences::instance().setFirstInstallation(false);
            AppPreferences::instance().sync();
            if (m_tips)
                m_tips->deleteLater();
            Q_EMIT tipsClosed();
        });
        m_tips = tips;
        tips->setGeometry(rect());
        tips->raise();
    }
}

QString MainView::tipsImagePath()
{
    return QStringLiteral("assets/image/Connect/img_tips_") +
           (VNLocalizations::isChinese() ? QStringLiteral("cn") : QStringLiteral("en")) + QStringLiteral(".png");
}

MainView::Look MainView::currentLook()
{
    return {VNFonts::fontOffset, VNColors::app_main.rgba()};
}

void MainView::showPage(int index)
{
    // The editor and the settings pages are built once and kept while hidden:
    // building one is the costliest part of a switch. A kept page follows the
    // unit while hidden (it keeps its subscriptions); one built under another
    // text size or accent colour than the current ones is made again, as pages
    // pick some of those up only when they are built. The language is chosen
    // once, at start: a new one takes effect at the next start.
    const bool keep = index == 0 || index == 2;
    QPointer<QWidget>& kept = index == 0 ? m_editor : m_settings;
    if (keep && kept && kept == m_page)
        return;
    if (m_page) {
        m_column->removeWidget(m_page);
        // Out of the layout it would keep painting where it last sat until its
        // deferred deletion runs: hide it now.
        m_page->hide();
        if (m_page != m_editor && m_page != m_settings)
            m_page->deleteLater();
    }
    QWidget* page = keep ? kept.data() : nullptr;
    if (page && (index == 0 ? m_editorLook : m_settingsLook) != currentLook()) {
        page->deleteLater();
        page = nullptr;
    }
    if (!page) {
        switch (index) {
        case 0: page = new VNEditorPage(this); break;
        case 1: page = new PatchManage(this); break;
        case 2: page = new GlobalControllerWidget(this); break;
        default:
            page = new QWidget(this);
            page->setObjectName(QStringLiteral("emptyPage"));
            break;
        }
        if (keep) {
            kept = page;
            (index == 0 ? m_editorLook : m_settingsLook) = currentLook();
        }
    } else if (auto* settings = qobject_cast<GlobalControllerWidget*>(page)) {
        // Opened again, the settings page starts on its first entry, set up afresh.
        settings->reopen();
    }
    m_page = page;
    m_column->addWidget(page, 1);
    page->show();
    if (m_tips)
        m_tips->raise();
}

void MainView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_tips)
        m_tips->setGeometry(rect());
}
