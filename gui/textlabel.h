#pragma once
// A label of plain, unwrapped text that sizes itself with one text layout.
#include <QFont>
#include <QLabel>

// QLabel lays its text out three times to size itself: for its preferred width, for the
// height of one line and for its narrowest width. Unwrapped plain text is the same size in all
// three, so this label lays it out once and gives that size for both hints: the same sizes,
// a third of the text shaping. A label of any other kind (wrapped, rich text, a picture,
// a frame, an indent or margin, a buddy) is sized by QLabel as before.
class TextLabel : public QLabel {
public:
    explicit TextLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    bool plainOneLine() const;

    // The hint, kept while what it was measured from stays.
    mutable QSize hint_;
    mutable QString hintText_;
    mutable QFont hintFont_;
    mutable Qt::Alignment hintAlignment_;
    mutable QMargins hintMargins_;
    mutable QSize hintMinimum_;
};
