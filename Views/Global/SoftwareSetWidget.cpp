/*
 * Builds the editor's own settings as one block of widgets that redraw throws away and makes again
 * from the stored preferences. A font size or colour choice is stored, applied, announced on the
 * event bus and then redrawn, while a language choice is only stored and answered with a prompt.
 * The update button runs a handler shared by all instances, which is read both when the block is
 * drawn and at the click. Rows are recognised across a redraw by their object names, which is how
 * keyboard focus finds its way back.
 */
#include "Views/Global/SoftwareSetWidget.h"

#include "Views/Global/SettingsRowsPage.h"
#include "Views/Global/widgets/UpdateDot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/WebLinks.h"
#include "dialog/DialogFrame.h"
#include "dialog/DialogHelper.h"
#include "model/global/GlobalDataStruct.h"
#include "res/AppPreferences.h"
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

// Holds the one handler for every instance. As a static inside the function it is constructed at
// first use, so it can be set before any page exists.
std::function<void()>& checkUpdateHandler()
{
    static std::function<void()> h;
    return h;
}

class TintedPicture : public QWidget {
public:
    TintedPicture(const QString& asset, QSize size, QWidget* parent) : QWidget(parent), m_asset(asset)
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppImages::paint(p, m_asset, rect(), VNColors::app_main);
    }

private:
    QString m_asset;
};


}  // namespace

// The result is a position in the language list that redraw passes: "zh" gives 1, while "en", "fr"
// or an empty text gives 0.
int SoftwareSetWidget::languagePosition(const QString& stored) { return stored == QLatin1String("zh") ? 1 : 0; }

// The range 0 to 2 matches the three entries of the size list in redraw, so 2 stays 2, while -1 or
// 3 gives the default.
int SoftwareSetWidget::shownFontSize(int stored)
{
    return stored >= 0 && stored <= 2 ? stored : AppPreferences::kDefaultFontSize;
}

// The colour list is searched with the low 32 bits, so the range tests are needed to turn away
// values that match only after the cut. For example, 0x1FFCCCCCC is cut to 0xFFCCCCCC but lies
// above the limit and gives the default, and so does -1, which is cut to 0xFFFFFFFF.
qint64 SoftwareSetWidget::shownColor(qint64 stored)
{
    return vn_functions::vn_bgColors().contains(quint32(stored & 0xFFFFFFFF)) && stored >= 0 && stored <= 0xFFFFFFFFLL
               ? stored
               : AppPreferences::kDefaultColorId;
}

// The button takes its look from the handler during a redraw, so one set later changes the look
// only at the next redraw.
void SoftwareSetWidget::setCheckUpdateHandler(std::function<void()> handler)
{
    checkUpdateHandler() = std::move(handler);
}

SoftwareSetWidget::SoftwareSetWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SoftwareSetWidget"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 30, 0, 0);
    redraw();
}

void SoftwareSetWidget::redraw()
{
    // The rows are made again. Hiding the row that has the keyboard would hand
    // it on along the tab chain, as a Tab does, to the menu's first entry, which
    // would then wear the keyboard frame: the page keeps it instead, and gives it
    // to the new row in the old one's place.
    QString focusedRow;
    if (QWidget* f = QApplication::focusWidget(); m_content && f && m_content->isAncestorOf(f)) {
        // Climbs from the focused widget to the direct child of m_content that holds it. Focus in
        // an inner field of the font size row therefore gives "fontSizeRow".
        for (QWidget* w = f; w && w != m_content; w = w->parentWidget())
            if (w->parentWidget() == m_content)
                focusedRow = w->objectName();
        setFocus(Qt::OtherFocusReason);
    }
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        // redraw can be called from a callback of a widget in this block, so the block must live
        // until that call has returned.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("softwareContent"));
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    ScaledSizes::spacingH(m_content, col, 20);
    GlobalWidgets& g = GlobalWidgets::getInstance();
    AppPreferences& prefs = AppPreferences::instance();
    QPointer<SoftwareSetWidget> self(this);

    const QString fs = vnTr(QStringLiteral("Font Size"));
    // The order is the stored value: 0 is the largest size and 2 the smallest.
    const QStringList sizes = {fs + vnTr(QStringLiteral("(Max)")), fs + vnTr(QStringLiteral("(Middle)")),
                               fs + vnTr(QStringLiteral("(Min)"))};
    auto* font = g.getDownbox(fs, 200, sizes, shownFontSize(prefs.fontSize()), [self](int p) {
        // The size is stored and applied before the event is fired, so listeners that redraw
        // already read the new fonts. A listener may also remove this page, hence the check before
        // redraw.
        AppPreferences::instance().setFontSize(p);
        VNFonts::applyFontSizeChoice(p);
        GlobalEventBus::instance().fire(VNFontSizeEvent());
        if (self)
            self->redraw();
    }, QColor::fromRgba(0xFF666666), 50, m_content);
    font->setObjectName(QStringLiteral("fontSizeRow"));
    col->addWidget(font);

    auto* color = g.getColorWidget(vnTr(QStringLiteral("Software Color")), shownColor(prefs.colorId()), [self](qint64 c) {
        AppPreferences::instance().setColorId(c);
        // The same order as for the font size: the new colour is in force before anyone hears of
        // it.
        VNColors::setAppMainColor(c);
        GlobalEventBus::instance().fire(VNAppMainColorEvent());
        if (self)
            self->redraw();
    }, m_content);
    color->setObjectName(QStringLiteral("softwareColorRow"));
    color->setLeftGap(50);
    col->addWidget(color);

    // Only the part of the locale name before the underscore is passed on, so "zh_CN" becomes
    // "zh", the form languagePosition compares with.
    const QString stored = prefs.softwareLanguage(QLocale::system().name().section(QLatin1Char('_'), 0, 0));
    // Each language under its own name, whatever the language in use.
    auto* lang = g.getDownbox(vnTr(QStringLiteral("Software Language")), 200,
                              {QStringLiteral("English"), QStringLiteral("中文")}, languagePosition(stored),
                              [](int p) {
                                  // Nothing is redrawn here, since the texts on screen keep the
                                  // running language until the restart that the prompt asks for.
                                  AppPreferences::instance().setSoftwareLanguage(p == 1 ? QStringLiteral("zh")
                                                                                        : QStringLiteral("en"));
                                  DialogHelper::PromptOptions o;
                                  o.ifCancelBtn = false;
                                  DialogHelper::textPromptDialog([] {},
                                                                 vnTr(QStringLiteral("Please restart this app to change language.")),
                                                                 vnTr(QStringLiteral("Language")), o);
                              },
                              QColor::fromRgba(0xFF666666), 50, m_content);
    lang->setObjectName(QStringLiteral("languageRow"));
    col->addWidget(lang);
    // The fields start on the settings pages' column line, further right when a
    // title here needs it.
    const int titleColumn = std::max({SettingsRowsPage::sharedTitleColumn(SettingsPageLogic::current({})),
                                      font->neededTitleWidth(), lang->neededTitleWidth()});
    font->setTitleColumn(titleColumn);
    lang->setTitleColumn(titleColumn);
    // The widths change with the window's scale, so the column is measured again at each resize.
    // The callback holds both rows as plain pointers and is registered for m_content, their
    // parent.
    ScaledSizes::add(m_content, [font, lang](const QSize&) {
        const int column = std::max({SettingsRowsPage::sharedTitleColumn(SettingsPageLogic::current({})),
                                     font->neededTitleWidth(), lang->neededTitleWidth()});
        font->setTitleColumn(column);
        lang->setTitleColumn(column);
    });

    ScaledSizes::space(m_content, col, 20);
    auto* about = new QWidget(m_content);
    auto* ac = new QVBoxLayout(about);
    ScaledSizes::margins(about, ac, 50, 0, 0, 0);
    ac->setSpacing(12);
    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(12);
    logoRow->addWidget(new TintedPicture(QStringLiteral("assets/image/global/global_settings_img_sftware_settings_logo.png"),
                                         QSize(30, 30), about));
    logoRow->addWidget(DialogFrame::plainLabel(QStringLiteral("Corvane II Editor"), VNFonts::size18, kGrey, about));
    logoRow->addStretch(1);
    ac->addLayout(logoRow);

    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(16);
    auto* version = DialogFrame::plainLabel(vnTr(QStringLiteral("Current software version: V ")) +
                                                GlobalDataStruct::sharedInstance().softwareVersion,
                                            VNFonts::size15, kGrey, about);
    version->setObjectName(QStringLiteral("versionText"));
    versionRow->addWidget(version);
    auto* check = new OutlineButton(vnTr(QStringLiteral("Check Update")), kGrey, QColor(), VNFonts::size15, about);
    check->setObjectName(QStringLiteral("checkUpdateButton"));
    // Without a handler the button looks disabled and is not bound to the update flow.
    check->setEnabledLook(bool(checkUpdateHandler()));
    if (checkUpdateHandler())
        UpdateCheckFlow::instance().bindButton(check, UpdateCheckFlow::Kind::Editor);
    connect(check, &OutlineButton::clicked, check, [] {
        // The handler is fetched again at the click and copied, so the latest one runs, and it
        // stays alive even if it is replaced during its own call.
        if (const auto fn = checkUpdateHandler())
            fn();
    });
    versionRow->addWidget(check);
    // The flag is read only while drawing, so the dot follows a change at the next redraw.
    if (GlobalDataStruct::sharedInstance().softwareUpdateAvailable) {
        auto* dot = new UpdateDot(about);
        dot->setObjectName(QStringLiteral("updateDot"));
        versionRow->addWidget(dot, 0, Qt::AlignTop);
    }
    versionRow->addStretch(1);
    ac->addLayout(versionRow);
    ac->addWidget(DialogFrame::plainLabel(vnTr(QStringLiteral("Copyright © 2026 Vantor Audio Co., Ltd. All rights reserved.")),
                                          VNFonts::size13, QColor::fromRgba(0xFF808080), about));
    auto* link = new LinkLabel(vnTr(QStringLiteral("About Vantor >")), VNFonts::size15, about);
    link->setObjectName(QStringLiteral("aboutLink"));
    link->setLinkEnabled(WebLinks::available());
    connect(link, &LinkLabel::clicked, link, [] { WebLinks::open(QStringLiteral("/about?type=1")); });
    ac->addWidget(link);
    col->addWidget(about);
    col->addStretch(1);
    m_column->addWidget(m_content);
    // The new row is looked up under the old one's name, so row names must not change between
    // redraws. If no name was noted or no such row exists, focus is left where it is.
    if (QWidget* row = focusedRow.isEmpty() ? nullptr : m_content->findChild<QWidget*>(focusedRow)) {
        for (QWidget* w : row->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::ClickFocus) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
}
