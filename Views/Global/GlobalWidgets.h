#pragma once

#include <QColor>
#include <QHash>
#include <QStringList>

#include <functional>

#include "Views/Global/widgets/SettingsControls.h"
#include "Views/Global/widgets/SettingsRows.h"

class ProgressState;
class QWidget;
class Route;

// How getParameSlider's value label reads; a null text is absent.
struct ParameSliderLabels {
    QString valueSuffix, midString, maxString, minString, moreThanPrefix, lessThanPrefix;
    bool lessMidValueIgnoreNegative = false;
};

// The standard rows of the settings pages and their two alerts. Keeps no state:
// each builder returns a new row that reports the user's choice through the
// caller's callback; the caller stores and sends. Texts handed in are already
// translated; only the factory's own texts are looked up here.
class GlobalWidgets {
public:
    static GlobalWidgets& getInstance();

    // The slider with value field (positional arguments in their order).
    ValueSliderControl* getSliderWidget(bool upAndDown, double width, double height, double min, double max,
                                        double step, double value, int index, const QString& conversionId,
                                        const QColor& activeColor, bool editable, std::function<void(double)> onChanged,
                                        const QColor& inactiveColor, double trackHeight, double sizeBoxHeight = 0,
                                        double textFont = 14, const QString& title = QString(),
                                        QWidget* parent = nullptr);

    // A title column and the flat bar slider with its value label; the labels
    // decide how the value reads (suffix, texts at min, mid and max, prefixes).
    using ParameLabels = ParameSliderLabels;
    QWidget* getParameSlider(double max, double min, std::function<void(double)> onChanged, const QString& title,
                             double value, const ParameLabels& labels = {}, QWidget* parent = nullptr);

    DownboxRow* getDownbox(const QString& title, double width, const QStringList& options, int index,
                           std::function<void(int)> onChange, const QColor& borderColor = QColor::fromRgba(0xFF666666),
                           double leftGap = 50, QWidget* parent = nullptr);

    DownboxRow* getDownboxMap(const QString& title, double titleWidth, double width, const QStringList& options,
                              const QHash<QString, int>& map, const QString& shown, std::function<void(int)> onChange,
                              double leftGap = 50, QWidget* parent = nullptr);

    SwitchRow* getTextImageButWidget(const QString& title, const QString& note, int value,
                                     std::function<void(int)> onChange, QWidget* parent = nullptr);
    ColorRow* getColorWidget(const QString& title, qint64 current, std::function<void(qint64)> onChange,
                             QWidget* parent = nullptr);
    SelectImageMode* getselectImageMode(const QString& asset, const QString& label,
                                        std::function<void(qint64)> onSelect, int chosen, int own,
                                        QWidget* parent = nullptr);
    QWidget* getLine(QWidget* parent = nullptr);
    QWidget* getTextButWidget(double leftGap, const QString& label, const QString& buttonText,
                              std::function<void(bool)> onPressed, QWidget* parent = nullptr);
    QWidget* getRichTextButWidget(const QString& label, const QString& value, const QString& buttonText,
                                  std::function<void(bool)> onPressed, QWidget* parent = nullptr);

    // Modal alerts on the window's navigator, returning their route (null
    // without a window). No close button; a press outside does not close them.
    Route* getProgressAlert(QWidget* parent, const QString& title, const QString& text, ProgressState* progress);
    Route* getUpdateAlert(QWidget* parent, const QString& title, const QString& text, bool showViewUpdates,
                          bool showCancel, bool showProgress, ProgressState* progress, std::function<void(bool)> onOk,
                          const QString& symbol = QString());
    // The update alert while a download runs: its bar follows progress (0..100);
    // a negative progress means the total is unknown, and the bar gives way to
    // the progress's text (the amount received). Cancel runs onCancel and closes it.
    Route* getDownloadAlert(const QString& title, const QString& text, ProgressState* progress,
                            std::function<void()> onCancel);

private:
    GlobalWidgets() = default;
};
