#include "link/ch341ausb.h"

#include "portio/syscalls.h"

#include <cerrno>
#include <dlfcn.h>
#include <type_traits>

namespace ch341a {

namespace {

// libusb, and the device manager library it brings, are loaded when a programmer is first
// looked for: a start that uses none (the window's, most runs of the tool) does not load them.
constexpr int kNoLibusb = LIBUSB_ERROR_OTHER - 1; // libusb-1.0 cannot be loaded

constexpr UsbCalls kWithoutLibusb{
    [](libusb_context** context) {
        *context = nullptr;
        return kNoLibusb;
    },
    [](libusb_context*) {},
    [](libusb_context*, libusb_device***) { return ssize_t(kNoLibusb); },
    [](libusb_device**, int) {},
    [](libusb_device*, libusb_device_descriptor*) { return kNoLibusb; },
    [](libusb_device*) { return uint8_t(0); },
    [](libusb_device*) { return uint8_t(0); },
    [](libusb_device*, libusb_device_handle**) { return kNoLibusb; },
    [](libusb_device_handle*) {},
    [](libusb_device_handle*, int) { return kNoLibusb; },
    [](libusb_device_handle*, int) { return kNoLibusb; },
    [](libusb_device_handle*, int) { return kNoLibusb; },
    [](libusb_device_handle*, unsigned char, unsigned char*, int, int*, unsigned int) {
        return kNoLibusb;
    }};

// Each entry has the type of libusb's function of its name, as its header declares it (the
// functions themselves are looked up by name when the library is loaded).
#define VEXA_SAME_AS_LIBUSB(entry, function)                                                       \
    static_assert(std::is_same_v<decltype(UsbCalls::entry), decltype(&function)>)
VEXA_SAME_AS_LIBUSB(init, libusb_init);
VEXA_SAME_AS_LIBUSB(exit, libusb_exit);
VEXA_SAME_AS_LIBUSB(getDeviceList, libusb_get_device_list);
VEXA_SAME_AS_LIBUSB(freeDeviceList, libusb_free_device_list);
VEXA_SAME_AS_LIBUSB(getDeviceDescriptor, libusb_get_device_descriptor);
VEXA_SAME_AS_LIBUSB(getBusNumber, libusb_get_bus_number);
VEXA_SAME_AS_LIBUSB(getDeviceAddress, libusb_get_device_address);
VEXA_SAME_AS_LIBUSB(open, libusb_open);
VEXA_SAME_AS_LIBUSB(close, libusb_close);
VEXA_SAME_AS_LIBUSB(setAutoDetachKernelDriver, libusb_set_auto_detach_kernel_driver);
VEXA_SAME_AS_LIBUSB(claimInterface, libusb_claim_interface);
VEXA_SAME_AS_LIBUSB(releaseInterface, libusb_release_interface);
VEXA_SAME_AS_LIBUSB(bulkTransfer, libusb_bulk_transfer);
#undef VEXA_SAME_AS_LIBUSB

template <typename F> bool Resolve(void* library, const char* name, F* function) {
    *function = reinterpret_cast<F>(dlsym(library, name));
    return *function != nullptr;
}

} // namespace

UsbCalls LoadUsbCalls(const char* soname) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return kWithoutLibusb;
    UsbCalls c{};
    const bool all =
        Resolve(library, "libusb_init", &c.init) && Resolve(library, "libusb_exit", &c.exit) &&
        Resolve(library, "libusb_get_device_list", &c.getDeviceList) &&
        Resolve(library, "libusb_free_device_list", &c.freeDeviceList) &&
        Resolve(library, "libusb_get_device_descriptor", &c.getDeviceDescriptor) &&
        Resolve(library, "libusb_get_bus_number", &c.getBusNumber) &&
        Resolve(library, "libusb_get_device_address", &c.getDeviceAddress) &&
        Resolve(library, "libusb_open", &c.open) && Resolve(library, "libusb_close", &c.close) &&
        Resolve(library, "libusb_set_auto_detach_kernel_driver", &c.setAutoDetachKernelDriver) &&
        Resolve(library, "libusb_claim_interface", &c.claimInterface) &&
        Resolve(library, "libusb_release_interface", &c.releaseInterface) &&
        Resolve(library, "libusb_bulk_transfer", &c.bulkTransfer);
    if (!all) {
        dlclose(library);
        return kWithoutLibusb;
    }
    return c; // kept loaded for the rest of the run
}

namespace {

using Table = portio::CallTable<UsbCalls, RealUsbCalls>;

} // namespace

int Errno(int usbError) {
    switch (usbError) {
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return ENODEV;
    case LIBUSB_ERROR_TIMEOUT:
        return ETIMEDOUT;
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_BUSY:
        return EBUSY;
    case LIBUSB_ERROR_PIPE:
        return EPIPE;
    case LIBUSB_ERROR_OVERFLOW:
        return EOVERFLOW;
    case LIBUSB_ERROR_NO_MEM:
        return ENOMEM;
    case LIBUSB_ERROR_INTERRUPTED:
        return EINTR;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ENOSYS;
    case kNoLibusb:
        return ELIBACC;
    default:
        return EIO;
    }
}

const UsbCalls& RealUsbCalls() {
    // By its soname, from the system's library path only: never a file a user could plant.
    static const UsbCalls calls = LoadUsbCalls("libusb-1.0.so.0");
    return calls;
}

const UsbCalls& Usb() {
    return Table::current();
}

UsbCalls SetUsbCalls(const UsbCalls& calls) {
    return Table::replace(calls);
}

} // namespace ch341a
