#include "gui/textlabel.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>

bool TextLabel::plainOneLine() const {
    // A picture or a movie takes the place of the text: a label showing one has none.
    if (text().isEmpty() || wordWrap() || buddy() || frameWidth() != 0 || margin() != 0 ||
        indent() > 0)
        return false;
    switch (textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(text());
    default:
        return false;
    }
}

QSize TextLabel::sizeHint() const {
    ensurePolished();
    if (!plainOneLine())
        return QLabel::sizeHint();
    const QString t = text();
    const QFont f = font();
    const Qt::Alignment a = alignment();
    const QMargins m = contentsMargins();
    const QSize minimum = minimumSize();
    if (hint_.isValid() && t == hintText_ && f == hintFont_ && a == hintAlignment_ &&
        m == hintMargins_ && minimum == hintMinimum_)
        return hint_;
    // As QLabel measures a line: its alignment without the centring (no rounding of a half),
    // tabs expanded, within its 2000-pixel measuring box.
    const Qt::LayoutDirection direction = t.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags =
        int(QStyle::visualAlignment(direction, a) & ~(Qt::AlignVCenter | Qt::AlignHCenter)) |
        Qt::TextExpandTabs;
    const QRect box =
        QFontMetrics(f).boundingRect(0, 0, 2000 - (m.left() + m.right()), 2000, flags, t);
    hint_ = (box.size() + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(minimum);
    hintText_ = t;
    hintFont_ = f;
    hintAlignment_ = a;
    hintMargins_ = m;
    hintMinimum_ = minimum;
    return hint_;
}

QSize TextLabel::minimumSizeHint() const {
    return plainOneLine() ? sizeHint() : QLabel::minimumSizeHint();
}
