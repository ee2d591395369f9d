/*
 * Runs the device against a plain file, a FIFO and /dev/full in place of a printer, checking the
 * bytes that arrive and the error number each failure gives.
 */
#include "console/posix/printer_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "numeric/run_error.h"
#include "process.h"

namespace nomen {
namespace {

TEST(PrinterDevice, CarriageReturnGetsLineFeed) {
  const e2e::TempDir dir;
  const std::string path = dir.file("printer");
  // The device opens its path without O_CREAT, so the file has to exist first.
  e2e::write_file(path, "");
  {
    PrinterDevice p(path);
    for (unsigned char c : std::string("N-37\r\tx\n")) p.write(c);
  }
  EXPECT_EQ(e2e::read_file(path), "N-37\r\n\tx\n");
}

TEST(PrinterDevice, FailuresAreTheirRunTimeErrors) {
  // A FIFO whose reader never reads fills up and then blocks, like a printer
  // that is not ready.
  const e2e::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read end must be open before the device is: a non-blocking open for writing fails with
  // ENXIO on a FIFO without a reader. That also maps to 24, so the case would pass without
  // reaching the poll timeout.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    const char* what;
    std::string path;
    int error;
  };
  for (const Case& c : {Case{"a missing device: Device timeout", "/nonexistent-dir/lp0", 24},
                        // /dev/full answers every write with ENOSPC.
                        Case{"a device out of paper: Out of paper", "/dev/full", 27},
                        Case{"a device that is not ready: Device timeout", fifo, 24}}) {
    PrinterDevice p(c.path, 50);
    int got = 0;
    try {
      // Up to 1048576 characters, more than a FIFO holds by default, so the FIFO case fills up and
      // then times out after 50 ms.
      for (int i = 0; i < 1 << 20; ++i) p.write('x');
    } catch (const RunError& e) {
      got = e.number;
    }
    EXPECT_EQ(got, c.error) << c.what;
  }
  ::close(reader);
}

TEST(PrinterDevice, ErrnoMapping) {
  EXPECT_EQ(printer_error(EIO), 25);
  EXPECT_EQ(printer_error(ENOSPC), 27);
  EXPECT_EQ(printer_error(EBUSY), 24);
  EXPECT_EQ(printer_error(EACCES), 57);
}

}  // namespace
}  // namespace nomen
