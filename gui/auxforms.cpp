/*
 * Builds the program's small fixed dialogs from hand-placed widgets: a warning about editing
 * values, the About box, and a copy-and-paste window with parallel-port instructions. Two painted
 * widgets serve them: ShadowText draws centred text over an offset dark copy, and ProductPicture
 * draws a logo in a scaled 64-unit space. Local helpers make coloured labels, fill backgrounds and
 * place standard style icons at fixed positions. The version and build texts come from build-time
 * macros through free functions, and FormCnP picks its instructions from what a ParportInfo
 * reports.
 */
#include "gui/auxforms.h"

#include "gui/windowframe.h"
#include "version.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// ---- ShadowText, ProductPicture ----

ShadowText::ShadowText(const QString& text, const QColor& color, const QColor& shadow, int offset,
                       QWidget* parent)
    : QWidget(parent), text_(text), color_(color), shadow_(shadow), offset_(offset) {}

void ShadowText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Uses the widget's own font, so a setFont on the widget, as formWarning does, changes both
    // copies.
    p.setFont(font());
    // The box shrinks by the offset so that the shifted shadow still fits: a 279x32 widget with
    // offset 2 centres its text in 277x30 at (0,0) and the shadow in the same box at (2,2).
    const QRect r = rect().adjusted(0, 0, -offset_, -offset_);
    // The shadow is drawn first so that the coloured text covers it.
    p.setPen(shadow_);
    p.drawText(r.translated(offset_, offset_), Qt::AlignCenter, text_);
    p.setPen(color_);
    p.drawText(r, Qt::AlignCenter, text_);
}

ProductPicture::ProductPicture(QWidget* parent) : QWidget(parent) {
    setFixedSize(64, 64);
}

void ProductPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a 64x64 space; with the fixed 64x64 size the scale is 1, and a
    // resized widget scales the whole drawing.
    p.scale(width() / 64.0, height() / 64.0);
    // stand
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(27, 48, 10, 7));
    p.drawRoundedRect(QRectF(16, 54, 32, 5), 2, 2);
    // cabinet and screen
    p.setBrush(QColor(30, 30, 40));
    p.drawRoundedRect(QRectF(2, 6, 60, 43), 5, 5);
    QLinearGradient screen(0, 10, 0, 44);
    screen.setColorAt(0, QColor(0, 192, 192));
    screen.setColorAt(1, QColor(0, 60, 140));
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(6, 10, 52, 33), 2, 2);
    // the letters
    QFont f(QStringLiteral("Arial Black"));
    // A pixel size keeps the letters at 20 units in the scaled space whatever the screen's
    // resolution.
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 192));
    p.drawText(QRectF(6, 10, 52, 33), Qt::AlignCenter, QStringLiteral("VT"));
    // the chip on the signal line
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QPointF(55, 45.5), 1.6, 1.6);
}

namespace {

// A pointSize of 0 keeps the inherited size, and an empty geometry suits labels that a layout
// places; word wrap is off unless the caller turns it on.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, Qt::Alignment align,
              const QColor& color, bool bold, qreal pointSize = 0, bool italic = false) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(align);
    l->setWordWrap(false);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(bold);
    f.setItalic(italic);
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    l->setFont(f);
    return l;
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel* iconLabel(QWidget* parent, QStyle::StandardPixmap which, int size, const QPoint& at) {
    auto* l = new QLabel(parent);
    // The icon comes from the parent's current style, rendered at size x size, with the label
    // exactly that large at the given point.
    l->setPixmap(parent->style()->standardIcon(which).pixmap(size, size));
    l->setGeometry(QRect(at, QSize(size, size)));
    return l;
}

} // namespace

// ---- formWarning ----

FormWarning::FormWarning(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formWarning"));
    setWindowTitle(QStringLiteral("  W A R N I N G"));
    // A tool window with a title and only a close button; closing it that way rejects the dialog,
    // while the button below accepts it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(351, 155);
    setBackground(this, QColor(128, 128, 255));

    iconLabel(this, QStyle::SP_MessageBoxWarning, 32, {8, 8});
    label(this,
          QStringLiteral("There are no checks made as to safe values") + QLatin1Char('\n') +
              QStringLiteral("or the validity of entries in the Data Editor."),
          QRect(46, 6, 300, 36), Qt::AlignLeft | Qt::AlignVCenter, Qt::black, true, 8)
        ->setObjectName(QStringLiteral("lblText1"));
    label(this,
          QStringLiteral("YOU CAN KILL your expensive HDTV by writing bad") + QLatin1Char('\n') +
              QStringLiteral("values to the EEP!   YOU HAVE BEEN WARNED!"),
          QRect(4, 46, 343, 34), Qt::AlignCenter, Qt::white, true, 8)
        ->setObjectName(QStringLiteral("lblText2"));

    iconLabel(this, QStyle::SP_MessageBoxWarning, 20, {12, 88});
    iconLabel(this, QStyle::SP_MessageBoxWarning, 20, {319, 88});
    auto* slogan = new ShadowText(QStringLiteral("In Doubt? Don't Change It!"), QColor(255, 255, 0),
                                  Qt::black, 2, this);
    slogan->setObjectName(QStringLiteral("lblSlogan"));
    QFont heavy(QStringLiteral("Arial Black"));
    heavy.setPointSizeF(13.5);
    heavy.setWeight(QFont::Black);
    slogan->setFont(heavy);
    slogan->setGeometry(36, 82, 279, 32);

    chkNoWarn_ = new QCheckBox(QStringLiteral("Don't Show This Again"), this);
    chkNoWarn_->setObjectName(QStringLiteral("chkNoWarn"));
    chkNoWarn_->setGeometry(8, 124, 160, 24);
    chkNoWarn_->setChecked(false);
    cmdAccept_ = new QPushButton(QStringLiteral("I Accept Full Responsibility"), this);
    cmdAccept_->setObjectName(QStringLiteral("cmdAccept"));
    cmdAccept_->setGeometry(172, 122, 171, 27);
    cmdAccept_->setDefault(true);
    // done(Accepted) also closes the modal dialog, so exec() returns Accepted only through this
    // button.
    connect(cmdAccept_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    TrimSystemMenu(this);
}

// ---- formAbout ----

QString AboutVersionLine() {
    // Example: version parts 1, 2 and 3 give "Beta Version 1.2.3".
    return QStringLiteral("Beta Version %1.%2.%3")
        .arg(VEXATUN_VERSION_MAJOR)
        .arg(VEXATUN_VERSION_MINOR)
        .arg(VEXATUN_VERSION_PATCH);
}

QString AboutBuildLine() {
    // Literal concatenation, so VEXATUN_VERSION_FULL must expand to a string literal.
    return QStringLiteral("Build " VEXATUN_VERSION_FULL);
}

FormAbout::FormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formAbout"));
    // The title shows only the major version.
    setWindowTitle(QStringLiteral("Vexa-Tun %1").arg(VEXATUN_VERSION_MAJOR));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(446, 240);
    setBackground(this, QColor(255, 255, 192));

    auto* picture = new ProductPicture(this);
    picture->move(10, 8);
    label(this, QStringLiteral("Vexa-Tun!"), QRect(82, 4, 150, 40),
          Qt::AlignLeft | Qt::AlignVCenter, QColor(255, 0, 0), true, 20)
        ->setObjectName(QStringLiteral("lblProduct"));
    label(this, QStringLiteral("HDTV EEP Value Editor"), QRect(84, 44, 180, 20),
          Qt::AlignLeft | Qt::AlignVCenter, Qt::black, true)
        ->setObjectName(QStringLiteral("lblSubtitle"));

    const QColor darkBlue(0, 0, 128);
    QLabel* web = label(this, QStringLiteral("Visit https://vexatun.example/"),
                        QRect(234, 8, 204, 16), Qt::AlignRight | Qt::AlignVCenter, darkBlue, false);
    web->setObjectName(QStringLiteral("lblWebsite"));
    lblVersion_ = label(this, AboutVersionLine(), QRect(234, 24, 204, 16),
                        Qt::AlignRight | Qt::AlignVCenter, darkBlue, false);
    lblVersion_->setObjectName(QStringLiteral("lblVersion"));
    lblBuild_ = label(this, AboutBuildLine(), QRect(234, 40, 204, 16),
                      Qt::AlignRight | Qt::AlignVCenter, darkBlue, false);
    lblBuild_->setObjectName(QStringLiteral("lblBuild"));
    QFont fixed(QStringLiteral("Monospace"));
    // The style hint lets Qt choose a fixed-width face when the named family is missing, which
    // keeps the three right-aligned lines in one typeface.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSizeF(8);
    web->setFont(fixed);
    lblVersion_->setFont(fixed);
    lblBuild_->setFont(fixed);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("picSupport"));
    panel->setGeometry(8, 76, 430, 156);
    setBackground(panel, Qt::black);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(10, 6, 10, 6);
    QLabel* head = label(panel, QStringLiteral("Support Quality Freeware!"), {}, Qt::AlignCenter,
                         QColor(0, 255, 0), true, 15, true);
    QLabel* body = label(
        panel,
        QStringLiteral("If you found this software to be well-written and it was useful to you, "
                       "please consider making a donation to help fund it's continued "
                       "development. Your donation will also help in the development of other "
                       "freeware products. Don't be shy, any level of donation will be gratefully "
                       "accepted!"),
        {}, Qt::AlignCenter, QColor(255, 200, 120), true);
    body->setWordWrap(true);
    QLabel* thanks = label(panel, QStringLiteral("- Thanks for Your Support - "), {},
                           Qt::AlignCenter, QColor(255, 0, 0), true, 0, true);
    lay->addWidget(head);
    // Stretch factor 1 gives the wrapped body all spare height, keeping the heading at the top and
    // the thanks line at the bottom.
    lay->addWidget(body, 1);
    lay->addWidget(thanks);
}

QString FormAbout::versionLine() const {
    return lblVersion_->text();
}

// ---- formCnP ----

void SelectAllLineEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    selectAll();
}
void SelectAllLineEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    selectAll();
}
void SelectAllLineEdit::mouseMoveEvent(QMouseEvent* e) {
    QLineEdit::mouseMoveEvent(e);
    selectAll();
}
void SelectAllLineEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    selectAll();
}

namespace {

QString hexAddress(int address) {
    // Example: 0x3BC gives "3BC h".
    return QString::number(address, 16).toUpper() + QStringLiteral(" h");
}

// What the technician reads below the device path, by what the system has.
QStringList portInstructions(const ParportInfo& port) {
    const QString where = hexAddress(port.address);
    // The checks run from the most basic lack to the least: no name means an unknown port, then a
    // missing device file, then no access; only a port that passes all three gets the short
    // reminder.
    if (port.name.isEmpty())
        return {QStringLiteral("The system knows no parallel port at %1.").arg(where),
                QStringLiteral("Enable the port in the BIOS set-up and load its drivers:"),
                QStringLiteral("    sudo modprobe parport_pc ppdev"),
                QStringLiteral("or choose another port in Options -> Parallel Port.")};
    if (!port.deviceExists)
        return {QStringLiteral("The port at %1 is %2, but %3 is missing.")
                    .arg(where, port.name, port.device),
                QStringLiteral("Load the ppdev module (and make it load at every start):"),
                QStringLiteral("    sudo modprobe ppdev"),
                QStringLiteral("    echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf"),
                QStringLiteral("Users of the port must be in the group 'lp':"),
                QStringLiteral("    sudo usermod -aG lp $USER   (then log in again)")};
    if (!port.accessible)
        return {QStringLiteral("%1 is the port at %2, but you may not open it.")
                    .arg(port.device, where),
                QStringLiteral("Add yourself to the group 'lp' and log in again:"),
                QStringLiteral("    sudo usermod -aG lp $USER")};
    return {QStringLiteral("%1 is the port at %2; Vexa-Tun drives the adapter through it.")
                .arg(port.device, where),
            QStringLiteral("If it ever goes missing: sudo modprobe ppdev, and keep"),
            QStringLiteral("your user in the group 'lp'.")};
}

QStringList driverInstructions(const ParportInfo& port) {
    QStringList lines;
    // A simulation note comes first, with a blank line before the port instructions.
    if (!port.simulation.isEmpty())
        lines << QStringLiteral("Vexa-Tun is working on the simulated set now:")
              << QStringLiteral("    ") + port.simulation << QString();
    return lines + portInstructions(port);
}

} // namespace

FormCnP::FormCnP(const ParportInfo& port, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formCnP"));
    setWindowTitle(QStringLiteral("Cut-N-Paste Window"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    txtPath_ = new SelectAllLineEdit(this);
    txtPath_->setObjectName(QStringLiteral("txtDriverPath"));
    txtPath_->setReadOnly(true);
    // With no device known, a pattern stands in the box, so it is never empty.
    txtPath_->setText(port.device.isEmpty() ? QStringLiteral("/dev/parport?") : port.device);

    lblInstruction_ = new QLabel(driverInstructions(port).join(QLatin1Char('\n')), this);
    lblInstruction_->setObjectName(QStringLiteral("lblInstruction"));
    // Selectable, so the commands in the instructions can be copied as well.
    lblInstruction_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblInstruction_->font();
    bold.setBold(true);
    lblInstruction_->setFont(bold);
    auto* footer = new QLabel(QStringLiteral("Close this window to return to Vexa-Tun"), this);
    footer->setObjectName(QStringLiteral("lblFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setFont(bold);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(txtPath_);
    lay->addWidget(lblInstruction_);
    lay->addWidget(footer);
    // The dialog takes the size of its contents and cannot be resized; that size depends on which
    // set of instructions was chosen.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    // With everything selected and focus here, a copy right after opening takes the whole device
    // path.
    txtPath_->selectAll();
    txtPath_->setFocus();
}

QString FormCnP::instruction() const {
    return lblInstruction_->text();
}
