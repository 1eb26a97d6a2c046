#include "gui/settingspages.h"

#include "gui/formedit.h"
#include "gui/textlabel.h"
#include "gui/valuecolours.h"
#include "settings/settingstable.h"
#include "shell/settingscommands.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

namespace {

constexpr int kBoxWidth = 44;
constexpr int kBoxHeight = 21;
const char* const kFormats[4] = {"480i", "480p", "1080i", "VGA"};

// A value box: a bordered label that starts an edit on a left click, on Space or Return
// while it has the focus, and on an assistive tool's press action.
class ValueBox : public QLabel {
public:
    // A label that takes focus keeps a rich-text document for its text (links, selection),
    // made when it is polished and at every new text; a value needs none until it has the
    // focus. So the box takes focus only once polished, and takes each text without it.
    ValueBox(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick)) {}
    void setValueText(const QString& text) {
        const Qt::FocusPolicy policy = focusPolicy();
        setFocusPolicy(Qt::NoFocus);
        setText(text);
        setFocusPolicy(policy);
    }
    void press() {
        if (onClick_)
            onClick_();
    }
    // A box has its fixed size: no need to lay out its text to size it.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick_)
            onClick_();
        else
            QLabel::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) {
                press();
                return;
            }
            break;
        default:
            break;
        }
        QLabel::keyPressEvent(event);
    }
    bool event(QEvent* event) override {
        const bool handled = QLabel::event(event);
        if (event->type() == QEvent::Polish)
            setFocusPolicy(Qt::StrongFocus);
        return handled;
    }
    // A label draws no focus of its own: a dotted frame inside the panel shows it.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }

private:
    std::function<void()> onClick_;
};

// What assistive tools see of a value box: a button named by its value, with a press action.
class ValueBoxAccessible : public QAccessibleWidget {
public:
    explicit ValueBoxAccessible(ValueBox* box) : QAccessibleWidget(box, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<ValueBox*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Queued, as a button's press is: the edit dialog is modal, and the tool waits
            // for this call to return.
            if (auto* box = static_cast<ValueBox*>(widget()); box->isEnabled())
                QMetaObject::invokeMethod(
                    box, [box] { box->press(); }, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* ValueBoxAccessibleFactory(const QString&, QObject* object) {
    if (auto* box = dynamic_cast<ValueBox*>(object))
        return new ValueBoxAccessible(box);
    return nullptr;
}

QLabel* Text(QWidget* parent, const QString& text, bool bold = false) {
    auto* label = new TextLabel(text, parent);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// Item number and bold name of a row; returns the name label.
QLabel* AddName(QGridLayout* grid, QWidget* page, int row, int column, SettingNameId id) {
    const SettingName& n = kSettingNames[id];
    grid->addWidget(Text(page, QLatin1String(n.item)), row, column,
                    Qt::AlignRight | Qt::AlignVCenter);
    QLabel* name = Text(page, QLatin1String(n.name), true);
    name->setObjectName(QStringLiteral("lblName_") + QLatin1String(n.name));
    grid->addWidget(name, row, column + 1);
    return name;
}

void AddFormatHeadings(QGridLayout* grid, QWidget* page, int row, int firstColumn) {
    for (int c = 0; c < 4; ++c)
        grid->addWidget(Text(page, QLatin1String(kFormats[c]), true), row, firstColumn + c,
                        Qt::AlignCenter);
}

// The setting index of a name's place in a per-format group (groups 0-3 or 6-9).
int IndexOf(int firstGroup, int format, SettingNameId id) {
    const SettingsGroupNames& names = kSettingsGroupNames[firstGroup + format];
    for (int j = 0; j < kSettingsGroups[firstGroup + format].count; ++j)
        if (names.names[j] == id)
            return kSettingsGroups[firstGroup + format].firstIndex + j;
    return -1;
}

} // namespace

SettingsPages::SettingsPages(MainState& state, GuiHost& host, QObject* parent)
    : QObject(parent), state_(state), host_(host) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ValueBoxAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

SettingsPages::~SettingsPages() {
    for (const QPointer<QWidget>& p : pages_)
        if (p && !p->parent())
            delete p.data();
}

QWidget* SettingsPages::pageShell(int tab) {
    if (tab < 0 || tab > 4)
        return nullptr;
    if (!pages_[tab]) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page%1").arg(tab));
        // A compact face, so that a row with its description fits the narrow window.
        QFont face = page->font();
        face.setPointSizeF(8);
        page->setFont(face);
        pages_[tab] = page;
        filled_[size_t(tab)] = false;
    }
    return pages_[tab];
}

QWidget* SettingsPages::page(int tab) {
    QWidget* shell = pageShell(tab);
    if (shell && !filled_[size_t(tab)]) {
        filled_[size_t(tab)] = true;
        fillPage(shell, tab);
        for (int i = 0; i < kSettingsCount; ++i)
            if (boxes_[i] && boxes_[i]->parent() == shell)
                refreshBox(i);
    }
    return shell;
}

QLabel* SettingsPages::valueBox(int index) {
    if (index < 0 || index >= kSettingsCount)
        return nullptr;
    if (!boxes_[index])
        page(static_cast<int>(NameOfIndex(index).page));
    return boxes_[index];
}

QLabel* SettingsPages::makeBox(QWidget* parent, int index) {
    auto* box = new ValueBox(parent, [this, index] { ValueBoxClick(state_, host_, index); });
    box->setObjectName(QStringLiteral("lblSetting%1").arg(index));
    box->setFixedSize(kBoxWidth, kBoxHeight);
    box->setAlignment(Qt::AlignCenter);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setAutoFillBackground(true);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    if (ShiftOfIndex(index) != 0)
        box->setToolTip(QLatin1String(kShiftedValueHint));
    boxes_[index] = box;
    return box;
}

void SettingsPages::fillPage(QWidget* page, int tab) {
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    const auto page_kind = static_cast<SettingsPage>(tab);

    // Columns of the format pages: 0 item, 1 name, 2..5 the formats, 6 description.
    auto formatRow = [&](int row, int firstGroup, SettingNameId id) {
        AddName(grid, page, row, 0, id);
        for (int c = 0; c < 4; ++c)
            grid->addWidget(makeBox(page, IndexOf(firstGroup, c, id)), row, 2 + c, Qt::AlignCenter);
        grid->addWidget(Text(page, QLatin1String(kSettingNames[id].description)), row, 6);
    };

    int row = 0;
    switch (page_kind) {
    case SettingsPage::Chroma: {
        AddFormatHeadings(grid, page, row++, 2);
        static constexpr struct {
            SettingNameId id;
            const char* hint;
        } upper[] = {{kRYR, " Red Saturation "},
                     {kRYB, " Red Hue "},
                     {kGYR, " Green Saturation "},
                     {kGYB, " Green Hue "}};
        for (const auto& u : upper) {
            formatRow(row, 0, u.id);
            grid->itemAtPosition(row, 1)->widget()->setToolTip(QLatin1String(u.hint));
            ++row;
        }
        grid->setRowMinimumHeight(row++, 12); // the gap before the white balance pair
        for (SettingNameId id : {kCR02, kCB02}) {
            AddName(grid, page, row, 0, id);
            for (int c = 0; c < 4; ++c)
                grid->addWidget(makeBox(page, IndexOf(0, c, id)), row, 2 + c, Qt::AlignCenter);
            ++row;
        }
        // One description for the pair, standing between their two rows.
        grid->addWidget(Text(page, QLatin1String(kSettingNames[kCR02].description)), row - 2, 6, 2,
                        1, Qt::AlignVCenter);
        break;
    }
    case SettingsPage::Edges:
        AddFormatHeadings(grid, page, row++, 2);
        for (SettingNameId id : {kSHRP, kSSH1, kSHF1, kPROV, kLT1})
            formatRow(row++, 6, id);
        break;
    case SettingsPage::Global:
        for (auto [id, index] : {std::pair{kTINT, 32}, std::pair{kSHPM, 71}}) {
            AddName(grid, page, row, 0, id);
            grid->addWidget(makeBox(page, index), row, 2, Qt::AlignCenter);
            grid->addWidget(Text(page, QLatin1String(kSettingNames[id].description)), row, 3);
            ++row;
        }
        break;
    case SettingsPage::Iris: {
        // Two columns of rows: 0-3 on the left, 5-8 on the right.
        grid->setColumnMinimumWidth(4, 8);
        for (int i = 24; i <= 31; ++i) {
            const bool left = i <= 28;
            const int r = left ? i - 24 : i - 29;
            const int col = left ? 0 : 5;
            const SettingNameId id = kSettingsGroupNames[4].names[i - 24];
            AddName(grid, page, r, col, id);
            grid->addWidget(makeBox(page, i), r, col + 2, Qt::AlignCenter);
            // Two columns of rows leave little room: long descriptions take two lines.
            QLabel* description = Text(page, QLatin1String(kSettingNames[id].description));
            description->setWordWrap(true);
            description->setFixedWidth(104);
            grid->addWidget(description, r, col + 3);
        }
        row = 5;
        break;
    }
    case SettingsPage::Picture: {
        AddFormatHeadings(grid, page, row++, 2);
        for (SettingNameId id : {kDCOL, kCTIL, kDPIC, kDTC})
            formatRow(row++, 6, id);
        AddName(grid, page, row, 0, kCLP);
        grid->addWidget(makeBox(page, 69), row, 2, Qt::AlignCenter);
        QLabel* jung = Text(page, QStringLiteral("<-- Defl Jung -->"));
        jung->setObjectName(QStringLiteral("lblDeflJung"));
        grid->addWidget(jung, row, 3, Qt::AlignCenter);
        grid->addWidget(makeBox(page, 70), row, 4, Qt::AlignCenter);
        grid->addWidget(Text(page, QLatin1String(kSettingNames[kCLP].description)), row, 6);
        ++row;
        break;
    }
    }
    // Keep the rows together at the top left of the page.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(grid->columnCount(), 1);
}

void SettingsPages::refresh() {
    for (int i = 0; i < kSettingsCount; ++i)
        refreshBox(i);
}

void SettingsPages::refreshBox(int index) {
    QLabel* box = boxes_[index];
    if (!box)
        return;
    const SettingValue& v = state_.settings.values[index];
    static_cast<ValueBox*>(box)->setValueText(v.text);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, BoxColourRgb(v.colour));
    pal.setColor(QPalette::WindowText, ValueTextRgb());
    box->setPalette(pal);
}
