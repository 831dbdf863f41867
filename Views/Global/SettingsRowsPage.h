#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "Views/Global/SettingRow.h"
#include "Views/Global/SettingsPageLogic.h"

class QSpacerItem;
class QVBoxLayout;

// A device settings page: asks the unit for its group when made, shows the
// rows its logic makes from the mirror, and redraws on every notice of its
// group. A redraw hands new values to the widgets it has (by row key), so the
// row under the pointer and the focused field survive it; only rows that no
// longer exist go.
class SettingsRowsPage : public QWidget {
    Q_OBJECT
public:
    using RowsFn = std::function<QList<SettingRow>(const SettingsPageLogic::Context&)>;
    SettingsRowsPage(const QString& name, SettingsPageLogic::PageTraffic traffic, RowsFn rows,
                     QWidget* parent = nullptr);

    void rebuild();
    // The row widget of a key, or null.
    QWidget* rowWidget(const QString& key) const { return m_widgets.value(key); }
    QStringList rowKeys() const { return m_order; }
    QStringList rowTitles() const;
    // The one-byte items the shown rows write.
    QList<quint32> rowAddresses() const;
    int rebuildCount() const { return m_rebuilds; }

    // Width of the title column every settings page uses (after the left gap):
    // wide enough for the longest title of any of the pages' rows for this
    // unit, in the current language and font, so the fields start on one line
    // whichever page is shown.
    static int sharedTitleColumn(const SettingsPageLogic::Context& c);

    // While one lives, pages made ask the unit when first shown instead of
    // when made (a page made ahead, hidden, to be shown later).
    class AskWhenShown {
    public:
        AskWhenShown() { ++s_askWhenShown; }
        ~AskWhenShown() { --s_askWhenShown; }
        AskWhenShown(const AskWhenShown&) = delete;
        AskWhenShown& operator=(const AskWhenShown&) = delete;
    };
    bool askPending() const { return m_askPending; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* makeRow(const SettingRow& row);
    // A new window size: gaps, tracks and the title column again, in place.
    void relayout();
    void lineUp();
    void chainKeyboardOrder();
    void applyRow(QWidget* w, const SettingRow& row);

    SettingsPageLogic::PageTraffic m_traffic;
    RowsFn m_rows;
    QWidget* m_column;
    QVBoxLayout* m_layout;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, SettingRow::Kind> m_kinds;
    QStringList m_order;
    QHash<QString, QString> m_titles;
    QList<quint32> m_addresses;
    QList<std::pair<QSpacerItem*, double>> m_gaps;
    QList<SettingRow> m_rowsShown;
    int m_rebuilds = 0;
    bool m_askPending = false;
    static inline int s_askWhenShown = 0;
};
