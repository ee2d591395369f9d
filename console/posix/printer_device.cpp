/*
 * Sends characters to a device that the first write opens and the destructor closes. write() hands
 * one or two bytes to put(), which writes without blocking and waits in poll while the device is
 * not ready. A failure that is not retried leaves as a RunError.
 */
#include "console/posix/printer_device.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "numeric/run_error.h"

namespace nomen {

int printer_error(int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EBUSY:
    case EAGAIN:
    case ETIMEDOUT:
      return static_cast<int>(Err::kDeviceTimeout);
    case EIO:
      return static_cast<int>(Err::kDeviceFault);
    case ENOSPC:
      return static_cast<int>(Err::kOutOfPaper);
    default:
      return static_cast<int>(Err::kDeviceIOError);
  }
}

PrinterDevice::~PrinterDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void PrinterDevice::put(const char* bytes, std::size_t n) {
  if (fd_ < 0) {
    // O_NONBLOCK makes a device that is not ready answer EAGAIN instead of hanging, so the time
    // limit below can apply. A failed open leaves fd_ negative, and the next character tries
    // again.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw RunError(printer_error(errno));
  }
  while (n > 0) {
    const ssize_t w = ::write(fd_, bytes, n);
    if (w >= 0) {
      // A write may take only part: if one byte of "\r\n" goes out, n drops from 2 to 1 and "\n"
      // remains.
      bytes += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw RunError(printer_error(errno));
    // Not ready: wait a while for it, then give up.
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, timeout_ms_);
    if (r == 0) throw RunError(Err::kDeviceTimeout);
    if (r < 0 && errno != EINTR) throw RunError(printer_error(errno));
    if (r > 0 && (p.revents & (POLLERR | POLLHUP))) throw RunError(Err::kDeviceFault);
  }
}

void PrinterDevice::write(unsigned char ch) {
  if (ch == 13) {
    put("\r\n", 2);
  } else {
    const char c = static_cast<char>(ch);
    put(&c, 1);
  }
}

}  // namespace nomen
