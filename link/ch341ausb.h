#pragma once
// The CH341A's USB side: its ids and endpoints, and the libusb calls the master makes, in one
// table loaded from libusb-1.0 when a programmer is first looked for (a run that uses none
// does not load it) and replaced by the tests' emulator.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <libusb.h>

namespace ch341a {

inline constexpr uint16_t kVendor = 0x1a86;
inline constexpr uint16_t kProductI2c = 0x5512;     // I2C/SPI/GPIO ("parallel") mode
inline constexpr uint16_t kProductUart = 0x5523;    // the same board in UART mode
inline constexpr uint16_t kProductPrinter = 0x5584; // and in printer mode
inline constexpr int kInterface = 0;
inline constexpr unsigned char kEndpointOut = 0x02;
inline constexpr unsigned char kEndpointIn = 0x82;
// The longest a bulk transfer may take: a segment's work lasts milliseconds at most.
inline constexpr unsigned kTransferTimeoutMs = 1000;
// Empty bulk INs in a row taken while answers are awaited; one more is an I/O error.
inline constexpr int kMaxEmptyIns = 2;

// The libusb calls the master makes, in one table so that a test can stand in for the
// device. Each entry behaves as the libusb function of its name.
struct UsbCalls {
    int (*init)(libusb_context** context);
    void (*exit)(libusb_context* context);
    ssize_t (*getDeviceList)(libusb_context* context, libusb_device*** list);
    void (*freeDeviceList)(libusb_device** list, int unrefDevices);
    int (*getDeviceDescriptor)(libusb_device* device, libusb_device_descriptor* descriptor);
    uint8_t (*getBusNumber)(libusb_device* device);
    uint8_t (*getDeviceAddress)(libusb_device* device);
    int (*open)(libusb_device* device, libusb_device_handle** handle);
    void (*close)(libusb_device_handle* handle);
    int (*setAutoDetachKernelDriver)(libusb_device_handle* handle, int enable);
    int (*claimInterface)(libusb_device_handle* handle, int interface);
    int (*releaseInterface)(libusb_device_handle* handle, int interface);
    int (*bulkTransfer)(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                        int length, int* transferred, unsigned int timeoutMs);
};

// The calls of the libusb of this soname, loaded now. Where it cannot be loaded, or lacks one of
// them, every call fails (libusb_init with an error read as "Can not access a needed shared
// library").
UsbCalls LoadUsbCalls(const char* soname);
// Those of libusb-1.0, loaded when first asked for: a run that looks for no programmer does
// not load libusb.
const UsbCalls& RealUsbCalls();
// The table in use.
const UsbCalls& Usb();
// Puts a table in place (tests) and returns the one it replaces.
UsbCalls SetUsbCalls(const UsbCalls& calls);

// The errno that tells a libusb error (or libusb not loaded) to the layers above.
int Errno(int usbError);

} // namespace ch341a
