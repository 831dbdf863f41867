#pragma once

#include <QObject>
#include <QWidget>

// The level-meter place beside the effect chain: 6 wide, 2 free on each side,
// drawing nothing until levels exist to show.
class VNGradientProgress : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarWidth = 6;
    static constexpr int kMargin = 2;
    explicit VNGradientProgress(int height = 200, QWidget* parent = nullptr);
};

// Made beside each level-meter place; it holds no state yet.
class GradientProgressController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
