// The settings through the real main window: edit, activation, exit question, write.
#include "config/registry.h"
#include "gui/formedit.h"
#include "gui/formmain.h"
#include "gui/settingspages.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "shell/settingscommands.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

// Runs the settings through the real formMain with FakePrompts, so value box clicks, the edit
// dialog, window activation and closing behave as in use. Each test gets a temporary configuration
// store and a fresh simulated set.
class TestSettingsWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    portio::sim::SimSet* sim_ = nullptr;

    // The window shown, its settings read from a set that holds 7 in the third setting;
    // null when the window never became active.
    std::unique_ptr<formMain> windowWithSettingsRead(FakePrompts& prompts) {
        auto w = std::make_unique<formMain>(&prompts);
        // The prompts record against this window's state, so what they capture can be checked
        // against it.
        prompts.state = &w->state();
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        // Written after the window is up and just before Read Settings is clicked, so setting 2's
        // box shows 7. The final write in editActivateAskAtExitAndWrite puts setting 2's new value
        // at this same address.
        sim_->device(0).memory()[0x93D] = 7;
        QTest::mouseClick(w->button("cmdReadSettings"), Qt::LeftButton);
        return w;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The store points at the temporary directory, so whatever the window saves stays inside
        // the test.
        SetConfigStoreDir(dir_->path());
        portio::Selection asked;
        asked.requested = QStringLiteral("sim");
        asked.backend = portio::BackendKind::Sim;
        asked.simulated = true;
        // The simulated backend is asked for by name and flagged as simulated.
        sim_ = &InstallFreshSim(std::chrono::microseconds(100), asked);
    }
    void cleanup() {
        // Clears the store directory and drops the backend, so no later test meets this test's
        // set.
        SetConfigStoreDir(QString());
        portio::SetBackend(nullptr);
    }

    void editActivateAskAtExitAndWrite() {
        FakePrompts prompts;
        const std::unique_ptr<formMain> w = windowWithSettingsRead(prompts);
        QVERIFY(w);
        QLabel* box = w->settingsPages()->valueBox(2);
        QCOMPARE(box->text(), QStringLiteral("7"));
        QCOMPARE(w->tabs()->currentIndex(), 0);
        QVERIFY(box->isVisible());

        // Stands in for running the dialog: two Up presses on the slider take 7 to 9, then OK.
        w->setDialogDriver([&](QDialog& d) {
            auto& dlg = static_cast<FormEdit&>(d);
            dlg.show();
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::keyClick(dlg.slider(), Qt::Key_Up);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->text(), QStringLiteral("9"));
        // The window's own activation settles the edit.
        w->activateWindow();
        // QTRY, because activation arrives through the event loop. Only then is the edit settled:
        // the status names the setting, and the setting becomes Pending with the changed colour.
        QTRY_COMPARE(w->panel(1)->text(), QStringLiteral("480i R-YR Value Changed"));
        QCOMPARE(w->state().settings.values[2].mark, ChangeMark::Pending);
        QCOMPARE(box->palette().color(QPalette::Window), QColor(239, 219, 137));

        // Leaving now asks about the unwritten value; No keeps the window.
        prompts.messageAnswers = {MsgAnswer::No};
        // close returns false because No keeps the window open.
        QVERIFY(!w->close());
        QCOMPARE(prompts.last().title, QStringLiteral("W A R N I N G"));
        QVERIFY(prompts.last().text.startsWith(
            QStringLiteral("Setting values have been changed, but not archived")));

        const size_t asked = prompts.prompts.size();
        // The write asks only its own question (one prompt more), puts 9 on the device and gives
        // the box back its normal colour.
        QTest::mouseClick(w->button("cmdWriteSettings"), Qt::LeftButton);
        QCOMPARE(prompts.prompts.size(), asked + 1);
        QCOMPARE(prompts.last().title, QStringLiteral("V E R I F Y"));
        QCOMPARE(int(sim_->device(0).memory()[0x93D]), 9);
        QCOMPARE(w->panel(1)->text(),
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        QCOMPARE(box->palette().color(QPalette::Window), QColor(255, 255, 192));
        // With nothing pending, closing asks nothing and succeeds.
        QVERIFY(w->close()); // nothing left to ask about
        QCOMPARE(prompts.prompts.size(), asked + 1);
    }

    // The value edit dialog as the window runs it (modal, its own event loop): Escape after
    // moving the slider ends the dialog, and the value is as it was.
    void escapeClosesTheEditDialog() {
        FakePrompts prompts;
        const std::unique_ptr<formMain> w = windowWithSettingsRead(prompts);
        QVERIFY(w);
        QLabel* box = w->settingsPages()->valueBox(2);
        QCOMPARE(box->text(), QStringLiteral("7"));

        bool found = false;
        QString shownWhileOpen;
        bool hiddenByEscape = false;
        int result = -1;
        bool forced = false;
        // The zero timer fires inside the dialog's own modal loop once the click has opened it. It
        // finds the dialog as the active modal widget and drives it from there.
        QTimer::singleShot(0, w.get(), [&] {
            auto* dialog = qobject_cast<FormEdit*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            found = true;
            QTest::keyClick(dialog->slider(), Qt::Key_Up);
            QTest::keyClick(dialog->slider(), Qt::Key_Up);
            shownWhileOpen = dialog->display()->text();
            QTest::keyClick(dialog->slider(), Qt::Key_Escape);
            hiddenByEscape = !dialog->isVisible();
            result = dialog->result();
        });
        // Should Escape leave it open, the test ends it rather than hanging.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            if (auto* open = qobject_cast<FormEdit*>(QApplication::activeModalWidget())) {
                forced = true;
                open->reject();
            }
        });
        guard.start(5000);
        // The click returns only when the dialog's loop has ended, so the checks below see what
        // the timer recorded.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(found);
        QCOMPARE(shownWhileOpen, QStringLiteral("9"));
        QVERIFY2(!forced, "Escape left the dialog open");
        QVERIFY(hiddenByEscape);
        // Escape rejects: the box keeps 7 and no setting is Pending.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(box->text(), QStringLiteral("7"));
        QCOMPARE(w->state().settings.values[2].mark, ChangeMark::Unchanged);
        QVERIFY(!AnySettingPending(w->state()));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
