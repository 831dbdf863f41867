#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "Widgets/popups/ContextMenu.h"
class PresetListSourceController;
class PresetNameField;
class UpDownButton;
class VNModelPresetControl;
class VnSliderApp;
class EffectChainProvider;

// A 32 by 32 picture button of the tool bar; the glyph is drawn, the handler runs
// when the pointer is lifted over it, and a disabled button is grey and inert.
class EditToolImageButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { Settings, Template, Save, Bpm, Volume };
    EditToolImageButton(Glyph glyph, std::function<void()> handler, QWidget* parent = nullptr);
    void setEnabledFlag(bool on);
    bool enabledFlag() const { return m_enabled; }
    // The glyph colour: light while enabled, 0xFF999999 while disabled.
    QColor glyphColour() const;
    static void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Glyph m_glyph;
    std::function<void()> m_handler;
    bool m_enabled = true;
};

// Stand-ins for what the save menu and the settings button open, for tests and
// for dialogs built elsewhere. An empty "Save Patch" seam opens "Save As", an
// empty "Save Template" seam the template dialogs; an empty settings seam shows
// a hint.
struct EditToolBarSeams {
    // "Save Patch": ask where and under what name; call onSave(position, name).
    std::function<void(QWidget* context, const QString& name, int index,
                       std::function<void(int position, const QString& name)> onSave)>
        savePatch;
    // "Save Template": ask for a name and location of the routing template.
    std::function<void(QWidget* context)> saveTemplate;
    // Replaces the patch settings dialog (tests).
    std::function<void(QWidget* context)> patchSettings;

    static EditToolBarSeams& instance();
};

// The routing templates offered by the template menu.
struct ChainTemplates {
    struct Factory {
        int mode;
        const char* title;
        const char* picture;  // 20 by 20 in the menu
    };
    static QList<Factory> factory();
    // The text of user entry i: its name, or "Empty" (not translated) when blank.
    static QString userTitle(const QString& name);
    static constexpr int kUserBase = 5;

    // What the template menu shows: the "Factory Template" group (titles
    // translated) and the "User Template" group, one entry per user name in
    // order; each entry carries the template id that choosing it selects.
    struct Entry {
        QString text;
        int id;
        QString picture;  // empty: the entry has none
    };
    struct Group {
        QString title;
        QList<Entry> entries;
    };
    static QList<Group> menu(const QStringList& userNames);
    // Where a group's entries open for a group row at `row` (window
    // coordinates): to the right of the menu, or to its left where the window
    // ends too soon.
    // `menuWidth` is the width of the group's card.
    static QPoint submenuAt(const QRect& row, int windowWidth, int menuWidth = ContextMenuPlacement::kWidth);
    // The cards' widths: 170, or wider where an entry's text needs it at the
    // font size in use, so every text shows whole.
    static int groupsWidth(const QList<Group>& groups);
    static int entriesWidth(const QList<Entry>& entries);
    // Every row of the template menu and of its groups' entries.
    static constexpr int kEntryHeight = 40;
};

// Where the save menu hangs: from the save button's lower edge, right edges
// lined up, as wide as its widest entry needs (never narrower than the button).
struct SaveMenuGeometry {
    // The entries' text insets (ContextMenuEntry draws from 16 and keeps 12 free).
    static constexpr int kTextLeft = 16;
    static constexpr int kTextRight = 12 + 16;
    QPoint topLeft;
    int width = 0;
    // `button` in the coordinates the menu opens in.
    static SaveMenuGeometry under(const QRect& button, const QStringList& texts);
};

// A factory entry of the template menu: its routing picture (20 by 20), then
// its title.
class TemplatePictureEntry : public ContextMenuEntry {
    Q_OBJECT
public:
    static constexpr int kPictureSize = 20;
    static constexpr int kPictureLeft = 12;
    static constexpr int kPictureGap = 8;
    static constexpr int kTextRight = 12;
    // The row width that shows `text` whole.
    static int widthFor(const QString& text);
    // Where the title is drawn in a row of the given width.
    static QRect textRect(int width, int height);
    TemplatePictureEntry(const QString& text, const QString& picture, std::function<void()> action, ContextMenu& menu);
    QString picture() const { return m_picture; }
    QRect pictureRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString m_picture;
    bool m_hover = false;
};

// A group row of the template menu ("Factory Template", "User Template"): a
// tap opens the group's entries beside the menu, which stays open.
class TemplateGroupRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = ChainTemplates::kEntryHeight;
    static constexpr int kTextLeft = 14;
    static constexpr int kTextRight = 28;  // room for the arrow
    // The row width that shows `text` whole.
    static int widthFor(const QString& text);
    // Where the title is drawn in a row of the given width.
    static QRect textRect(int width, int height);
    TemplateGroupRow(const QString& text, std::function<void()> open, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setOpen(std::function<void()> open) { m_open = std::move(open); }
    // What a tap does: opens the group's entries.
    void open() const
    {
        if (m_open)
            m_open();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    std::function<void()> m_open;
    bool m_hover = false;
};

// The editor's tool bar: name, previous/next, tempo, volume, patch settings,
// routing templates and save.
class EditToolBar : public QWidget {
    Q_OBJECT
public:
    EditToolBar(VNModelPresetControl& control, PresetListSourceController* list, QWidget* parent = nullptr);

    PresetNameField* nameField() const { return m_name; }
    UpDownButton* upDown() const { return m_upDown; }
    VnSliderApp* tempo() const { return m_tempo; }
    VnSliderApp* volume() const { return m_volume; }
    EditToolImageButton* templateButton() const { return m_template; }
    EditToolImageButton* saveButton() const { return m_save; }
    EditToolImageButton* settingsButton() const { return m_settings; }
    ContextMenu* openMenu() const { return m_menu && m_menu->isOpen() ? m_menu.data() : nullptr; }
    // The template group's entries, while shown.
    ContextMenu* openSubmenu() const { return m_submenu && m_submenu->isOpen() ? m_submenu.data() : nullptr; }
    bool canEdit() const { return m_canEdit; }

    // The template menu (toggles) and the save menu, as the buttons open them.
    void toggleTemplateMenu();
    void openSaveMenu();
    void chooseTemplate(int id);
    // "Save Patch": the "Save As" alert at the place the preset was loaded from.
    void savePatch();
    // "Save Template": the name dialog, then the place dialog.
    void saveTemplate();
    // What "Save As" does with the place and name the user chose.
    void savePatchAt(int position, const QString& name);

    // Takes everything from the model again.
    void refreshAll();
    // Texts take the user's font size (the body size).
    void applyFontSize();

private:
    void onNotice(quint32 address);
    QPoint menuAnchor(const QWidget* under) const;
    QRect buttonRectInHost(const QWidget* button) const;
    void openTemplateMenu();
    void openTemplateGroup(int group, QWidget* row);

    VNModelPresetControl& m_control;
    PresetNameField* m_name;
    UpDownButton* m_upDown;
    VnSliderApp* m_tempo;
    VnSliderApp* m_volume;
    EditToolImageButton* m_settings;
    EditToolImageButton* m_template;
    EditToolImageButton* m_save;
    QPointer<ContextMenu> m_menu;
    QPointer<ContextMenu> m_submenu;
    bool m_menuIsTemplates = false;
    QStringList m_menuNames; // the user names the open template menu shows
    bool m_canEdit = false;
};
