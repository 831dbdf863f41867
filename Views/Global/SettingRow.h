#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One row of a device settings page as data: what it shows and what a choice
// does. The page logic makes these from the mirrored settings; the page turns
// them into widgets (and updates the widgets it has in place), so the logic is
// tested without pixels and the widgets only show and report.
struct SettingRow {
    enum class Kind {
        DropDown,     // options by position; `index` shown; onChoose(position among the offered)
        DropDownMap,  // options standing for map values; `shownText` shown; onChoose(map value)
        Switch,       // title, subtitle and switch picture; onChoose(new value)
        ClockSwitch,  // the MIDI page's switch row; onChoose(new value)
        Slider,       // title and slider with value field; onSlide(value)
        Colors,       // seven swatches; `value` is the ARGB shown; onChoose(ARGB)
        Pictures,     // headed groups of pictures with radio buttons
        Note,         // a line of grey text
    };
    struct Picture {
        QString asset;
        QString label;
        int value = 0;
    };
    struct PictureGroup {
        QString heading;
        QList<Picture> pictures;
        int chosen = 0;
        std::function<void(qint64)> onChoose;
    };

    QString key;  // stays the same across rebuilds while the row means the same thing
    Kind kind = Kind::DropDown;
    QString title;
    QString subtitle;
    QStringList options;
    int index = 0;
    QString shownText;
    QHash<QString, int> map;
    qint64 value = 0;
    double fieldWidth = 200;
    double titleWidth = 150;
    double sliderWidth = 250;
    bool scaledTrack = false;  // the slider's track, 8 high, is in design units
    double min = 0;
    double max = 100;
    QString conversionId = QStringLiteral("ValToStr_000000");
    double gapAfter = 15;
    quint32 address = 0;
    QList<PictureGroup> groups;
    std::function<void(qint64)> onChoose;
    std::function<void(double)> onSlide;
};

// The drop-down rules of the settings rows.
namespace DownboxRules {
// The option texts in their order, empty ones left out.
QStringList offered(const QStringList& options);
// The offered text at index; the first offered text for a negative or too large
// index; "" when nothing is offered.
QString shown(const QStringList& options, int index);
// Position of the first offered text equal to text, or -1.
int positionOf(const QStringList& options, const QString& text);
}  // namespace DownboxRules
