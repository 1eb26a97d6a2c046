#pragma once
// formTestInt: the I2C interface test, driving SCL and SDA by hand or alternately by timer
// and showing what the adapter's inputs read back.
#include "shell/host.h"
#include "shell/interfacetest.h"
#include "shell/mainstate.h"

#include <QColor>
#include <QDialog>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QTimer;

class Lamp;

class FormTestInt : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 500;
    static const QColor kLampOff; // input bit 0
    static const QColor kLampOn;  // input bit 1

    FormTestInt(MainState& state, Host& host, QWidget* parent = nullptr);

    bool clockLed() const { return test_.clockLed(); }
    bool dataLed() const { return test_.dataLed(); }
    QColor clockLamp() const;
    QColor dataLamp() const;
    QString resultText() const;
    QTimer* timer() const { return timer_; }
    // Manual output choices: "Logic 0" (0) and "Logic 1" (1) of the SCL and SDA groups.
    QAbstractButton* clockOption(int level) const;
    QAbstractButton* dataOption(int level) const;
    QAbstractButton* autoTestButton() const { return cmdAutoTest_; }
    QGroupBox* clockGroup() const { return clockBox_; }
    QGroupBox* dataGroup() const { return dataBox_; }

    // One step of the alternating pattern (the 500 ms timer's slot).
    void timerTick();
    // Stops the automatic test and leaves both lines driven to 1; also run when closing.
    void endAutoTest();

    void done(int r) override;
    bool closed() const { return closed_; }

private:
    void connectLevels(QButtonGroup* group, void (FormTestInt::*drive)(int));
    void refreshIndicators();
    void manualClock(int level);
    void manualData(int level);
    void autoTestToggled(bool on);

    MainState& state_;
    Host& host_;
    InterfaceTest test_;
    bool closed_ = false;
    Lamp* clockLamp_ = nullptr;
    Lamp* dataLamp_ = nullptr;
    QLabel* lblResult_ = nullptr;
    QGroupBox* clockBox_ = nullptr;
    QGroupBox* dataBox_ = nullptr;
    QButtonGroup* clockOpts_ = nullptr;
    QButtonGroup* dataOpts_ = nullptr;
    QAbstractButton* cmdAutoTest_ = nullptr;
    QTimer* timer_ = nullptr;
};
