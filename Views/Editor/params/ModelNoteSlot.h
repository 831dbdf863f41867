#pragma once

#include <QWidget>

class EditModelNoteVisibility;

// The description panel's place beside the parameter controls. While the panel
// opens or closes it keeps the open width, and the panel grows or shrinks
// inside it along its right edge; so the controls beside it are laid out once,
// when an opening starts or when a closing has ended, never on every frame.
class ModelNoteSlot : public QWidget {
    Q_OBJECT
public:
    // Takes `note` as its child.
    ModelNoteSlot(EditModelNoteVisibility* note, QWidget* parent = nullptr);

    EditModelNoteVisibility* note() const { return m_note; }
    // The width the slot takes in its row: the panel's open width while it moves.
    int slotWidth() const;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void follow();

    EditModelNoteVisibility* m_note;
};
