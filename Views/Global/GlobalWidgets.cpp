/*
 * Builds the rows of the settings pages and the modal alerts shown over the window. A row builder
 * copies its arguments into a spec or a row object, passes on the caller's callback and returns
 * the new widget, keeping nothing itself. Alerts go one way: alertCard makes a card without a
 * parent, the builder adds a bar or buttons to its column, and pushAlert gives the card to the
 * navigator's host or deletes it. Because of that deletion a builder must not touch its card after
 * the push. Connections to a ProgressState use the card or one of its children as context, so they
 * end with the card.
 */
#include "dialog/AlertSlide.h"
#include "vn_components_package/AnimationTimeline.h"
#include "Views/Global/GlobalWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "Views/Global/WebLinks.h"
#include "Widgets/controls/VnSliderApp.h"
#include "dialog/DialogFrame.h"
#include "dialog/DialogHelper.h"
#include "provider/AppNavigator.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/RouteHost.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QColor kGrey = QColor::fromRgba(0xFFCCCCCC);

// Clears the layout's default margins and spacing, which depend on the style, so that the gaps in
// a row are just those its builder adds.
QHBoxLayout* flatRow(QWidget* w)
{
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

// The card of both alerts: title, rule, text, then what the caller adds.
class AlertCard : public QWidget {
public:
    explicit AlertCard(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("globalAlert"));
        // 420 design units wide, in the window it stands in.
        ScreenAdapt::follow(this, [this](const QSize& window) { setFixedWidth(qRound(ScreenAdapt::w(420, window))); });
        m_col = new QVBoxLayout(this);
        m_col->setContentsMargins(20, 20, 20, 20);
        m_col->setSpacing(12);
    }
    QVBoxLayout* column() const { return m_col; }

protected:
    // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, so the whole
    // stroke stays inside the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x3A, 0x3B, 0x40), 1));
        p.setBrush(QColor(0x1E, 0x1F, 0x22));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QVBoxLayout* m_col;
};

// The card has no parent yet: the caller must pass it to pushAlert, which takes it over or deletes
// it.
AlertCard* alertCard(const QString& title, const QString& text, double titleSize, double textSize)
{
    auto* card = new AlertCard;
    auto* t = DialogFrame::plainLabel(title, titleSize, kGrey, card);
    t->setObjectName(QStringLiteral("alertTitle"));
    card->column()->addWidget(t);
    auto* rule = new QWidget(card);
    rule->setFixedHeight(1);
    // A plain QWidget fills itself from the palette's Window colour only with this flag set;
    // without it the rule would not be seen.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QColor(0x3A, 0x3B, 0x40));
    rule->setPalette(pal);
    card->column()->addWidget(rule);
    auto* body = DialogFrame::plainLabel(text, textSize, kGrey, card);
    body->setObjectName(QStringLiteral("alertText"));
    // The card's width is fixed, so a long text has to wrap and make the card taller.
    body->setWordWrap(true);
    card->column()->addWidget(body);
    return card;
}

// A read-only slider that follows an observable progress.
ValueSliderControl* followingSlider(ValueSliderSpec spec, ProgressState* progress, QWidget* parent)
{
    // The spec is a copy, and the lambda below keeps its own: each progress change alters only the
    // value in it and applies the whole spec again. A null progress leaves the bar at 0 with
    // nothing connected.
    spec.enabled = false;
    spec.value = progress ? progress->progress() : 0.0;
    ValueSliderControl* s = SettingsControlKit::current().makeSlider(spec, parent);
    s->widget()->setObjectName(QStringLiteral("alertProgress"));
    // Presses on the bar go to the widget beneath it, so it cannot be dragged.
    s->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (progress)
        QObject::connect(progress, &ProgressState::progressChanged, s->widget(), [s, spec](double p) mutable {
            spec.value = p;
            s->apply(spec);
        });
    return s;
}

// Takes over the card. Without a host the card is deleted at once and null returned; otherwise it
// is pushed and slid into place.
Route* pushAlert(QWidget* card)
{
    RouteHost* host = AppNavigator::host();
    if (!host) {
        delete card;
        return nullptr;
    }
    Route::Options o;
    o.barrier = QColor(0, 0, 0, 150);
    o.barrierDismissible = false;
    o.refuseBack = true;
    Route* route = host->push(card, o);
    // Slides in from the bottom edge to its centred place.
    const QPoint end = card->pos();
    // The resting place is read after the push, when the card has been placed. The slide is left
    // out if there is no route, or if the card's top already lies at or below the route's bottom
    // edge.
    if (route && route->height() > end.y()) {
        // A child of the card, so a card that goes away in mid-slide takes its animation with it.
        auto* slide = new AnimationTimeline(AlertSlide::spec(), card);
        QPointer<Route> r(route);
        // Heights are read at each step, so a window resized during the slide is taken into
        // account; the horizontal place stays the one found at the start.
        QObject::connect(slide, &AnimationTimeline::changed, card, [card, r, end](double v) {
            if (r)
                card->move(end.x(), AlertSlide::top(v, r->height(), card->height()));
        });
        // Put just below the route's bottom edge before the animation starts, or the card could
        // show for a moment at its resting place.
        card->move(end.x(), route->height());
        slide->forward();
    }
    return route;
}

}  // namespace

// A function-local static is built at the first call, and C++ makes that first call safe from
// several threads.
GlobalWidgets& GlobalWidgets::getInstance()
{
    static GlobalWidgets instance;
    return instance;
}

ValueSliderControl* GlobalWidgets::getSliderWidget(bool upAndDown, double width, double height, double min, double max,
                                                   double step, double value, int index, const QString& conversionId,
                                                   const QColor& activeColor, bool editable,
                                                   std::function<void(double)> onChanged, const QColor& inactiveColor,
                                                   double trackHeight, double sizeBoxHeight, double textFont,
                                                   const QString& title, QWidget* parent)
{
    ValueSliderSpec s;
    s.upAndDown = upAndDown;
    s.width = width;
    s.height = height;
    s.min = min;
    s.max = max;
    s.step = step;
    s.value = value;
    s.index = index;
    s.conversionId = conversionId;
    s.activeColor = activeColor;
    s.editable = editable;
    s.inactiveColor = inactiveColor;
    s.trackHeight = trackHeight;
    s.sizeBoxHeight = sizeBoxHeight;
    s.textFont = textFont;
    s.title = title;
    ValueSliderControl* c = SettingsControlKit::current().makeSlider(s, parent);
    // Set after the slider is made, so applying the starting value cannot reach the caller's
    // callback.
    c->setOnChanged(std::move(onChanged));
    return c;
}

// Takes max before min, the other way round from getSliderWidget; swapped arguments would still
// compile, as both are doubles.
QWidget* GlobalWidgets::getParameSlider(double max, double min, std::function<void(double)> onChanged,
                                        const QString& title, double value, const ParameLabels& labels, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("parameSliderRow"));
    auto* row = flatRow(w);
    row->addSpacing(qRound(ScreenAdapt::w(10)));
    auto* t = DialogFrame::plainLabel(title, VNFonts::size14, kGrey, w);
    // A fixed title column lets the sliders of rows below one another start at the same place.
    t->setFixedWidth(qRound(ScreenAdapt::w(150)));
    row->addWidget(t);
    VnSliderApp::Settings s;
    s.min = min;
    s.max = max;
    s.value = value;
    s.labelWidth = 60;
    s.labelGap = 20;
    s.barHeight = 16;
    s.trackHeight = 8;
    s.inactiveColor = Qt::black;
    // Only a null text counts as absent. An empty but non-null one, such as QString(""), is passed
    // on as a label that is present and blank.
    auto opt = [](const QString& text) { return text.isNull() ? std::optional<QString>() : std::optional<QString>(text); };
    s.labels.valueSuffix = opt(labels.valueSuffix);
    s.labels.midString = opt(labels.midString);
    s.labels.maxString = opt(labels.maxString);
    s.labels.minString = opt(labels.minString);
    s.labels.moreThanPrefix = opt(labels.moreThanPrefix);
    s.labels.lessThanPrefix = opt(labels.lessThanPrefix);
    s.labels.lessMidValueIgnoreNegative = labels.lessMidValueIgnoreNegative;
    auto* slider = new VnSliderApp(s, std::move(onChanged), w);
    slider->setFixedWidth(qRound(ScreenAdapt::w(280)));
    row->addWidget(slider);
    row->addStretch(1);
    return w;
}

// The mode given to the constructor goes with the setter called after it: ByPosition with
// setByPosition here, ByMap with setByMap in getDownboxMap. The title column is fixed at 150 here,
// while getDownboxMap lets the caller choose it.
DownboxRow* GlobalWidgets::getDownbox(const QString& title, double width, const QStringList& options, int index,
                                      std::function<void(int)> onChange, const QColor& borderColor, double leftGap,
                                      QWidget* parent)
{
    ChoiceFieldSpec f;
    f.width = width;
    f.borderColor = borderColor;
    auto* row = new DownboxRow(DownboxRow::Mode::ByPosition, leftGap, 150, VNFonts::size14, f, parent);
    row->setByPosition(title, options, index, std::move(onChange));
    return row;
}

// Differs from getDownbox in that the current choice is given as the shown text and a map from
// texts to numbers, not as a position in the options.
DownboxRow* GlobalWidgets::getDownboxMap(const QString& title, double titleWidth, double width,
                                         const QStringList& options, const QHash<QString, int>& map,
                                         const QString& shown, std::function<void(int)> onChange, double leftGap,
                                         QWidget* parent)
{
    ChoiceFieldSpec f;
    f.width = width;
    auto* row = new DownboxRow(DownboxRow::Mode::ByMap, leftGap, titleWidth, VNFonts::size15, f, parent);
    row->setByMap(title, options, map, shown, std::move(onChange));
    return row;
}

// The callback goes in together with the state, through the same setState that sets title, note
// and value; getColorWidget and getselectImageMode work alike.
SwitchRow* GlobalWidgets::getTextImageButWidget(const QString& title, const QString& note, int value,
                                                std::function<void(int)> onChange, QWidget* parent)
{
    auto* row = new SwitchRow(SwitchRow::Style::TitleAndNote, parent);
    row->setState(title, note, value, std::move(onChange));
    return row;
}

ColorRow* GlobalWidgets::getColorWidget(const QString& title, qint64 current, std::function<void(qint64)> onChange,
                                        QWidget* parent)
{
    auto* row = new ColorRow(parent);
    row->setState(title, current, std::move(onChange));
    return row;
}

SelectImageMode* GlobalWidgets::getselectImageMode(const QString& asset, const QString& label,
                                                   std::function<void(qint64)> onSelect, int chosen, int own,
                                                   QWidget* parent)
{
    auto* w = new SelectImageMode(parent);
    w->setState(asset, label, std::move(onSelect), chosen, own);
    return w;
}

// The rule is a child of a wider row, so the 40 units at its left stay empty and the stretch takes
// up what remains at its right.
QWidget* GlobalWidgets::getLine(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("settingsLine"));
    auto* row = flatRow(w);
    ScaledSizes::space(w, row, 40);
    auto* line = new QWidget(w);
    line->setFixedHeight(1);
    ScaledSizes::fixedWidth(line, 880);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(0x33, 0x34, 0x38));
    line->setPalette(pal);
    row->addWidget(line);
    row->addStretch(1);
    return w;
}

// leftGap is in pixels of the present window, so callers pass an already scaled number. It is
// turned back into design units of a 1300-wide window before ScaledSizes gets it: 60 pixels in a
// window 1950 wide give 60 * 1300 / 1950 = 40. The std::max keeps a window of width 0 from causing
// a division by zero.
QWidget* GlobalWidgets::getTextButWidget(double leftGap, const QString& label, const QString& buttonText,
                                         std::function<void(bool)> onPressed, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("textButRow"));
    auto* row = flatRow(w);
    // The gap is given for the window of now and keeps its part of the window's width.
    ScaledSizes::space(w, row, leftGap * 1300.0 / std::max(1, ScreenAdapt::windowSize().width()));
    auto* l = DialogFrame::plainLabel(label, VNFonts::size15, kGrey, w);
    row->addWidget(l);
    row->addSpacing(16);
    auto* b = new OutlineButton(buttonText, kGrey, QColor(), VNFonts::size15, w);
    // The lambda holds a copy of the callback for as long as the button lives. An empty callback
    // is allowed; the argument passed is always true.
    QObject::connect(b, &OutlineButton::clicked, b, [onPressed] {
        if (onPressed)
            onPressed(true);
    });
    row->addWidget(b);
    row->addStretch(1);
    return w;
}

QWidget* GlobalWidgets::getRichTextButWidget(const QString& label, const QString& value, const QString& buttonText,
                                             std::function<void(bool)> onPressed, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("richTextButRow"));
    auto* row = flatRow(w);
    ScaledSizes::space(w, row, 40);
    auto* texts = new QWidget(w);
    // Label and value share a column of fixed width, so the buttons of several such rows line up
    // however long the texts are.
    ScaledSizes::fixedWidth(texts, 480);
    auto* tr = flatRow(texts);
    tr->addWidget(DialogFrame::plainLabel(label, VNFonts::size15, kGrey, texts));
    auto* v = DialogFrame::plainLabel(value, VNFonts::size15, VNColors::app_main, texts);
    v->setObjectName(QStringLiteral("richValue"));
    tr->addWidget(v);
    tr->addStretch(1);
    row->addWidget(texts);
    // Changed on a copy, since app_main itself is shared; an alpha of 20 out of 255 leaves a tint
    // of about 8 percent.
    QColor fill = VNColors::app_main;
    fill.setAlpha(20);
    auto* b = new OutlineButton(buttonText, VNColors::app_main, fill, VNFonts::size15, w);
    QObject::connect(b, &OutlineButton::clicked, b, [onPressed] {
        if (onPressed)
            onPressed(true);
    });
    row->addWidget(b);
    row->addStretch(1);
    return w;
}

// The unnamed widget argument is not used: the alert goes to the navigator's host. The card has no
// button, so closing it is up to whoever holds the returned route.
Route* GlobalWidgets::getProgressAlert(QWidget*, const QString& title, const QString& text, ProgressState* progress)
{
    AlertCard* card = alertCard(title, text, 16, 14);
    ValueSliderSpec s;
    s.upAndDown = true;
    s.width = 300;
    s.height = 40;
    s.activeColor = VNColors::app_main;
    s.inactiveColor = QColor::fromRgba(0xFF212225);
    s.textFont = VNFonts::size12;
    s.symbol = QStringLiteral("%");
    ValueSliderControl* bar = followingSlider(s, progress, card);
    card->column()->addWidget(bar->widget(), 0, Qt::AlignHCenter);
    return pushAlert(card);
}

// Does not use followingSlider, because a negative progress has to swap the bar for the text. The
// cancel button is the card's only control.
Route* GlobalWidgets::getDownloadAlert(const QString& title, const QString& text, ProgressState* progress,
                                       std::function<void()> onCancel)
{
    AlertCard* card = alertCard(title, text, VNFonts::size16, VNFonts::size14);
    ValueSliderSpec s;
    s.upAndDown = true;
    s.width = 300;
    s.height = 30;
    s.sizeBoxHeight = 5;
    s.activeColor = VNColors::app_main;
    s.inactiveColor = QColor::fromRgba(0xFF212225);
    s.textFont = 15;
    s.symbol = QStringLiteral("%");
    s.enabled = false;
    // A negative start value means an unknown total, and must not reach the slider as a value.
    s.value = progress ? qMax(0.0, progress->progress()) : 0.0;
    ValueSliderControl* bar = SettingsControlKit::current().makeSlider(s, card);
    bar->widget()->setObjectName(QStringLiteral("alertProgress"));
    bar->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->column()->addWidget(bar->widget(), 0, Qt::AlignHCenter);
    auto* amount = DialogFrame::plainLabel(progress ? progress->text() : QString(), VNFonts::size15, kGrey, card);
    amount->setObjectName(QStringLiteral("alertAmount"));
    amount->setAlignment(Qt::AlignCenter);
    card->column()->addWidget(amount);
    // Shows either the bar or the amount. A progress of 45 shows the bar at 45, 120 shows it full
    // at 100, and -1 hides it and shows the text; the bar then keeps its last value until the
    // total is known.
    auto follow = [bar, amount, s](double p) mutable {
        bar->widget()->setVisible(p >= 0.0);
        amount->setVisible(p < 0.0);
        if (p >= 0.0) {
            s.value = qBound(0.0, p, 100.0);
            bar->apply(s);
        }
    };
    // Run once by hand, so that the right one of the two is hidden before the first signal comes.
    // The connection below gets its own copy of the lambda and its spec.
    follow(progress ? progress->progress() : 0.0);
    if (progress) {
        QObject::connect(progress, &ProgressState::progressChanged, card, follow);
        QObject::connect(progress, &ProgressState::textChanged, amount, &QLabel::setText);
    }
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    auto* cancel = new OutlineButton(vnTr(QStringLiteral("Cancel")), kGrey, QColor(), VNFonts::size14, card);
    cancel->setObjectName(QStringLiteral("alertCancel"));
    // The route does not exist yet when the button is connected, so the click looks it up as the
    // card's parent. The cast gives null if the card does not stand directly in a route, and then
    // nothing is removed.
    QPointer<AlertCard> guard(card);
    QObject::connect(cancel, &OutlineButton::clicked, cancel, [guard, onCancel] {
        if (guard)
            if (RouteHost* host = AppNavigator::host())
                if (Route* r = qobject_cast<Route*>(guard->parentWidget()))
                    host->remove(r);
        // Runs after the removal, and also when no route was found, so a press on Cancel reaches
        // the caller either way.
        if (onCancel)
            onCancel();
    });
    line->addWidget(cancel);
    card->column()->addLayout(line);
    return pushAlert(card);
}

// With showProgress set, the card holds only the bar and the function returns early:
// showViewUpdates, showCancel and onOk have no effect. Without it, progress and symbol are the
// ones left unused.
Route* GlobalWidgets::getUpdateAlert(QWidget*, const QString& title, const QString& text, bool showViewUpdates,
                                     bool showCancel, bool showProgress, ProgressState* progress,
                                     std::function<void(bool)> onOk, const QString& symbol)
{
    AlertCard* card = alertCard(title, text, VNFonts::size16, VNFonts::size14);
    if (showProgress) {
        ValueSliderSpec s;
        s.upAndDown = true;
        s.width = 300;
        s.height = 30;
        s.sizeBoxHeight = 5;
        s.activeColor = VNColors::app_main;
        s.inactiveColor = QColor::fromRgba(0xFF212225);
        s.textFont = 15;
        s.symbol = symbol;
        ValueSliderControl* bar = followingSlider(s, progress, card);
        card->column()->addWidget(bar->widget(), 0, Qt::AlignHCenter);
        return pushAlert(card);
    }
    auto* line = new QHBoxLayout;
    line->setSpacing(20);
    // The buttons are connected before the push yields a route, so they share this holder, which
    // is filled in afterwards. The QPointer in it turns null when the route is destroyed, which
    // makes a late click harmless to the host.
    QPointer<Route>* routeHolder = new QPointer<Route>;
    if (showViewUpdates) {
        auto* link = new LinkLabel(vnTr(QStringLiteral("View Updates >")), 14, card);
        link->setObjectName(QStringLiteral("viewUpdatesLink"));
        link->setLinkEnabled(WebLinks::available());
        QObject::connect(link, &LinkLabel::clicked, link, [] { WebLinks::open(QStringLiteral("/news")); });
        line->addWidget(link);
    }
    // Pushes the buttons to the right edge and leaves the link, if there is one, at the left.
    line->addStretch(1);
    if (showCancel) {
        auto* cancel = new OutlineButton(vnTr(QStringLiteral("Cancel")), kGrey, QColor(), VNFonts::size14, card);
        cancel->setObjectName(QStringLiteral("alertCancel"));
        QObject::connect(cancel, &OutlineButton::clicked, cancel, [routeHolder] {
            if (*routeHolder)
                if (RouteHost* host = AppNavigator::host())
                    host->remove(*routeHolder);
        });
        line->addWidget(cancel);
    }
    auto* ok = new OutlineButton(vnTr(QStringLiteral("OK")), VNColors::app_main, QColor(), VNFonts::size14, card);
    ok->setObjectName(QStringLiteral("alertOk"));
    // The alert is removed before the callback runs, so a new alert opened by onOk is pushed after
    // this one has been taken away.
    QObject::connect(ok, &OutlineButton::clicked, ok, [routeHolder, onOk] {
        if (*routeHolder)
            if (RouteHost* host = AppNavigator::host())
                host->remove(*routeHolder);
        if (onOk)
            onOk(true);
    });
    line->addWidget(ok);
    card->column()->addLayout(line);
    // Connected before the push: with no window to show it in, the push deletes the card.
    QObject::connect(card, &QObject::destroyed, [routeHolder] { delete routeHolder; });
    Route* r = pushAlert(card);
    // Null means that pushAlert deleted the card, and with it the holder, so routeHolder may be
    // written only when there is a route.
    if (r)
        *routeHolder = r;
    return r;
}
