#pragma once

#include <QProxyStyle>

// The application's style over the platform one: scroll bars in the dark look
// of the pages (a thin rounded handle on a dark groove, no arrow buttons),
// dark tooltips and no dotted focus rectangles. Installed once for the whole application.
class AppStyle : public QProxyStyle {
public:
    // Width of a vertical (height of a horizontal) scroll bar.
    static constexpr int kBarExtent = 8;
    static constexpr QRgb kGroove = 0xFF1A1A1A;
    static constexpr QRgb kHandle = 0xFF404040;
    static constexpr QRgb kHandleHover = 0xFF5A5A5A;
    static constexpr QRgb kTipBackground = 0xFF262626;
    static constexpr QRgb kTipText = 0xFFCCCCCC;

    AppStyle();

    // Sets the style on the application unless it already has it.
    static void install();

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, const QPoint& pos,
                                     const QWidget* w = nullptr) const override;
    int pixelMetric(PixelMetric pm, const QStyleOption* opt = nullptr, const QWidget* w = nullptr) const override;
    int styleHint(StyleHint sh, const QStyleOption* opt = nullptr, const QWidget* w = nullptr,
                  QStyleHintReturn* ret = nullptr) const override;
};
