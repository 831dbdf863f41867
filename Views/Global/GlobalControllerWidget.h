#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>

class ListViewCell;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The Global Settings page: a menu of ten settings pages at the left, the
// chosen page at the right, in a scroll area of its own so that every row of
// a page taller than the window can be reached. Made anew each time its tab is
// chosen, so it opens on "Input/Output". A page lives until another entry is
// chosen: a new window size lays it out again in place.
class GlobalControllerWidget : public QWidget {
    Q_OBJECT
public:
    explicit GlobalControllerWidget(QWidget* parent = nullptr);

    static constexpr int kEntries = 10;
    static constexpr int kMenuWidth = 230;      // design units, scaled with the window
    static constexpr int kMenuCellWidth = 210;
    enum Entry { InputOutput, UsbAudio, Controls, Midi, GlobalEq, DeviceDisplay, FactoryReset, Help, Software, Firmware };

    // English titles and icon assets of the ten entries, in menu order.
    static const QStringList& entryTitles();
    static const QStringList& entryIcons();
    // Entry 8 carries the red dot while an editor update is known, entry 9 while
    // a firmware update is.
    static bool entryShowsDot(int entry, bool softwareUpdate, bool firmwareUpdate);

    // Pages that come with later work are placeholders until a factory is set
    // here (an empty function restores the placeholder).
    static void setPageFactory(int entry, std::function<QWidget*(QWidget*)> factory);

    int selectedEntry() const { return m_selected; }
    QWidget* shownPage() const { return m_page; }
    ListViewCell* cell(int entry) const { return entry >= 0 && entry < m_cells.size() ? m_cells.at(entry) : nullptr; }
    void select(int entry);
    // Shown again after another page: back on the first entry, its page made
    // afresh (it asks the unit again), as a new settings page would be. While
    // hidden the page gets that first entry ready a moment after it was left,
    // so that opening it again only shows it; the page so made asks the unit
    // when it is shown.
    void reopen();
    static constexpr int kPrepareDelayMs = 300;
    // True while the shown entry's page was made ahead and not shown yet.
    bool preparedAhead() const { return m_prepared; }
    QWidget* getShowWidget();

    // The window size the shown page was last laid out for.
    QSize laidOutFor() const { return m_laidOutFor; }
    QScrollArea* pageScroll() const { return m_pageScroll; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void prepareFirstEntry();
    void refreshMenu();
    void applyScaledSizes();
    void rebuildShownPage();
    QSize windowSize() const;

    QSize m_laidOutFor;
    QScrollArea* m_pageScroll = nullptr;
    QHBoxLayout* m_row = nullptr;
    QVBoxLayout* m_menuLayout = nullptr;

    int m_selected = 0;
    QStringList m_titles;
    QList<ListViewCell*> m_cells;
    QWidget* m_menu;
    QWidget* m_pageArea;
    QVBoxLayout* m_pageLayout;
    QPointer<QWidget> m_page;
    bool m_prepared = false;
};
