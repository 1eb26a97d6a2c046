#pragma once
// The parallel port behind an I/O address, as the kernel knows it, for the driver window.
#include <QString>

// The parallel port behind an I/O address, as the kernel knows it.
struct ParportInfo {
    int address = 0;
    QString name;   // "parport0"; empty when no port has this address
    QString device; // "/dev/parport0"; empty when name is empty
    bool deviceExists = false;
    bool accessible = false; // the device opens for reading and writing
    QString simulation;      // why the program runs on the simulated set; empty when it does not
};
// The kernel's port at this I/O address (matched through procRoot/parportN/base-addr) and the
// state of its device file under devRoot.
ParportInfo LookUpParport(int address, const QString& procRoot, const QString& devRoot);
