#pragma once

#include "Views/Editor/factory/ParameterControlRules.h"
#include "model/catalogue/VNModel.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class VNModelManagerCenter;

// Turns the catalogue's knobs into the controls of the parameter panel: one
// control per knob type, showing the current preset's value, each change
// handed to the knob's change handler (which stores and sends it).
class ParameterControlFactory
{
public:
    static constexpr int kBoxWidth = 105;
    static constexpr int kBoxHeight = 120;
    static constexpr int kDropDownHeight = 36;
    static constexpr int kCabPictureSize = 50;
    static constexpr int kPopupMaxHeight = 150;

    // What a drop-down needs: its entries, the one shown (-1: none), its look,
    // and what a pick does (the index of the picked entry).
    struct DropDownRequest
    {
        QList<ParameterControlRules::Entry> entries;
        int selected = -1;
        QColor textColour;
        QColor background = QColor::fromRgba(0xFF262626);
        qreal radius = 4;
        QString arrowPicture;
        int popupMaxHeight = kPopupMaxHeight;
        std::function<void(int index)> onPick;
    };
    using DropDownBuilder = std::function<QWidget*(const DropDownRequest&, QWidget* parent)>;

    // The drop-down control of list-type knobs (the control kit's drop-down
    // search unless replaced).
    static void setDropDownBuilder(DropDownBuilder builder);
    static QWidget* buildDropDown(const DropDownRequest& request, QWidget* parent);

    // Announces that a knob changed form or picture (VNKnobEvent on the bus
    // unless replaced).
    static void setKnobEventFirer(std::function<void()> fire);

    // The control of one knob of the model `code` in slot slotId.
    static QWidget* getKnobWidget(const VNKnobModelPtr& knob, int slotId, int code, QWidget* parent = nullptr,
                                  VNModelManagerCenter* catalogue = nullptr);
    // Every knob's control of a model, in knob order.
    static QList<QWidget*> getKnobWidgets(const VNModelPtr& model, int slotId, QWidget* parent = nullptr,
                                          VNModelManagerCenter* catalogue = nullptr);

    // The knob a control was built for (its id), -1 for other widgets.
    static int knobIdOf(const QWidget* control);
};
