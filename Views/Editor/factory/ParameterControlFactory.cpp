/*
 * Turns knob models into ready widgets for the parameter panel. getKnobWidgets walks a model's
 * knobs, gives tempo-sync partners a private copy in their current form and passes each knob to
 * getKnobWidget. That method asks ParameterControlRules for the value and the kind of control,
 * builds it and marks it with the knob's id. User changes travel back through handOn to the knob's
 * own handler. The drop-down builder and the knob event firer are shared by the whole process, and
 * an empty one means the built-in behaviour.
 */
#include "Views/Editor/factory/ParameterControlFactory.h"

#include "Views/Editor/factory/ParameterDropDown.h"

#include "Widgets/controls/SliderWidget.h"
#include "Widgets/controls/SwitchButton.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnEQSlider.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/KnobForms.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/ScreenAdapt.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Dynamic property holding the knob id on the outermost widget of a control; getKnobWidget writes
// it and knobIdOf reads it back.
const char* const kKnobIdProperty = "vnKnobId";

// The one stored builder. As a function-local static it is constructed on first use, so it does
// not depend on the initialisation order of other files.
ParameterControlFactory::DropDownBuilder& dropDownBuilder()
{
    static ParameterControlFactory::DropDownBuilder b;
    return b;
}

// Kept like the builder above; empty until setKnobEventFirer fills it.
std::function<void()>& knobEventFirer()
{
    static std::function<void()> f;
    return f;
}

void fireKnobEvent()
{
    // A replacement firer takes the place of the bus event, so the two are not both sent.
    if (knobEventFirer())
        knobEventFirer()();
    else
        GlobalEventBus::instance().fire(VNKnobEvent{});
}

// The knob's change handler, called with a real or a truth value.
void handOn(const VNKnobModelPtr& knob, const QVariant& v)
{
    // The handler is optional: a knob without one shows its value but drops changes.
    if (knob && knob->onChanged)
        knob->onChanged(v);
}

// A picture drawn into a fixed box (the cabinet picture above its drop-down).
class PictureBox : public QWidget
{
public:
    PictureBox(const QString& asset, int size, QWidget* parent)
        : QWidget(parent)
        , m_asset(asset)
    {
        setFixedSize(size, size);
        // The asset path doubles as the object name, so the picture can be found with findChild.
        setObjectName(asset);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        AppImages::paint(p, m_asset, QRectF(rect()));
    }

private:
    QString m_asset;
};

QLabel* nameLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(name);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #CCCCCC; background: transparent;"));
    QFont f(QString::fromLatin1(VNFonts::family()));
    // QFont rejects pixel sizes of zero or less, so the size is held at 1 or more.
    f.setPixelSize(std::max(1, int(VNFonts::size14)));
    l->setFont(f);
    return l;
}

QWidget* dropDownControl(const VNKnobModelPtr& knob, double shown, VNModelManagerCenter& catalogue, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(ParameterControlFactory::kBoxWidth, ParameterControlFactory::kBoxHeight);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    // The name stands over its list as a knob's name stands over its knob:
    // as high, and as far from it.
    col->setSpacing(0);
    QLabel* name = nameLabel(knob->name, box);
    name->setFixedHeight(VNknobCircle::kNameHeight);
    col->addWidget(name);
    col->addSpacing(VNknobCircle::kNameGap);

    const QList<ParameterControlRules::Entry> entries = ParameterControlRules::dropDownEntries(*knob);
    // This is a position in entries, not a value: with entries for 1, 2 and 3, a shown value of 2
    // selects index 1. It is -1 when no text matches.
    const int selected = ParameterControlRules::selectedEntry(*knob, entries, shown);
    const bool cab = knob->categoryIndex == ParameterControlRules::kCabCategory;
    const QString picture =
        cab && selected >= 0 ? ParameterControlRules::cabPicture(entries.at(selected).text) : QString();
    // Without a picture to show (nothing selected, or none drawn for the
    // entry) no empty box stands between the name and its list.
    if (!picture.isEmpty() && AppImages::exists(picture)) {
        // The spacing added after it takes what is left of the box: 120 - 50 - 36 leaves 34, less
        // the name's height and gap.
        col->addWidget(new PictureBox(picture, ParameterControlFactory::kCabPictureSize, box), 0, Qt::AlignHCenter);
        // The list under the picture, the three filling the box.
        col->addSpacing(ParameterControlFactory::kBoxHeight - VNknobCircle::kNameHeight - VNknobCircle::kNameGap -
                        ParameterControlFactory::kCabPictureSize - ParameterControlFactory::kDropDownHeight);
    }

    ParameterControlFactory::DropDownRequest req;
    req.entries = entries;
    req.selected = selected;
    req.textColour = ParameterControlRules::dropDownTextColour(*knob, catalogue);
    req.arrowPicture = ParameterControlRules::dropDownArrowPicture();
    // Captures its own copies of the knob pointer and the entries, so a pick still works after the
    // request is gone and the knob lives as long as the callback. An index outside the list is
    // ignored, -1 included.
    req.onPick = [knob, entries, cab](int index) {
        if (index < 0 || index >= entries.size())
            return;
        // The parameter view rebuilds with the new picture before the value leaves.
        if (cab)
            fireKnobEvent();
        // The value is worked out from the entry's text, rounded to the knob's decimals, and not
        // taken from the entry's value field.
        handOn(knob, ParameterControlRules::pickedValue(*knob, entries.at(index).text));
    };
    // As wide as its name and its longest choice need: a choice is never cut.
    box->setFixedWidth(std::max({ParameterControlFactory::kBoxWidth, parameterDropDownWidth(req),
                                 QFontMetrics(name->font()).horizontalAdvance(name->text())}));
    // A replaced builder may return null; the box then holds only its name and, for a cabinet, its
    // picture.
    if (QWidget* d = ParameterControlFactory::buildDropDown(req, box)) {
        d->setFixedHeight(ParameterControlFactory::kDropDownHeight);
        col->addWidget(d);
    }
    col->addStretch(1);
    return box;
}

QWidget* switchControl(const VNKnobModelPtr& knob, double shown, VNModelManagerCenter& catalogue, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(ParameterControlFactory::kBoxWidth, ParameterControlFactory::kBoxHeight);
    auto* col = new QVBoxLayout(box);
    // Its name on the line of the knobs' and lists' names, which stand
    // centred in a band VNknobCircle::kNameHeight high.
    QFont nameFont(QString::fromLatin1(VNFonts::family()));
    nameFont.setPixelSize(std::max(1, int(VNFonts::size14)));
    // Half the height the text leaves free in the name band becomes the top margin; a font taller
    // than the band gives 0, not a negative margin.
    col->setContentsMargins(0, std::max(0, (VNknobCircle::kNameHeight - QFontMetrics(nameFont).height()) / 2), 0, 0);
    auto* sw = new SwitchButton(ParameterControlRules::switchOnPicture(knob->categoryIndex, catalogue), knob->name,
                                ParameterControlRules::switchOffPicture(),
                                [knob](bool on) { handOn(knob, QVariant(on)); }, ParameterControlRules::switchOn(shown),
                                box);
    col->addWidget(sw, 0, Qt::AlignHCenter | Qt::AlignTop);
    col->addStretch(1);
    return box;
}

} // namespace

void ParameterControlFactory::setDropDownBuilder(DropDownBuilder builder) { dropDownBuilder() = std::move(builder); }

QWidget* ParameterControlFactory::buildDropDown(const DropDownRequest& request, QWidget* parent)
{
    // A builder that is set gets the request unchanged and decides alone what is returned, null
    // included.
    if (const auto& b = dropDownBuilder())
        return b(request, parent);
    return makeParameterDropDown(request, parent);
}

void ParameterControlFactory::setKnobEventFirer(std::function<void()> fire) { knobEventFirer() = std::move(fire); }

int ParameterControlFactory::knobIdOf(const QWidget* control)
{
    // A null control gives an invalid QVariant, as does a widget without the property, so both end
    // as -1.
    const QVariant v = control ? control->property(kKnobIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

QWidget* ParameterControlFactory::getKnobWidget(const VNKnobModelPtr& knob, int slotId, int code, QWidget* parent,
                                                VNModelManagerCenter* catalogue)
{
    if (!knob)
        return nullptr;
    // The shared catalogue is only used when the caller passes none.
    VNModelManagerCenter& cat = catalogue ? *catalogue : *VNModelManagerCenter::sharedInstance();
    const double shown =
        ParameterControlRules::valueShown(*knob, slotId, code, cat, VNModelPresetControl::sharedInstance());
    QWidget* w = nullptr;
    switch (ParameterControlRules::kindOf(*knob)) {
    case ParameterControlRules::Kind::DropDown:
        w = dropDownControl(knob, shown, cat, parent);
        break;
    case ParameterControlRules::Kind::Switch:
        w = switchControl(knob, shown, cat, parent);
        break;
    case ParameterControlRules::Kind::EqBand: {
        auto* eq = new VnEQSlider(knob->displayMin, knob->displayMax, shown, knob->name,
                                  [knob](double v) { handOn(knob, QVariant(v)); }, parent);
        // As high as the row it stands in allows.
        eq->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        w = eq;
        break;
    }
    case ParameterControlRules::Kind::Slider: {
        const double sw = ScreenAdapt::windowSize().width();
        // SliderWidget is given whole numbers, so fractions are cut toward zero: 7.9 becomes 7 and
        // -7.9 becomes -7. NaN and infinity become 0, because converting them to int is undefined.
        const auto whole = [](double v) { return std::isfinite(v) ? int(std::trunc(v)) : 0; };
        // The two lengths follow the window: a width of 1300 gives 260 and 780.
        w = new SliderWidget(knob->name, whole(knob->displayMin), whole(knob->displayMax), whole(shown), 0.2 * sw,
                             0.6 * sw, [knob](double v) { handOn(knob, QVariant(v)); }, parent);
        break;
    }
    case ParameterControlRules::Kind::Knob:
        w = new VNknobCircle(knob->getTpye(knob->type), knob->categoryIndex, knob->name, knob->displayMin,
                             knob->displayMax, shown, knob->step, knob->id, knob->codeing,
                             [knob](double v) { handOn(knob, QVariant(v)); }, [](bool, double, int) {}, parent);
        break;
    }
    // The id goes on the outer widget. For drop-downs and switches that is the box, so knobIdOf
    // must be asked about the box and not the control inside it.
    w->setProperty(kKnobIdProperty, knob->id);
    w->setObjectName(QStringLiteral("param_%1").arg(knob->id));
    return w;
}

QList<QWidget*> ParameterControlFactory::getKnobWidgets(const VNModelPtr& model, int slotId, QWidget* parent,
                                                        VNModelManagerCenter* catalogue)
{
    QList<QWidget*> out;
    if (!model)
        return out;
    const VNModelPresetControl& control = VNModelPresetControl::sharedInstance();
    // p is the knob's position in the model, which syncSwitchOf and formOf take; it is not the
    // knob's id.
    for (qsizetype p = 0; p < model->knobs.size(); ++p) {
        VNKnobModelPtr k = model->knobs.at(p);
        // A tempo-sync partner is built in the form the slot's switch gives it
        // now, whatever form the catalogue's shared knob was last given.
        if (k && model->syncSwitchOf(int(p)) >= 0) {
            // applyForm changes the knob it is called on. Working on a copy leaves the catalogue's
            // knob, shared by every slot with this model, untouched, and the control built from
            // the copy keeps it alive.
            k = std::make_shared<VNKnobModel>(*k);
            k->applyForm(KnobForms::formOf(control, slotId, *model, int(p)));
        }
        if (QWidget* w = getKnobWidget(k, slotId, model->code, parent, catalogue))
            out.append(w);
    }
    return out;
}
