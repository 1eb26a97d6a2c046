/*
 * Shows the backups found in one folder in a modal window and restores or loads the one the user
 * picks. fill() asks ListBackups for the entries and puts one row per backup into the tree,
 * keeping each file's path hidden in the row. chosen() reads that path back, and both the Restore
 * and Load buttons act on it. After each refill and each selection change, the two buttons are
 * enabled only while chosen() gives a path. ShowBackups picks the folder and runs the window
 * through the host.
 */
#include "gui/backupswindow.h"

#include "shell/archivecommands.h"
#include "shell/backup.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each row's file path is kept under this role in column 0 rather than shown as text, and chosen()
// reads it back from there.
constexpr int kPathRole = Qt::UserRole;

} // namespace

FormBackups::FormBackups(MainState& state, GuiHost& host, const QString& folder, QWidget* parent)
    : QDialog(parent), state_(state), host_(host), folder_(folder) {
    setObjectName(QStringLiteral("formBackups"));
    setWindowTitle(QStringLiteral("Backups of the EEProms"));
    auto* where = new QLabel(QDir::toNativeSeparators(folder_));
    where->setObjectName(QStringLiteral("lblFolder"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("lstBackups"));
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Target"),
                            QStringLiteral("CRC32"), QStringLiteral("Chip")});
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(QStringLiteral("Backups, newest first"));
    restore_ = new QPushButton(QStringLiteral("&Restore Selected"));
    restore_->setObjectName(QStringLiteral("cmdRestore"));
    load_ = new QPushButton(QStringLiteral("&Load into Buffer"));
    load_->setObjectName(QStringLiteral("cmdLoad"));
    openFolder_ = new QPushButton(QStringLiteral("Open &Folder"));
    openFolder_->setObjectName(QStringLiteral("cmdFolder"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("cmdClose"));
    // With auto-default off, no button turns into the default one while it has focus, so Enter
    // cannot press Restore by accident.
    for (QPushButton* b : {restore_, load_, openFolder_, close})
        b->setAutoDefault(false);
    connect(restore_, &QPushButton::clicked, this, &FormBackups::restoreChosen);
    connect(load_, &QPushButton::clicked, this, &FormBackups::loadChosen);
    // The platform's openUrl hook, when one is set, takes the place of the desktop services. A
    // false result from either gives an information box with the folder's native path.
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        const QUrl url = QUrl::fromLocalFile(folder_);
        const auto& hook = host_.platform().openUrl;
        if (!(hook ? hook(url) : QDesktopServices::openUrl(url)))
            host_.prompts().message(QStringLiteral("I N F O"),
                                    QStringLiteral("The folder could not be opened:") + kCrLf +
                                        QDir::toNativeSeparators(folder_),
                                    MsgButtons::Ok, MsgIcon::Information);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool any = !chosen().isEmpty();
        restore_->setEnabled(any);
        load_->setEnabled(any);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restore_);
    buttons->addWidget(load_);
    buttons->addWidget(openFolder_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(where);
    top->addWidget(list_);
    top->addLayout(buttons);
    resize(560, 360);
    // fill() enables and disables restore_ and load_, so it must run after they are created.
    fill();
}

void FormBackups::fill() {
    list_->clear();
    for (const BackupEntry& b : ListBackups(folder_)) {
        auto* item = new QTreeWidgetItem(
            {b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             b.target == TargetDevice::Secondary ? QStringLiteral("Secondary")
                                                 : QStringLiteral("Primary"),
             b.crc, QString::fromLatin1(b.chip->name.data(), qsizetype(b.chip->name.size()))});
        item->setData(0, kPathRole, b.path);
        list_->addTopLevelItem(item);
    }
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
    // The first row is made current, so Restore and Load work without a click. With no backups,
    // chosen() is empty and both buttons stay disabled.
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    const bool any = !chosen().isEmpty();
    restore_->setEnabled(any);
    load_->setEnabled(any);
}

QString FormBackups::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    // A row that is current but no longer selected counts as no choice, which keeps the buttons
    // disabled.
    return item && item->isSelected() ? item->data(0, kPathRole).toString() : QString();
}

void FormBackups::restoreChosen() {
    const QString path = chosen();
    if (path.isEmpty())
        return;
    // The question of the restore names the target; the restore keeps a backup of its own.
    RestoreBackupFile(state_, host_, path);
    // The list is refilled because the restore may write a new backup of its own into the folder.
    // The first row becomes current again.
    fill();
}

void FormBackups::loadChosen() {
    const QString path = chosen();
    if (path.isEmpty())
        return;
    BufferState& buffer = state_.buffer;
    // The question is asked only when the buffer holds a read or changed image. Any answer but Yes
    // leaves the buffer as it is.
    if ((buffer.eepReadFlag || buffer.bufferChangedFlag) &&
        host_.prompts().message(QStringLiteral("D I S K   L O A D"),
                                QStringLiteral("Discard Present EEProm Image?"), MsgButtons::YesNo,
                                MsgIcon::Question) != MsgAnswer::Yes)
        return;
    LoadEepImageFile(state_, host_, path);
}

void ShowBackups(MainState& state, GuiHost& host) {
    const QString folder =
        state.backup.folder.isEmpty() ? DefaultBackupFolder() : state.backup.folder;
    FormBackups dialog(state, host, folder, host.window());
    host.execDialog(dialog);
}
