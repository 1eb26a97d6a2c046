#include "gui/dataeditor.h"

#include "shell/editorcommands.h"
#include "shell/imagecompare.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kCaptionColour(239, 219, 137);
const QColor kValueColour(255, 255, 192);
const QColor kEditColour(255, 192, 192);
const QColor kFixedColour(212, 208, 200);
// A byte that differs from the archive compared last: light blue, apart from the edit box's
// pink and the captions' yellow; its text is bold too, for a cue that is not the colour alone.
const QColor kMarkColour(160, 200, 255);

constexpr int kAddrColumnWidth = 32;
constexpr int kByteColumnWidth = 25;
constexpr int kRowHeight = 16;
constexpr int kGridFontPixels = 11; // three digits fit a 25-pixel column

// The comparison's summary under the grid: a long archive name would be cut mid-name by the
// fixed width, so the visible line ends in an ellipsis; the label keeps the whole text, which
// is also its tooltip and accessible name.
class SummaryLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QFont GridFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kGridFontPixels);
    return font;
}

QLabel* MakeCell(const QString& text, const QColor& background, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, background);
    label->setPalette(pal);
    return label;
}

} // namespace

// ---- the grid's model: reads the cell texts of EditorState, holds no copy ----

class DataGridModel : public QAbstractTableModel {
public:
    DataGridModel(const MainState& state, QObject* parent)
        : QAbstractTableModel(parent), state_(state), editor_(state.editor) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shownRows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kGridCols;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return editor_.cell(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return index.column() == 0 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                       : int(Qt::AlignCenter);
        case Qt::BackgroundRole:
            if (!markTip(index).isEmpty())
                return kMarkColour;
            return {};
        case Qt::ToolTipRole:
            return markTip(index);
        case Qt::AccessibleDescriptionRole: {
            const QString tip = markTip(index);
            if (tip.isEmpty())
                return {};
            return QStringLiteral("Differs from %1; %2").arg(state_.compare.file, tip);
        }
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void allChanged() {
        if (shownRows_ != editor_.rows) { // another chip: the grid has another row count
            beginResetModel();
            shownRows_ = editor_.rows;
            endResetModel();
            return;
        }
        emit dataChanged(index(0, 0), index(shownRows_ - 1, kGridCols - 1)); // texts and marks
    }

private:
    // "Archive: 3F" for a byte marked by the last comparison; empty otherwise.
    QString markTip(const QModelIndex& index) const {
        if (index.column() < 1)
            return {};
        return ComparisonCellTip(state_, index.row() * kGridBytesPerRow + index.column() - 1);
    }

    const MainState& state_;
    const EditorState& editor_;
    int shownRows_ = editor_.rows;
};

// Cell text over the whole cell width (the style's margins would cut "255" short in a
// 25-pixel column), the fixed column's background and the current cell's focus frame.
class DataGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        if (index.column() == 0)
            painter->fillRect(option.rect, kFixedColour);
        const QVariant mark = index.data(Qt::BackgroundRole);
        QFont font = option.font;
        const QString text = index.data(Qt::DisplayRole).toString();
        // A chip larger than 10000 bytes has five- or six-digit addresses: smaller, so that the
        // fixed address column shows them whole rather than their last four digits.
        if (index.column() == 0 && text.size() > 4)
            font.setPixelSize(std::max(7, kGridFontPixels * 4 / int(text.size())));
        if (mark.isValid()) {
            painter->fillRect(option.rect, mark.value<QColor>());
            font.setBold(true);
        }
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect textRect = option.rect.adjusted(1, 0, -2, 0);
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        painter->drawText(textRect, align, text);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

// ---- the grid: its events go to the routines; it never moves its own current cell ----

class DataGridView : public QTableView {
public:
    DataGridView(MainState& state, Host& host, QWidget* parent)
        : QTableView(parent), state_(state), host_(host) {}
    // Where the rest of a composed text goes once its first character has opened a cell.
    void setEditBox(DataEditBox* box) { editBox_ = box; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            GridClicked(state_, host_, index.row(), index.column());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}

    void keyPressEvent(QKeyEvent* event) override {
        QScrollBar* bar = verticalScrollBar();
        const int pageRows = std::max(1, viewport()->height() / kRowHeight - 1);
        if (!state_.editor.editorEnabled) {
            // A view only: the keys scroll it.
            switch (event->key()) {
            case Qt::Key_Up:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return;
            case Qt::Key_Down:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                return;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return;
            default:
                event->ignore();
                return;
            }
        }
        const EditorState& e = state_.editor;
        int row = e.currentRow;
        int col = e.currentCol;
        switch (event->key()) {
        case Qt::Key_Up:
            --row;
            break;
        case Qt::Key_Down:
            ++row;
            break;
        case Qt::Key_Left:
            --col;
            break;
        case Qt::Key_Right:
            ++col;
            break;
        case Qt::Key_PageUp:
            row -= pageRows;
            break;
        case Qt::Key_PageDown:
            row += pageRows;
            break;
        case Qt::Key_Home:
            col = 1;
            break;
        case Qt::Key_End:
            col = kGridCols - 1;
            break;
        default: {
            const QString text = event->text();
            // Delete types no character (its text is DEL on some platforms).
            if (text.isEmpty() || text.front() == QChar(0x7F) ||
                (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                event->ignore();
                return;
            }
            GridCharTyped(state_, host_, text.front());
            return;
        }
        }
        SelectCell(state_, host_, std::clamp(row, 0, state_.editor.rows - 1),
                   std::clamp(col, 1, kGridCols - 1));
    }

    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    MainState& state_;
    Host& host_;
    DataEditBox* editBox_ = nullptr;
};

// ---- txtEditBox: the key table and the character filter ----

class DataEditBox : public QLineEdit {
public:
    DataEditBox(MainState& state, Host& host, QWidget* parent)
        : QLineEdit(parent), state_(state), host_(host) {
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, kEditColour);
        setPalette(pal);
        setContextMenuPolicy(Qt::NoContextMenu);
        setAttribute(Qt::WA_InputMethodEnabled, false); // composed text would skip the filter
        setAcceptDrops(false);
        setDragEnabled(false);
        hide();
    }

protected:
    bool event(QEvent* event) override {
        // Tab and Shift+Tab belong to the key table, not to the focus chain.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                keyPressEvent(key);
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods & (Qt::ControlModifier | Qt::AltModifier)) {
            if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
                event->ignore(); // Ctrl+Tab belongs to the tab control
                return;
            }
            // No action of its own. A character typed with Alt (or AltGr, which some systems
            // report as Ctrl+Alt) goes through the filter like any other; pasting would
            // bypass it.
            const QString text = event->text();
            const bool typed =
                std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
            if (typed && (mods & Qt::AltModifier))
                insertFiltered(text);
            else if (!event->matches(QKeySequence::Paste))
                QLineEdit::keyPressEvent(event);
            event->accept(); // never passed on to the grid underneath
            return;
        }
        if (event->matches(QKeySequence::Paste))
            return;
        std::optional<EditKey> key;
        switch (event->key()) {
        case Qt::Key_Backspace:
            key = EditKey::Backspace;
            break;
        case Qt::Key_Tab:
            key = (mods & Qt::ShiftModifier) ? EditKey::BackTab : EditKey::Tab;
            break;
        case Qt::Key_Backtab:
            key = EditKey::BackTab;
            break;
        case Qt::Key_Right:
            key = EditKey::Right;
            break;
        case Qt::Key_Left:
            key = EditKey::Left;
            break;
        case Qt::Key_Up:
            key = EditKey::Up;
            break;
        case Qt::Key_Down:
            key = EditKey::Down;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = EditKey::Enter;
            break;
        case Qt::Key_Escape:
            key = EditKey::Escape;
            break;
        default:
            break;
        }
        if (key) {
            HandleEditKey(state_, host_, *key);
            return;
        }
        const QString text = event->text();
        if (text.isEmpty() || event->key() == Qt::Key_Delete) {
            QLineEdit::keyPressEvent(event);
            event->accept();
            return;
        }
        insertFiltered(text);
    }

    // Composed text (an input method that does get through) takes the same filter; what is
    // being composed is not shown, as it could not be kept.
    void inputMethodEvent(QInputMethodEvent* event) override {
        insertFiltered(event->commitString());
        event->accept();
    }

    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        selectAll();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::MiddleButton)
            return; // the selection paste would bypass the filter
        QLineEdit::mouseReleaseEvent(event);
    }

public:
    // Characters that follow the one that opened the edit, at its end.
    void continueWith(const QString& text) {
        end(false);
        insertFiltered(text);
    }

private:
    void insertFiltered(const QString& text) {
        for (const QChar ch : text) {
            if (const auto passed = FilterEditChar(state_.shell.numMode, ch))
                insert(QString(*passed));
        }
    }

    MainState& state_;
    Host& host_;
};

// Text composed by an input method on the grid starts an edit as typed characters do (through
// the same filter): the first one that passes opens the cell, the rest follow it into the
// edit box. It never goes to the view's own keyboard search.
void DataGridView::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    const QString text = event->commitString();
    if (!state_.editor.editorEnabled)
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() <= 32)
            continue;
        const int serial = state_.editor.focusSerial;
        GridCharTyped(state_, host_, text[i]);
        if (state_.editor.focusSerial != serial) { // the edit is open
            if (editBox_ && state_.editor.editVisible)
                editBox_->continueWith(text.mid(i + 1));
            return;
        }
    }
}

// ---- the page ----

DataEditorPage::DataEditorPage(MainState& state, Host& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {
    auto* button = new QPushButton(QStringLiteral("OFF"), this);
    button->setObjectName(QStringLiteral("EditorEnabled"));
    button->setCheckable(true);
    button->setToolTip(QStringLiteral(" Click to toggle the Data Editor "));
    button->setGeometry(8, 6, 49, 23);
    toggle_ = button;
    // toggled, not clicked: an accessibility toggle action checks the button without a click.
    // refreshGrid() sets the state back under a signal blocker, so nothing runs twice.
    connect(button, &QAbstractButton::toggled, this,
            [this](bool checked) { SetEditorEnabled(state_, host_, checked); });

    led_ = new Lamp(17, QColor(255, 0, 0), this);
    led_->setObjectName(QStringLiteral("shpLED"));
    led_->move(64, 9);

    const int gridLeft = 8;
    const int gridTop = 52;
    for (int b = 0; b < kGridBytesPerRow; ++b) {
        QLabel* label = MakeCell(QString(), kCaptionColour, this);
        label->setObjectName(QStringLiteral("lblRow%1").arg(b));
        label->setGeometry(gridLeft + 1 + kAddrColumnWidth + b * kByteColumnWidth, gridTop - 17, 26,
                           16);
        captions_[static_cast<size_t>(b)] = label;
    }

    grid_ = new DataGridView(state, host, this);
    grid_->setObjectName(QStringLiteral("DataGrid"));
    model_ = new DataGridModel(state, grid_);
    grid_->setModel(model_);
    grid_->setItemDelegate(new DataGridDelegate(grid_));
    grid_->setFont(GridFont(grid_->font()));
    grid_->setGeometry(gridLeft, gridTop, 451, 161);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setMinimumSectionSize(kByteColumnWidth);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->setColumnWidth(0, kAddrColumnWidth);
    for (int c = 1; c < kGridCols; ++c)
        grid_->setColumnWidth(c, kByteColumnWidth);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->setAutoScroll(false);
    grid_->setWordWrap(false);
    grid_->setFocusPolicy(Qt::StrongFocus);
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { gridScrolled(); });

    editBox_ = new DataEditBox(state, host, grid_->viewport());
    editBox_->setObjectName(QStringLiteral("txtEditBox"));
    editBox_->setFont(grid_->font());
    editBox_->setTextMargins(0, 0, 0, 0);
    connect(editBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { state_.editor.editText = text; });
    grid_->setEditBox(editBox_);

    // Under the grid, once an archive was compared: what the marks mean, and the picture
    // settings whose values differ.
    compareLabel_ = new SummaryLabel(this);
    compareLabel_->setObjectName(QStringLiteral("lblCompare"));
    compareLabel_->setTextFormat(Qt::PlainText);
    compareLabel_->setGeometry(gridLeft, gridTop + 161 + 3, 451, 15);
    compareLabel_->hide();
    compareList_ = new QListWidget(this);
    compareList_->setObjectName(QStringLiteral("lstCompare"));
    compareList_->setAccessibleName(
        QStringLiteral("Picture settings that differ from the archive"));
    compareList_->setGeometry(gridLeft, gridTop + 161 + 19, 451, 56);
    compareList_->setSelectionMode(QAbstractItemView::SingleSelection);
    compareList_->hide();

    setMinimumSize(gridLeft + 451 + 8, gridTop + 161 + 19 + 56 + 2);
    appliedFocusSerial_ = state_.editor.focusSerial;
    refreshGrid();
}

QAbstractButton* DataEditorPage::toggle() const {
    return toggle_;
}
QTableView* DataEditorPage::grid() const {
    return grid_;
}
QLineEdit* DataEditorPage::editBox() const {
    return editBox_;
}

void DataEditorPage::gridScrolled() {
    if (programmaticScroll_)
        return;
    GridScrolled(state_, host_);
}

void DataEditorPage::refreshGrid() {
    const EditorState& e = state_.editor;
    {
        const QSignalBlocker block(toggle_);
        toggle_->setChecked(e.editorEnabled);
    }
    toggle_->setText(e.editorEnabled ? QStringLiteral("ON") : QStringLiteral("OFF"));
    led_->setColor(e.editorEnabled ? QColor(0, 255, 0) : QColor(255, 0, 0));
    for (int b = 0; b < kGridBytesPerRow; ++b)
        captions_[static_cast<size_t>(b)]->setText(e.captions[static_cast<size_t>(b)]);
    model_->allChanged();
    showComparison();

    // Keeping the current cell in view is not a scroll of the user's.
    programmaticScroll_ = true;
    const QModelIndex current = model_->index(e.currentRow, e.currentCol);
    if (grid_->currentIndex() != current)
        grid_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);

    if (editBox_->text() != e.editText)
        editBox_->setText(e.editText); // the caret goes to the end

    const bool focusRequested = appliedFocusSerial_ != e.focusSerial;
    appliedFocusSerial_ = e.focusSerial;
    if (focusRequested && e.focusTarget == EditorFocus::EditBox && e.editVisible)
        grid_->scrollTo(current);
    programmaticScroll_ = false;
    placeEditBox();
    editBox_->setVisible(e.editVisible);
    // A page that is not shown (another tab is) must not take the keyboard from it.
    if (focusRequested && isVisible()) {
        if (e.focusTarget == EditorFocus::EditBox && e.editVisible) {
            editBox_->setFocus(Qt::OtherFocusReason);
            if (e.editTextSelected) {
                editBox_->selectAll();
            } else {
                editBox_->deselect();
                editBox_->setCursorPosition(int(editBox_->text().size()));
            }
        } else {
            grid_->setFocus(Qt::OtherFocusReason);
        }
    }
}

QLabel* DataEditorPage::compareLabel() const {
    return compareLabel_;
}
QListWidget* DataEditorPage::compareList() const {
    return compareList_;
}

void DataEditorPage::showComparison() {
    const QString summary = ComparisonSummary(state_);
    if (compareLabel_->text() != summary) {
        compareLabel_->setText(summary);
        compareLabel_->setToolTip(summary);
        compareLabel_->setAccessibleName(summary);
    }
    compareLabel_->setVisible(!summary.isEmpty());
    const QStringList lines = ComparisonSettingLines(state_);
    // Rebuilt only when the lines change, so the user's place in the list stays put.
    if (lines != shownLines_) {
        compareList_->clear();
        compareList_->addItems(lines);
        shownLines_ = lines;
    }
    compareList_->setVisible(!lines.isEmpty());
}

void DataEditorPage::placeEditBox() {
    const EditorState& e = state_.editor;
    editBox_->setGeometry(grid_->visualRect(model_->index(e.currentRow, e.currentCol)));
}

void DataEditorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeEditBox();
}

// ---- the Pending EEP Writes panel ----

PendingPanel::PendingPanel(MainState& state, Host& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QGroupBox(QStringLiteral("Pending EEP Writes"), this);
    outer->addWidget(frame);
    auto* table = new QGridLayout(frame);
    table->setSpacing(1);
    table->setContentsMargins(4, 4, 4, 4);
    const QStringList header{QStringLiteral("Addr"), QStringLiteral("Old"), QStringLiteral("New")};
    for (int c = 0; c < 3; ++c) {
        auto* label = new QLabel(header[c], frame);
        label->setAlignment(Qt::AlignCenter);
        table->addWidget(label, 0, c + 1);
    }
    for (int r = 0; r < kPendingRows; ++r) {
        auto* number =
            new QLabel(r < 9 ? QStringLiteral(" %1").arg(r + 1) : QStringLiteral("10"), frame);
        number->setObjectName(QStringLiteral("pendingRow%1").arg(r + 1));
        numbers_[static_cast<size_t>(r)] = number;
        table->addWidget(number, r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            QLabel* cell = MakeCell(QString(), c == 0 ? kCaptionColour : kValueColour, frame);
            cell->setFixedHeight(17);
            cell->setMinimumWidth(30);
            table->addWidget(cell, r + 1, c + 1);
            cells_[static_cast<size_t>(r * 3 + c)] = cell;
        }
    }
    table->setRowStretch(kPendingRows + 1, 1);
    refreshPending();
}

QLabel* PendingPanel::cell(int row, int column) const {
    return cells_[static_cast<size_t>(row * 3 + column)];
}

void PendingPanel::refreshPending() {
    for (int r = 0; r < kPendingRows; ++r) {
        const PendingRow& row = state_.editor.pending[static_cast<size_t>(r)];
        cell(r, 0)->setText(row.addr);
        cell(r, 1)->setText(row.oldValue);
        cell(r, 2)->setText(row.newValue);
    }
}
